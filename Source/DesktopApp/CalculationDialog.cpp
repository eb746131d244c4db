/*
 * Offers four equation types as radio buttons and turns the chosen row into an equation, a depth
 * and a Coriolis flag. The constructor gives each button its enum value as id, so GetValues can
 * switch on the checked id. It reads only the fields that belong to that row.
 */
#include "CalculationDialog.h"

#include "RuvoEnums.h"
#include "ui_CalculationDialog.h"

#include <cmath>

namespace
{
constexpr float initialDepth = 50.0f;

// Text that is no number, or no finite one, counts as 0: a depth threshold of
// NaN or infinity would reach the project file and the engines.
float DepthOf(const QString& text)
{
    // toFloat reads the C locale, so "12.5" gives 12.5 while "12,5" is no number and gives 0.
    bool isNumber = false;
    const float depth = text.toFloat(&isNumber);
    return isNumber && std::isfinite(depth) ? depth : 0.0f;
}
} // namespace

CalculationDialog::CalculationDialog(QWidget* parent) : RuvoFormDialog(parent)
{
    // The group is exclusive, so choosing one of these buttons releases the others wherever they
    // sit in the form.
    equations.addButton(ui->nlCartesianBox, static_cast<int>(RuvoDomainEquationType::NL_Cartesian));
    equations.addButton(ui->lCartesianBox, static_cast<int>(RuvoDomainEquationType::L_Cartesian));
    equations.addButton(ui->nlSphericalBox, static_cast<int>(RuvoDomainEquationType::NL_Spherical));
    equations.addButton(ui->lSphericalBox, static_cast<int>(RuvoDomainEquationType::L_Spherical));
    const QString depthText = QString::number(initialDepth, 'g', 6);
    ui->lCartesianDepth->setText(depthText);
    ui->lSphericalDepth->setText(depthText);
    ConnectRowFields();
    connect(ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

CalculationDialog::~CalculationDialog() = default;

void CalculationDialog::ConnectRowFields()
{
    // toggled fires both when a row is chosen and when it is left, so one connection enables and
    // disables. Nothing is sent until a button changes, so the starting state comes from the form.
    connect(ui->lCartesianBox, &QRadioButton::toggled, ui->lCartesianDepth, &QWidget::setEnabled);
    connect(ui->nlSphericalBox, &QRadioButton::toggled, ui->nlSphericalCoriolis, &QWidget::setEnabled);
    connect(ui->lSphericalBox, &QRadioButton::toggled, ui->lSphericalDepth, &QWidget::setEnabled);
    connect(ui->lSphericalBox, &QRadioButton::toggled, ui->lSphericalCoriolis, &QWidget::setEnabled);
}

void CalculationDialog::GetValues(int& equation, float& depth, bool& coriolis) const
{
    equation = equations.checkedId();
    // Set first so that a row without a depth or Coriolis field still returns defined values.
    depth = 0.0f;
    coriolis = false;
    switch (static_cast<RuvoDomainEquationType>(equation))
    {
    case RuvoDomainEquationType::NL_Cartesian:
        break;
    case RuvoDomainEquationType::L_Cartesian:
        depth = DepthOf(ui->lCartesianDepth->text());
        break;
    case RuvoDomainEquationType::NL_Spherical:
        coriolis = ui->nlSphericalCoriolis->isChecked();
        break;
    case RuvoDomainEquationType::L_Spherical:
        depth = DepthOf(ui->lSphericalDepth->text());
        coriolis = ui->lSphericalCoriolis->isChecked();
        break;
    // checkedId is -1 here; the caller gets NL_Spherical with a depth of 50 and no Coriolis.
    default: // no row chosen
        equation = static_cast<int>(RuvoDomainEquationType::NL_Spherical);
        depth = initialDepth;
        break;
    }
}

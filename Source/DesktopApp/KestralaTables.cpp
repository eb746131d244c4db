// The set-up dock's domain and source tables, their cell editors and the
// dock's file pickers.
#include "Kestrala.h"

#include "RuvoDialogSeam.h"
#include "RuvoHeader.h"
#include "RuvoNumberField.h"
#include "RuvoPaths.h"
#include "ui_Kestrala.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace
{
namespace BathyColumn
{
// These numbers do double duty: they address cells when a row is written, and they come back as
// the column in itemChanged, where they choose which signal is sent. Renumbering one moves both
// the display and the routing.
enum
{
    Label = 0,
    Bathymetry = 1,
    Gauge = 2,
    Dimension = 3,
    Equation = 4,
    Depth = 5,
    Coriolis = 6,
};
}

namespace FaultColumn
{
// Works as the domain table's columns do. The two flux columns and the time column can be edited
// after a row is added, while Label and Eta cannot.
enum
{
    Label = 0,
    Eta = 1,
    FluxX = 2,
    FluxY = 3,
    Time = 4,
};
}

// Listed in the order the equation editor offers them.
const char* const EQUATION_CHOICES[] = {"L_Cartesian", "NL_Cartesian", "L_Spherical", "NL_Spherical"};

// Cells show this short name while their tool tip keeps the full path, so the text of a file cell
// must not be used as a path.
QString FileNameOf(const QString& path)
{
    return QString::fromStdString(RuvoUtility::GetFileName(path.toStdString()));
}

// Counts letters upward from B: row 0 gives "B", row 1 gives "C" and row 2 gives "D". The label
// follows from the position alone, so it has to be rewritten when rows above it go.
QString BathyLabel(int row)
{
    return QString(QChar(QLatin1Char('B').unicode() + row));
}

// Numbering starts at zero, so the first source is "Fault0".
QString FaultLabel(int row)
{
    return QStringLiteral("Fault") + QString::number(row);
}

// The inverse of EquationOf. The cell text is parsed back later, so it has to be a name that
// StringToEquation accepts.
QString EquationName(RuvoDomainEquationType equation)
{
    return QString::fromStdString(RuvoUtility::EquationToString(equation));
}

// The cell holds one of the editor's names; anything else (never written by
// the dock) is not an equation.
bool EquationOf(const QTreeWidgetItem& item, RuvoDomainEquationType& equation)
{
    // An unknown name arrives as std::domain_error. Turning it into false here keeps the exception
    // from leaving a slot and passing through Qt's event handling. On failure the caller's
    // equation keeps the value it had.
    try
    {
        equation = RuvoUtility::StringToEquation(item.text(BathyColumn::Equation).toStdString());
        return true;
    }
    catch (const std::domain_error&)
    {
        return false;
    }
}

// Grey is just a hint to the user. What really blocks an edit is the matching test in
// BathyItemEdit, so the two conditions must change together.
QBrush ActiveBrush(bool active)
{
    return QBrush(active ? Qt::black : Qt::lightGray);
}

// The set widths suit a narrow system font; where the font is wider a
// header would be cut off, so no column is left narrower than its header.
void WidenColumnsToHeaders(QTreeWidget& table)
{
    // Taking the larger value means a column can grow but not shrink: a set width of 50 with a
    // header hint of 63 becomes 63, and with a hint of 40 it stays 50.
    const QHeaderView& header = *table.header();
    for (int column = 0; column < table.columnCount(); ++column)
        table.setColumnWidth(column, std::max(table.columnWidth(column), header.sectionSizeHint(column)));
}

// The validator is a child of the editor and is destroyed with it, so an editor can be made for
// each edit without keeping track of either.
QLineEdit* MakeNumberEditor(QWidget* parent)
{
    auto* editor = new QLineEdit(parent);
    editor->setValidator(new RuvoFloatValidator(editor));
    return editor;
}
} // namespace

void Kestrala::SetUpTables()
{
    QTreeWidget& bathys = *ui->bathys;
    // The common width goes in first and the exceptions follow. In the other order this loop would
    // overwrite them.
    for (int column = 0; column < bathys.columnCount(); ++column)
        bathys.setColumnWidth(column, 115);
    bathys.setColumnWidth(BathyColumn::Label, 50);
    bathys.setColumnWidth(BathyColumn::Dimension, 100);
    bathys.setColumnWidth(BathyColumn::Coriolis, 60);
    // Has to follow the fixed widths above, since setting a width afterwards would undo the
    // widening.
    WidenColumnsToHeaders(bathys);
    WidenColumnsToHeaders(*ui->faults);

    // A view does not take ownership of its delegate, so this dock is the parent that destroys
    // both.
    bathyDelegate = new BathyDelegate(this);
    faultDelegate = new FaultDelegate(this);
    bathys.setItemDelegate(bathyDelegate);
    ui->faults->setItemDelegate(faultDelegate);
}

// itemChanged fires for cells written by the program as well as for those the user edits. That is
// how a picked file reaches the change handlers, and why code filling a row has to avoid or block
// the signal.
void Kestrala::ConnectTables()
{
    connect(ui->addBathy, &QPushButton::pressed, this, &Kestrala::AddBathy);
    connect(ui->rmvBathy, &QPushButton::pressed, this, &Kestrala::RemoveBathy);
    connect(ui->addFault, &QPushButton::pressed, this, &Kestrala::AddFault);
    connect(ui->rmvFault, &QPushButton::pressed, this, &Kestrala::RemoveFault);
    connect(ui->bathys, &QTreeWidget::itemDoubleClicked, this, &Kestrala::BathyItemEdit);
    connect(ui->bathys, &QTreeWidget::itemChanged, this, &Kestrala::BathyItemChanged);
    connect(ui->faults, &QTreeWidget::itemDoubleClicked, this, &Kestrala::FaultItemEdit);
    connect(ui->faults, &QTreeWidget::itemChanged, this, &Kestrala::FaultItemChanged);
}

QString Kestrala::PickFile(const QString& caption, const std::string& filter)
{
    return RuvoDialogs::GetOpenFileName(this, caption, QString(), QString::fromStdString(filter));
}

void Kestrala::PickCellFile(QTreeWidgetItem& item, int column, const QString& caption,
                            const std::string& filter)
{
    // An empty path means that the dialog was cancelled. The cell then keeps its old file and no
    // change is sent.
    const QString path = PickFile(caption, filter);
    if (path.isEmpty())
        return;
    item.setText(column, FileNameOf(path));
    // The change handlers read the path from the tool tip, so this write is the one that sends the
    // newly picked path on.
    item.setToolTip(column, path);
}

// Domain table

RuvoDomain Kestrala::AddBathyRow(const QString& bathyPath, const QString& gaugePath, bool coriolis,
                                 float depth, RuvoDomainEquationType equation)
{
    // The record is completed first and the row is drawn from it, so the table and the returned
    // record start out equal. Nothing is emitted here; passing the record on is left to the
    // caller.
    RuvoDomain domain(bathyPath.toStdString());
    if (!gaugePath.isEmpty())
        domain.SetGaugePath(gaugePath.toStdString());
    domain.SetCoriolis(coriolis);
    domain.SetEquation(equation);
    domain.SetDepthThreshold(depth);
    AppendBathyRow(domain);
    return domain;
}

// Builds the row from a record already made, so that showing a project does
// not read every bathymetry header again.
void Kestrala::AppendBathyRow(const RuvoDomain& domain)
{
    QTreeWidget& bathys = *ui->bathys;
    const QString bathyPath = QString::fromStdString(domain.GetBathyPath());
    const QString gaugePath = QString::fromStdString(domain.GetGaugePath());
    const RuvoUtility::RuvoGridProps& grid = domain.GetGridProps();

    // The item is filled before it joins the tree. An item without a tree raises no itemChanged,
    // so these writes are not taken for user edits.
    auto* item = new QTreeWidgetItem();
    // The count is read before the item is added, so it equals the index the new row is about to
    // get.
    item->setText(BathyColumn::Label, BathyLabel(bathys.topLevelItemCount()));
    item->setText(BathyColumn::Bathymetry, FileNameOf(bathyPath));
    item->setToolTip(BathyColumn::Bathymetry, bathyPath);
    item->setText(BathyColumn::Gauge, gaugePath.isEmpty() ? QString() : FileNameOf(gaugePath));
    item->setToolTip(BathyColumn::Gauge, gaugePath);
    // Both numbers are filled in by one call, so a grid with nx 300 and ny 200 reads "(300, 200)".
    item->setText(BathyColumn::Dimension,
                  QStringLiteral("(%1, %2)").arg(QString::number(grid.nx), QString::number(grid.ny)));
    item->setText(BathyColumn::Equation, EquationName(domain.GetEquation()));
    item->setText(BathyColumn::Depth, RuvoNumberField::FloatText(domain.GetDepthThreshold()));
    item->setText(BathyColumn::Coriolis,
                  domain.GetCoriolis() ? QStringLiteral("true") : QStringLiteral("false"));
    // Tree items are not editable by default, and editItem opens no editor without this flag. It
    // covers the whole row, so the choice of columns is made in BathyItemEdit.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    bathys.addTopLevelItem(item);

    // The item is in the tree now, so colouring its Depth and Coriolis cells would send change
    // signals for this row. For a new domain the receiver may not have the record in its list yet,
    // and the index would point past the end.
    const QSignalBlocker blocker(bathys);
    UpdateBathyRowColors(bathys.indexOfTopLevelItem(item));
}

// A new colour counts as an item change, so without a blocker the current depth and Coriolis
// values are sent again. It cannot loop, because the handlers of those two columns do not
// recolour.
void Kestrala::UpdateBathyRowColors(int row)
{
    QTreeWidgetItem* item = ui->bathys->topLevelItem(row);
    RuvoDomainEquationType equation{};
    if (item == nullptr || !EquationOf(*item, equation))
        return;
    // NL_Spherical greys the depth and leaves Coriolis black, while L_Cartesian does the reverse.
    item->setForeground(BathyColumn::Depth, ActiveBrush(!IsNonLinear(equation)));
    item->setForeground(BathyColumn::Coriolis, ActiveBrush(IsSpherical(equation)));
}

// Rows before fromRow kept their position and so their letter. Removing the middle one of B, C and
// D moves the last row up to index 1, where it becomes C. Label changes reach the default case of
// BathyItemChanged and send nothing.
void Kestrala::RelabelBathys(int fromRow)
{
    for (int row = fromRow; row < ui->bathys->topLevelItemCount(); ++row)
        ui->bathys->topLevelItem(row)->setText(BathyColumn::Label, BathyLabel(row));
}

void Kestrala::RemoveBathy()
{
    QTreeWidget& bathys = *ui->bathys;
    QTreeWidgetItem* current = bathys.currentItem();
    if (current == nullptr)
        return;
    // The index must be read while the item is still in the tree. It is also the position that
    // DomainRemoved reports, and the receiver erases the same position from its own list.
    const int row = bathys.indexOfTopLevelItem(current);
    // Taking an item out passes its ownership to the caller, hence the delete.
    delete bathys.takeTopLevelItem(row);
    RelabelBathys(row);
    emit DomainRemoved(row);
}

// Decides what a double click does for each column: pick a file, open the delegate's editor, or
// nothing, as for Label and Dimension. Results are not handled here; they come back through
// itemChanged.
void Kestrala::BathyItemEdit(QTreeWidgetItem* item, int column)
{
    RuvoDomainEquationType equation{};
    if (item == nullptr || !EquationOf(*item, equation))
        return;
    switch (column)
    {
    case BathyColumn::Bathymetry:
        PickCellFile(*item, column, tr("Open Bathy File"), RUVO_GRID_FILTER);
        break;
    case BathyColumn::Gauge:
        PickCellFile(*item, column, tr("Open Gauge File"), RUVO_DAT_FILTER);
        break;
    case BathyColumn::Equation:
        ui->bathys->editItem(item, column);
        break;
    case BathyColumn::Depth:
        // The depth only matters where the linear equations take over.
        if (!IsNonLinear(equation))
            ui->bathys->editItem(item, column);
        break;
    case BathyColumn::Coriolis:
        if (IsSpherical(equation))
            ui->bathys->editItem(item, column);
        break;
    default:
        break;
    }
}

void Kestrala::BathyItemChanged(QTreeWidgetItem* item, int column)
{
    if (item == nullptr)
        return;
    // The index is -1 for an item that is not a top-level row, and no signal may carry that as a
    // list position.
    const int index = ui->bathys->indexOfTopLevelItem(item);
    if (index < 0)
        return;
    switch (column)
    {
    case BathyColumn::Bathymetry:
        emit DomainBathyChanged(index, item->toolTip(column));
        break;
    case BathyColumn::Gauge:
        emit DomainGaugeChanged(index, item->toolTip(column));
        break;
    case BathyColumn::Equation:
    {
        RuvoDomainEquationType equation{};
        if (!EquationOf(*item, equation))
            return;
        // The new equation can switch which of the depth and Coriolis cells applies, so the
        // colours follow at once.
        UpdateBathyRowColors(index);
        emit DomainEquationChanged(index, equation);
        break;
    }
    case BathyColumn::Depth:
    {
        float depth = 0.0f;
        // Text that does not parse sends nothing, so the receiver keeps the last valid depth.
        if (RuvoNumberField::ParseFloat(item->text(column), depth))
            emit DomainDepthChanged(index, depth);
        break;
    }
    case BathyColumn::Coriolis:
        // The check box editor hands back a bool, which reads as "true" or "false" when taken as
        // text. Those are the same words AppendBathyRow writes, so both sources compare alike.
        emit DomainCoriolisChanged(index, item->text(column) == QLatin1String("true"));
        break;
    default:
        break;
    }
}

QWidget* Kestrala::BathyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    switch (index.column())
    {
    case BathyColumn::Equation:
    {
        auto* editor = new QComboBox(parent);
        // With free typing off, the cell can receive just the listed names, which EquationOf must
        // be able to parse.
        editor->setEditable(false);
        for (const char* name : EQUATION_CHOICES)
            editor->addItem(QString::fromLatin1(name));
        return editor;
    }
    case BathyColumn::Depth:
        return MakeNumberEditor(parent);
    case BathyColumn::Coriolis:
        return new QCheckBox(parent);
    default:
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
}

// Source table

QTreeWidgetItem* Kestrala::MakeFaultRow(const QString& etaPath, const QString& fluxXText,
                                        const QString& fluxYText)
{
    // The row is returned outside the table, so the caller can finish it without raising signals
    // and must then add it, which passes ownership to the tree.
    auto* item = new QTreeWidgetItem();
    item->setText(FaultColumn::Label, FaultLabel(ui->faults->topLevelItemCount()));
    item->setText(FaultColumn::Eta, FileNameOf(etaPath));
    item->setToolTip(FaultColumn::Eta, etaPath);
    item->setText(FaultColumn::FluxX, fluxXText);
    item->setText(FaultColumn::FluxY, fluxYText);
    item->setText(FaultColumn::Time, QStringLiteral("0.0"));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

RuvoFaultInput Kestrala::AddFaultRow(const QString& etaPath, const QString& fluxXText,
                                     const QString& fluxYText)
{
    QTreeWidgetItem* item = MakeFaultRow(etaPath, fluxXText, fluxYText);
    RuvoFaultInput fault;
    fault.eta = item->toolTip(FaultColumn::Eta).toStdString();
    // MakeFaultRow gives the flux cells no tool tip, so both flux paths start empty in the record
    // whatever text the cells show.
    fault.fluxX = item->toolTip(FaultColumn::FluxX).toStdString();
    fault.fluxY = item->toolTip(FaultColumn::FluxY).toStdString();
    // The time is read from the cell, so the record and the row begin with the same value.
    RuvoNumberField::ParseFloat(item->text(FaultColumn::Time), fault.time);
    ui->faults->addTopLevelItem(item);
    return fault;
}

void Kestrala::RelabelFaults(int fromRow)
{
    for (int row = fromRow; row < ui->faults->topLevelItemCount(); ++row)
        ui->faults->topLevelItem(row)->setText(FaultColumn::Label, FaultLabel(row));
}

void Kestrala::AddFault()
{
    const QString etaPath = PickFile(tr("Open Source Eta"), RUVO_GRID_FILTER);
    if (etaPath.isEmpty())
        return;
    // The row is appended before the signal goes out, and the receiver appends too, so row number
    // and list position stay equal.
    emit FaultAdded(AddFaultRow(etaPath, QString(), QString()));
}

void Kestrala::RemoveFault()
{
    QTreeWidget& faults = *ui->faults;
    QTreeWidgetItem* current = faults.currentItem();
    if (current == nullptr)
        return;
    const int row = faults.indexOfTopLevelItem(current);
    delete faults.takeTopLevelItem(row);
    // Carries the position the row had before removal. The relabelling that follows touches the
    // Label column, which FaultItemChanged ignores.
    emit FaultRemoved(row);
    RelabelFaults(row);
}

void Kestrala::FaultItemEdit(QTreeWidgetItem* item, int column)
{
    if (item == nullptr)
        return;
    switch (column)
    {
    case FaultColumn::FluxX:
    case FaultColumn::FluxY:
        PickCellFile(*item, column, tr("Open Source Flux"), RUVO_GRID_FILTER);
        break;
    case FaultColumn::Time:
        ui->faults->editItem(item, column);
        break;
    default:
        // A source's water-level grid is fixed once it is added.
        break;
    }
}

// Paths are taken from the tool tip and the time from the cell text. A time that does not parse is
// dropped, and the stored one stays in force.
void Kestrala::FaultItemChanged(QTreeWidgetItem* item, int column)
{
    if (item == nullptr)
        return;
    const int index = ui->faults->indexOfTopLevelItem(item);
    if (index < 0)
        return;
    switch (column)
    {
    case FaultColumn::Eta:
        emit FaultEtaChanged(index, item->toolTip(column));
        break;
    case FaultColumn::FluxX:
        emit FaultFluxXChanged(index, item->toolTip(column));
        break;
    case FaultColumn::FluxY:
        emit FaultFluxYChanged(index, item->toolTip(column));
        break;
    case FaultColumn::Time:
    {
        float time = 0.0f;
        if (RuvoNumberField::ParseFloat(item->text(column), time))
            emit FaultTimeChanged(index, time);
        break;
    }
    default:
        break;
    }
}

QWidget* Kestrala::FaultDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                               const QModelIndex& index) const
{
    if (index.column() == FaultColumn::Time)
        return MakeNumberEditor(parent);
    return QStyledItemDelegate::createEditor(parent, option, index);
}

// Showing a project

void Kestrala::ShowDomains(const std::vector<RuvoDomain>& domains)
{
    ui->bathys->clear();
    // Starts from the largest float, not the largest double, so the narrowing below still fits
    // when the table is empty. In that case the cell size and depth passed on are both 0.
    double smallestDt = std::numeric_limits<float>::max();
    double cellSize = 0.0;
    float depth = 0.0f;
    for (const RuvoDomain& domain : domains)
    {
        AppendBathyRow(domain);
        // On a tie the outer domain stays the pick.
        if (domain.GetSuggestedDt() < smallestDt)
        {
            smallestDt = domain.GetSuggestedDt();
            cellSize = domain.GetAverageCellSize();
            depth = domain.GetGridProps().zMax;
        }
    }
    SetBathySuggestedDT(static_cast<float>(cellSize), static_cast<float>(smallestDt), depth);
}

void Kestrala::ShowFaults(const std::vector<RuvoFaultInput>& faults)
{
    ui->faults->clear();
    for (const RuvoFaultInput& fault : faults)
    {
        // The stored flux paths are shown whole; the row is complete before it
        // joins the table, so nothing is sent.
        QTreeWidgetItem* item =
            MakeFaultRow(QString::fromStdString(fault.eta), QString::fromStdString(fault.fluxX),
                         QString::fromStdString(fault.fluxY));
        // Replaces the "0.0" that MakeFaultRow puts in, still before the row joins the table.
        item->setText(FaultColumn::Time, RuvoNumberField::FloatText(fault.time));
        ui->faults->addTopLevelItem(item);
    }
}

// Pickers of the run settings

QString Kestrala::PickLabelFile(QLabel& label, const QString& caption, const std::string& filter)
{
    // The path is returned even when it is empty, so callers can tell a cancelled dialog and stay
    // silent. The label then keeps its former file.
    const QString path = PickFile(caption, filter);
    if (!path.isEmpty())
    {
        label.setText(FileNameOf(path));
        label.setToolTip(path);
    }
    return path;
}

// Like the two loaders below, it sends the full path, since the label's text holds just the file
// name.
void Kestrala::LoadFrict()
{
    const QString path = PickLabelFile(*ui->frictFileName, tr("Open Friction"), RUVO_GRID_FILTER);
    if (!path.isEmpty())
        emit FrictionFileNameChanged(path.toStdString());
}

void Kestrala::LoadPeriodic()
{
    const QString path = PickLabelFile(*ui->periodicFileName, tr("Open Periodic Input"), RUVO_DAT_FILTER);
    if (!path.isEmpty())
        emit PeriodicInputFileChanged(path.toStdString());
}

void Kestrala::LoadSediment()
{
    const QString path = PickLabelFile(*ui->sedimentFileName, tr("Open Sediment File"), RUVO_GRID_FILTER);
    if (!path.isEmpty())
        emit SedimentFileChanged(path.toStdString());
}

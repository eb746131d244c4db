/*
 * Passes the dock's controls on as signals and shows the render state it is handed. The
 * constructor connects everything, so when InitGUI later loads a set of options, controls whose
 * value changes already emit. Each of the three multipliers is a row of slider, value text and
 * maximum field; moving the slider or finishing an edit of the maximum goes through
 * UpdateMultiplier, which works out the value, shows it and returns it for sending. Camera, render
 * time and errors come in through their own methods and are only displayed.
 */
#include "RenderUI.h"

#include "RuvoDialogSeam.h"
#include "RuvoHeader.h"
#include "RuvoMultiplierScale.h"
#include "ui_RenderUI.h"

#include <QCloseEvent>
#include <QDir>
#include <QDoubleValidator>
#include <QIntValidator>

#include <limits>

namespace
{
QString VectorText(const KxVector3& v)
{
    return "(" + QString::number(v.x, 'g', 2) + ", " + QString::number(v.y, 'g', 2) + ", " +
           QString::number(v.z, 'g', 2) + ")";
}

// Six significant digits: 1234567 becomes 1.23457e+06, a form that toFloat in UpdateMultiplier can
// read back from the maximum field.
QString NumberText(float value)
{
    return QString::number(value, 'g', 6);
}
} // namespace

// The maximum fields accept numbers from 1 up with at most ten decimals, the two output fields
// whole numbers from 0 up. The validators have no Qt parent and setValidator takes no ownership,
// so the members here keep them alive.
RenderUI::RenderUI(QWidget* parent)
    : QDockWidget(parent), ui(std::make_unique<Ui::RenderUI>()),
      multiplierValidator(
          std::make_unique<QDoubleValidator>(1.0, std::numeric_limits<double>::max(), 10, nullptr)),
      minuteValidator(std::make_unique<QIntValidator>(0, std::numeric_limits<int>::max(), nullptr))
{
    ui->setupUi(this);
    // Each row starts with the default maximum as its last valid one, so there is a value to fall
    // back on before the field holds a usable number.
    etaRow = {ui->etaMultiplier, ui->etaMultiplierShow, ui->etaMultiplierMax,
              RUVO_DEFAULT_RENDER_OPTIONS.etaMultiplierMax};
    bathyRow = {ui->bathyMultiplier, ui->bathyMultiplierShow, ui->bathyMultiplierMax,
                RUVO_DEFAULT_RENDER_OPTIONS.bathyMultiplierMax};
    elevRow = {ui->elevMultiplier, ui->elevMultiplierShow, ui->elevMultiplierMax,
               RUVO_DEFAULT_RENDER_OPTIONS.elevMultiplierMax};
    for (QLineEdit* field : {ui->etaMultiplierMax, ui->bathyMultiplierMax, ui->elevMultiplierMax})
        field->setValidator(multiplierValidator.get());
    ui->outputFrom->setValidator(minuteValidator.get());
    ui->outputTo->setValidator(minuteValidator.get());

    ConnectGradients();
    ConnectOptions();
}

RenderUI::~RenderUI() = default;

// The signals are matched by position, in the order max, min, added, changed, removed; both lists
// must keep it.
void RenderUI::ConnectGradients()
{
    RelayGradient(ui->etaGradient, {&RenderUI::etaGradientMaxChanged, &RenderUI::etaGradientMinChanged,
                                    &RenderUI::etaGradientAdded, &RenderUI::etaGradientChanged,
                                    &RenderUI::etaGradientRemoved});
    RelayGradient(ui->bathyGradient, {&RenderUI::bathyGradientMaxChanged, &RenderUI::bathyGradientMinChanged,
                                      &RenderUI::bathyGradientAdded, &RenderUI::bathyGradientChanged,
                                      &RenderUI::bathyGradientRemoved});
}

// Connects signal to signal, so a gradient edit leaves the dock with its arguments unchanged and
// no slot in between.
void RenderUI::RelayGradient(RuvoGradientWidget* editor, const GradientRelay& relay)
{
    connect(editor, &RuvoGradientWidget::maxChanged, this, relay.max);
    connect(editor, &RuvoGradientWidget::minChanged, this, relay.min);
    connect(editor, &RuvoGradientWidget::gradientAdded, this, relay.added);
    connect(editor, &RuvoGradientWidget::gradientChanged, this, relay.changed);
    connect(editor, &RuvoGradientWidget::gradientRemoved, this, relay.removed);
}

void RenderUI::ConnectOptions()
{
    // The two push buttons act on pressed, that is when the mouse goes down, not when it is
    // released.
    connect(ui->outputFolderSelect, &QPushButton::pressed, this, &RenderUI::SelectRenderFolder);
    connect(ui->etaMultiplier, &QSlider::valueChanged, this, &RenderUI::SetEtaMultipler);
    connect(ui->bathyMultiplier, &QSlider::valueChanged, this, &RenderUI::SetBathyMultipler);
    connect(ui->elevMultiplier, &QSlider::valueChanged, this, &RenderUI::SetElevMultipler);
    connect(ui->etaMultiplierMax, &QLineEdit::editingFinished, this, &RenderUI::ChangeEtaMultipler);
    connect(ui->bathyMultiplierMax, &QLineEdit::editingFinished, this, &RenderUI::ChangeBathyMultipler);
    connect(ui->elevMultiplierMax, &QLineEdit::editingFinished, this, &RenderUI::ChangeElevMultipler);

    connect(ui->displayCheck, &QCheckBox::toggled, this, &RenderUI::displayChanged);
    connect(ui->displayTypeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &RenderUI::DisplayTypeEmitter);
    // The check state is turned into a bool here; a partly checked box would count as on.
    connect(ui->orthoProjectBox, &QCheckBox::stateChanged, this,
            [this](int state) { emit orthoChanged(state != Qt::Unchecked); });
    connect(ui->wireframeBox, &QCheckBox::stateChanged, this,
            [this](int state) { emit wireframeChanged(state != Qt::Unchecked); });
    connect(ui->gradientRB, &QRadioButton::toggled, this, &RenderUI::GradientRadioState);
    connect(ui->normalsRB, &QRadioButton::toggled, this, &RenderUI::NormalRadioState);
    connect(ui->domainRB, &QRadioButton::toggled, this, &RenderUI::DomainRadioState);
    connect(ui->resetCameraButton, &QPushButton::pressed, this, &RenderUI::cameraReseted);
}

// The options must not be null, as they are read at once. Setting a control to the value it
// already holds emits nothing, so listeners hear only of the controls that change.
void RenderUI::InitGUI(const RuvoRenderOptions* options, bool enabled)
{
    ui->etaGradient->SetColors(options->etaColors, options->etaMin, options->etaMax);
    ui->bathyGradient->SetColors(options->bathyColors, options->bathyMin, options->bathyMax);

    ui->outputTypeBox->setCurrentIndex(static_cast<int>(options->outputType));
    ui->outputFolderLabel->setText(QString::fromStdString(options->outputFolder));
    ui->outputFrom->setText(QString::number(options->outputFrom));
    ui->outputTo->setText(QString::number(options->outputTo));

    setCamParams(RUVO_DEFAULT_CAMERA);

    ui->displayCheck->setChecked(options->displayOn);
    ui->displayTypeBox->setCurrentIndex(static_cast<int>(options->displayType));

    // The range has to be set before LoadMultiplier, which reads the slider's minimum and maximum
    // to place the handle.
    for (QSlider* slider : {ui->etaMultiplier, ui->bathyMultiplier, ui->elevMultiplier})
        slider->setRange(-100, 100);
    LoadMultiplier(etaRow, options->etaMultiplier, options->etaMultiplierMax);
    LoadMultiplier(bathyRow, options->bathyMultiplier, options->bathyMultiplierMax);
    LoadMultiplier(elevRow, options->elevMultiplier, options->elevMultiplierMax);
    // The slider has whole positions only, so the value worked out from it can differ slightly
    // from the one loaded. Writing the text last shows the multiplier exactly as the options give
    // it, to six digits.
    ShowMultiplierText(etaRow, options->etaMultiplier);
    ShowMultiplierText(bathyRow, options->bathyMultiplier);
    ShowMultiplierText(elevRow, options->elevMultiplier);

    ui->orthoProjectBox->setChecked(options->orthographic);

    setEnabled(enabled);
    // The size hint is taken after the fields are filled, and stops the dock from growing beyond
    // it.
    setMaximumSize(sizeHint());
}

// The maximum is taken before the slider moves, so that the multiplier the
// move sends is the one of the options being loaded.
void RenderUI::LoadMultiplier(MultiplierRow& row, float multiplier, float maxMultiplier)
{
    if (RuvoUtility::IsUsableMultiplierMax(maxMultiplier, row.slider->maximum()))
        row.lastValidMax = maxMultiplier;
    row.slider->setValue(RuvoUtility::MultiplierToSlider(multiplier, row.slider->minimum(),
                                                         row.slider->maximum(), row.lastValidMax));
}

void RenderUI::ShowMultiplierText(MultiplierRow& row, float multiplier)
{
    row.maxField->setText(NumberText(row.lastValidMax));
    row.show->setText(NumberText(multiplier));
}

// Slider moves come here even while the maximum is still being typed, so the text may be empty or
// half finished. Such text is ignored and the last valid maximum stays in force: with 20 accepted
// earlier and the field now empty, toFloat fails and 20 is used again.
float RenderUI::UpdateMultiplier(MultiplierRow& row)
{
    bool ok = false;
    const float typed = row.maxField->text().toFloat(&ok);
    if (ok && RuvoUtility::IsUsableMultiplierMax(typed, row.slider->maximum()))
        row.lastValidMax = typed;
    const float multiplier = RuvoUtility::SliderToMultiplier(row.slider->value(), row.slider->minimum(),
                                                             row.slider->maximum(), row.lastValidMax);
    row.show->setText(NumberText(multiplier));
    return multiplier;
}

// The position passed in is ignored, because UpdateMultiplier reads the slider itself; the same
// holds for the other two rows.
void RenderUI::SetEtaMultipler(int)
{
    emit etaMultiplierChanged(UpdateMultiplier(etaRow));
}

void RenderUI::SetBathyMultipler(int)
{
    emit bathyMultiplierChanged(UpdateMultiplier(bathyRow));
}

void RenderUI::SetElevMultipler(int)
{
    emit elevMultiplierChanged(UpdateMultiplier(elevRow));
}

// A new maximum changes the multiplier although the slider stays put, and valueChanged does not
// fire then, so the value is worked out and sent again from here.
void RenderUI::ChangeEtaMultipler()
{
    SetEtaMultipler(ui->etaMultiplier->value());
}

void RenderUI::ChangeBathyMultipler()
{
    SetBathyMultipler(ui->bathyMultiplier->value());
}

void RenderUI::ChangeElevMultipler()
{
    SetElevMultipler(ui->elevMultiplier->value());
}

// Switching radio buttons toggles two of them, one off and one on. Reacting only to the one that
// goes on sends a single mode change per switch.
void RenderUI::GradientRadioState(bool on)
{
    if (on)
        emit renderModeChanged(RuvoRenderMode::Gradient);
}

void RenderUI::NormalRadioState(bool on)
{
    if (on)
        emit renderModeChanged(RuvoRenderMode::Surface_Normals);
}

void RenderUI::DomainRadioState(bool on)
{
    if (on)
        emit renderModeChanged(RuvoRenderMode::Domains);
}

// A combo box reports -1 when nothing is selected, which must not be cast to the enum. The other
// indexes are cast directly, so the entries must stand in the enum's order, as InitGUI also
// assumes.
void RenderUI::DisplayTypeEmitter(int index)
{
    if (index >= 0)
        emit displayModeChanged(static_cast<RuvoRenderOptions::RuvoOutputTypes>(index));
}

// The label has room for the folder's own name and the tooltip holds the full path:
// /data/run7/frames shows as frames. QDir takes an empty path as the working directory, so that
// case is handled apart and clears both.
void RenderUI::SelectRenderFolder()
{
    const QString folder = RuvoDialogs::GetExistingDirectory(this, "Render Directory");
    ui->outputFolderLabel->setText(folder.isEmpty() ? QString() : QDir(folder).dirName());
    ui->outputFolderLabel->setToolTip(folder);
}

// Locks the output group and the display check box for the length of a run; this method leaves the
// other controls as they are.
void RenderUI::simulationInProgress(bool running)
{
    ui->outputBox->setEnabled(!running);
    ui->displayCheck->setEnabled(!running);
}

// The aspect ratio is derived from the camera's size: 1920 by 1080 reads 1.7778.
void RenderUI::setCamParams(RuvoCamera camera)
{
    ui->position->setText(VectorText(camera.position));
    ui->coi->setText(VectorText(camera.centerOfInterest));
    ui->up->setText(VectorText(camera.up));
    ui->aspectRatio->setText(QString::number(camera.width / camera.height, 'g', 5));
}

// The extra text follows the message directly, so it has to bring its own space or line break.
void RenderUI::displayRenderError(RuvoRenderError code, std::string extraInfo)
{
    const QString text = QString(RuvoUtility::RenderErrorMessage(code)) + QString::fromStdString(extraInfo);
    RuvoDialogs::ShowMessage(this, QMessageBox::Critical, "Render Error", text, QMessageBox::Ok);
}

// Four significant digits: 16.6667 reads 16.67ms.
void RenderUI::setRenderTime(float ms)
{
    ui->renderTime->setText("Render Time : " + QString::number(ms, 'g', 4) + "ms");
}

// Tells listeners that the dock is going away when it is closed. Hiding it with hide() sends no
// close event, and so no signal.
void RenderUI::closeEvent(QCloseEvent* event)
{
    emit dockAction(false);
    QDockWidget::closeEvent(event);
}

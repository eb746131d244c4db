/*
 * Links the set-up form's fields to the dock's signals in both directions. An edit passes through
 * a field's validator, then through an Edited slot, and leaves as a typed signal; check boxes
 * mostly forward their state directly. InitGUI writes a project into the same fields, and the
 * resulting change notifications take the same path. The constructor first creates the validators,
 * then the keepers that depend on them, and only then connects the fields. Processor items are
 * added or removed by setCUDALabel, which decides whether the GPU can be chosen.
 */
#include "Kestrala.h"

#include "RuvoNumberField.h"
#include "ui_Kestrala.h"

#include <QCloseEvent>
#include <QIntValidator>
#include <QPixmap>
#include <QThread>

#include <cstdint>
#include <limits>

using RuvoNumberField::FloatText;

namespace
{
// QT_TRANSLATE_NOOP only marks the text for translation; tr() looks it up later, in the same
// "Kestrala" context. The first two begin with a space because the device name is put in front.
const char* const CUDA_COMPATIBLE = QT_TRANSLATE_NOOP("Kestrala", " is compatible");
const char* const CUDA_INCOMPATIBLE = QT_TRANSLATE_NOOP("Kestrala", " is incompatible.");
const char* const CUDA_NOT_FOUND = QT_TRANSLATE_NOOP("Kestrala", "CUDA device not found.");

// The GPU engine is the third processor item, offered only with a device.
constexpr int PROCESSOR_ITEMS_WITH_GPU = 3;
// Items count from 0, so indices 0 and 1 are the CPU engines and 2 is the GPU.
constexpr int FIRST_GPU_INDEX = 2;

QIntValidator* MakeIntValidator(int bottom, int top, QObject* parent)
{
    // The parent owns the validator. It gets the locale from RuvoNumberField so that its rules are
    // set apart from the system's default locale.
    auto* validator = new QIntValidator(bottom, top, parent);
    validator->setLocale(RuvoNumberField::FieldLocale());
    return validator;
}

// A whole number that the field accepts and that fits the option's type.
template <typename T> bool AcceptedCount(const QLineEdit& field, T& value)
{
    // Parsing into 64 bits first lets the range test see the true number. For an unsigned 32-bit
    // T, -1 and 5000000000 are both refused instead of wrapping in the cast, and value stays
    // untouched.
    std::int64_t parsed = 0;
    if (!RuvoNumberField::AcceptedInteger(field, parsed) || parsed < std::numeric_limits<T>::min() ||
        parsed > std::numeric_limits<T>::max())
        return false;
    value = static_cast<T>(parsed);
    return true;
}

// The 64-bit parameter holds both int and uint options without loss.
QString CountText(std::int64_t value)
{
    return QString::number(value);
}
} // namespace

Kestrala::Kestrala(QWidget* parent) : QDockWidget(parent), ui(std::make_unique<Ui::Kestrala>())
{
    RuvoUtility::RegisterProjectMetaTypes();
    ui->setupUi(this);
    // Must come before KeepLastValidTexts, which picks out the fields by whether they have a
    // validator.
    MakeValidators();
    KeepLastValidTexts();
    SetUpTables();
    ConnectFields();
    ConnectEnableRules();
    ConnectTables();
    LimitSizeToForm();
}

Kestrala::~Kestrala() = default;

void Kestrala::MakeValidators()
{
    // QIntValidator works with int bounds, so the unsigned options also stop at 2147483647 in the
    // form.
    const int largestInt = std::numeric_limits<int>::max();
    countValidator = MakeIntValidator(0, largestInt, this);
    gaugeValidator = MakeIntValidator(1, largestInt, this);
    threadValidator = MakeIntValidator(0, QThread::idealThreadCount(), this);
    floatValidator = new RuvoFloatValidator(this);
    // The lower bound set below still includes 0, so this function is what rules out a time step
    // of zero.
    dtValidator = new RuvoFloatValidator(this, [](float dt) { return dt > 0.0f; });
    dtValidator->setBottom(0.0); // no minus sign at all
    // A run must end after it starts; each of the two fields is held to the
    // other one's number, so neither can be typed past it.
    startValidator =
        new RuvoFloatValidator(this,
                               [this](float start)
                               {
                                   float end = 0.0f;
                                   // If the end text does not parse, the start is not held to it,
                                   // so an empty end field does not block this one. With an end of
                                   // 100, a start of 99 passes and 100 does not, as the comparison
                                   // is strict.
                                   return !RuvoNumberField::ParseFloat(ui->end->text(), end) || start < end;
                               });
    endValidator = new RuvoFloatValidator(this,
                                          [this](float end)
                                          {
                                              float start = 0.0f;
                                              // The same rule seen from the other side: with a
                                              // start of 0, an end of 0 is refused.
                                              return !RuvoNumberField::ParseFloat(ui->start->text(), start) ||
                                                     end > start;
                                          });

    // setValidator does not take ownership; the validators belong to the dock, which lets several
    // fields share one.
    ui->gaugeStoreEdit->setValidator(gaugeValidator);
    ui->periodFrom->setValidator(countValidator);
    ui->periodTo->setValidator(countValidator);
    ui->threadCountBox->setValidator(threadValidator);
    ui->dt->setValidator(dtValidator);
    ui->start->setValidator(startValidator);
    ui->end->setValidator(endValidator);
    for (QLineEdit* field : {ui->etaInterval, ui->fluxInterval, ui->veloInterval, ui->frInterval,
                             ui->veloLimit, ui->wallDepth, ui->flowDepth, ui->frictOmit, ui->frictCoeff})
        field->setValidator(floatValidator);
}

void Kestrala::KeepLastValidTexts()
{
    for (QLineEdit* field : findChildren<QLineEdit*>())
    {
        // Fields without a validator have no notion of a valid text and get no keeper. ShowNumber
        // later looks for the keeper among the field's direct children.
        if (field->validator() != nullptr)
            new RuvoLastValidText(*field);
    }
}

void Kestrala::ConnectFields()
{
    // Selects the int form of the signal, since the handlers turn the index into an enum value.
    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(ui->processorBox, indexChanged, this, &Kestrala::SimulatorTypeEdited);
    connect(ui->processorBox, indexChanged, this, &Kestrala::checkThreads);
    connect(ui->outType, indexChanged, this, &Kestrala::SaveTypeEdited);
    connect(ui->axis, indexChanged, this, &Kestrala::AxisEdited);

    // These connect signal to signal, so the bool passes on unchanged. The friction box needs a
    // slot because its signal carries an enum.
    connect(ui->variableDtOn, &QCheckBox::toggled, this, &Kestrala::VariableDtChanged);
    connect(ui->fluxOn, &QCheckBox::toggled, this, &Kestrala::OutFluxChanged);
    connect(ui->veloOn, &QCheckBox::toggled, this, &Kestrala::OutVeloChanged);
    connect(ui->frOn, &QCheckBox::toggled, this, &Kestrala::OutSquareFRChanged);
    connect(ui->periodOnOff, &QCheckBox::toggled, this, &Kestrala::UsePeriodicInputChanged);
    connect(ui->onlyEtaOn, &QCheckBox::toggled, this, &Kestrala::UseOnlyEtaChanged);
    connect(ui->sedimentBox, &QGroupBox::toggled, this, &Kestrala::UseSedimentChanged);
    connect(ui->frictFileOn, &QCheckBox::toggled, this, &Kestrala::FrictionTypeEdited);

    // textChanged also fires when the program sets the text, unlike textEdited. Values written by
    // ShowOptions therefore reach the window through the same slots as typed ones.
    connect(ui->threadCountBox, &QLineEdit::textChanged, this, &Kestrala::ThreadCountEdited);
    connect(ui->dt, &QLineEdit::textChanged, this, &Kestrala::TimestepEdited);
    connect(ui->start, &QLineEdit::textChanged, this, &Kestrala::StartTimeEdited);
    connect(ui->end, &QLineEdit::textChanged, this, &Kestrala::EndTimeEdited);
    connect(ui->etaInterval, &QLineEdit::textChanged, this, &Kestrala::FileOutIntervalEdited);
    connect(ui->gaugeStoreEdit, &QLineEdit::textChanged, this, &Kestrala::GaugeIntervalEdited);
    connect(ui->frictOmit, &QLineEdit::textChanged, this, &Kestrala::FrictionOmitDepthEdited);
    connect(ui->frictCoeff, &QLineEdit::textChanged, this, &Kestrala::FrictionConstantEdited);
    connect(ui->fluxInterval, &QLineEdit::textChanged, this, &Kestrala::OutputFluxIntervalEdited);
    connect(ui->veloInterval, &QLineEdit::textChanged, this, &Kestrala::OutputVeloIntervalEdited);
    connect(ui->frInterval, &QLineEdit::textChanged, this, &Kestrala::OutputSquareFRIntervalEdited);
    connect(ui->wallDepth, &QLineEdit::textChanged, this, &Kestrala::WallDepthEdited);
    connect(ui->veloLimit, &QLineEdit::textChanged, this, &Kestrala::VelocityLimitEdited);
    connect(ui->flowDepth, &QLineEdit::textChanged, this, &Kestrala::FlowDepthEdited);
    connect(ui->periodFrom, &QLineEdit::textChanged, this, &Kestrala::EtaFromEdited);
    connect(ui->periodTo, &QLineEdit::textChanged, this, &Kestrala::EtaToEdited);

    connect(ui->memoryOptionsButton, &QPushButton::pressed, this, &Kestrala::UpdateMemoryOptions);
    connect(ui->videoOptionsButton, &QPushButton::pressed, this, &Kestrala::UpdateVideoOptions);
    connect(ui->frictFileBrowse, &QPushButton::pressed, this, &Kestrala::LoadFrict);
    connect(ui->periodicBrowse, &QPushButton::pressed, this, &Kestrala::LoadPeriodic);
    connect(ui->sedimentBrowse, &QPushButton::pressed, this, &Kestrala::LoadSediment);
}

void Kestrala::ConnectEnableRules()
{
    // These rules act only when a box changes, so the form's own enabled states must match its
    // initial ticks.
    connect(ui->periodOnOff, &QCheckBox::toggled, ui->perodicGroup, &QWidget::setEnabled);
    connect(ui->videoOn, &QCheckBox::toggled, ui->videoOptionsButton, &QWidget::setEnabled);
    connect(ui->fluxOn, &QCheckBox::toggled, ui->fluxInterval, &QWidget::setEnabled);
    connect(ui->veloOn, &QCheckBox::toggled, ui->veloInterval, &QWidget::setEnabled);
    connect(ui->frOn, &QCheckBox::toggled, ui->frInterval, &QWidget::setEnabled);
    connect(ui->frictFileOn, &QCheckBox::toggled, ui->frictFileName, &QWidget::setEnabled);
    connect(ui->frictFileOn, &QCheckBox::toggled, ui->frictFileBrowse, &QWidget::setEnabled);
    // setDisabled inverts the tick: a friction file and a constant coefficient are alternatives,
    // so only one of them can be edited.
    connect(ui->frictFileOn, &QCheckBox::toggled, ui->frictCoeff, &QWidget::setDisabled);
}

void Kestrala::LimitSizeToForm()
{
    const QSize formHint = ui->scrollAreaWidgetContents->sizeHint();
    // Neither the contents nor the dock can grow past the form's preferred size. The dock gets 50
    // by 10 pixels more for what surrounds the contents: a hint of 400 by 900 allows 450 by 910.
    ui->scrollAreaWidgetContents->setMaximumSize(formHint);
    setMaximumSize(formHint + QSize(50, 10));
}

// Combo indices are the enum values.
void Kestrala::SimulatorTypeEdited(int index)
{
    // A combo box reports -1 when nothing is selected, which has no enum value and is not passed
    // on.
    if (index >= 0)
        emit SimulatorTypeChanged(static_cast<RuvoSimulatorType>(index));
}

void Kestrala::SaveTypeEdited(int index)
{
    if (index >= 0)
        emit SaveTypeChanged(static_cast<RuvoSaveFileType>(index));
}

void Kestrala::AxisEdited(int index)
{
    if (index >= 0)
        emit AxisChanged(static_cast<RuvoPeriodAxis>(index));
}

void Kestrala::FrictionTypeEdited(bool fromFile)
{
    emit FrictionTypeChanged(fromFile ? RuvoFrictionType::File : RuvoFrictionType::Constant);
}

// A text field sends its number only while its validator accepts the text
// whole; meanwhile the project keeps the last number sent.
void Kestrala::SendFloat(const QLineEdit& field, void (Kestrala::*signal)(float))
{
    // A signal is a member function, so the caller can pass its address and one body serves all
    // float fields. When the text is not accepted, as with a time step of "0", nothing is emitted.
    float value = 0.0f;
    if (RuvoNumberField::AcceptedFloat(field, value))
        emit(this->*signal)(value);
}

// T is deduced from the signal's parameter, so the range check follows the type that the signal
// carries: int for the thread count, uint for the gauge interval and the period steps.
template <typename T> void Kestrala::SendCount(const QLineEdit& field, void (Kestrala::*signal)(T))
{
    T value = 0;
    if (AcceptedCount(field, value))
        emit(this->*signal)(value);
}

// This slot and the similar ones below only pair a field with its signal; a new number field needs
// such a pair, a connection in ConnectFields, a validator and a line in ShowOptions.
void Kestrala::TimestepEdited()
{
    SendFloat(*ui->dt, &Kestrala::TimestepChanged);
}
void Kestrala::StartTimeEdited()
{
    SendFloat(*ui->start, &Kestrala::StartTimeChanged);
}
void Kestrala::EndTimeEdited()
{
    SendFloat(*ui->end, &Kestrala::EndTimeChanged);
}
void Kestrala::FileOutIntervalEdited()
{
    SendFloat(*ui->etaInterval, &Kestrala::FileOutIntervalChanged);
}
void Kestrala::FrictionOmitDepthEdited()
{
    SendFloat(*ui->frictOmit, &Kestrala::FrictionOmitDepthChanged);
}
void Kestrala::FrictionConstantEdited()
{
    SendFloat(*ui->frictCoeff, &Kestrala::FrictionConstantChanged);
}
void Kestrala::OutputFluxIntervalEdited()
{
    SendFloat(*ui->fluxInterval, &Kestrala::OutputFluxIntervalChanged);
}
void Kestrala::OutputVeloIntervalEdited()
{
    SendFloat(*ui->veloInterval, &Kestrala::OutputVeloIntervalChanged);
}
void Kestrala::OutputSquareFRIntervalEdited()
{
    SendFloat(*ui->frInterval, &Kestrala::OutputSquareFRIntervalChanged);
}
void Kestrala::WallDepthEdited()
{
    SendFloat(*ui->wallDepth, &Kestrala::WallDepthChanged);
}
void Kestrala::VelocityLimitEdited()
{
    SendFloat(*ui->veloLimit, &Kestrala::VelocityLimitChanged);
}
void Kestrala::FlowDepthEdited()
{
    SendFloat(*ui->flowDepth, &Kestrala::FlowDepthChanged);
}

void Kestrala::GaugeIntervalEdited()
{
    SendCount(*ui->gaugeStoreEdit, &Kestrala::GaugeIntervalChanged);
}

void Kestrala::ThreadCountEdited()
{
    SendCount(*ui->threadCountBox, &Kestrala::ThreadCountChanged);
}

void Kestrala::EtaFromEdited()
{
    SendCount(*ui->periodFrom, &Kestrala::EtaFromChanged);
}

void Kestrala::EtaToEdited()
{
    SendCount(*ui->periodTo, &Kestrala::EtaToChanged);
}

void Kestrala::checkThreads(int processorTypeNo)
{
    // Indices 0 and 1 leave the thread count editable; index 2, the GPU, turns it off. The number
    // in the field is kept.
    const bool cpuEngine = processorTypeNo < FIRST_GPU_INDEX;
    ui->threadCountLabel->setEnabled(cpuEngine);
    ui->threadCountBox->setEnabled(cpuEngine);
}

void Kestrala::UpdateMemoryUsage() {}

void Kestrala::UpdateEstimatedOutput() {}

void Kestrala::closeEvent(QCloseEvent* event)
{
    // Tells the window that the dock is going away, so that a matching action can follow; the base
    // class then handles the close itself.
    emit dockAction(false);
    QDockWidget::closeEvent(event);
}

void Kestrala::EnableEditing(bool enabled)
{
    // Only the contents are disabled, not the scroll area around them, so the settings can still
    // be scrolled and read.
    ui->scrollAreaWidgetContents->setEnabled(enabled);
}

void Kestrala::SetBathySuggestedDT(float dx, float dt, float maxD)
{
    // Shows the suggested values beside the settings. The dt field is not written, so the
    // project's time step stays as it is.
    ui->gridSize->setText(RuvoNumberField::SixDigits(dx));
    ui->dtObtainValue->setText(RuvoNumberField::SixDigits(dt));
    ui->maxDepthValue->setText(RuvoNumberField::SixDigits(maxD));
}

void Kestrala::setCUDALabel(RuvoCudaError code, QString deviceName)
{
    QComboBox& processors = *ui->processorBox;
    switch (code)
    {
    case Cuda_Device_Found:
        ui->cudaFoundIcon->setPixmap(QPixmap(QStringLiteral(":/GUI/GUI/ok.png")));
        ui->cudaFoundLabel->setText(deviceName + tr(CUDA_COMPATIBLE));
        // The count check makes repeated calls harmless: the GPU item is added only while there
        // are exactly two items, so it cannot appear twice.
        if (processors.count() == PROCESSOR_ITEMS_WITH_GPU - 1)
            processors.addItem(tr("GPU"));
        break;
    case Cuda_No_Device:
    case Cuda_Device_Incompatible:
        ui->cudaFoundIcon->setPixmap(QPixmap(QStringLiteral(":/GUI/GUI/warning.png")));
        ui->cudaFoundLabel->setText(code == Cuda_No_Device ? tr(CUDA_NOT_FOUND)
                                                           : deviceName + tr(CUDA_INCOMPATIBLE));
        // If the GPU was the current item, the combo box falls back to index 1 and its change
        // signal tells the window of the new simulator and re-enables the thread count.
        if (processors.count() == PROCESSOR_ITEMS_WITH_GPU)
            processors.removeItem(FIRST_GPU_INDEX);
        break;
    // Other codes leave the icon, the text and the processor list as they were.
    default:
        break;
    }
}

void Kestrala::ShowNumber(QLineEdit& field, const QString& text)
{
    // A number set by the program goes through the field's keeper, if it has one, so that the
    // keeper takes part in the change. The plain setText serves fields without one.
    auto* keeper = field.findChild<RuvoLastValidText*>(QString(), Qt::FindDirectChildrenOnly);
    if (keeper != nullptr)
        keeper->Show(text);
    else
        field.setText(text);
}

// The arguments are copies for a reason: showing them emits change signals, and the window may
// update its own project in response. The values still to be shown are not affected by that.
void Kestrala::InitGUI(RuvoSimulationOptions options, std::vector<RuvoFaultInput> faults,
                       std::vector<RuvoDomain> domains)
{
    ShowOptions(options);
    ShowDomains(domains);
    ShowFaults(faults);
}

// The fields keep their change notifications: each value that differs from
// what a field showed goes back to the window as if typed. Floats are written
// so that they read back to the very same value.
void Kestrala::ShowOptions(const RuvoSimulationOptions& options)
{
    // Qt sends toggled and textChanged only on a real change, so a value equal to the one already
    // shown causes no signal.
    ui->variableDtOn->setChecked(options.varDt);

    ShowNumber(*ui->start, FloatText(options.start));
    ShowNumber(*ui->end, FloatText(options.end));
    ShowNumber(*ui->dt, FloatText(options.dt));
    ShowNumber(*ui->gaugeStoreEdit, CountText(options.gaugeInterval));
    ShowNumber(*ui->veloLimit, FloatText(options.velocityLimit));
    ShowNumber(*ui->flowDepth, FloatText(options.flowDepthLimit));
    ShowNumber(*ui->wallDepth, FloatText(options.wallDepthLimit));
    ShowNumber(*ui->frictOmit, FloatText(options.frictOmitThreshold));

    ui->outType->setCurrentIndex(static_cast<int>(options.saveType));
    ui->fluxOn->setChecked(options.outputFlux);
    ui->veloOn->setChecked(options.outputVelocity);
    ui->frOn->setChecked(options.outputSquareFR);
    ShowNumber(*ui->etaInterval, FloatText(options.fileInterval));
    ShowNumber(*ui->fluxInterval, FloatText(options.fluxInterval));
    ShowNumber(*ui->veloInterval, FloatText(options.velocityInterval));
    ShowNumber(*ui->frInterval, FloatText(options.squareFRInterval));

    // Ticking this also swaps which friction fields are enabled. The coefficient is written either
    // way, since a disabled field still accepts text from the program.
    ui->frictFileOn->setChecked(options.frictionType == RuvoFrictionType::File);
    ShowNumber(*ui->frictCoeff, FloatText(options.frictionConstant));
    ui->frictFileName->setText(QString::fromStdString(options.frictionFileName));
    // The tool tip holds the path of a file picked by hand, so one left from an earlier choice
    // must not stay beside the new name.
    ui->frictFileName->setToolTip(QString());

    const int lastProcessor = ui->processorBox->count() - 1;
    // The GPU item may be absent, so the index is held to the items present. With two items, a
    // project set to simulator 2 shows index 1, and if that changes the selection, the window is
    // told so. Call setCUDALabel before InitGUI to keep a GPU choice.
    ui->processorBox->setCurrentIndex(qBound(0, static_cast<int>(options.simulator), lastProcessor));
    ShowNumber(*ui->threadCountBox, CountText(options.threads));

    // Also enables or disables the group of periodic input fields, through ConnectEnableRules.
    ui->periodOnOff->setChecked(options.periodicInputOn);
    ShowNumber(*ui->periodFrom, CountText(options.periodicEtaFrom));
    ShowNumber(*ui->periodTo, CountText(options.periodicEtaTo));
    ui->axis->setCurrentIndex(static_cast<int>(options.periodicInputAxis));
    ui->onlyEtaOn->setChecked(options.periodicFileUseOnlyEta);
    ui->periodicFileName->setText(QString::fromStdString(options.timeEtaFileName));
    ui->periodicFileName->setToolTip(QString());

    ui->sedimentBox->setChecked(options.sedimentAnalysisOn);
    ui->sedimentFileName->setText(QString::fromStdString(options.sedimentFile));
    ui->sedimentFileName->setToolTip(QString());
}

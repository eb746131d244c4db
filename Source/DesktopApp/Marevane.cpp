/*
 * Holds the project being edited (domains, sources and run settings) and ties the docks, the
 * render window, the project files and the simulation engines to it. An edit in the set-up dock
 * arrives as a signal, changes the matching list entry or setting, refreshes the views that depend
 * on it and marks the window as modified. Dock rows and list entries are matched by index alone,
 * so both sides must add and remove in step. Opening and saving work on the same members, and the
 * window's modified flag decides whether the user is asked to save. A run begins and ends through
 * the simulation bar, which calls the engine chosen in the settings; editing and opening are
 * locked meanwhile because the engine reads these lists.
 */
#include "Marevane.h"

#include "About.h"
#include "RuvoDialogSeam.h"
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoHeader.h"
#include "RuvoInputFault.h"
#include "RuvoPaths.h"
#include "RuvoProgressBarQt.h"
#include "RuvoProject.h"
#include "RuvoRenderWindow.h"
#include "RuvoTaskbarButton.h"
#include "ui_Marevane.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStatusBar>
#include <QStringList>
#include <QThread>

#include <array>
#include <limits>

namespace
{
// Added by SaveAsProject when the typed name has no suffix of its own.
const QString kProjectSuffix = QStringLiteral("marev");

QString FromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// Indexed by RuvoSimulatorType.
constexpr std::array<const char*, RUVO_SIMULATOR_SIZE> kEngineNames = {"CPU Legacy", "CPU Test", "GPU"};

// One comparison covers both ends of the range, because a negative value turns into a very large
// size_t. An index outside the table gives "?" and so still yields a readable message.
const char* EngineName(RuvoSimulatorType type)
{
    const auto index = static_cast<std::size_t>(type);
    return index < kEngineNames.size() ? kEngineNames[index] : "?";
}
} // namespace

Marevane::Marevane(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Marevane>()), settings(RUVO_DEFAULT_OPTIONS),
      setupDock(this), bathyInfo(&domains, this), simulationBar(this), renderOptions(this)
{
    // The actions, the status bar and the render window exist from here on, so the connections and
    // the dock placement must come after it.
    ui->setupUi(this);
    ConnectSetupDock();
    ConnectActions();
    ConnectSettingEdits();
    connect(&simulationBar, &MiniSimulationBar::SimulationStopStart, this, &Marevane::StartStopSim);
    connect(&simulationBar, &MiniSimulationBar::SimulationPauseCont, this, &Marevane::PauseContinueSim);
    connect(this, &Marevane::HasUnsavedChanges, this, &Marevane::ShowUnsavedChanges);
    ConnectRenderOptions();
    connect(ui->actionAbout, &QAction::triggered, this, &Marevane::ShowAbout);
    PlaceDocks();

    setWindowTitle(FromStd(RUVO_TITLE));
    // Replaces the default thread count with what this machine offers, before InitGUI shows the
    // settings in the dock.
    settings.threads = QThread::idealThreadCount();
    setupDock.InitGUI(settings, faults, domains);
    renderOptions.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, true);
    // Comes last so that any modified mark raised while the docks were being filled is cleared,
    // and a new window starts without unsaved changes.
    ProjectSaved();
}

// The docks are members: they go before the lists that the information dock
// reads, and the engines (which read the lists too) are gone before this.
Marevane::~Marevane() = default;

// These signals carry a row index that is used directly as a list index. Sender and receiver live
// in the same thread, so each slot has finished before the dock's emit returns, and the dock's
// next signal finds the list up to date.
void Marevane::ConnectSetupDock()
{
    Kestrala* dock = &setupDock;
    connect(dock, &Kestrala::DomainAdded, this, &Marevane::AddDomain);
    connect(dock, &Kestrala::DomainRemoved, this, &Marevane::RemoveDomain);
    connect(dock, &Kestrala::FaultAdded, this, &Marevane::AddFault);
    connect(dock, &Kestrala::FaultRemoved, this, &Marevane::RemoveFault);
    connect(dock, &Kestrala::DomainBathyChanged, this, &Marevane::EditDomainBathy);
    connect(dock, &Kestrala::DomainGaugeChanged, this, &Marevane::EditDomainGauge);
    connect(dock, &Kestrala::DomainEquationChanged, this, &Marevane::EditDomainEquation);
    connect(dock, &Kestrala::DomainDepthChanged, this, &Marevane::EditDomainDepth);
    connect(dock, &Kestrala::DomainCoriolisChanged, this, &Marevane::EditDomainCoriolis);
    connect(dock, &Kestrala::FaultEtaChanged, this, &Marevane::EditFaultEta);
    connect(dock, &Kestrala::FaultFluxXChanged, this, &Marevane::EditFaultFluxX);
    connect(dock, &Kestrala::FaultFluxYChanged, this, &Marevane::EditFaultFluxY);
    connect(dock, &Kestrala::FaultTimeChanged, this, &Marevane::EditFaultTime);
}

void Marevane::ConnectActions()
{
    connect(ui->actionOpen, &QAction::triggered, this, &Marevane::OpenProject);
    connect(ui->actionSave, &QAction::triggered, this, &Marevane::SaveProject);
    connect(ui->actionSave_As, &QAction::triggered, this, &Marevane::SaveAsProject);
    // Exit is a close: unsaved changes and a run in progress are asked about
    // exactly as when the window's own close button is used.
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);

    // Each dock is linked both ways: the action shows or hides it, and dockAction sets the
    // action's check mark. This does not run in circles, because setChecked emits toggled only
    // when the state really changes.
    connect(ui->actionKestrala, &QAction::toggled, &setupDock, &QWidget::setVisible);
    connect(ui->actionBathy_Info, &QAction::toggled, &bathyInfo, &QWidget::setVisible);
    connect(ui->actionRender_Options, &QAction::toggled, &renderOptions, &QWidget::setVisible);
    connect(&setupDock, &Kestrala::dockAction, ui->actionKestrala, &QAction::setChecked);
    connect(&bathyInfo, &BathyInfo::dockAction, ui->actionBathy_Info, &QAction::setChecked);
    connect(&renderOptions, &RenderUI::dockAction, ui->actionRender_Options, &QAction::setChecked);
}

void Marevane::ConnectSettingEdits()
{
    Kestrala* dock = &setupDock;
    connect(dock, &Kestrala::SimulatorTypeChanged, this, &Marevane::EditSimulatorType);
    connect(dock, &Kestrala::ThreadCountChanged, this, &Marevane::EditThreadCount);
    connect(dock, &Kestrala::SaveTypeChanged, this, &Marevane::EditSaveType);
    connect(dock, &Kestrala::VariableDtChanged, this, &Marevane::EditVariableDt);
    connect(dock, &Kestrala::TimestepChanged, this, &Marevane::EditTimestep);
    connect(dock, &Kestrala::StartTimeChanged, this, &Marevane::EditStartTime);
    connect(dock, &Kestrala::EndTimeChanged, this, &Marevane::EditEndTime);
    connect(dock, &Kestrala::FileOutIntervalChanged, this, &Marevane::EditFileOutInterval);
    connect(dock, &Kestrala::GaugeIntervalChanged, this, &Marevane::EditGaugeInterval);
    connect(dock, &Kestrala::FrictionOmitDepthChanged, this, &Marevane::EditFrictionOmitDepth);
    connect(dock, &Kestrala::FrictionTypeChanged, this, &Marevane::EditFrictionType);
    connect(dock, &Kestrala::FrictionConstantChanged, this, &Marevane::EditFrictionConstant);
    connect(dock, &Kestrala::FrictionFileNameChanged, this, &Marevane::EditFrictionFileName);
    connect(dock, &Kestrala::OutFluxChanged, this, &Marevane::EditOutFlux);
    connect(dock, &Kestrala::OutVeloChanged, this, &Marevane::EditOutVelo);
    connect(dock, &Kestrala::OutSquareFRChanged, this, &Marevane::EditOutSquareFR);
    connect(dock, &Kestrala::OutputFluxIntervalChanged, this, &Marevane::EditOutputFluxInterval);
    connect(dock, &Kestrala::OutputVeloIntervalChanged, this, &Marevane::EditOutputVeloInterval);
    connect(dock, &Kestrala::OutputSquareFRIntervalChanged, this, &Marevane::EditOutputSquareFRInterval);
    connect(dock, &Kestrala::WallDepthChanged, this, &Marevane::EditWallDepth);
    connect(dock, &Kestrala::VelocityLimitChanged, this, &Marevane::EditVelocityLimit);
    connect(dock, &Kestrala::FlowDepthChanged, this, &Marevane::EditFlowDepth);
    connect(dock, &Kestrala::UsePeriodicInputChanged, this, &Marevane::EditUsePeriodicInput);
    connect(dock, &Kestrala::PeriodicInputFileChanged, this, &Marevane::EditPeriodicInputFile);
    connect(dock, &Kestrala::EtaFromChanged, this, &Marevane::EditEtaFrom);
    connect(dock, &Kestrala::EtaToChanged, this, &Marevane::EditEtaTo);
    connect(dock, &Kestrala::AxisChanged, this, &Marevane::EditAxis);
    connect(dock, &Kestrala::UseOnlyEtaChanged, this, &Marevane::EditUseOnlyEta);
    connect(dock, &Kestrala::UseSedimentChanged, this, &Marevane::EditUseSediment);
    connect(dock, &Kestrala::SedimentFileChanged, this, &Marevane::EditSedimentFile);
    connect(dock, &Kestrala::TimestepChanged, &simulationBar, &MiniSimulationBar::SetDT);
}

// Choices go from the dock to the view, while camera changes and frame times come back. The
// connections are made to the render window and not to the renderer, so SetRenderer can put in
// another renderer without connecting again.
void Marevane::ConnectRenderOptions()
{
    RenderUI* dock = &renderOptions;
    RuvoRenderWindow* view = ui->renderWindow;
    connect(dock, &RenderUI::etaMultiplierChanged, view, &RuvoRenderWindow::SetEtaMultiplier);
    connect(dock, &RenderUI::bathyMultiplierChanged, view, &RuvoRenderWindow::SetDepthMultiplier);
    connect(dock, &RenderUI::elevMultiplierChanged, view, &RuvoRenderWindow::SetSurfaceMultiplier);
    connect(view, &RuvoRenderWindow::CameraChanged, dock, &RenderUI::setCamParams);
    connect(view, &RuvoRenderWindow::LastFrameFPS, dock, &RenderUI::setRenderTime);
    connect(dock, &RenderUI::orthoChanged, view, &RuvoRenderWindow::SetOrthogonal);
    connect(dock, &RenderUI::wireframeChanged, view, &RuvoRenderWindow::SetWireframe);
    connect(dock, &RenderUI::renderModeChanged, view, &RuvoRenderWindow::SetRenderMode);
    connect(dock, &RenderUI::cameraReseted, view, &RuvoRenderWindow::ResetCamera);
    connect(dock, &RenderUI::etaGradientMaxChanged, view, &RuvoRenderWindow::SetEtaGradientMax);
    connect(dock, &RenderUI::etaGradientMinChanged, view, &RuvoRenderWindow::SetEtaGradientMin);
    connect(dock, &RenderUI::etaGradientAdded, view, &RuvoRenderWindow::SetEtaGradientAdd);
    connect(dock, &RenderUI::etaGradientChanged, view, &RuvoRenderWindow::SetEtaGradientChange);
    connect(dock, &RenderUI::etaGradientRemoved, view, &RuvoRenderWindow::SetEtaGradientRemove);
    connect(dock, &RenderUI::bathyGradientMaxChanged, view, &RuvoRenderWindow::SetBathyGradientMax);
    connect(dock, &RenderUI::bathyGradientMinChanged, view, &RuvoRenderWindow::SetBathyGradientMin);
    connect(dock, &RenderUI::bathyGradientAdded, view, &RuvoRenderWindow::SetBathyGradientAdd);
    connect(dock, &RenderUI::bathyGradientChanged, view, &RuvoRenderWindow::SetBathyGradientChange);
    connect(dock, &RenderUI::bathyGradientRemoved, view, &RuvoRenderWindow::SetBathyGradientRemove);
    connect(dock, &RenderUI::displayModeChanged, view, &RuvoRenderWindow::SetDisplayMode);
    connect(dock, &RenderUI::displayChanged, view, &RuvoRenderWindow::SetDisplayOn);
}

void Marevane::PlaceDocks()
{
    addDockWidget(Qt::RightDockWidgetArea, &setupDock);
    addDockWidget(Qt::LeftDockWidgetArea, &renderOptions);
    addDockWidget(Qt::LeftDockWidgetArea, &bathyInfo);
    // A permanent widget keeps its place at the right of the status bar and is not covered by
    // temporary messages.
    ui->statusBar->addPermanentWidget(&simulationBar, 0);
    ui->statusBar->setSizeGripEnabled(false);
    // The docks are placed first and then hidden, so that each one has its area ready when its
    // action shows it.
    setupDock.hide();
    bathyInfo.hide();
    renderOptions.hide();
}

void Marevane::SetCudaInfo(RuvoCudaError code, const QString& deviceName)
{
    setupDock.setCUDALabel(code, deviceName);
}

void Marevane::SetSimulator(RuvoSimulatorI* simulator, int type)
{
    // A type outside the table is ignored. The pointer is stored without taking ownership, so the
    // engine must stay alive for as long as this window may use it.
    if (type >= 0 && type < RUVO_SIMULATOR_SIZE)
    {
        simulators[static_cast<std::size_t>(type)] = simulator;
    }
}

// Null means either an unknown type or a kind with no engine set. Callers have to test for it, as
// the run control below does.
RuvoSimulatorI* Marevane::GetSimulator(RuvoSimulatorType type) const
{
    const int index = static_cast<int>(type);
    return index >= 0 && index < RUVO_SIMULATOR_SIZE ? simulators[static_cast<std::size_t>(index)] : nullptr;
}

void Marevane::SetRenderer(std::unique_ptr<RuvoRendererI> renderer, bool openGL44)
{
    // Must come before the move, which leaves this pointer empty; the renderer therefore may not
    // be null. It receives the address of the domain list, which stays the same for the window's
    // lifetime while the contents change.
    renderer->Initialize(&domains, openGL44);
    ui->renderWindow->SetRenderer(std::move(renderer), openGL44);
    // Fills the render options again, now with the actual OpenGL 4.4 support in place of the true
    // assumed in the constructor.
    renderOptions.InitGUI(&RUVO_DEFAULT_RENDER_OPTIONS, openGL44);
}

// ---------------------------------------------------------------------------
// Editing

void Marevane::AddDomain(RuvoDomain domain)
{
    domains.push_back(std::move(domain));
    // The list has already grown, so the new domain is at size minus one: a third domain is
    // reported as index 2.
    ui->renderWindow->DomainAdded(static_cast<int>(domains.size()) - 1);
    RefreshSuggestedDt();
    bathyInfo.BathyAdded();
    emit HasUnsavedChanges();
}

void Marevane::RemoveDomain(int index)
{
    // The index is not checked; it comes from the dock's row and must be valid. The entry goes
    // first, so the views are told the position it used to have, which by now may belong to the
    // next domain.
    domains.erase(domains.begin() + index);
    RefreshSuggestedDt();
    bathyInfo.BathyRemoved(index);
    ui->renderWindow->DomainRemoved(index);
    emit HasUnsavedChanges();
}

void Marevane::AddFault(RuvoFaultInput fault)
{
    // Sources appear in neither the render window nor the information dock, so adding one just
    // marks the project as changed.
    faults.push_back(std::move(fault));
    emit HasUnsavedChanges();
}

void Marevane::RemoveFault(int index)
{
    faults.erase(faults.begin() + index);
    emit HasUnsavedChanges();
}

// For edits that affect the record alone. A change that other views must follow needs its own
// steps, as in EditDomainBathy. The index is trusted to match a dock row.
template <typename F> void Marevane::EditDomain(int index, F change)
{
    change(domains[static_cast<std::size_t>(index)]);
    emit HasUnsavedChanges();
}

template <typename F> void Marevane::EditFault(int index, F change)
{
    change(faults[static_cast<std::size_t>(index)]);
    emit HasUnsavedChanges();
}

// T is deduced from the member and from the value, and both must give the same type. That is why
// the callers cast int and uint to the fixed-width types of the fields. The project is marked as
// changed even if the value is the same as before.
template <typename T> void Marevane::EditSetting(T RuvoSimulationOptions::*field, T value)
{
    settings.*field = std::move(value);
    emit HasUnsavedChanges();
}

void Marevane::EditDomainBathy(int index, QString path)
{
    // The path is set first because everything after it reads the domain again: the suggested
    // step, the information dock and the picture all depend on the grid.
    domains[static_cast<std::size_t>(index)].SetBathyPath(path.toStdString());
    RefreshSuggestedDt();
    bathyInfo.SetInfoGrid(index);
    ui->renderWindow->DomainChanged(index);
    emit HasUnsavedChanges();
}

void Marevane::EditDomainGauge(int index, QString path)
{
    // Capturing the path by reference works because EditDomain runs the lambda before it returns.
    EditDomain(index, [&path](RuvoDomain& d) { d.SetGaugePath(path.toStdString()); });
}

void Marevane::EditDomainEquation(int index, RuvoDomainEquationType equation)
{
    EditDomain(index, [equation](RuvoDomain& d) { d.SetEquation(equation); });
}

void Marevane::EditDomainDepth(int index, float depth)
{
    EditDomain(index, [depth](RuvoDomain& d) { d.SetDepthThreshold(depth); });
}

void Marevane::EditDomainCoriolis(int index, bool coriolis)
{
    EditDomain(index, [coriolis](RuvoDomain& d) { d.SetCoriolis(coriolis); });
}

void Marevane::EditFaultEta(int index, QString path)
{
    EditFault(index, [&path](RuvoFaultInput& f) { f.eta = path.toStdString(); });
}

void Marevane::EditFaultFluxX(int index, QString path)
{
    EditFault(index, [&path](RuvoFaultInput& f) { f.fluxX = path.toStdString(); });
}

void Marevane::EditFaultFluxY(int index, QString path)
{
    EditFault(index, [&path](RuvoFaultInput& f) { f.fluxY = path.toStdString(); });
}

void Marevane::EditFaultTime(int index, float time)
{
    EditFault(index, [time](RuvoFaultInput& f) { f.time = time; });
}

void Marevane::EditSimulatorType(RuvoSimulatorType simulator)
{
    EditSetting(&RuvoSimulationOptions::simulator, simulator);
}
void Marevane::EditThreadCount(int threads)
{
    EditSetting(&RuvoSimulationOptions::threads, static_cast<std::int32_t>(threads));
}
void Marevane::EditSaveType(RuvoSaveFileType saveType)
{
    EditSetting(&RuvoSimulationOptions::saveType, saveType);
}
void Marevane::EditVariableDt(bool varDt)
{
    EditSetting(&RuvoSimulationOptions::varDt, varDt);
}
void Marevane::EditTimestep(float dt)
{
    EditSetting(&RuvoSimulationOptions::dt, dt);
    simulationBar.SetDT(dt);
}
void Marevane::EditStartTime(float start)
{
    EditSetting(&RuvoSimulationOptions::start, start);
    // The bar is told as well as the settings. ShowProjectInViews does the same after a project is
    // opened, so the bar follows both routes.
    simulationBar.SetStartTime(start);
}
void Marevane::EditEndTime(float end)
{
    EditSetting(&RuvoSimulationOptions::end, end);
}
void Marevane::EditFileOutInterval(float interval)
{
    EditSetting(&RuvoSimulationOptions::fileInterval, interval);
}
void Marevane::EditGaugeInterval(uint interval)
{
    EditSetting(&RuvoSimulationOptions::gaugeInterval, static_cast<std::uint32_t>(interval));
}
void Marevane::EditFrictionOmitDepth(float depth)
{
    EditSetting(&RuvoSimulationOptions::frictOmitThreshold, depth);
}
void Marevane::EditFrictionType(RuvoFrictionType type)
{
    EditSetting(&RuvoSimulationOptions::frictionType, type);
}
void Marevane::EditFrictionConstant(float constant)
{
    EditSetting(&RuvoSimulationOptions::frictionConstant, constant);
}
// The name is taken by value and moved on, so the string is not copied again on its way into the
// settings.
void Marevane::EditFrictionFileName(std::string fileName)
{
    EditSetting(&RuvoSimulationOptions::frictionFileName, std::move(fileName));
}
// Switches just the flag. The interval is a separate setting and keeps its value while the output
// is off, as it does for velocity and squareFR.
void Marevane::EditOutFlux(bool on)
{
    EditSetting(&RuvoSimulationOptions::outputFlux, on);
}
void Marevane::EditOutVelo(bool on)
{
    EditSetting(&RuvoSimulationOptions::outputVelocity, on);
}
void Marevane::EditOutSquareFR(bool on)
{
    EditSetting(&RuvoSimulationOptions::outputSquareFR, on);
}
void Marevane::EditOutputFluxInterval(float interval)
{
    EditSetting(&RuvoSimulationOptions::fluxInterval, interval);
}
void Marevane::EditOutputVeloInterval(float interval)
{
    EditSetting(&RuvoSimulationOptions::velocityInterval, interval);
}
void Marevane::EditOutputSquareFRInterval(float interval)
{
    EditSetting(&RuvoSimulationOptions::squareFRInterval, interval);
}
void Marevane::EditWallDepth(float depth)
{
    EditSetting(&RuvoSimulationOptions::wallDepthLimit, depth);
}
void Marevane::EditVelocityLimit(float limit)
{
    EditSetting(&RuvoSimulationOptions::velocityLimit, limit);
}
void Marevane::EditFlowDepth(float depth)
{
    EditSetting(&RuvoSimulationOptions::flowDepthLimit, depth);
}
// The file, range and axis of the periodic input are kept when it is switched off, so switching it
// on again brings them back.
void Marevane::EditUsePeriodicInput(bool on)
{
    EditSetting(&RuvoSimulationOptions::periodicInputOn, on);
}
void Marevane::EditPeriodicInputFile(std::string fileName)
{
    EditSetting(&RuvoSimulationOptions::timeEtaFileName, std::move(fileName));
}
void Marevane::EditEtaFrom(uint from)
{
    EditSetting(&RuvoSimulationOptions::periodicEtaFrom, static_cast<std::uint32_t>(from));
}
void Marevane::EditEtaTo(uint to)
{
    EditSetting(&RuvoSimulationOptions::periodicEtaTo, static_cast<std::uint32_t>(to));
}
void Marevane::EditAxis(RuvoPeriodAxis axis)
{
    EditSetting(&RuvoSimulationOptions::periodicInputAxis, axis);
}
void Marevane::EditUseOnlyEta(bool onlyEta)
{
    EditSetting(&RuvoSimulationOptions::periodicFileUseOnlyEta, onlyEta);
}
void Marevane::EditUseSediment(bool on)
{
    EditSetting(&RuvoSimulationOptions::sedimentAnalysisOn, on);
}
void Marevane::EditSedimentFile(std::string fileName)
{
    EditSetting(&RuvoSimulationOptions::sedimentFile, std::move(fileName));
}

// The domain with the smallest suggested step bounds the run's step; the
// earlier domain wins a tie.
void Marevane::RefreshSuggestedDt()
{
    // The same rule as in Kestrala::ShowDomains, and the two must stay alike or the suggestion
    // would change between opening a project and editing it. With steps of 1.5, 0.4 and 0.4 the
    // second domain is chosen, because the comparison is strict. With no domains the dock gets
    // cell size 0, depth 0 and the largest float as the step.
    double minimum = std::numeric_limits<float>::max();
    double cellSize = 0.0;
    float depth = 0.0f;
    for (const RuvoDomain& d : domains)
    {
        if (d.GetSuggestedDt() < minimum)
        {
            minimum = d.GetSuggestedDt();
            cellSize = d.GetAverageCellSize();
            depth = d.GetGridProps().zMax;
        }
    }
    // All three values describe the same domain: the cell size and depth belong to the one that
    // set the minimum, not to the whole list.
    setupDock.SetBathySuggestedDT(static_cast<float>(cellSize), static_cast<float>(minimum), depth);
}

void Marevane::ShowUnsavedChanges()
{
    // The modified flag is the window's one record of unsaved work; SaveProject and MaybeSave both
    // test it. Qt shows it in the title at the [*] that ProjectSaved puts there.
    setWindowModified(true);
}

// ---------------------------------------------------------------------------
// Project files

void Marevane::OpenProject()
{
    // Reading a project replaces the lists in place, so unsaved work has to be settled before a
    // file is even chosen.
    if (!MaybeSave())
    {
        return;
    }
    const QString path =
        RuvoDialogs::GetOpenFileName(this, tr("Open Project"), QString(), FromStd(RUVO_PROJECT_FILTER));
    // A cancelled dialog gives an empty path, which OpenProjectFile ignores.
    OpenProjectFile(path.toStdString());
}

// The reader changes the lists and settings only when the whole file was
// read, so a failure leaves the open project, its views and its title as
// they were.
void Marevane::OpenProjectFile(const std::string& path)
{
    if (path.empty())
    {
        return;
    }
    const int code = RuvoUtility::ReadProject(domains, faults, settings, path);
    if (code != OK)
    {
        ShowFileError(code, path);
        return;
    }
    // Taken over after a successful read, so a failed open cannot redirect the next save to the
    // file that would not load.
    projectPath = path;
    ShowProjectInViews();
    // Follows the refilling of the views, so a modified mark raised by that does not remain on a
    // project that was just opened.
    ProjectSaved();
    // Left to the end because it may show a message box; by then the views and the title already
    // belong to the new project.
    WarnUnreadableBathymetry();
}

// The reader keeps a domain whose bathymetry cannot be read and says so only
// on the console; the user hears of it when the project opens, not first when
// a run is refused.
void Marevane::WarnUnreadableBathymetry()
{
    QStringList unreadable;
    for (std::size_t i = 0; i < domains.size(); ++i)
    {
        const std::string& path = domains[i].bathyPath;
        // The outermost scope of this read: the reason is kept, not printed again.
        const RuvoUtility::RuvoInputScope scope(path);
        // The header is read into a throwaway object, since just the return code matters here. The
        // domain's own grid data is left alone.
        RuvoUtility::RuvoGridProps props;
        const int code = RuvoUtility::ReadGridHeader(props, path);
        if (code != OK)
        {
            // Counts from 1, so list index 0 is reported as "Domain 1". The path and the reason go
            // in together in one call, so a percent sign followed by a digit in the path is not
            // taken for a placeholder.
            unreadable << tr("Domain %1: %2\n%3").arg(i + 1).arg(FromStd(path), FromStd(scope.Reason(code)));
        }
    }
    if (unreadable.isEmpty())
    {
        return;
    }
    // The failures are gathered into one message, so a project with several bad files brings up
    // one box and not one for each domain.
    RuvoDialogs::ShowMessage(this, QMessageBox::Warning, tr("Init Warning"),
                             tr("The project is open, but the bathymetry of these domains cannot be read; "
                                "a run will be refused until it can.") +
                                 QStringLiteral("\n\n") + unreadable.join(QStringLiteral("\n\n")));
}

void Marevane::ShowProjectInViews()
{
    setupDock.InitGUI(settings, faults, domains);
    simulationBar.SetDT(settings.dt);
    simulationBar.SetStartTime(settings.start);
    // The render window is emptied before the domains are announced again from index 0, since its
    // earlier entries belong to the list that has been replaced.
    ui->renderWindow->ClearDomains();
    bathyInfo.Clear();
    for (std::size_t i = 0; i < domains.size(); ++i)
    {
        ui->renderWindow->DomainAdded(static_cast<int>(i));
    }
    bathyInfo.BathyAdded();
}

bool Marevane::SaveProject()
{
    // A project that has never been saved or opened has no path yet, so the user is asked for one.
    // The result of that is returned unchanged.
    if (projectPath.empty())
    {
        return SaveAsProject();
    }
    // With nothing changed the file is left as it is, and the answer is still true because the
    // project counts as saved.
    if (!isWindowModified())
    {
        return true;
    }
    // The user has already seen the error from WriteProjectTo. False tells MaybeSave to stop the
    // open or close that asked for the save, and the modified mark stays.
    if (WriteProjectTo(projectPath) != OK)
    {
        return false;
    }
    ProjectSaved();
    return true;
}

bool Marevane::SaveAsProject()
{
    QString path =
        RuvoDialogs::GetSaveFileName(this, tr("Save Project"), QString(), FromStd(RUVO_PROJECT_FILTER));
    // Cancelling counts as not saved, so a close or open that led here is called off too.
    if (path.isEmpty())
    {
        return false;
    }
    // A name without a suffix gets the project's own: "run" becomes "run.marev", while "run.v2" is
    // kept because "v2" already counts as a suffix.
    if (QFileInfo(path).suffix().isEmpty())
    {
        path += QStringLiteral(".") + kProjectSuffix;
    }
    const std::string chosen = path.toStdString();
    if (WriteProjectTo(chosen) != OK)
    {
        return false;
    }
    // Changed after the write has succeeded, so a failed attempt leaves later saves going to the
    // previous file.
    projectPath = chosen;
    ProjectSaved();
    return true;
}

int Marevane::WriteProjectTo(const std::string& path)
{
    const int code = RuvoUtility::WriteProject(domains, faults, settings, path);
    if (code != OK)
    {
        // The error is shown here for both kinds of save; callers need just the code and must not
        // report it a second time.
        ShowFileError(code, path);
    }
    return code;
}

void Marevane::ShowFileError(int code, const std::string& path)
{
    RuvoDialogs::ShowMessage(this, QMessageBox::Critical, tr("Init Error"),
                             FromStd(path) + QStringLiteral("\n") +
                                 QString::fromUtf8(RuvoUtility::GetErrorMessage(code)));
}

// True means that the caller may go on and drop the current state. Discard gives true, Cancel
// gives false, and Save gives whatever SaveProject returns, so a failed or cancelled save also
// holds the caller back.
bool Marevane::MaybeSave()
{
    if (!isWindowModified())
    {
        return true;
    }
    const QMessageBox::StandardButton answer = RuvoDialogs::ShowMessage(
        this, QMessageBox::Warning, tr("Application"), tr("Do you want to save project?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    if (answer == QMessageBox::Save)
    {
        return SaveProject();
    }
    return answer == QMessageBox::Discard;
}

void Marevane::ProjectSaved()
{
    QString title = FromStd(RUVO_TITLE);
    if (!projectPath.empty())
    {
        title += QStringLiteral(" - ") + FromStd(RuvoUtility::GetFileName(projectPath));
    }
    // Qt replaces [*] with the modified mark, or with nothing when the flag is off, and
    // setWindowModified needs it in the title. With a project at /data/run.marev the title is
    // followed by " - run.marev"; without a path that part is left out.
    setWindowTitle(title + QStringLiteral("[*]") + FromStd(RUVO_CREDITS));
    setWindowModified(false);
}

void Marevane::ShowAbout()
{
    About about(this);
    RuvoDialogs::Exec(about);
}

// ---------------------------------------------------------------------------
// Run control

RuvoSimulatorI* Marevane::ChosenEngine() const
{
    // Looked up from the settings on each call and not remembered at the start. Start, pause and
    // stop reach the same engine because the dock's editing and the Open action are disabled
    // during a run.
    return GetSimulator(settings.simulator);
}

// The argument is true when a run ends and false when one begins, which is why it can be passed
// directly as the enabled state of the controls.
void Marevane::StartStopSim(bool stop)
{
    setupDock.EnableEditing(stop);
    // Opening a project would replace the lists while the engine is reading them.
    ui->actionOpen->setEnabled(stop);
    RuvoSimulatorI* engine = ChosenEngine();
    // Set before the engine is looked up, so a refused start also counts as active until the bar's
    // reset sends its stop.
    runActive = !stop;
    if (stop)
    {
        // A stop can arrive without an engine, namely after a run that was refused because none
        // exists.
        if (engine)
        {
            engine->Stop();
        }
        // The engine is stopped first, so it is no longer delivering results when the view drops
        // its wave heights.
        ui->renderWindow->ClearEtas();
        return;
    }
    if (!engine)
    {
        RefuseMissingEngine();
        return;
    }
    // The engine needs the display pipe before it starts, as the run may begin to deliver frames
    // at once.
    engine->SetRealTimeDisplay(ui->renderWindow->GetDisplayPipe());
    MiniSimulationBar* bar = &simulationBar;
    // The engine receives a factory and not a finished progress bar, so it decides when one is
    // made. Each call returns a new object that the caller has to own. The lambda holds a plain
    // pointer to the bar, which is a member of this window and so outlasts the run.
    engine->Start([bar]() -> RuvoProgressBarI* { return new RuvoProgressBarQt(bar); }, settings);
}

void Marevane::PauseContinueSim(bool pause)
{
    // Without an engine there is nothing to pause, and the request is dropped.
    if (RuvoSimulatorI* engine = ChosenEngine())
    {
        engine->Pause(pause);
    }
}

// No engine of the chosen kind exists here (a GPU project on a machine
// without a usable device). The bar has already left idle; it returns the way
// a refused initialisation does, once its own start has finished.
void Marevane::RefuseMissingEngine()
{
    const QString engine = QString::fromUtf8(EngineName(settings.simulator));
    RuvoDialogs::ShowMessage(
        this, QMessageBox::Critical, tr("Init Error"),
        tr("The project's processor \"%1\" has no engine on this machine, so the run cannot start. "
           "Choose another processor in Kestrala.")
            .arg(engine));
    MiniSimulationBar* bar = &simulationBar;
    // The queued call runs from the event loop, after the start signal now being handled has
    // returned. The bar is its context object, so the call is dropped if the bar is destroyed
    // first.
    QMetaObject::invokeMethod(
        bar,
        [bar]()
        {
            bar->ShowInitResult(OK); // gives the bar its buttons back
            // This reset sends the stop back to StartStopSim, which unlocks the dock and the Open
            // action and clears runActive.
            bar->ResetStep(true);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Events

bool Marevane::EndRunForClose()
{
    if (!runActive)
    {
        return true;
    }
    const QMessageBox::StandardButton answer = RuvoDialogs::ShowMessage(
        this, QMessageBox::Question, tr("Cancel Simulation"),
        tr("A simulation is running. Stop it and quit?"), QMessageBox::Yes | QMessageBox::No);
    // Anything but a clear Yes, such as closing the box, keeps the run going and the window open.
    if (answer != QMessageBox::Yes)
    {
        return false;
    }
    // The bar's cancelled reset sends the stop, which joins the run thread
    // while the lists and the display pipe the engine uses still exist.
    simulationBar.ResetStep(true);
    return true;
}

void Marevane::closeEvent(QCloseEvent* event)
{
    // The order matters: saving is settled first, and a Cancel there leaves the run untouched
    // because the second test is skipped. If the user saves but then keeps the run, the window
    // stays open with the project saved.
    if (MaybeSave() && EndRunForClose())
    {
        event->accept();
    }
    else
    {
        event->ignore();
    }
}

void Marevane::keyReleaseEvent(QKeyEvent* event)
{
    // Handled on release, with Down zooming in and Up zooming out. Keys used up by a focused child
    // widget do not arrive here, and the remaining keys are ignored.
    if (event->key() == Qt::Key_Down)
    {
        ui->renderWindow->CascadeZoomIn();
    }
    else if (event->key() == Qt::Key_Up)
    {
        ui->renderWindow->CascadeZoomOut();
    }
}

void Marevane::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The native window handle does not exist while the constructor runs, so the taskbar button
    // waits for the first showing. Show events come again whenever the window is shown after being
    // hidden, and the test keeps a second button from being made.
    if (!taskbarButton)
    {
        taskbarButton = new RuvoTaskbarButton(this);
        taskbarButton->SetWindow(windowHandle());
        simulationBar.SetWinTaskButton(taskbarButton);
    }
}

#pragma once

#include "BathyInfo.h"
#include "Kestrala.h"
#include "MiniSimulationBar.h"
#include "RenderUI.h"
#include "RuvoCudaI.h"
#include "RuvoDomain.h"
#include "RuvoEnums.h"
#include "RuvoFaultInput.h"
#include "RuvoRendererI.h"
#include "RuvoSimulationOptions.h"
#include "RuvoSimulatorI.h"

#include <QMainWindow>
#include <QString>

#include <array>
#include <memory>
#include <string>
#include <vector>

class RuvoTaskbarButton;

namespace Ui
{
class Marevane;
}

// The main window. It owns the open project (run settings, the nested domains
// outermost first, the sources, the project's path), applies every edit that
// the set-up dock sends and tells the other views, opens and saves project
// files, and starts, pauses and stops runs on the engine the project names.
// The engines read the domain and source lists in place: the lists never move
// while the window lives, and editing is locked while a run is active.
class Marevane : public QMainWindow
{
    Q_OBJECT

public:
    explicit Marevane(QWidget* parent = nullptr);
    ~Marevane() override;

    std::vector<RuvoDomain>* GetDomains() { return &domains; }
    std::vector<RuvoFaultInput>* GetFaults() { return &faults; }
    const RuvoSimulationOptions& GetSettings() const { return settings; }
    const std::string& GetProjectPath() const { return projectPath; }

    void SetCudaInfo(RuvoCudaError code, const QString& deviceName);
    // Non-owning; a null engine leaves its slot empty.
    void SetSimulator(RuvoSimulatorI* simulator, int type);
    RuvoSimulatorI* GetSimulator(RuvoSimulatorType type) const;
    void SetRenderer(std::unique_ptr<RuvoRendererI> renderer, bool openGL44);
    void OpenProjectFile(const std::string& path);
    bool MaybeSave();

signals:
    void HasUnsavedChanges();

public slots:
    void AddDomain(RuvoDomain domain);
    void RemoveDomain(int index);
    void AddFault(RuvoFaultInput fault);
    void RemoveFault(int index);
    void ProjectSaved();
    void ShowUnsavedChanges();

    void EditDomainBathy(int index, QString path);
    void EditDomainGauge(int index, QString path);
    void EditDomainEquation(int index, RuvoDomainEquationType equation);
    void EditDomainDepth(int index, float depth);
    void EditDomainCoriolis(int index, bool coriolis);
    void EditFaultEta(int index, QString path);
    void EditFaultFluxX(int index, QString path);
    void EditFaultFluxY(int index, QString path);
    void EditFaultTime(int index, float time);
    void EditSimulatorType(RuvoSimulatorType simulator);
    void EditThreadCount(int threads);
    void EditSaveType(RuvoSaveFileType saveType);
    void EditVariableDt(bool varDt);
    void EditTimestep(float dt);
    void EditStartTime(float start);
    void EditEndTime(float end);
    void EditFileOutInterval(float interval);
    void EditGaugeInterval(uint interval);
    void EditFrictionOmitDepth(float depth);
    void EditFrictionType(RuvoFrictionType type);
    void EditFrictionConstant(float constant);
    void EditFrictionFileName(std::string fileName);
    void EditOutFlux(bool on);
    void EditOutVelo(bool on);
    void EditOutSquareFR(bool on);
    void EditOutputFluxInterval(float interval);
    void EditOutputVeloInterval(float interval);
    void EditOutputSquareFRInterval(float interval);
    void EditWallDepth(float depth);
    void EditVelocityLimit(float limit);
    void EditFlowDepth(float depth);
    void EditUsePeriodicInput(bool on);
    void EditPeriodicInputFile(std::string fileName);
    void EditEtaFrom(uint from);
    void EditEtaTo(uint to);
    void EditAxis(RuvoPeriodAxis axis);
    void EditUseOnlyEta(bool onlyEta);
    void EditUseSediment(bool on);
    void EditSedimentFile(std::string fileName);

    void StartStopSim(bool stop);
    void PauseContinueSim(bool pause);

    void OpenProject();
    bool SaveProject();
    bool SaveAsProject();
    void ShowAbout();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void ConnectSetupDock();
    void ConnectSettingEdits();
    void ConnectActions();
    void ConnectRenderOptions();
    void PlaceDocks();

    // Applies one change to the settings and marks the project modified.
    template <typename T> void EditSetting(T RuvoSimulationOptions::*field, T value);
    // Applies one change to a source and marks the project modified.
    template <typename F> void EditFault(int index, F change);
    // Applies one change to a domain and marks the project modified.
    template <typename F> void EditDomain(int index, F change);

    void RefreshSuggestedDt();
    void ShowProjectInViews();
    void WarnUnreadableBathymetry();
    int WriteProjectTo(const std::string& path);
    void ShowFileError(int code, const std::string& path);
    // The engine that the settings name; null when that kind was not made here.
    RuvoSimulatorI* ChosenEngine() const;
    void RefuseMissingEngine();
    // Stops a run in progress before the window goes; false when the user
    // chose to let it go on.
    bool EndRunForClose();

    std::unique_ptr<Ui::Marevane> ui;
    RuvoSimulationOptions settings;
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    std::string projectPath;
    Kestrala setupDock;
    BathyInfo bathyInfo;
    MiniSimulationBar simulationBar;
    RenderUI renderOptions;
    RuvoTaskbarButton* taskbarButton = nullptr;
    std::array<RuvoSimulatorI*, RUVO_SIMULATOR_SIZE> simulators{};
    bool runActive = false;
};

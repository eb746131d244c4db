#pragma once

#include "CudaGrid.h"
#include "CudaVector.h"
#include "KxWorker.h"
#include "RuvoBarrier.h"
#include "RuvoDeviceState.h"
#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoGauge.h"
#include "RuvoGaugeWorker.h"
#include "RuvoGpuConstants.h"
#include "RuvoGpuRunContext.h"
#include "RuvoGpuRunState.h"
#include "RuvoOutputWorker.h"
#include "RuvoSimulationWorker.h"
#include "RuvoSimulatorTI.h"
#include "RuvoTimeSeries.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The GPU engine. Its run thread drives three workers (simulation, gauges,
// output), which meet it at a four-party barrier every step, and a file
// writer that writes every grid, history and summary. It owns all device
// memory of a run; the domain and source lists belong to the caller and are
// read in place.
//
// A task that fails in a worker (a device allocation, a runtime fault) still
// arrives at the barrier; the failure is printed on standard error and the
// run ends after that step, through Finish, which closes every file.
class RuvoSimulatorGPU : public RuvoSimulatorTI
{
public:
    // Raises GPUOutOfMemory when the constants buffer cannot be allocated.
    RuvoSimulatorGPU(std::vector<RuvoDomain>* domains, std::vector<RuvoFaultInput>* faults);
    ~RuvoSimulatorGPU() override;

    [[nodiscard]] int Initialize(RuvoProgressBarI* progress) override;
    void Step(unsigned step, unsigned* stride) override;
    void Finish() override;
    void SetRealTimeDisplay(RuvoRealTimeDisplayI* realTimeDisplay) override;

    // True when a task of the current (or last) run failed.
    bool RunFailed() const { return failure.IsSet(); }

private:
    // Host copies of the inputs, alive only during Initialize.
    struct HostInputs;

    void ReleaseRun();
    [[nodiscard]] int CheckOptions();
    [[nodiscard]] int CheckDomainFolders() const;
    [[nodiscard]] int LoadDomains(RuvoProgressBarI* progress, HostInputs& inputs);
    [[nodiscard]] int LoadSources(RuvoProgressBarI* progress, HostInputs& inputs);
    [[nodiscard]] int LoadSourceGrid(RuvoProgressBarI* progress, const std::string& path,
                                     std::vector<float>& values) const;
    // The stability limit of each loaded domain.
    std::vector<RuvoStepLimit> StepLimits(const HostInputs& inputs) const;
    [[nodiscard]] int CheckSeriesRows() const;
    void PrintCascadeConstants() const;
    [[nodiscard]] int Upload(const HostInputs& inputs);
    [[nodiscard]] int LoadFriction();
    void SetUpWorkers();
    void PrintMemoryEstimate() const;
    bool IsDrainStep(unsigned step) const;
    // Stops the file writer, which writes every queued file first, and starts it again.
    void DrainFileWriter();

    RuvoGpuRunContext MakeContext();

    // Declared first so that it outlives the workers that use it.
    RuvoBarrier barrier{4};
    RuvoRunFailure failure;
    KxWorker fileWriter;

    std::vector<RuvoDomain>* domains;
    std::vector<RuvoFaultInput>* faults;
    std::atomic<RuvoRealTimeDisplayI*> display{nullptr};
    RuvoTimeSeries timeSeries;
    std::vector<RuvoGauge> gauges;
    std::vector<RuvoUtility::RuvoGridProps> props;
    RuvoGpuStates states;
    std::vector<CudaGrid> bathymetry;
    std::unique_ptr<CudaGrid> friction;
    std::vector<FaultInputGPU> sources;
    CudaVector<SimConstantsGPU> simConstants;
    CudaVector<DomainConstantsGPU> domainConstants;
    std::vector<CudaVector<double2>> gaugePositions;

    // Constructed last: their threads start on a complete engine.
    RuvoSimulationWorker simulationWorker;
    RuvoGaugeWorker gaugeWorker;
    RuvoOutputWorker outputWorker;
};

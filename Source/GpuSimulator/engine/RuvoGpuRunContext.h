#pragma once

// The engine's members that its workers use, by non-owning pointer. The
// engine fills one record at construction and hands it to each worker; the
// pointed-to members live as long as the engine.

#include "CudaGrid.h"
#include "CudaVector.h"
#include "KxWorker.h"
#include "RuvoDeviceState.h"
#include "RuvoDomain.h"
#include "RuvoGauge.h"
#include "RuvoGpuConstants.h"
#include "RuvoGpuRunState.h"
#include "RuvoGridProps.h"
#include "RuvoSimulationOptions.h"
#include "RuvoSimulatorI.h"
#include "RuvoTimeSeries.h"

#include <atomic>
#include <memory>
#include <vector>

struct RuvoGpuRunContext
{
    KxWorker* fileWriter = nullptr;
    RuvoBarrier* barrier = nullptr;
    RuvoRunFailure* failure = nullptr;
    RuvoGpuStates* states = nullptr;
    const std::vector<RuvoDomain>* domains = nullptr;
    // The header of each domain's bathymetry as read for this run.
    const std::vector<RuvoUtility::RuvoGridProps>* props = nullptr;
    const std::vector<CudaGrid>* bathymetry = nullptr;
    const std::vector<FaultInputGPU>* sources = nullptr;
    const std::unique_ptr<CudaGrid>* friction = nullptr;
    RuvoTimeSeries* timeSeries = nullptr;
    const std::vector<RuvoGauge>* gauges = nullptr;
    const std::vector<CudaVector<double2>>* gaugePositions = nullptr;
    const RuvoSimulationOptions* options = nullptr;
    const CudaVector<SimConstantsGPU>* simConstants = nullptr;
    const CudaVector<DomainConstantsGPU>* domainConstants = nullptr;
    // The live view, which the window may set while a run goes on.
    const std::atomic<RuvoRealTimeDisplayI*>* display = nullptr;

    std::size_t DomainCount() const { return props->size(); }
};

// A CUDA stream owned by one worker.
class RuvoCudaStream
{
public:
    RuvoCudaStream();
    ~RuvoCudaStream();
    RuvoCudaStream(RuvoCudaStream&& other) noexcept;
    RuvoCudaStream& operator=(RuvoCudaStream&& other) noexcept;
    RuvoCudaStream(const RuvoCudaStream&) = delete;
    RuvoCudaStream& operator=(const RuvoCudaStream&) = delete;

    cudaStream_t Get() const { return stream; }
    // Waits for the work issued on the stream; a device fault raises.
    void Synchronize() const;

private:
    cudaStream_t stream = nullptr;
};

// A worker thread of the engine: it holds the run's context and selects
// device 0 as its first task. Each worker's destructor stops the thread
// itself, before the worker's own members go: a task still queued uses them.
class RuvoGpuWorker : public KxWorker
{
protected:
    explicit RuvoGpuWorker(const RuvoGpuRunContext& runContext);
    ~RuvoGpuWorker() = default;

    // One stream per domain.
    static std::vector<RuvoCudaStream> MakeStreams(std::size_t count);

    RuvoGpuRunContext context;
};

#pragma once

#include "CudaGrid.h"
#include "CudaVector.h"
#include "RuvoGpuRunContext.h"

#include <cstddef>
#include <vector>

// The thread that computes the time steps of a GPU run: per step it fills
// every domain's intermediate grids (sources, time-series input, nesting),
// advances each domain by the scheme on the domain's own stream and updates
// the running extrema, then meets the other parties at the barrier. It owns
// the per-domain device resources that only it uses.
class RuvoSimulationWorker : public RuvoGpuWorker
{
public:
    explicit RuvoSimulationWorker(const RuvoGpuRunContext& context);
    ~RuvoSimulationWorker();

    // Run thread, while the queue is empty: frees the previous run's resources.
    void Release();
    // Run thread, after the upload: streams, intermediate grids, cleared
    // states, fresh extrema and the spherical row factors.
    void SetUp();
    // Worker thread: one base step; always ends at the barrier.
    void Step(unsigned step, bool skipExtrema);
    // Run thread, after the last barrier: the end-of-run grids of every
    // domain, on disk when it returns. Raises GPUOutOfMemory.
    void SaveSummaries();

    // Device bytes of a run: friction, state, intermediate and extrema grids, sources.
    double GetMemoryEstimate() const;
    const std::vector<CudaVector<float>>& Extrema() const { return extrema; }

private:
    void ComputeStep(unsigned step, bool skipExtrema);
    void FillIntermediate(unsigned step, float t, float t1);
    void ApplySource(std::size_t d, const FaultInputGPU& source, bool onIntermediate);
    void ApplySeries(float t);
    void Nest();
    void AdvanceScheme();
    void UpdateExtrema(float t);
    void SynchronizeAll() const;
    void ClearDomain(std::size_t d);

    std::vector<CudaVector<float>> extrema;
    std::vector<CudaGrid> etaIntermediate;
    std::vector<CudaGrid> mIntermediate;
    std::vector<CudaGrid> nIntermediate;
    std::vector<CudaGrid> cosPhiHalf;
    std::vector<CudaGrid> sinPhi;
    std::vector<RuvoCudaStream> streams;
};

#pragma once

#include "CudaVector.h"
#include "RuvoGaugeFiles.h"
#include "RuvoGpuRunContext.h"

#include <memory>
#include <vector>

// The thread that records the gauge points of every domain: the depth at
// each gauge at step 0, twelve quantities every gaugeInterval steps, the
// arrival times and extreme levels at the end. Sampling runs on its own
// stream; every file is written by tasks on the engine's file writer.
class RuvoGaugeWorker : public RuvoGpuWorker
{
public:
    explicit RuvoGaugeWorker(const RuvoGpuRunContext& context);
    ~RuvoGaugeWorker();

    // Run thread, from Initialize: frees the previous run's buffers and files.
    void Release();
    // Run thread, from Initialize: buffers, histories opened (queued), the
    // input summary of each domain written at once.
    void Init();
    // Worker thread: always ends at the barrier.
    void Step(unsigned step);
    // Worker thread, after the last step: closes the histories and writes the
    // result summaries from the extrema of the run.
    void Finish(const std::vector<CudaVector<float>>* extrema);

private:
    void SampleDepths();
    void SampleStates(unsigned step);
    void WriteResults(const std::vector<CudaVector<float>>& extrema);
    unsigned GaugeCount(std::size_t d) const;

    std::vector<CudaVector<float4>> levelBuffers;
    std::vector<CudaVector<float4>> froudeBuffers;
    std::vector<CudaVector<float4>> velocityBuffers;
    std::vector<std::vector<float>> gaugeDepths;
    RuvoCudaStream stream;
    // Used only by tasks on the file writer; stable addresses for them.
    std::vector<std::unique_ptr<RuvoGaugeFiles>> files;
};

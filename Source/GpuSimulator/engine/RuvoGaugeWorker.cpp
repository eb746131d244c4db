/*
 * Samples the gauges on the device and hands the results to the file writer. Init allocates one
 * set of buffers and files per domain, Step takes depths first and states later, and Finish closes
 * the histories and adds the result summaries. Each sampling follows the same path: launch a
 * kernel, download to host vectors, synchronize the stream, then queue a task that owns its copy
 * of the data. The tasks reach the history files through raw pointers and need the writer to run
 * them in queue order: open, header, records, close.
 */
#include "RuvoGaugeWorker.h"

#include "RuvoGaugePipeline.h"
#include "RuvoModelTime.h"

#include <utility>

RuvoGaugeWorker::RuvoGaugeWorker(const RuvoGpuRunContext& runContext) : RuvoGpuWorker(runContext) {}

RuvoGaugeWorker::~RuvoGaugeWorker()
{
    Stop();
}

void RuvoGaugeWorker::Release()
{
    // Queued tasks hold raw pointers into files, so the file writer must be done with them before
    // this runs.
    levelBuffers.clear();
    froudeBuffers.clear();
    velocityBuffers.clear();
    gaugeDepths.clear();
    files.clear();
}

unsigned RuvoGaugeWorker::GaugeCount(std::size_t d) const
{
    // Counts the device positions, since the kernels run one thread for each of them.
    return static_cast<unsigned>((*context.gaugePositions)[d].Size());
}

void RuvoGaugeWorker::Init()
{
    const std::size_t count = context.DomainCount();
    gaugeDepths.assign(count, {});
    for (std::size_t d = 0; d < count; ++d)
    {
        const unsigned n = GaugeCount(d);
        // The buffers and files are appended, not replaced, so Release must come first or index d
        // would still find the previous run's entries.
        levelBuffers.emplace_back(n);
        froudeBuffers.emplace_back(n);
        velocityBuffers.emplace_back(n);
        files.push_back(std::make_unique<RuvoGaugeFiles>());
        const RuvoDomain& domain = (*context.domains)[d];
        // The task captures the address of the file set, not of the vector slot, so later growth
        // of the vector does not disturb it.
        static_cast<void>(context.fileWriter->Enqueue([set = files.back().get(), folder = domain.bathyFolder]
                                                      { set->Open(folder); }));
        RuvoGaugeSummary::WriteInput(domain.bathyFolder + RuvoGaugeSummary::kInputName, *context.options,
                                     domain);
    }
}

void RuvoGaugeWorker::Step(unsigned step)
{
    RuvoGpuTask::RunAndArrive(*context.barrier, *context.failure, "gauge step", step,
                              [&]
                              {
                                  if (step == 0)
                                  {
                                      SampleDepths();
                                  }
                                  else if ((step - 1) % context.options->gaugeInterval == 0)
                                  {
                                      SampleStates(step);
                                  }
                              });
}

void RuvoGaugeWorker::SampleDepths()
{
    for (std::size_t d = 0; d < context.DomainCount(); ++d)
    {
        const unsigned n = GaugeCount(d);
        std::vector<float>& depths = gaugeDepths[d];
        depths.assign(n, 0.0f);
        if (n > 0)
        {
            CudaVector<float> sampled(n);
            LaunchSampleBathy(sampled.Data(), (*context.gaugePositions)[d].Data(),
                              (*context.bathymetry)[d].Texture(), (*context.props)[d], n, stream.Get());
            sampled.DownloadAsync(depths.data(), 0, n, stream.Get());
            // The download is asynchronous: depths must not be read, nor the local device buffer
            // freed, before this wait.
            stream.Synchronize();
        }
        // Depths are copied into the task because the member is needed again for the result
        // summary. A domain without gauges still gets its header line.
        static_cast<void>(
            context.fileWriter->Enqueue([set = files[d].get(), depths, gauge = (*context.gauges)[d]]
                                        { set->WriteHeader(depths, gauge); }));
    }
}

void RuvoGaugeWorker::SampleStates(unsigned step)
{
    // The states sampled at `step` are those the previous step ended with.
    const float time = RuvoModelTime::SecondsAtStep(step - 1, context.options->dt, context.options->start);
    for (std::size_t d = 0; d < context.DomainCount(); ++d)
    {
        const unsigned n = GaugeCount(d);
        std::vector<float4> level(n);
        std::vector<float4> froude(n);
        std::vector<float4> velocity(n);
        if (n > 0)
        {
            const DomainStateGPU& state = (*context.states->previous)[d];
            LaunchSampleGauges(levelBuffers[d].Data(), froudeBuffers[d].Data(), velocityBuffers[d].Data(),
                               (*context.gaugePositions)[d].Data(), state.eta.Texture(), state.m.Texture(),
                               state.n.Texture(), (*context.bathymetry)[d].Texture(), (*context.props)[d], n,
                               context.options->flowDepthLimit, stream.Get());
            // The host vectors already have their final size, so their storage stays put while the
            // copies are in flight.
            levelBuffers[d].DownloadAsync(level.data(), 0, n, stream.Get());
            froudeBuffers[d].DownloadAsync(froude.data(), 0, n, stream.Get());
            velocityBuffers[d].DownloadAsync(velocity.data(), 0, n, stream.Get());
            stream.Synchronize();
        }
        RuvoGaugeFiles* set = files[d].get();
        int group = 0;
        // Iterates over pointers so that each vector can be moved into its task; the list order
        // fixes the group number, 0 for level, 1 for Froude and 2 for velocity.
        for (std::vector<float4>* values : {&level, &froude, &velocity})
        {
            static_cast<void>(context.fileWriter->Enqueue([set, values = std::move(*values), time, group]
                                                          { set->WriteRecords(values, time, group); }));
            ++group;
        }
    }
}

void RuvoGaugeWorker::Finish(const std::vector<CudaVector<float>>* extrema)
{
    // Every history is closed, whatever the sampling below meets.
    for (const std::unique_ptr<RuvoGaugeFiles>& set : files)
    {
        static_cast<void>(context.fileWriter->Enqueue([s = set.get()] { s->Close(); }));
    }
    // The run's steps are over, so there is no barrier to meet, only exceptions to turn into a
    // reported failure.
    RuvoGpuTask::RunGuarded(*context.failure, "gauge summary", 0, [&] { WriteResults(*extrema); });
}

void RuvoGaugeWorker::WriteResults(const std::vector<CudaVector<float>>& extrema)
{
    for (std::size_t d = 0; d < context.DomainCount() && d < extrema.size(); ++d)
    {
        const unsigned n = GaugeCount(d);
        std::vector<float4> timing(n);
        if (n > 0)
        {
            CudaVector<float4> sampled(n);
            LaunchSampleTiming(sampled.Data(), (*context.gaugePositions)[d].Data(), extrema[d].Data(),
                               (*context.props)[d], n, stream.Get());
            sampled.DownloadAsync(timing.data(), 0, n, stream.Get());
            stream.Synchronize();
        }
        // If the run failed before the depths were sampled the list is empty, and the summary then
        // shows 0 for each depth.
        const std::vector<float> depths = d < gaugeDepths.size() ? gaugeDepths[d] : std::vector<float>{};
        static_cast<void>(context.fileWriter->Enqueue(
            [path = (*context.domains)[d].bathyFolder + RuvoGaugeSummary::kResultName,
             timing = std::move(timing), depths, gauge = (*context.gauges)[d]]
            { RuvoGaugeSummary::WriteResult(path, timing, depths, gauge); }));
    }
}

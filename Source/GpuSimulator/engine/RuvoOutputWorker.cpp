/*
 * Produces the grid snapshots of a run. SetUp builds the schedule, the streams and the scratch
 * buffers; Step then asks the schedule which kinds are due and produces them from the previous
 * state set. Level and flux grids are downloaded as they are, while velocities and currents are
 * first computed into the scratch buffers. Either way the host copy and its range go to QueueSave,
 * which leaves the writing to the file writer, so the barrier waits for device work but not for
 * the disk.
 */
#include "RuvoOutputWorker.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoMinMax.h"
#include "RuvoOutputPipeline.h"
#include "RuvoSaveTasks.h"

#include <utility>

RuvoOutputWorker::RuvoOutputWorker(const RuvoGpuRunContext& runContext) : RuvoGpuWorker(runContext) {}

RuvoOutputWorker::~RuvoOutputWorker()
{
    Stop();
}

void RuvoOutputWorker::Release()
{
    bufferA.clear();
    bufferB.clear();
    streams.clear();
}

void RuvoOutputWorker::SetUp()
{
    const RuvoSimulationOptions& options = *context.options;
    schedule = RuvoOutputSchedule(options);
    const std::size_t count = context.DomainCount();
    bufferA.resize(count);
    bufferB.resize(count);
    streams = MakeStreams(count);
    // Only the derived fields use the scratch buffers; without either option they stay empty and
    // save device memory.
    if (!options.outputSquareFR && !options.outputVelocity)
    {
        return;
    }
    for (std::size_t d = 0; d < count; ++d)
    {
        const std::size_t cells = RuvoUtility::CellCount((*context.props)[d]);
        for (CudaVector<float>* buffer : {&bufferA[d], &bufferB[d]})
        {
            buffer->Resize(cells);
            RuvoCudaCheck::Check(cudaMemset(buffer->Data(), 0, cells * sizeof(float)), "clearing a buffer");
        }
    }
}

void RuvoOutputWorker::Step(unsigned step)
{
    RuvoGpuTask::RunAndArrive(*context.barrier, *context.failure, "output step", step,
                              [&] { Produce(step); });
}

void RuvoOutputWorker::Produce(unsigned step)
{
    // No earlier step has ended yet, so there is no finished state to save.
    if (step == 0)
    {
        return;
    }
    // Step 1 saves the state of step 0, because previous holds what the step before ended with.
    const unsigned stateStep = step - 1;
    // The fraction is cut off: 12.7 seconds gives 12 in the file name.
    const auto seconds = static_cast<unsigned>(schedule.Seconds(stateStep));
    using Types = RuvoOutputKinds;
    // The kinds are tested independently, as several can be due at the same step.
    if (schedule.IsDue(RuvoOutputSchedule::Level, stateStep))
    {
        ProduceState(&DomainStateGPU::eta, "t", Types::Eta, seconds);
    }
    if (schedule.IsDue(RuvoOutputSchedule::Flux, stateStep))
    {
        ProduceState(&DomainStateGPU::m, "mt", Types::Flux_X, seconds);
        ProduceState(&DomainStateGPU::n, "nt", Types::Flux_Y, seconds);
    }
    if (schedule.IsDue(RuvoOutputSchedule::Velocity, stateStep))
    {
        ProduceDerived({true, "ut", "vt", Types::Velocity_X, Types::Velocity_Y}, seconds);
    }
    if (schedule.IsDue(RuvoOutputSchedule::Current, stateStep))
    {
        ProduceDerived({false, "curt", "angt", Types::Current, Types::Current_Angle}, seconds);
    }
}

void RuvoOutputWorker::ProduceState(CudaGrid DomainStateGPU::*grid, const char* code,
                                    RuvoOutputKinds::RuvoOutputTypes type, unsigned seconds)
{
    const std::size_t count = context.DomainCount();
    std::vector<std::vector<float>> host(count);
    // Sized in full before any launch, since the reductions write to these addresses
    // asynchronously and a reallocation would leave them dangling.
    std::vector<float> minima(count);
    std::vector<float> maxima(count);
    // Work is issued for every domain before the first wait, so the domains' streams can overlap
    // on the device.
    for (std::size_t d = 0; d < count; ++d)
    {
        const CudaGrid& source = (*context.states->previous)[d].*grid;
        host[d].resize(RuvoUtility::CellCount((*context.props)[d]));
        source.DownloadAsync(host[d].data(), streams[d].Get());
        MinMaxTex(&minima[d], &maxima[d], source, streams[d].Get());
    }
    for (std::size_t d = 0; d < count; ++d)
    {
        // Only after this wait are the host grid and its range valid to hand on.
        streams[d].Synchronize();
        QueueSave(d, std::move(host[d]), minima[d], maxima[d], code, type, seconds);
    }
}

void RuvoOutputWorker::ProduceDerived(const Derived& kind, unsigned seconds)
{
    const std::size_t count = context.DomainCount();
    std::vector<std::vector<float>> hostA(count);
    std::vector<std::vector<float>> hostB(count);
    // Four values per domain: minimum and maximum of A, then of B. Domain 1 uses entries 4 to 7.
    std::vector<float> ranges(4 * count);
    for (std::size_t d = 0; d < count; ++d)
    {
        const DomainStateGPU& state = (*context.states->previous)[d];
        const RuvoUtility::RuvoGridProps& props = (*context.props)[d];
        const cudaTextureObject_t h = (*context.bathymetry)[d].Texture();
        const cudaStream_t stream = streams[d].Get();
        if (kind.velocities)
        {
            LaunchCalculateVelo(bufferA[d].Data(), bufferB[d].Data(), h, state.eta.Texture(),
                                state.m.Texture(), state.n.Texture(), props, stream);
        }
        else
        {
            LaunchCalculateFR(bufferA[d].Data(), bufferB[d].Data(), h, state.eta.Texture(), state.m.Texture(),
                              state.n.Texture(), props, stream);
        }
        // The reductions and downloads share the kernel's stream, which runs work in order, so
        // they see its finished output.
        MinMax(&ranges[4 * d], &ranges[4 * d + 1], bufferA[d], stream);
        MinMax(&ranges[4 * d + 2], &ranges[4 * d + 3], bufferB[d], stream);
        hostA[d].resize(RuvoUtility::CellCount(props));
        hostB[d].resize(RuvoUtility::CellCount(props));
        bufferA[d].DownloadAsync(hostA[d].data(), 0, hostA[d].size(), stream);
        bufferB[d].DownloadAsync(hostB[d].data(), 0, hostB[d].size(), stream);
    }
    for (std::size_t d = 0; d < count; ++d)
    {
        // One wait covers both fields, as all of a domain's work went to the same stream.
        streams[d].Synchronize();
        QueueSave(d, std::move(hostA[d]), ranges[4 * d], ranges[4 * d + 1], kind.codeA, kind.typeA, seconds);
        QueueSave(d, std::move(hostB[d]), ranges[4 * d + 2], ranges[4 * d + 3], kind.codeB, kind.typeB,
                  seconds);
    }
}

void RuvoOutputWorker::QueueSave(std::size_t d, std::vector<float> values, float min, float max,
                                 const char* code, RuvoOutputKinds::RuvoOutputTypes type, unsigned seconds)
{
    // A copy, so the snapshot's range does not overwrite that of the bathymetry header shared by
    // the workers.
    RuvoUtility::RuvoGridProps header = (*context.props)[d];
    header.zMin = min;
    header.zMax = max;
    std::string name = RuvoUtility::MakeOutputName(seconds, (*context.domains)[d].bathyFolder, code);
    // Read once here, so the task uses the view that was set when the snapshot was queued, even if
    // the window changes it later.
    RuvoRealTimeDisplayI* display = context.display->load();
    RuvoRunFailure* failure = context.failure;
    const RuvoSaveFileType saveType = context.options->saveType;
    // Everything is captured by value or moved in, so the task does not depend on this call's
    // locals.
    static_cast<void>(context.fileWriter->Enqueue(
        [failure, header, saveType, display, type, d](std::vector<float> grid, const std::string& path)
        {
            const int result = RuvoUtility::SaveGridTask(header, std::move(grid), path, saveType, display,
                                                         type, static_cast<int>(d));
            if (result != OK)
            {
                // A failed write comes back as a code on the writer's thread, outside any guarded
                // step, so it is reported here to end the run.
                failure->Report(RuvoUtility::GridWriteFailure(path, saveType, result));
            }
        },
        std::move(values), std::move(name)));
}

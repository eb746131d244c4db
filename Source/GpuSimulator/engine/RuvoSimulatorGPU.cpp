/*
 * Loads a run's files into host memory, uploads them to the device and drives three workers
 * through the steps. Initialize checks, loads, uploads and sets up the workers, and stops at the
 * first error. Step queues one task per worker, meets them at a barrier and then swaps the two
 * state sets; Finish writes the end-of-run grids and closes the gauge files. The workers reach
 * this object's grids through pointers handed out once, so between runs those members are emptied
 * and refilled in place. A failure inside a step goes into one shared record, which ends the run.
 */
#include "RuvoSimulatorGPU.h"

#include "GPUOutOfMemory.h"
#include "RuvoCudaCheck.h"
#include "RuvoCudaCompat.h"
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoInputFault.h"
#include "RuvoOptionPrint.h"
#include "RuvoPaths.h"
#include "RuvoSimPipeline.h"
#include "RuvoStopwatch.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <thread>

// Host copies of the input files, local to Initialize and so freed when it returns. bathymetry and
// domainConstants are indexed by domain, sources by fault.
struct RuvoSimulatorGPU::HostInputs
{
    struct Source
    {
        std::vector<float> eta;
        std::vector<float> fluxX;
        std::vector<float> fluxY;
        float time = 0.0f;
        bool hasFlux = false;
    };

    std::vector<std::vector<float>> bathymetry;
    std::vector<DomainConstantsGPU> domainConstants;
    std::vector<Source> sources;
    bool gaugesOutOfBounds = false;
};

namespace
{
constexpr std::uint32_t kMinimumExtent = 2;
constexpr int kWorkerParties = 3;

bool SameExtent(const RuvoUtility::RuvoGridProps& a, const RuvoUtility::RuvoGridProps& b)
{
    return a.nx == b.nx && a.ny == b.ny;
}
} // namespace

// MakeContext runs while members are still being constructed, which works because it only takes
// addresses. domains is the exception: its value is copied, so it must be initialised before the
// workers.
RuvoSimulatorGPU::RuvoSimulatorGPU(std::vector<RuvoDomain>* domainList,
                                   std::vector<RuvoFaultInput>* faultList)
    : domains(domainList), faults(faultList), simConstants(1), simulationWorker(MakeContext()),
      gaugeWorker(MakeContext()), outputWorker(MakeContext())
{
    fileWriter.Start();
}

RuvoSimulatorGPU::~RuvoSimulatorGPU()
{
    StopRunThread();
    // The queued files refer to the workers' members: write them first.
    fileWriter.Stop();
}

// Every entry but domains points to a member of this object, so the workers see later changes to
// options, grids and display without a new context.
RuvoGpuRunContext RuvoSimulatorGPU::MakeContext()
{
    RuvoGpuRunContext context;
    context.fileWriter = &fileWriter;
    context.barrier = &barrier;
    context.failure = &failure;
    context.states = &states;
    context.domains = domains;
    context.props = &props;
    context.bathymetry = &bathymetry;
    context.sources = &sources;
    context.friction = &friction;
    context.timeSeries = &timeSeries;
    context.gauges = &gauges;
    context.gaugePositions = &gaugePositions;
    context.options = &options;
    context.simConstants = &simConstants;
    context.domainConstants = &domainConstants;
    context.display = &display;
    return context;
}

void RuvoSimulatorGPU::SetRealTimeDisplay(RuvoRealTimeDisplayI* realTimeDisplay)
{
    display.store(realTimeDisplay);
}

// Loading and uploading append to these lists, so they must be empty before the next run. The
// constant buffers are not cleared here, because Upload fills them anew.
void RuvoSimulatorGPU::ReleaseRun()
{
    // Queued file tasks may still refer to the gauge worker's files.
    DrainFileWriter();
    simulationWorker.Release();
    gaugeWorker.Release();
    outputWorker.Release();
    states.Clear();
    bathymetry.clear();
    sources.clear();
    gauges.clear();
    gaugePositions.clear();
    friction.reset();
    props.clear();
}

int RuvoSimulatorGPU::Initialize(RuvoProgressBarI* progress)
{
    // Nothing thrown here may leave the run thread.
    try
    {
        // A failure left from the last run would otherwise end the new one at its first step.
        failure.Reset();
        ReleaseRun();
        RuvoUtility::PrintSimulationOptions(options);
        RuvoUtility::PrintDomains(*domains);
        RuvoUtility::PrintFaultInputs(*faults);
        std::printf("Starting to Initialize...\n");
        std::fflush(stdout);
        int code = CheckOptions();
        if (code != OK)
        {
            return code;
        }
        // 0 leaves the device's own choice.
        if (options.threads > 0)
        {
            RuvoBoundHostThreads(static_cast<unsigned int>(options.threads));
        }

        std::printf("HDD -> CPU...\n");
        RuvoStopwatch loadClock;
        HostInputs inputs;
        // Comes first because the checks and the source loading below need the grid sizes it
        // stores in props.
        code = LoadDomains(progress, inputs);
        if (code == OK)
        {
            code = CheckStepLimits(StepLimits(inputs));
        }
        if (code == OK)
        {
            code = CheckSeriesRows();
        }
        if (code == OK)
        {
            code = LoadSources(progress, inputs);
        }
        if (code != OK)
        {
            return code;
        }
        std::printf("HDD -> CPU took %f ms.\n", loadClock.ElapsedMs());
        PrintCascadeConstants();

        std::printf("CPU -> GPU...\n");
        RuvoStopwatch uploadClock;
        code = Upload(inputs);
        if (code != OK)
        {
            return code;
        }
        std::printf("CPU -> GPU took %f ms.\n", uploadClock.ElapsedMs());
        try
        {
            SetUpWorkers();
        }
        catch (...)
        {
            // The histories may already be open: close them with the run.
            ReleaseRun();
            throw;
        }
        PrintMemoryEstimate();
        std::fflush(stdout);
        return inputs.gaugesOutOfBounds ? Gauges_Out_Of_Bounds : OK;
    }
    catch (const GPUOutOfMemory&)
    {
        return GPU_Out_Of_Memory;
    }
    catch (const std::bad_alloc&)
    {
        // std::bad_alloc derives from std::exception, so its handler must stand before the general
        // one for this code to be returned.
        return Out_Of_Memory;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "GPU engine: initialisation failed: %s\n", error.what());
        return GPU_Out_Of_Memory;
    }
}

// The first failed check decides the code. The call also has an effect: it opens the time series
// that the steps sample later.
int RuvoSimulatorGPU::CheckOptions()
{
    if (options.saveType == RuvoSaveFileType::NetCDF)
    {
        return GPU_No_NetCDF_Output;
    }
    if (options.dt == 0.0f)
    {
        return Zero_Delta_T;
    }
    if (options.gaugeInterval == 0)
    {
        std::fprintf(stderr, "GPU engine: the gauge interval is 0 steps; it must be at least 1.\n");
        return Zero_Delta_T;
    }
    if (domains->empty())
    {
        return No_Bathy_Gauge_Pair;
    }
    const int folders = CheckDomainFolders();
    if (folders != OK)
    {
        return folders;
    }
    if (faults->empty() && !options.periodicInputOn)
    {
        return No_Source_Input;
    }
    if (const int series = RuvoUtility::OpenRunSeries(options, timeSeries); series != OK)
    {
        return series;
    }
    // Only the order is checked here, and equal ends are accepted. Whether the range fits the grid
    // is left to CheckSeriesRows, once domain 0 is loaded.
    if (options.periodicEtaFrom > options.periodicEtaTo)
    {
        return Bad_Series_Interval;
    }
    if (options.frictionType == RuvoFrictionType::File && options.frictionFileName.empty())
    {
        return No_Friction_File;
    }
    return OK;
}

// Every domain writes the same file names into its folder: two domains in
// one folder would overwrite each other's histories and grids.
int RuvoSimulatorGPU::CheckDomainFolders() const
{
    return RuvoUtility::CheckDomainFolders(*domains, "GPU engine");
}

// Appends one entry per domain to props, gauges and the two input lists, so index d names the same
// domain in all of them. After an error the entries made so far stay in the members until the next
// ReleaseRun.
int RuvoSimulatorGPU::LoadDomains(RuvoProgressBarI* progress, HostInputs& inputs)
{
    for (const RuvoDomain& domain : *domains)
    {
        progress->SetInitProcessString("Loading " + domain.bathyFileName + " HDD->CPU");
        std::vector<float> values;
        RuvoUtility::RuvoGridProps gridProps;
        const int code = RuvoUtility::ReadGrid(values, gridProps, domain.bathyPath);
        if (code != OK)
        {
            return code;
        }
        // The scheme needs an inner cell and a ring around it.
        if (gridProps.nx < kMinimumExtent || gridProps.ny < kMinimumExtent)
        {
            std::fprintf(stderr, "GPU engine: %s has fewer than 2 x 2 cells.\n", domain.bathyPath.c_str());
            return Corrupted_Grid;
        }
        props.push_back(gridProps);
        inputs.bathymetry.push_back(std::move(values));
        DomainConstantsGPU constants;
        constants.equation = static_cast<std::int32_t>(domain.equation);
        constants.coriolis = domain.coriolis;
        constants.depthThreshold = domain.depthThreshold;
        constants.dxMeters = static_cast<float>(domain.dxMeters);
        inputs.domainConstants.push_back(constants);
        // Added even for a domain without a gauge file, because Upload reads gauges[d] for every
        // domain.
        gauges.emplace_back();
        if (!domain.gaugePath.empty())
        {
            progress->SetInitProcessString("Loading " + domain.gaugeFileName + " HDD->CPU");
            const int gaugeCode = RuvoUtility::ReadGauges(gauges.back(), gridProps, domain.gaugePath);
            if (gaugeCode == Gauges_Out_Of_Bounds)
            {
                // Noted and not returned, so the remaining domains still load; Initialize gives
                // the code at its end, when the run is fully set up.
                inputs.gaugesOutOfBounds = true;
            }
            else if (gaugeCode != OK)
            {
                return gaugeCode;
            }
        }
    }
    return OK;
}

// Pairs the run's step with the limit for each domain, taken from its deepest water and narrowest
// cell. Nothing is refused here: CheckStepLimits judges the list.
std::vector<RuvoStepLimit> RuvoSimulatorGPU::StepLimits(const HostInputs& inputs) const
{
    std::vector<RuvoStepLimit> limits;
    for (std::size_t d = 0; d < props.size(); ++d)
    {
        const RuvoDomain& domain = (*domains)[d];
        const std::vector<float>& depth = inputs.bathymetry[d];
        const double cell =
            RuvoUtility::NarrowestSchemeCell(props[d], IsSpherical(domain.equation), domain.dxMeters);
        RuvoStepLimit limit;
        limit.domain = static_cast<int>(d) + 1;
        limit.file = domain.bathyFileName;
        limit.step = options.dt; // every domain steps at the run's step
        limit.limit =
            RuvoUtility::LeapfrogStepLimit(RuvoUtility::DeepestWater(depth.data(), depth.size()), cell, cell);
        limit.suggested = domain.suggestedDt;
        limits.push_back(limit);
    }
    return limits;
}

// Both has to pass both tests. The last argument matches rows in ApplySeries and is true for
// X_Axis. props[0] exists because CheckOptions refuses an empty domain list and LoadDomains has
// already run.
int RuvoSimulatorGPU::CheckSeriesRows() const
{
    if (!options.periodicInputOn)
    {
        return OK;
    }
    const RuvoPeriodAxis axis = options.periodicInputAxis;
    const std::uint32_t from = options.periodicEtaFrom;
    const std::uint32_t to = options.periodicEtaTo;
    if ((axis == RuvoPeriodAxis::X_Axis || axis == RuvoPeriodAxis::Both) &&
        CheckSeriesRange(props[0], from, to, true) != OK)
    {
        return Bad_Series_Interval;
    }
    if ((axis == RuvoPeriodAxis::Y_Axis || axis == RuvoPeriodAxis::Both) &&
        CheckSeriesRange(props[0], from, to, false) != OK)
    {
        return Bad_Series_Interval;
    }
    return OK;
}

// nx and ny are compared one by one, not the cell count: an 800 by 1000 source is refused for a
// 1000 by 800 domain 0, though both have 800,000 cells.
int RuvoSimulatorGPU::LoadSourceGrid(RuvoProgressBarI* progress, const std::string& path,
                                     std::vector<float>& values) const
{
    progress->SetInitProcessString("Loading " + RuvoUtility::GetFileName(path) + " HDD->CPU");
    RuvoUtility::RuvoGridProps gridProps;
    const int code = RuvoUtility::ReadGrid(values, gridProps, path);
    if (code != OK)
    {
        return code;
    }
    return SameExtent(gridProps, props[0])
               ? OK
               : RuvoUtility::RefuseSourceSize(path, gridProps.nx, gridProps.ny, props[0].nx, props[0].ny);
}

int RuvoSimulatorGPU::LoadSources(RuvoProgressBarI* progress, HostInputs& inputs)
{
    for (const RuvoFaultInput& fault : *faults)
    {
        HostInputs::Source source;
        source.time = fault.time;
        int code = LoadSourceGrid(progress, fault.eta, source.eta);
        if (code != OK)
        {
            return code;
        }
        // The flux paths come as a pair. With only fluxX given, one side is false and the other
        // true, so the source is refused; with neither given, hasFlux stays false and only eta is
        // uploaded.
        if (fault.fluxX.empty() != fault.fluxY.empty())
        {
            return Flux_Mismatch;
        }
        if (!fault.fluxX.empty())
        {
            code = LoadSourceGrid(progress, fault.fluxX, source.fluxX);
            if (code == OK)
            {
                code = LoadSourceGrid(progress, fault.fluxY, source.fluxY);
            }
            if (code != OK)
            {
                return code;
            }
            source.hasFlux = true;
        }
        inputs.sources.push_back(std::move(source));
    }
    return OK;
}

void RuvoSimulatorGPU::PrintCascadeConstants() const
{
    std::printf("------------------\n");
    std::printf("Cascade Constants\n");
    for (const RuvoDomain& domain : *domains)
    {
        std::printf("   Type : %s\n", RuvoUtility::EquationToString(domain.equation).c_str());
        std::printf("   NLDepthTreshold : %f\n", static_cast<double>(domain.depthThreshold));
        std::printf("   Coriolis : %d\n", domain.coriolis ? 1 : 0);
        // Narrowed to float first, as in LoadDomains, so the printed value is the one the device
        // gets.
        std::printf("   DX : %f\n", static_cast<double>(static_cast<float>(domain.dxMeters)));
        std::printf("   ------------------\n");
    }
    std::printf("------------------\n");
}

int RuvoSimulatorGPU::Upload(const HostInputs& inputs)
{
    SimConstantsGPU constants;
    constants.dt = options.dt;
    constants.frictionConstant = options.frictionConstant;
    constants.frictOmitThreshold = options.frictOmitThreshold;
    constants.wallDepthLimit = options.wallDepthLimit;
    constants.velocityLimit = options.velocityLimit;
    constants.flowDepthLimit = options.flowDepthLimit;
    constants.frictionFromFile = options.frictionType == RuvoFrictionType::File;
    simConstants.Upload(&constants, 1);
    domainConstants.Upload(inputs.domainConstants.data(), inputs.domainConstants.size());

    for (std::size_t d = 0; d < props.size(); ++d)
    {
        states.sets[0].emplace_back(props[d].nx, props[d].ny);
        states.sets[1].emplace_back(props[d].nx, props[d].ny);
        bathymetry.emplace_back(CudaGridKind::Float, props[d].nx, props[d].ny, inputs.bathymetry[d].data());
        std::vector<double2> positions;
        for (const std::pair<double, double>& p : gauges[d].positions)
        {
            positions.push_back(make_double2(p.first, p.second));
        }
        gaugePositions.emplace_back();
        // A domain without gauges uploads zero positions but still gets its entry, so that the
        // index stays right.
        gaugePositions.back().Upload(positions.data(), positions.size());
    }
    const std::uint32_t nx = props[0].nx;
    const std::uint32_t ny = props[0].ny;
    // The sources are created from bare pointers with domain 0's extent. LoadSourceGrid has
    // checked that extent; a smaller vector would be read past its end.
    for (const HostInputs::Source& source : inputs.sources)
    {
        if (source.hasFlux)
        {
            sources.emplace_back(nx, ny, source.eta.data(), source.fluxX.data(), source.fluxY.data(),
                                 source.time);
        }
        else
        {
            sources.emplace_back(nx, ny, source.eta.data(), source.time);
        }
    }
    return options.frictionType == RuvoFrictionType::File ? LoadFriction() : OK;
}

int RuvoSimulatorGPU::LoadFriction()
{
    std::vector<float> values;
    RuvoUtility::RuvoGridProps gridProps;
    const int code = RuvoUtility::ReadGrid(values, gridProps, options.frictionFileName);
    if (code != OK)
    {
        return code;
    }
    // AdvanceScheme hands this grid to the momentum kernel together with props[0], so its extent
    // must be that of domain 0.
    if (!SameExtent(gridProps, props[0]))
    {
        return Friction_Size_Mismatch;
    }
    friction = std::make_unique<CudaGrid>(CudaGridKind::Float, gridProps.nx, gridProps.ny, values.data());
    return OK;
}

// Must run after Upload, because the simulation worker's SetUp clears the state sets created
// there. Releasing first makes sure that its appends start from empty lists.
void RuvoSimulatorGPU::SetUpWorkers()
{
    simulationWorker.Release();
    gaugeWorker.Release();
    outputWorker.Release();
    simulationWorker.SetUp();
    gaugeWorker.Init();
    outputWorker.SetUp();
}

void RuvoSimulatorGPU::PrintMemoryEstimate() const
{
    double gaugeBytes = 0.0;
    for (const RuvoGauge& gauge : gauges)
    {
        // Counts 48 bytes per gauge position: 1000 gauges are 48,000 bytes, printed as 0.05 MB.
        gaugeBytes += static_cast<double>(gauge.positions.size()) * 16.0 * 3.0;
    }
    std::printf("GPU Memory MB (Sim, Gauge) (%.2lf, %.2lf)\n", simulationWorker.GetMemoryEstimate() / 1e6,
                gaugeBytes / 1e6);
}

// True at the quarters of the run: with stepCount 1000, at steps 250, 500, 750 and 1000. The
// divisions round down, and long long keeps count * 3 from overflowing 32 bits.
bool RuvoSimulatorGPU::IsDrainStep(unsigned step) const
{
    const long long s = step;
    const long long count = stepCount;
    return s == count || s == count / 2 || s == (count * 3) / 4 || s == count / 4;
}

void RuvoSimulatorGPU::Step(unsigned step, unsigned* stride)
{
    *stride = 1;
    // With stepCount 1000 this is step 1001. The output worker handles the state of the step
    // before, so the extra step lets it deliver step 1000; the extrema are skipped then.
    const bool last = static_cast<long long>(step) == static_cast<long long>(stepCount) + 1;
    int queued = 0;
    try
    {
        static_cast<void>(
            simulationWorker.Enqueue([this, step, last] { simulationWorker.Step(step, last); }));
        ++queued;
        static_cast<void>(gaugeWorker.Enqueue([this, step] { gaugeWorker.Step(step); }));
        ++queued;
        static_cast<void>(outputWorker.Enqueue([this, step] { outputWorker.Step(step); }));
        ++queued;
    }
    catch (const std::exception& error)
    {
        failure.Report("queuing the step's tasks", step, error.what());
    }
    // A party whose task could not be queued arrives on a stand-in thread, so
    // that the workers already queued are released.
    std::vector<std::thread> standIns;
    for (int party = queued; queued > 0 && party < kWorkerParties; ++party)
    {
        try
        {
            standIns.emplace_back([this] { barrier.ArriveAndWait(); });
        }
        catch (const std::exception& error)
        {
            failure.Report("standing in at the barrier", step, error.what());
        }
    }
    if (IsDrainStep(step))
    {
        // Guarded, because an exception here would skip the run thread's own arrival and leave the
        // workers waiting.
        RuvoGpuTask::RunGuarded(failure, "writing the queued files", step, [this] { DrainFileWriter(); });
    }
    if (queued > 0)
    {
        barrier.ArriveAndWait();
    }
    for (std::thread& standIn : standIns)
    {
        // A std::thread must be joined before it is destroyed, or the program terminates.
        standIn.join();
    }
    // Only after the barrier, since until then the workers use the sets. The state just written
    // becomes the previous one of the next step.
    states.Swap();
    // If stepCount is 1000 and step 10 fails, the stride is 1000 + 2 - 10 = 992, and 10 + 992 =
    // 1002 lies past the last step, 1001. The minimum of 1 keeps the step moving forward.
    if (failure.IsSet())
    {
        // Past the last step: the run loop leaves and calls Finish.
        const long long remaining = static_cast<long long>(stepCount) + 2 - static_cast<long long>(step);
        *stride = remaining > 0 ? static_cast<unsigned>(remaining) : 1u;
        std::fprintf(stderr, "GPU engine: the run ends after step %u because a task failed.\n", step);
        ReportRunFailure(failure.First());
    }
}

// Stopping the writer gets its queue written, as in the destructor; Start then lets it take tasks
// again.
void RuvoSimulatorGPU::DrainFileWriter()
{
    fileWriter.Stop();
    fileWriter.Start();
}

// Each stage has its own guard, so an exception in one does not keep the next from running. The
// drain comes last, so that it also covers files the earlier stages have queued.
void RuvoSimulatorGPU::Finish()
{
    const unsigned lastStep = static_cast<unsigned>(stepCount + 1);
    RuvoGpuTask::RunGuarded(failure, "end-of-run grids", lastStep,
                            [this] { simulationWorker.SaveSummaries(); });
    RuvoGpuTask::RunGuarded(failure, "closing the gauge files", lastStep,
                            [this]
                            {
                                static_cast<void>(gaugeWorker.Enqueue(
                                    [this] { gaugeWorker.Finish(&simulationWorker.Extrema()); }));
                                // The closing task runs on the gauge thread. Stopping the worker
                                // waits for it before the drain below, and Start readies the
                                // thread for another run.
                                gaugeWorker.Stop();
                                gaugeWorker.Start();
                            });
    RuvoGpuTask::RunGuarded(failure, "writing the queued files", lastStep, [this] { DrainFileWriter(); });
    if (failure.IsSet())
    {
        ReportRunFailure(failure.First());
    }
}

/*
 * Prepares a CPU run and drives it step by step, leaving the numerics to the domain solvers and
 * RunStepRegion. Initialize must succeed before the first Step: it checks the options, loads
 * friction, domains and sources in that order, then starts the writer thread. Step samples the
 * boundary series and runs one parallel region, whose snapshots reach the writer through the sink.
 * Finish drains that queue. Setup failures come back as integer codes, while a failed grid write
 * surfaces later, on the writer thread, through ReportRunFailure.
 */
#include "RuvoSimulatorCPU.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoInputFault.h"
#include "RuvoModelTime.h"
#include "RuvoSaveTasks.h"

#include <omp.h>

#include <utility>

namespace
{
void Report(RuvoProgressBarI* progress, const std::string& path)
{
    if (progress != nullptr)
    {
        progress->SetInitProcessString("Loading " + path + " HDD->CPU");
    }
}
} // namespace

RuvoSimulatorCPU::RuvoSimulatorCPU(std::vector<RuvoDomain>* domains_, std::vector<RuvoFaultInput>* faults_)
    : domains(domains_), faults(faults_)
{
}

RuvoSimulatorCPU::~RuvoSimulatorCPU()
{
    // The run thread uses everything below; it goes first.
    StopRunThread();
    // Queued jobs hold a pointer to the sink, and members are destroyed in reverse order, sink
    // before writer. The queue must therefore be drained here, not in the writer's own destructor.
    writer.Stop();
}

void RuvoSimulatorCPU::WriterSink::Save(RuvoSnapshot snapshot)
{
    // Read before the snapshot moves into the first job, which leaves its values empty.
    const std::size_t cells = snapshot.values.size();
    RuvoRealTimeDisplayI* target = display;
    writer.Enqueue(
        [s = std::move(snapshot), target, this]() mutable
        {
            // The header's range, here on the writer rather than in the step.
            s.ComputeRange();
            const int code = RuvoUtility::SaveGridTask(s.props, std::move(s.values), s.baseName, s.saveType,
                                                       target, s.outputType, s.domainIndex);
            if (code != OK)
            {
                failed(RuvoUtility::GridWriteFailure(s.baseName, s.saveType, code));
            }
        });
    // A separate job behind the write, so the grid is not held up by preparing the replacement
    // buffer.
    writer.Enqueue(
        [this, cells]
        {
            // Allocated and zeroed before the lock is taken, so TakeBuffer never waits for that
            // work.
            std::vector<float> spare(cells);
            std::lock_guard<std::mutex> lock(mutex);
            spares.push_back(std::move(spare));
        });
}

std::vector<float> RuvoSimulatorCPU::WriterSink::TakeBuffer(std::size_t cells)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Domains may differ in size, so only an exact match will do: with spares of 100 and 400
        // cells, a request for 400 skips the first. If the writer is behind and none fits, a new
        // zeroed buffer is allocated outside the lock.
        for (auto it = spares.begin(); it != spares.end(); ++it)
        {
            if (it->size() == cells)
            {
                std::vector<float> ready = std::move(*it);
                spares.erase(it);
                return ready;
            }
        }
    }
    return std::vector<float>(cells);
}

void RuvoSimulatorCPU::SetRealTimeDisplay(RuvoRealTimeDisplayI* realTimeDisplay)
{
    // The sink copies this pointer when Initialize builds it, so a later change takes effect only
    // at the next Initialize.
    display = realTimeDisplay;
}

int RuvoSimulatorCPU::CheckRun() const
{
    if (options.dt == 0.0f)
    {
        return Zero_Delta_T;
    }
    // The loaders call domains->front() unchecked and rely on this test having passed.
    if (domains->empty())
    {
        return No_Bathy_Gauge_Pair;
    }
    if (const int folders = RuvoUtility::CheckDomainFolders(*domains, "CPU engine"); folders != OK)
    {
        return folders;
    }
    // Periodic boundary input can drive a run alone, so an empty source list is refused only
    // without it.
    if (faults->empty() && !options.periodicInputOn)
    {
        return No_Source_Input;
    }
    // This engine writes grids only; a NetCDF run would write nothing.
    if (options.saveType == RuvoSaveFileType::NetCDF)
    {
        return GPU_No_NetCDF_Output;
    }
    return OK;
}

int RuvoSimulatorCPU::OpenSeries()
{
    return RuvoUtility::OpenRunSeries(options, series);
}

int RuvoSimulatorCPU::LoadFriction()
{
    if (options.frictionType != RuvoFrictionType::File)
    {
        return OK;
    }
    if (options.frictionFileName.empty())
    {
        return No_Friction_File;
    }
    std::vector<float> values;
    RuvoUtility::RuvoGridProps props;
    const int read = RuvoUtility::ReadGrid(values, props, options.frictionFileName);
    if (read != OK)
    {
        return read;
    }
    const RuvoUtility::RuvoGridProps& outer = domains->front().gridProps;
    // Friction is given on the outermost domain's grid, so both dimensions must match it exactly.
    if (props.nx != outer.nx || props.ny != outer.ny || props.nx == 0 || props.ny == 0)
    {
        return Friction_Size_Mismatch;
    }
    friction = std::make_unique<Ruvo2DArray<float>>(props.nx, props.ny, Wrap, options.frictionConstant);
    friction->SetData(values);
    return OK;
}

int RuvoSimulatorCPU::LoadDomains(RuvoProgressBarI* progress)
{
    // Reserved, so that no solver moves while the list is filled.
    domainSimulators.reserve(domains->size());
    int result = OK;
    const RuvoUtility::RuvoGridProps* outer = &domains->front().gridProps;
    for (std::size_t d = 0; d < domains->size(); ++d)
    {
        const RuvoDomain& domain = (*domains)[d];
        // The solver receives raw pointers to the friction grid and the sink, so both must exist
        // before this call and outlive the solver.
        domainSimulators.emplace_back(&domain, &options, friction.get(), outer, sink.get(),
                                      static_cast<std::uint32_t>(d));
        Report(progress, domain.bathyPath);
        const int loaded = domainSimulators.back().Load();
        if (loaded == Gauges_Out_Of_Bounds)
        {
            // Gauges outside the grid do not stop the loading. The code is remembered and returned
            // once the remaining domains are loaded, whereas other errors end the loop at once.
            result = Gauges_Out_Of_Bounds;
        }
        else if (loaded != OK)
        {
            return loaded;
        }
    }
    return result;
}

int RuvoSimulatorCPU::LoadSourceGrid(const std::string& path, std::vector<Ruvo2DArray<float>>& into)
{
    std::vector<float> values;
    RuvoUtility::RuvoGridProps props;
    const int read = RuvoUtility::ReadGrid(values, props, path);
    if (read != OK)
    {
        return read;
    }
    const RuvoUtility::RuvoGridProps& outer = domains->front().gridProps;
    if (props.nx != outer.nx || props.ny != outer.ny || props.nx == 0 || props.ny == 0)
    {
        return RuvoUtility::RefuseSourceSize(path, props.nx, props.ny, outer.nx, outer.ny);
    }
    into.emplace_back(props.nx, props.ny);
    into.back().SetData(values);
    return OK;
}

int RuvoSimulatorCPU::LoadSources(RuvoProgressBarI* progress)
{
    for (const RuvoFaultInput& fault : *faults)
    {
        Report(progress, fault.eta);
        if (const int eta = LoadSourceGrid(fault.eta, sources.eta); eta != OK)
        {
            return eta;
        }
        const bool hasX = !fault.fluxX.empty();
        const bool hasY = !fault.fluxY.empty();
        if (hasX && hasY)
        {
            Report(progress, fault.fluxX);
            if (const int fx = LoadSourceGrid(fault.fluxX, sources.fluxX); fx != OK)
            {
                return fx;
            }
            Report(progress, fault.fluxY);
            if (const int fy = LoadSourceGrid(fault.fluxY, sources.fluxY); fy != OK)
            {
                return fy;
            }
        }
        else if (hasX != hasY)
        {
            // Fluxes come as a pair or not at all; one file without the other is an error.
            return Flux_Mismatch;
        }
        else
        {
            // Placeholders keep the lists index-aligned: if source 0 has no flux and source 1
            // does, the latter's grids must still sit at index 1. hasFlux is 0 here, so the step
            // passes null instead of these.
            sources.fluxX.emplace_back(1u, 1u);
            sources.fluxY.emplace_back(1u, 1u);
        }
        sources.times.push_back(fault.time);
        sources.hasFlux.push_back(hasX && hasY ? 1 : 0);
    }
    return OK;
}

int RuvoSimulatorCPU::Initialize(RuvoProgressBarI* progress)
{
    // The previous solvers were given pointers to the friction grid and sink that are replaced
    // below, so they go first.
    domainSimulators.clear();
    sources.Clear();
    if (const int check = CheckRun(); check != OK)
    {
        return check;
    }
    if (const int opened = OpenSeries(); opened != OK)
    {
        return opened;
    }
    if (const int frict = LoadFriction(); frict != OK)
    {
        return frict;
    }
    // The display set before this run's Start.
    sink = std::make_unique<WriterSink>(writer, display,
                                        [this](const std::string& what) { ReportRunFailure(what); });
    schedule = RuvoOutputSchedule(options);
    const int loaded = LoadDomains(progress);
    if (!RuvoUtility::IsRunnable(loaded))
    {
        return loaded;
    }
    // Needs the depths loaded above, and rejects an unstable step before time is spent reading
    // source grids.
    if (const int stable = CheckStepLimits(StepLimits()); stable != OK)
    {
        return stable;
    }
    if (const int src = LoadSources(progress); src != OK)
    {
        return src;
    }
    // 0 keeps the runtime's default team size.
    if (options.threads > 0)
    {
        omp_set_num_threads(options.threads);
    }
    // Last, so that a failed setup returns without having started the thread.
    writer.Start();
    // Not plainly OK: a code that IsRunnable accepts still reaches the caller as a warning.
    return loaded;
}

std::vector<RuvoStepLimit> RuvoSimulatorCPU::StepLimits() const
{
    std::vector<RuvoStepLimit> limits;
    for (std::size_t k = 0; k < domainSimulators.size(); ++k)
    {
        const RuvoDomain& domain = (*domains)[k];
        const std::vector<float>& depth = domainSimulators[k].Depth().GetValues();
        const double cell =
            RuvoUtility::NarrowestSchemeCell(domain.gridProps, IsSpherical(domain.equation), domain.dxMeters);
        RuvoStepLimit limit;
        // Numbered from 1 for messages, so the outermost domain is 1, while the solvers count from
        // 0.
        limit.domain = static_cast<int>(k) + 1;
        limit.file = domain.bathyFileName;
        limit.step = options.dt;
        // Deepest water and narrowest cell together give the strictest limit; the same width
        // serves for both directions.
        limit.limit =
            RuvoUtility::LeapfrogStepLimit(RuvoUtility::DeepestWater(depth.data(), depth.size()), cell, cell);
        limit.suggested = domain.suggestedDt;
        limits.push_back(limit);
    }
    return limits;
}

void RuvoSimulatorCPU::Step(unsigned step, unsigned* stride)
{
    RuvoStepInput input;
    input.step = step;
    if (options.periodicInputOn)
    {
        // Time is derived from the step number, not summed, so rounding errors do not build up
        // over a long run.
        const float t = RuvoModelTime::SecondsAtStep(step, options.dt, options.start);
        input.sampleApplied = series.Sample(input.sample, t);
    }
    RunStepRegion(domainSimulators, sources, options, schedule, input);
    *stride = 1;
}

void RuvoSimulatorCPU::Finish()
{
    // Every queued snapshot is complete when this returns.
    writer.Stop();
}

#include "RuvoStepRegion.h"

#include "RuvoModelTime.h"

#include <omp.h>

namespace
{
bool SourceDue(const RuvoSourceGrids& sources, std::size_t k, float t0, float t1)
{
    const float time = sources.times[k];
    return t0 <= time && time < t1;
}

bool AnySourceDue(const RuvoSourceGrids& sources, float t0, float t1)
{
    for (std::size_t k = 0; k < sources.times.size(); ++k)
    {
        if (SourceDue(sources, k, t0, t1))
        {
            return true;
        }
    }
    return false;
}

void AddDueSources(std::vector<RuvoDomainSimulator>& domains, const RuvoSourceGrids& sources, float t0,
                   float t1)
{
    for (std::size_t k = 0; k < sources.times.size(); ++k)
    {
        if (!SourceDue(sources, k, t0, t1))
        {
            continue;
        }
        const bool flux = sources.hasFlux[k] != 0;
        for (RuvoDomainSimulator& d : domains)
        {
            d.AddSource(sources.eta[k], flux ? &sources.fluxX[k] : nullptr,
                        flux ? &sources.fluxY[k] : nullptr);
        }
    }
}

void PlanSnapshots(std::vector<RuvoDomainSimulator>& domains, const RuvoOutputSchedule& schedule,
                   unsigned step)
{
    for (RuvoDomainSimulator& d : domains)
    {
        d.Output().Plan(step, schedule);
    }
}

void DispatchSnapshots(std::vector<RuvoDomainSimulator>& domains, const RuvoOutputSchedule& schedule,
                       unsigned step)
{
    for (RuvoDomainSimulator& d : domains)
    {
        d.Output().Dispatch(step, schedule);
    }
}
} // namespace

void RunStepRegion(std::vector<RuvoDomainSimulator>& domains, const RuvoSourceGrids& sources,
                   const RuvoSimulationOptions& options, const RuvoOutputSchedule& schedule,
                   const RuvoStepInput& input)
{
    const float t0 = RuvoModelTime::SecondsAtStep(input.step, options.dt, options.start);
    const float t1 = RuvoModelTime::SecondsAtStep(input.step + 1, options.dt, options.start);
    const bool output = schedule.AnyDue(input.step);
    const bool sourcesDue = AnySourceDue(sources, t0, t1);
    const bool serie = input.sampleApplied && !domains.empty();
    for (RuvoDomainSimulator& d : domains)
    {
        d.PrepareTeam(omp_get_max_threads());
    }
    // Snapshots are taken row by row inside the update: no extra pass. Their
    // buffers are planned before the team starts and handed on after it
    // ends, by this thread, so that neither needs a barrier.
    if (output)
    {
        PlanSnapshots(domains, schedule, input.step);
    }

    // Every barrier here separates a write from a read of another thread's
    // cells; a step without sources, time series or nesting has none (the
    // blocks of rows meet their neighbours alone), as waking a sleeping team
    // costs more than a row of cells.
#pragma omp parallel
    {
        if (sourcesDue)
        {
            AddDueSources(domains, sources, t0, t1);
        }
        if (serie)
        {
            if (sourcesDue)
            {
#pragma omp barrier
            }
            domains.front().ApplySerie(input.sample);
        }
        if (sourcesDue || serie)
        {
#pragma omp barrier
        }
        // Only fluxes pass, and only from parent to child; a domain's edges
        // are complete before it serves as a parent.
        for (std::size_t d = 1; d < domains.size(); ++d)
        {
            domains[d].MomentumTopDown(domains[d - 1]);
#pragma omp barrier
        }
        for (RuvoDomainSimulator& d : domains)
        {
            d.ApplyMassAndMomentum(output);
        }
        for (RuvoDomainSimulator& d : domains)
        {
            d.ApplyMomentumSeams(output);
        }
        if (output)
        {
            RuvoDomainOutput::FinishRows();
        }
    }
    if (output)
    {
        DispatchSnapshots(domains, schedule, input.step);
    }
    for (RuvoDomainSimulator& d : domains)
    {
        d.SwapStates();
    }
}

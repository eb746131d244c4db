#include "RuvoStepRegion.h"

#include "RuvoModelTime.h"

#include <omp.h>

namespace
{
void AddDueSources(std::vector<RuvoDomainSimulator>& domains, const RuvoSourceGrids& sources, float t0,
                   float t1)
{
    for (std::size_t k = 0; k < sources.times.size(); ++k)
    {
        const float time = sources.times[k];
        if (!(t0 <= time && time < t1))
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
#pragma omp single
    for (RuvoDomainSimulator& d : domains)
    {
        d.Output().Plan(step, schedule);
    }
}

void DispatchSnapshots(std::vector<RuvoDomainSimulator>& domains, const RuvoOutputSchedule& schedule,
                       unsigned step)
{
#pragma omp single nowait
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

#pragma omp parallel
    {
        AddDueSources(domains, sources, t0, t1);
        if (input.sampleApplied && !domains.empty())
        {
#pragma omp barrier
            domains.front().ApplySerie(input.sample);
        }
#pragma omp barrier
        // Only fluxes pass, and only from parent to child; a domain's edges
        // are complete before it serves as a parent.
        for (std::size_t d = 1; d < domains.size(); ++d)
        {
            domains[d].MomentumTopDown(domains[d - 1]);
#pragma omp barrier
        }
        // Snapshots are taken row by row inside the update: no extra pass.
        if (output)
        {
            PlanSnapshots(domains, schedule, input.step);
        }
        for (RuvoDomainSimulator& d : domains)
        {
            d.ApplyMassAndMomentum(output);
        }
#pragma omp barrier
        for (RuvoDomainSimulator& d : domains)
        {
            d.ApplyMomentumSeams(output);
        }
        if (output)
        {
            RuvoDomainOutput::FinishRows();
#pragma omp barrier
            DispatchSnapshots(domains, schedule, input.step);
        }
    }
    for (RuvoDomainSimulator& d : domains)
    {
        d.SwapStates();
    }
}

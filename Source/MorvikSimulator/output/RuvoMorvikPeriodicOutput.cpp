/*
 * Decides after a step which outputs of a record are due and writes them, the water level first
 * and then the enabled snapshot kinds. Each output has its own interval and its own counter in the
 * record, so one being due does not affect another.
 */
#include "RuvoMorvikPeriodicOutput.h"

#include "RuvoMorvikFieldGrids.h"
#include "RuvoMorvikOutputSchedule.h"
#include "RuvoMorvikSnapshots.h"

namespace RuvoMorvik
{
void WriteDueOutputs(const RuvoSimulationOptions& options, RuvoRealTimeDisplayI* display,
                     RuvoMorvikDomain& record, int domainIndex, std::uint64_t previousStep,
                     std::uint64_t step, double t)
{
    if (IsOutputDue(previousStep, step, options.dt, options.fileInterval))
    {
        WriteFieldGrid(options, display, record, record.eta[RuvoMorvikDomain::kCur], RuvoMorvikField::Eta, t,
                       record.etaOutputCount, domainIndex);
        // Raised after the call, so the writer gets the number of earlier outputs as its record
        // index.
        ++record.etaOutputCount;
    }
    struct Kind
    {
        RuvoMorvikSnapshot kind;
        bool enabled;
        float interval;
    };
    const Kind kinds[] = {
        {RuvoMorvikSnapshot::Froude, options.outputSquareFR, options.squareFRInterval},
        {RuvoMorvikSnapshot::Flux, options.outputFlux, options.fluxInterval},
        {RuvoMorvikSnapshot::Velocity, options.outputVelocity, options.velocityInterval},
    };
    for (const Kind& k : kinds)
    {
        if (k.enabled && IsOutputDue(previousStep, step, options.dt, k.interval))
        {
            // The enumerator's value is the index into snapshotCount, so renumbering
            // RuvoMorvikSnapshot would mix up the counters.
            int& count = record.snapshotCount[static_cast<int>(k.kind)];
            WriteSnapshots(options, record, k.kind, t, count);
            ++count;
        }
    }
}
} // namespace RuvoMorvik

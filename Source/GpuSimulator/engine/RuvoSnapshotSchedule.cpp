/*
 * Turns the run's settings into whole microseconds once, at construction, so that the due test and
 * the seconds in file names are integer arithmetic on the step number.
 */
#include "RuvoSnapshotSchedule.h"

#include <cmath>

namespace
{
std::int64_t ToMicros(double seconds)
{
    const double micros = std::round(seconds * 1e6);
    // Far beyond any run; keeps the products below in range.
    constexpr double kLimit = 1e15;
    // NaN, infinity and values out of range become 0, which as an interval means never due.
    if (!std::isfinite(micros) || std::fabs(micros) > kLimit)
    {
        return 0;
    }
    return static_cast<std::int64_t>(micros);
}

std::int64_t IntervalMicros(bool on, float interval)
{
    if (!on)
    {
        return 0;
    }
    const std::int64_t micros = ToMicros(static_cast<double>(interval));
    // The sign is dropped: an interval of -60 s behaves as 60 s.
    return micros < 0 ? -micros : micros;
}
} // namespace

RuvoSnapshotSchedule::RuvoSnapshotSchedule(const RuvoSimulationOptions& options)
    : dtMicros(ToMicros(options.dt)), startMicros(ToMicros(static_cast<double>(options.start) * 60.0))
{
    intervalMicros[Level] = IntervalMicros(options.fileInterval != 0.0f, options.fileInterval);
    intervalMicros[Flux] = IntervalMicros(options.outputFlux, options.fluxInterval);
    intervalMicros[Velocity] = IntervalMicros(options.outputVelocity, options.velocityInterval);
    intervalMicros[Current] = IntervalMicros(options.outputSquareFR, options.squareFRInterval);
}

std::int64_t RuvoSnapshotSchedule::MicrosAt(unsigned stateStep) const
{
    return static_cast<std::int64_t>(stateStep) * dtMicros + startMicros;
}

bool RuvoSnapshotSchedule::IsDue(Kind kind, unsigned stateStep) const
{
    const std::int64_t interval = intervalMicros[kind];
    // Zero is tested first because a remainder by zero is undefined. With dt 0.5 s, start 0 and
    // interval 60 s, state 120 gives 60000000 % 60000000 = 0: due.
    return interval != 0 && MicrosAt(stateStep) % interval == 0;
}

std::int64_t RuvoSnapshotSchedule::Seconds(unsigned stateStep) const
{
    return MicrosAt(stateStep) / 1000000;
}

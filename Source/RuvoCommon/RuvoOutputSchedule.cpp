/*
 * Tells at which steps each snapshot family is written, and which model second a step stands for.
 * The constructor reduces the options to a step length, a start time and one interval per family.
 * The queries only read these and derive the time from the step number through SpanAt, so steps
 * may be asked for in any order.
 */
#include "RuvoOutputSchedule.h"

#include <cmath>
#include <limits>

namespace
{
// 0 (never due) for a family that is off or an interval that is not finite.
double IntervalOf(bool on, float interval)
{
    // The sign of an interval is dropped: -30 acts as 30.
    return on && std::isfinite(interval) ? std::fabs(RuvoModelTime::TypedDecimal(interval)) : 0.0;
}
} // namespace

RuvoOutputSchedule::RuvoOutputSchedule(const RuvoSimulationOptions& options)
    : typedDt(RuvoModelTime::TypedDecimal(options.dt)),
      startSeconds(RuvoModelTime::TypedDecimal(options.start) * 60.0)
{
    // Level has no switch of its own in the options; an interval of 0 turns it off.
    intervals[Level] = IntervalOf(options.fileInterval != 0.0f, options.fileInterval);
    intervals[Flux] = IntervalOf(options.outputFlux, options.fluxInterval);
    intervals[Velocity] = IntervalOf(options.outputVelocity, options.velocityInterval);
    intervals[Current] = IntervalOf(options.outputSquareFR, options.squareFRInterval);
}

RuvoModelTime::Span RuvoOutputSchedule::SpanAt(unsigned step) const
{
    return RuvoModelTime::SpanOfTypedSteps(step, typedDt, startSeconds);
}

bool RuvoOutputSchedule::IsDue(Family family, unsigned step) const
{
    const double interval = intervals[family];
    return interval != 0.0 && RuvoModelTime::OnWholeInterval(SpanAt(step), interval);
}

bool RuvoOutputSchedule::AnyDue(unsigned step) const
{
    for (int f = 0; f < kFamilyCount; ++f)
    {
        if (IsDue(static_cast<Family>(f), step))
        {
            return true;
        }
    }
    return false;
}

std::int64_t RuvoOutputSchedule::Seconds(unsigned step) const
{
    const double seconds = RuvoModelTime::WholeIntervals(SpanAt(step), 1.0);
    // Far beyond any run; keeps the conversion defined.
    constexpr double kLimit = 1e15;
    return std::isfinite(seconds) && std::fabs(seconds) <= kLimit ? static_cast<std::int64_t>(seconds) : 0;
}

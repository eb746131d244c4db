#include "RuvoMorvikOutputSchedule.h"

#include "RuvoModelTime.h"

#include <algorithm>
#include <cmath>

namespace RuvoMorvik
{
namespace
{
// Beyond this many due times the count no longer fits exactly in a double.
constexpr double kMaxCount = 9007199254740992.0;
} // namespace

std::uint64_t DueTimesReached(std::uint64_t step, float dt, float interval)
{
    if (!(dt > 0.0f) || !(interval > 0.0f) || !std::isfinite(dt) || !std::isfinite(interval))
    {
        return 0;
    }
    // A due time is never taken more than half a step early, and the count
    // grows with the step, so each due time is counted once.
    const double count = RuvoModelTime::WholeIntervals(RuvoModelTime::SpanOfSteps(step, dt),
                                                       RuvoModelTime::TypedDecimal(interval));
    return static_cast<std::uint64_t>(std::min(count, kMaxCount));
}

int WholeSeconds(double t)
{
    RuvoModelTime::Span span;
    span.seconds = t;
    span.magnitude = std::fabs(t);
    return static_cast<int>(RuvoModelTime::WholeIntervals(span, 1.0));
}

bool IsOutputDue(std::uint64_t previousStep, std::uint64_t step, float dt, float interval)
{
    if (step <= previousStep)
    {
        return false;
    }
    return DueTimesReached(step, dt, interval) > DueTimesReached(previousStep, dt, interval);
}

bool IsGaugeRowDue(std::uint64_t previousStep, std::uint64_t step, std::uint32_t gaugeInterval)
{
    if (gaugeInterval == 0)
    {
        return false;
    }
    if (step % gaugeInterval == 0)
    {
        return true;
    }
    return step > previousStep && step / gaugeInterval > previousStep / gaugeInterval;
}
} // namespace RuvoMorvik

#include "RuvoMorvikOutputSchedule.h"

#include <algorithm>
#include <cmath>

namespace RuvoMorvik
{
namespace
{
// Relative slack of a step time against a due time: four roundings of a
// float (dt and the interval each hold the typed decimal to within 2^-24).
constexpr double kRelativeSlack = 4.0 / 16777216.0;
// Beyond this many due times the count no longer fits exactly in a double.
constexpr double kMaxCount = 9007199254740992.0;
} // namespace

std::uint64_t DueTimesReached(std::uint64_t step, float dt, float interval)
{
    if (!(dt > 0.0f) || !(interval > 0.0f) || !std::isfinite(dt) || !std::isfinite(interval))
    {
        return 0;
    }
    // Exact for every step count below 2^29: a float has 24 significant bits.
    const double t = static_cast<double>(step) * static_cast<double>(dt);
    // Half a step at most, so a due time is never taken more than half a step
    // early; t + slack grows with the step, so each due time is counted once.
    const double slack = std::min(t * kRelativeSlack, 0.5 * static_cast<double>(dt));
    const double count = std::floor((t + slack) / static_cast<double>(interval));
    return static_cast<std::uint64_t>(std::min(count, kMaxCount));
}

int WholeSeconds(double t)
{
    const double slack = t > 0.0 ? t * kRelativeSlack : 0.0;
    return static_cast<int>(std::floor(t + slack));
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

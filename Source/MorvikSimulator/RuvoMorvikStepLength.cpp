/*
 * Works out how many base steps a variable step spans and at which step a source or an output
 * falls due. NextStepLength gives seconds, which StrideOf turns into whole base steps; SourceStep
 * and NextDueStep estimate a step number by division, then correct it against the test that
 * decides. No state is kept between calls.
 */
#include "RuvoMorvikStepLength.h"

#include "RuvoMorvikOutputSchedule.h"

#include <cmath>

namespace RuvoMorvik
{
namespace
{
// The step rule's own Earth: these are the values the rule was tuned with.
constexpr double kRuleEarthRadius = 6370000.0;
constexpr double kRuleDegToRad = 0.017453292222222222;

bool FiresAt(std::uint64_t step, float time, float dt)
{
    // Neighbouring steps compute their shared bound from the same product, so a time on the bound
    // fires in the later step only.
    const float start = static_cast<float>(step) * dt;
    const float end = static_cast<float>(step + 1) * dt;
    return start <= time && time < end;
}
} // namespace

float NextStepLength(const RuvoMorvikDomain& outer, float h, float dt)
{
    if (!(h > 0.0f) || outer.ny < 2)
    {
        return dt;
    }
    const double hd = h;
    const double dy = (outer.yMax - outer.yMin) / (outer.ny - 1) * kRuleEarthRadius * kRuleDegToRad;
    float length = static_cast<float>(dy / std::sqrt(39.2 * hd));
    const float square = length * length;
    const float r = static_cast<float>(
        std::sqrt(static_cast<double>(square) * 9.8 * hd + static_cast<double>(4.0f * h * h)) /
        std::sqrt(39.2 * hd));
    // With 1000 m of water and rows 1853 m apart, 9.36 s exceeds 0.707 * 11.13 and becomes 7.86 s.
    // The test on r keeps the result positive after the subtraction.
    if (length >= 0.707f * r && r > 0.1f)
    {
        length = 0.707f * r - 0.01f;
    }
    return length;
}

std::uint32_t StrideOf(float length, float dt)
{
    if (!(dt > 0.0f) || !(length > dt) || !std::isfinite(length))
    {
        return 1;
    }
    const double k = std::floor(static_cast<double>(length) / static_cast<double>(dt));
    // Capped before the cast, as converting a double beyond the 32-bit range is undefined.
    return k >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(k > 1.0 ? k : 1.0);
}

std::uint64_t SourceStep(float time, float dt)
{
    if (!(time > 0.0f) || !(dt > 0.0f) || !std::isfinite(time))
    {
        return 0;
    }
    std::uint64_t step = static_cast<std::uint64_t>(std::floor(static_cast<double>(time) / dt));
    // The float products of the firing test may fall one step either way.
    if (step > 0 && FiresAt(step - 1, time, dt))
    {
        return step - 1;
    }
    if (!FiresAt(step, time, dt) && FiresAt(step + 1, time, dt))
    {
        return step + 1;
    }
    return step;
}

std::uint64_t NextDueStep(std::uint64_t step, float dt, float interval)
{
    if (!(dt > 0.0f) || !(interval > 0.0f) || !std::isfinite(interval))
    {
        return 0;
    }
    const std::uint64_t target = DueTimesReached(step, dt, interval) + 1;
    const double estimate = std::ceil(static_cast<double>(target) * interval / dt);
    if (!(estimate < 9.0e18))
    {
        return 0; // beyond any run
    }
    // Target 3, interval 60 and dt 0.5 give 360; the loops then shift this to the first step that
    // reaches the target, never back to `step` itself.
    std::uint64_t s = estimate > static_cast<double>(step) ? static_cast<std::uint64_t>(estimate) : step + 1;
    while (s > step + 1 && DueTimesReached(s - 1, dt, interval) >= target)
    {
        --s;
    }
    while (DueTimesReached(s, dt, interval) < target)
    {
        ++s;
    }
    return s;
}
} // namespace RuvoMorvik

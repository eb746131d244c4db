/*
 * Edits and evaluates a ramp whose stop count stays within kMinStops..kMaxStops and whose colours
 * stay finite in 0..1, since the constructor and the edits clamp what they store. Evaluation runs
 * from ColourAt through Position to InverseRange, so the treatment of an empty range is decided in
 * one place. A max below min is accepted and reverses the ramp.
 */
#include "RuvoColourRamp.h"

#include <algorithm>
#include <cmath>

namespace
{
KxVector3 Mix(const KxVector3& a, const KxVector3& b, float f)
{
    return KxVector3(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
}

KxVector3 Clamped(const KxVector3& c)
{
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    return KxVector3(unit(c.x), unit(c.y), unit(c.z));
}
} // namespace

RuvoColourRamp::RuvoColourRamp(std::vector<KxVector3> stops_, float min_, float max_)
    : stops(std::move(stops_)), min(std::isfinite(min_) ? min_ : 0.0f), max(std::isfinite(max_) ? max_ : 0.0f)
{
    if (stops.size() > static_cast<std::size_t>(kMaxStops))
        stops.resize(kMaxStops);
    // Copied before the loop, because push_back may reallocate and end the life of a reference to
    // back().
    const KxVector3 filler = stops.empty() ? KxVector3() : stops.back();
    while (stops.size() < static_cast<std::size_t>(kMinStops))
        stops.push_back(filler);
    for (KxVector3& stop : stops)
        stop = Clamped(stop);
}

bool RuvoColourRamp::Add(const KxVector3& colour)
{
    if (Count() >= kMaxStops)
        return false;
    stops.insert(stops.begin() + Count() / 2, Clamped(colour));
    return true;
}

bool RuvoColourRamp::Remove()
{
    if (Count() <= kMinStops)
        return false;
    stops.erase(stops.begin() + Count() / 2);
    return true;
}

bool RuvoColourRamp::Change(int index, const KxVector3& colour)
{
    if (index < 0 || index >= Count())
        return false;
    stops[index] = Clamped(colour);
    return true;
}

bool RuvoColourRamp::SetMin(float value)
{
    if (!std::isfinite(value))
        return false;
    min = value;
    return true;
}

bool RuvoColourRamp::SetMax(float value)
{
    if (!std::isfinite(value))
        return false;
    max = value;
    return true;
}

float RuvoColourRamp::InverseRange() const
{
    const float range = max - min;
    // A range this small would give an infinite or denormal-driven scale.
    if (!std::isnormal(range))
        return 0.0f;
    const float inverse = 1.0f / range;
    return std::isfinite(inverse) ? inverse : 0.0f;
}

float RuvoColourRamp::Position(float value) const
{
    if (std::isnan(value))
        return 0.0f;
    const float inverse = InverseRange();
    // An inverse of 0 marks a range that is empty, subnormal or too wide for a float. The ramp
    // then becomes a step at min.
    if (inverse == 0.0f)
        return value >= min ? 1.0f : 0.0f;
    return std::clamp((value - min) * inverse, 0.0f, 1.0f);
}

KxVector3 RuvoColourRamp::ColourAt(float value) const
{
    // With 5 stops, position 0.6 gives along = 2.4: stops 2 and 3 mixed at 0.4. At position 1,
    // below and above are both the last stop.
    const float along = Position(value) * static_cast<float>(Count() - 1);
    const int below = std::min(static_cast<int>(along), Count() - 1);
    const int above = std::min(below + 1, Count() - 1);
    return Mix(stops[below], stops[above], along - static_cast<float>(below));
}

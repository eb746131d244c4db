#pragma once

#include "KxVector3.h"

#include <vector>

// A colour ramp: evenly spaced stops over a value range [min, max]. Values
// outside the range take the end colours. The shaders evaluate the same rule;
// ColourAt is its reference.
class RuvoColourRamp
{
public:
    static constexpr int kMinStops = 3;
    static constexpr int kMaxStops = 32;

    // Stops beyond kMaxStops are dropped, and missing ones up to kMinStops
    // repeat the last (or black), so that a ramp is always drawable.
    RuvoColourRamp(std::vector<KxVector3> stops, float min, float max);

    // Insert and erase at n / 2, n being the count before the edit. Both
    // return false and change nothing at the limits.
    bool Add(const KxVector3& colour);
    bool Remove();
    bool Change(int index, const KxVector3& colour);
    // A range end that is not finite is ignored.
    bool SetMin(float value);
    bool SetMax(float value);

    const std::vector<KxVector3>& Stops() const { return stops; }
    int Count() const { return static_cast<int>(stops.size()); }
    float Min() const { return min; }
    float Max() const { return max; }

    // 1 / (max - min), or 0 when the range is empty (min == max), in which
    // case a value at or above min maps to the last stop, below it to the first.
    float InverseRange() const;
    // Position along the ramp, 0..1; NaN maps to 0.
    float Position(float value) const;
    KxVector3 ColourAt(float value) const;

private:
    std::vector<KxVector3> stops;
    float min;
    float max;
};

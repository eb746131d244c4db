#pragma once

#include "RuvoModelTime.h"
#include "RuvoSimulationOptions.h"

#include <array>
#include <cstdint>

// When the snapshot families of a run are due (the CPU and GPU engines share
// it). The time of state k is k * dt + start * 60 seconds; a family is due at
// a state that lies on a multiple of its interval, as the typed settings
// stand for it (RuvoModelTime.h). Each multiple of the interval that a step
// starts on is then written exactly once.
class RuvoOutputSchedule
{
public:
    enum Family
    {
        Level = 0,    // water level, "t"
        Flux = 1,     // "mt", "nt"
        Velocity = 2, // "ut", "vt"
        Current = 3,  // "curt", "angt"
    };
    static constexpr int kFamilyCount = 4;

    RuvoOutputSchedule() = default;
    explicit RuvoOutputSchedule(const RuvoSimulationOptions& options);

    bool IsDue(Family family, unsigned step) const;
    bool AnyDue(unsigned step) const;
    // Model seconds at the start of the step, truncated toward zero: the
    // number in the snapshot file names.
    std::int64_t Seconds(unsigned step) const;

private:
    RuvoModelTime::Span SpanAt(unsigned step) const;

    double typedDt = 0.0; // the step as typed, taken once
    double startSeconds = 0.0;
    std::array<double, kFamilyCount> intervals{}; // 0: never due
};

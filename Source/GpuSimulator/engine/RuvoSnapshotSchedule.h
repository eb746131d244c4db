#pragma once

#include "RuvoSimulationOptions.h"

#include <array>
#include <cstdint>

// When the snapshot kinds of a GPU run are due. A snapshot of step k holds
// the previous state, at time (k - 1) * dt + start * 60 s, and a kind is due
// when that time is a multiple of its interval. The settings are 32-bit
// floats (a typed 0.3 is stored as 0.300000012), so testing this with fmodf
// drops files; instead the times and intervals are taken at whole
// microseconds, which holds every value a user types, and the test is done in
// integers, so that every multiple of an interval is written exactly once.
class RuvoSnapshotSchedule
{
public:
    enum Kind
    {
        Level = 0,    // "t"
        Flux = 1,     // "mt", "nt"
        Velocity = 2, // "ut", "vt"
        Current = 3,  // "curt", "angt"
    };
    static constexpr int kKindCount = 4;

    RuvoSnapshotSchedule() = default;
    explicit RuvoSnapshotSchedule(const RuvoSimulationOptions& options);

    // Due at the state of base step stateStep (step - 1 for the snapshot of step).
    bool IsDue(Kind kind, unsigned stateStep) const;
    // Model seconds of that state, truncated toward zero: the number in the file names.
    std::int64_t Seconds(unsigned stateStep) const;

private:
    std::int64_t MicrosAt(unsigned stateStep) const;

    std::int64_t dtMicros = 0;
    std::int64_t startMicros = 0;
    std::array<std::int64_t, kKindCount> intervalMicros{}; // 0: never due
};

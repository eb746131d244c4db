#pragma once

#include "RuvoSimulationOptions.h"

#include <array>
#include <cstdint>

// When the snapshot families of a run are due (the CPU and GPU engines share
// it). The time of state k is k * dt + start * 60 seconds; a family is due at
// a state that lies on a multiple of its interval. The settings are 32-bit floats (a typed 0.3 is
// stored as 0.300000012), so deciding this in float drops files; instead the
// step, start and intervals are read as the decimals they were typed as and
// taken at whole microseconds, and the test is done in integers. Each multiple
// of the interval that a step starts on is then written exactly once.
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
    std::int64_t MicrosAt(unsigned step) const;

    std::int64_t dtMicros = 0;
    std::int64_t startMicros = 0;
    std::array<std::int64_t, kFamilyCount> intervalMicros{}; // 0: never due
};

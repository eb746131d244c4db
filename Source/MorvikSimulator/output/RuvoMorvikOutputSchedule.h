#pragma once

#include <cstdint>

// When the periodic outputs of the second CPU engine are due. The model time
// of step n is n * dt. A due time m * interval (m = 1, 2, ...) is written by
// the first step whose time reaches it, and only by that step, also when a
// stride above 1 jumps over step numbers. Floating tests on the time (a
// remainder near zero, a distance below the step) write some due times twice
// and miss others; these functions count due times instead.
//
// `previousStep` is the step number of the engine's previous call; on the
// first call of a run it is the same as `step`.
namespace RuvoMorvik
{
// How many due times of `interval` lie at or before the time of `step`.
// The float step and interval stand for the decimals that the user typed:
// a step time within their rounding of a due time reaches it (RuvoModelTime.h).
std::uint64_t DueTimesReached(std::uint64_t step, float dt, float interval);

// True when an output of `interval` seconds is due at `step`. Never at step
// 0, never for an interval or step length that is not positive.
bool IsOutputDue(std::uint64_t previousStep, std::uint64_t step, float dt, float interval);

// Whole seconds of a step time, for file names: a time within float
// rounding below a whole second (59.999996 for 60) counts as that second.
int WholeSeconds(double t);

// True when the gauge histories get a row at `step`: every step number that
// is a multiple of gaugeInterval, step 0 included, or the first step past
// one that a stride jumped over. A gaugeInterval of 0 means no rows.
bool IsGaugeRowDue(std::uint64_t previousStep, std::uint64_t step, std::uint32_t gaugeInterval);
} // namespace RuvoMorvik

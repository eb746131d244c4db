#pragma once

#include "RuvoMorvikDomain.h"

#include <cstdint>

// The variable step of the second CPU engine. A call of Step integrates
// `stride` base steps of the run's dt at once (the numerics scale every
// dt-dependent term by the stride), so the model time step * dt and the
// state always agree. The stride of a call comes from the step length that
// the previous call computed from the outer domain's deepest wet water, and
// it never jumps over the step of a source, a due water-level output or the
// run's last step.
namespace RuvoMorvik
{
// Length of the coming step (seconds) from the outer record's step report h
// (its deepest wet water): the cell height over twice the wave speed, held
// below 0.707 of the speed bound of the scheme. `dt` when h is not positive.
float NextStepLength(const RuvoMorvikDomain& outer, float h, float dt);

// Whole base steps in a step of `length`, at least 1.
std::uint32_t StrideOf(float length, float dt);

// The step at which a source of time `time` fires: the one whose interval
// [step * dt, (step + 1) * dt) holds it, in float as the firing test.
std::uint64_t SourceStep(float time, float dt);

// The first step after `step` that reaches a due time of `interval`; 0 when
// there is none (no interval).
std::uint64_t NextDueStep(std::uint64_t step, float dt, float interval);
} // namespace RuvoMorvik

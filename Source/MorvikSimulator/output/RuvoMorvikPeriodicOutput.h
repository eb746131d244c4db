#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoSimulationOptions.h"
#include "RuvoSimulatorI.h"

#include <cstdint>

namespace RuvoMorvik
{
// The periodic outputs of one record after a step: the water level every
// fileInterval seconds (from the current level) and each enabled snapshot
// kind at its own interval, each due time written once by the first step
// that reaches it. Raises the record's etaOutputCount and snapshotCount,
// which are the record indices of the NetCDF files. `t` is the step's time
// in seconds; previousStep is the step of the engine's previous call (the
// same as step on the first call, so nothing is written then).
void WriteDueOutputs(const RuvoSimulationOptions& options, RuvoRealTimeDisplayI* display,
                     RuvoMorvikDomain& record, int domainIndex, std::uint64_t previousStep,
                     std::uint64_t step, double t);
} // namespace RuvoMorvik

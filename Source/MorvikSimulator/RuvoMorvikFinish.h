#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoSimulationOptions.h"

#include <string>

// The end-of-run output of one domain: the grids of the run's extremes, the
// Rouse-number grids of the sediment analysis and the gauge result summary,
// all into the domain's folder.
namespace RuvoMorvik
{
void WriteEndOfRunOutput(const RuvoSimulationOptions& options, RuvoMorvikDomain& record, int domainIndex);

// Rouse numbers R = w / (curMax + 0.001) from the record's sediment values w
// (200 where the current is at most 0.001), as two Surfer text grids: every
// cell, and land cells only (200 elsewhere). False when a file could not be
// written (reported on standard error).
bool WriteRouseGrids(const RuvoMorvikDomain& record);
} // namespace RuvoMorvik

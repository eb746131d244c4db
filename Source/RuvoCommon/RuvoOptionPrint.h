#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoSimulationOptions.h"

#include <cstdio>
#include <vector>

// Console summaries of a run's input, printed when an engine initialises.
namespace RuvoUtility
{
void PrintSimulationOptions(const RuvoSimulationOptions& options, std::FILE* out = stdout);
void PrintDomains(const std::vector<RuvoDomain>& domains, std::FILE* out = stdout);
void PrintFaultInputs(const std::vector<RuvoFaultInput>& sources, std::FILE* out = stdout);
} // namespace RuvoUtility

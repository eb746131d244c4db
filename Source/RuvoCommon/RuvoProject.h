#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoSimulationOptions.h"

#include <string>
#include <vector>

// The project file: one JSON object, keys sorted, paths relative to the
// project's folder. ReadProject changes the caller's lists and settings only
// when the whole file was read; WriteProject replaces the file atomically.
namespace RuvoUtility
{
[[nodiscard]] int WriteProject(const std::vector<RuvoDomain>& domains,
                               const std::vector<RuvoFaultInput>& sources,
                               const RuvoSimulationOptions& options, const std::string& path);
[[nodiscard]] int ReadProject(std::vector<RuvoDomain>& domains, std::vector<RuvoFaultInput>& sources,
                              RuvoSimulationOptions& options, const std::string& path);
} // namespace RuvoUtility

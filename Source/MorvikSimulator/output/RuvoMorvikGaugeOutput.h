#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoSimulationOptions.h"

#include <array>
#include <string>
#include <vector>

namespace RuvoMorvik
{
// The names of the thirteen gauge history files, in the order they are made
// and appended to.
extern const std::array<const char*, 13> kHistoryFileNames;

// Starts each gauge history file anew in the record's bathyFolder with its
// header line: "Time ", then name_depth of each placed gauge (names[g] at
// gaugeI[g], gaugeJ[g]), each followed by a space; the depths with three
// decimals, six in the last four files.
void StartGaugeHistories(const RuvoMorvikDomain& record, const std::vector<std::string>& names);

// Appends one row at time t (seconds) to each gauge history file of the
// record in its bathyFolder: the time in minutes, then one fixed-width value
// per accepted gauge, from the next-level water level and fluxes, the face
// depths, the Rouse numbers and the current total depth. The Rouse history
// only with options.sedimentAnalysisOn. A record without gauges appends an
// empty line to each file. A file that cannot be written is reported on
// standard error and skipped; the result is true when every row was written.
bool WriteGaugeHistories(const RuvoSimulationOptions& options, const RuvoMorvikDomain& domain, double t);

// Reads the water-level history back and writes the result summary: per
// gauge its name and depth (from the history's header), its x and y (from
// the gauge list), the arrival time, the time of the highest level, the
// highest and the lowest level. 0 (also when gaugePath is empty: nothing is
// written), -2 when the history cannot be read, -3 when the gauge list or
// the summary cannot be opened or the summary not written (reported on
// standard error).
int WriteGaugeResults(const std::string& gaugePath, const std::string& historyPath,
                      const std::string& resultPath);
} // namespace RuvoMorvik

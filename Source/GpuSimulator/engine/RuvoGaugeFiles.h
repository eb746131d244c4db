#pragma once

// The gauge files of one domain of a GPU run: twelve tab-separated time
// histories and the two summaries, all in the domain's folder. Numbers are in
// the default notation of a text stream (general, 6 significant digits).

#include "RuvoCudaCompat.h"
#include "RuvoDomain.h"
#include "RuvoGauge.h"
#include "RuvoSimulationOptions.h"

#include <array>
#include <fstream>
#include <string>
#include <vector>

class RuvoGaugeFiles
{
public:
    static constexpr int kHistoryCount = 12;
    // Files in groups of four, one group per sampled float4 (level, Froude, velocity).
    static const std::array<const char*, kHistoryCount>& HistoryNames();

    // Opens (truncating) the twelve histories in folder.
    void Open(const std::string& folder);
    // "Time", then name_depth of each gauge, each followed by a tab.
    void WriteHeader(const std::vector<float>& depths, const RuvoGauge& gauge);
    // One line in each file of group (0 to 2): the time, then component x,
    // y, z or w of every gauge, each followed by a tab.
    void WriteRecords(const std::vector<float4>& values, float time, int group);
    void Close();

private:
    std::array<std::ofstream, kHistoryCount> files;
};

namespace RuvoGaugeSummary
{
constexpr const char* kInputName = "OUT-SUMMARY-INPUT.dat";
constexpr const char* kResultName = "OUT-SUMMARY-RESULT.dat";

void WriteInput(const std::string& path, const RuvoSimulationOptions& options, const RuvoDomain& domain);
// timing per gauge: (first-wave time, time of the highest level, highest, lowest level), seconds and metres.
void WriteResult(const std::string& path, const std::vector<float4>& timing, const std::vector<float>& depths,
                 const RuvoGauge& gauge);
} // namespace RuvoGaugeSummary

/*
 * Writes a domain's gauge results as tab-separated text. The histories are a set of streams that
 * stays open through a run: Open truncates them, WriteHeader puts down the column names,
 * WriteRecords appends one line to the four files of a group, and Close ends them. The two
 * summaries are free functions that each open and fill a file of their own. Both kinds of file go
 * through OpenText and so share one number format.
 */
#include "RuvoGaugeFiles.h"

#include "RuvoExtremaPipeline.h"
#include "RuvoPaths.h"

#include <locale>

namespace
{
std::ofstream OpenText(const std::string& path)
{
    std::ofstream out(RuvoUtility::OsPath(path), std::ios::out | std::ios::trunc);
    // A new stream takes the global locale, which could bring a decimal comma or digit grouping;
    // the classic locale keeps 1234.5 written as 1234.5.
    out.imbue(std::locale::classic());
    return out;
}

float Component(const float4& v, int c)
{
    switch (c)
    {
    case 0:
        return v.x;
    case 1:
        return v.y;
    case 2:
        return v.z;
    default:
        return v.w;
    }
}

const char* Enabled(bool on)
{
    return on ? "ENABLED" : "DISABLED";
}

// A gauge that no wave reached keeps the "not yet" time, which reads the
// same in minutes.
float Minutes(float seconds)
{
    return seconds == RuvoExtrema::kNotYetArrived ? seconds : seconds / 60.0f;
}
} // namespace

const std::array<const char*, RuvoGaugeFiles::kHistoryCount>& RuvoGaugeFiles::HistoryNames()
{
    // WriteRecords relies on this order: entry 4 * group + c receives component c of that group's
    // float4, so moving a name would label the wrong quantity.
    static const std::array<const char*, kHistoryCount> names = {
        "OUT-TIME-HISTORIES_ETA.dat",        "OUT-TIME-HISTORIES_M.dat",
        "OUT-TIME-HISTORIES_N.dat",          "OUT-TIME-HISTORIES_CUR.dat",
        "OUT-TIME-HISTORIES_FR.dat",         "OUT-TIME-HISTORIES_FR2.dat",
        "OUT-TIME-HISTORIES_FLOW-DEPTH.dat", "OUT-TIME-HISTORIES_MN_Momentum_Flux.dat",
        "OUT-TIME-HISTORIES_U.dat",          "OUT-TIME-HISTORIES_V.dat",
        "OUT-TIME-HISTORIES_MN-FLUX.dat",    "OUT-TIME-HISTORIES_MN-FLUX-ANGLE.dat",
    };
    return names;
}

void RuvoGaugeFiles::Open(const std::string& folder)
{
    for (int k = 0; k < kHistoryCount; ++k)
    {
        files[k] = OpenText(folder + HistoryNames()[k]);
    }
}

void RuvoGaugeFiles::WriteHeader(const std::vector<float>& depths, const RuvoGauge& gauge)
{
    for (std::ofstream& file : files)
    {
        file << "Time\t";
        for (std::size_t g = 0; g < gauge.names.size(); ++g)
        {
            // A gauge without a depth is labelled with 0, so there is still one column per name.
            file << gauge.names[g] << '_' << (g < depths.size() ? depths[g] : 0.0f) << '\t';
        }
        file << '\n';
    }
}

void RuvoGaugeFiles::WriteRecords(const std::vector<float4>& values, float time, int group)
{
    for (int c = 0; c < 4; ++c)
    {
        // Group 1 with component 2 gives file 6, the flow depth; group 2 with component 3 gives
        // 11, the last one.
        std::ofstream& file = files[4 * group + c];
        file << time << '\t';
        for (const float4& v : values)
        {
            file << Component(v, c) << '\t';
        }
        file << '\n';
    }
}

void RuvoGaugeFiles::Close()
{
    for (std::ofstream& file : files)
    {
        file.close();
    }
}

namespace RuvoGaugeSummary
{
void WriteInput(const std::string& path, const RuvoSimulationOptions& options, const RuvoDomain& domain)
{
    std::ofstream out = OpenText(path);
    const bool cartesian = !IsSpherical(domain.equation);
    out << "DT = " << options.dt << '\n';
    out << "Coriolis = " << Enabled(domain.coriolis) << '\n';
    out << "Cartesian = " << Enabled(cartesian) << '\n';
    out << "Spherical = " << Enabled(!cartesian) << '\n';
    out << "Velocity Limit = " << options.velocityLimit << '\n';
    out << "FD Limit = " << options.flowDepthLimit << '\n';
}

void WriteResult(const std::string& path, const std::vector<float4>& timing, const std::vector<float>& depths,
                 const RuvoGauge& gauge)
{
    std::ofstream out = OpenText(path);
    out << "Name of gauge pt.\tDepth of gauge pt.(m)\tXCoord\tYCoord\tArrival time of initial wave(min)\t"
           "Arrival time of max.wave(min)\tMaximum(+)ve amp.(m)\tMaximum(-)ve amp.(m)\n";
    // Stops at the shorter list; positions needs an entry for every row written.
    for (std::size_t g = 0; g < gauge.names.size() && g < timing.size(); ++g)
    {
        const float4& t = timing[g];
        out << gauge.names[g] << '\t' << (g < depths.size() ? depths[g] : 0.0f) << '\t'
            << gauge.positions[g].first << '\t' << gauge.positions[g].second << '\t' << Minutes(t.x) << '\t'
            << t.y / 60.0f << '\t' << t.z << '\t' << t.w << '\n';
    }
}
} // namespace RuvoGaugeSummary

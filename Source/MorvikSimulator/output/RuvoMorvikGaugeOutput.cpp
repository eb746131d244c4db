/*
 * Writes time histories at the gauges during a run and condenses the water-level history into a
 * summary afterwards. The table kHistories drives the first part: for each file it names the
 * quantity and the number format, and StateAt and GaugeValue turn the domain's fields into that
 * quantity. StartGaugeHistories must run first, because rows are appended below its header. The
 * summary reads back the header and rows as text, so the header's column count must match the
 * values in each row.
 */
#include "RuvoMorvikGaugeOutput.h"

#include "RuvoError.h"
#include "RuvoGauge.h"
#include "RuvoMorvikOutputText.h"
#include "RuvoMorvikSnapshots.h"
#include "RuvoPaths.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace RuvoMorvik
{
namespace
{
enum class GaugeQuantity
{
    Eta,
    VelocityY,
    VelocityX,
    Current,
    Froude2,
    Froude,
    FluxM,
    FluxN,
    FluxAngle,
    FluxMagnitude,
    MomentumFlux,
    FlowDepth,
    Rouse,
};

// The decimals apply separately to the depths in the header, the time and the values; the widths
// to the first gauge's value and to those after it.
struct HistoryFile
{
    const char* name;
    GaugeQuantity quantity;
    int headerDecimals;
    int timeDecimals;
    int valueDecimals;
    int firstWidth;
    int otherWidth;
};

// The three MN names have a hyphen after "HISTORIES"; tools that read these
// files know them by exactly these names and columns.
constexpr HistoryFile kHistories[] = {
    {"OUT-TIME-HISTORIES_ETA.dat", GaugeQuantity::Eta, 3, 5, 4, 14, 12},
    {"OUT-TIME-HISTORIES_V.dat", GaugeQuantity::VelocityY, 3, 5, 4, 10, 10},
    {"OUT-TIME-HISTORIES_U.dat", GaugeQuantity::VelocityX, 3, 4, 4, 10, 10},
    {"OUT-TIME-HISTORIES_CUR.dat", GaugeQuantity::Current, 3, 4, 5, 12, 12},
    {"OUT-TIME-HISTORIES_FR2.dat", GaugeQuantity::Froude2, 3, 4, 4, 12, 12},
    {"OUT-TIME-HISTORIES_FR.dat", GaugeQuantity::Froude, 3, 4, 4, 12, 10},
    {"OUT-TIME-HISTORIES_M.dat", GaugeQuantity::FluxM, 3, 4, 4, 12, 12},
    {"OUT-TIME-HISTORIES_N.dat", GaugeQuantity::FluxN, 3, 4, 4, 12, 12},
    {"OUT-TIME-HISTORIES-MN-FLUX-ANGLE.dat", GaugeQuantity::FluxAngle, 3, 4, 4, 12, 12},
    {"OUT-TIME-HISTORIES-MN-FLUX.dat", GaugeQuantity::FluxMagnitude, 6, 4, 4, 12, 12},
    {"OUT-TIME-HISTORIES-MN_Momentum_Flux.dat", GaugeQuantity::MomentumFlux, 6, 4, 4, 12, 12},
    {"OUT-TIME-HISTORIES_FLOW-DEPTH.dat", GaugeQuantity::FlowDepth, 6, 4, 4, 12, 12},
    {"OUT-TIME-HISTORIES_ROUSE.dat", GaugeQuantity::Rouse, 6, 4, 4, 12, 12},
};

// These limits keep the velocity divisions away from dry faces. VelocityY has a limit ten times
// higher: at dN = 0.00005 it gives 0, while Current can still count that face as wet.
constexpr float kWetFaceDepth = 0.00001f;
constexpr float kWetFaceDepthV = 0.0001f;
constexpr double kHistoryGravity = 9.8;
constexpr double kFlowThreshold = 0.0001;

struct GaugeState
{
    float eta, m, n, dM, dN, rouse, flowDepth;
};

// The braces fill GaugeState by position and each member is a float, so a changed order would
// still compile and mix up the quantities. Level and fluxes come from the next time level, the
// total depth from the current one.
GaugeState StateAt(const RuvoMorvikDomain& d, int i, int j)
{
    constexpr int next = RuvoMorvikDomain::kNext;
    return {d.eta[next][i][j],
            d.fluxM[next][i][j],
            d.fluxN[next][i][j],
            d.depthM[i][j],
            d.depthN[i][j],
            d.rouse[i][j],
            d.totalDepth[RuvoMorvikDomain::kCur][i][j]};
}

// Flux over face depth gives the velocity, so both depths must be above zero; GaugeValue checks
// this before calling. With m = 2, n = 0 and both depths 1, the result is 4 / 9.8, about 0.41.
double Froude2(const GaugeState& s)
{
    const float u = s.m / s.dM;
    const float v = s.n / s.dN;
    // The flow depth of the gauge is the mean of its two face depths.
    return (u * u + v * v) / ((s.dM + s.dN) * kHistoryGravity * 0.5);
}

double GaugeValue(GaugeQuantity q, const GaugeState& s)
{
    // One dry face is enough to give 0 for the quantities that divide by both depths.
    const bool wet = s.dM > kWetFaceDepth && s.dN > kWetFaceDepth;
    switch (q)
    {
    case GaugeQuantity::Eta:
        return s.eta;
    case GaugeQuantity::VelocityY:
        return s.dN > kWetFaceDepthV ? s.n / s.dN : 0.0f;
    case GaugeQuantity::VelocityX:
        return s.dM > kWetFaceDepth ? s.m / s.dM : 0.0f;
    case GaugeQuantity::Current:
        return wet ? CurrentSpeed(s.m, s.n, s.dM, s.dN) : 0.0;
    case GaugeQuantity::Froude2:
        return wet ? Froude2(s) : 0.0;
    case GaugeQuantity::Froude:
        return wet ? std::sqrt(Froude2(s)) : 0.0;
    case GaugeQuantity::FluxM:
        return s.m;
    case GaugeQuantity::FluxN:
        return s.n;
    case GaugeQuantity::FluxAngle:
        return FlowDirection(s.m, s.n, kFlowThreshold);
    case GaugeQuantity::FluxMagnitude:
        return std::sqrt(s.m * s.m + s.n * s.n);
    case GaugeQuantity::MomentumFlux:
        // A dry face has no momentum flux; dividing by its zero depth would
        // put an infinity into the history.
        return wet ? MomentumFlux(s.m, s.n, s.dM, s.dN) : 0.0;
    case GaugeQuantity::FlowDepth:
        return s.flowDepth;
    case GaugeQuantity::Rouse:
        return s.rouse;
    }
    return 0.0;
}

std::string HistoryRow(const HistoryFile& h, const RuvoMorvikDomain& d, double t)
{
    std::string row;
    if (d.gaugeCount != 0)
    {
        // Seconds become minutes: t = 90 is written as 1.5.
        AppendFixed(row, t / 60.0, h.timeDecimals);
        // The smallest of the three sizes bounds the loop, so a gaugeCount that disagrees with the
        // index vectors cannot read past their ends.
        const std::size_t count =
            std::min({static_cast<std::size_t>(d.gaugeCount), d.gaugeI.size(), d.gaugeJ.size()});
        for (std::size_t k = 0; k < count; ++k)
        {
            const GaugeState s = StateAt(d, d.gaugeI[k], d.gaugeJ[k]);
            AppendFixedWidth(row, GaugeValue(h.quantity, s), h.valueDecimals,
                             k == 0 ? h.firstWidth : h.otherWidth);
        }
    }
    row += '\n';
    return row;
}

// ---------------------------------------------------------------------------
// Result summary.

struct History
{
    std::vector<std::string> columns; // "Time", then "name_depth" per gauge
    std::vector<std::vector<float>> rows;
};

// False means only that the file could not be read. An empty file succeeds with no columns and no
// rows.
bool ReadHistory(const std::string& path, History& history)
{
    std::string text;
    if (RuvoUtility::ReadWholeFile(RuvoUtility::OsPath(path), text) != OK)
    {
        return false;
    }
    // Without a newline, find gives npos and the whole text is taken as the header.
    const std::size_t lineEnd = std::min(text.find('\n'), text.size());
    RuvoUtility::RuvoTextTokens header(std::string_view(text).substr(0, lineEnd));
    std::string_view word;
    while (header.Next(word))
    {
        history.columns.emplace_back(word);
    }
    const std::size_t width = history.columns.size();
    // With no columns, no row could ever be complete.
    if (width == 0)
    {
        return true;
    }
    // Up to the first word that is no number: a run that blew up wrote "nan".
    RuvoUtility::RuvoTextTokens values(std::string_view(text).substr(lineEnd));
    // Rows are formed by counting numbers, not by line ends, so blank lines do no harm and an
    // incomplete last row is dropped. Each stored row therefore has exactly width values, which
    // ScanColumn relies on when it indexes.
    std::vector<float> row;
    float v = 0.0f;
    while (values.NextNumber(v))
    {
        row.push_back(v);
        if (row.size() == width)
        {
            history.rows.push_back(std::move(row));
            // A moved-from vector has no guaranteed content, so it is cleared before reuse.
            row.clear();
        }
    }
    return true;
}

bool ReadGaugePositions(const std::string& path, std::vector<std::pair<float, float>>& positions)
{
    std::string text;
    if (RuvoUtility::ReadWholeFile(RuvoUtility::OsPath(path), text) != OK)
    {
        return false;
    }
    RuvoUtility::RuvoGaugeList list(text);
    std::string_view name;
    float x = 0.0f;
    float y = 0.0f;
    while (list.Next(name, x, y))
    {
        // The name is dropped: positions are matched to history columns by order alone.
        positions.emplace_back(x, y);
    }
    return true;
}

struct GaugeResult
{
    float arrival = 0.0f;
    float maxTime = 0.0f;
    float maximum = 0.0f;
    float minimum = 0.0f;
};

// Times are in minutes, from column 0. Levels 0, 0.2, 0.5, -0.3 at minutes 0, 1, 2, 3 give arrival
// 1, maxTime 2, maximum 0.5 and minimum -0.3. Both extremes start at 0, so a gauge that never
// rises above 0 reports a maximum of 0 at time 0.
GaugeResult ScanColumn(const History& h, std::size_t column)
{
    GaugeResult r;
    bool arrived = false;
    for (const std::vector<float>& row : h.rows)
    {
        const float v = row[column];
        // The history holds levels with four decimals, so arrival is the first level that did not
        // round to zero.
        if (!arrived && v != 0.0f)
        {
            arrived = true;
            r.arrival = row[0];
        }
        // The strict comparison keeps the earliest time when the same maximum comes again.
        if (v > r.maximum)
        {
            r.maximum = v;
            r.maxTime = row[0];
        }
        if (v < r.minimum)
        {
            r.minimum = v;
        }
    }
    return r;
}

std::string SummaryText(const History& h, const std::vector<std::pair<float, float>>& positions)
{
    std::ostringstream out;
    // The classic locale fixes the decimal point and leaves out digit grouping, whatever the
    // global locale is.
    out.imbue(std::locale::classic());
    out << "Name of gauge pt.\tDepth of gauge pt.(m)\tXCoord\tYCoord\tArrival time of initial wave (min)\t"
           "Arrival time of max.wave (min)\tMaximum (+)ve amp.(m)\tMaximum (-)ve amp.(m)\n";
    // Column 0 is the time, so gauge columns start at 1 and gauge i has position i - 1.
    for (std::size_t i = 1; i < h.columns.size(); ++i)
    {
        const std::string& item = h.columns[i];
        // "A1_12.500" splits into the name "A1" and the depth "12.500". Without an underscore the
        // whole word is the name and the depth stays empty.
        const std::size_t cut = item.find('_');
        out << item.substr(0, cut) << '\t'
            << (cut == std::string::npos ? std::string() : item.substr(cut + 1)) << '\t';
        // A list that lost points since the run began has no position for
        // the last gauges: their fields stay empty, their results are kept.
        if (i - 1 < positions.size())
        {
            out << positions[i - 1].first << '\t' << positions[i - 1].second << '\t';
        }
        else
        {
            // Two tabs hold the places of x and y, so the results stay in their columns.
            out << "\t\t";
        }
        const GaugeResult r = ScanColumn(h, i);
        out << r.arrival << '\t' << r.maxTime << '\t' << r.maximum << '\t' << r.minimum << '\n';
    }
    return out.str();
}
} // namespace

// The array below has a fixed size, and a longer table would make the transform write past its
// end.
static_assert(std::size(kHistories) == 13, "every history file has its row");

const std::array<const char*, 13> kHistoryFileNames = []
{
    std::array<const char*, 13> names{};
    std::transform(std::begin(kHistories), std::end(kHistories), names.begin(),
                   [](const HistoryFile& h) { return h.name; });
    return names;
}();

// The names must be in the order of gaugeI and gaugeJ, with an index pair for each name.
void StartGaugeHistories(const RuvoMorvikDomain& record, const std::vector<std::string>& names)
{
    for (const HistoryFile& h : kHistories)
    {
        std::ofstream file(RuvoUtility::OsPath(record.bathyFolder + h.name), std::ios::out | std::ios::trunc);
        file << std::fixed << std::setprecision(h.headerDecimals) << "Time ";
        for (std::size_t g = 0; g < names.size(); ++g)
        {
            file << names[g] << "_" << record.depth[record.gaugeI[g]][record.gaugeJ[g]] << " ";
        }
        file << "\n";
    }
}

bool WriteGaugeHistories(const RuvoSimulationOptions& options, const RuvoMorvikDomain& domain, double t)
{
    bool ok = true;
    for (const HistoryFile& h : kHistories)
    {
        // The Rouse file still has its header from StartGaugeHistories; it just gets no rows.
        if (h.quantity == GaugeQuantity::Rouse && !options.sedimentAnalysisOn)
        {
            continue;
        }
        // The write stands before "&& ok", so one failed file does not keep the others from their
        // rows.
        ok = WriteWholeFile(domain.bathyFolder + h.name, HistoryRow(h, domain, t), true) && ok;
    }
    return ok;
}

int WriteGaugeResults(const std::string& gaugePath, const std::string& historyPath,
                      const std::string& resultPath)
{
    if (gaugePath.empty())
    {
        return 0;
    }
    History history;
    if (!ReadHistory(historyPath, history))
    {
        return -2;
    }
    std::vector<std::pair<float, float>> positions;
    if (!ReadGaugePositions(gaugePath, positions))
    {
        return -3;
    }
    return WriteWholeFile(resultPath, SummaryText(history, positions), false) ? 0 : -3;
}
} // namespace RuvoMorvik

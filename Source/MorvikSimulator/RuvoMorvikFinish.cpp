/*
 * Writes the closing files of one domain from the extremes recorded during the run.
 * WriteEndOfRunOutput goes through two tables that pair a field code with a grid of the domain,
 * with the Rouse grids between them when sediment analysis is on, then adds the land flow depth
 * and the gauge results. The Rouse and land depth values are worked out here in temporary grids;
 * the tabled grids go to WriteFieldGrid as recorded. Cells are indexed [i][j] from 1, and a
 * negative depth marks land.
 */
#include "RuvoMorvikFinish.h"

#include "RuvoGridFiles.h"
#include "RuvoMorvikFieldGrids.h"
#include "RuvoMorvikGaugeOutput.h"
#include "RuvoMorvikOutputText.h"

#include <algorithm>
#include <cmath>

namespace RuvoMorvik
{
namespace
{
using F = RuvoMorvikField;

// The 200 of the land file is written as the whole number it stands for.
constexpr float kNoRouse = 200.0f;

// Both bounds start at 0, so the range always includes 0: values 3 and 200 give 0 to 200, and a
// domain without land gives a land range of 0 to 0.
struct Range
{
    double lo = 0.0;
    double hi = 0.0;
    void Take(double v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

std::string RouseHeader(const RuvoMorvikDomain& d, const Range& range)
{
    std::string s;
    RuvoUtility::AppendGRDTextHeader(s, GridHeader(d, range.lo, range.hi), 6, 4);
    return s;
}

// The cell callback appends the text of one cell at the width it is given, which lets both Rouse
// files share this layout and differ only in what a cell prints.
template <typename Cell> std::string RouseBody(const RuvoMorvikDomain& d, Cell cell)
{
    std::string s;
    AppendSurferRows(s, d.nx, d.ny, 13, cell);
    return s;
}

bool WriteRouse(const RuvoMorvikDomain& d, const RuvoMorvikGrid& r)
{
    Range all;
    // Fed by land cells alone, so the 200 printed for the sea does not enter the header: land
    // values 1.5 and 3 give 0 to 3. A land cell that itself holds 200 does count.
    Range land;
    for (int j = 1; j <= d.ny; ++j)
    {
        for (int i = 1; i <= d.nx; ++i)
        {
            all.Take(r[i][j]);
            if (d.depth[i][j] < 0.0f)
            {
                land.Take(r[i][j]);
            }
        }
    }
    const auto value = [&r](std::string& s, int i, int j, int width)
    { AppendFixedWidth(s, r[i][j], 4, width); };
    const auto landValue = [&d, &r](std::string& s, int i, int j, int width)
    {
        if (d.depth[i][j] < 0.0f)
        {
            AppendFixedWidth(s, r[i][j], 4, width);
        }
        else
        {
            AppendRightAligned(s, "200", width);
        }
    };
    // Each result is kept before the two are combined, so the land file is still attempted when
    // the first one fails; joining the calls with && would skip it.
    const bool a = WriteWholeFile(d.bathyFolder + "OUT-ROUSE_NUMBER_MINIMUM.grd",
                                  RouseHeader(d, all) + RouseBody(d, value), false);
    const bool b = WriteWholeFile(d.bathyFolder + "OUT-ROUSE_NUMBER_MINIMUM_LAND.grd",
                                  RouseHeader(d, land) + RouseBody(d, landValue), false);
    return a && b;
}

// Extremes in the order they are written; the Rouse grids come after the
// drag maximum.
struct EndGrid
{
    F code;
    // A pointer to member, so that one constant table serves every domain; WriteGrids binds it to
    // the record at hand.
    RuvoMorvikGrid RuvoMorvikDomain::*grid;
};
constexpr EndGrid kBeforeRouse[] = {
    {F::EtaMax, &RuvoMorvikDomain::etaMax},
    {F::EtaMin, &RuvoMorvikDomain::etaMin},
    {F::TimeMaxWave, &RuvoMorvikDomain::maxWaveTime},
    {F::TimeFirstWave, &RuvoMorvikDomain::firstWaveTime},
    {F::FlowDepthMax, &RuvoMorvikDomain::flowDepthMax},
    {F::CurMaxAngle, &RuvoMorvikDomain::curMaxAngle},
    {F::CurMax, &RuvoMorvikDomain::curMax},
    {F::Froude2Max, &RuvoMorvikDomain::froude2Max},
    {F::Froude2U, &RuvoMorvikDomain::froude2U},
    {F::Froude2V, &RuvoMorvikDomain::froude2V},
    {F::CurAtFroude2Max, &RuvoMorvikDomain::curAtFroude2Max},
    {F::DepthAtFroude2Max, &RuvoMorvikDomain::depthAtFroude2Max},
    {F::TimeAtFroude2Max, &RuvoMorvikDomain::timeAtFroude2Max},
    {F::DepthAtCurMax, &RuvoMorvikDomain::curMaxDepth},
    {F::TimeAtCurMax, &RuvoMorvikDomain::curMaxTime},
    {F::FroudeMax, &RuvoMorvikDomain::froudeMax},
    {F::DragMax, &RuvoMorvikDomain::dragMax},
};
// The land entries name the same grids as their whole-domain counterparts, so the field code alone
// tells WriteFieldGrid which of the two files is meant.
constexpr EndGrid kAfterRouse[] = {
    {F::MMax, &RuvoMorvikDomain::mMax},
    {F::NMax, &RuvoMorvikDomain::nMax},
    {F::DisFluxMax, &RuvoMorvikDomain::disFluxMax},
    {F::DisFluxMaxAngle, &RuvoMorvikDomain::disFluxAngle},
    {F::MomentumFluxMax, &RuvoMorvikDomain::momentumFluxMax},
    {F::DisFluxMaxLand, &RuvoMorvikDomain::disFluxMax},
    {F::DisFluxMaxAngleLand, &RuvoMorvikDomain::disFluxAngle},
    {F::CurMaxLand, &RuvoMorvikDomain::curMax},
    {F::CurMaxAngleLand, &RuvoMorvikDomain::curMaxAngle},
    {F::MomentumFluxMaxLand, &RuvoMorvikDomain::momentumFluxMax},
    {F::EtaMinDrySeaBorder, &RuvoMorvikDomain::etaMin},
};

void WriteGrids(const RuvoSimulationOptions& options, const RuvoMorvikDomain& record, int k,
                const EndGrid* first, const EndGrid* last)
{
    for (const EndGrid* g = first; g != last; ++g)
    {
        WriteFieldGrid(options, nullptr, record, record.*(g->grid), g->code, 0.0, 0, k);
    }
}

// The largest flow depth on land, 0 at sea.
bool WriteLandFlowDepth(const RuvoSimulationOptions& options, const RuvoMorvikDomain& record, int k)
{
    RuvoMorvikGrid land;
    // Without memory for the temporary grid only this file is given up: the failure is reported
    // under its name and the caller carries on with the gauge results.
    if (!RuvoMorvikGrid::AllocateAll({&land}, record.nx, record.ny, options.threads))
    {
        ReportWriteFailure(record.bathyFolder + FieldGridName(F::FlowDepthMaxLand), "out of memory");
        return false;
    }
    for (int i = 1; i <= record.nx; ++i)
    {
        for (int j = 1; j <= record.ny; ++j)
        {
            // Depth -2 with a largest flow depth of 1.5 gives 1.5; depth 10 gives 0. A depth of
            // exactly 0 counts as sea.
            land[i][j] = record.depth[i][j] < 0.0f ? record.flowDepthMax[i][j] : 0.0f;
        }
    }
    return WriteFieldGrid(options, nullptr, record, land, F::FlowDepthMaxLand, 0.0, 0, k);
}
} // namespace

// Derives the smallest Rouse number from the largest current, since the current is in the divisor.
// False means that the temporary grid or either file failed.
bool WriteRouseGrids(const RuvoMorvikDomain& record)
{
    RuvoMorvikGrid r;
    if (!RuvoMorvikGrid::AllocateAll({&r}, record.nx, record.ny, 1))
    {
        ReportWriteFailure(record.bathyFolder + "OUT-ROUSE_NUMBER_MINIMUM.grd", "out of memory");
        return false;
    }
    // The sediment values were read from the run's sediment file when the run
    // began, and a run does not start without them.
    const RuvoMorvikGrid& w = record.sediment;
    for (int j = 1; j <= record.ny; ++j)
    {
        for (int i = 1; i <= record.nx; ++i)
        {
            const float c = record.curMax[i][j];
            // Currents up to 0.001 in size take the fixed 200, which also keeps c = -0.001 from
            // making the divisor zero. Otherwise a sediment value of 0.05 and a current of 0.499
            // give 0.05 / 0.5 = 0.1.
            r[i][j] = std::fabs(c) <= 0.001f ? kNoRouse : static_cast<float>(w[i][j] / (c + 0.001));
        }
    }
    return WriteRouse(record, r);
}

void WriteEndOfRunOutput(const RuvoSimulationOptions& options, RuvoMorvikDomain& record, int domainIndex)
{
    record.etaOutputCount = 0;
    WriteGrids(options, record, domainIndex, std::begin(kBeforeRouse), std::end(kBeforeRouse));
    if (options.sedimentAnalysisOn)
    {
        WriteRouseGrids(record);
    }
    // Runs whether or not the Rouse grids were written, as their result is not a condition for the
    // rest.
    WriteGrids(options, record, domainIndex, std::begin(kAfterRouse), std::end(kAfterRouse));
    WriteLandFlowDepth(options, record, domainIndex);
    WriteGaugeResults(record.gaugePath, record.bathyFolder + "OUT-TIME-HISTORIES_ETA.dat",
                      record.bathyFolder + "OUT-SUMMARY-RESULT.dat");
}
} // namespace RuvoMorvik

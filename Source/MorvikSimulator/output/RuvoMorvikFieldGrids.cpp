/*
 * Turns engine grids into output files: each cell passes a rule chosen by the field code, and the
 * results land in one flat array with its extremes. WriteFieldGrid drives this: it fills the
 * values, then picks the file name and the format. End-of-run fields get one file each, while the
 * water level gets a file or a NetCDF record per output time. Only the water level written as a
 * grid file goes on to the live display.
 */
#include "RuvoMorvikFieldGrids.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoGridProps.h"
#include "RuvoMorvikNetCDF.h"
#include "RuvoMorvikOutputSchedule.h"
#include "RuvoMorvikOutputText.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <utility>

namespace RuvoMorvik
{
namespace
{
// Indexed by field code, so the order must follow the values of RuvoMorvikField. Slot 0 is null
// because Eta has no fixed name.
constexpr const char* kFieldNames[] = {
    nullptr,
    "OUT-ETA-MAX",
    "OUT-ETA-MIN",
    "OUT-TIME-MAX-WAVE",
    "OUT-TIME-FIRST-WAVE",
    "OUT-FLOWDEPTHMAX",
    "OUT-CURMAX-ANGLE",
    "OUT-CURMAX",
    "OUT-FR2MAX",
    "OUT-FLOWDEPTHMAXLAND",
    "OUT-CURatFR2max",
    "OUT-FDatFR2max",
    "OUT-timeatFr2max",
    "OUT-FD@curmax",
    "OUT-time@curmax",
    "OUT-FR2U",
    "OUT-FR2V",
    "OUT-FRMAX",
    "OUT-FDRAG_MAX",
    "OUT-M-MAX",
    "OUT-N-MAX",
    "OUT-MN-DISFLUX-MAX",
    "OUT-MN-DISFLUX-MAX-ANGLE",
    "OUT-MN-MOMENTUM-FLUX",
    "OUT-MN-DISFLUX-MAX_LAND",
    "OUT-MN-DISFLUX-MAX-ANGLE_LAND",
    "OUT-CUR-MAX_LAND",
    "OUT-CURMAX-ANGLE_LAND",
    "OUT-MN-MOMENTUM-FLUX_LAND",
    "OUT-ETA-MIN-DRY-SEA-BORDER",
};
constexpr int kFieldCount = static_cast<int>(sizeof kFieldNames / sizeof kFieldNames[0]);

enum class CellRule
{
    Value,
    LandOnly,
    DrySeaBorder
};

// Codes not listed here, Eta among them, are written unchanged.
CellRule RuleOf(RuvoMorvikField code)
{
    switch (code)
    {
    case RuvoMorvikField::DisFluxMaxLand:
    case RuvoMorvikField::DisFluxMaxAngleLand:
    case RuvoMorvikField::CurMaxLand:
    case RuvoMorvikField::CurMaxAngleLand:
    case RuvoMorvikField::MomentumFluxMaxLand:
        return CellRule::LandOnly;
    case RuvoMorvikField::EtaMinDrySeaBorder:
        return CellRule::DrySeaBorder;
    default:
        return CellRule::Value;
    }
}

// a is the field, b the still-water depth (positive at sea).
inline float CellValue(CellRule rule, float a, float b)
{
    switch (rule)
    {
    case CellRule::LandOnly:
        // At depth 12 the cell gives 0; at depth -2 a field value of 0.7 stays 0.7. A depth of
        // exactly 0 passes as land here, but as sea in the next case.
        return b > 0.0f ? 0.0f : a;
    // The result is a flag, not a level: depth 5 with a lowest level of -5 sums to 0 and gives 1,
    // while -4.5 leaves 0.5 and gives 0.
    case CellRule::DrySeaBorder:
        // Sea cells whose lowest level came down to the sea floor.
        return b >= 0.0f && std::fabs(b + a) <= 0.001 ? 1.0f : 0.0f;
    default:
        return a;
    }
}

bool WriteGridFile(const RuvoSimulationOptions& options, const RuvoMorvikDomain& d,
                   const RuvoMorvikFieldValues& f, const std::string& base)
{
    const int code =
        RuvoUtility::WriteGrid(f.values.data(), GridHeader(d, f.minimum, f.maximum), base, options.saveType);
    if (code != OK)
    {
        ReportWriteFailure(base + RuvoUtility::GridFileSuffix(options.saveType),
                           RuvoUtility::GetErrorMessage(code));
        return false;
    }
    return true;
}

// The engine's team size: the run option, 0 for the OpenMP default. Kept
// here so that this library needs only the engine's headers, and the engine
// can link it.
int TeamOf(int threads)
{
    return threads > 0 ? threads : omp_get_max_threads();
}

std::string TimeName(double t)
{
    char digits[32];
    // The six digits are a minimum: 90 seconds give t000090, and a longer number widens the name.
    std::snprintf(digits, sizeof digits, "t%06d", WholeSeconds(t));
    return digits;
}
} // namespace

const char* FieldGridName(RuvoMorvikField code)
{
    // Null comes back both for Eta and for a code outside the table, so callers must test before
    // building a string from it.
    const int index = static_cast<int>(code);
    return index >= 0 && index < kFieldCount ? kFieldNames[index] : nullptr;
}

RuvoMorvikFieldValues FillFieldValues(const RuvoMorvikDomain& domain, const RuvoMorvikGrid& a,
                                      RuvoMorvikField code, int threads)
{
    const int nx = domain.nx;
    const int ny = domain.ny;
    const CellRule rule = RuleOf(code);
    const RuvoMorvikGrid& b = domain.depth;
    RuvoMorvikFieldValues f;
    f.values.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0.0f);
    float* out = f.values.data();
    // Each extreme starts at the opposite end of the range, so the first cell replaces both.
    double maximum = std::numeric_limits<double>::lowest();
    double minimum = std::numeric_limits<double>::max();
    // clang-format off
#pragma omp parallel for num_threads(TeamOf(threads)) schedule(static) \
    reduction(max : maximum) reduction(min : minimum)
    // clang-format on
    for (int j = 1; j <= ny; ++j)
    {
        // The grid is stored by column but the output by row. With nx = 4, cell i = 2, j = 3 goes
        // to index 2 * 4 + 1 = 9. Each thread writes whole rows of its own, so the array needs no
        // locking.
        float* row = out + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
        for (int i = 1; i <= nx; ++i)
        {
            const float v = CellValue(rule, a[i][j], b[i][j]);
            row[i - 1] = v;
            // A NaN stays in the values but does not change the extremes, since its comparisons
            // are false.
            maximum = std::max(maximum, static_cast<double>(v));
            minimum = std::min(minimum, static_cast<double>(v));
        }
    }
    f.maximum = maximum;
    f.minimum = minimum;
    return f;
}

bool WriteFieldGrid(const RuvoSimulationOptions& options, RuvoRealTimeDisplayI* display,
                    const RuvoMorvikDomain& d, const RuvoMorvikGrid& a, RuvoMorvikField code, double t,
                    int record, int domainIndex)
{
    // Runs before FieldGridName is used, whose null for an unknown code could not be joined to the
    // folder.
    if (static_cast<int>(code) < 0 || static_cast<int>(code) >= kFieldCount)
    {
        return false;
    }
    RuvoMorvikFieldValues f = FillFieldValues(d, a, code, options.threads);
    const bool netCDF = options.saveType == RuvoSaveFileType::NetCDF;
    if (code != RuvoMorvikField::Eta)
    {
        const std::string base = d.bathyFolder + FieldGridName(code);
        if (netCDF)
        {
            // Record 0 makes the file anew, with 0 as its only time.
            return WriteNetCDFRecord(f.values.data(), base + ".nc", 0.0, d.xMin, d.xMax, d.yMin, d.yMax, d.nx,
                                     d.ny, 0);
        }
        return WriteGridFile(options, d, f, base);
    }
    // Only Eta gets here. Its record numbers must begin at 0, the record that creates the file;
    // later ones append to it.
    if (netCDF)
    {
        return WriteNetCDFRecord(f.values.data(), d.bathyFolder + "NETCDF_H.nc", t, d.xMin, d.xMax, d.yMin,
                                 d.yMax, d.nx, d.ny, record);
    }
    const bool written = WriteGridFile(options, d, f, d.bathyFolder + TimeName(t));
    // The live view shows the level even when its file could not be written.
    if (display != nullptr)
    {
        // The move empties f.values, so it has to come after the file is written.
        display->Display(domainIndex, std::move(f.values), RuvoOutputKinds::Eta);
    }
    return written;
}
} // namespace RuvoMorvik

/*
 * Derives grids such as velocity or momentum flux from a record's fluxes and face depths and
 * writes each to its own file. WriteSnapshots selects the table rows of the requested kind and
 * hands them to one of three writers, chosen by saveType. A writer handles one quantity at a time:
 * FillQuantity computes the grid through QuantityValue, and the Surfer forms then settle the final
 * values before FindRange takes the header's range from them. A file that fails does not stop the
 * ones after it.
 */
#include "RuvoMorvikSnapshots.h"

#include "RuvoGridFiles.h"
#include "RuvoMorvikNetCDF.h"
#include "RuvoMorvikOutputSchedule.h"
#include "RuvoMorvikOutputText.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace RuvoMorvik
{
namespace
{
enum class Quantity
{
    Froude2,
    Rouse,
    Momentum,
    FluxX,
    FluxY,
    VelocityX,
    VelocityY,
    CurrentSpeed,
    CurrentDirection,
};

// Ties a quantity to its file names in the three formats. The binary and text prefixes are
// separate because some differ in case, as "Ro" and "ro" do.
struct QuantityFiles
{
    Quantity quantity;
    const char* netCDFName;
    const char* binaryPrefix; // null: no binary file of this quantity
    const char* textPrefix;
    int textWidth; // field width of the values after the first of a line
};

// Files are written in the order of these rows. A quantity without a row here is never written.
constexpr QuantityFiles kQuantities[] = {
    {Quantity::Froude2, "NETCDF_D.nc", "d", "d", 15},
    {Quantity::Rouse, "NETCDF_Ro.nc", "Ro", "ro", 13},
    {Quantity::Momentum, "NETCDF_Momentum.nc", "Momentum", "momentum", 13},
    {Quantity::FluxX, "NETCDF_M.nc", "m", "m", 13},
    {Quantity::FluxY, "NETCDF_N.nc", "n", "n", 13},
    {Quantity::VelocityX, "NETCDF_U.nc", "u", "u", 15},
    {Quantity::VelocityY, "NETCDF_V.nc", "v", "v", 15},
    {Quantity::CurrentSpeed, "NETCDF_CUR.nc", nullptr, "cur", 15},
    {Quantity::CurrentDirection, "NETCDF_ANG.nc", nullptr, "ang", 15},
};

bool BelongsTo(Quantity q, RuvoMorvikSnapshot kind)
{
    switch (kind)
    {
    case RuvoMorvikSnapshot::Froude:
        return q == Quantity::Froude2 || q == Quantity::Rouse || q == Quantity::Momentum;
    case RuvoMorvikSnapshot::Flux:
        return q == Quantity::FluxX || q == Quantity::FluxY;
    case RuvoMorvikSnapshot::Velocity:
        return q == Quantity::VelocityX || q == Quantity::VelocityY || q == Quantity::CurrentSpeed ||
               q == Quantity::CurrentDirection;
    }
    return false;
}

// The text files test wet faces against a smaller depth than the NetCDF and
// binary files; the files that users compare were always made this way.
struct Form
{
    double wetDepth;
    double flowThreshold; // of the direction
};
// A face depth of 0.0005 is dry in the exact form but wet in the text form: a flux of 0.0001 there
// gives velocity 0 in a NetCDF file and 0.2 in a text file.
constexpr Form kExactForm{0.001, 0.0001};
constexpr Form kTextForm{0.00001, 0.00001};

constexpr double kSnapshotGravity = 9.8;
constexpr double kMomentumDepth = 0.01;
constexpr float kBinaryZero = 0.0001f;

// The inputs at one node: each flux with the depth of its own face, and the Rouse number.
struct CellState
{
    float m, n, dM, dN, rouse;
};

// `written` is false where the quantity's condition fails: the value is 0
// then, and the text files write the momentum flux there as a bare "0".
float QuantityValue(Quantity q, const CellState& c, const Form& form, bool& written)
{
    written = true;
    const bool wetM = c.dM > form.wetDepth;
    const bool wetN = c.dN > form.wetDepth;
    switch (q)
    {
    case Quantity::Froude2:
    {
        // Both faces must be wet, since each flux is divided by its own depth below.
        if (!wetM || !wetN)
        {
            return 0.0f;
        }
        const float u = c.m / c.dM;
        const float v = c.n / c.dN;
        // The depth in the divisor is that of the M face alone. With m = 4, dM = 2 and n = 0 over
        // a wet N face, u is 2 and the result is 4 / (2 * 9.8), about 0.204.
        return static_cast<float>((u * u + v * v) / (c.dM * kSnapshotGravity));
    }
    case Quantity::Rouse:
        return c.rouse;
    case Quantity::Momentum:
    {
        // Uses its own depth limit instead of form.wetDepth, so the wet test is the same in all
        // formats. This is the one case that can clear `written`.
        written = std::fabs(c.dM) > kMomentumDepth && std::fabs(c.dN) > kMomentumDepth;
        return written ? static_cast<float>(MomentumFlux(c.m, c.n, c.dM, c.dN)) : 0.0f;
    }
    case Quantity::FluxX:
        return c.m;
    case Quantity::FluxY:
        return c.n;
    case Quantity::VelocityX:
        return wetM ? c.m / c.dM : 0.0f;
    case Quantity::VelocityY:
        return wetN ? c.n / c.dN : 0.0f;
    case Quantity::CurrentSpeed:
        return wetM && wetN ? CurrentSpeed(c.m, c.n, c.dM, c.dN) : 0.0f;
    case Quantity::CurrentDirection:
        // No depth test applies here; the flux threshold alone decides whether there is a
        // direction.
        return static_cast<float>(FlowDirection(c.m, c.n, form.flowThreshold));
    }
    return 0.0f;
}

struct SnapshotValues
{
    std::vector<float> values;          // buffer order: row after row from yMin
    std::vector<unsigned char> written; // per value, for the text files
    float minimum = 0.0f;
    float maximum = 0.0f;
};

SnapshotValues FillQuantity(const RuvoMorvikDomain& d, Quantity q, const Form& form)
{
    constexpr int next = RuvoMorvikDomain::kNext;
    const auto nx = static_cast<std::size_t>(d.nx);
    const std::size_t count = nx * static_cast<std::size_t>(d.ny);
    SnapshotValues s;
    s.values.resize(count);
    s.written.resize(count);
    // Down each column, where the grids are contiguous; the buffer is in rows.
    for (int i = 1; i <= d.nx; ++i)
    {
        // Node (i, j) lies at (j - 1) * nx + (i - 1). With nx = 4, column i = 2 starts at 1 and
        // goes on to 5, 9 and so on.
        std::size_t k = static_cast<std::size_t>(i - 1);
        for (int j = 1; j <= d.ny; ++j, k += nx)
        {
            const CellState c{d.fluxM[next][i][j], d.fluxN[next][i][j], d.depthM[i][j], d.depthN[i][j],
                              d.rouse[i][j]};
            bool written = true;
            s.values[k] = QuantityValue(q, c, form, written);
            s.written[k] = written ? 1 : 0;
        }
    }
    return s;
}

void FindRange(SnapshotValues& s)
{
    // For an empty grid minmax_element returns the end iterator, which must not be dereferenced;
    // the range then stays 0 to 0.
    if (s.values.empty())
    {
        return;
    }
    const auto [lo, hi] = std::minmax_element(s.values.begin(), s.values.end());
    s.minimum = *lo;
    s.maximum = *hi;
}

bool WriteBinary(const RuvoMorvikDomain& d, SnapshotValues& s, const std::string& path)
{
    for (float& v : s.values)
    {
        // Done before FindRange so that the header's range matches the values stored: 0.00005
        // becomes 0, while 0.0001f itself is kept.
        if (std::fabs(v) < kBinaryZero)
        {
            v = 0.0f;
        }
    }
    FindRange(s);
    std::string bytes;
    // A refused header returns before the file is opened, so an existing file of that name stays
    // as it was.
    if (!RuvoUtility::AppendGRDBinaryHeader(bytes, GridHeader(d, s.minimum, s.maximum)))
    {
        ReportWriteFailure(path, "grid too large for a Surfer binary file");
        return false;
    }
    // The values go out as raw floats in the machine's byte order, already in rows from yMin.
    bytes.append(reinterpret_cast<const char*>(s.values.data()), sizeof(float) * s.values.size());
    return WriteWholeFile(path, bytes, false);
}

std::string SurferText(const RuvoMorvikDomain& d, SnapshotValues& s, int width)
{
    for (std::size_t k = 0; k < s.values.size(); ++k)
    {
        if (!s.written[k])
        {
            s.values[k] = 0.0f;
        }
    }
    FindRange(s);
    std::string out;
    // An estimate that spares reallocations: room for the header, then a full field and a
    // separator per value. Longer text still fits, as the string grows.
    out.reserve(128 + s.values.size() * static_cast<std::size_t>(width + 1));
    RuvoUtility::AppendGRDTextHeader(out, GridHeader(d, s.minimum, s.maximum), 7, 7);
    const auto nx = static_cast<std::size_t>(d.nx);
    AppendSurferRows(out, d.nx, d.ny, width,
                     [&s, nx](std::string& text, int i, int j, int fieldWidth)
                     {
                         // i and j count from 1, the buffer from 0: with nx = 4, node (2, 3) is
                         // element 2 * 4 + 1 = 9.
                         const std::size_t k =
                             static_cast<std::size_t>(j - 1) * nx + static_cast<std::size_t>(i - 1);
                         if (s.written[k])
                         {
                             AppendFixedWidth(text, s.values[k], 7, fieldWidth);
                         }
                         else
                         {
                             AppendRightAligned(text, "0", fieldWidth);
                         }
                     });
    return out;
}

bool WriteNetCDFSnapshots(const RuvoMorvikDomain& d, const std::vector<const QuantityFiles*>& files, double t,
                          int record)
{
    bool ok = true;
    for (const QuantityFiles* f : files)
    {
        const SnapshotValues s = FillQuantity(d, f->quantity, kExactForm);
        // The call stands to the left of &&, so it runs even when `ok` is already false; with the
        // operands swapped, one failure would skip the remaining files.
        ok = WriteNetCDFRecord(s.values.data(), d.bathyFolder + f->netCDFName, t, d.xMin, d.xMax, d.yMin,
                               d.yMax, d.nx, d.ny, record) &&
             ok;
    }
    return ok;
}

bool WriteBinarySnapshots(const RuvoMorvikDomain& d, const std::vector<const QuantityFiles*>& files,
                          int seconds)
{
    bool ok = true;
    for (const QuantityFiles* f : files)
    {
        // A quantity without a binary form is passed over and does not count as a failure.
        if (f->binaryPrefix == nullptr)
        {
            continue;
        }
        SnapshotValues s = FillQuantity(d, f->quantity, kExactForm);
        ok = WriteBinary(d, s, d.bathyFolder + MakeSnapshotName(f->binaryPrefix, seconds, "_bin.grd")) && ok;
    }
    return ok;
}

bool WriteTextSnapshots(const RuvoMorvikDomain& d, const std::vector<const QuantityFiles*>& files,
                        int seconds)
{
    bool ok = true;
    for (const QuantityFiles* f : files)
    {
        SnapshotValues s = FillQuantity(d, f->quantity, kTextForm);
        const std::string text = SurferText(d, s, f->textWidth);
        ok = WriteWholeFile(d.bathyFolder + MakeSnapshotName(f->textPrefix, seconds, ".grd"), text, false) &&
             ok;
    }
    return ok;
}
} // namespace

std::string MakeSnapshotName(const std::string& prefix, int number, const std::string& suffix)
{
    char digits[32];
    // Zero-padded to six digits, so 75 gives "t000075"; longer numbers are written in full, and
    // the buffer holds any int.
    std::snprintf(digits, sizeof digits, "t%06d", number);
    return prefix + digits + suffix;
}

double FlowDirection(double m, double n, double threshold)
{
    // The negated comparisons also give 0 when both components are NaN.
    if (!(std::fabs(m) > threshold) && !(std::fabs(n) > threshold))
    {
        return 0.0;
    }
    // With the x component as first argument, the angle runs clockwise from +y: (1, 0) gives 90,
    // and (-1, 0) gives -90, which becomes 270.
    const double degrees = std::atan2(m, n) * 180.0 / std::acos(-1.0);
    const double bearing = degrees < 0.0 ? degrees + 360.0 : degrees;
    // A tiny negative angle plus 360 can round to exactly 360, which has to become 0 to stay
    // inside the half-open range.
    return bearing >= 360.0 ? 0.0 : bearing;
}

float CurrentSpeed(float m, float n, float dM, float dN)
{
    const float u = m / dM;
    const float v = n / dN;
    return std::sqrt(u * u + v * v);
}

// Takes the root of (m^2 / dM)^2 + (n^2 / dN)^2: m = 2, dM = 4 and n = 0 give the root of 16 / 16,
// which is 1.
double MomentumFlux(float m, float n, float dM, float dN)
{
    const double m2 = static_cast<double>(m) * m;
    const double n2 = static_cast<double>(n) * n;
    const double dM2 = static_cast<double>(dM) * dM;
    const double dN2 = static_cast<double>(dN) * dN;
    return std::sqrt(m2 * m2 / dM2 + n2 * n2 / dN2);
}

bool WriteSnapshots(const RuvoSimulationOptions& options, const RuvoMorvikDomain& domain,
                    RuvoMorvikSnapshot kind, double t, int record)
{
    std::vector<const QuantityFiles*> files;
    for (const QuantityFiles& f : kQuantities)
    {
        // Rouse numbers are written only when the sediment analysis is on, even though their kind
        // is enabled.
        if (BelongsTo(f.quantity, kind) && (f.quantity != Quantity::Rouse || options.sedimentAnalysisOn))
        {
            files.push_back(&f);
        }
    }
    const int seconds = WholeSeconds(t);
    // NetCDF files store t itself and need the record index; the Surfer files carry the time only
    // in their names. Any other saveType falls to the text form.
    switch (options.saveType)
    {
    case RuvoSaveFileType::NetCDF:
        return WriteNetCDFSnapshots(domain, files, t, record);
    case RuvoSaveFileType::GRD_Binary:
        return WriteBinarySnapshots(domain, files, seconds);
    default:
        return WriteTextSnapshots(domain, files, seconds);
    }
}
} // namespace RuvoMorvik

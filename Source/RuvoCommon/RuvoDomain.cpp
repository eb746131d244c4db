/*
 * Turns a bathymetry path into a ready domain: the path is split into folder and file name, the
 * grid header is read, and cell sizes in metres and a suggested time step are derived from it.
 * Both the path constructor and SetBathyPath run these steps, so the derived values follow the
 * path. A separate check compares the resolved folders of a domain list.
 */
#include "RuvoDomain.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoInputFault.h"
#include "RuvoPaths.h"
#include "RuvoPhysics.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace
{
// The folder as the system resolves it, so that two spellings of one folder compare equal.
std::string ResolvedFolder(const std::string& folder)
{
    // The error_code overload reports a failure here instead of throwing; the folder is then
    // compared as spelled.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::weakly_canonical(RuvoUtility::OsPath(folder), error);
    return error ? RuvoUtility::OsPath(folder) : path.lexically_normal().string();
}

// Central angle (radians) of two points whose haversine term is a.
double HaversineAngle(double a)
{
    // Grows from 0 at a = 0 to pi, opposite points on the sphere, at a = 1.
    return 2.0 * std::atan2(std::sqrt(a), std::sqrt(1.0 - a));
}

double SquaredSine(double x)
{
    const double s = std::sin(x);
    return s * s;
}

double SquaredCosine(double x)
{
    const double c = std::cos(x);
    return c * c;
}
} // namespace

RuvoDomain::RuvoDomain(const std::string& bathymetryPath) : bathyPath(bathymetryPath)
{
    SplitBathyPath();
    LoadBathymetry();
}

RuvoDomain::RuvoDomain(const std::string& bathymetryPath, const std::string& gauge)
    : RuvoDomain(bathymetryPath)
{
    SetGaugePath(gauge);
}

void RuvoDomain::SplitBathyPath()
{
    const std::int64_t p = RuvoUtility::FindLastSeparator(bathyPath);
    // The separator stays with the folder: in "a/b.grd" it is at index 1, so cut is 2, giving "a/"
    // and "b.grd".
    const std::size_t cut = static_cast<std::size_t>(p + 1);
    bathyFileName = bathyPath.substr(cut);
    bathyFolder = bathyPath.substr(0, cut);
}

void RuvoDomain::LoadBathymetry()
{
    // The domain reports a fault itself, with the reader's reason.
    const RuvoUtility::RuvoInputScope scope(bathyPath);
    const int code = RuvoUtility::ReadGridHeader(gridProps, bathyPath);
    // A failed read is only printed; no code reaches the caller, and the metrics below use
    // whatever gridProps holds.
    if (code != OK)
    {
        std::fprintf(stderr, "Error Reading File %s, Error: %s\n", bathyPath.c_str(),
                     scope.Reason(code).c_str());
    }

    using RuvoPhysics::kDegToRad;
    using RuvoPhysics::kEarthRadius;
    const RuvoUtility::RuvoGridProps& g = gridProps;

    // The gap counts wrap for an empty grid on purpose: the metrics then come
    // out tiny or infinite rather than stopping the program.
    const std::uint32_t columnGaps = g.nx - 1u;
    const std::uint32_t rowGaps = g.ny - 1u;

    const double midLatitude = (g.yMin + g.yMax) / 2.0;
    // Both ends lie on the middle latitude, so only the longitude term of the haversine remains.
    // At 60 degrees the squared cosine is 0.25, which makes a small span about half as wide as at
    // the equator.
    const double ax =
        SquaredCosine(midLatitude * kDegToRad) * SquaredSine((g.xMax - g.xMin) * kDegToRad / 2.0);
    dxMeters = HaversineAngle(ax) * kEarthRadius / static_cast<double>(columnGaps);

    const double ay = SquaredSine((g.yMax - g.yMin) * kDegToRad / 2.0);
    dyMeters = HaversineAngle(ay) * kEarthRadius / static_cast<double>(rowGaps);

    // The square root of gravity times depth is the long-wave speed, with zMax taken as the
    // greatest depth. The step is half the time such a wave needs to cross an average cell: 1000 m
    // at 200 m/s gives 2.5 s.
    const double waveSpeedSquared = static_cast<double>(RuvoPhysics::kGravity * g.zMax);
    suggestedDt = ((dxMeters + dyMeters) / 2.0) / (2.0 * std::sqrt(waveSpeedSquared));
}

void RuvoDomain::SetBathyPath(const std::string& path)
{
    bathyPath = path;
    SplitBathyPath();
    LoadBathymetry();
}

void RuvoDomain::SetGaugePath(const std::string& path)
{
    // An empty path removes the gauge.
    hasGauge = !path.empty();
    gaugePath = path;
    gaugeFileName = RuvoUtility::GetFileName(path);
}

namespace RuvoUtility
{
int CheckDomainFolders(const std::vector<RuvoDomain>& domains, const char* engine)
{
    std::vector<std::string> folders;
    for (const RuvoDomain& domain : domains)
    {
        folders.push_back(ResolvedFolder(domain.bathyFolder));
    }
    for (std::size_t a = 0; a < folders.size(); ++a)
    {
        // Starting at a + 1 compares each pair once and no folder with itself.
        for (std::size_t b = a + 1; b < folders.size(); ++b)
        {
            if (folders[a] == folders[b])
            {
                std::fprintf(stderr,
                             "%s: domains %zu and %zu lie in the same folder %s; their output files "
                             "would overwrite each other. Put each domain's bathymetry in its own folder.\n",
                             engine, a, b, domains[a].bathyFolder.c_str());
                return Domains_Not_Descending;
            }
        }
    }
    return OK;
}
} // namespace RuvoUtility

/*
 * Works out how long a step a domain can take and reports the domains whose step is longer. Deeper
 * water and narrower cells both shorten the limit, which is why two of the helpers search a domain
 * for those extremes. ReportUnstableSteps compares the finished records and words each refusal
 * through UnstableStepText.
 */
#include "RuvoStepStability.h"

#include "RuvoError.h"
#include "RuvoPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace RuvoUtility
{
double LeapfrogStepLimit(double hMax, double dx, double dy)
{
    if (!(hMax > 0.0))
    {
        return std::numeric_limits<double>::infinity();
    }
    const double speed = std::sqrt(static_cast<double>(RuvoPhysics::kGravity) * hMax);
    // On cells of 100 by 100 m with waves at 100 m/s this gives 70.7 / 100, about 0.71 s.
    return 1.0 / (speed * std::sqrt(1.0 / (dx * dx) + 1.0 / (dy * dy)));
}

double NarrowestSchemeCell(const RuvoGridProps& p, bool spherical, double dxMeters)
{
    if (!spherical)
    {
        return dxMeters;
    }
    const double s = (p.xMax - p.xMin) / p.nx;
    // Rows are centred half a row above the latitude that scales them.
    double narrowest = 1.0;
    // With yMin 59.5 and s 1, rows 0 and 1 lie at 59 and 60 degrees, and the smaller cosine, 0.5,
    // is kept.
    for (std::uint32_t r = 0; r < p.ny; ++r)
    {
        const double c = std::cos((p.yMin + (static_cast<double>(r) - 0.5) * s) * RuvoPhysics::kDegToRad);
        narrowest = std::min(narrowest, c);
    }
    return narrowest * RuvoPhysics::kEarthRadius * s * RuvoPhysics::kDegToRad;
}

double DeepestWater(const float* depths, std::size_t count)
{
    double deepest = 0.0;
    for (std::size_t k = 0; k < count; ++k)
    {
        deepest = std::max(deepest, static_cast<double>(depths[k]));
    }
    return deepest;
}

std::string UnstableStepText(const RuvoStepLimit& l)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "): the time step of %g s is above its stability limit of %g s; suggested time step %g s",
                  l.step, l.limit, l.suggested);
    // The file name is joined as a string, outside the fixed buffer, so a long name cannot cut the
    // numbers off.
    return "Domain " + std::to_string(l.domain) + " (" + l.file + text;
}

int ReportUnstableSteps(const std::vector<RuvoStepLimit>& limits)
{
    int code = OK;
    for (const RuvoStepLimit& l : limits)
    {
        if (IsUnstable(l))
        {
            std::fprintf(stderr, "%s.\n", UnstableStepText(l).c_str());
            code = Unstable_Time_Step;
        }
    }
    return code;
}
} // namespace RuvoUtility

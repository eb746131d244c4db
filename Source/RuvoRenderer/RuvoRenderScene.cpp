/*
 * Mirrors a list of domains held elsewhere, keeping for each its grid, bathymetry, latest snapshot
 * and place in the nesting. The caller edits the list first and then reports the change here by
 * index, so both sides must keep the same order. Edits to the entries end in UpdateLayout, which
 * derives one origin and scale for all from the first entry. Changed data takes a fresh number
 * from nextVersion, by which the GL backend knows what to upload.
 */
#include "RuvoRenderScene.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoInputFault.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Relief at true scale would be invisible: an ocean 4 km deep over 1000 km is
// a 0.4 % bump. This factor makes it a twenty-fifth of the view, and the
// multipliers (up to ten) a quarter.
constexpr double kVerticalExaggeration = 10.0;

double Width(const RuvoUtility::RuvoGridProps& g)
{
    return g.xMax - g.xMin;
}

double Height(const RuvoUtility::RuvoGridProps& g)
{
    return g.yMax - g.yMin;
}
} // namespace

// Loads nothing: entries appear as Added is called for the domains, in order. Just the pointer is
// kept, so the list must stay alive until another is attached.
void RuvoRenderScene::Attach(std::vector<RuvoDomain>* list)
{
    domains = list;
    entries.clear();
    UpdateLayout();
}

bool RuvoRenderScene::Added(int index)
{
    // An index equal to Count() appends. The list must already contain the new domain, since Load
    // reads it from there.
    if (domains == nullptr || index < 0 || index > Count() || index >= static_cast<int>(domains->size()))
        return false;
    auto entry = entries.emplace(entries.begin() + index);
    Load(*entry, index);
    UpdateLayout();
    return true;
}

bool RuvoRenderScene::Removed(int index)
{
    if (!InRange(index))
        return false;
    entries.erase(entries.begin() + index);
    UpdateLayout();
    return true;
}

bool RuvoRenderScene::Changed(int index)
{
    if (domains == nullptr || !InRange(index) || index >= static_cast<int>(domains->size()))
        return false;
    RuvoSceneDomain& entry = entries[static_cast<std::size_t>(index)];
    // The old snapshot belonged to the old grid and may no longer fit its cell count.
    entry.snapshot.clear();
    entry.snapshotVersion = nextVersion++;
    Load(entry, index);
    UpdateLayout();
    return true;
}

void RuvoRenderScene::Clear()
{
    entries.clear();
    UpdateLayout();
}

bool RuvoRenderScene::SetSnapshot(int index, std::vector<float> data, RuvoRenderOptions::RuvoOutputTypes type)
{
    if (!InRange(index))
        return false;
    RuvoSceneDomain& entry = entries[static_cast<std::size_t>(index)];
    // The backend reads nx * ny values without a check of its own, so a mismatch has to be stopped
    // here. The previous snapshot then stays.
    if (data.empty() || data.size() != RuvoUtility::CellCount(entry.grid))
        return false;
    entry.snapshot = std::move(data);
    entry.snapshotType = type;
    entry.snapshotVersion = nextVersion++;
    return true;
}

void RuvoRenderScene::ClearSnapshots()
{
    for (RuvoSceneDomain& entry : entries)
    {
        // Entries without a snapshot keep their version, which spares the backend a pointless
        // comparison failure.
        if (entry.snapshot.empty())
            continue;
        entry.snapshot.clear();
        entry.snapshot.shrink_to_fit();
        entry.snapshotVersion = nextVersion++;
    }
}

void RuvoRenderScene::Load(RuvoSceneDomain& entry, int index)
{
    const RuvoDomain& domain = (*domains)[static_cast<std::size_t>(index)];
    // The domain's own grid stands in until the file is read, so a domain whose file fails still
    // has a place in the layout. The new version is taken before the read, so a failure reaches
    // the backend as well.
    entry.grid = domain.GetGridProps();
    entry.bathymetry.clear();
    entry.bathymetryVersion = nextVersion++;
    RuvoUtility::RuvoGridProps read;
    std::vector<float> values;
    // The renderer says in its own words why a domain stays blank, once; the
    // scope keeps the reader from saying it again.
    const RuvoUtility::RuvoInputScope scope(domain.GetBathyPath());
    const int code = RuvoUtility::ReadGrid(values, read, domain.GetBathyPath());
    if (code != OK || values.size() != RuvoUtility::CellCount(read) || values.empty())
    {
        const std::string reason = code != OK ? scope.Reason(code) : "the grid is empty";
        std::fprintf(stderr, "Renderer: the bathymetry of domain %d (%s) cannot be shown: %s\n", index,
                     domain.GetBathyPath().c_str(), reason.c_str());
        return;
    }
    entry.grid = read;
    entry.bathymetry = std::move(values);
}

void RuvoRenderScene::UpdateLayout()
{
    originX = 0.0;
    originY = 0.0;
    worldPerUnit = 1.0;
    verticalScale = 0.0f;
    if (entries.empty())
        return;
    const RuvoUtility::RuvoGridProps& outer = entries.front().grid;
    const double side = std::max(Width(outer), Height(outer));
    // An outermost grid without a usable extent keeps the scale of 1 and avoids a division by
    // zero.
    if (std::isfinite(side) && side > 0.0)
    {
        worldPerUnit = 1.0 / side;
        // Centre the outermost domain in the unit square.
        originX = outer.xMin - (side - Width(outer)) / 2.0;
        // An outer grid of 1000 by 500 starting at 0 has side 1000 and originY -250, so its y runs
        // from 0.25 to 0.75.
        originY = outer.yMin - (side - Height(outer)) / 2.0;
    }
    const double metresPerUnit = MetresPerGridUnit(outer);
    // World height per metre. A 1000 km side in metres gives 10 / 1000000 = 0.00001, so a depth of
    // 4 km spans 0.04.
    verticalScale = static_cast<float>(kVerticalExaggeration * worldPerUnit / metresPerUnit);

    for (int i = 0; i < Count(); ++i)
    {
        RuvoSceneDomain& entry = entries[static_cast<std::size_t>(i)];
        entry.parent = -1;
        entry.nestingLevel = 0;
        double parentArea = 0.0;
        // The parent is the smallest earlier domain that contains this one. Looking only at
        // earlier entries means the parent's level is already final when it is read below; a
        // domain listed before its container gets no parent from it.
        for (int j = 0; j < i; ++j)
        {
            const RuvoUtility::RuvoGridProps& g = entries[static_cast<std::size_t>(j)].grid;
            const double area = Width(g) * Height(g);
            if (Contains(j, i) && (entry.parent < 0 || area < parentArea))
            {
                entry.parent = j;
                parentArea = area;
            }
        }
        if (entry.parent >= 0)
            entry.nestingLevel = entries[static_cast<std::size_t>(entry.parent)].nestingLevel + 1;
    }
}

double RuvoRenderScene::MetresPerGridUnit(const RuvoUtility::RuvoGridProps& outer) const
{
    // Cartesian grids are in metres; spherical ones in degrees, whose length
    // the domain record has worked out along its rows.
    if (domains == nullptr || domains->empty())
        return 1.0;
    const RuvoDomain& first = domains->front();
    const RuvoDomainEquationType equation = first.GetEquation();
    const bool spherical =
        equation == RuvoDomainEquationType::NL_Spherical || equation == RuvoDomainEquationType::L_Spherical;
    const double metres = first.GetDxMeters();
    // The negated comparisons also catch NaN, which would pass a test written as <= 0.
    if (!spherical || !(outer.dx > 0.0) || !std::isfinite(metres) || !(metres > 0.0))
        return 1.0;
    // A spacing of 0.25 degrees that measures 25000 m gives 100000 m per degree.
    return metres / outer.dx;
}

bool RuvoRenderScene::Contains(int outer, int inner) const
{
    const RuvoUtility::RuvoGridProps& o = entries[static_cast<std::size_t>(outer)].grid;
    const RuvoUtility::RuvoGridProps& n = entries[static_cast<std::size_t>(inner)].grid;
    // Nested grids share edges up to rounding of their headers.
    const double slackX = std::max(std::abs(o.dx), 1e-9 * std::abs(Width(o)));
    // The slack is normally one cell of the outer grid; the relative term takes over when dx or dy
    // is tiny or 0.
    const double slackY = std::max(std::abs(o.dy), 1e-9 * std::abs(Height(o)));
    const bool inside = n.xMin >= o.xMin - slackX && n.xMax <= o.xMax + slackX && n.yMin >= o.yMin - slackY &&
                        n.yMax <= o.yMax + slackY;
    // Strictly smaller, so that of two grids with the same extent neither contains the other.
    const bool smaller = Width(n) * Height(n) < Width(o) * Height(o);
    return inside && smaller;
}

RuvoWorldRect RuvoRenderScene::WorldRect(int index) const
{
    if (!InRange(index))
        return {};
    const RuvoUtility::RuvoGridProps& g = At(index).grid;
    RuvoWorldRect r;
    // The origin is subtracted in double before narrowing, since large map coordinates would lose
    // their fine digits in a float.
    r.x0 = static_cast<float>((g.xMin - originX) * worldPerUnit);
    r.y0 = static_cast<float>((g.yMin - originY) * worldPerUnit);
    r.x1 = static_cast<float>((g.xMax - originX) * worldPerUnit);
    r.y1 = static_cast<float>((g.yMax - originY) * worldPerUnit);
    return r;
}

int RuvoRenderScene::NestingLevel(int index) const
{
    return InRange(index) ? At(index).nestingLevel : 0;
}

int RuvoRenderScene::Parent(int index) const
{
    return InRange(index) ? At(index).parent : -1;
}

int RuvoRenderScene::FirstChild(int index) const
{
    // A parent always has a lower index than its children, so the search can start after it.
    for (int i = index + 1; i < Count(); ++i)
        if (At(i).parent == index)
            return i;
    return -1;
}

// Takes in all deeper levels, not just direct children. Domains that cannot be drawn are left out,
// so the coarser one is not cut away beneath them.
std::vector<int> RuvoRenderScene::CoveringDomains(int index) const
{
    std::vector<int> covering;
    for (int j = index + 1; j < Count(); ++j)
        if (Contains(index, j) && At(j).Drawable())
            covering.push_back(j);
    return covering;
}

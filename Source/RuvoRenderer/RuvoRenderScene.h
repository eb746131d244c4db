#pragma once

#include "RuvoDomain.h"
#include "RuvoGridProps.h"
#include "RuvoRenderOptions.h"

#include <cstdint>
#include <vector>

// What the renderer knows of one domain: its bathymetry as read from its file
// and the latest snapshot of the run. Versions tell the GL side what changed
// since it last uploaded.
struct RuvoSceneDomain
{
    RuvoUtility::RuvoGridProps grid;
    std::vector<float> bathymetry; // nx * ny in row order; empty when unreadable
    std::vector<float> snapshot;   // nx * ny, or empty before the first one
    RuvoRenderOptions::RuvoOutputTypes snapshotType = RuvoRenderOptions::Eta;
    std::uint64_t bathymetryVersion = 0;
    std::uint64_t snapshotVersion = 0;
    int nestingLevel = 0;
    int parent = -1; // the domain that frames this one one cascade level up

    bool Drawable() const { return grid.nx > 0 && grid.ny > 0 && !bathymetry.empty(); }
    bool HasSnapshot() const { return Drawable() && !snapshot.empty(); }
};

// A rectangle in world coordinates.
struct RuvoWorldRect
{
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// The domains as the renderer sees them, in the order of the project's list,
// which is read in place by index. Horizontally the outermost domain's longer
// side spans the unit square; depths and heights are scaled by the same
// factor from metres, exaggerated so that relief shows.
class RuvoRenderScene
{
public:
    void Attach(std::vector<RuvoDomain>* domains);

    // Each returns false and changes nothing for an index out of range.
    bool Added(int index);
    bool Removed(int index);
    bool Changed(int index);
    void Clear();
    bool SetSnapshot(int index, std::vector<float> data, RuvoRenderOptions::RuvoOutputTypes type);
    void ClearSnapshots();

    int Count() const { return static_cast<int>(entries.size()); }
    const RuvoSceneDomain& At(int index) const { return entries.at(static_cast<std::size_t>(index)); }
    bool InRange(int index) const { return index >= 0 && index < Count(); }

    // Where a domain's first and last nodes lie in the world.
    RuvoWorldRect WorldRect(int index) const;
    // World z per metre of depth, height or water level before the multipliers.
    float VerticalScale() const { return verticalScale; }
    // Nesting, by containment of the grids' extents: level 0 is not inside
    // any other domain.
    int NestingLevel(int index) const;
    int Parent(int index) const;
    // The first domain directly nested in index, or -1.
    int FirstChild(int index) const;
    // Later domains that lie inside index and cover part of it; the GL side
    // skips the parent's cells under them.
    std::vector<int> CoveringDomains(int index) const;

private:
    void Load(RuvoSceneDomain& entry, int index);
    void UpdateLayout();
    bool Contains(int outer, int inner) const;
    double MetresPerGridUnit(const RuvoUtility::RuvoGridProps& outer) const;

    std::vector<RuvoDomain>* domains = nullptr;
    std::vector<RuvoSceneDomain> entries;
    std::uint64_t nextVersion = 1;
    double originX = 0.0;
    double originY = 0.0;
    double worldPerUnit = 1.0; // world units per grid unit (degree or metre)
    float verticalScale = 0.0f;
};

#pragma once

#include <cstddef>
#include <cstdint>

namespace RuvoUtility
{
// Header of one grid. Values live beside it as nx * ny floats in row order,
// row 0 at yMin. The steps are extent / count (not extent / (count - 1)).
struct RuvoGridProps
{
    std::uint32_t nx = 0;
    std::uint32_t ny = 0;
    float zMax = 0.0f;
    float zMin = 0.0f;
    double yMin = 0.0;
    double yMax = 0.0;
    double xMin = 0.0;
    double xMax = 0.0;
    double dx = 0.0;
    double dy = 0.0;
};

// The spacing of the grid file's nodes, which lie from its first bound to its
// last: where a node of one grid lies in another (a nested domain in its
// parent, a domain in the source grids) counts by these, not by the steps.
inline double NodeSpacingX(const RuvoGridProps& p)
{
    return p.nx > 1 && p.xMax != p.xMin ? (p.xMax - p.xMin) / (p.nx - 1) : p.dx;
}

inline double NodeSpacingY(const RuvoGridProps& p)
{
    return p.ny > 1 && p.yMax != p.yMin ? (p.yMax - p.yMin) / (p.ny - 1) : p.dy;
}

// How many values a grid of this header holds, counted in size_t: nx * ny of
// a large grid does not fit the 32 bits of its sides.
inline std::size_t CellCount(const RuvoGridProps& props)
{
    return static_cast<std::size_t>(props.nx) * props.ny;
}
} // namespace RuvoUtility

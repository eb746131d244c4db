#pragma once

#include "RuvoDomain.h"
#include "RuvoGridFiles.h"

#include <functional>
#include <string>
#include <vector>

// Small bathymetry grids written as Surfer text files, and the domain records
// that point at them, for the renderer's tests.
namespace RendererTestGrids
{
struct Extent
{
    double xMin, xMax, yMin, yMax;
};

// A grid of nx * ny nodes over the extent whose value at column i, row j
// (row 0 at the bottom) is depth(i, j), depth positive down.
inline std::string WriteBathymetry(const std::string& path, int nx, int ny, const Extent& e,
                                   const std::function<float(int, int)>& depth)
{
    std::vector<float> values(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    float lowest = depth(0, 0);
    float highest = lowest;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
        {
            const float v = depth(i, j);
            values[static_cast<std::size_t>(j) * nx + i] = v;
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    RuvoUtility::RuvoGridProps props;
    props.nx = static_cast<std::uint32_t>(nx);
    props.ny = static_cast<std::uint32_t>(ny);
    props.xMin = e.xMin;
    props.xMax = e.xMax;
    props.yMin = e.yMin;
    props.yMax = e.yMax;
    props.dx = (e.xMax - e.xMin) / nx;
    props.dy = (e.yMax - e.yMin) / ny;
    props.zMin = lowest;
    props.zMax = highest;
    if (RuvoUtility::WriteGRDText(values.data(), props, path) != 0)
        return {};
    return path;
}

inline RuvoDomain CartesianDomain(const std::string& path)
{
    RuvoDomain domain(path);
    domain.SetEquation(RuvoDomainEquationType::NL_Cartesian);
    return domain;
}
} // namespace RendererTestGrids

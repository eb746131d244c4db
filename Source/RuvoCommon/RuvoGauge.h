#pragma once

#include "RuvoGridProps.h"

#include <string>
#include <utility>
#include <vector>

// The gauge points of one domain: element k of both lists belongs to gauge k.
// Positions are in the grid's own coordinates (longitude and latitude for a
// geographic grid).
struct RuvoGauge
{
    std::vector<std::string> names;
    std::vector<std::pair<double, double>> positions; // (x, y)
};

namespace RuvoUtility
{
// Reads a gauge point file (white-space separated triples: a name without
// blanks, x, y) and appends its points that lie in the grid to gauges. The
// grid's bounds are inclusive and may be stored in either order.
//   0   every point was read and lies in the grid;
//   2   the file cannot be opened or read, gauges unchanged;
//   22  some points lie outside the grid: they are left out, every other
//       point is appended;
//   24  an x or y that is not a number, or a name without its x and y:
//       gauges unchanged.
[[nodiscard]] int ReadGauges(RuvoGauge& gauges, const RuvoGridProps& props, const std::string& path);
} // namespace RuvoUtility

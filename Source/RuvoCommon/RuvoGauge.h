#pragma once

#include "RuvoGridProps.h"
#include "RuvoNumberText.h"

#include <string>
#include <string_view>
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
// The points of a gauge list held in memory, in file order: blank-separated
// triples of a name without blanks, x and y. Every reader of the lists takes
// them from here and keeps its own rule for points outside its grid and for
// a list that breaks off.
class RuvoGaugeList
{
public:
    explicit RuvoGaugeList(std::string_view text) : words_(text) {}

    // The next whole point. False at the end of the list, and at a name
    // without its x and y or with one that is not a finite number: Broken()
    // is true then, and `name` is that point's name.
    template <typename T> bool Next(std::string_view& name, T& x, T& y)
    {
        if (!words_.Next(name))
        {
            return false;
        }
        broken_ = !(words_.NextNumber(x) && words_.NextNumber(y));
        return !broken_;
    }

    bool Broken() const { return broken_; }

private:
    RuvoTextTokens words_;
    bool broken_ = false;
};

// Reads a gauge point file (white-space separated triples: a name without
// blanks, x, y) and appends its points that lie in the grid to gauges. The
// grid's bounds are inclusive and may be stored in either order.
//   0   every point was read and lies in the grid;
//   2   the file cannot be opened or read, gauges unchanged;
//   17  no memory to hold the file, gauges unchanged;
//   22  some points lie outside the grid: they are left out, every other
//       point is appended;
//   24  an x or y that is not a number, or a name without its x and y:
//       gauges unchanged.
[[nodiscard]] int ReadGauges(RuvoGauge& gauges, const RuvoGridProps& props, const std::string& path);
} // namespace RuvoUtility

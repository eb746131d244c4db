#include "RuvoGauge.h"

#include "RuvoError.h"
#include "RuvoInputFault.h"
#include "RuvoPaths.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace
{
// Inclusive, and indifferent to the order in which the grid stores its bounds
// (latitudes north to south give yMin > yMax).
bool IsWithin(double value, double bound1, double bound2)
{
    return value >= std::min(bound1, bound2) && value <= std::max(bound1, bound2);
}

bool IsInGrid(double x, double y, const RuvoUtility::RuvoGridProps& props)
{
    return IsWithin(x, props.xMin, props.xMax) && IsWithin(y, props.yMin, props.yMax);
}
} // namespace

namespace RuvoUtility
{
namespace
{
int ReadGaugesUnreported(RuvoGauge& gauges, const RuvoGridProps& props, const std::string& path)
{
    std::string text;
    const int read = ReadWholeFile(OsPath(path), text);
    if (read != OK)
    {
        // A folder, or a file that ends before its size, is no empty list.
        return read == Out_Of_Memory ? Out_Of_Memory : File_Not_Open;
    }

    // Collected apart, so that a malformed file leaves the caller's gauges as they were.
    RuvoGauge inside;
    RuvoGauge outside;
    RuvoGaugeList list(text);
    std::string_view name;
    double x = 0.0;
    double y = 0.0;
    while (list.Next(name, x, y))
    {
        if (!IsInGrid(x, y, props))
        {
            outside.names.emplace_back(name);
            outside.positions.emplace_back(x, y);
            continue;
        }
        inside.names.emplace_back(name);
        inside.positions.emplace_back(x, y);
    }
    if (list.Broken())
    {
        const std::string broken(name);
        NoteInputFault("gauge '%s' needs a name, then x and y as numbers", broken.c_str());
        return Corrupted_Grid;
    }

    // The run goes on without them: say which they are, or a misplaced
    // gauge goes unnoticed.
    for (std::size_t k = 0; k < outside.names.size(); ++k)
    {
        std::fprintf(
            stderr, "Warning: %s: gauge '%s' at (%.10g, %.10g) lies outside the grid and is left out\n",
            path.c_str(), outside.names[k].c_str(), outside.positions[k].first, outside.positions[k].second);
    }
    gauges.names.insert(gauges.names.end(), inside.names.begin(), inside.names.end());
    gauges.positions.insert(gauges.positions.end(), inside.positions.begin(), inside.positions.end());
    return outside.names.empty() ? OK : Gauges_Out_Of_Bounds;
}
} // namespace

int ReadGauges(RuvoGauge& gauges, const RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadGaugesUnreported(gauges, props, path));
}
} // namespace RuvoUtility

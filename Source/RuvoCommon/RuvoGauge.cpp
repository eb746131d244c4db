#include "RuvoGauge.h"

#include "RuvoError.h"
#include "RuvoInputFault.h"
#include "RuvoNumberText.h"
#include "RuvoPaths.h"

#include <algorithm>
#include <fstream>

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
    std::ifstream file(OsPath(path));
    if (!file.is_open())
    {
        return File_Not_Open;
    }

    // Collected apart, so that a malformed file leaves the caller's gauges as they were.
    RuvoGauge inside;
    bool anyOutside = false;
    std::string name;
    std::string xText;
    std::string yText;
    while (file >> name)
    {
        double x = 0.0;
        double y = 0.0;
        if (!(file >> xText >> yText) || !ParseFiniteNumber(xText, x) || !ParseFiniteNumber(yText, y))
        {
            NoteInputFault("gauge '%s' needs a name, then x and y as numbers", name.c_str());
            return Corrupted_Grid;
        }
        if (!IsInGrid(x, y, props))
        {
            anyOutside = true;
            continue;
        }
        inside.names.push_back(name);
        inside.positions.emplace_back(x, y);
    }
    // A read error (a folder opens here, but cannot be read) is no empty list.
    if (file.bad())
    {
        return File_Not_Open;
    }

    gauges.names.insert(gauges.names.end(), inside.names.begin(), inside.names.end());
    gauges.positions.insert(gauges.positions.end(), inside.positions.begin(), inside.positions.end());
    return anyOutside ? Gauges_Out_Of_Bounds : OK;
}
} // namespace

int ReadGauges(RuvoGauge& gauges, const RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadGaugesUnreported(gauges, props, path));
}
} // namespace RuvoUtility

/*
 * Loads a window of a NetCDF relief grid into memory and interpolates elevations from it. Read
 * finds the grid variable and its axes, turns the requested bounds into index ranges and keeps
 * those nodes with their origin and spacing. ElevationAt works only from these kept values, so it
 * needs a Read that returned an empty string first.
 */
#include "DemoRelief.h"

#include "RuvoError.h"
#include "RuvoInputFault.h"
#include "RuvoNetCDFInput.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>

namespace
{
struct Axis
{
    std::vector<double> values;
};

// Relies on the NetCDF convention that an axis's coordinate variable bears its dimension's name.
// At least two values are required, because the spacing is taken from the first two.
bool ReadAxis(int nc, int dim, Axis& axis)
{
    char name[NC_MAX_NAME + 1] = {};
    std::size_t length = 0;
    int var = -1;
    if (nc_inq_dim(nc, dim, name, &length) != NC_NOERR || nc_inq_varid(nc, name, &var) != NC_NOERR)
    {
        return false;
    }
    axis.values.resize(length);
    return length > 1 && nc_get_var_double(nc, var, axis.values.data()) == NC_NOERR;
}

// Takes the first 2-D float variable; if the count cannot be read it stays 0 and the result is -1.
int FindGridVariable(int nc)
{
    int count = 0;
    nc_inq_nvars(nc, &count);
    for (int var = 0; var < count; ++var)
    {
        int ndims = 0;
        nc_type type = NC_NAT;
        if (nc_inq_varndims(nc, var, &ndims) == NC_NOERR && nc_inq_vartype(nc, var, &type) == NC_NOERR &&
            ndims == 2 && type == NC_FLOAT)
        {
            return var;
        }
    }
    return -1;
}

// First index whose node lies at or below value, clamped to the axis.
std::size_t NodeBelow(const Axis& axis, double value)
{
    const double step = axis.values[1] - axis.values[0];
    // Clamped while still a double, since converting a negative value to an unsigned index is
    // undefined.
    const double at = std::floor((value - axis.values[0]) / step);
    return static_cast<std::size_t>(std::clamp(at, 0.0, static_cast<double>(axis.values.size() - 1)));
}
} // namespace

std::string DemoRelief::Read(const std::string& path, double west, double east, double south, double north)
{
    // The reason a file is refused goes to standard error.
    RuvoUtility::RuvoInputScope scope(path);
    RuvoUtility::RuvoNetCDFInput file;
    if (scope.Finish(file.Open(path)) != OK)
    {
        return path + ": cannot be opened as NetCDF";
    }
    const int var = FindGridVariable(file.Id());
    int dims[2] = {};
    if (var < 0 || nc_inq_vardimid(file.Id(), var, dims) != NC_NOERR)
    {
        return path + ": holds no 2-D float grid";
    }
    Axis lat, lon;
    if (!ReadAxis(file.Id(), dims[0], lat) || !ReadAxis(file.Id(), dims[1], lon))
    {
        return path + ": the grid's axes cannot be read";
    }
    // The test against 0 keeps the unsigned index from wrapping. The +2 below covers the node
    // above the bound and one of margin: nodes 10 and 20 below west and east give 9 to 22, 14
    // columns.
    const std::size_t i0 = NodeBelow(lon, west) > 0 ? NodeBelow(lon, west) - 1 : 0;
    const std::size_t i1 = std::min(NodeBelow(lon, east) + 2, lon.values.size() - 1);
    const std::size_t j0 = NodeBelow(lat, south) > 0 ? NodeBelow(lat, south) - 1 : 0;
    const std::size_t j1 = std::min(NodeBelow(lat, north) + 2, lat.values.size() - 1);
    columns_ = i1 - i0 + 1;
    rows_ = j1 - j0 + 1;
    values_.resize(columns_ * rows_);
    // Latitude comes first, as in the file, so values_ is stored row by row with longitude varying
    // fastest.
    const std::size_t start[2] = {j0, i0};
    const std::size_t count[2] = {rows_, columns_};
    if (nc_get_vara_float(file.Id(), var, start, count, values_.data()) != NC_NOERR)
    {
        return path + ": the grid's values cannot be read";
    }
    // The origin is the first node kept, not the requested corner, because ElevationAt counts its
    // offsets from there.
    lon0_ = lon.values[i0];
    lat0_ = lat.values[j0];
    lonStep_ = lon.values[1] - lon.values[0];
    latStep_ = lat.values[1] - lat.values[0];
    return {};
}

double DemoRelief::ElevationAt(double lon, double lat) const
{
    // A point outside the window takes the value at its nearest edge.
    const double x = std::clamp((lon - lon0_) / lonStep_, 0.0, static_cast<double>(columns_ - 1));
    const double y = std::clamp((lat - lat0_) / latStep_, 0.0, static_cast<double>(rows_ - 1));
    // Stops one short of the last node so that i + 1 exists: with 14 columns, x = 13 gives i = 12
    // and fx = 1, which is the last node exactly.
    const std::size_t i = std::min(static_cast<std::size_t>(x), columns_ - 2);
    const std::size_t j = std::min(static_cast<std::size_t>(y), rows_ - 2);
    const double fx = x - static_cast<double>(i);
    const double fy = y - static_cast<double>(j);
    const auto at = [this](std::size_t c, std::size_t r)
    { return static_cast<double>(values_[r * columns_ + c]); };
    return (at(i, j) * (1 - fx) + at(i + 1, j) * fx) * (1 - fy) +
           (at(i, j + 1) * (1 - fx) + at(i + 1, j + 1) * fx) * fy;
}

/*
 * Reads a NetCDF file that holds one two-dimensional float grid and its two coordinate variables
 * into a vector of values and a RuvoGridProps. ReadNetCDF wraps ReadNetCDFUnreported in an input
 * scope, so the inner steps only note a reason and return a code. The variables first get their
 * roles from rank, type and attributes; the data variable's dimensions then fix the grid's size,
 * and both coordinates must reach that size before the values are allocated. The caller's data and
 * props change only after the file has been read and closed without error.
 */
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoGridLimits.h"
#include "RuvoInputFault.h"
#include "RuvoNetCDFInput.h"
#include "RuvoPaths.h"

#include <netcdf.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace RuvoUtility
{
namespace
{
enum class Axis
{
    None,
    Latitude,
    Longitude,
};

// The attribute's text up to its length or its first zero (some writers count
// the terminating zero in the length). The buffer follows the attribute's own
// length, so long attributes cannot overflow it. A missing attribute, or one
// that is not text, leaves text as it was.
void ReadAttributeText(int nc, int var, const char* name, std::string& text)
{
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(nc, var, name, &type, &length) != NC_NOERR || type != NC_CHAR)
    {
        return;
    }
    // The spare zero byte gives an attribute of length 0 a buffer to point at.
    std::vector<char> buffer(length + 1, '\0');
    if (nc_get_att_text(nc, var, name, buffer.data()) != NC_NOERR)
    {
        return;
    }
    // A "latitude" stored with its zero has length 9 and becomes the 8 letters here, so the exact
    // comparison in MarkedAxis still matches.
    text.assign(buffer.data(), strnlen(buffer.data(), length));
}

// An attribute that can mark a variable as a coordinate, with its words for
// the two axes; they are read in this order, a later mark winning.
struct AxisMark
{
    const char* attribute;
    const char* latitude;
    const char* longitude;
};
constexpr AxisMark kAxisMarks[] = {
    {"standard_name", "latitude", "longitude"},
    {"axis", "Y", "X"},
    {"long_name", "latitude", "longitude"},
};

// The comparison is exact and minds case: "Latitude" marks nothing.
Axis MarkedAxis(const std::string& text, const AxisMark& mark)
{
    if (text == mark.latitude)
    {
        return Axis::Latitude;
    }
    if (text == mark.longitude)
    {
        return Axis::Longitude;
    }
    return Axis::None;
}

// Variable ids by role. Ids start at 0, so -1 stands for a role that no variable has taken.
struct Roles
{
    int data = -1;
    int latitude = -1;
    int longitude = -1;
};

void Mark(Axis axis, int var, Roles& roles)
{
    if (axis == Axis::Latitude)
    {
        roles.latitude = var;
    }
    else if (axis == Axis::Longitude)
    {
        roles.longitude = var;
    }
}

// The data role goes by rank and type, the axis roles by attribute words, and a later variable
// that matches replaces an earlier one. The coordinates are tested before the data, so a file that
// lacks both is refused for its coordinates.
int FindRoles(int nc, const std::vector<int>& vars, Roles& roles)
{
    for (const int var : vars)
    {
        int ndims = 0;
        nc_type type = NC_NAT;
        if (nc_inq_varndims(nc, var, &ndims) != NC_NOERR || nc_inq_vartype(nc, var, &type) != NC_NOERR)
        {
            return NCDF_Internal_Error;
        }
        if (ndims == 2 && type == NC_FLOAT)
        {
            roles.data = var;
        }
        // Fresh for each variable, because ReadAttributeText leaves it alone when an attribute is
        // missing: kept across variables, the "latitude" of one would mark the next.
        std::string text;
        for (const AxisMark& mark : kAxisMarks)
        {
            ReadAttributeText(nc, var, mark.attribute, text);
            Mark(MarkedAxis(text, mark), var, roles);
        }
    }
    if (roles.latitude < 0 || roles.longitude < 0)
    {
        NoteInputFault("no variable is marked as the %s coordinate (attribute standard_name or long_name "
                       "\"%s\", or axis \"%s\")",
                       roles.latitude < 0 ? "latitude" : "longitude",
                       roles.latitude < 0 ? "latitude" : "longitude", roles.latitude < 0 ? "Y" : "X");
        return NCDF_Not_CF_Compliant;
    }
    if (roles.data < 0)
    {
        NoteInputFault("no variable is a two-dimensional 32-bit float grid (type float, dimensions y and x)");
        return NCDF_No_Float_2D;
    }
    return OK;
}

// The names of the variables, for a message: "lat, lon, z, crs".
std::string VariableNames(int nc, const std::vector<int>& vars)
{
    std::string names;
    for (const int var : vars)
    {
        char name[NC_MAX_NAME + 1] = {};
        if (nc_inq_varname(nc, var, name) == NC_NOERR)
        {
            names += (names.empty() ? "" : ", ") + std::string(name);
        }
    }
    return names;
}

// One coordinate value at index i of the first dimension (any further
// dimensions at 0, so that the index list always covers the variable).
bool CoordinateAt(int nc, int var, std::size_t i, double& value)
{
    int ndims = 0;
    if (nc_inq_varndims(nc, var, &ndims) != NC_NOERR)
    {
        return false;
    }
    // A variable without dimensions still gets one entry, so that index[0] can be written.
    std::vector<std::size_t> index(static_cast<std::size_t>(ndims > 0 ? ndims : 1), 0);
    index[0] = i;
    return nc_get_var1_double(nc, var, index.data(), &value) == NC_NOERR;
}

} // namespace

namespace
{
int ReadNetCDFUnreported(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoNetCDFInput file;
    const int opened = file.Open(path);
    if (opened != OK)
    {
        return opened;
    }
    const int nc = file.Id();

    int nvars = 0, ndims = 0;
    if (nc_inq_nvars(nc, &nvars) != NC_NOERR || nc_inq_ndims(nc, &ndims) != NC_NOERR || nvars < 0 ||
        ndims < 0)
    {
        return NCDF_Internal_Error;
    }
    // The library writes as many ids as it counted, so the vectors are sized first; the test above
    // keeps a negative count out of the casts.
    std::vector<int> vars(static_cast<std::size_t>(nvars)), dims(static_cast<std::size_t>(ndims));
    int count = 0;
    if (nc_inq_varids(nc, &count, vars.data()) != NC_NOERR ||
        nc_inq_dimids(nc, &count, dims.data(), 0) != NC_NOERR)
    {
        return NCDF_Internal_Error;
    }
    // Tested before the roles are sought, since FindRoles itself does not limit the number of
    // variables.
    if (nvars != 3)
    {
        NoteInputFault(
            "the file has %d variables (%s); a grid has exactly three: a two-dimensional float grid "
            "and its latitude and longitude coordinates",
            nvars, VariableNames(nc, vars).c_str());
        return NCDF_Variable_Count;
    }

    Roles roles;
    int code = FindRoles(nc, vars, roles);
    if (code != OK)
    {
        return code;
    }

    RuvoGridProps p;
    std::vector<std::size_t> lengths;
    if (!NetCDFVariableLengths(nc, roles.data, lengths) || lengths.size() != 2)
    {
        return NCDF_Internal_Error;
    }
    // The slowest-varying dimension comes first in netCDF, so rows precede columns.
    const std::size_t ny = lengths[0];
    const std::size_t nx = lengths[1];
    // Past this test n is not zero, which the reading of values[0] below relies on.
    const std::uint32_t n = GridValueCount(nx, ny);
    if (n == 0)
    {
        NoteInputFault("the grid has %zu x %zu values (at least one, at most 2^32 - 1)", ny, nx);
        return Corrupted_Grid;
    }
    p.nx = static_cast<std::uint32_t>(nx);
    p.ny = static_cast<std::uint32_t>(ny);

    // Reading index ny - 1 doubles as the length check: the library refuses an index past the
    // coordinate's end.
    if (!CoordinateAt(nc, roles.latitude, 0, p.yMin) || !CoordinateAt(nc, roles.latitude, ny - 1, p.yMax))
    {
        NoteInputFault("the latitude coordinate has fewer values than the grid has rows (%zu)", ny);
        return NCDF_Internal_Error;
    }
    if (!CoordinateAt(nc, roles.longitude, 0, p.xMin) || !CoordinateAt(nc, roles.longitude, nx - 1, p.xMax))
    {
        NoteInputFault("the longitude coordinate has fewer values than the grid has columns (%zu)", nx);
        return NCDF_Internal_Error;
    }

    std::vector<float> values;
    // A header can declare close to 2^32 values, about 16 GiB of floats, so a failed allocation
    // becomes a code that the caller can handle.
    try
    {
        values.resize(static_cast<std::size_t>(n));
    }
    catch (const std::bad_alloc&)
    {
        return Out_Of_Memory;
    }
    // The values arrive row by row, nx to a row: with nx = 4, row 2 and column 1 (from 0) is
    // values[9].
    const int read = nc_get_var_float(nc, roles.data, values.data());
    if (read != NC_NOERR)
    {
        NoteInputFault("the grid values cannot be read: %s", nc_strerror(read));
        return NCDF_Internal_Error;
    }

    p.zMax = values[0];
    p.zMin = values[0];
    for (const float v : values)
    {
        p.zMax = v > p.zMax ? v : p.zMax;
        p.zMin = v < p.zMin ? v : p.zMin;
    }
    p.dx = (p.xMax - p.xMin) / p.nx;
    p.dy = (p.yMax - p.yMin) / p.ny;

    // Closing comes before the results are handed over, so that a failed close also leaves the
    // caller's data and props as they were.
    if (!file.Close())
    {
        return NCDF_Internal_Error;
    }
    props = p;
    data = std::move(values);
    return OK;
}
} // namespace

// The scope has to exist before the read starts, because the reasons noted during the read belong
// to it; Finish then pairs the reason with the code.
int ReadNetCDF(std::vector<float>& data, RuvoGridProps& props, const std::string& path)
{
    RuvoInputScope scope(path);
    return scope.Finish(ReadNetCDFUnreported(data, props, path));
}
} // namespace RuvoUtility

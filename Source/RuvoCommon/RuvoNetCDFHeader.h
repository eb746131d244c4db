#pragma once

#include <string>

namespace RuvoUtility
{
// Walks the header of a classic-format NetCDF file (versions 1, 2 and 5) and
// checks that every count and length it holds fits in the file. The library
// trusts those numbers: a damaged header can make nc_open crash or hang, so
// readers of outside files call this first. Files in other formats (netCDF-4)
// pass: the library reads those through HDF5, which checks them itself.
[[nodiscard]] bool ClassicNetCDFHeaderFits(const std::string& osPath);
} // namespace RuvoUtility

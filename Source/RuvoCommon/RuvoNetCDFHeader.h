#pragma once

#include <string>

namespace RuvoUtility
{
enum class RuvoNetCDFForm
{
    Classic,    // CDF-1, 2 or 5 whose header holds together with the file
    Damaged,    // a classic header that the library must not be given
    NotClassic, // anything else: netCDF-4 (HDF5), or no NetCDF file at all
};

// Walks the header of a classic-format NetCDF file (versions 1, 2 and 5) and
// checks every count, every dimension length and every variable's extent
// against the file: no size overflows and all data lies inside the file. The
// library trusts those numbers: a damaged header can make nc_open divide by
// zero, or a reader allocate gigabytes for a file of a few hundred bytes.
// A refused header notes its reason (RuvoInputFault.h).
[[nodiscard]] RuvoNetCDFForm CheckClassicNetCDFHeader(const std::string& osPath);
} // namespace RuvoUtility

#pragma once

#include "RuvoNetCDFHandle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace RuvoUtility
{
// Limits of the helper process that opens netCDF-4 files.
struct RuvoNetCDFHelperLimits
{
    unsigned cpuSeconds = 60;
    unsigned wallSeconds = 120;
    std::uint64_t memoryBytes = 0; // 0: half of the machine's memory, at most 8 GB
};

// Tests and tools that open hostile files lower the limits; every later open
// uses them.
void SetNetCDFHelperLimits(const RuvoNetCDFHelperLimits& limits);
RuvoNetCDFHelperLimits GetNetCDFHelperLimits();

// A NetCDF file of outside origin, opened read-only so that no file can
// crash or hang the reader. Only regular local files are opened (the library
// would also fetch a URL). A classic file is opened in this process once its
// header holds together with the file. Any other file is parsed by the
// system's HDF5 library, which a damaged file can crash or send into an
// endless loop: a helper process of ours opens it under a time and memory
// limit and copies it into a classic file, which is then opened here.
class RuvoNetCDFInput
{
public:
    RuvoNetCDFInput() = default;
    ~RuvoNetCDFInput();
    RuvoNetCDFInput(const RuvoNetCDFInput&) = delete;
    RuvoNetCDFInput& operator=(const RuvoNetCDFInput&) = delete;

    // RuvoError code: 0, 2 (cannot be opened), 13 (the library failed on it),
    // 24 (damaged, or the library crashed or ran out of its limits on it).
    [[nodiscard]] int Open(const std::string& path);

    // The netCDF id of the open file.
    int Id() const { return file_.Id(); }

    // Closes the file; false when the library reports a failure.
    bool Close() { return file_.Close() == NC_NOERR; }

private:
    RuvoNetCDFHandle file_;
    std::string copy_; // the classic copy of a netCDF-4 file, removed with the object
};

// The lengths of the dimensions of variable `var` of the open file `nc`, in
// the variable's order; false when the library fails on it.
[[nodiscard]] bool NetCDFVariableLengths(int nc, int var, std::vector<std::size_t>& lengths);
} // namespace RuvoUtility

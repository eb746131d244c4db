#pragma once

#include "RuvoNetCDFInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

// Small NetCDF files, found by fuzzing the readers, that crash, hang or
// exhaust the memory of a reader that trusts them (tests/data/hostile).
inline const char* const kHostileNetCDFFiles[] = {
    "cdf5-huge-dimension.nc",         "classic-oversized-1.nc", "classic-oversized-2.nc",
    "classic-20000x20000-no-data.nc", "netcdf4-damaged-1.nc",   "netcdf4-damaged-2.nc",
    "netcdf4-damaged-3.nc",           "netcdf4-hang-1.nc",      "netcdf4-hang-2.nc",
};

inline std::string HostileFilePath(const std::string& name)
{
    return std::string(RUVO_TEST_DATA_DIR) + "/hostile/" + name;
}

// "netcdf4-hang-1.nc" as a test name: "netcdf4_hang_1".
inline std::string HostileTestName(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name = info.param;
    name = name.substr(0, name.size() - 3);
    for (char& c : name)
    {
        c = c == '-' ? '_' : c;
    }
    return name;
}

// Lowers the helper's limits for one test, so that a file the library loops
// on costs seconds; the time a reader may take stays far below a hang.
class HostileLimits
{
public:
    HostileLimits() : previous_(RuvoUtility::GetNetCDFHelperLimits())
    {
        RuvoUtility::RuvoNetCDFHelperLimits limits;
        limits.cpuSeconds = 2;
        limits.wallSeconds = 4;
        limits.memoryBytes = std::uint64_t(1) << 30;
        RuvoUtility::SetNetCDFHelperLimits(limits);
    }
    ~HostileLimits() { RuvoUtility::SetNetCDFHelperLimits(previous_); }
    HostileLimits(const HostileLimits&) = delete;
    HostileLimits& operator=(const HostileLimits&) = delete;

    double Seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    static constexpr double kBoundSeconds = 15.0;

private:
    RuvoUtility::RuvoNetCDFHelperLimits previous_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

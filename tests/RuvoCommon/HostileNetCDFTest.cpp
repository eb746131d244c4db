/*
 * Feeds one damaged file after another to the full and the header-only reader and compares what
 * they return, print and leave in the outputs.
 */
#include "RuvoHostileFiles.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace RuvoUtility;

// Every file is damaged: the readers refuse it (24) in bounded time, change
// nothing and say why.
class HostileNetCDF : public ::testing::TestWithParam<const char*>
{
};

TEST_P(HostileNetCDF, EveryReaderGivesItsCodeInBoundedTime)
{
    const HostileLimits limits;
    const std::string path = HostileFilePath(GetParam());
    // A known value shows up a reader that clears or fills the vector before it fails.
    std::vector<float> v = {7.0f};
    RuvoGridProps p;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadGrid(v, p, path), Corrupted_Grid);
    EXPECT_EQ(ReadGridHeader(p, path), Corrupted_Grid);
    // One capture spans both reads, so the message below may come from either.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(v, std::vector<float>{7.0f});
    EXPECT_EQ(p.nx, 0u);
    EXPECT_NE(errors.find("Cannot read " + path + ": "), std::string::npos) << errors;
    EXPECT_LT(limits.Seconds(), HostileLimits::kBoundSeconds);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileNetCDF, ::testing::ValuesIn(kHostileNetCDFFiles), HostileTestName);

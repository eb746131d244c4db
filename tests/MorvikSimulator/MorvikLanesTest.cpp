// The flux kernels' own arc tangent: wherever it says its float bearing is
// certain, it is the float of the library's bearing, bit for bit, and it is
// certain for nearly every flow, so the library is rarely called; and its
// friction power is as close to the library's as the kernels assume; its
// fourth powers are the library's bits.
#include "RuvoMorvikFluxLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using namespace RuvoMorvikLanes;

// The bearing of the cell code: degrees clockwise from north in [0, 360).
float LibraryBearing(float M, float N)
{
    const double degrees =
        std::atan2(static_cast<double>(M), static_cast<double>(N)) * (180.0 / 3.14159265358979323846);
    const double bearing = degrees < 0.0 ? degrees + 360.0 : degrees;
    return static_cast<float>(bearing >= 360.0 ? 0.0 : bearing);
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

TEST(MorvikLanes, CertainBearingsAreTheLibrarysBits)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> decades(-4.0f, 4.0f);
    std::vector<float> ms;
    std::vector<float> ns;
    for (int k = 0; k < 200000; ++k)
    {
        ms.push_back(unit(random) * std::pow(10.0f, decades(random)));
        ns.push_back(unit(random) * std::pow(10.0f, decades(random)));
    }
    // Flows along the axes and between them, tiny against large, signed
    // zeros: the lanes must leave what they cannot settle to the library.
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-30f, -1e-30f, 3e4f, -3e4f, 1e-45f};
    for (float m : special)
    {
        for (float n : special)
        {
            ms.push_back(m);
            ns.push_back(n);
        }
    }
    while (ms.size() % kWidth != 0)
    {
        ms.push_back(1.0f);
        ns.push_back(1.0f);
    }

    std::size_t certainCount = 0;
    for (std::size_t k = 0; k < ms.size(); k += kWidth)
    {
        FMask certain;
        const Floats lanes = FloatBearing(Load(&ms[k]), Load(&ns[k]), certain);
        for (int l = 0; l < kWidth; ++l)
        {
            if (!certain[l])
            {
                continue;
            }
            ++certainCount;
            const float expected = LibraryBearing(ms[k + l], ns[k + l]);
            ASSERT_TRUE(SameBits(lanes[l], expected))
                << "M " << ms[k + l] << " N " << ns[k + l] << ": " << lanes[l] << " against " << expected;
        }
    }
    EXPECT_GT(static_cast<double>(certainCount), 0.999 * 200000.0) << "the library is called for most flows";
}

// The friction power of the lanes stays within 1e-14 of the library's over
// every depth the flux kernels give it, ten times inside the margin with
// which they decide that a flux made with it is certain.
TEST(MorvikLanes, PowerIsWithinItsMarginOfTheLibrarys)
{
    double worst = 0.0;
    for (double x = 1e-6; x < 1e6; x *= 1.0003)
    {
        Doubles v{};
        for (int l = 0; l < kWidth; ++l)
        {
            v[l] = x * (1.0 + 1e-3 * l);
        }
        const Doubles lanes = Pow(v, RuvoMorvik::kFrictionExponent);
        for (int l = 0; l < kWidth; ++l)
        {
            const double library = std::pow(v[l], RuvoMorvik::kFrictionExponent);
            worst = std::max(worst, std::fabs(lanes[l] - library) / library);
        }
    }
    EXPECT_LT(worst, 1e-14);
    std::printf("largest relative difference %.3g\n", worst);
}

// The momentum flux's fourth powers are the library's bits for every float:
// a sweep over the whole range (with negative, infinite and NaN inputs) and
// inputs whose power lies a few millionths of an ulp from a float midpoint,
// where the rounded double power and the library part.
TEST(MorvikLanes, FourthPowersAreTheLibrarysBits)
{
    std::vector<float> values = {1.00091863f,
                                 2.38604164f,
                                 5.54088593f,
                                 12.6186695f,
                                 28.3112659f,
                                 62.7710533f,
                                 147.673172f,
                                 344.535553f,
                                 787.44989f,
                                 1771.6051f,
                                 3936.76807f,
                                 9131.09863f,
                                 -0.0f,
                                 0.0f,
                                 1e-45f,
                                 -1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 251u)
    {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(bits % 2 == 0 ? v : -v);
    }
    while (values.size() % kWidth != 0)
    {
        values.push_back(1.0f);
    }
    for (std::size_t k = 0; k < values.size(); k += kWidth)
    {
        const Floats lanes = FourthPower(Load(&values[k]), All(true));
        for (int l = 0; l < kWidth; ++l)
        {
            const float expected = std::pow(values[k + l], 4.0f);
            ASSERT_TRUE(SameBits(lanes[l], expected) || (std::isnan(lanes[l]) && std::isnan(expected)))
                << values[k + l] << ": " << lanes[l] << " against " << expected;
        }
    }
}

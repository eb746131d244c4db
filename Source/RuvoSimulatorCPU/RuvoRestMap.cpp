/*
 * Keeps two flag bytes per segment of each row, one for levels and one for fluxes, where 0 means
 * not known to be at rest. Queries treat a segment as still only when both bytes are set, and
 * either Unsettle overload clears both together. The skipping switch is a single atomic shared by
 * all maps; turning it off leaves the stored flags untouched.
 */
#include "RuvoRestMap.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
std::atomic<bool> skipping{true};
}

void RuvoRestMap::EnableSkipping(bool on)
{
    skipping.store(on, std::memory_order_relaxed);
}

bool RuvoRestMap::SkippingEnabled()
{
    return skipping.load(std::memory_order_relaxed);
}

// The segment count rounds up: 600 columns give (600 + 255) / 256 = 3 segments, the last covering
// columns 512 to 599.
RuvoRestMap::RuvoRestMap(int nx_, int ny_)
    : nx(nx_), ny(ny_), segments((nx_ + kSegment - 1) / kSegment), levels(std::size_t(ny_) * segments, 0),
      fluxes(std::size_t(ny_) * segments, 0)
{
}

int RuvoRestMap::SegmentEnd(int s) const
{
    return std::min(nx, (s + 1) * kSegment);
}

bool RuvoRestMap::NeighbourhoodAtRest(int y, int s) const
{
    // Clamped at the grid's edges, so border segments are judged by fewer neighbours.
    const int s0 = std::max(0, s - 1);
    const int s1 = std::min(segments - 1, s + 1);
    for (int row = std::max(0, y - 2); row <= std::min(ny - 1, y + 2); ++row)
    {
        for (int t = s0; t <= s1; ++t)
        {
            if ((levels[Index(row, t)] & fluxes[Index(row, t)]) == 0)
            {
                return false;
            }
        }
    }
    return true;
}

int RuvoRestMap::RestlessSegments(int y) const
{
    if (!SkippingEnabled())
    {
        return segments;
    }
    int restless = 0;
    for (int s = 0; s < segments; ++s)
    {
        // Only the segment's own flags count, so still water beside moving water adds nothing
        // here.
        restless += (levels[Index(y, s)] & fluxes[Index(y, s)]) == 0 ? 1 : 0;
    }
    return restless;
}

void RuvoRestMap::Unsettle()
{
    std::fill(levels.begin(), levels.end(), 0);
    std::fill(fluxes.begin(), fluxes.end(), 0);
}

void RuvoRestMap::Unsettle(int x0, int x1, int y0, int y1)
{
    const int s0 = std::max(0, x0) / kSegment;
    // x1 is exclusive, hence the - 1: cells 250 to 259 (x1 = 260) clear segments 0 and 1.
    const int s1 = (std::min(nx, x1) - 1) / kSegment;
    for (int y = std::max(0, y0); y < std::min(ny, y1); ++y)
    {
        for (int s = s0; s <= s1; ++s)
        {
            levels[Index(y, s)] = 0;
            fluxes[Index(y, s)] = 0;
        }
    }
}

bool RuvoRestMap::AllPositiveZero(const float* values, int n)
{
    // Moving water shows in the first few values: the scan stops at the first
    // block that is not all +0 instead of reading the whole segment again.
    constexpr int kBlock = 16;
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
    {
        // Bits are compared because -0.0f equals 0.0f as a float, yet its sign bit must make the
        // test fail.
        std::uint32_t bits[kBlock];
        std::memcpy(bits, values + i, sizeof bits);
        std::uint32_t any = 0;
        for (const std::uint32_t b : bits)
        {
            any |= b;
        }
        if (any != 0)
        {
            return false;
        }
    }
    // Checks the remaining n % 16 values; with n = 0 the result is true.
    std::uint32_t any = 0;
    for (; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy(&bits, values + i, sizeof bits);
        any |= bits;
    }
    return any == 0;
}

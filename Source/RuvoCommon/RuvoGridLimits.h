#pragma once

#include <cstdint>
#include <limits>

// Limits every grid reader applies to a size read from a file, before it
// allocates anything.
namespace RuvoUtility
{
// The number of values of an nx by ny grid, or 0 when a size is zero or the
// count does not fit the 32-bit value count of a grid.
inline std::uint32_t GridValueCount(std::uint64_t nx, std::uint64_t ny)
{
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    if (nx == 0 || ny == 0 || nx > limit || ny > limit || nx * ny > limit)
    {
        return 0;
    }
    return static_cast<std::uint32_t>(nx * ny);
}
} // namespace RuvoUtility

#pragma once

#include <array>

// The end-of-run grids of a domain, in the order they are written: the
// planes of the extrema buffer, then those of the land and dry-sea mask.
namespace RuvoSummaryGrids
{
constexpr int kGridCount = 26;

struct GridName
{
    const char* name;
    bool fromMask; // plane of the mask buffer, else of the extrema buffer
    unsigned int plane;
};

const std::array<GridName, kGridCount>& Names();
} // namespace RuvoSummaryGrids

#pragma once

#include "RuvoCudaCompat.h"

#include <cstdint>

// Launch geometry of every kernel of the engine. It is a constant: an engine
// that is used before (or without) the device probe still launches with it.
namespace RuvoLaunch
{
constexpr unsigned int kBlock2DSide = 16;
constexpr unsigned int kBlock1DSize = 256;

inline dim3 Block2D()
{
    return dim3(kBlock2DSide, kBlock2DSide, 1);
}

inline dim3 Block1D()
{
    return dim3(kBlock1DSize, 1, 1);
}

// Blocks that cover nx columns and ny rows (nx, ny > 0).
inline dim3 Grid2D(std::uint32_t nx, std::uint32_t ny)
{
    return dim3((nx - 1 + kBlock2DSide) / kBlock2DSide, (ny - 1 + kBlock2DSide) / kBlock2DSide, 1);
}

// Blocks that cover n items (n > 0).
inline dim3 Grid1D(std::uint32_t n)
{
    return dim3((n - 1 + kBlock1DSize) / kBlock1DSize, 1, 1);
}
} // namespace RuvoLaunch

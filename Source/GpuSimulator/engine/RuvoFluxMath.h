#pragma once

// Pointwise quantities that the extrema, output and gauge kernels share, so
// that a grid, a gauge history and a summary agree on every definition.

#include "RuvoCudaCompat.h"

#include <cstring>

namespace RuvoFlux
{
constexpr float kRadToDeg = 57.29578f;

__host__ __device__ __forceinline__ unsigned int Bits(float value)
{
#if defined(__CUDA_ARCH__)
    return __float_as_uint(value);
#else
    unsigned int bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
#endif
}

__host__ __device__ __forceinline__ bool IsFinite(float value)
{
    return (Bits(value) & 0x7f800000u) != 0x7f800000u;
}

__host__ __device__ __forceinline__ bool SignBitSet(float value)
{
    return (Bits(value) & 0x80000000u) != 0u;
}

// Direction of a flux (m, n) in degrees clockwise from north (+y). A zero
// flux has direction 0 wherever it is reported.
__host__ __device__ __forceinline__ float Direction(float m, float n)
{
    const float q = sqrtf(m * m + n * n);
    if (q == 0.0f)
    {
        return 0.0f;
    }
    const float a = acosf(n / q) * kRadToDeg;
    return SignBitSet(m) ? 360.0f - a : a;
}

// Current speed at total depth d.
__host__ __device__ __forceinline__ float Speed(float m, float n, float d)
{
    return sqrtf(m * m / (d * d) + n * n / (d * d));
}

// Magnitude of the momentum flux (M^2 / D, N^2 / D).
__host__ __device__ __forceinline__ float MomentumFlux(float m, float n, float d)
{
    const float mx = m * m / d;
    const float ny = n * n / d;
    return sqrtf(mx * mx + ny * ny);
}
} // namespace RuvoFlux

#pragma once

#include "CudaGrid.h"
#include "RuvoCudaCompat.h"

#include <cstddef>

// Writes value to every texel of grid (all four components of a Float4 grid).
void LaunchMemsetTexture(const CudaGrid& grid, float value, cudaStream_t stream);

// Writes value to count floats from data.
void LaunchSetArray(float* data, std::size_t count, float value, cudaStream_t stream);

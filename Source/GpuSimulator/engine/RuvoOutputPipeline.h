#pragma once

// Derived snapshot fields of a domain's state, written to linear buffers at
// j * nx + i. The total depth is H + eta without a floor: over a dry cell the
// values are not finite, and the reductions of the headers skip them.

#include "RuvoCudaCompat.h"
#include "RuvoGridProps.h"

// u = M / D and v = N / D.
void LaunchCalculateVelo(float* u, float* v, cudaTextureObject_t bathymetry, cudaTextureObject_t eta,
                         cudaTextureObject_t m, cudaTextureObject_t n, RuvoUtility::RuvoGridProps props,
                         cudaStream_t stream);

// The current speed and its direction (degrees clockwise from north).
void LaunchCalculateFR(float* speed, float* angle, cudaTextureObject_t bathymetry, cudaTextureObject_t eta,
                       cudaTextureObject_t m, cudaTextureObject_t n, RuvoUtility::RuvoGridProps props,
                       cudaStream_t stream);

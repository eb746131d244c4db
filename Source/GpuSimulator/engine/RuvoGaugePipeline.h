#pragma once

// Sampling at the gauge points, one device thread per gauge. A gauge at
// (x, y) lies at fx = (x - xMin) / dx, fy = (y - yMin) / dy in the domain's
// cells; its nearest cell is (fx, fy) rounded, clamped to the grid. Positions
// outside the grid's bounds (which are inclusive) sample zeros.

#include "RuvoCudaCompat.h"
#include "RuvoGridProps.h"

// Depth at each gauge, bilinear at its exact position.
void LaunchSampleBathy(float* depth, const double2* positions, cudaTextureObject_t bathymetry,
                       RuvoUtility::RuvoGridProps props, unsigned int count, cudaStream_t stream);

// Per gauge, at its nearest cell: level = (eta, M, N, current speed),
// froude = (Froude number, its square, flow depth, momentum flux),
// velocity = (u, v, discharge flux, its direction in degrees).
void LaunchSampleGauges(float4* level, float4* froude, float4* velocity, const double2* positions,
                        cudaTextureObject_t eta, cudaTextureObject_t m, cudaTextureObject_t n,
                        cudaTextureObject_t bathymetry, RuvoUtility::RuvoGridProps props, unsigned int count,
                        float flowDepthLimit, cudaStream_t stream);

// Per gauge, at the same nearest cell, from the extrema buffer: (first-wave
// time, time of the highest level, highest level, lowest level).
void LaunchSampleTiming(float4* timing, const double2* positions, const float* extrema,
                        RuvoUtility::RuvoGridProps props, unsigned int count, cudaStream_t stream);

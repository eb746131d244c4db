#pragma once

// Running extrema of a run and the land and dry-sea masks derived from them
// at its end. The extrema buffer of a domain holds kExtremaPlanes planes of
// nx * ny floats, plane p of cell (i, j) at p * nx * ny + j * nx + i.

#include "RuvoCudaCompat.h"
#include "RuvoGpuConstants.h"
#include "RuvoGridProps.h"

#include <cstddef>

namespace RuvoExtrema
{
constexpr unsigned int kExtremaPlanes = 19;
constexpr unsigned int kMaskPlanes = 7;

// Planes of the extrema buffer.
enum Plane : unsigned int
{
    CurrentMax = 0,          // largest current speed
    CurrentMaxDirection = 1, // flux direction at that moment
    CurrentMaxTime = 2,
    CurrentMaxFlowDepth = 3,
    FroudeU = 4, // Froude vector at the largest Froude number
    FroudeV = 5,
    FroudeMaxTime = 6,
    FroudeMaxCurrent = 7,
    FroudeMaxFlowDepth = 8,
    FirstWaveTime = 9, // kNotYetArrived until the level first exceeds kFirstWaveLevel
    MaxWaveTime = 10,
    EtaMax = 11,
    EtaMin = 12,
    FluxXMax = 13,
    FluxYMax = 14,
    FlowDepthMax = 15,
    DischargeMax = 16,
    DischargeMaxDirection = 17,
    MomentumFluxMax = 18,
};

// A time that no run reaches from a start at or after 0: the cell has not
// (yet) seen a level above kFirstWaveLevel.
constexpr float kNotYetArrived = -1.0f;
constexpr float kFirstWaveLevel = 0.5f;
// Sea cells whose lowest level left at most this much water form the dry-sea border.
constexpr float kDrySeaDepth = 0.1f;

// The value plane p of a fresh buffer starts with.
float InitialValue(unsigned int plane);
} // namespace RuvoExtrema

// Updates the extrema with the new state (eta, m, n) at time t.
void LaunchMinMaxCalculation(float* extrema, cudaTextureObject_t bathymetry, cudaTextureObject_t eta,
                             cudaTextureObject_t m, cudaTextureObject_t n, float t,
                             const SimConstantsGPU* sim, RuvoUtility::RuvoGridProps props,
                             cudaStream_t stream);

// Fills the kMaskPlanes planes of mask: planes 0 to 5 copy the extrema planes
// CurrentMax, CurrentMaxDirection, FlowDepthMax, DischargeMax,
// DischargeMaxDirection and MomentumFluxMax on land (H < 0), 0 elsewhere;
// plane 6 is 1 on sea cells (H > 0) with H + EtaMin <= kDrySeaDepth, else 0.
void LaunchMaskLandAndDrySea(float* mask, const float* extrema, cudaTextureObject_t bathymetry,
                             RuvoUtility::RuvoGridProps props, cudaStream_t stream);

#pragma once

#include "CudaGrid.h"

#include <cstdint>

// The state of one domain at one time level, on the staggered grid of the
// scheme: eta(i, j) and the bathymetry H(i, j) at cell centres, m(i, j) on the
// x-face between cells i and i + 1, n(i, j) on the y-face between rows j and
// j + 1; faceDepthX and faceDepthY hold the total depths at those faces, half
// way in time between two levels. All five have the domain's extent. The
// engine keeps two per domain and alternates them, so no kernel reads what it
// writes.
struct DomainStateGPU
{
    DomainStateGPU() = default;
    // Five grids without data. If one cannot be made, those already made are
    // released before GPUOutOfMemory leaves (members unwind last to first).
    DomainStateGPU(std::uint32_t width, std::uint32_t height);

    CudaGrid eta;
    CudaGrid m;
    CudaGrid n;
    CudaGrid faceDepthX;
    CudaGrid faceDepthY;
};

// One source input on the device, on the grid of domain 0: slot 0 the water
// level, slots 1 and 2 the x- and y-flux when it has flux.
struct FaultInputGPU
{
    static constexpr int kSlots = 5;

    FaultInputGPU() = default;
    FaultInputGPU(std::uint32_t width, std::uint32_t height, const float* eta, float activationTime);
    FaultInputGPU(std::uint32_t width, std::uint32_t height, const float* eta, const float* fluxX,
                  const float* fluxY, float activationTime);

    CudaGrid grids[kSlots];
    float time = 0.0f; // activation time, seconds
    bool hasFlux = false;
};

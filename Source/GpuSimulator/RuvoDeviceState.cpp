/*
 * Builds the device grids of a domain's state and of a source input, with one width and height
 * shared by the grids of each object.
 */
#include "RuvoDeviceState.h"

DomainStateGPU::DomainStateGPU(std::uint32_t width, std::uint32_t height)
    : eta(CudaGridKind::Float, width, height), m(CudaGridKind::Float, width, height),
      n(CudaGridKind::Float, width, height), faceDepthX(CudaGridKind::Float, width, height),
      faceDepthY(CudaGridKind::Float, width, height)
{
}

FaultInputGPU::FaultInputGPU(std::uint32_t width, std::uint32_t height, const float* eta,
                             float activationTime)
    : time(activationTime), hasFlux(false)
{
    // Slots 1 to 4 stay default constructed; hasFlux is what tells that they hold no flux.
    grids[0] = CudaGrid(CudaGridKind::Float, width, height, eta);
}

FaultInputGPU::FaultInputGPU(std::uint32_t width, std::uint32_t height, const float* eta, const float* fluxX,
                             const float* fluxY, float activationTime)
    : time(activationTime), hasFlux(true)
{
    grids[0] = CudaGrid(CudaGridKind::Float, width, height, eta);
    // If this or the next grid throws, the array member is destroyed with the grids already
    // filled.
    grids[1] = CudaGrid(CudaGridKind::Float, width, height, fluxX);
    grids[2] = CudaGrid(CudaGridKind::Float, width, height, fluxY);
}

#include "RuvoOutputPipeline.h"

#include "RuvoCudaCheck.h"
#include "RuvoFluxMath.h"
#include "RuvoLaunchConfig.h"

#include <cstddef>

namespace
{
struct CellState
{
    float depth;
    float m;
    float n;
};

__device__ __forceinline__ bool ReadCell(cudaTextureObject_t bathymetry, cudaTextureObject_t eta,
                                         cudaTextureObject_t m, cudaTextureObject_t n,
                                         const RuvoUtility::RuvoGridProps& props, std::size_t& index,
                                         CellState& cell)
{
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int j = blockIdx.y * blockDim.y + threadIdx.y;
    if (i >= props.nx || j >= props.ny)
    {
        return false;
    }
    const float x = static_cast<float>(i) + 0.5f;
    const float y = static_cast<float>(j) + 0.5f;
    cell.depth = tex2D<float>(bathymetry, x, y) + tex2D<float>(eta, x, y);
    cell.m = tex2D<float>(m, x, y);
    cell.n = tex2D<float>(n, x, y);
    index = static_cast<std::size_t>(j) * props.nx + i;
    return true;
}

__global__ void CalculateVelo(float* u, float* v, cudaTextureObject_t bathymetry, cudaTextureObject_t eta,
                              cudaTextureObject_t m, cudaTextureObject_t n, RuvoUtility::RuvoGridProps props)
{
    std::size_t index;
    CellState cell;
    if (ReadCell(bathymetry, eta, m, n, props, index, cell))
    {
        u[index] = cell.m / cell.depth;
        v[index] = cell.n / cell.depth;
    }
}

__global__ void CalculateFR(float* speed, float* angle, cudaTextureObject_t bathymetry,
                            cudaTextureObject_t eta, cudaTextureObject_t m, cudaTextureObject_t n,
                            RuvoUtility::RuvoGridProps props)
{
    std::size_t index;
    CellState cell;
    if (ReadCell(bathymetry, eta, m, n, props, index, cell))
    {
        speed[index] = RuvoFlux::Speed(cell.m, cell.n, cell.depth);
        angle[index] = RuvoFlux::Direction(cell.m / cell.depth, cell.n / cell.depth);
    }
}
} // namespace

void LaunchCalculateVelo(float* u, float* v, cudaTextureObject_t bathymetry, cudaTextureObject_t eta,
                         cudaTextureObject_t m, cudaTextureObject_t n, RuvoUtility::RuvoGridProps props,
                         cudaStream_t stream)
{
    RUVO_LAUNCH(CalculateVelo, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream, u, v,
                bathymetry, eta, m, n, props);
    RuvoCudaCheck::CheckLaunch("CalculateVelo");
}

void LaunchCalculateFR(float* speed, float* angle, cudaTextureObject_t bathymetry, cudaTextureObject_t eta,
                       cudaTextureObject_t m, cudaTextureObject_t n, RuvoUtility::RuvoGridProps props,
                       cudaStream_t stream)
{
    RUVO_LAUNCH(CalculateFR, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream, speed,
                angle, bathymetry, eta, m, n, props);
    RuvoCudaCheck::CheckLaunch("CalculateFR");
}

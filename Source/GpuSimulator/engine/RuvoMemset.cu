#include "RuvoMemset.h"

#include "RuvoCudaCheck.h"
#include "RuvoLaunchConfig.h"

namespace
{
__global__ void MemsetTexture(cudaSurfaceObject_t surface, float value, uint2 extent)
{
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int j = blockIdx.y * blockDim.y + threadIdx.y;
    if (i < extent.x && j < extent.y)
    {
        surf2Dwrite(value, surface, static_cast<int>(i * sizeof(float)), static_cast<int>(j));
    }
}

__global__ void MemsetTexture4(cudaSurfaceObject_t surface, float value, uint2 extent)
{
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int j = blockIdx.y * blockDim.y + threadIdx.y;
    if (i < extent.x && j < extent.y)
    {
        surf2Dwrite(make_float4(value, value, value, value), surface, static_cast<int>(i * sizeof(float4)),
                    static_cast<int>(j));
    }
}

__global__ void SetArray(float* data, unsigned int count, float value)
{
    const unsigned int k = blockIdx.x * blockDim.x + threadIdx.x;
    if (k < count)
    {
        data[k] = value;
    }
}
} // namespace

void LaunchMemsetTexture(const CudaGrid& grid, float value, cudaStream_t stream)
{
    if (grid.IsEmpty())
    {
        return;
    }
    const uint2 extent = make_uint2(grid.Width(), grid.Height());
    const dim3 blocks = RuvoLaunch::Grid2D(extent.x, extent.y);
    if (grid.Kind() == CudaGridKind::Float4)
    {
        RUVO_LAUNCH(MemsetTexture4, blocks, RuvoLaunch::Block2D(), stream, grid.Surface(), value, extent);
    }
    else
    {
        RUVO_LAUNCH(MemsetTexture, blocks, RuvoLaunch::Block2D(), stream, grid.Surface(), value, extent);
    }
    RuvoCudaCheck::CheckLaunch("MemsetTexture");
}

void LaunchSetArray(float* data, std::size_t count, float value, cudaStream_t stream)
{
    if (count == 0)
    {
        return;
    }
    const auto n = static_cast<unsigned int>(count);
    RUVO_LAUNCH(SetArray, RuvoLaunch::Grid1D(n), RuvoLaunch::Block1D(), stream, data, n, value);
    RuvoCudaCheck::CheckLaunch("SetArray");
}

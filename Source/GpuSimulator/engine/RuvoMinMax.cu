#include "RuvoMinMax.h"

#include "RuvoCudaCheck.h"
#include "RuvoFluxMath.h"
#include "RuvoLaunchConfig.h"

#include <cfloat>
#include <utility>

namespace
{
constexpr unsigned int kWarp = 32;
constexpr unsigned int kFullMask = 0xffffffffu;

struct MinOp
{
    static __device__ __forceinline__ float Apply(float a, float b) { return fminf(a, b); }
};

struct MaxOp
{
    static __device__ __forceinline__ float Apply(float a, float b) { return fmaxf(a, b); }
};

__device__ __forceinline__ float FiniteOr(float value, float identity)
{
    return RuvoFlux::IsFinite(value) ? value : identity;
}

template <typename Op> __device__ __forceinline__ float WarpReduce(float value)
{
    for (unsigned int offset = kWarp / 2; offset > 0; offset /= 2)
    {
        value = Op::Apply(value, __shfl_down_sync(kFullMask, value, offset));
    }
    return value;
}

// Reduces one value per thread of the block (numbered t); thread 0 gets the
// block's result.
template <typename Op>
__device__ __forceinline__ float BlockReduce(float value, unsigned int t, unsigned int threads,
                                             float identity)
{
    __shared__ float warpResults[kWarp];
    const unsigned int lane = t % kWarp;
    const unsigned int warp = t / kWarp;
    value = WarpReduce<Op>(value);
    if (lane == 0)
    {
        warpResults[warp] = value;
    }
    __syncthreads();
    if (warp == 0)
    {
        const unsigned int warps = (threads + kWarp - 1) / kWarp;
        value = WarpReduce<Op>(lane < warps ? warpResults[lane] : identity);
    }
    return value;
}

template <typename Op>
__global__ void ParalelReduction(float* out, const float* in, unsigned int n, float identity)
{
    const unsigned int k = blockIdx.x * blockDim.x + threadIdx.x;
    const float value = k < n ? FiniteOr(in[k], identity) : identity;
    const float reduced = BlockReduce<Op>(value, threadIdx.x, blockDim.x, identity);
    if (threadIdx.x == 0)
    {
        out[blockIdx.x] = reduced;
    }
}

template <typename Op>
__global__ void ParalelReductionTex(float* out, cudaTextureObject_t texture, uint2 extent, float identity)
{
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int j = blockIdx.y * blockDim.y + threadIdx.y;
    const unsigned int t = threadIdx.y * blockDim.x + threadIdx.x;
    float value = identity;
    if (i < extent.x && j < extent.y)
    {
        value = FiniteOr(tex2D<float>(texture, static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f),
                         identity);
    }
    const float reduced = BlockReduce<Op>(value, t, blockDim.x * blockDim.y, identity);
    if (t == 0)
    {
        out[blockIdx.y * gridDim.x + blockIdx.x] = reduced;
    }
}

unsigned int BlocksFor(std::size_t count)
{
    return static_cast<unsigned int>((count + RuvoLaunch::kBlock1DSize - 1) / RuvoLaunch::kBlock1DSize);
}

template <typename Op>
void LaunchPass(float* out, const float* in, std::size_t count, float identity, cudaStream_t stream)
{
    const auto n = static_cast<unsigned int>(count);
    RUVO_LAUNCH_COOPERATIVE(ParalelReduction<Op>, dim3(BlocksFor(count), 1, 1), RuvoLaunch::Block1D(), stream,
                            out, in, n, identity);
    RuvoCudaCheck::CheckLaunch("ParalelReduction");
}

// Pass 1 reduces the range into A; later passes alternate between A and B
// until a pass of one block leaves the result.
template <typename Op>
void Reduce(float* result, const CudaVector<float>& buffer, std::size_t offset, std::size_t count,
            float identity, cudaStream_t stream)
{
    if (count == 0)
    {
        *result = identity;
        return;
    }
    const std::size_t firstBlocks = BlocksFor(count);
    CudaVector<float> a(firstBlocks);
    CudaVector<float> b(BlocksFor(firstBlocks));
    LaunchPass<Op>(a.Data(), buffer.Data() + offset, count, identity, stream);
    CudaVector<float>* from = &a;
    CudaVector<float>* to = &b;
    for (std::size_t blocks = firstBlocks; blocks > 1; blocks = BlocksFor(blocks))
    {
        LaunchPass<Op>(to->Data(), from->Data(), blocks, identity, stream);
        std::swap(from, to);
    }
    from->DownloadAsync(result, 0, 1, stream);
    // The temporaries are freed on leaving: wait for the copy out of them.
    RuvoCudaCheck::Check(cudaStreamSynchronize(stream), "reduction");
}

template <typename Op>
void ReduceTexture(float* result, const CudaGrid& grid, float identity, cudaStream_t stream)
{
    const dim3 blocks = RuvoLaunch::Grid2D(grid.Width(), grid.Height());
    CudaVector<float> partial(static_cast<std::size_t>(blocks.x) * blocks.y);
    RUVO_LAUNCH_COOPERATIVE(ParalelReductionTex<Op>, blocks, RuvoLaunch::Block2D(), stream, partial.Data(),
                            grid.Texture(), make_uint2(grid.Width(), grid.Height()), identity);
    RuvoCudaCheck::CheckLaunch("ParalelReductionTex");
    Reduce<Op>(result, partial, 0, partial.Size(), identity, stream);
}
} // namespace

void ReduceMin(float* result, const CudaVector<float>& buffer, std::size_t offset, std::size_t count,
               float identity, cudaStream_t stream)
{
    Reduce<MinOp>(result, buffer, offset, count, identity, stream);
}

void ReduceMax(float* result, const CudaVector<float>& buffer, std::size_t offset, std::size_t count,
               float identity, cudaStream_t stream)
{
    Reduce<MaxOp>(result, buffer, offset, count, identity, stream);
}

void MinMax(float* min, float* max, const CudaVector<float>& buffer, cudaStream_t stream)
{
    MinMax(min, max, buffer, 0, buffer.Size(), stream);
}

void MinMax(float* min, float* max, const CudaVector<float>& buffer, std::size_t offset, std::size_t count,
            cudaStream_t stream)
{
    ReduceMin(min, buffer, offset, count, FLT_MAX, stream);
    ReduceMax(max, buffer, offset, count, -FLT_MAX, stream);
}

void MinMaxTex(float* min, float* max, const CudaGrid& grid, cudaStream_t stream)
{
    if (grid.IsEmpty())
    {
        *min = FLT_MAX;
        *max = -FLT_MAX;
        return;
    }
    ReduceTexture<MinOp>(min, grid, FLT_MAX, stream);
    ReduceTexture<MaxOp>(max, grid, -FLT_MAX, stream);
}

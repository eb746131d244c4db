#include "RuvoGaugePipeline.h"

#include "RuvoCudaCheck.h"
#include "RuvoExtremaPipeline.h"
#include "RuvoFluxMath.h"
#include "RuvoLaunchConfig.h"
#include "RuvoPhysics.h"

#include <cstddef>

namespace
{
// Where the gauge of one thread lies.
struct GaugeCell
{
    unsigned int g; // the gauge
    bool inside;    // within the grid's bounds
    float fx;       // position in cells
    float fy;
    int ix; // nearest cell, clamped
    int iy;
};

__device__ __forceinline__ bool Within(double value, double a, double b)
{
    return a <= b ? (value >= a && value <= b) : (value >= b && value <= a);
}

__device__ __forceinline__ int NearestClamped(float f, unsigned int count)
{
    const int k = static_cast<int>(roundf(f));
    return k < 0 ? 0 : (k >= static_cast<int>(count) ? static_cast<int>(count) - 1 : k);
}

// The nodes of a grid file lie from its first to its last bound, (max - min)
// / (n - 1) apart: a gauge given on a node is sampled there, on the last one
// too.
__device__ __forceinline__ float NodePosition(double value, double min, double max, unsigned int n)
{
    return n > 1 && max != min ? static_cast<float>((value - min) * (n - 1) / (max - min)) : 0.0f;
}

// False for the threads beyond the gauges.
__device__ __forceinline__ bool Locate(const double2* positions, const RuvoUtility::RuvoGridProps& props,
                                       unsigned int count, GaugeCell& cell)
{
    cell.g = blockIdx.x * blockDim.x + threadIdx.x;
    if (cell.g >= count)
    {
        return false;
    }
    const double2 p = positions[cell.g];
    cell.inside = Within(p.x, props.xMin, props.xMax) && Within(p.y, props.yMin, props.yMax);
    cell.fx = NodePosition(p.x, props.xMin, props.xMax, props.nx);
    cell.fy = NodePosition(p.y, props.yMin, props.yMax, props.ny);
    cell.ix = NearestClamped(cell.fx, props.nx);
    cell.iy = NearestClamped(cell.fy, props.ny);
    return true;
}

__device__ __forceinline__ float AtCell(cudaTextureObject_t t, const GaugeCell& c)
{
    return tex2D<float>(t, static_cast<float>(c.ix) + 0.5f, static_cast<float>(c.iy) + 0.5f);
}

__global__ void SampleBathy(float* depth, const double2* positions, cudaTextureObject_t bathymetry,
                            RuvoUtility::RuvoGridProps props, unsigned int count)
{
    GaugeCell cell;
    if (Locate(positions, props, count, cell))
    {
        depth[cell.g] = cell.inside ? tex2D<float>(bathymetry, cell.fx + 0.5f, cell.fy + 0.5f) : 0.0f;
    }
}

__global__ void SampleGauges(float4* level, float4* froude, float4* velocity, const double2* positions,
                             cudaTextureObject_t etaGrid, cudaTextureObject_t mGrid,
                             cudaTextureObject_t nGrid, cudaTextureObject_t bathymetry,
                             RuvoUtility::RuvoGridProps props, unsigned int count, float flowDepthLimit)
{
    GaugeCell cell;
    if (!Locate(positions, props, count, cell))
    {
        return;
    }
    if (!cell.inside)
    {
        const float4 zero = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
        level[cell.g] = zero;
        froude[cell.g] = zero;
        velocity[cell.g] = zero;
        return;
    }
    const float eta = AtCell(etaGrid, cell);
    const float m = AtCell(mGrid, cell);
    const float n = AtCell(nGrid, cell);
    const float h = AtCell(bathymetry, cell);
    const float fd = fmaxf(flowDepthLimit, h + eta);
    const float current = RuvoFlux::Speed(m, n, fd);
    const float fr = current / sqrtf(2.0f * fd * RuvoPhysics::kGravity * 0.5f);
    const float q = sqrtf(m * m + n * n);
    level[cell.g] = make_float4(eta, m, n, current);
    froude[cell.g] = make_float4(fr, fr * fr, fd, RuvoFlux::MomentumFlux(m, n, fd));
    velocity[cell.g] = make_float4(m / fd, n / fd, q, RuvoFlux::Direction(m, n));
}

__global__ void SampleTiming(float4* timing, const double2* positions, const float* extrema,
                             RuvoUtility::RuvoGridProps props, unsigned int count)
{
    GaugeCell cell;
    if (!Locate(positions, props, count, cell))
    {
        return;
    }
    if (!cell.inside)
    {
        timing[cell.g] = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const std::size_t cells = static_cast<std::size_t>(props.nx) * props.ny;
    const std::size_t index =
        static_cast<std::size_t>(cell.iy) * props.nx + static_cast<std::size_t>(cell.ix);
    timing[cell.g] = make_float4(extrema[RuvoExtrema::FirstWaveTime * cells + index],
                                 extrema[RuvoExtrema::MaxWaveTime * cells + index],
                                 extrema[RuvoExtrema::EtaMax * cells + index],
                                 extrema[RuvoExtrema::EtaMin * cells + index]);
}
} // namespace

// One thread a gauge. A domain without gauges launches nothing: a launch of
// no blocks is an error.
#define RUVO_LAUNCH_PER_GAUGE(kernel, count, stream, ...)                                                    \
    do                                                                                                       \
    {                                                                                                        \
        if ((count) != 0)                                                                                    \
        {                                                                                                    \
            RUVO_LAUNCH(kernel, RuvoLaunch::Grid1D(count), RuvoLaunch::Block1D(), stream, __VA_ARGS__);      \
            RuvoCudaCheck::CheckLaunch(#kernel);                                                             \
        }                                                                                                    \
    } while (false)

void LaunchSampleBathy(float* depth, const double2* positions, cudaTextureObject_t bathymetry,
                       RuvoUtility::RuvoGridProps props, unsigned int count, cudaStream_t stream)
{
    RUVO_LAUNCH_PER_GAUGE(SampleBathy, count, stream, depth, positions, bathymetry, props, count);
}

void LaunchSampleGauges(float4* level, float4* froude, float4* velocity, const double2* positions,
                        cudaTextureObject_t eta, cudaTextureObject_t m, cudaTextureObject_t n,
                        cudaTextureObject_t bathymetry, RuvoUtility::RuvoGridProps props, unsigned int count,
                        float flowDepthLimit, cudaStream_t stream)
{
    RUVO_LAUNCH_PER_GAUGE(SampleGauges, count, stream, level, froude, velocity, positions, eta, m, n,
                          bathymetry, props, count, flowDepthLimit);
}

void LaunchSampleTiming(float4* timing, const double2* positions, const float* extrema,
                        RuvoUtility::RuvoGridProps props, unsigned int count, cudaStream_t stream)
{
    RUVO_LAUNCH_PER_GAUGE(SampleTiming, count, stream, timing, positions, extrema, props, count);
}

#include "RuvoExtremaPipeline.h"

#include "RuvoCudaCheck.h"
#include "RuvoFluxMath.h"
#include "RuvoLaunchConfig.h"
#include "RuvoPhysics.h"

#include <cfloat>

namespace RuvoExtrema
{
float InitialValue(unsigned int plane)
{
    switch (plane)
    {
    case CurrentMax:
    case EtaMax:
    case FluxXMax:
    case FluxYMax:
        return -FLT_MAX;
    case EtaMin:
        return FLT_MAX;
    case FirstWaveTime:
        return kNotYetArrived;
    default:
        return 0.0f;
    }
}
} // namespace RuvoExtrema

namespace
{
using namespace RuvoExtrema;

constexpr float kG = RuvoPhysics::kGravity;

__device__ __forceinline__ float Cell(cudaTextureObject_t t, unsigned int i, unsigned int j)
{
    return tex2D<float>(t, static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f);
}

// A value that is not finite never enters a maximum or a minimum.
__device__ __forceinline__ bool Exceeds(float value, float stored)
{
    return RuvoFlux::IsFinite(value) && value > stored;
}

__device__ __forceinline__ void KeepMax(float& stored, float value)
{
    if (Exceeds(value, stored))
    {
        stored = value;
    }
}

__global__ void MinMaxCalculation(float* extrema, cudaTextureObject_t bathymetry, cudaTextureObject_t etaGrid,
                                  cudaTextureObject_t mGrid, cudaTextureObject_t nGrid, float t,
                                  const SimConstantsGPU* sim, RuvoUtility::RuvoGridProps props)
{
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int j = blockIdx.y * blockDim.y + threadIdx.y;
    if (i >= props.nx || j >= props.ny)
    {
        return;
    }
    const float h = Cell(bathymetry, i, j);
    const float eta = Cell(etaGrid, i, j);
    const float m = Cell(mGrid, i, j);
    const float n = Cell(nGrid, i, j);
    if (!RuvoFlux::IsFinite(h) || !RuvoFlux::IsFinite(eta) || !RuvoFlux::IsFinite(m) ||
        !RuvoFlux::IsFinite(n))
    {
        return;
    }
    const std::size_t cells = static_cast<std::size_t>(props.nx) * props.ny;
    float* p = extrema + static_cast<std::size_t>(j) * props.nx + i;
    auto plane = [p, cells](unsigned int k) -> float& { return p[k * cells]; };

    const float d = fmaxf(sim->flowDepthLimit, eta + h);
    const float speed = RuvoFlux::Speed(m, n, d);
    const float q = sqrtf(m * m + n * n);
    const float direction = RuvoFlux::Direction(m, n);

    if (Exceeds(speed, plane(CurrentMax)))
    {
        plane(CurrentMax) = speed;
        plane(CurrentMaxDirection) = direction;
        plane(CurrentMaxTime) = t;
        plane(CurrentMaxFlowDepth) = d;
    }

    // The stored vector's length is the Froude number of its moment: compare
    // squared with squared.
    const float wave = sqrtf(kG * d);
    const float froude = speed / wave;
    const float u = plane(FroudeU);
    const float v = plane(FroudeV);
    if (Exceeds(froude * froude, u * u + v * v))
    {
        plane(FroudeU) = m / (d * wave);
        plane(FroudeV) = n / (d * wave);
        plane(FroudeMaxTime) = t;
        plane(FroudeMaxCurrent) = speed;
        plane(FroudeMaxFlowDepth) = d;
    }

    if (plane(FirstWaveTime) == kNotYetArrived && eta > kFirstWaveLevel)
    {
        plane(FirstWaveTime) = t;
    }
    if (eta > plane(EtaMax))
    {
        plane(MaxWaveTime) = t;
        plane(EtaMax) = eta;
    }
    if (eta < plane(EtaMin))
    {
        plane(EtaMin) = eta;
    }
    KeepMax(plane(FluxXMax), m);
    KeepMax(plane(FluxYMax), n);
    KeepMax(plane(FlowDepthMax), d);
    if (Exceeds(q, plane(DischargeMax)))
    {
        plane(DischargeMax) = q;
        plane(DischargeMaxDirection) = direction;
    }
    KeepMax(plane(MomentumFluxMax), RuvoFlux::MomentumFlux(m, n, d));
}

__global__ void MaskLandAndDrySea(float* mask, const float* extrema, cudaTextureObject_t bathymetry,
                                  RuvoUtility::RuvoGridProps props)
{
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int j = blockIdx.y * blockDim.y + threadIdx.y;
    if (i >= props.nx || j >= props.ny)
    {
        return;
    }
    const unsigned int kLandCopies[kMaskPlanes - 1] = {CurrentMax,   CurrentMaxDirection,   FlowDepthMax,
                                                       DischargeMax, DischargeMaxDirection, MomentumFluxMax};
    const std::size_t cells = static_cast<std::size_t>(props.nx) * props.ny;
    const std::size_t index = static_cast<std::size_t>(j) * props.nx + i;
    const float h = Cell(bathymetry, i, j);
    const bool land = h < 0.0f;
    for (unsigned int k = 0; k < kMaskPlanes - 1; ++k)
    {
        mask[k * cells + index] = land ? extrema[kLandCopies[k] * cells + index] : 0.0f;
    }
    const bool drySea = h > 0.0f && h + extrema[EtaMin * cells + index] <= kDrySeaDepth;
    mask[(kMaskPlanes - 1) * cells + index] = drySea ? 1.0f : 0.0f;
}
} // namespace

void LaunchMinMaxCalculation(float* extrema, cudaTextureObject_t bathymetry, cudaTextureObject_t eta,
                             cudaTextureObject_t m, cudaTextureObject_t n, float t,
                             const SimConstantsGPU* sim, RuvoUtility::RuvoGridProps props,
                             cudaStream_t stream)
{
    RUVO_LAUNCH(MinMaxCalculation, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream,
                extrema, bathymetry, eta, m, n, t, sim, props);
    RuvoCudaCheck::CheckLaunch("MinMaxCalculation");
}

void LaunchMaskLandAndDrySea(float* mask, const float* extrema, cudaTextureObject_t bathymetry,
                             RuvoUtility::RuvoGridProps props, cudaStream_t stream)
{
    RUVO_LAUNCH(MaskLandAndDrySea, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream,
                mask, extrema, bathymetry, props);
    RuvoCudaCheck::CheckLaunch("MaskLandAndDrySea");
}

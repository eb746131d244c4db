#include "SphericalPhiGen.h"

#include "RuvoCudaCheck.h"
#include "RuvoLaunchConfig.h"
#include "RuvoPhysics.h"

// The x step in degrees serves as the y step too.
__global__ void GenerateSphericalParams(cudaSurfaceObject_t cosPhiHalf, cudaSurfaceObject_t sinPhi,
                                        RuvoUtility::RuvoGridProps props)
{
    const unsigned int j = blockIdx.x * blockDim.x + threadIdx.x;
    if (j >= props.ny)
    {
        return;
    }
    const double step = (props.xMax - props.xMin) / props.nx;
    const double phiHalf = (props.yMin + (static_cast<double>(j) - 0.5) * step) * RuvoPhysics::kDegToRad;
    const double phi = (props.yMin + static_cast<double>(j) * step) * RuvoPhysics::kDegToRad;
    surf1Dwrite(static_cast<float>(cos(phiHalf)), cosPhiHalf, static_cast<int>(j * sizeof(float)));
    surf1Dwrite(static_cast<float>(sin(phi)), sinPhi, static_cast<int>(j * sizeof(float)));
}

void LaunchGenerateSphericalParams(cudaSurfaceObject_t cosPhiHalf, cudaSurfaceObject_t sinPhi,
                                   RuvoUtility::RuvoGridProps props, cudaStream_t stream)
{
    RUVO_LAUNCH(GenerateSphericalParams, RuvoLaunch::Grid1D(props.ny), RuvoLaunch::Block1D(), stream,
                cosPhiHalf, sinPhi, props);
    RuvoCudaCheck::CheckLaunch("GenerateSphericalParams");
}

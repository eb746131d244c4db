#pragma once

#include "RuvoCudaCompat.h"
#include "RuvoGridProps.h"

// Fills the row factors of a spherical domain: cosPhiHalf[j] = cos phi(j - 1/2)
// and sinPhi[j] = sin phi(j), both 1-D grids of width ny.
void LaunchGenerateSphericalParams(cudaSurfaceObject_t cosPhiHalf, cudaSurfaceObject_t sinPhi,
                                   RuvoUtility::RuvoGridProps props, cudaStream_t stream);

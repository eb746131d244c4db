#pragma once

// Host-side launchers of the per-step device kernels (RuvoSimPipeline.cu).
// Each issues its kernel on the given stream with the engine's launch
// geometry and checks the launch (RuvoCudaCheck). Grids are passed as texture
// objects (read) and surface objects (write); constants by device pointer.

#include "RuvoCudaCompat.h"
#include "RuvoEnums.h"
#include "RuvoGpuConstants.h"
#include "RuvoGridProps.h"

#include <cstdint>

// ---------------------------------------------------------------------------
// Scheme, per domain and step: mass, then half-step face depths, then momentum.

// New eta from eta*, M*, N*; radiation rule on the border cells.
void LaunchApplyMass(cudaSurfaceObject_t etaNew, cudaTextureObject_t etaStar, cudaTextureObject_t mStar,
                     cudaTextureObject_t nStar, cudaTextureObject_t bathymetry,
                     cudaTextureObject_t cosPhiHalf, const DomainConstantsGPU* domain,
                     const SimConstantsGPU* sim, RuvoUtility::RuvoGridProps props, cudaStream_t stream);

// Total depths at the x- and y-faces, half way between eta* and the new eta.
void LaunchHalfStepDepth(cudaSurfaceObject_t faceDepthX, cudaSurfaceObject_t faceDepthY,
                         cudaTextureObject_t etaNew, cudaTextureObject_t etaStar,
                         cudaTextureObject_t bathymetry, RuvoUtility::RuvoGridProps props,
                         cudaStream_t stream);

// New M and N. friction is 0 when the run's friction is constant; cosPhiHalf
// and sinPhi are 0 in Cartesian domains.
void LaunchApplyMomentum(cudaSurfaceObject_t mNew, cudaSurfaceObject_t nNew, cudaTextureObject_t etaNew,
                         cudaTextureObject_t faceDepthX, cudaTextureObject_t faceDepthY,
                         cudaTextureObject_t mStar, cudaTextureObject_t nStar, cudaTextureObject_t bathymetry,
                         cudaTextureObject_t friction, cudaTextureObject_t cosPhiHalf,
                         cudaTextureObject_t sinPhi, const DomainConstantsGPU* domain,
                         const SimConstantsGPU* sim, RuvoUtility::RuvoGridProps props,
                         RuvoUtility::RuvoGridProps props0, cudaStream_t stream);

// ---------------------------------------------------------------------------
// Filling eta*, M*, N* at the start of a step. The base grids are the previous
// state; to let several sources of one step add up, the second and later
// sources take the intermediate grids themselves as their base (each cell
// reads only its own base value before writing it).

void LaunchPassthroughIntermediate(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                                   cudaSurfaceObject_t nStar, cudaTextureObject_t eta, cudaTextureObject_t m,
                                   cudaTextureObject_t n, RuvoUtility::RuvoGridProps props,
                                   cudaStream_t stream);

// eta* = base eta + the source level sampled at the cell, on sea cells (H > 0).
void LaunchApplyFault(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar, cudaSurfaceObject_t nStar,
                      cudaTextureObject_t eta, cudaTextureObject_t m, cudaTextureObject_t n,
                      cudaTextureObject_t bathymetry, cudaTextureObject_t sourceEta,
                      RuvoUtility::RuvoGridProps props, RuvoUtility::RuvoGridProps props0,
                      cudaStream_t stream);

// The same with the source's x- and y-flux added to M* and N*.
void LaunchApplyFaultWithFlux(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                              cudaSurfaceObject_t nStar, cudaTextureObject_t eta, cudaTextureObject_t m,
                              cudaTextureObject_t n, cudaTextureObject_t bathymetry,
                              cudaTextureObject_t sourceEta, cudaTextureObject_t sourceFluxX,
                              cudaTextureObject_t sourceFluxY, RuvoUtility::RuvoGridProps props,
                              RuvoUtility::RuvoGridProps props0, cudaStream_t stream);

// 0 when rows (or columns) from..to lie inside the grid, else Bad_Series_Interval.
[[nodiscard]] int CheckSeriesRange(const RuvoUtility::RuvoGridProps& props, std::uint32_t from,
                                   std::uint32_t to, bool rows);

// Sets eta* to value on the wet cells (H > 1e-5) of rows (or columns) from..to.
// Returns the result of CheckSeriesRange; nothing is launched for a range
// that does not fit.
[[nodiscard]] int LaunchApplySerie(cudaSurfaceObject_t etaStar, cudaTextureObject_t bathymetry, float value,
                                   std::uint32_t from, std::uint32_t to, bool rows,
                                   RuvoUtility::RuvoGridProps props, cudaStream_t stream);

[[nodiscard]] int LaunchApplySerieWithFlux(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                                           cudaSurfaceObject_t nStar, cudaTextureObject_t bathymetry,
                                           float eta, float m, float n, std::uint32_t from, std::uint32_t to,
                                           bool rows, RuvoUtility::RuvoGridProps props, cudaStream_t stream);

// A child's M* and N* on its outer ring, sampled from its parent's, on sea cells.
void LaunchMomentumTopDown(cudaSurfaceObject_t mChild, cudaSurfaceObject_t nChild,
                           cudaTextureObject_t bathymetryChild, cudaTextureObject_t mParent,
                           cudaTextureObject_t nParent, RuvoUtility::RuvoGridProps propsChild,
                           RuvoUtility::RuvoGridProps propsParent, cudaStream_t stream);

// Cells of a child's outer ring: 2 nx + 2 ny - 4.
std::uint32_t RingCellCount(const RuvoUtility::RuvoGridProps& props);

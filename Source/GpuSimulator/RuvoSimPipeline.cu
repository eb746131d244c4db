// Per-step device kernels: filling the intermediate grids (sources, series
// input, nesting) and the shallow-water scheme (mass, face depths, momentum).
//
// Grid convention (see RuvoDeviceState.h): cell (i, j), column i in 0..nx-1,
// row j in 0..ny-1, x east and y north. Every grid is read through its
// texture, which clamps indices beyond the grid to the border cell and, by its
// linear filter, turns one fetch at the centre of a block of two or four cells
// into their mean.

#include "RuvoSimPipeline.h"

#include "RuvoCudaCheck.h"
#include "RuvoError.h"
#include "RuvoLaunchConfig.h"
#include "RuvoPhysics.h"

namespace
{
constexpr float kG = RuvoPhysics::kGravity;
constexpr float kEps = RuvoPhysics::kWetEpsilon;
constexpr float kSeriesDepth = 1e-5f;

// ---------------------------------------------------------------------------
// Fetches.

// Cell (i, j).
__device__ __forceinline__ float At(cudaTextureObject_t t, int i, int j)
{
    return tex2D<float>(t, static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f);
}

// Mean of cells i and i + 1 of row j.
__device__ __forceinline__ float MeanEast(cudaTextureObject_t t, int i, int j)
{
    return tex2D<float>(t, static_cast<float>(i) + 1.0f, static_cast<float>(j) + 0.5f);
}

// Mean of rows j and j + 1 of column i.
__device__ __forceinline__ float MeanNorth(cudaTextureObject_t t, int i, int j)
{
    return tex2D<float>(t, static_cast<float>(i) + 0.5f, static_cast<float>(j) + 1.0f);
}

// Mean of the four cells i..i+1 x j..j+1.
__device__ __forceinline__ float MeanNorthEast(cudaTextureObject_t t, int i, int j)
{
    return tex2D<float>(t, static_cast<float>(i) + 1.0f, static_cast<float>(j) + 1.0f);
}

__device__ __forceinline__ float Row1D(cudaTextureObject_t t, int j)
{
    return tex1D<float>(t, static_cast<float>(j) + 0.5f);
}

__device__ __forceinline__ void Write(cudaSurfaceObject_t s, int i, int j, float value)
{
    surf2Dwrite(value, s, i * static_cast<int>(sizeof(float)), j);
}

// Where cell (i, j) of a domain lies in the texture coordinates of another
// grid (domain 0's sources and friction, a child's parent), in double.
// The nodes of a grid file lie from its first bound to its last.
__device__ __forceinline__ double NodeStep(double min, double max, unsigned int n, double fallback)
{
    return n > 1 && max != min ? (max - min) / (n - 1) : fallback;
}

__device__ __forceinline__ float2 CoordinatesIn(const RuvoUtility::RuvoGridProps& cell,
                                                const RuvoUtility::RuvoGridProps& grid, int i, int j)
{
    const double x = cell.xMin + i * NodeStep(cell.xMin, cell.xMax, cell.nx, cell.dx);
    const double y = cell.yMin + j * NodeStep(cell.yMin, cell.yMax, cell.ny, cell.dy);
    return make_float2(
        static_cast<float>((x - grid.xMin) / NodeStep(grid.xMin, grid.xMax, grid.nx, grid.dx) + 0.5),
        static_cast<float>((y - grid.yMin) / NodeStep(grid.yMin, grid.yMax, grid.ny, grid.dy) + 0.5));
}

// ---------------------------------------------------------------------------
// Per-domain quantities.

__device__ __forceinline__ bool IsSphericalDomain(const DomainConstantsGPU& d)
{
    return d.equation == static_cast<std::int32_t>(RuvoDomainEquationType::NL_Spherical) ||
           d.equation == static_cast<std::int32_t>(RuvoDomainEquationType::L_Spherical);
}

__device__ __forceinline__ bool IsNonLinearDomain(const DomainConstantsGPU& d)
{
    return d.equation == static_cast<std::int32_t>(RuvoDomainEquationType::NL_Cartesian) ||
           d.equation == static_cast<std::int32_t>(RuvoDomainEquationType::NL_Spherical);
}

// Row factor c_j = cos phi(j - 1/2); 1 in Cartesian domains.
__device__ __forceinline__ float RowFactor(cudaTextureObject_t cosPhiHalf, bool spherical, int j)
{
    return spherical ? Row1D(cosPhiHalf, j) : 1.0f;
}

// Cell width of row j, used for differences in x and in y alike.
__device__ __forceinline__ float CellWidth(const DomainConstantsGPU& d,
                                           const RuvoUtility::RuvoGridProps& props, bool spherical, float c)
{
    if (!spherical)
    {
        return d.dxMeters;
    }
    return static_cast<float>(static_cast<double>(c) * RuvoPhysics::kEarthRadius *
                              ((props.xMax - props.xMin) / props.nx) * RuvoPhysics::kDegToRad);
}

__device__ __forceinline__ bool CellIndex(const RuvoUtility::RuvoGridProps& props, int& i, int& j)
{
    i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    j = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    return i < static_cast<int>(props.nx) && j < static_cast<int>(props.ny);
}

// ---------------------------------------------------------------------------
// Mass.

__device__ __forceinline__ float ZeroSmall(float value)
{
    return fabsf(value) < kEps ? 0.0f : value;
}

// Open border: the level moves towards its inner neighbour's at the wave speed.
__device__ __forceinline__ float Radiate(float eta, float depth, float weightedDifference, float dt, float dx)
{
    const float total = depth + eta;
    if (total < kEps)
    {
        return eta;
    }
    return ZeroSmall(eta + weightedDifference * sqrtf(kG * total) * dt / dx);
}

__global__ void ApplyMass(cudaSurfaceObject_t etaNew, cudaTextureObject_t etaStar, cudaTextureObject_t mStar,
                          cudaTextureObject_t nStar, cudaTextureObject_t bathymetry,
                          cudaTextureObject_t cosPhiHalf, const DomainConstantsGPU* domain,
                          const SimConstantsGPU* sim, RuvoUtility::RuvoGridProps props)
{
    int i;
    int j;
    if (!CellIndex(props, i, j))
    {
        return;
    }
    const int nx = static_cast<int>(props.nx);
    const int ny = static_cast<int>(props.ny);
    const bool spherical = IsSphericalDomain(*domain);
    const float c = RowFactor(cosPhiHalf, spherical, j);
    const float dx = CellWidth(*domain, props, spherical, c);
    const float dt = sim->dt;
    const float eta = At(etaStar, i, j);
    const float h = At(bathymetry, i, j);

    float result;
    if (j == 0 || j == ny - 1)
    {
        const int nb = j == 0 ? 1 : ny - 2;
        const float cNb = RowFactor(cosPhiHalf, spherical, nb);
        result = Radiate(eta, h, cNb * At(etaStar, i, nb) - c * eta, dt, dx);
    }
    else if (i == 0 || i == nx - 1)
    {
        const int nb = i == 0 ? 1 : nx - 2;
        result = Radiate(eta, h, At(etaStar, nb, j) - eta, dt, dx);
    }
    else
    {
        const float m = At(mStar, i, j);
        const float mWest = At(mStar, i - 1, j);
        const float n = At(nStar, i, j);
        const float nSouth = At(nStar, i, j - 1);
        if (m == mWest && n == nSouth)
        {
            result = eta;
        }
        else
        {
            const float cSouth = RowFactor(cosPhiHalf, spherical, j - 1);
            const float next = ZeroSmall(eta - (dt / dx) * ((m - mWest) + (c * n - cSouth * nSouth)));
            // A cell left with less than eps of water falls dry (NaN stays, to be seen).
            result = !(h + next <= kEps) ? next : -h;
        }
    }
    Write(etaNew, i, j, result);
}

// ---------------------------------------------------------------------------
// Face depths.

__global__ void HalfStepDepth(cudaSurfaceObject_t faceDepthX, cudaSurfaceObject_t faceDepthY,
                              cudaTextureObject_t etaNew, cudaTextureObject_t etaStar,
                              cudaTextureObject_t bathymetry, RuvoUtility::RuvoGridProps props)
{
    int i;
    int j;
    if (!CellIndex(props, i, j))
    {
        return;
    }
    const float x = MeanEast(bathymetry, i, j) + 0.5f * (MeanEast(etaNew, i, j) + MeanEast(etaStar, i, j));
    const float y = MeanNorth(bathymetry, i, j) + 0.5f * (MeanNorth(etaNew, i, j) + MeanNorth(etaStar, i, j));
    Write(faceDepthX, i, j, x < kEps ? 0.0f : x);
    Write(faceDepthY, i, j, y < kEps ? 0.0f : y);
}

// ---------------------------------------------------------------------------
// Momentum.

struct MomentumGrids
{
    cudaTextureObject_t etaNew;
    cudaTextureObject_t depthX; // faceDepthX
    cudaTextureObject_t depthY; // faceDepthY
    cudaTextureObject_t m;      // M*
    cudaTextureObject_t n;      // N*
    cudaTextureObject_t h;
    cudaTextureObject_t cosPhiHalf;
    bool spherical;
};

__device__ __forceinline__ bool Wet(const MomentumGrids& g, int k, int l)
{
    return At(g.etaNew, k, l) + At(g.h, k, l) >= kEps;
}

__device__ __forceinline__ float C(const MomentumGrids& g, int j)
{
    return RowFactor(g.cosPhiHalf, g.spherical, j);
}

// Flow depth on the face between cells a and b (heights H, levels e); false
// when the face is dry.
__device__ __forceinline__ bool FaceFlowDepth(float ha, float hb, float ea, float eb, float& depth)
{
    const float a = ha + ea;
    const float b = hb + eb;
    if (a > 0.0f && b > 0.0f)
    {
        depth = (ha + hb + ea + eb) / 2.0f;
        return true;
    }
    if (ha + eb > 0.0f && b > 0.0f)
    {
        depth = ha + eb;
        return true;
    }
    if (hb + ea > 0.0f && a > 0.0f)
    {
        depth = hb + ea;
        return true;
    }
    return false;
}

// Manning friction factor of a face.
__device__ __forceinline__ float FrictionFactor(float nEff, float dt, float along, float across, float depth)
{
    return nEff * nEff * kG * dt / 2.0f * sqrtf(along * along + across * across) /
           powf(fmaxf(depth, kEps), static_cast<float>(RuvoPhysics::kFrictionExponent));
}

__device__ __forceinline__ bool NonLinearApplies(const DomainConstantsGPU& d, float faceDepth, float h)
{
    if (IsNonLinearDomain(d))
    {
        return faceDepth >= kEps;
    }
    return h < d.depthThreshold && faceDepth >= kEps;
}

// Coriolis acceleration as a rotation: f dt times the flux across, f = 2 Omega sin phi.
__device__ __forceinline__ float CoriolisTurn(float flux, float sinPhi, float dt, float across, double sign)
{
    return static_cast<float>(static_cast<double>(flux) +
                              sign * 2.0 * RuvoPhysics::kEarthRotation * static_cast<double>(sinPhi) *
                                  static_cast<double>(dt) * static_cast<double>(across));
}

__device__ __forceinline__ float LimitFlux(float flux, float friction, float faceDepth, float velocityLimit)
{
    const float f = ZeroSmall(flux / (1.0f + friction));
    const float bound = faceDepth * velocityLimit;
    return fminf(fmaxf(f, -bound), bound);
}

// Upwind advection of M along x.
__device__ __forceinline__ float AdvectionXofM(const MomentumGrids& g, int i, int j, float m, float dx0,
                                               float dtOverDx)
{
    const bool forward = m > 0.0f || isnan(m);
    const int up = forward ? i - 1 : i + 1;
    const float dUp = At(g.depthX, up, j);
    const bool dry = dUp < kEps || !Wet(g, up, j) || !Wet(g, forward ? i : i + 2, j);
    const float mu = dry ? 0.0f : At(g.m, up, j);
    const float du = dry ? kEps : dUp;
    return forward ? dtOverDx * (m * m / dx0 - mu * mu / du) : dtOverDx * (mu * mu / du - m * m / dx0);
}

// Advection of M across, by N.
__device__ __forceinline__ float AdvectionYofM(const MomentumGrids& g, int i, int j, float m, float nBar,
                                               float dx0, float dtOverDx)
{
    const float c = C(g, j);
    if (nBar > 0.0f || isnan(nBar))
    {
        if (!(Wet(g, i, j - 2) && Wet(g, i + 1, j - 2) && Wet(g, i, j - 1) && Wet(g, i + 1, j - 1)))
        {
            return 0.0f;
        }
        const float t = MeanNorthEast(g.n, i, j - 2);
        const float dSouth = At(g.depthX, i, j - 1);
        const float mv = dSouth < kEps ? 0.0f : At(g.m, i, j - 1);
        return dtOverDx * (c * m * nBar / dx0 - C(g, j - 1) * mv * t / fmaxf(dSouth, kEps));
    }
    if (!(Wet(g, i, j) && Wet(g, i, j + 1) && Wet(g, i + 1, j) && Wet(g, i + 1, j + 1)))
    {
        return 0.0f;
    }
    const float t = MeanNorthEast(g.n, i, j);
    const float dNorth = At(g.depthX, i, j + 1);
    const float mv = dNorth < kEps ? 0.0f : At(g.m, i, j + 1);
    return dtOverDx * (C(g, j + 1) * mv * t / fmaxf(dNorth, kEps) - c * m * nBar / dx0);
}

// Upwind advection of N along y, each squared flux weighed by its row factor.
__device__ __forceinline__ float AdvectionYofN(const MomentumGrids& g, int i, int j, float n, float dy0,
                                               float dtOverDx)
{
    const bool forward = n > 0.0f || isnan(n);
    const int up = forward ? j - 1 : j + 1;
    const float dUp = At(g.depthY, i, up);
    const bool dry = dUp < kEps || !Wet(g, i, up) || !Wet(g, i, forward ? j : j + 2);
    const float nu = dry ? 0.0f : At(g.n, i, up);
    const float du = dry ? kEps : dUp;
    const float c = C(g, j);
    return forward ? dtOverDx * (c * n * n / dy0 - C(g, j - 1) * nu * nu / du)
                   : dtOverDx * (C(g, j + 1) * nu * nu / du - c * n * n / dy0);
}

// Advection of N across, by M (no row factors).
__device__ __forceinline__ float AdvectionXofN(const MomentumGrids& g, int i, int j, float n, float mBar,
                                               float dy0, float dtOverDx)
{
    if (mBar > 0.0f || isnan(mBar))
    {
        if (!(Wet(g, i - 2, j) && Wet(g, i - 2, j + 1) && Wet(g, i - 1, j) && Wet(g, i - 1, j + 1)))
        {
            return 0.0f;
        }
        const float t = MeanNorthEast(g.m, i - 2, j);
        const float dWest = At(g.depthY, i - 1, j);
        const float nv = dWest < kEps ? 0.0f : At(g.n, i - 1, j);
        return dtOverDx * (mBar * n / dy0 - t * nv / fmaxf(dWest, kEps));
    }
    if (!(Wet(g, i, j) && Wet(g, i, j + 1) && Wet(g, i + 1, j) && Wet(g, i + 1, j + 1)))
    {
        return 0.0f;
    }
    const float t = MeanNorthEast(g.m, i, j);
    const float dEast = At(g.depthY, i + 1, j);
    const float nv = dEast < kEps ? 0.0f : At(g.n, i + 1, j);
    return dtOverDx * (t * nv / fmaxf(dEast, kEps) - mBar * n / dy0);
}

__device__ __forceinline__ float CellFriction(cudaTextureObject_t friction, const SimConstantsGPU& sim,
                                              const RuvoUtility::RuvoGridProps& props,
                                              const RuvoUtility::RuvoGridProps& props0, int i, int j, float h)
{
    float n = sim.frictionConstant;
    if (sim.frictionFromFile)
    {
        const float2 at = CoordinatesIn(props, props0, i, j);
        n = tex2D<float>(friction, at.x, at.y);
    }
    return h < sim.frictOmitThreshold ? n : 0.0f;
}

__global__ void ApplyMomentum(cudaSurfaceObject_t mNew, cudaSurfaceObject_t nNew, cudaTextureObject_t etaNew,
                              cudaTextureObject_t faceDepthX, cudaTextureObject_t faceDepthY,
                              cudaTextureObject_t mStar, cudaTextureObject_t nStar,
                              cudaTextureObject_t bathymetry, cudaTextureObject_t friction,
                              cudaTextureObject_t cosPhiHalf, cudaTextureObject_t sinPhiRows,
                              const DomainConstantsGPU* domain, const SimConstantsGPU* simConstants,
                              RuvoUtility::RuvoGridProps props, RuvoUtility::RuvoGridProps props0)
{
    int i;
    int j;
    if (!CellIndex(props, i, j))
    {
        return;
    }
    const DomainConstantsGPU d = *domain;
    const SimConstantsGPU sim = *simConstants;
    const MomentumGrids g{etaNew, faceDepthX, faceDepthY, mStar,
                          nStar,  bathymetry, cosPhiHalf, IsSphericalDomain(d)};
    const float c = C(g, j);
    const float dt = sim.dt;
    const float dtOverDx = dt / CellWidth(d, props, g.spherical, c);
    const bool coriolis = g.spherical && d.coriolis;
    const float sinPhi = coriolis ? Row1D(sinPhiRows, j) : 0.0f;

    const float h = At(bathymetry, i, j);
    const float e = At(etaNew, i, j);
    const float nEff = CellFriction(friction, sim, props, props0, i, j, h);

    // x-flux on the face (i + 1/2, j).
    float mResult = 0.0f;
    float dfx = 0.0f;
    const float hEast = At(bathymetry, i + 1, j);
    const float eEast = At(etaNew, i + 1, j);
    if (h >= sim.wallDepthLimit && FaceFlowDepth(h, hEast, e, eEast, dfx) && dfx >= sim.flowDepthLimit)
    {
        const float m = At(mStar, i, j);
        const float nBar = tex2D<float>(nStar, static_cast<float>(i) + 1.0f, static_cast<float>(j));
        const float f = FrictionFactor(nEff, dt, m, nBar, dfx);
        float next = m * (1.0f - f) - kG * dfx * dtOverDx * (eEast - e);
        const float dx0 = At(faceDepthX, i, j);
        if (NonLinearApplies(d, dx0, h))
        {
            next -= AdvectionXofM(g, i, j, m, dx0, dtOverDx);
            next -= AdvectionYofM(g, i, j, m, nBar, dx0, dtOverDx);
        }
        if (coriolis)
        {
            next = CoriolisTurn(next, sinPhi, dt, nBar, 1.0);
        }
        mResult = LimitFlux(next, f, dfx, sim.velocityLimit);
    }

    // y-flux on the face (i, j + 1/2).
    float nResult = 0.0f;
    float dfy = 0.0f;
    const float hNorth = At(bathymetry, i, j + 1);
    const float eNorth = At(etaNew, i, j + 1);
    if (h >= sim.wallDepthLimit && FaceFlowDepth(h, hNorth, e, eNorth, dfy) && dfy >= sim.flowDepthLimit)
    {
        const float n = At(nStar, i, j);
        const float mBar = tex2D<float>(mStar, static_cast<float>(i), static_cast<float>(j) + 1.0f);
        const float f = FrictionFactor(nEff, dt, mBar, n, dfy);
        float next = n * (1.0f - f) - kG * dfy * dtOverDx * c * (eNorth - e);
        const float dy0 = At(faceDepthY, i, j);
        if (NonLinearApplies(d, dy0, h))
        {
            next -= AdvectionYofN(g, i, j, n, dy0, dtOverDx);
            next -= AdvectionXofN(g, i, j, n, mBar, dy0, dtOverDx);
        }
        if (coriolis)
        {
            next = CoriolisTurn(next, sinPhi, dt, mBar, -1.0);
        }
        nResult = LimitFlux(next, f, dfy, sim.velocityLimit);
    }

    Write(mNew, i, j, mResult);
    Write(nNew, i, j, nResult);
}

// ---------------------------------------------------------------------------
// Intermediate grids.

__global__ void PassthroughIntermediate(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                                        cudaSurfaceObject_t nStar, cudaTextureObject_t eta,
                                        cudaTextureObject_t m, cudaTextureObject_t n,
                                        RuvoUtility::RuvoGridProps props)
{
    int i;
    int j;
    if (!CellIndex(props, i, j))
    {
        return;
    }
    Write(etaStar, i, j, At(eta, i, j));
    Write(mStar, i, j, At(m, i, j));
    Write(nStar, i, j, At(n, i, j));
}

__global__ void ApplyFault(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar, cudaSurfaceObject_t nStar,
                           cudaTextureObject_t eta, cudaTextureObject_t m, cudaTextureObject_t n,
                           cudaTextureObject_t bathymetry, cudaTextureObject_t sourceEta,
                           RuvoUtility::RuvoGridProps props, RuvoUtility::RuvoGridProps props0)
{
    int i;
    int j;
    if (!CellIndex(props, i, j))
    {
        return;
    }
    float level = At(eta, i, j);
    if (At(bathymetry, i, j) > 0.0f)
    {
        const float2 at = CoordinatesIn(props, props0, i, j);
        level += tex2D<float>(sourceEta, at.x, at.y);
    }
    Write(etaStar, i, j, level);
    Write(mStar, i, j, At(m, i, j));
    Write(nStar, i, j, At(n, i, j));
}

__global__ void ApplyFaultWithFlux(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                                   cudaSurfaceObject_t nStar, cudaTextureObject_t eta, cudaTextureObject_t m,
                                   cudaTextureObject_t n, cudaTextureObject_t bathymetry,
                                   cudaTextureObject_t sourceEta, cudaTextureObject_t sourceFluxX,
                                   cudaTextureObject_t sourceFluxY, RuvoUtility::RuvoGridProps props,
                                   RuvoUtility::RuvoGridProps props0)
{
    int i;
    int j;
    if (!CellIndex(props, i, j))
    {
        return;
    }
    float level = At(eta, i, j);
    float fluxX = At(m, i, j);
    float fluxY = At(n, i, j);
    if (At(bathymetry, i, j) > 0.0f)
    {
        const float2 at = CoordinatesIn(props, props0, i, j);
        level += tex2D<float>(sourceEta, at.x, at.y);
        fluxX += tex2D<float>(sourceFluxX, at.x, at.y);
        fluxY += tex2D<float>(sourceFluxY, at.x, at.y);
    }
    Write(etaStar, i, j, level);
    Write(mStar, i, j, fluxX);
    Write(nStar, i, j, fluxY);
}

// Cell k of whole rows (or columns) from..to; false beyond them or the grid.
__device__ __forceinline__ bool SeriesCell(const RuvoUtility::RuvoGridProps& props, unsigned int from,
                                           unsigned int to, bool rows, int& i, int& j)
{
    const unsigned int k = blockIdx.x * blockDim.x + threadIdx.x;
    const unsigned int line = rows ? props.nx : props.ny;
    if (k >= (to - from + 1) * line)
    {
        return false;
    }
    const unsigned int along = k % line;
    const unsigned int across = from + k / line;
    i = static_cast<int>(rows ? along : across);
    j = static_cast<int>(rows ? across : along);
    return i < static_cast<int>(props.nx) && j < static_cast<int>(props.ny);
}

__global__ void ApplySerie(cudaSurfaceObject_t etaStar, cudaTextureObject_t bathymetry, float value,
                           unsigned int from, unsigned int to, bool rows, RuvoUtility::RuvoGridProps props)
{
    int i;
    int j;
    if (SeriesCell(props, from, to, rows, i, j) && At(bathymetry, i, j) > kSeriesDepth)
    {
        Write(etaStar, i, j, value);
    }
}

__global__ void ApplySerieWithFlux(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                                   cudaSurfaceObject_t nStar, cudaTextureObject_t bathymetry, float eta,
                                   float m, float n, unsigned int from, unsigned int to, bool rows,
                                   RuvoUtility::RuvoGridProps props)
{
    int i;
    int j;
    if (SeriesCell(props, from, to, rows, i, j) && At(bathymetry, i, j) > kSeriesDepth)
    {
        Write(etaStar, i, j, eta);
        Write(mStar, i, j, m);
        Write(nStar, i, j, n);
    }
}

// Cell k of the outer ring: bottom row, top row, then the left and the right
// column without their corners.
__device__ __forceinline__ bool RingCell(unsigned int k, unsigned int nx, unsigned int ny, int& i, int& j)
{
    if (k < nx)
    {
        i = static_cast<int>(k);
        j = 0;
        return true;
    }
    if (k < 2 * nx)
    {
        i = static_cast<int>(k - nx);
        j = static_cast<int>(ny - 1);
        return true;
    }
    const unsigned int side = ny >= 2 ? ny - 2 : 0;
    if (k < 2 * nx + side)
    {
        i = 0;
        j = static_cast<int>(k - 2 * nx + 1);
        return true;
    }
    if (k < 2 * nx + 2 * side)
    {
        i = static_cast<int>(nx - 1);
        j = static_cast<int>((k - 2 * nx) % side + 1);
        return true;
    }
    return false;
}

__global__ void MomentumTopDown(cudaSurfaceObject_t mChild, cudaSurfaceObject_t nChild,
                                cudaTextureObject_t bathymetryChild, cudaTextureObject_t mParent,
                                cudaTextureObject_t nParent, RuvoUtility::RuvoGridProps propsChild,
                                RuvoUtility::RuvoGridProps propsParent)
{
    const unsigned int k = blockIdx.x * blockDim.x + threadIdx.x;
    int i;
    int j;
    if (!RingCell(k, propsChild.nx, propsChild.ny, i, j))
    {
        return;
    }
    const bool edgeCellIsSea = At(bathymetryChild, i, j) > 0.0f;
    if (edgeCellIsSea)
    {
        const float2 at = CoordinatesIn(propsChild, propsParent, i, j);
        Write(mChild, i, j, tex2D<float>(mParent, at.x, at.y));
        Write(nChild, i, j, tex2D<float>(nParent, at.x, at.y));
    }
    // The fluxes of the last column and row lie on faces beyond the grid,
    // which no cell's mass update reads: water coming in from the east or
    // north crosses the faces before them, between the edge cells and their
    // inner neighbours. The threads of the top row and the right column give
    // those faces the parent's flux too, away from the ring, and only between
    // two sea cells: the child's finer coast is its own to flood.
    const int nx = static_cast<int>(propsChild.nx);
    const int ny = static_cast<int>(propsChild.ny);
    if (j == ny - 1 && i > 0 && i < nx - 1 && ny > 2 && edgeCellIsSea &&
        At(bathymetryChild, i, ny - 2) > 0.0f)
    {
        const float2 at = CoordinatesIn(propsChild, propsParent, i, ny - 2);
        Write(nChild, i, ny - 2, tex2D<float>(nParent, at.x, at.y));
    }
    if (i == nx - 1 && j > 0 && j < ny - 1 && nx > 2 && edgeCellIsSea &&
        At(bathymetryChild, nx - 2, j) > 0.0f)
    {
        const float2 at = CoordinatesIn(propsChild, propsParent, nx - 2, j);
        Write(mChild, nx - 2, j, tex2D<float>(mParent, at.x, at.y));
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Launchers.

void LaunchApplyMass(cudaSurfaceObject_t etaNew, cudaTextureObject_t etaStar, cudaTextureObject_t mStar,
                     cudaTextureObject_t nStar, cudaTextureObject_t bathymetry,
                     cudaTextureObject_t cosPhiHalf, const DomainConstantsGPU* domain,
                     const SimConstantsGPU* sim, RuvoUtility::RuvoGridProps props, cudaStream_t stream)
{
    RUVO_LAUNCH(ApplyMass, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream, etaNew,
                etaStar, mStar, nStar, bathymetry, cosPhiHalf, domain, sim, props);
    RuvoCudaCheck::CheckLaunch("ApplyMass");
}

void LaunchHalfStepDepth(cudaSurfaceObject_t faceDepthX, cudaSurfaceObject_t faceDepthY,
                         cudaTextureObject_t etaNew, cudaTextureObject_t etaStar,
                         cudaTextureObject_t bathymetry, RuvoUtility::RuvoGridProps props,
                         cudaStream_t stream)
{
    RUVO_LAUNCH(HalfStepDepth, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream,
                faceDepthX, faceDepthY, etaNew, etaStar, bathymetry, props);
    RuvoCudaCheck::CheckLaunch("HalfStepDepth");
}

void LaunchApplyMomentum(cudaSurfaceObject_t mNew, cudaSurfaceObject_t nNew, cudaTextureObject_t etaNew,
                         cudaTextureObject_t faceDepthX, cudaTextureObject_t faceDepthY,
                         cudaTextureObject_t mStar, cudaTextureObject_t nStar, cudaTextureObject_t bathymetry,
                         cudaTextureObject_t friction, cudaTextureObject_t cosPhiHalf,
                         cudaTextureObject_t sinPhi, const DomainConstantsGPU* domain,
                         const SimConstantsGPU* sim, RuvoUtility::RuvoGridProps props,
                         RuvoUtility::RuvoGridProps props0, cudaStream_t stream)
{
    RUVO_LAUNCH(ApplyMomentum, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream, mNew,
                nNew, etaNew, faceDepthX, faceDepthY, mStar, nStar, bathymetry, friction, cosPhiHalf, sinPhi,
                domain, sim, props, props0);
    RuvoCudaCheck::CheckLaunch("ApplyMomentum");
}

void LaunchPassthroughIntermediate(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                                   cudaSurfaceObject_t nStar, cudaTextureObject_t eta, cudaTextureObject_t m,
                                   cudaTextureObject_t n, RuvoUtility::RuvoGridProps props,
                                   cudaStream_t stream)
{
    RUVO_LAUNCH(PassthroughIntermediate, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(),
                stream, etaStar, mStar, nStar, eta, m, n, props);
    RuvoCudaCheck::CheckLaunch("PassthroughIntermediate");
}

void LaunchApplyFault(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar, cudaSurfaceObject_t nStar,
                      cudaTextureObject_t eta, cudaTextureObject_t m, cudaTextureObject_t n,
                      cudaTextureObject_t bathymetry, cudaTextureObject_t sourceEta,
                      RuvoUtility::RuvoGridProps props, RuvoUtility::RuvoGridProps props0,
                      cudaStream_t stream)
{
    RUVO_LAUNCH(ApplyFault, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream, etaStar,
                mStar, nStar, eta, m, n, bathymetry, sourceEta, props, props0);
    RuvoCudaCheck::CheckLaunch("ApplyFault");
}

void LaunchApplyFaultWithFlux(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                              cudaSurfaceObject_t nStar, cudaTextureObject_t eta, cudaTextureObject_t m,
                              cudaTextureObject_t n, cudaTextureObject_t bathymetry,
                              cudaTextureObject_t sourceEta, cudaTextureObject_t sourceFluxX,
                              cudaTextureObject_t sourceFluxY, RuvoUtility::RuvoGridProps props,
                              RuvoUtility::RuvoGridProps props0, cudaStream_t stream)
{
    RUVO_LAUNCH(ApplyFaultWithFlux, RuvoLaunch::Grid2D(props.nx, props.ny), RuvoLaunch::Block2D(), stream,
                etaStar, mStar, nStar, eta, m, n, bathymetry, sourceEta, sourceFluxX, sourceFluxY, props,
                props0);
    RuvoCudaCheck::CheckLaunch("ApplyFaultWithFlux");
}

int CheckSeriesRange(const RuvoUtility::RuvoGridProps& props, std::uint32_t from, std::uint32_t to, bool rows)
{
    const std::uint32_t lines = rows ? props.ny : props.nx;
    return from <= to && to < lines ? OK : Bad_Series_Interval;
}

namespace
{
std::uint32_t SeriesThreads(const RuvoUtility::RuvoGridProps& props, std::uint32_t from, std::uint32_t to,
                            bool rows)
{
    return (to - from + 1) * (rows ? props.nx : props.ny);
}
} // namespace

int LaunchApplySerie(cudaSurfaceObject_t etaStar, cudaTextureObject_t bathymetry, float value,
                     std::uint32_t from, std::uint32_t to, bool rows, RuvoUtility::RuvoGridProps props,
                     cudaStream_t stream)
{
    const int fits = CheckSeriesRange(props, from, to, rows);
    if (fits != OK)
    {
        return fits;
    }
    RUVO_LAUNCH(ApplySerie, RuvoLaunch::Grid1D(SeriesThreads(props, from, to, rows)), RuvoLaunch::Block1D(),
                stream, etaStar, bathymetry, value, from, to, rows, props);
    RuvoCudaCheck::CheckLaunch("ApplySerie");
    return OK;
}

int LaunchApplySerieWithFlux(cudaSurfaceObject_t etaStar, cudaSurfaceObject_t mStar,
                             cudaSurfaceObject_t nStar, cudaTextureObject_t bathymetry, float eta, float m,
                             float n, std::uint32_t from, std::uint32_t to, bool rows,
                             RuvoUtility::RuvoGridProps props, cudaStream_t stream)
{
    const int fits = CheckSeriesRange(props, from, to, rows);
    if (fits != OK)
    {
        return fits;
    }
    RUVO_LAUNCH(ApplySerieWithFlux, RuvoLaunch::Grid1D(SeriesThreads(props, from, to, rows)),
                RuvoLaunch::Block1D(), stream, etaStar, mStar, nStar, bathymetry, eta, m, n, from, to, rows,
                props);
    RuvoCudaCheck::CheckLaunch("ApplySerieWithFlux");
    return OK;
}

std::uint32_t RingCellCount(const RuvoUtility::RuvoGridProps& props)
{
    return 2 * props.nx + 2 * props.ny - 4;
}

void LaunchMomentumTopDown(cudaSurfaceObject_t mChild, cudaSurfaceObject_t nChild,
                           cudaTextureObject_t bathymetryChild, cudaTextureObject_t mParent,
                           cudaTextureObject_t nParent, RuvoUtility::RuvoGridProps propsChild,
                           RuvoUtility::RuvoGridProps propsParent, cudaStream_t stream)
{
    RUVO_LAUNCH(MomentumTopDown, RuvoLaunch::Grid1D(RingCellCount(propsChild)), RuvoLaunch::Block1D(), stream,
                mChild, nChild, bathymetryChild, mParent, nParent, propsChild, propsParent);
    RuvoCudaCheck::CheckLaunch("MomentumTopDown");
}

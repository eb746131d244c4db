// The scheme kernels against plain host loops written from the scheme's
// formulas, on grids of 37 x 21 cells (3 x 2 blocks, not a multiple of 16),
// with land, a wall, drying cells and open borders.
//
// Tolerance: mass and face depths read single cells and two-cell means,
// which the texture path computes exactly as the loops do, so they must
// agree bit for bit. The momentum step also uses four-cell means; the
// filter's ((a + b) / 2 + (c + d) / 2) / 2 and the loop's (a + b + c + d) / 4
// differ by one float rounding (a relative 6e-8), which a few products and
// quotients carry into the result: 2e-6 of the field's largest flux covers
// that and nothing more.
#include "GpuTestSupport.h"

#include "CudaVector.h"
#include "RuvoDeviceState.h"
#include "RuvoGpuConstants.h"
#include "RuvoPhysics.h"
#include "RuvoSimPipeline.h"
#include "SphericalPhiGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using GpuTest::HostGrid;

namespace
{
constexpr float kG = RuvoPhysics::kGravity;
constexpr float kEps = RuvoPhysics::kWetEpsilon;
constexpr float kMomentumTolerance = 2e-6f;

// ---------------------------------------------------------------------------
// Reference loops.

struct Reference
{
    RuvoUtility::RuvoGridProps props;
    // Domain 0's grid, on which the friction values are laid out. Momentum needs its bounds to
    // find a cell's place in that grid.
    RuvoUtility::RuvoGridProps props0;
    SimConstantsGPU sim;
    DomainConstantsGPU domain;
    std::vector<float> cosPhiHalf; // per row; empty in Cartesian domains
    // Sine of the latitude at the row's own node, whereas cosPhiHalf is taken half a row further
    // south. It is also empty in Cartesian domains, so it may be indexed only after Spherical()
    // has been checked.
    std::vector<float> sinPhi;
    HostGrid friction;

    bool Spherical() const
    {
        return domain.equation == static_cast<int>(RuvoDomainEquationType::NL_Spherical) ||
               domain.equation == static_cast<int>(RuvoDomainEquationType::L_Spherical);
    }
    bool NonLinear() const
    {
        return domain.equation == static_cast<int>(RuvoDomainEquationType::NL_Cartesian) ||
               domain.equation == static_cast<int>(RuvoDomainEquationType::NL_Spherical);
    }
    // Gives 1 in Cartesian domains, so one formula serves both geometries. The clamp lets callers
    // ask for row -1 or ny: C(-1) is C(0) and C(ny) is C(ny - 1).
    float C(int j) const
    {
        return Spherical() ? cosPhiHalf[std::clamp(j, 0, static_cast<int>(props.ny) - 1)] : 1.0f;
    }
    float CellWidth(int j) const
    {
        if (!Spherical())
        {
            return domain.dxMeters;
        }
        // The row's width shrinks with the cosine, so at 38 degrees a cell has about 0.79 of its
        // width at the equator. The product stays in double and is rounded to float once; rounding
        // earlier could change the last bit, and the mass check allows no difference.
        return static_cast<float>(static_cast<double>(C(j)) * RuvoPhysics::kEarthRadius *
                                  ((props.xMax - props.xMin) / props.nx) * RuvoPhysics::kDegToRad);
    }
};

// Bilinear sampling by the documented rule, indices clamped.
float Bilinear(const HostGrid& g, float x, float y)
{
    // Cell centres lie at index + 0.5, so x = 3.75 gives xb = 3.25, cell 3 with weight 0.75 and
    // cell 4 with 0.25. At x = 3.5 the value is that of cell 3 alone.
    const float xb = x - 0.5f;
    const float yb = y - 0.5f;
    const int i = static_cast<int>(std::floor(xb));
    const int j = static_cast<int>(std::floor(yb));
    const float a = xb - static_cast<float>(i);
    const float b = yb - static_cast<float>(j);
    return (1 - a) * (1 - b) * g(i, j) + a * (1 - b) * g(i + 1, j) + (1 - a) * b * g(i, j + 1) +
           a * b * g(i + 1, j + 1);
}

// New level of one cell. Border cells let the wave out at its own speed, using the level of the
// next cell inwards; inner cells balance the fluxes through their four faces. m(i, j) is the flux
// through the cell's east face and n(i, j) through its north face, so the west and south faces
// belong to the neighbours i - 1 and j - 1.
float Mass(const Reference& r, const HostGrid& eta, const HostGrid& m, const HostGrid& n, const HostGrid& h,
           int i, int j)
{
    const int nx = static_cast<int>(r.props.nx);
    const int ny = static_cast<int>(r.props.ny);
    const float e = eta(i, j);
    const float depth = h(i, j);
    const float dt = r.sim.dt;
    const float dx = r.CellWidth(j);
    if (j == 0 || j == ny - 1 || i == 0 || i == nx - 1)
    {
        const float total = depth + e;
        // A dry border cell keeps its level, which also keeps a negative total out of the square
        // root below.
        if (total < kEps)
        {
            return e;
        }
        float result;
        // Rows are tested before columns, so the four corners take their neighbour from the next
        // row, not from the next column.
        if (j == 0 || j == ny - 1)
        {
            const int nb = j == 0 ? 1 : ny - 2;
            result = e + (r.C(nb) * eta(i, nb) - r.C(j) * e) * std::sqrt(kG * total) * dt / dx;
        }
        else
        {
            const int nb = i == 0 ? 1 : nx - 2;
            // Both cells lie in the same row and share one cosine, so no row factor is needed
            // here.
            result = e + (eta(nb, j) - e) * std::sqrt(kG * total) * dt / dx;
        }
        return std::fabs(result) < kEps ? 0.0f : result;
    }
    // An exact comparison, not a shortcut for speed: in a spherical domain equal n still leaves
    // (C(j) - C(j - 1)) * n, which would move the level. This return also skips the rounding to 0
    // and the drying test below, so the old level comes back unchanged.
    if (m(i, j) == m(i - 1, j) && n(i, j) == n(i, j - 1))
    {
        return e;
    }
    // Outflow minus inflow over the cell. With dt / dx = 0.01, an east flux of 80 and no other
    // flux, the level falls by 0.8 m.
    float next = e - (dt / dx) * ((m(i, j) - m(i - 1, j)) + (r.C(j) * n(i, j) - r.C(j - 1) * n(i, j - 1)));
    if (std::fabs(next) < kEps)
    {
        next = 0.0f;
    }
    // A cell left with no more than epsilon of water gets the level -depth, so that depth plus
    // level is exactly 0. NaN fails every comparison and would be turned into a plausible dry
    // cell; the isnan test lets it through so that it stays visible.
    return (depth + next > kEps || std::isnan(depth + next)) ? next : -depth;
}

// Water depth on the east (x) and north (y) face, halfway between the old and the new level. With
// still depths 10 and 12, new levels 0.4 and 0.6 and old levels 0.2 and 0.4, x = 11 + 0.5 * (0.5 +
// 0.3) = 11.4.
void HalfStep(const HostGrid& etaNew, const HostGrid& etaStar, const HostGrid& h, int i, int j, float& x,
              float& y)
{
    // The two-cell means are formed first and then combined. Summing all terms before one division
    // would round differently and break the bit-for-bit comparison.
    x = (h(i, j) + h(i + 1, j)) / 2 +
        0.5f * ((etaNew(i, j) + etaNew(i + 1, j)) / 2 + (etaStar(i, j) + etaStar(i + 1, j)) / 2);
    y = (h(i, j) + h(i, j + 1)) / 2 +
        0.5f * ((etaNew(i, j) + etaNew(i, j + 1)) / 2 + (etaStar(i, j) + etaStar(i, j + 1)) / 2);
    x = x < kEps ? 0.0f : x;
    y = y < kEps ? 0.0f : y;
}

// What one momentum step reads: the new level and face depths together with the old fluxes m and
// n. The members are references, so the grids must outlive this struct, and it is filled by
// position, so the order of the members matters.
struct MomentumInputs
{
    const HostGrid& etaNew;
    const HostGrid& dX;
    const HostGrid& dY;
    const HostGrid& m;
    const HostGrid& n;
    const HostGrid& h;
};

// Depth of the water that can cross the face between cells a and b, from still depths h and levels
// e. Returns false, leaving depth untouched, if no water can cross; a depth it does return is
// positive.
bool FlowDepth(float ha, float hb, float ea, float eb, float& depth)
{
    if (ha + ea > 0 && hb + eb > 0)
    {
        depth = (ha + hb + ea + eb) / 2;
        return true;
    }
    // Cell a is dry but the level in b stands above a's ground. With ha = -0.5, ea = 0.5, hb = 10
    // and eb = 0.8 the first test fails on 0 > 0, and the flow over the edge is 0.3 m deep.
    if (ha + eb > 0 && hb + eb > 0)
    {
        depth = ha + eb;
        return true;
    }
    // The mirror case: b is dry and the level in a stands above b's ground.
    if (hb + ea > 0 && ha + ea > 0)
    {
        depth = hb + ea;
        return true;
    }
    return false;
}

// Mean over the square whose lower left cell is (i, j). Callers shift the indices to bring one
// flux component to the face of the other: Mean4(n, i, j - 1) centres n on the east face of (i,
// j), and Mean4(m, i - 1, j) centres m on its north face.
float Mean4(const HostGrid& g, int i, int j)
{
    return (g(i, j) + g(i + 1, j) + g(i, j + 1) + g(i + 1, j + 1)) / 4;
}

// New fluxes through the east face (mOut) and the north face (nOut) of one cell. Each stays 0
// unless the cell is above the wall limit and enough water can cross the face. Otherwise the old
// flux gets friction, the pressure gradient, upwind advection and Coriolis in turn, and the result
// is then divided by the implicit friction part and limited.
void Momentum(const Reference& r, const MomentumInputs& in, int i, int j, float& mOut, float& nOut)
{
    const float dt = r.sim.dt;
    const float dx = r.CellWidth(j);
    const auto wet = [&](int k, int l) { return in.etaNew(k, l) + in.h(k, l) >= kEps; };
    // Whether advection is computed. Non-linear domains need just a wet face; linear ones also
    // need a still depth below the threshold, so a threshold of 0 leaves advection out for every
    // cell with h >= 0. The faceDepth test also protects the divisions by d0 below.
    const auto nonLinear = [&](float faceDepth) {
        return r.NonLinear() ? faceDepth >= kEps
                             : (in.h(i, j) < r.domain.depthThreshold && faceDepth >= kEps);
    };
    const bool coriolis = r.Spherical() && r.domain.coriolis;
    // sinPhi has no rows in a Cartesian domain, so the flag must be tested before the index is
    // used.
    const double f = coriolis ? 2.0 * RuvoPhysics::kEarthRotation * r.sinPhi[j] : 0.0;

    float n = r.sim.frictionConstant;
    if (r.sim.frictionFromFile)
    {
        // Both grids placed by their nodes, which run from their first bounds to their last.
        const double x = r.props.xMin + i * RuvoUtility::NodeSpacingX(r.props);
        const double y = r.props.yMin + j * RuvoUtility::NodeSpacingY(r.props);
        // Dividing by the node spacing gives a node number k in domain 0, and the 0.5 turns it
        // into the sampling coordinate, so a point lying on node k reads that node's value
        // unmixed.
        n = Bilinear(r.friction,
                     static_cast<float>((x - r.props0.xMin) / RuvoUtility::NodeSpacingX(r.props0) + 0.5),
                     static_cast<float>((y - r.props0.yMin) / RuvoUtility::NodeSpacingY(r.props0) + 0.5));
    }
    // Friction is dropped from the given still depth on; with the default limit of 1000 m a 4000 m
    // deep cell has none.
    const float nEff = in.h(i, j) < r.sim.frictOmitThreshold ? n : 0.0f;
    const float exponent = static_cast<float>(RuvoPhysics::kFrictionExponent);

    mOut = 0.0f;
    float dfx = 0.0f;
    // The order of the tests matters: dfx holds a flow depth only after FlowDepth has returned
    // true. The wall limit is checked for cell (i, j) alone, the owner of the face, and not for
    // its neighbour.
    if (!(in.h(i, j) < r.sim.wallDepthLimit) &&
        FlowDepth(in.h(i, j), in.h(i + 1, j), in.etaNew(i, j), in.etaNew(i + 1, j), dfx) &&
        !(dfx < r.sim.flowDepthLimit))
    {
        const float m = in.m(i, j);
        const float nBar = Mean4(in.n, i, j - 1);
        // Half of the friction over the step. It is applied once as (1 - fr) on the old flux and
        // once as the divisor (1 + fr), so fr = 0.1 leaves 0.9 / 1.1 = 0.82 of the flux. Even a
        // large fr cannot make the flux grow: fr = 3 gives -2 / 4 = -0.5.
        const float fr = nEff * nEff * kG * dt / 2 * std::sqrt(m * m + nBar * nBar) /
                         std::pow(std::max(dfx, kEps), exponent);
        float next = m * (1 - fr) - kG * dfx * (dt / dx) * (in.etaNew(i + 1, j) - in.etaNew(i, j));
        // Advection divides by the half-step face depth, while friction and pressure use the flow
        // depth dfx; the two can differ at a shoreline.
        const float d0 = in.dX(i, j);
        if (nonLinear(d0))
        {
            // Upwind choice: a positive flux takes the difference to the face on its west, any
            // other flux, 0 included, to the face on its east. NaN is sent with the positive case.
            if (m > 0 || std::isnan(m))
            {
                // Face i - 1 lies between cells i - 1 and i, so both must be wet. If not, the
                // upstream flux is 0 over a depth of epsilon: the term vanishes without a division
                // by 0, and the face's own m * m / d0 still counts.
                const bool dry = in.dX(i - 1, j) < kEps || !wet(i - 1, j) || !wet(i, j);
                const float mu = dry ? 0.0f : in.m(i - 1, j);
                const float du = dry ? kEps : in.dX(i - 1, j);
                next -= (dt / dx) * (m * m / d0 - mu * mu / du);
            }
            else
            {
                // Face i + 1 lies between cells i + 1 and i + 2, which is why the test reaches two
                // cells east.
                const bool dry = in.dX(i + 1, j) < kEps || !wet(i + 1, j) || !wet(i + 2, j);
                const float mu = dry ? 0.0f : in.m(i + 1, j);
                const float du = dry ? kEps : in.dX(i + 1, j);
                next -= (dt / dx) * (mu * mu / du - m * m / d0);
            }
            if (nBar > 0 || std::isnan(nBar))
            {
                // Cross advection is left out altogether if one of the four cells around the
                // upstream corner is dry, unlike the term along the flux, where a dry neighbour
                // just counts as 0.
                if (wet(i, j - 2) && wet(i + 1, j - 2) && wet(i, j - 1) && wet(i + 1, j - 1))
                {
                    // The n flux centred on the east face one row to the south, matching mv, the m
                    // flux on that same face.
                    const float t = Mean4(in.n, i, j - 2);
                    const float mv = in.dX(i, j - 1) < kEps ? 0.0f : in.m(i, j - 1);
                    next -= (dt / dx) *
                            (r.C(j) * m * nBar / d0 - r.C(j - 1) * mv * t / std::max(in.dX(i, j - 1), kEps));
                }
            }
            else if (wet(i, j) && wet(i, j + 1) && wet(i + 1, j) && wet(i + 1, j + 1))
            {
                const float t = Mean4(in.n, i, j);
                const float mv = in.dX(i, j + 1) < kEps ? 0.0f : in.m(i, j + 1);
                next -= (dt / dx) *
                        (r.C(j + 1) * mv * t / std::max(in.dX(i, j + 1), kEps) - r.C(j) * m * nBar / d0);
            }
        }
        if (coriolis)
        {
            // f is a double, so the sum is formed in double and rounded once. The x flux gains f *
            // dt * nBar, while the y flux below loses f * dt * mBar; the opposite signs make the
            // flux turn.
            next = static_cast<float>(next + f * dt * nBar);
        }
        mOut = next / (1 + fr);
        mOut = std::fabs(mOut) < kEps ? 0.0f : mOut;
        // Limits the speed, not the flux: a face 0.5 m deep under a limit of 40 m/s carries at
        // most 20. std::clamp needs its lower bound not above the upper one, which holds because
        // FlowDepth yields positive depths.
        mOut = std::clamp(mOut, -dfx * r.sim.velocityLimit, dfx * r.sim.velocityLimit);
    }

    nOut = 0.0f;
    float dfy = 0.0f;
    // The north face repeats the steps of the east face with the axes exchanged; the differences
    // are the row factors.
    if (!(in.h(i, j) < r.sim.wallDepthLimit) &&
        FlowDepth(in.h(i, j), in.h(i, j + 1), in.etaNew(i, j), in.etaNew(i, j + 1), dfy) &&
        !(dfy < r.sim.flowDepthLimit))
    {
        const float nv0 = in.n(i, j);
        const float mBar = Mean4(in.m, i - 1, j);
        const float fr = nEff * nEff * kG * dt / 2 * std::sqrt(mBar * mBar + nv0 * nv0) /
                         std::pow(std::max(dfy, kEps), exponent);
        // dx already contains the row's cosine, so multiplying by C(j) cancels it and leaves the
        // north-south spacing, which is the same in every row. The x gradient above needs no such
        // factor.
        float next = nv0 * (1 - fr) - kG * dfy * (dt / dx) * r.C(j) * (in.etaNew(i, j + 1) - in.etaNew(i, j));
        const float d0 = in.dY(i, j);
        if (nonLinear(d0))
        {
            if (nv0 > 0 || std::isnan(nv0))
            {
                const bool dry = in.dY(i, j - 1) < kEps || !wet(i, j - 1) || !wet(i, j);
                const float nu = dry ? 0.0f : in.n(i, j - 1);
                const float du = dry ? kEps : in.dY(i, j - 1);
                next -= (dt / dx) * (r.C(j) * nv0 * nv0 / d0 - r.C(j - 1) * nu * nu / du);
            }
            else
            {
                const bool dry = in.dY(i, j + 1) < kEps || !wet(i, j + 1) || !wet(i, j + 2);
                const float nu = dry ? 0.0f : in.n(i, j + 1);
                const float du = dry ? kEps : in.dY(i, j + 1);
                next -= (dt / dx) * (r.C(j + 1) * nu * nu / du - r.C(j) * nv0 * nv0 / d0);
            }
            if (mBar > 0 || std::isnan(mBar))
            {
                if (wet(i - 2, j) && wet(i - 2, j + 1) && wet(i - 1, j) && wet(i - 1, j + 1))
                {
                    const float t = Mean4(in.m, i - 2, j);
                    const float nv = in.dY(i - 1, j) < kEps ? 0.0f : in.n(i - 1, j);
                    // No row factors here, because both faces of this difference lie in row j.
                    next -= (dt / dx) * (mBar * nv0 / d0 - t * nv / std::max(in.dY(i - 1, j), kEps));
                }
            }
            else if (wet(i, j) && wet(i, j + 1) && wet(i + 1, j) && wet(i + 1, j + 1))
            {
                const float t = Mean4(in.m, i, j);
                const float nv = in.dY(i + 1, j) < kEps ? 0.0f : in.n(i + 1, j);
                next -= (dt / dx) * (t * nv / std::max(in.dY(i + 1, j), kEps) - mBar * nv0 / d0);
            }
        }
        if (coriolis)
        {
            next = static_cast<float>(next - f * dt * mBar);
        }
        nOut = next / (1 + fr);
        nOut = std::fabs(nOut) < kEps ? 0.0f : nOut;
        nOut = std::clamp(nOut, -dfy * r.sim.velocityLimit, dfy * r.sim.velocityLimit);
    }
}

// ---------------------------------------------------------------------------
// The device side of one domain.

struct DeviceDomain
{
    // Uploads the fields and the constants once. Later changes to r.sim or r.domain do not reach
    // the device, so a test must set them before it builds this object.
    DeviceDomain(const Reference& r, const HostGrid& h, const HostGrid& eta, const HostGrid& m,
                 const HostGrid& n)
        : bathymetry(GpuTest::Upload(h)), etaStar(GpuTest::Upload(eta)), mStar(GpuTest::Upload(m)),
          nStar(GpuTest::Upload(n)), next(r.props.nx, r.props.ny), sim(1), domain(1)
    {
        sim.Upload(&r.sim, 1);
        domain.Upload(&r.domain, 1);
        // A Cartesian domain leaves both row grids default constructed, and friction stays so
        // without a friction file. Their textures are still handed to the kernels.
        if (r.Spherical())
        {
            cosPhiHalf = CudaGrid(CudaGridKind::Float, r.props.ny, 1);
            sinPhi = CudaGrid(CudaGridKind::Float, r.props.ny, 1);
            LaunchGenerateSphericalParams(cosPhiHalf.Surface(), sinPhi.Surface(), r.props, nullptr);
        }
        if (r.sim.frictionFromFile)
        {
            friction = GpuTest::Upload(r.friction);
        }
    }

    // The three passes must run in the order Mass, FaceDepths, Momentum, because each reads from
    // next what the earlier ones wrote. They leave the old fields in place; a caller that wants a
    // further step has to swap the results in.
    void Mass(const Reference& r)
    {
        LaunchApplyMass(next.eta.Surface(), etaStar.Texture(), mStar.Texture(), nStar.Texture(),
                        bathymetry.Texture(), cosPhiHalf.Texture(), domain.Data(), sim.Data(), r.props,
                        nullptr);
    }

    void FaceDepths(const Reference& r)
    {
        LaunchHalfStepDepth(next.faceDepthX.Surface(), next.faceDepthY.Surface(), next.eta.Texture(),
                            etaStar.Texture(), bathymetry.Texture(), r.props, nullptr);
    }

    void Momentum(const Reference& r)
    {
        LaunchApplyMomentum(next.m.Surface(), next.n.Surface(), next.eta.Texture(), next.faceDepthX.Texture(),
                            next.faceDepthY.Texture(), mStar.Texture(), nStar.Texture(), bathymetry.Texture(),
                            friction.Texture(), cosPhiHalf.Texture(), sinPhi.Texture(), domain.Data(),
                            sim.Data(), r.props, r.props0, nullptr);
    }

    CudaGrid bathymetry;
    CudaGrid etaStar;
    CudaGrid mStar;
    CudaGrid nStar;
    CudaGrid cosPhiHalf;
    CudaGrid sinPhi;
    CudaGrid friction;
    // Receives the results of the three passes: the level, both face depths and both fluxes.
    DomainStateGPU next;
    CudaVector<SimConstantsGPU> sim;
    CudaVector<DomainConstantsGPU> domain;
};

SimConstantsGPU DefaultSim(float dt)
{
    SimConstantsGPU sim;
    sim.dt = dt;
    sim.frictionConstant = 0.025f;
    sim.frictOmitThreshold = 1000.0f;
    // Still depth is negative on land, so this closes the faces of ground more than 40 m above the
    // still level.
    sim.wallDepthLimit = -40.0f;
    sim.velocityLimit = 40.0f;
    sim.flowDepthLimit = 0.1f;
    sim.frictionFromFile = false;
    return sim;
}

struct SchemeCase
{
    // Becomes the suffix of the GoogleTest name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    RuvoDomainEquationType equation;
    bool coriolis;
    bool frictionFromFile;
    // Matters in the linear cases; the reference loops do not consult it in non-linear domains.
    float depthThreshold;
};

// A coast: deep sea in the east, a shelf and an island with a flooded rim,
// a cliff below the wall depth, a few dry land cells at the borders and a
// shallow sea cell that drains dry.
struct Field
{
    HostGrid h;
    HostGrid eta;
    HostGrid m;
    HostGrid n;
};

Field MakeField(std::uint32_t nx, std::uint32_t ny, float fluxScale)
{
    Field f;
    f.h = HostGrid(nx, ny,
                   [&](int i, int j)
                   {
                       // The land rises from 10 m at (8, 6) to 15 m at (13, 11), well within the
                       // wall limit of 40 m. The one cell at -55 m lies beyond it.
                       if (i >= 8 && i <= 13 && j >= 6 && j <= 11)
                       {
                           return (i == 10 && j == 8)
                                      ? -55.0f
                                      : -3.0f - static_cast<float>(i + j) * 0.5f; // island, cliff
                       }
                       if (i <= 1 && j <= 2)
                       {
                           return -1.0f; // dry corner on the border
                       }
                       return 2.0f + 8.0f * static_cast<float>(i) +
                              30.0f * std::fabs(GpuTest::Wiggle(i, j, 1.0f, 1));
                   });
    f.eta = HostGrid(nx, ny,
                     [&](int i, int j)
                     {
                         // A level of -h makes depth plus level 0, which is how the scheme marks a
                         // dry cell.
                         const float h = f.h(i, j);
                         if (h < 0.0f)
                         {
                             // Most land is dry; the island's western rim is flooded by 0.3 m.
                             return (i == 8 && h > -40.0f) ? -h + 0.3f : -h;
                         }
                         return GpuTest::Wiggle(i, j, 0.6f, 2);
                     });
    const auto flux = [&](int seed)
    {
        return HostGrid(nx, ny,
                        [&, seed](int i, int j) {
                            // Dry cells start without flux. The lambda reads f.h and f.eta while
                            // the grid is being built, so both must be filled first.
                            return f.h(i, j) + f.eta(i, j) > kEps ? GpuTest::Wiggle(i, j, fluxScale, seed)
                                                                  : 0.0f;
                        });
    };
    f.m = flux(3);
    f.n = flux(4);
    // A shallow sea cell drained through both of its x-faces falls dry.
    f.h.Cell(20, 15) = 0.05f;
    f.eta.Cell(20, 15) = 0.0f;
    // Set after the random fluxes so that they do not overwrite it. Water leaves to both sides, 30
    // - (-30) = 60; with dt = 1 and dx = 150 that alone takes 0.4 m out of a cell holding 0.05 m.
    f.m.Cell(20, 15) = 30.0f;
    f.m.Cell(19, 15) = -30.0f;
    return f;
}

Reference MakeReference(const SchemeCase& c, std::uint32_t nx, std::uint32_t ny)
{
    Reference r;
    const bool spherical = c.equation == RuvoDomainEquationType::NL_Spherical ||
                           c.equation == RuvoDomainEquationType::L_Spherical;
    // Spherical: 1 arc-minute cells from 38 N; Cartesian: 150 m cells. The
    // friction grid is domain 0's, which begins 3 cells further west and south.
    const double step = spherical ? 1.0 / 60.0 : 150.0;
    r.props = GpuTest::Props(nx, ny, step, spherical ? 140.0 : 0.0, spherical ? 38.0 : 0.0);
    // Six more cells per direction leave a margin of three on each side, so the friction lookup
    // has to shift its indices and a mix-up of the two grids would show.
    r.props0 = GpuTest::Props(nx + 6, ny + 6, step, r.props.xMin - 3 * step, r.props.yMin - 3 * step);
    r.sim = DefaultSim(spherical ? 2.0f : 1.0f);
    r.sim.frictionFromFile = c.frictionFromFile;
    r.domain.equation = static_cast<std::int32_t>(c.equation);
    r.domain.coriolis = c.coriolis;
    r.domain.depthThreshold = c.depthThreshold;
    // Set in the spherical cases too, where CellWidth ignores it and derives the width from the
    // latitude.
    r.domain.dxMeters = 150.0f;
    if (spherical)
    {
        const double d = (r.props.xMax - r.props.xMin) / nx;
        for (std::uint32_t j = 0; j < ny; ++j)
        {
            // The test compares these rows with the device's for equality, so the order of
            // operations counts. Row 0 lies half a step south of yMin.
            r.cosPhiHalf.push_back(static_cast<float>(
                std::cos((r.props.yMin + (static_cast<double>(j) - 0.5) * d) * RuvoPhysics::kDegToRad)));
            r.sinPhi.push_back(static_cast<float>(
                std::sin((r.props.yMin + static_cast<double>(j) * d) * RuvoPhysics::kDegToRad)));
        }
    }
    r.friction =
        HostGrid(r.props0.nx, r.props0.ny,
                 [](int i, int j) { return 0.02f + 0.01f * std::fabs(GpuTest::Wiggle(i, j, 1.0f, 5)); });
    return r;
}

float LargestMagnitude(const HostGrid& g)
{
    float largest = 0.0f;
    for (float v : g.values)
    {
        // std::max keeps its first argument if the second is NaN, so NaN cells are passed over. An
        // empty grid gives 0.
        largest = std::max(largest, std::fabs(v));
    }
    return largest;
}

class SchemeKernelsTest : public ::testing::TestWithParam<SchemeCase>
{
protected:
    GpuTest::DeviceSettingsGuard guard;
};

// In the linear cases the open water from column 8 eastwards, apart from the drained cell, is at
// least 2 + 8 * 8 = 66 m deep. That is beyond the threshold of 60 m, so these cases run with
// advection switched off there and on in shallower wet cells.
const SchemeCase kCases[] = {
    {"NonLinearCartesian", RuvoDomainEquationType::NL_Cartesian, false, false, 50.0f},
    {"LinearCartesianShallowTermsBelow60m", RuvoDomainEquationType::L_Cartesian, false, false, 60.0f},
    {"NonLinearSphericalCoriolisFrictionFile", RuvoDomainEquationType::NL_Spherical, true, true, 50.0f},
    {"LinearSphericalCoriolis", RuvoDomainEquationType::L_Spherical, true, false, 60.0f},
    {"NonLinearSphericalNoCoriolis", RuvoDomainEquationType::NL_Spherical, false, false, 50.0f},
};
} // namespace

// Checks the passes one by one. The loops for the later passes start from the device's own earlier
// results, so a deviation is reported in the pass that causes it and does not carry over.
TEST_P(SchemeKernelsTest, KernelsMatchTheReferenceLoops)
{
    const SchemeCase& c = GetParam();
    const std::uint32_t nx = 37;
    const std::uint32_t ny = 21;
    const Reference r = MakeReference(c, nx, ny);
    const Field f = MakeField(nx, ny, 25.0f);
    DeviceDomain device(r, f.h, f.eta, f.m, f.n);

    if (r.Spherical())
    {
        std::vector<float> cosRows(ny);
        std::vector<float> sinRows(ny);
        device.cosPhiHalf.DownloadAsync(cosRows.data(), nullptr);
        device.sinPhi.DownloadAsync(sinRows.data(), nullptr);
        EXPECT_EQ(cosRows, r.cosPhiHalf);
        EXPECT_EQ(sinRows, r.sinPhi);
    }

    device.Mass(r);
    const HostGrid etaNew = GpuTest::Download(device.next.eta);
    int dried = 0;
    for (int j = 0; j < static_cast<int>(ny); ++j)
    {
        for (int i = 0; i < static_cast<int>(nx); ++i)
        {
            const float expected = Mass(r, f.eta, f.m, f.n, f.h, i, j);
            ASSERT_EQ(etaNew(i, j), expected) << "mass at " << i << ", " << j;
            // Counts sea cells that the drying rule set to exactly -h, so that the test can prove
            // this branch was taken.
            dried += (f.h(i, j) > 0.0f && expected == -f.h(i, j)) ? 1 : 0;
        }
    }

    device.FaceDepths(r);
    const HostGrid dX = GpuTest::Download(device.next.faceDepthX);
    const HostGrid dY = GpuTest::Download(device.next.faceDepthY);
    for (int j = 0; j < static_cast<int>(ny); ++j)
    {
        for (int i = 0; i < static_cast<int>(nx); ++i)
        {
            float x;
            float y;
            HalfStep(etaNew, f.eta, f.h, i, j, x, y);
            ASSERT_EQ(dX(i, j), x) << "x-face depth at " << i << ", " << j;
            ASSERT_EQ(dY(i, j), y) << "y-face depth at " << i << ", " << j;
        }
    }

    device.Momentum(r);
    const HostGrid mNew = GpuTest::Download(device.next.m);
    const HostGrid nNew = GpuTest::Download(device.next.n);
    // The drained cell's flux of 30 makes this at least 30, so the allowed difference is at least
    // 6e-5.
    const float scale = std::max(LargestMagnitude(f.m), LargestMagnitude(f.n));
    const MomentumInputs in{etaNew, dX, dY, f.m, f.n, f.h};
    int zeroFaces = 0;
    for (int j = 0; j < static_cast<int>(ny); ++j)
    {
        for (int i = 0; i < static_cast<int>(nx); ++i)
        {
            float m;
            float n;
            Momentum(r, in, i, j, m, n);
            ASSERT_NEAR(mNew(i, j), m, kMomentumTolerance * scale) << "M at " << i << ", " << j;
            ASSERT_NEAR(nNew(i, j), n, kMomentumTolerance * scale) << "N at " << i << ", " << j;
            // Counts both faces of each cell, out of 37 * 21 * 2 = 1554.
            zeroFaces += (m == 0.0f) + (n == 0.0f);
        }
    }
    // The field exercises the wet/dry paths, not only open water.
    EXPECT_GT(zeroFaces, 40);
    EXPECT_GT(dried, 0) << "no sea cell fell dry";
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
}

INSTANTIATE_TEST_SUITE_P(Domains, SchemeKernelsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SchemeCase>& p) { return p.param.name; });

namespace
{
struct StepResult
{
    HostGrid eta;
    HostGrid m;
    HostGrid n;
};

// One mass, face-depth and momentum pass on the device.
StepResult Step(const Reference& r, const HostGrid& h, const HostGrid& eta, const HostGrid& m,
                const HostGrid& n)
{
    // Each call builds a fresh domain, so nothing carries over from one step to the next.
    DeviceDomain device(r, h, eta, m, n);
    device.Mass(r);
    device.FaceDepths(r);
    device.Momentum(r);
    return StepResult{GpuTest::Download(device.next.eta), GpuTest::Download(device.next.m),
                      GpuTest::Download(device.next.n)};
}

// A plain domain for hand-checked numbers. The threshold of 0 keeps advection out of the linear
// variant wherever h >= 0; friction stays on unless the test clears it.
Reference Cartesian(std::uint32_t nx, std::uint32_t ny, float dx, float dt, bool nonLinear = true)
{
    SchemeCase c{"", nonLinear ? RuvoDomainEquationType::NL_Cartesian : RuvoDomainEquationType::L_Cartesian,
                 false, false, 0.0f};
    Reference r = MakeReference(c, nx, ny);
    r.props = GpuTest::Props(nx, ny, dx);
    r.props0 = r.props;
    // Must change together with props, because Cartesian cell widths come from here and not from
    // the grid's bounds.
    r.domain.dxMeters = dx;
    r.sim.dt = dt;
    return r;
}

class SchemeEdgeTest : public ::testing::Test
{
protected:
    GpuTest::DeviceSettingsGuard guard;
};
} // namespace

TEST_F(SchemeEdgeTest, SphericalRowFactorsOverMoreThanOneBlock)
{
    // 300 rows of 0.1 degrees from 20 S: two blocks of 256 threads, across the equator.
    const RuvoUtility::RuvoGridProps p = GpuTest::Props(40, 300, 0.1, 100.0, -20.0);
    CudaGrid cosPhiHalf(CudaGridKind::Float, 300, 1);
    CudaGrid sinPhi(CudaGridKind::Float, 300, 1);
    LaunchGenerateSphericalParams(cosPhiHalf.Surface(), sinPhi.Surface(), p, nullptr);
    std::vector<float> c(300);
    std::vector<float> s(300);
    cosPhiHalf.DownloadAsync(c.data(), nullptr);
    sinPhi.DownloadAsync(s.data(), nullptr);
    // The row step is taken from the x extent, as in MakeReference: the cells are square in
    // degrees.
    const double step = (p.xMax - p.xMin) / p.nx;
    for (int j = 0; j < 300; ++j)
    {
        ASSERT_EQ(c[j], static_cast<float>(std::cos((p.yMin + (j - 0.5) * step) * RuvoPhysics::kDegToRad)))
            << j;
        ASSERT_EQ(s[j], static_cast<float>(std::sin((p.yMin + j * step) * RuvoPhysics::kDegToRad))) << j;
    }
    // Row 100 lies at -20 + 10 = -10 degrees, row 250 at +5.
    EXPECT_LT(s[100], 0.0f) << "south of the equator";
    EXPECT_GT(s[250], 0.0f);
}

TEST_F(SchemeEdgeTest, FluxesEqualToTheirNeighboursKeepTheLevelExactly)
{
    for (auto equation : {RuvoDomainEquationType::NL_Cartesian, RuvoDomainEquationType::NL_Spherical})
    {
        SCOPED_TRACE(RuvoUtility::EquationToString(equation));
        const Reference r = MakeReference(SchemeCase{"", equation, false, false, 50.0f}, 19, 18);
        const HostGrid h(19, 18, 100.0f);
        const HostGrid eta(19, 18, [](int i, int j) { return GpuTest::Wiggle(i, j, 0.5f, 7); });
        // In a spherical domain c_j N - c_(j-1) N is not 0, yet the level stays.
        const StepResult out = Step(r, h, eta, HostGrid(19, 18, 3.0f), HostGrid(19, 18, 5.0f));
        // The outermost cells are left out, since they follow the border rule and may change even
        // under uniform fluxes.
        for (int j = 1; j < 17; ++j)
        {
            for (int i = 1; i < 18; ++i)
            {
                ASSERT_EQ(out.eta(i, j), eta(i, j)) << i << ", " << j;
            }
        }
    }
}

// The balance gives 0 - 0.01 * 80 = -0.8, which would leave 0.5 - 0.8 = -0.3 m, so the level is
// set to -0.5 instead. The neighbour's level still rises by the full 0.8 m.
TEST_F(SchemeEdgeTest, SeaCellLeftWithLessThanEpsilonFallsDry)
{
    const Reference r = Cartesian(18, 17, 100.0f, 1.0f);
    HostGrid h(18, 17, 10.0f);
    h.Cell(5, 5) = 0.5f;
    HostGrid m(18, 17, 0.0f);
    m.Cell(5, 5) = 80.0f; // drains 0.8 m out of 0.5 m of water
    const StepResult out = Step(r, h, HostGrid(18, 17, 0.0f), m, HostGrid(18, 17, 0.0f));
    EXPECT_EQ(out.eta(5, 5), -0.5f);
    EXPECT_EQ(out.eta(5, 5) + h(5, 5), 0.0f);
    EXPECT_FLOAT_EQ(out.eta(6, 5), 0.8f) << "its neighbour receives the water";
}

TEST_F(SchemeEdgeTest, EastBorderRadiatesAtTheWaveSpeed)
{
    // D = 4 m, dt / dx = 0.01, eta = 0.2, eta_nb = 0.1.
    const Reference r = Cartesian(20, 18, 100.0f, 1.0f);
    HostGrid h(20, 18, 3.8f);
    HostGrid eta(20, 18, 0.0f);
    eta.Cell(19, 9) = 0.2f;
    eta.Cell(18, 9) = 0.1f;
    const StepResult out = Step(r, h, eta, HostGrid(20, 18, 0.0f), HostGrid(20, 18, 0.0f));
    // sqrt(4 * 9.80665) is 6.263 m/s, so the expected level is 0.2 - 0.1 * 6.263 * 0.01 = 0.19374.
    // Row 9 is no corner, so the column branch applies.
    EXPECT_NEAR(out.eta(19, 9), 0.2 - 0.1 * std::sqrt(4.0 * 9.80665) * 0.01, 1e-6);
}

TEST_F(SchemeEdgeTest, CellBelowTheWallDepthCarriesNoFlux)
{
    const Reference r = Cartesian(18, 17, 100.0f, 1.0f);
    HostGrid h(18, 17, 100.0f);
    h.Cell(7, 7) = -50.0f; // below the wall depth of -40 m
    HostGrid eta(18, 17, 0.0f);
    eta.Cell(7, 7) = 60.0f; // even when flooded
    const StepResult out = Step(r, h, eta, HostGrid(18, 17, 4.0f), HostGrid(18, 17, 4.0f));
    EXPECT_EQ(out.m(7, 7), 0.0f);
    EXPECT_EQ(out.n(7, 7), 0.0f);
    // A cell owns its east and north faces, so the wall does not close the faces of the cell to
    // its east.
    EXPECT_NE(out.m(8, 7), 0.0f);
}

// The neighbour index is clamped at the edge, so the last column and row compare their level with
// itself and find no gradient. Without friction and advection the flux of 2 must survive exactly,
// while inside the slope of 0.01 per cell takes off about 50 * 9.8 * 0.01 * 0.01 = 0.05.
TEST_F(SchemeEdgeTest, LastColumnAndRowFeelNoPressureGradient)
{
    Reference r = Cartesian(21, 19, 100.0f, 1.0f, false); // linear, no advection
    r.sim.frictionConstant = 0.0f;
    const HostGrid h(21, 19, 50.0f);
    const HostGrid eta(21, 19, [](int i, int j) { return 0.01f * static_cast<float>(i + j); });
    const StepResult out = Step(r, h, eta, HostGrid(21, 19, 2.0f), HostGrid(21, 19, 2.0f));
    for (int j = 0; j < 19; ++j)
    {
        EXPECT_EQ(out.m(20, j), 2.0f) << "row " << j;
        EXPECT_LT(out.m(10, j), 2.0f);
    }
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_EQ(out.n(i, 18), 2.0f) << "column " << i;
    }
}

// A uniform flow on a flat, frictionless, linear spherical domain only feels
// the Coriolis acceleration: the flux turns clockwise (northern hemisphere)
// with the inertial period 2 pi / f, f = 2 Omega sin(phi).
TEST_F(SchemeEdgeTest, CoriolisTurnsAUniformFlowWithTheInertialPeriod)
{
    SchemeCase c{"", RuvoDomainEquationType::L_Spherical, true, false, 0.0f};
    const std::uint32_t nx = 18;
    const std::uint32_t ny = 17;
    Reference r = MakeReference(c, nx, ny);
    r.sim.frictionConstant = 0.0f;
    // Has to be set before DeviceDomain uploads the constants.
    r.sim.dt = 60.0f;
    const int row = 8;
    const double f = 2.0 * RuvoPhysics::kEarthRotation * r.sinPhi[row];
    const double period = 2.0 * M_PI / f;
    // Near 38.1 degrees the period is about 69,800 s, or some 1160 steps of 60 s.
    const int steps = static_cast<int>(std::lround(period / r.sim.dt));

    const HostGrid h(nx, ny, 4000.0f);
    const HostGrid eta(nx, ny, 0.0f);
    DeviceDomain device(r, h, eta, HostGrid(nx, ny, 0.0f), HostGrid(nx, ny, 10.0f));
    // The level stays flat (0) and the face depths fixed: only the momentum
    // step runs, so nothing but the Coriolis term acts on the flux.
    device.Mass(r);
    device.FaceDepths(r);
    double turned = 0.0; // angle of the flux at the centre, clockwise from north
    double previous = 0.0;
    for (int s = 0; s < steps; ++s)
    {
        device.Momentum(r);
        // The new fluxes become the input of the next step. Without both swaps every step would
        // start again from the initial northward flow.
        std::swap(device.mStar, device.next.m);
        std::swap(device.nStar, device.next.n);
        if (s % 10 != 0 && s != steps / 4 && s != steps - 1)
        {
            continue; // 0.06 rad between looks: the unwrapping cannot miss a turn
        }
        const HostGrid m = GpuTest::Download(device.mStar);
        const HostGrid n = GpuTest::Download(device.nStar);
        // Taking m before n measures the angle from north, positive towards east, so the initial
        // flux (0, 10) has the angle 0 that previous starts with.
        const double a = std::atan2(m(9, row), n(9, row));
        double delta = a - previous;
        // Brings the difference into -pi to pi, because atan2 jumps there. From 3.10 to -3.13 the
        // raw difference is -6.23, which becomes +0.05, the real small turn.
        delta -= 2.0 * M_PI * std::floor((delta + M_PI) / (2.0 * M_PI));
        turned += delta;
        previous = a;
        if (s == steps / 4)
        {
            EXPECT_GT(m(9, row), 0.0f) << "a northward flow turns east first";
        }
    }
    // Compares the angle and not the length: each step computes both fluxes from the old pair,
    // which stretches the flux by sqrt(1 + (f * dt)^2), about 1.7 percent over the whole turn.
    EXPECT_NEAR(turned, 2.0 * M_PI, 0.01 * 2.0 * M_PI) << "one full turn in one inertial period";
}

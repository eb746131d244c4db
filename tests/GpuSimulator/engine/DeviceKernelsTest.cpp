// The engine's own device code against plain host loops written from the
// formulas: reductions, running extrema, masks, derived output fields and
// gauge sampling. Grids are larger than one block and not multiples of 16.
// The host loops use the same float operations in the same order, so the
// results are compared exactly, except where noted.
#include "CudaGrid.h"
#include "CudaVector.h"
#include "HostCuda/RuvoHostControl.h"
#include "RuvoExtremaPipeline.h"
#include "RuvoFluxMath.h"
#include "RuvoGaugePipeline.h"
#include "RuvoGpuConstants.h"
#include "RuvoMemset.h"
#include "RuvoMinMax.h"
#include "RuvoOutputPipeline.h"
#include "RuvoOutputSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr std::uint32_t kNx = 37;
constexpr std::uint32_t kNy = 21;
// The product is 777, which is three times 256 plus 9, so a kernel running over all cells in
// blocks of 256 ends with a nearly empty one.
constexpr std::size_t kCells = std::size_t(kNx) * kNy;

// The upper bounds are 10 + 37 * 0.5 = 28.5 and -5 + 21 * 0.5 = 5.5. Nodes spread from bound to
// bound are therefore slightly more than dx apart, and the gauge tests compute positions with
// NodeStep for that reason.
RuvoUtility::RuvoGridProps Props(std::uint32_t nx = kNx, std::uint32_t ny = kNy)
{
    RuvoUtility::RuvoGridProps p;
    p.nx = nx;
    p.ny = ny;
    p.xMin = 10.0;
    p.yMin = -5.0;
    p.dx = 0.5;
    p.dy = 0.5;
    p.xMax = p.xMin + nx * p.dx;
    p.yMax = p.yMin + ny * p.dy;
    return p;
}

// Produces a repeatable field with values within `scale` of `offset`. The same arguments give the
// same numbers, and callers choose the offset to decide whether land, or depths near zero, can
// occur.
std::vector<float> Field(int seed, float scale, float offset = 0.0f)
{
    std::vector<float> v(kCells);
    for (std::size_t k = 0; k < kCells; ++k)
    {
        v[k] = offset + scale * std::sin(0.37f * float(k) + float(seed)) * std::cos(0.11f * float(k * seed));
    }
    return v;
}

// The values are in row order, so cell (i, j) sits at j * nx + i, and the vector must hold at
// least nx * ny of them.
CudaGrid Grid(const std::vector<float>& values, std::uint32_t nx = kNx, std::uint32_t ny = kNy)
{
    return CudaGrid(CudaGridKind::Float, nx, ny, values.data());
}

CudaVector<float> Vector(const std::vector<float>& values)
{
    CudaVector<float> v;
    v.Upload(values.data(), values.size());
    return v;
}

// The copy is asynchronous, so the stream has to be synchronised before the host vector is handed
// back. EXPECT is used because the ASSERT macros return without a value and cannot stand in a
// function that returns one.
template <typename T> std::vector<T> Download(const CudaVector<T>& v)
{
    std::vector<T> host(v.Size());
    v.DownloadAsync(host.data(), 0, host.size(), nullptr);
    EXPECT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    return host;
}

// Skips NaN and both infinities. A range without a finite value returns the start value FLT_MAX,
// and the device reduction is held to the same answer.
float FiniteMin(const std::vector<float>& v, std::size_t from, std::size_t count)
{
    float m = FLT_MAX;
    for (std::size_t k = from; k < from + count; ++k)
    {
        if (std::isfinite(v[k]))
        {
            m = std::min(m, v[k]);
        }
    }
    return m;
}

float FiniteMax(const std::vector<float>& v, std::size_t from, std::size_t count)
{
    // The start value is the lowest finite float. FLT_MIN would not do, being the smallest
    // positive normal number and thus above every negative input.
    float m = -FLT_MAX;
    for (std::size_t k = from; k < from + count; ++k)
    {
        if (std::isfinite(v[k]))
        {
            m = std::max(m, v[k]);
        }
    }
    return m;
}
} // namespace

// With 256 values to a block, 65537 values shrink to 257, then to 2, then to 1. The counts 255,
// 256 and 257 sit around the edge of a single block.
TEST(Reductions, MatchTheFiniteRangeForCountsAroundBlockAndPassBoundaries)
{
    // 65537 values take three passes, so the temporaries alternate A, B, A.
    for (std::size_t count : {1u, 255u, 256u, 257u, 65537u})
    {
        SCOPED_TRACE(count);
        std::vector<float> values(count);
        for (std::size_t k = 0; k < count; ++k)
        {
            // Values lie between -150 and -100, so a stray zero, from an empty slot or a start
            // value of zero, would show up as the maximum.
            values[k] = -100.0f - std::fmod(float(k) * 7.31f, 50.0f); // all negative
        }
        values[count / 2] = std::numeric_limits<float>::quiet_NaN();
        values[count - 1] = std::numeric_limits<float>::infinity();
        // The order of these three writes matters for a count of 1, where all of them hit element
        // 0 and this one stays. No finite value is left then, so the expected results are FLT_MAX
        // and -FLT_MAX.
        values[0] = -std::numeric_limits<float>::infinity();
        const CudaVector<float> buffer = Vector(values);
        float min = 0.0f;
        float max = 0.0f;
        // The results are delivered through the two host pointers, which must stay valid until the
        // stream has been synchronised. They are read only after that.
        MinMax(&min, &max, buffer, nullptr);
        ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
        EXPECT_EQ(min, FiniteMin(values, 0, count));
        EXPECT_EQ(max, FiniteMax(values, 0, count));
    }
}

TEST(Reductions, RangeFormReducesOnlyItsPlane)
{
    std::vector<float> values(3 * kCells);
    for (std::size_t k = 0; k < values.size(); ++k)
    {
        // Plane p holds p * 1000 plus a remainder from 0 to 96, and 777 consecutive cells run
        // through all remainders. Plane 1 thus spans exactly 1000 to 1096. One cell too early
        // would pull the minimum below 97, and one too late would push the maximum to 2000 or
        // more.
        values[k] = float(k / kCells) * 1000.0f + float(k % 97);
    }
    const CudaVector<float> buffer = Vector(values);
    float min = 0.0f;
    float max = 0.0f;
    MinMax(&min, &max, buffer, kCells, kCells, nullptr);
    ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    EXPECT_EQ(min, 1000.0f);
    EXPECT_EQ(max, 1096.0f);
}

TEST(Reductions, TextureFormCoversEveryTexelOfAGridLargerThanOneBlock)
{
    // The field stays between -25 and -15, so the -40 placed in the last cell is the unique
    // minimum and is found only if the final texel is read.
    std::vector<float> values = Field(3, 5.0f, -20.0f);
    values[kCells - 1] = -40.0f; // last texel, in a partial block
    values[17] = std::numeric_limits<float>::quiet_NaN();
    const CudaGrid grid = Grid(values);
    float min = 0.0f;
    float max = 0.0f;
    MinMaxTex(&min, &max, grid, nullptr);
    ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    EXPECT_EQ(min, -40.0f);
    EXPECT_EQ(max, FiniteMax(values, 0, kCells));
    EXPECT_LT(max, 0.0f); // an all-negative grid reports its true maximum
}

TEST(Reductions, TemporaryThatDoesNotFitRaisesOutOfMemory)
{
    const CudaVector<float> buffer = Vector(std::vector<float>(1000, 1.0f));
    RuvoHost::DeviceSettings settings = RuvoHost::GetDeviceSettings();
    // Setting the budget to what is already in use leaves no room for a further allocation. The
    // input buffer has to be uploaded first, or its own allocation would be the one to fail.
    settings.memoryBudget = RuvoHost::DeviceBytesInUse();
    RuvoHost::SetDeviceSettings(settings);
    float min = 0.0f;
    float max = 0.0f;
    // EXPECT lets the test go on after a failure. An ASSERT would return here and leave the
    // exhausted budget in place for whatever runs next.
    EXPECT_THROW(MinMax(&min, &max, buffer, nullptr), GPUOutOfMemory);
    RuvoHost::SetDeviceSettings(RuvoHost::DeviceSettings{});
}

namespace
{
// The running extrema, straight from their definitions.
struct ExtremaReference
{
    // Planes lie one after another, each with kCells values, in the same layout as the device
    // buffer. At() and the final comparison use the same index.
    std::vector<float> planes = std::vector<float>(RuvoExtrema::kExtremaPlanes * kCells);

    ExtremaReference()
    {
        for (unsigned p = 0; p < RuvoExtrema::kExtremaPlanes; ++p)
        {
            // The start values come from the same function that FreshExtrema uses, so host and
            // device begin from the same state and differences can arise only in the updates.
            std::fill_n(planes.begin() + p * kCells, kCells, RuvoExtrema::InitialValue(p));
        }
    }

    float& At(unsigned p, std::size_t k) { return planes[p * kCells + k]; }

    void Update(const std::vector<float>& h, const std::vector<float>& eta, const std::vector<float>& m,
                const std::vector<float>& n, float t, float flowDepthLimit)
    {
        using namespace RuvoExtrema;
        for (std::size_t k = 0; k < kCells; ++k)
        {
            // The depth is held at the limit or above, so land and dry cells never divide by zero
            // or by a negative depth. With h = -0.5, eta = 0.3 and a limit of 0.01, the depth used
            // is 0.01 and not -0.2.
            const float d = std::max(flowDepthLimit, eta[k] + h[k]);
            // Each square is divided by d * d before the sum is taken. Rewriting this as sqrt(m *
            // m + n * n) / d is equal on paper but rounds differently, and the results are
            // compared bit for bit.
            const float speed = std::sqrt(m[k] * m[k] / (d * d) + n[k] * n[k] / (d * d));
            const float q = std::sqrt(m[k] * m[k] + n[k] * n[k]);
            const float dir = RuvoFlux::Direction(m[k], n[k]);
            // Direction, time and depth are those of the moment of greatest speed, so they change
            // together or not at all. The strict comparison keeps the earliest time when the same
            // speed occurs again.
            if (speed > At(CurrentMax, k))
            {
                At(CurrentMax, k) = speed;
                At(CurrentMaxDirection, k) = dir;
                At(CurrentMaxTime, k) = t;
                At(CurrentMaxFlowDepth, k) = d;
            }
            const float wave = std::sqrt(9.80665f * d);
            const float fr = speed / wave;
            // No plane holds the magnitude of the Froude number, so it is rebuilt from the two
            // stored components. For m = 3, n = 4 and d = 1 these are about 0.958 and 1.277, and
            // their squares add up to 2.549, which is 25 / 9.80665.
            if (fr * fr > At(FroudeU, k) * At(FroudeU, k) + At(FroudeV, k) * At(FroudeV, k))
            {
                At(FroudeU, k) = m[k] / (d * wave);
                At(FroudeV, k) = n[k] / (d * wave);
                At(FroudeMaxTime, k) = t;
                At(FroudeMaxCurrent, k) = speed;
                At(FroudeMaxFlowDepth, k) = d;
            }
            // The time is written once, while the plane still holds the marker, so later and
            // higher waves leave it alone. A level of exactly 0.5 does not count as arrival.
            if (At(FirstWaveTime, k) == kNotYetArrived && eta[k] > 0.5f)
            {
                At(FirstWaveTime, k) = t;
            }
            // The time belongs to the highest level so far, and an equal level later does not
            // replace it.
            if (eta[k] > At(EtaMax, k))
            {
                At(MaxWaveTime, k) = t;
                At(EtaMax, k) = eta[k];
            }
            At(EtaMin, k) = std::min(At(EtaMin, k), eta[k]);
            // Both flux maxima are signed, not magnitudes: a flux of -40 does not displace a
            // stored 5. The magnitude is tracked separately through q below.
            At(FluxXMax, k) = std::max(At(FluxXMax, k), m[k]);
            At(FluxYMax, k) = std::max(At(FluxYMax, k), n[k]);
            At(FlowDepthMax, k) = std::max(At(FlowDepthMax, k), d);
            if (q > At(DischargeMax, k))
            {
                At(DischargeMax, k) = q;
                At(DischargeMaxDirection, k) = dir;
            }
            // The components m * m / d and n * n / d are combined as a vector. For m = 3, n = 4
            // and d = 2 they are 4.5 and 8, which gives sqrt(84.25), or about 9.18.
            const float mf =
                std::sqrt((m[k] * m[k] / d) * (m[k] * m[k] / d) + (n[k] * n[k] / d) * (n[k] * n[k] / d));
            At(MomentumFluxMax, k) = std::max(At(MomentumFluxMax, k), mf);
        }
    }
};

// Each plane needs a launch of its own because the start values differ between planes. No wait is
// needed before the buffer is returned, as the callers queue their kernels on the same stream
// after these.
CudaVector<float> FreshExtrema()
{
    CudaVector<float> extrema(RuvoExtrema::kExtremaPlanes * kCells);
    for (unsigned p = 0; p < RuvoExtrema::kExtremaPlanes; ++p)
    {
        LaunchSetArray(extrema.Data() + p * kCells, kCells, RuvoExtrema::InitialValue(p), nullptr);
    }
    return extrema;
}
} // namespace

TEST(Extrema, ThreeUpdatesMatchTheReferenceOnEveryPlane)
{
    // Values can range from -20 to 40, so the depth limit is in force on some cells and has no
    // effect on others.
    const std::vector<float> h = Field(1, 30.0f, 10.0f); // land and sea
    const CudaGrid bathymetry = Grid(h);
    SimConstantsGPU sim;
    sim.flowDepthLimit = 0.01f;
    CudaVector<SimConstantsGPU> constants;
    constants.Upload(&sim, 1);
    CudaVector<float> extrema = FreshExtrema();
    ExtremaReference reference;
    // The first update meets the start values, while the later ones must decide cell by cell
    // whether to keep or replace a stored extreme. The times are 0, 12.5 and 25, so a time plane
    // tells which update set it.
    for (int k = 0; k < 3; ++k)
    {
        const std::vector<float> eta = Field(10 + k, 1.5f);
        const std::vector<float> m = Field(20 + k, 40.0f);
        const std::vector<float> n = Field(30 + k, 40.0f);
        const CudaGrid etaGrid = Grid(eta);
        const CudaGrid mGrid = Grid(m);
        const CudaGrid nGrid = Grid(n);
        const float t = 12.5f * float(k);
        LaunchMinMaxCalculation(extrema.Data(), bathymetry.Texture(), etaGrid.Texture(), mGrid.Texture(),
                                nGrid.Texture(), t, constants.Data(), Props(), nullptr);
        // The reference must see the same fields in the same order as the device, since each
        // update depends on what the earlier ones left behind.
        reference.Update(h, eta, m, n, t, sim.flowDepthLimit);
    }
    const std::vector<float> device = Download(extrema);
    for (unsigned p = 0; p < RuvoExtrema::kExtremaPlanes; ++p)
    {
        SCOPED_TRACE(p);
        for (std::size_t k = 0; k < kCells; ++k)
        {
            ASSERT_EQ(device[p * kCells + k], reference.At(p, k)) << "cell " << k;
        }
    }
}

// A single update at t = 0 on uniform depth separates three cases: cell 4 stays below the arrival
// level, cell 5 exceeds it, and cell 6 has an infinite level. Arrival at time 0 has to remain
// distinguishable from no arrival.
TEST(Extrema, CellNeverAboveHalfAMetreKeepsItsNotYetTimeAndNonFiniteStatesAreIgnored)
{
    std::vector<float> eta(kCells, 0.2f);
    eta[5] = 0.75f;                                  // arrives at t = 0
    eta[6] = std::numeric_limits<float>::infinity(); // never enters the extrema
    std::vector<float> zero(kCells, 0.0f);
    const CudaGrid bathymetry = Grid(std::vector<float>(kCells, 4.0f));
    const CudaGrid etaGrid = Grid(eta);
    const CudaGrid flux = Grid(zero);
    SimConstantsGPU sim;
    CudaVector<SimConstantsGPU> constants;
    constants.Upload(&sim, 1);
    CudaVector<float> extrema = FreshExtrema();
    LaunchMinMaxCalculation(extrema.Data(), bathymetry.Texture(), etaGrid.Texture(), flux.Texture(),
                            flux.Texture(), 0.0f, constants.Data(), Props(), nullptr);
    const std::vector<float> device = Download(extrema);
    const auto at = [&](unsigned p, std::size_t k) { return device[p * kCells + k]; };
    EXPECT_EQ(at(RuvoExtrema::FirstWaveTime, 5), 0.0f);
    EXPECT_EQ(at(RuvoExtrema::FirstWaveTime, 4), RuvoExtrema::kNotYetArrived);
    // The extrema of cell 6 still hold their start values, which shows that the infinite level
    // replaced neither of them.
    EXPECT_EQ(at(RuvoExtrema::EtaMax, 6), -FLT_MAX);
    EXPECT_EQ(at(RuvoExtrema::EtaMin, 6), FLT_MAX);
    EXPECT_EQ(at(RuvoExtrema::CurrentMaxDirection, 4), 0.0f); // zero flux
}

TEST(FluxDirection, RunsClockwiseFromNorthAndIsZeroWithoutFlux)
{
    struct Case
    {
        float m, n, degrees;
    };
    // A flux with m > 0 points east and one with n > 0 points north. West comes out as 270 and not
    // -90, so angles are not negative. The pair with -0.0 is included because atan2 tells the two
    // zeros apart, yet the answer must still be 0.
    for (const Case& c : {Case{0.0f, 2.0f, 0.0f}, Case{3.0f, 0.0f, 90.0f}, Case{0.0f, -1.0f, 180.0f},
                          Case{-3.0f, 0.0f, 270.0f}, Case{0.0f, 0.0f, 0.0f}, Case{-0.0f, 0.0f, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.m << ", " << c.n);
        // The angle passes through trigonometry and a change of unit, so a small tolerance
        // replaces the exact comparison used for the other formulas.
        EXPECT_NEAR(RuvoFlux::Direction(c.m, c.n), c.degrees, 1e-4f);
    }
}

TEST(Masks, CopyLandPlanesAndMarkTheDrySeaBorder)
{
    std::vector<float> h(kCells, 5.0f);
    h[0] = -2.0f; // land
    h[1] = 0.05f; // shallow sea
    h[2] = 0.0f;  // neither
    const CudaGrid bathymetry = Grid(h);
    std::vector<float> planes(RuvoExtrema::kExtremaPlanes * kCells);
    for (std::size_t k = 0; k < planes.size(); ++k)
    {
        // Every value is at least 1, so a zero found in a copied mask plane must have been put
        // there by the mask and cannot come from the input.
        planes[k] = float(k % 1013) + 1.0f;
    }
    // With the lowest level at 0, the lowest depth of a cell equals its still-water depth. Cell 1
    // then keeps 0.05 m and is marked although its level never fell, while cell 4 keeps 5 m and is
    // not.
    std::fill_n(planes.begin() + RuvoExtrema::EtaMin * kCells, kCells, 0.0f);
    planes[RuvoExtrema::EtaMin * kCells + 3] = -4.95f; // 5 m deep, left 0.05 m
    const CudaVector<float> extrema = Vector(planes);
    CudaVector<float> mask(RuvoExtrema::kMaskPlanes * kCells);
    LaunchMaskLandAndDrySea(mask.Data(), extrema.Data(), bathymetry.Texture(), Props(), nullptr);
    const std::vector<float> device = Download(mask);
    // Entry p names the extrema plane that mask plane p copies on land, so mask plane 2 holds
    // extrema plane 15. Sea cells such as cell 4 receive 0 in these six planes.
    const unsigned copies[] = {0, 1, 15, 16, 17, 18};
    for (unsigned p = 0; p < 6; ++p)
    {
        EXPECT_EQ(device[p * kCells + 0], planes[copies[p] * kCells + 0]);
        EXPECT_EQ(device[p * kCells + 4], 0.0f);
    }
    // The border plane follows the six copied ones. Its 1 marks sea cells whose lowest depth was
    // small, so land and the cell at depth 0 stay at 0.
    const float* border = device.data() + 6 * kCells;
    EXPECT_EQ(border[0], 0.0f);
    EXPECT_EQ(border[1], 1.0f);
    EXPECT_EQ(border[2], 0.0f);
    EXPECT_EQ(border[3], 1.0f);
    EXPECT_EQ(border[4], 0.0f);
}

TEST(OutputFields, VelocitiesAndCurrentsMatchTheirFormulas)
{
    // Depths lie between 5 and 45 and levels within 1 of zero, so the total depth is at least
    // about 4. The formulas below can divide by it without a lower limit.
    const std::vector<float> h = Field(2, 20.0f, 25.0f);
    const std::vector<float> eta = Field(3, 1.0f);
    const std::vector<float> m = Field(4, 30.0f);
    const std::vector<float> n = Field(5, 30.0f);
    const CudaGrid hg = Grid(h);
    const CudaGrid eg = Grid(eta);
    const CudaGrid mg = Grid(m);
    const CudaGrid ng = Grid(n);
    CudaVector<float> a(kCells);
    CudaVector<float> b(kCells);
    LaunchCalculateVelo(a.Data(), b.Data(), hg.Texture(), eg.Texture(), mg.Texture(), ng.Texture(), Props(),
                        nullptr);
    const std::vector<float> u = Download(a);
    const std::vector<float> v = Download(b);
    // The two output buffers are used again here. The velocities were copied to the host first,
    // and Download waits for its copy, so they cannot be overwritten before they are read.
    LaunchCalculateFR(a.Data(), b.Data(), hg.Texture(), eg.Texture(), mg.Texture(), ng.Texture(), Props(),
                      nullptr);
    const std::vector<float> speed = Download(a);
    const std::vector<float> angle = Download(b);
    for (std::size_t k = 0; k < kCells; ++k)
    {
        const float d = h[k] + eta[k];
        ASSERT_EQ(u[k], m[k] / d);
        ASSERT_EQ(v[k], n[k] / d);
        ASSERT_EQ(speed[k], std::sqrt(m[k] * m[k] / (d * d) + n[k] * n[k] / (d * d)));
        // The angle is taken from the velocities, not from the fluxes. Dividing by the depth keeps
        // the direction on paper but can change the last bits, which an exact comparison would
        // notice.
        ASSERT_EQ(angle[k], RuvoFlux::Direction(m[k] / d, n[k] / d));
    }
}

namespace
{
// The spacing of a grid file's nodes, which run from its first bound to its last.
double NodeStep(double min, double max, std::uint32_t n)
{
    // There is one interval fewer than there are nodes, so n must be at least 2. For the test grid
    // this gives 18.5 / 36, about 0.514, where dx is 0.5.
    return (max - min) / (n - 1);
}

CudaVector<double2> Positions(const std::vector<double2>& p)
{
    CudaVector<double2> v;
    v.Upload(p.data(), p.size());
    return v;
}
} // namespace

TEST(GaugeSampling, NearestCellForStatesBilinearDepthAndZerosOutside)
{
    const RuvoUtility::RuvoGridProps props = Props();
    std::vector<float> h(kCells);
    std::vector<float> eta(kCells);
    std::vector<float> m(kCells);
    std::vector<float> n(kCells);
    for (std::size_t k = 0; k < kCells; ++k)
    {
        // Depth depends on the column alone, which makes its interpolated value easy to state,
        // while the level differs from cell to cell and so reveals which cell was picked.
        h[k] = 10.0f + float(k % kNx);
        eta[k] = 0.01f * float(k);
        m[k] = float(k % 7) - 3.0f;
        n[k] = float(k % 5) - 2.0f;
    }
    // Cell (4, 3) has no flux; gauge 2 sits between cells, gauge 3 outside.
    // Nodes lie from the grid's first bounds to its last, as in its file.
    const double sx = NodeStep(props.xMin, props.xMax, props.nx);
    const double sy = NodeStep(props.yMin, props.yMax, props.ny);
    const std::size_t still = 3 * kNx + 4;
    m[still] = 0.0f;
    n[still] = 0.0f;
    // Positions are given as node numbers times the node spacing. Node (7.4, 2.6) rounds to cell
    // (7, 3), while the last position is the upper corner itself, which still counts as inside.
    const std::vector<double2> at = {make_double2(props.xMin + 4 * sx, props.yMin + 3 * sy),
                                     make_double2(props.xMin + 7.4 * sx, props.yMin + 2.6 * sy),
                                     make_double2(props.xMax + 1.0, props.yMin),
                                     make_double2(props.xMax, props.yMax)};
    const CudaVector<double2> positions = Positions(at);
    const CudaGrid hg = Grid(h);
    const CudaGrid eg = Grid(eta);
    const CudaGrid mg = Grid(m);
    const CudaGrid ng = Grid(n);
    CudaVector<float4> level(at.size());
    CudaVector<float4> froude(at.size());
    CudaVector<float4> velocity(at.size());
    CudaVector<float> depth(at.size());
    const float limit = 0.25f;
    // The count passed must not exceed the number of positions or the length of any output buffer,
    // all of which are sized from the same list here.
    LaunchSampleGauges(level.Data(), froude.Data(), velocity.Data(), positions.Data(), eg.Texture(),
                       mg.Texture(), ng.Texture(), hg.Texture(), props, 4, limit, nullptr);
    LaunchSampleBathy(depth.Data(), positions.Data(), hg.Texture(), props, 4, nullptr);
    const std::vector<float4> lv = Download(level);
    const std::vector<float4> fr = Download(froude);
    const std::vector<float4> ve = Download(velocity);
    const std::vector<float> dp = Download(depth);

    // Gauge 0: cell (4, 3) itself.
    EXPECT_EQ(lv[0].x, eta[still]);
    EXPECT_EQ(ve[0].z, 0.0f);
    EXPECT_EQ(ve[0].w, 0.0f); // zero flux has direction 0, as in the grids
    EXPECT_EQ(fr[0].w, 0.0f);
    EXPECT_EQ(dp[0], h[still]);
    // Gauge 1: nearest cell (7, 3); the depth is interpolated at (7.4, 2.6).
    const std::size_t near = 3 * kNx + 7;
    // The cell has index 3 * 37 + 7 = 118, hence h = 17, eta = 1.18, m = 3 and n = 1. The depth is
    // 18.18, well above the limit, and the speed is sqrt(10) / 18.18, about 0.174.
    const float fd = std::max(limit, h[near] + eta[near]);
    const float cur = std::sqrt(m[near] * m[near] / (fd * fd) + n[near] * n[near] / (fd * fd));
    EXPECT_EQ(lv[1].x, eta[near]);
    EXPECT_EQ(lv[1].y, m[near]);
    EXPECT_EQ(lv[1].w, cur);
    EXPECT_EQ(fr[1].z, fd);
    // The order of the square root and the division may differ between host and device here, so a
    // few units in the last place are allowed.
    EXPECT_FLOAT_EQ(fr[1].x, cur / std::sqrt(fd * 9.80665f));
    EXPECT_EQ(ve[1].x, m[near] / fd);
    EXPECT_EQ(ve[1].w, RuvoFlux::Direction(m[near], n[near]));
    EXPECT_NEAR(dp[1], 10.0f + 7.4f, 1e-4f); // bilinear in x, constant in y
    // Gauge 2: outside.
    EXPECT_EQ(lv[2].x, 0.0f);
    // A gauge outside the grid reports zero and not the value of the nearest border cell, which
    // would look like a real measurement.
    EXPECT_EQ(dp[2], 0.0f);
    // Gauge 3: on the upper bounds, clamped to the last cell.
    EXPECT_EQ(lv[3].x, eta[kCells - 1]);
}

TEST(GaugeSampling, TimingReadsTheSameNearestCellClampedAtTheLastColumn)
{
    const RuvoUtility::RuvoGridProps props = Props();
    std::vector<float> planes(RuvoExtrema::kExtremaPlanes * kCells);
    for (std::size_t k = 0; k < planes.size(); ++k)
    {
        // Each element holds its own index, so a wrong plane or cell shows up directly as a wrong
        // number. Floats represent whole numbers exactly up to 2^24.
        planes[k] = float(k);
    }
    const CudaVector<float> extrema = Vector(planes);
    const double sx = NodeStep(props.xMin, props.xMax, props.nx);
    const double sy = NodeStep(props.yMin, props.yMax, props.ny);
    const std::vector<double2> at = {make_double2(props.xMin + 7.4 * sx, props.yMin + 2.6 * sy),
                                     make_double2(props.xMax, props.yMin + 1.0 * sy)};
    const CudaVector<double2> positions = Positions(at);
    CudaVector<float4> timing(2);
    LaunchSampleTiming(timing.Data(), positions.Data(), extrema.Data(), props, 2, nullptr);
    const std::vector<float4> t = Download(timing);
    // The first gauge rounds to cell 118 and the second, on the upper x bound, to the last column
    // of row 1, cell 73. The first therefore expects 9 * 777 + 118 = 7111 from plane 9.
    const std::size_t cells[] = {3 * kNx + 7, 1 * kNx + (kNx - 1)};
    for (int g = 0; g < 2; ++g)
    {
        // The four components come from planes 9 to 12 in that order, all at the same cell.
        EXPECT_EQ(t[g].x, planes[9 * kCells + cells[g]]);
        EXPECT_EQ(t[g].y, planes[10 * kCells + cells[g]]);
        EXPECT_EQ(t[g].z, planes[11 * kCells + cells[g]]);
        EXPECT_EQ(t[g].w, planes[12 * kCells + cells[g]]);
    }
}

TEST(Clears, SetArrayAndMemsetTextureReachEveryElement)
{
    // The length of 780 is not a multiple of 256, so the last block is only partly used and its
    // final elements must still be set.
    CudaVector<float> v(kCells + 3);
    LaunchSetArray(v.Data(), v.Size(), -7.0f, nullptr);
    for (float x : Download(v))
    {
        ASSERT_EQ(x, -7.0f);
    }
    CudaGrid grid = Grid(Field(1, 1.0f));
    LaunchMemsetTexture(grid, 0.0f, nullptr);
    // The host copy starts at 1, so a cell that the download did not reach would not count as
    // cleared.
    std::vector<float> host(kCells, 1.0f);
    grid.DownloadAsync(host.data(), nullptr);
    ASSERT_EQ(cudaStreamSynchronize(nullptr), cudaSuccess);
    EXPECT_EQ(std::count(host.begin(), host.end(), 0.0f), static_cast<long>(kCells));
}

TEST(SnapshotSchedule, EveryMultipleOfTheIntervalIsDueOnceWithItsSecondsInTheName)
{
    RuvoSimulationOptions options{};
    options.dt = 0.5f;
    options.fileInterval = 60.0f;
    RuvoOutputSchedule schedule(options);
    std::vector<unsigned> due;
    // IsDue takes a zero-based step index while the loop counts from 1. A 60 s interval at 0.5 s
    // per step is 120 steps, so indices 0, 120 and 240 are due, which the loop records as 1, 121
    // and 241.
    for (unsigned step = 1; step <= 300; ++step)
    {
        if (schedule.IsDue(RuvoOutputSchedule::Level, step - 1))
        {
            due.push_back(step);
        }
    }
    EXPECT_EQ(due, (std::vector<unsigned>{1, 121, 241}));
    EXPECT_EQ(schedule.Seconds(240), 120);

    // 0.3 s is not a float: every minute must still be written.
    options.dt = 0.3f;
    schedule = RuvoOutputSchedule(options);
    int count = 0;
    // 600 s is 2000 steps of 0.3 s, and the loop includes index 2000 so that the last minute
    // counts. Every 200th index is due, and index 0 makes it eleven.
    for (unsigned k = 0; k <= 2000; ++k)
    {
        count += schedule.IsDue(RuvoOutputSchedule::Level, k) ? 1 : 0;
    }
    EXPECT_EQ(count, 11); // 0, 60, ..., 600 s

    options.fileInterval = 0.0f; // off
    options.outputFlux = true;
    // Flux output is switched on here, so only the zero interval can keep it from being due. Both
    // kinds must stay silent even at index 0, which is a multiple of any interval.
    options.fluxInterval = 0.0f;
    schedule = RuvoOutputSchedule(options);
    EXPECT_FALSE(schedule.IsDue(RuvoOutputSchedule::Level, 0));
    EXPECT_FALSE(schedule.IsDue(RuvoOutputSchedule::Flux, 0));
}

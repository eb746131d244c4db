// The flux kernels' own arithmetic against the library's and their own full
// formulas: wherever the arc tangent says its float bearing is certain, it
// is the float of the library's bearing, bit for bit, and it is certain for
// nearly every flow; the friction powers are as close to the library's as
// the kernels assume; the fourth powers are the library's bits; and the
// short ways taken through still water give what the full formulas give.
#include "RuvoMorvikFluxLanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace RuvoMorvikLanes;

// The bearing of the cell code: degrees clockwise from north in [0, 360).
float LibraryBearing(float M, float N)
{
    const double degrees =
        std::atan2(static_cast<double>(M), static_cast<double>(N)) * (180.0 / 3.14159265358979323846);
    const double bearing = degrees < 0.0 ? degrees + 360.0 : degrees;
    return static_cast<float>(bearing >= 360.0 ? 0.0 : bearing);
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

TEST(MorvikLanes, CertainBearingsAreTheLibrarysBits)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> decades(-4.0f, 4.0f);
    std::vector<float> ms;
    std::vector<float> ns;
    for (int k = 0; k < 200000; ++k)
    {
        ms.push_back(unit(random) * std::pow(10.0f, decades(random)));
        ns.push_back(unit(random) * std::pow(10.0f, decades(random)));
    }
    // Flows along the axes and between them, tiny against large, signed
    // zeros: the lanes must leave what they cannot settle to the library.
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 1e-30f, -1e-30f, 3e4f, -3e4f, 1e-45f};
    for (float m : special)
    {
        for (float n : special)
        {
            ms.push_back(m);
            ns.push_back(n);
        }
    }
    while (ms.size() % kWidth != 0)
    {
        ms.push_back(1.0f);
        ns.push_back(1.0f);
    }

    std::size_t certainCount = 0;
    for (std::size_t k = 0; k < ms.size(); k += kWidth)
    {
        FMask certain;
        const Floats lanes = FloatBearing(Load(&ms[k]), Load(&ns[k]), certain);
        for (int l = 0; l < kWidth; ++l)
        {
            if (!certain[l])
            {
                continue;
            }
            ++certainCount;
            const float expected = LibraryBearing(ms[k + l], ns[k + l]);
            ASSERT_TRUE(SameBits(lanes[l], expected))
                << "M " << ms[k + l] << " N " << ns[k + l] << ": " << lanes[l] << " against " << expected;
        }
    }
    EXPECT_GT(static_cast<double>(certainCount), 0.999 * 200000.0) << "the library is called for most flows";
}

// The friction powers of the lanes stay within a tenth of the relative
// error that the flux kernels allow them, over every depth the kernels give
// them: 1e-14 for the precise one, 1e-8 for the quick one.
TEST(MorvikLanes, PowersAreWithinTheirMarginsOfTheLibrarys)
{
    double worst = 0.0;
    double worstQuick = 0.0;
    for (double x = 1e-6; x < 1e6; x *= 1.0003)
    {
        Doubles v{};
        for (int l = 0; l < kWidth; ++l)
        {
            v[l] = x * (1.0 + 1e-3 * l);
        }
        const Doubles lanes = Pow(v, RuvoMorvik::kFrictionExponent);
        const Doubles quick = QuickPow(v, RuvoMorvik::kFrictionExponent);
        for (int l = 0; l < kWidth; ++l)
        {
            const double library = std::pow(v[l], RuvoMorvik::kFrictionExponent);
            worst = std::max(worst, std::fabs(lanes[l] - library) / library);
            worstQuick = std::max(worstQuick, std::fabs(quick[l] - library) / library);
        }
    }
    EXPECT_LT(worst, 0.1 * kRelativeError<PowerSource::Lanes>);
    EXPECT_LT(worstQuick, 0.1 * kRelativeError<PowerSource::Quick>);
    std::printf("largest relative differences %.3g, quick %.3g\n", worst, worstQuick);
}

// The momentum flux's fourth powers are the library's bits for every float:
// a sweep over the whole range (with negative, infinite and NaN inputs) and
// inputs whose power lies a few millionths of an ulp from a float midpoint,
// where the rounded double power and the library part.
TEST(MorvikLanes, FourthPowersAreTheLibrarysBits)
{
    std::vector<float> values = {1.00091863f,
                                 2.38604164f,
                                 5.54088593f,
                                 12.6186695f,
                                 28.3112659f,
                                 62.7710533f,
                                 147.673172f,
                                 344.535553f,
                                 787.44989f,
                                 1771.6051f,
                                 3936.76807f,
                                 9131.09863f,
                                 -0.0f,
                                 0.0f,
                                 1e-45f,
                                 -1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    for (std::uint32_t bits = 0; bits < 0x7f800000u; bits += 251u)
    {
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(bits % 2 == 0 ? v : -v);
    }
    while (values.size() % kWidth != 0)
    {
        values.push_back(1.0f);
    }
    for (std::size_t k = 0; k < values.size(); k += kWidth)
    {
        const Floats lanes = FourthPower(Load(&values[k]), All(true));
        for (int l = 0; l < kWidth; ++l)
        {
            const float expected = std::pow(values[k + l], 4.0f);
            ASSERT_TRUE(SameBits(lanes[l], expected) || (std::isnan(lanes[l]) && std::isnan(expected)))
                << values[k + l] << ": " << lanes[l] << " against " << expected;
        }
    }
}

namespace
{
bool SameLanes(Floats a, Floats b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameLanes(Doubles a, Doubles b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A small spherical domain of sea, shoal and land with uneven levels and
// face depths, friction and rotation on, and every flux zero.
struct StillSea
{
    static constexpr int kSize = 3 * kWidth + 6;
    RuvoMorvikDomain d;
    FluxConstants k{};

    explicit StillSea(std::mt19937& random)
    {
        d.equation = 2;
        d.coriolis = 1;
        d.nx = kSize;
        d.ny = kSize;
        d.xMin = 140.0;
        d.yMin = 30.0;
        d.xMax = d.xMin + (kSize - 1) / 60.0;
        d.yMax = d.yMin + (kSize - 1) / 60.0;
        EXPECT_EQ(d.AllocateGrids(1), 0);
        std::uniform_real_distribution<float> level(-0.5f, 0.5f);
        std::uniform_int_distribution<int> kind(0, 5);
        for (int i = 0; i <= kSize + 2; ++i)
        {
            for (int j = 0; j <= kSize + 2; ++j)
            {
                const int cell = kind(random);
                const float h = cell == 0 ? -3.0f : (cell == 1 ? 0.05f : 40.0f);
                const float e = h > 0.0f ? level(random) : -h;
                d.depth[i][j] = h;
                d.friction[i][j] = 0.025f;
                d.eta[D::kNext][i][j] = e;
                d.totalDepth[D::kNext][i][j] = h > 0.0f ? std::max(h + e, 0.0f) : 0.0f;
                d.faceDepthM[i][j] = cell == 0 ? 0.0f : 40.0f + level(random);
                d.faceDepthN[i][j] = cell == 0 ? 0.0f : 40.0f + level(random);
            }
        }
        RuvoMorvik::ComputeSphericalCoefficients(RuvoMorvik::CellArcMinutes(d), 2.0, d);
        k.s = 1.0;
        k.dtTimesHalfG = 0.5 * 2.0 * kG;
        k.frictionFloor = kEps;
        k.flowDepthLimit = 0.1f;
        k.velocityLimit = 20.0f;
        k.wallDepthLimit = -40.0f;
        k.linearDepth = 0.0f;
        k.linear = false;
        k.coriolis = true;
        k.nx = kSize;
        k.ny = kSize;
    }
    using D = RuvoMorvikDomain;
};

struct BlockFluxes
{
    Floats M, N;
    Doubles depthX, depthY;
    DMask storedX, storedY;
};

template <FluxPath kPath> BlockFluxes FluxesOf(const FluxColumns& c, const FluxConstants& k, int j)
{
    const DMask band = ~DMask{};
    const DMask live = ~DMask{};
    BlockFluxes b{};
    DMask uncertain;
    b.M = XFlux<true, kPath>(c, k, band, live, j, b.depthX, b.storedX, uncertain);
    b.N = YFlux<true, kPath>(c, k, band, live, j, b.depthY, b.storedY, uncertain);
    return b;
}
} // namespace

// Where a block's neighbourhood holds no flux, the pressure term alone gives
// the bits of the whole formula; one flux anywhere near the block, in either
// direction, either leaves that still or is seen.
TEST(MorvikLanes, StillBlocksGiveTheFullFormulasBits)
{
    std::mt19937 random(11);
    std::unique_ptr<StillSea> sea;
    constexpr int i = StillSea::kSize / 2;
    constexpr int j = kWidth + 2;
    std::uniform_int_distribution<int> column(i - 3, i + 3);
    std::uniform_int_distribution<int> row(j - 3, j + kWidth + 2);
    std::uniform_real_distribution<float> flux(-2.0f, 2.0f);
    int still = 0;
    int seen = 0;
    for (int trial = 0; trial < 4000; ++trial)
    {
        // A different sea every so often, with no flux at all in its first
        // trial and one flux in each of the others.
        if (trial % 200 == 0)
        {
            sea = std::make_unique<StillSea>(random);
        }
        RuvoMorvikDomain& d = sea->d;
        RuvoMorvikGrid& grid =
            trial % 2 == 0 ? d.fluxM[RuvoMorvikDomain::kCur] : d.fluxN[RuvoMorvikDomain::kCur];
        const int fi = column(random);
        const int fj = row(random);
        if (trial % 200 != 0)
        {
            grid[fi][fj] = flux(random);
        }
        const FluxColumns c = ColumnsOf<true>(d, i);
        if (StillAround(c, j))
        {
            ++still;
            const BlockFluxes lean = FluxesOf<FluxPath::Still>(c, sea->k, j);
            const BlockFluxes full = FluxesOf<FluxPath::LanesPower>(c, sea->k, j);
            ASSERT_TRUE(SameLanes(lean.M, full.M) && SameLanes(lean.N, full.N) &&
                        SameLanes(lean.depthX, full.depthX) && SameLanes(lean.depthY, full.depthY))
                << "flux at [" << fi << "][" << fj << "], trial " << trial;
        }
        else
        {
            ++seen;
        }
        grid[fi][fj] = 0.0f;
    }
    EXPECT_GT(still, 100);
    EXPECT_GT(seen, 100);
}

// Where a block's extremes are said to stay, the whole extremes update
// leaves every one of them as it was: blocks without flow over dry, shallow
// and deep faces, with maxima of 0 and above (as every run's are), other
// extremes of any sign, and Rouse numbers of 200 and others.
TEST(MorvikLanes, ExtremesThatStayAreLeftAsTheyWere)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1.0f, 3.0f);
    std::uniform_int_distribution<int> pick(0, 7);
    constexpr int kGrids = 21;
    int stayed = 0;
    for (int trial = 0; trial < 20000; ++trial)
    {
        const bool spherical = trial % 2 == 0;
        // Most blocks with the Rouse numbers that still water leaves.
        const bool settled = trial % 4 != 0;
        std::vector<float> grids[kGrids];
        for (int g = 0; g < kGrids; ++g)
        {
            const bool maximum = g == 0 || g == 1 || g == 7 || (g >= 11 && g <= 17) || g == 19;
            grids[g].resize(kWidth);
            for (float& v : grids[g])
            {
                const int p = pick(random);
                v = p == 1 ? 0.0f : (maximum || p != 0 ? std::fabs(value(random)) : value(random));
            }
        }
        // The Rouse numbers and the total depths.
        for (int l = 0; l < kWidth; ++l)
        {
            grids[4][l] = settled || pick(random) != 0 ? 200.0f : 3.0f;
            grids[20][l] = std::fabs(value(random));
        }
        ExtremeColumns x{grids[0].data(),  grids[1].data(),  grids[2].data(),  grids[3].data(),
                         grids[4].data(),  grids[5].data(),  grids[6].data(),  grids[7].data(),
                         grids[8].data(),  grids[9].data(),  grids[10].data(), grids[11].data(),
                         grids[12].data(), grids[13].data(), grids[14].data(), grids[15].data(),
                         grids[16].data(), grids[17].data(), grids[18].data(), grids[19].data(),
                         grids[20].data()};
        Floats M{};
        Floats N{};
        Floats DM;
        Floats DN;
        for (int l = 0; l < kWidth; ++l)
        {
            const float depths[] = {0.0f,  0.005f, 0.08f,
                                    12.0f, -0.5f,  std::numeric_limits<float>::quiet_NaN()};
            DM[l] = depths[pick(random) % 6];
            DN[l] = depths[pick(random) % 6];
        }
        if (trial % 50 == 0)
        {
            M[pick(random)] = 0.3f;
        }
        const bool stays =
            spherical ? ExtremesStay<true>(x, 0, M, N, DM, DN) : ExtremesStay<false>(x, 0, M, N, DM, DN);
        if (!stays)
        {
            continue;
        }
        ++stayed;
        std::vector<float> before[kGrids];
        std::copy(std::begin(grids), std::end(grids), std::begin(before));
        const auto bearing = [](double m, double n) { return RuvoMorvik::FlowBearing(m, n); };
        if (spherical)
        {
            Extremes<true>(x, 0, M, N, DM, DN, 0.1f, 7.0f, trial % 3 == 0, bearing);
        }
        else
        {
            Extremes<false>(x, 0, M, N, DM, DN, 0.1f, 7.0f, trial % 3 == 0, bearing);
        }
        for (int g = 0; g < kGrids; ++g)
        {
            ASSERT_EQ(std::memcmp(before[g].data(), grids[g].data(), kWidth * sizeof(float)), 0)
                << "grid " << g << " of trial " << trial << (spherical ? ", spherical" : ", Cartesian");
        }
    }
    EXPECT_GT(stayed, 100);
}

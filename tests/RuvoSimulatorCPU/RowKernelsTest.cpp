// The row kernels on every code path this processor runs against the scalar
// formulas over random states that mix deep, shallow, frictional, dry, land
// and walled cells, still and moving water: bit for bit but where friction's
// power is taken by the vector routine, which is held within an ulp of the
// scalar library, alone and over a whole run.
#include <gtest/gtest.h>

#include "CpuTestSupport.h"
#include "RuvoRowKernels.h"
#include "RuvoScheme.h"
#include "RuvoSchemeLanes.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using RuvoRowKernels::CodePath;

struct RandomState
{
    static constexpr int nx = 75; // not a multiple of the lane width: the row ends take the scalar tail
    static constexpr int ny = 9;
    std::vector<float> eta, etaNext, m, n, h, friction;

    explicit RandomState(unsigned seed)
        : eta(nx * ny), etaNext(nx * ny), m(nx * ny), n(nx * ny), h(nx * ny), friction(nx * ny)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        auto pick = [&](std::initializer_list<float> choices)
        { return *(choices.begin() + static_cast<int>(uniform(random) * choices.size()) % choices.size()); };
        for (int i = 0; i < nx * ny; ++i)
        {
            h[i] = pick({3000.0f, 800.0f, 60.0f, 20.0f, 2.0f, 0.05f, -0.5f, -3.0f, -60.0f}) *
                   (0.9f + 0.2f * uniform(random));
            eta[i] = pick({0.0f, 0.0f, 1.0f, 4.0f}) * (uniform(random) - 0.5f);
            etaNext[i] = eta[i] + pick({0.0f, 1.0f}) * 0.1f * (uniform(random) - 0.5f);
            // A dry cell's surface lies on its bottom.
            if (h[i] + etaNext[i] <= 0.0f && pick({0.0f, 1.0f}) != 0.0f)
            {
                etaNext[i] = -h[i];
            }
            m[i] = pick({0.0f, 0.0f, 1.0f, 50.0f, 500.0f}) * (uniform(random) - 0.5f);
            n[i] = pick({0.0f, 0.0f, 1.0f, 50.0f, 500.0f}) * (uniform(random) - 0.5f);
            friction[i] = pick({0.0f, 0.025f, 0.06f});
        }
    }

    RuvoScheme::View<false> View() const
    {
        return {eta.data(), m.data(), n.data(), etaNext.data(), h.data(), nx, ny};
    }
};

// Distance in representable floats; signed zeros are one apart.
long long UlpsApart(float a, float b)
{
    std::int32_t ia;
    std::int32_t ib;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    // Order the bit patterns as the numbers are ordered.
    const long long oa = ia < 0 ? -(static_cast<long long>(ia) & 0x7fffffff) - 1 : ia;
    const long long ob = ib < 0 ? -(static_cast<long long>(ib) & 0x7fffffff) - 1 : ib;
    return std::llabs(oa - ob);
}

struct Equation
{
    const char* name;
    bool linear;
    bool coriolis;
    bool perCellFriction;
};

class RowKernels : public ::testing::TestWithParam<CodePath>
{
protected:
    void SetUp() override
    {
        if (!RuvoRowKernels::ForceCodePath(GetParam()))
        {
            GTEST_SKIP() << RuvoRowKernels::CodePathName(GetParam()) << " does not run on this processor";
        }
    }
    void TearDown() override { RuvoRowKernels::ForceCodePath(RuvoRowKernels::BestCodePath()); }
};

TEST_P(RowKernels, FullFluxesAreTheScalarFormulas)
{
    const Equation equations[] = {{"non-linear", false, false, false},
                                  {"non-linear, Coriolis, friction grid", false, true, true},
                                  {"linear with Coriolis, shallow advection", true, true, false}};
    const RuvoScheme::LinearSettings s{-40.0f, 1000.0f, 0.025f};
    // Seed 4 has levels that blew up along a row: the NaNs reach the face depths,
    // where the kernels must still do what the formulas do.
    for (const unsigned seed : {1u, 2u, 3u, 4u})
    {
        RandomState state(seed);
        for (int x = 5; seed == 4 && x < RandomState::nx; x += 6)
        {
            state.etaNext[4 * RandomState::nx + x] = std::nanf("");
        }
        const RuvoScheme::View<false> v = state.View();
        for (const Equation& eq : equations)
        {
            const RuvoScheme::Constants k{2.0f, 0.1f, 40.0f, 50.0f, eq.linear, eq.coriolis};
            const RuvoScheme::Row r{2.0f / 900.0f, 0.98f, 0.97f, 0.99f, 1.2e-4};
            const float* friction = eq.perCellFriction ? state.friction.data() : nullptr;
            const RuvoRowKernels::RowGrids grids{v, friction, s};
            for (int y = 2; y < RandomState::ny - 2; ++y)
            {
                const int nx = RandomState::nx;
                std::vector<float> mOut(nx), nOut(nx);
                RuvoRowKernels::FullFluxes(grids, k, r, y, 2, nx - 2, mOut.data(), nOut.data());
                for (int x = 2; x < nx - 2; ++x)
                {
                    const float h0 = v.H(x, y);
                    const float base = friction != nullptr ? friction[y * nx + x] : s.frictionConstant;
                    const float coefficient = h0 < s.frictionOmitDepth ? base : 0.0f;
                    const bool wall = h0 < s.wallDepth;
                    const float mWant = wall ? 0.0f : RuvoScheme::MomentumX(v, k, r, x, y, coefficient);
                    const float nWant = wall ? 0.0f : RuvoScheme::MomentumY(v, k, r, x, y, coefficient);
                    SCOPED_TRACE(testing::Message()
                                 << eq.name << ", seed " << seed << ", cell " << x << ", " << y);
                    // Where friction acts, the vector power may round the other
                    // way than the scalar library.
                    const long long tolerance = coefficient > 0.0f ? 2 : 0;
                    EXPECT_LE(UlpsApart(mOut[x], mWant), tolerance) << mOut[x] << " vs " << mWant;
                    EXPECT_LE(UlpsApart(nOut[x], nWant), tolerance) << nOut[x] << " vs " << nWant;
                }
            }
        }
    }
}

TEST_P(RowKernels, LinearFluxesAndLevelsMatchTheBaselinePath)
{
    const RandomState state(7);
    const int nx = RandomState::nx;
    const RuvoScheme::Constants k{2.0f, 0.1f, 40.0f, 50.0f, true, false};
    const RuvoScheme::Row r{2.0f / 900.0f, 0.98f, 0.97f, 0.99f, 0.0};
    const RuvoScheme::LinearSettings s{-40.0f, 1000.0f, 0.025f};
    auto run = [&](CodePath path)
    {
        EXPECT_TRUE(RuvoRowKernels::ForceCodePath(path));
        std::vector<float> out(3 * nx * RandomState::ny);
        std::vector<int> done(nx);
        for (int y = 2; y < RandomState::ny - 2; ++y)
        {
            const int row = y * nx;
            const RuvoScheme::LinearRowInputs in{state.etaNext.data() + row, state.etaNext.data() + row + nx,
                                                 state.h.data() + row,       state.h.data() + row + nx,
                                                 state.m.data() + row,       state.m.data() + row + nx,
                                                 state.n.data() + row,       state.n.data() + row - nx,
                                                 state.friction.data() + row};
            float* mOut = out.data() + row;
            float* nOut = mOut + nx * RandomState::ny;
            float* levels = nOut + nx * RandomState::ny;
            RuvoRowKernels::LinearFluxes(in, k, r, s, 2, nx - 2, mOut, nOut, done.data());
            for (int x = 2; x < nx - 2; ++x)
            {
                // Cells the fast path leaves to the full formulas carry a mark.
                mOut[x] = done[x - 2] != 0 ? mOut[x] : -1.0f;
                nOut[x] = done[x - 2] != 0 ? nOut[x] : -1.0f;
            }
            RuvoRowKernels::InteriorLevels(state.eta.data() + row, state.h.data() + row, state.m.data() + row,
                                           state.n.data() + row, state.n.data() + row - nx, r, 1, nx - 1,
                                           levels);
        }
        return out;
    };
    const std::vector<float> baseline = run(CodePath::Baseline);
    const std::vector<float> path = run(GetParam());
    EXPECT_EQ(std::memcmp(baseline.data(), path.data(), baseline.size() * sizeof(float)), 0);
}

// A coast across the rows of a linear domain: runs of open sea, of shelf
// where friction acts but nothing advects, of shallows, dry land and walls,
// with random levels and fluxes, so that lane blocks without advection,
// spans of advecting blocks (one wider than a chunk of row terms) and ranges
// narrower than a block all occur.
struct CoastState
{
    static constexpr int ny = 7;
    int nx = 0;
    std::vector<float> eta, etaNext, m, n, h, friction;

    CoastState(unsigned seed, std::initializer_list<std::pair<int, float>> runs)
    {
        for (const auto& run : runs)
        {
            nx += run.first;
        }
        const std::size_t cells = std::size_t(nx) * ny;
        eta.resize(cells), etaNext.resize(cells), m.resize(cells), n.resize(cells), h.resize(cells);
        friction.resize(cells);
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (int y = 0; y < ny; ++y)
        {
            int x = 0;
            for (const auto& [width, depth] : runs)
            {
                for (int end = x + width; x < end; ++x)
                {
                    const std::size_t i = std::size_t(y) * nx + x;
                    h[i] = depth * (1.0f + 0.1f * uniform(random));
                    eta[i] = 2.0f * uniform(random);
                    etaNext[i] = h[i] + eta[i] <= 0.0f ? -h[i] : eta[i] + 0.1f * uniform(random);
                    m[i] = 300.0f * uniform(random);
                    n[i] = 300.0f * uniform(random);
                    friction[i] = uniform(random) < 0.3f ? 0.06f : 0.025f;
                }
            }
        }
    }

    RuvoScheme::View<false> View() const
    {
        return {eta.data(), m.data(), n.data(), etaNext.data(), h.data(), nx, ny};
    }
};

TEST_P(RowKernels, LinearFullFluxesAreTheFullKernelsBits)
{
    // Depth threshold 50 m, friction above 1000 m, walls below -40 m.
    const CoastState state(11, {{20, 3000.0f},
                                {37, 600.0f},
                                {3, 20.0f},
                                {13, 300.0f},
                                {2, 60.0f},
                                {5, -2.0f},
                                {9, 400.0f},
                                {1, -80.0f},
                                {30, 200.0f},
                                {270, 10.0f},
                                {4, 0.3f},
                                {26, 800.0f}});
    const int nx = state.nx;
    const RuvoScheme::Constants k{2.0f, 0.1f, 40.0f, 50.0f, true, false};
    const RuvoScheme::Row r{2.0f / 900.0f, 0.98f, 0.97f, 0.99f, 0.0};
    const RuvoScheme::LinearSettings s{-40.0f, 1000.0f, 0.025f};
    std::vector<std::pair<int, int>> ranges{{2, nx - 2}};
    for (int begin = 2; begin < nx - 30; begin += 7)
    {
        for (const int width : {1, 3, 7, 8, 9, 15, 17, 24})
        {
            ranges.emplace_back(begin, begin + width);
        }
    }
    // The scalar path takes every range as a narrow one.
    for (const CodePath path : {GetParam(), CodePath::Scalar})
    {
        ASSERT_TRUE(RuvoRowKernels::ForceCodePath(path));
        for (const bool perCell : {false, true})
        {
            for (int y = 2; y < CoastState::ny - 2; ++y)
            {
                // As on an edge row of copied rows, whose faces below it are its own.
                const bool edge = y == 3;
                const RuvoRowKernels::RowGrids grids{state.View(), perCell ? state.friction.data() : nullptr,
                                                     s, edge ? y : 0};
                for (const auto& [begin, end] : ranges)
                {
                    SCOPED_TRACE(testing::Message()
                                 << RuvoRowKernels::CodePathName(path) << ", "
                                 << (perCell ? "friction grid" : "constant friction") << ", row " << y
                                 << (edge ? " as an edge row" : "") << ", cells " << begin << " to " << end);
                    // Cells left unwritten keep a mark that no formula gives.
                    std::vector<float> want(2 * nx, -7.0f), got(2 * nx, -7.0f);
                    RuvoRowKernels::FullFluxes(grids, k, r, y, begin, end, want.data(), want.data() + nx);
                    RuvoRowKernels::LinearFullFluxes(grids, k, r, y, begin, end, got.data(), got.data() + nx);
                    ASSERT_EQ(std::memcmp(want.data(), got.data(), want.size() * sizeof(float)), 0);
                }
            }
        }
    }
}

// The fast path's answer "every cell finished" lets its caller skip the
// flags: one cell left over, in the lanes or in the scalar tail, must show.
TEST_P(RowKernels, LinearFluxesSayWhetherAnyCellIsLeftOver)
{
    constexpr int nx = 75;
    constexpr int ny = 3;
    const RuvoScheme::Constants k{2.0f, 0.1f, 40.0f, 50.0f, true, false};
    const RuvoScheme::Row r{2.0f / 900.0f, 0.98f, 0.97f, 0.99f, 0.0};
    const RuvoScheme::LinearSettings s{-40.0f, 1000.0f, 0.025f};
    struct Case
    {
        const char* name;
        int shallowCell; // a cell above the depth threshold of advection, or -1
    };
    const Case cases[] = {{"deep water", -1}, {"first cell", 2}, {"in the lanes", 20}, {"last cell", nx - 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<float> h(nx * ny, 3000.0f), etaNext(nx * ny, 0.25f), m(nx * ny, 1.0f), n(nx * ny, -2.0f);
        if (c.shallowCell >= 0)
        {
            h[nx + c.shallowCell] = 20.0f;
        }
        const RuvoScheme::LinearRowInputs in{etaNext.data() + nx,
                                             etaNext.data() + 2 * nx,
                                             h.data() + nx,
                                             h.data() + 2 * nx,
                                             m.data() + nx,
                                             m.data() + 2 * nx,
                                             n.data() + nx,
                                             n.data(),
                                             nullptr};
        std::vector<float> mOut(nx), nOut(nx);
        std::vector<int> done(nx, -1);
        const bool allDone =
            RuvoRowKernels::LinearFluxes(in, k, r, s, 2, nx - 2, mOut.data(), nOut.data(), done.data());
        EXPECT_EQ(allDone, c.shallowCell < 0);
        for (int x = 2; x < nx - 2; ++x)
        {
            EXPECT_EQ(done[x - 2], x == c.shallowCell ? 0 : 1) << "cell " << x;
        }
    }
}

// The vector power of the friction factor against the scalar library over
// flow depths from the wet threshold to far beyond any ocean: at most one ulp
// apart, and almost always equal.
TEST(FrictionPower, IsTheScalarPowerWithinAnUlp)
{
    int differing = 0;
    int count = 0;
    long long worst = 0;
    using L = RuvoLanes::Lanes<8>;
    for (float base = RuvoScheme::kEps; base < 1e5f; base = std::nextafter(base * 1.0001f, 1e30f))
    {
        L::Floats lanes = L::Splat(base);
        for (int l = 1; l < L::kWidth; ++l)
        {
            lanes[l] = std::nextafter(lanes[l - 1], 1e30f);
        }
        const L::Floats power = L::PowFrictionExponent(lanes);
        for (int l = 0; l < L::kWidth; ++l)
        {
            const float want = std::pow(lanes[l], RuvoScheme::kFrictionExponent);
            const long long ulps = UlpsApart(power[l], want);
            worst = std::max(worst, ulps);
            differing += ulps != 0 ? 1 : 0;
            ++count;
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_LT(differing, count / 1000) << differing << " of " << count << " differ";
}

// A whole run with friction on every cell, on the processor's best path and
// on the scalar formulas: every level and flux within a few ulps of the
// largest value of its grid. On the linear equations the cells that the
// long-wave fast path leaves over (friction everywhere, advection in the
// shallows) go through the full formulas in clusters.
std::vector<std::vector<float>> FrictionalRun(CodePath path, RuvoDomainEquationType equation)
{
    EXPECT_TRUE(RuvoRowKernels::ForceCodePath(path));
    RuvoSimulationOptions o = SchemeOptions(1.0f);
    o.frictionConstant = 0.03f;
    o.frictOmitThreshold = 1e6f;
    SchemeRun run(o);
    TestGrid g;
    g.nx = 70;
    g.ny = 50;
    g.equation = equation;
    g.depthThreshold = 8.0f;
    g.step = 100.0;
    g.dxMeters = 100.0;
    // A slope up to dry land in the east, so that friction meets thin water.
    run.Add(g, [](int x, int) { return static_cast<float>(20.0 - 0.4 * x); });
    run.AddSource([](int x, int y) { return Gaussian(x - 20.0, y - 25.0, 4.0, 2.0); }, 0.0f);
    run.Run(150, 2);
    RuvoRowKernels::ForceCodePath(RuvoRowKernels::BestCodePath());
    const RuvoDomainState& s = run.solvers.front().Current();
    return {s.eta.GetValues(), s.fluxX.GetValues(), s.fluxY.GetValues()};
}

TEST(FrictionPower, AWholeRunStaysWithinAFewUlpsOfTheScalarFormulas)
{
    for (const RuvoDomainEquationType equation :
         {RuvoDomainEquationType::NL_Cartesian, RuvoDomainEquationType::L_Cartesian})
    {
        SCOPED_TRACE(equation == RuvoDomainEquationType::L_Cartesian ? "linear" : "non-linear");
        const auto scalar = FrictionalRun(CodePath::Scalar, equation);
        const auto best = FrictionalRun(RuvoRowKernels::BestCodePath(), equation);
        for (std::size_t g = 0; g < scalar.size(); ++g)
        {
            float largest = 0.0f;
            for (const float v : scalar[g])
            {
                largest = std::max(largest, std::fabs(v));
            }
            ASSERT_GT(largest, 0.0f);
            const float ulp = std::nextafter(largest, 1e30f) - largest;
            float worst = 0.0f;
            for (std::size_t i = 0; i < scalar[g].size(); ++i)
            {
                worst = std::max(worst, std::fabs(scalar[g][i] - best[g][i]));
            }
            EXPECT_LE(worst, 4.0f * ulp)
                << "grid " << g << ": " << worst / ulp << " ulps of its largest value";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, RowKernels,
                         ::testing::Values(CodePath::Baseline, CodePath::Avx2, CodePath::Avx512),
                         [](const testing::TestParamInfo<CodePath>& p)
                         {
                             return p.param == CodePath::Baseline ? std::string("Baseline")
                                    : p.param == CodePath::Avx2   ? std::string("Avx2")
                                                                  : std::string("Avx512");
                         });
} // namespace

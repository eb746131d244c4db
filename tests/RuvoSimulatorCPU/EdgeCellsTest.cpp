// The engine's step against the formulas with clamped positions on every
// cell of a small grid, its edge rows and columns included: the vectorised
// kernels reach the edges through copies and caches of their own, and must
// read there what the clamped formulas read.
#include <gtest/gtest.h>

#include "CpuTestSupport.h"
#include "RuvoRestMap.h"
#include "RuvoRowKernels.h"
#include "RuvoScheme.h"

#include <cstring>
#include <random>
#include <vector>

namespace
{
using RuvoRowKernels::CodePath;

struct Grids
{
    std::vector<float> eta, m, n;
};

// A coast of mixed depths, dry land and walls, with levels and fluxes of
// either sign everywhere, so that every upwind and wet/dry branch is taken
// at the edges too.
class EdgeCells : public ::testing::TestWithParam<CodePath>
{
protected:
    static constexpr int nx = 37; // lane blocks and a tail between the edge columns
    static constexpr int ny = 12;

    void SetUp() override
    {
        if (!RuvoRowKernels::ForceCodePath(GetParam()))
        {
            GTEST_SKIP() << RuvoRowKernels::CodePathName(GetParam()) << " does not run on this processor";
        }
        RuvoRestMap::EnableSkipping(false);
    }
    void TearDown() override
    {
        RuvoRowKernels::ForceCodePath(RuvoRowKernels::BestCodePath());
        RuvoRestMap::EnableSkipping(true);
    }

    static float Depth(int x, int y)
    {
        const float depths[] = {3000.0f, 60.0f, 4.0f, 0.05f, -0.5f, -3.0f, 800.0f, 20.0f};
        return depths[(x * 7 + y * 3 + x * y) % 8];
    }
};

TEST_P(EdgeCells, StepGivesTheClampedFormulasOnEveryCell)
{
    struct Equation
    {
        RuvoDomainEquationType type;
        float depthThreshold; // linear: advection where shallower than this
    };
    const Equation equations[] = {{RuvoDomainEquationType::NL_Cartesian, 0.0f},
                                  {RuvoDomainEquationType::L_Cartesian, 50.0f}};
    for (const auto& [equation, depthThreshold] : equations)
        for (const unsigned seed : {1u, 2u, 3u, 4u})
        {
            const bool linear = equation == RuvoDomainEquationType::L_Cartesian;
            SCOPED_TRACE(testing::Message() << (linear ? "linear" : "non-linear") << ", seed " << seed);
            RuvoSimulationOptions o = SchemeOptions(1.0f);
            SchemeRun run(o);
            TestGrid g;
            g.nx = nx;
            g.ny = ny;
            g.equation = equation;
            g.depthThreshold = depthThreshold;
            g.step = 100.0;
            g.dxMeters = 100.0;
            RuvoDomainSimulator& solver = run.Add(g, Depth);
            std::mt19937 random(seed);
            std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
            RuvoDomainState& state = solver.Current();
            std::vector<float> depth(std::size_t(nx) * ny);
            for (int y = 0; y < ny; ++y)
            {
                for (int x = 0; x < nx; ++x)
                {
                    const float h = Depth(x, y);
                    depth[std::size_t(y) * nx + x] = h;
                    // Dry cells have their surface on the bottom.
                    state.eta.At(x, y) = h <= 0.0f ? -h : 0.5f * uniform(random);
                    state.fluxX.At(x, y) = 20.0f * uniform(random);
                    state.fluxY.At(x, y) = 20.0f * uniform(random);
                }
            }
            const Grids before{state.eta.GetValues(), state.fluxX.GetValues(), state.fluxY.GetValues()};
            run.Run(1, 3);
            const RuvoDomainState& after = solver.Current();
            const RuvoScheme::View<true> v{before.eta.data(),
                                           before.m.data(),
                                           before.n.data(),
                                           after.eta.GetData(),
                                           depth.data(),
                                           nx,
                                           ny};
            const RuvoScheme::Constants k{o.dt,           o.flowDepthLimit, o.velocityLimit,
                                          depthThreshold, linear,           false};
            const RuvoScheme::Row r{o.dt / 100.0f, 1.0f, 1.0f, 1.0f, 0.0};
            for (int y = 0; y < ny; ++y)
            {
                for (int x = 0; x < nx; ++x)
                {
                    SCOPED_TRACE(testing::Message() << "cell " << x << ", " << y);
                    const bool wall = v.H(x, y) < o.wallDepthLimit;
                    const float mWant = wall ? 0.0f : RuvoScheme::MomentumX(v, k, r, x, y, 0.0f);
                    const float nWant = wall ? 0.0f : RuvoScheme::MomentumY(v, k, r, x, y, 0.0f);
                    const float mGot = after.fluxX.At(x, y);
                    const float nGot = after.fluxY.At(x, y);
                    EXPECT_EQ(std::memcmp(&mGot, &mWant, sizeof mGot), 0) << mGot << " vs " << mWant;
                    EXPECT_EQ(std::memcmp(&nGot, &nWant, sizeof nGot), 0) << nGot << " vs " << nWant;
                }
            }
        }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, EdgeCells,
                         ::testing::Values(CodePath::Baseline, CodePath::Avx2, CodePath::Avx512,
                                           CodePath::Scalar),
                         [](const testing::TestParamInfo<CodePath>& p)
                         {
                             const std::string name = RuvoRowKernels::CodePathName(p.param);
                             return name == "AVX-512" ? std::string("Avx512") : name;
                         });
} // namespace

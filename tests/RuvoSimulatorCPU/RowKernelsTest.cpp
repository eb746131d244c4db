// The row kernels on every code path this processor runs against the scalar
// formulas, bit for bit, over random states that mix deep, shallow, frictional,
// dry, land and walled cells, still and moving water.
#include <gtest/gtest.h>

#include "RuvoRowKernels.h"
#include "RuvoScheme.h"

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

TEST_P(RowKernels, FullFluxesAreTheScalarFormulasBitForBit)
{
    const Equation equations[] = {{"non-linear", false, false, false},
                                  {"non-linear, Coriolis, friction grid", false, true, true},
                                  {"linear with Coriolis, shallow advection", true, true, false}};
    const RuvoScheme::LinearSettings s{-40.0f, 1000.0f, 0.025f};
    for (const unsigned seed : {1u, 2u, 3u})
    {
        const RandomState state(seed);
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
                    EXPECT_EQ(std::memcmp(&mOut[x], &mWant, sizeof(float)), 0) << mOut[x] << " vs " << mWant;
                    EXPECT_EQ(std::memcmp(&nOut[x], &nWant, sizeof(float)), 0) << nOut[x] << " vs " << nWant;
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
        std::vector<unsigned char> done(nx);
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

INSTANTIATE_TEST_SUITE_P(EveryPath, RowKernels,
                         ::testing::Values(CodePath::Baseline, CodePath::Avx2, CodePath::Avx512),
                         [](const testing::TestParamInfo<CodePath>& info)
                         {
                             return info.param == CodePath::Baseline ? std::string("Baseline")
                                    : info.param == CodePath::Avx2   ? std::string("Avx2")
                                                                     : std::string("Avx512");
                         });
} // namespace

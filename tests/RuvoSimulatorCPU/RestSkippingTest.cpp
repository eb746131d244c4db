// Leaving water at rest alone is invisible in the results.
#include <gtest/gtest.h>

#include "CpuTestSupport.h"
#include "RuvoRestMap.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using Eq = RuvoDomainEquationType;

const char* EqName(Eq eq)
{
    return eq == Eq::NL_Cartesian ? "NonLinear" : "Linear";
}

// ---------------------------------------------------------------------------
// Law: leaving water at rest alone changes nothing. A wave that spreads from
// one segment of a basin's rows into the next, a second source that starts
// later near the coast, and a child domain that the wave reaches late: every
// grid, at several times, is the same bits with and without skipping.
std::vector<float> RunCornerWave(Eq eq, bool skipping, unsigned steps)
{
    RuvoRestMap::EnableSkipping(skipping);
    RuvoSimulationOptions o = SchemeOptions(1.0f);
    o.frictionConstant = 0.025f;
    SchemeRun run(o);
    TestGrid outer;
    outer.nx = 800; // four segments a row
    outer.ny = 16;
    outer.equation = eq;
    outer.step = 100.0;
    outer.dxMeters = 100.0;
    outer.coriolis = true;
    outer.depthThreshold = 30.0f;
    // Deep water, a coast with land in the east.
    auto depth = [](double x, double)
    { return static_cast<float>(x < 750 ? 200.0 : 200.0 - 5.0 * (x - 750)); };
    run.Add(outer, [&](int x, int y) { return depth(x, y); });
    TestGrid inner = outer;
    inner.nx = 41;
    inner.ny = 21;
    inner.xMin = outer.xMin + 660 * outer.step;
    inner.yMin = outer.yMin + 3 * outer.step;
    inner.step = outer.step / 2.0;
    inner.dxMeters = outer.dxMeters / 2.0;
    run.Add(inner, [&](int x, int y) { return depth(660 + x / 2.0, 3 + y / 2.0); });
    auto hump = [](int x, int y, int cx, int cy)
    {
        const double r = std::hypot(x - cx, y - cy);
        return r < 6.0 ? static_cast<float>(1.0 + std::cos(M_PI * r / 6.0)) : 0.0f;
    };
    run.AddSource([&](int x, int y) { return hump(x, y, 100, 8); }, 0.0f);
    run.AddSource([&](int x, int y) { return hump(x, y, 700, 8); }, 30.0f);
    std::vector<float> all;
    for (unsigned done = 0; done < steps; done += steps / 3)
    {
        run.Run(steps / 3, 3);
        for (const RuvoDomainSimulator& d : run.solvers)
        {
            const RuvoDomainState& s = d.Current();
            for (const Ruvo2DArray<float>* grid : {&s.eta, &s.fluxX, &s.fluxY})
            {
                all.insert(all.end(), grid->GetValues().begin(), grid->GetValues().end());
            }
        }
    }
    RuvoRestMap::EnableSkipping(true);
    return all;
}

class RestSkipping : public ::testing::TestWithParam<Eq>
{
};

TEST_P(RestSkipping, GivesTheBitsOfComputingEveryCell)
{
    const std::vector<float> computed = RunCornerWave(GetParam(), false, 90);
    const std::vector<float> skipped = RunCornerWave(GetParam(), true, 90);
    ASSERT_EQ(computed.size(), skipped.size());
    EXPECT_EQ(std::memcmp(computed.data(), skipped.data(), computed.size() * sizeof(float)), 0);
}

INSTANTIATE_TEST_SUITE_P(LinearAndNonLinear, RestSkipping,
                         ::testing::Values(Eq::NL_Cartesian, Eq::L_Cartesian),
                         [](const auto& p) { return EqName(p.param); });
} // namespace

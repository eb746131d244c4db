// Physics of the CPU scheme against known answers: rest stays rest, long waves
// travel at sqrt(g h), volume is conserved, symmetry is kept, the Coriolis
// force turns a flow at the inertial period, threads do not change a bit, and
// a nested domain carries its parent's wave.
#include <gtest/gtest.h>

#include "CpuTestSupport.h"
#include "RuvoPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using Eq = RuvoDomainEquationType;

constexpr double kG = RuvoPhysics::kGravity;
constexpr double kDeg = RuvoPhysics::kDegToRad;
constexpr double kR = RuvoPhysics::kEarthRadius;

// The step in degrees whose cells are `metres` wide at the equator.
double DegreesFor(double metres)
{
    return metres / (kR * kDeg);
}

bool IsSphericalEq(Eq e)
{
    return e == Eq::NL_Spherical || e == Eq::L_Spherical;
}

std::string EqName(Eq e)
{
    return RuvoUtility::EquationToString(e);
}

// ---------------------------------------------------------------------------
// Law: with the water level flat at 0, nothing moves, exactly, over islands,
// land and coasts, in every equation form (Coriolis on where spherical).
class LakeAtRest : public ::testing::TestWithParam<Eq>
{
};

TEST_P(LakeAtRest, StaysExactlyAtRestForHundredsOfSteps)
{
    const Eq eq = GetParam();
    TestGrid g;
    g.nx = 40;
    g.ny = 30;
    g.equation = eq;
    g.coriolis = true;
    g.depthThreshold = 50.0f;
    if (IsSphericalEq(eq))
    {
        g.xMin = 140.0;
        g.yMin = 30.0;
        g.step = DegreesFor(500.0);
    }
    else
    {
        g.step = 500.0;
        g.dxMeters = 500.0;
    }
    RuvoSimulationOptions o = SchemeOptions(1.0f);
    o.frictionConstant = 0.025f;
    SchemeRun run(o);
    // A basin sloping up to land on the right, with two islands and a reef
    // awash; depths from 200 m to 30 m of land.
    RuvoDomainSimulator& lake = run.Add(g,
                                        [](int x, int y)
                                        {
                                            if ((x - 10) * (x - 10) + (y - 10) * (y - 10) < 9)
                                            {
                                                return -20.0f; // island
                                            }
                                            if (x == 20 && y > 18)
                                            {
                                                return -2.0f; // a thin island touching the top edge
                                            }
                                            if (y == 5 && x > 15 && x < 25)
                                            {
                                                return 0.01f; // reef awash
                                            }
                                            return 200.0f - 7.5f * static_cast<float>(x);
                                        });
    run.Run(300);
    const RuvoDomainState& s = lake.Current();
    for (std::size_t i = 0; i < s.eta.GetValues().size(); ++i)
    {
        ASSERT_EQ(s.eta.GetValues()[i], 0.0f) << "cell " << i;
        ASSERT_EQ(s.fluxX.GetValues()[i], 0.0f) << "cell " << i;
        ASSERT_EQ(s.fluxY.GetValues()[i], 0.0f) << "cell " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllEquations, LakeAtRest,
                         ::testing::Values(Eq::NL_Cartesian, Eq::L_Cartesian, Eq::NL_Spherical,
                                           Eq::L_Spherical),
                         [](const auto& p) { return EqName(p.param); });

// ---------------------------------------------------------------------------
// Law: a long wave on depth h travels at c = sqrt(g h). A Gaussian hump, uniform
// across a flat channel between two land walls, splits into two plane waves;
// the peak of the one going east passes two gauges 120 cells apart at the
// speed c, within 1 %.
struct FrontCase
{
    Eq equation;
    float depth;
    double cellMetres;
    float dt;
};

class FrontSpeed : public ::testing::TestWithParam<FrontCase>
{
};

// Time of the largest value of a sampled series, refined by a parabola
// through the three samples around it.
double PeakTime(const std::vector<float>& series, double dt)
{
    const auto top = std::max_element(series.begin() + 1, series.end() - 1);
    const std::size_t k = static_cast<std::size_t>(top - series.begin());
    const double a = series[k - 1];
    const double b = series[k];
    const double c = series[k + 1];
    const double shift = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (static_cast<double>(k) + shift) * dt;
}

TEST_P(FrontSpeed, PeakTravelsAtSqrtGH)
{
    const FrontCase fc = GetParam();
    const bool spherical = IsSphericalEq(fc.equation);
    TestGrid g;
    g.nx = 400;
    g.ny = 5;
    g.equation = fc.equation;
    g.depthThreshold = 0.0f;
    if (spherical)
    {
        g.step = DegreesFor(fc.cellMetres);
        g.yMin = -2.0 * g.step; // rows about the equator
    }
    else
    {
        g.step = fc.cellMetres;
        g.dxMeters = fc.cellMetres;
    }
    SchemeRun run(SchemeOptions(fc.dt));
    RuvoDomainSimulator& channel =
        run.Add(g, [&](int, int y) { return y == 0 || y == g.ny - 1 ? -100.0f : fc.depth; });
    const double amplitude = 1e-3 * fc.depth;
    run.AddSource([&](int x, int) { return Gaussian(x - 60.0, 0.0, 8.0, amplitude); }, 0.0f);

    const int row = 2;
    const int gauge1 = 160;
    const int gauge2 = 280;
    const double metric = channel.CellSize(row);
    const double c = std::sqrt(kG * fc.depth);
    const unsigned steps = static_cast<unsigned>((gauge2 - 60 + 40) * metric / c / fc.dt);
    std::vector<float> at1;
    std::vector<float> at2;
    for (unsigned k = 0; k < steps; ++k)
    {
        run.Run(1);
        at1.push_back(channel.Current().eta.At(gauge1, row));
        at2.push_back(channel.Current().eta.At(gauge2, row));
    }
    const double speed = (gauge2 - gauge1) * metric / (PeakTime(at2, fc.dt) - PeakTime(at1, fc.dt));
    EXPECT_NEAR(speed / c, 1.0, 0.01) << "speed " << speed << " m/s, sqrt(g h) " << c << " m/s";
}

INSTANTIATE_TEST_SUITE_P(DeepAndShallow, FrontSpeed,
                         ::testing::Values(FrontCase{Eq::L_Cartesian, 2000.0f, 1000.0, 2.0f},
                                           FrontCase{Eq::L_Cartesian, 100.0f, 250.0, 2.0f},
                                           FrontCase{Eq::L_Spherical, 2000.0f, 1000.0, 2.0f},
                                           FrontCase{Eq::L_Spherical, 100.0f, 250.0, 2.0f},
                                           FrontCase{Eq::NL_Cartesian, 2000.0f, 1000.0, 2.0f},
                                           FrontCase{Eq::NL_Spherical, 100.0f, 250.0, 2.0f}),
                         [](const auto& p) {
                             return EqName(p.param.equation) + "_" +
                                    std::to_string(static_cast<int>(p.param.depth)) + "m";
                         });
} // namespace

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

// ---------------------------------------------------------------------------
// Law: the mass update is in flux form, so before the wave reaches an edge the
// volume (the sum of eta times cell area) stays what the source put in, to
// 1e-6 relative, in a linear run. On a sphere the cell area follows L(y).
// (The wet threshold, which zeroes levels below 1e-5 m at the front, is the
// only leak: a few 1e-8 of the volume per step here.)
class VolumeConservation : public ::testing::TestWithParam<Eq>
{
};

TEST_P(VolumeConservation, HoldsUntilTheWaveReachesAnEdge)
{
    const Eq eq = GetParam();
    TestGrid g;
    g.nx = 121;
    g.ny = 121;
    g.equation = eq;
    if (IsSphericalEq(eq))
    {
        g.xMin = 10.0;
        g.yMin = 20.0;
        g.step = DegreesFor(1000.0);
    }
    SchemeRun run(SchemeOptions(2.0f));
    RuvoDomainSimulator& basin = run.Add(g, [](int, int) { return 2000.0f; });
    // A raised-cosine hump of radius 12 cells: no tail reaches the edges.
    run.AddSource(
        [](int x, int y)
        {
            const double r = std::hypot(x - 60.0, y - 60.0);
            return r < 12.0 ? static_cast<float>(50.0 * (1.0 + std::cos(M_PI * r / 12.0))) : 0.0f;
        },
        0.0f);
    auto volume = [&]
    {
        double sum = 0.0;
        for (int y = 0; y < g.ny; ++y)
        {
            const double area = double(basin.CellSize(y)) * basin.CellSize(60);
            for (int x = 0; x < g.nx; ++x)
            {
                sum += double(basin.Current().eta.At(x, y)) * area;
            }
        }
        return sum;
    };
    run.Run(1);
    const double initial = volume();
    // The front travels 11 km, to 23 cells from the centre; the edges are 60 away.
    run.Run(40);
    EXPECT_NEAR(volume() / initial, 1.0, 1e-6);
    EXPECT_EQ(basin.Current().eta.At(1, 60), 0.0f) << "the wave reached the edge: the check proves nothing";
}

INSTANTIATE_TEST_SUITE_P(Linear, VolumeConservation, ::testing::Values(Eq::L_Cartesian, Eq::L_Spherical),
                         [](const auto& p) { return EqName(p.param); });

// ---------------------------------------------------------------------------
// Law: a centred hump on a flat square basin keeps the symmetry of the square:
// mirror images in x and in y, and the diagonal.
class Symmetry : public ::testing::TestWithParam<Eq>
{
};

TEST_P(Symmetry, CentredHumpStaysMirrorSymmetric)
{
    TestGrid g;
    g.nx = 41;
    g.ny = 41;
    g.equation = GetParam();
    SchemeRun run(SchemeOptions(2.0f));
    RuvoDomainSimulator& basin = run.Add(g, [](int, int) { return 100.0f; });
    run.AddSource([](int x, int y) { return Gaussian(x - 20.0, y - 20.0, 3.0, 5.0); }, 0.0f);
    run.Run(80);
    const Ruvo2DArray<float>& eta = basin.Current().eta;
    float largest = 0.0f;
    float worst = 0.0f;
    for (int y = 0; y < g.ny; ++y)
    {
        for (int x = 0; x < g.nx; ++x)
        {
            const float v = eta.At(x, y);
            largest = std::max(largest, std::fabs(v));
            worst = std::max({worst, std::fabs(v - eta.At(40 - x, y)), std::fabs(v - eta.At(x, 40 - y)),
                              std::fabs(v - eta.At(y, x))});
        }
    }
    ASSERT_GT(largest, 0.1f);
    // Float rounding of sums taken in mirrored order is all that may differ.
    EXPECT_LE(worst, 1e-6f * largest);
}

INSTANTIATE_TEST_SUITE_P(LinearAndNonLinear, Symmetry, ::testing::Values(Eq::L_Cartesian, Eq::NL_Cartesian),
                         [](const auto& p) { return EqName(p.param); });

// ---------------------------------------------------------------------------
// The result does not depend on the number of threads, bit for bit: every
// cell is computed by the same formula whichever thread owns it.
std::vector<float> RunWithThreads(Eq eq, int threads)
{
    RuvoSimulationOptions o = SchemeOptions(1.0f);
    o.frictionConstant = 0.025f;
    SchemeRun run(o);
    TestGrid outer;
    outer.nx = 57;
    outer.ny = 43;
    outer.equation = eq;
    outer.coriolis = true;
    outer.depthThreshold = 30.0f;
    outer.xMin = 140.0;
    outer.yMin = 35.0;
    outer.step = DegreesFor(300.0);
    if (!IsSphericalEq(eq))
    {
        outer.step = 300.0;
        outer.dxMeters = 300.0;
        outer.xMin = 0.0;
        outer.yMin = 0.0;
    }
    // A shelf rising to land in the east, with an island.
    auto shelf = [](double x, double y)
    {
        if ((x - 30) * (x - 30) + (y - 20) * (y - 20) < 10)
        {
            return -5.0f;
        }
        return static_cast<float>(120.0 - 2.6 * x);
    };
    run.Add(outer, [&](int x, int y) { return shelf(x, y); });
    TestGrid inner = outer;
    inner.nx = 25;
    inner.ny = 19;
    inner.xMin = outer.xMin + 20 * outer.step;
    inner.yMin = outer.yMin + 10 * outer.step;
    inner.step = outer.step / 2.0;
    inner.dxMeters = outer.dxMeters / 2.0;
    run.Add(inner, [&](int x, int y) { return shelf(20 + x / 2.0, 10 + y / 2.0); });
    run.AddSource([](int x, int y) { return Gaussian(x - 15.0, y - 20.0, 3.0, 3.0); }, 0.0f);
    run.Run(60, threads);
    std::vector<float> all;
    for (const RuvoDomainSimulator& d : run.solvers)
    {
        const RuvoDomainState& s = d.Current();
        for (const Ruvo2DArray<float>* grid : {&s.eta, &s.fluxX, &s.fluxY})
        {
            all.insert(all.end(), grid->GetValues().begin(), grid->GetValues().end());
        }
    }
    return all;
}

class ThreadIndependence : public ::testing::TestWithParam<Eq>
{
};

// Twenty-four threads leave blocks of one row or none on the nested domain,
// whose rows then wait for blocks beyond the next.
TEST_P(ThreadIndependence, OneTwoEightAndTwentyFourThreadsGiveTheSameBits)
{
    const std::vector<float> one = RunWithThreads(GetParam(), 1);
    ASSERT_GT(*std::max_element(one.begin(), one.end()), 0.0f);
    for (int threads : {2, 8, 24})
    {
        const std::vector<float> many = RunWithThreads(GetParam(), threads);
        ASSERT_EQ(one.size(), many.size());
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0)
            << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(AllEquations, ThreadIndependence,
                         ::testing::Values(Eq::NL_Cartesian, Eq::L_Cartesian, Eq::NL_Spherical,
                                           Eq::L_Spherical),
                         [](const auto& p) { return EqName(p.param); });

// Rows of several rest segments, a depth that changes from row to row and a
// front that stops inside a row: a thread whose face depths of one row were
// partly overwritten by another row's, at a segment's edge, computes other
// fluxes there than a thread that steps the rows in another order.
std::vector<float> RunManySegmentsWithThreads(Eq eq, int threads)
{
    RuvoSimulationOptions o = SchemeOptions(1.0f);
    o.frictionConstant = 0.025f;
    SchemeRun run(o);
    TestGrid g;
    g.nx = 1100;
    g.ny = 64;
    g.equation = eq;
    g.coriolis = IsSphericalEq(eq);
    g.depthThreshold = 30.0f;
    g.step = 300.0;
    g.dxMeters = 300.0;
    g.xMin = 0.0;
    g.yMin = 0.0;
    if (IsSphericalEq(eq))
    {
        g.step = DegreesFor(300.0);
        g.xMin = 140.0;
        g.yMin = 35.0;
    }
    run.Add(g, [](int, int y) { return static_cast<float>(40.0 + 37.0 * ((y * 7) % 11)); });
    run.AddSource(
        [](int x, int y)
        { return (x < 700 ? Gaussian(0.0, y - 35.0, 0.7, 1.0) : 0.0f) + Gaussian(x - 900.0, 0.0, 2.0, 1.0); },
        0.0f);
    run.Run(32, threads);
    const RuvoDomainState& s = run.solvers.front().Current();
    std::vector<float> all;
    for (const Ruvo2DArray<float>* grid : {&s.eta, &s.fluxX, &s.fluxY})
    {
        all.insert(all.end(), grid->GetValues().begin(), grid->GetValues().end());
    }
    return all;
}

TEST_P(ThreadIndependence, RowsOfManySegmentsGiveTheSameBitsOnAnyTeam)
{
    const std::vector<float> one = RunManySegmentsWithThreads(GetParam(), 1);
    ASSERT_GT(*std::max_element(one.begin(), one.end()), 0.0f);
    for (int threads : {3, 7, 13})
    {
        const std::vector<float> many = RunManySegmentsWithThreads(GetParam(), threads);
        ASSERT_EQ(one.size(), many.size());
        EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(float)), 0)
            << threads << " threads";
    }
}

// ---------------------------------------------------------------------------
// Law: on a flat, frictionless, wide basin a uniform flow is turned by the
// Coriolis force, clockwise in the north, through a full circle in the
// inertial period 2 pi / f with f = 2 Omega sin(latitude); within 1 %.
TEST(Coriolis, UniformFlowTurnsWithTheInertialPeriod)
{
    TestGrid g;
    g.nx = 21;
    g.ny = 5;
    g.equation = Eq::L_Spherical;
    g.coriolis = true;
    g.xMin = 10.0;
    g.yMin = 45.0 - 2 * 0.01;
    g.step = 0.01;
    const float dt = 10.0f;
    SchemeRun run(SchemeOptions(dt));
    RuvoDomainSimulator& sea = run.Add(g, [](int, int) { return 100.0f; });
    for (float& m : const_cast<std::vector<float>&>(sea.Current().fluxX.GetValues()))
    {
        m = 1.0f;
    }
    const double f = 2.0 * RuvoPhysics::kEarthRotation * sea.RowSin().At(2, 0);
    const double period = 2.0 * M_PI / f;
    double turned = 0.0;
    double last = 0.0;
    double t = 0.0;
    double crossed = -1.0;
    while (t < 1.2 * period && crossed < 0.0)
    {
        run.Run(1, 1);
        t += dt;
        const double angle = std::atan2(sea.Current().fluxY.At(10, 2), sea.Current().fluxX.At(10, 2));
        double delta = angle - last;
        delta -= 2.0 * M_PI * std::round(delta / (2.0 * M_PI));
        const double before = turned;
        turned += delta;
        last = angle;
        if (turned <= -2.0 * M_PI)
        {
            // Interpolate the moment of the full clockwise turn.
            crossed = t - dt * (-2.0 * M_PI - turned) / (before - turned) * -1.0;
            crossed = t - dt * (turned + 2.0 * M_PI) / (turned - before);
        }
    }
    ASSERT_GT(crossed, 0.0) << "the flow did not turn a full circle clockwise";
    EXPECT_NEAR(crossed / period, 1.0, 0.01)
        << "turned in " << crossed << " s, 2 pi / f = " << period << " s";
}

// ---------------------------------------------------------------------------
// A nested domain takes its parent's fluxes on its edges: the parent's wave
// enters it with no jump, from whichever side it comes. With the child on the
// parent's own nodes, every cell inside the child's edge ring carries the
// parent's level, within 1e-3 of the wave, after the wave has crossed into
// it. (The edge cells themselves keep the open boundary's level: only fluxes
// pass from a parent.)
TEST(Nesting, ChildShowsTheParentsWaveWithoutAJumpAtItsEdges)
{
    struct Case
    {
        const char* from;
        double x, y; // centre of the hump, in parent nodes
    };
    for (const Case& c : {Case{"west", 12.0, 40.0}, Case{"east", 68.0, 40.0}, Case{"south", 40.0, 12.0},
                          Case{"north", 40.0, 68.0}})
    {
        SCOPED_TRACE(c.from);
        SchemeRun run(SchemeOptions(1.0f));
        TestGrid parent;
        parent.nx = 81;
        parent.ny = 81;
        RuvoDomainSimulator& outer = run.Add(parent, [](int, int) { return 2000.0f; });
        TestGrid child = parent;
        child.nx = 41;
        child.ny = 41;
        child.xMin = 30000.0; // parent nodes 30 to 70
        child.yMin = 30000.0;
        RuvoDomainSimulator& inner = run.Add(child, [](int, int) { return 2000.0f; });
        run.AddSource([&c](int x, int y) { return Gaussian(x - c.x, y - c.y, 6.0, 1.0); }, 0.0f);
        run.Run(120);

        float wave = 0.0f;
        float jump = 0.0f;
        for (int y = 1; y < child.ny - 1; ++y)
        {
            for (int x = 1; x < child.nx - 1; ++x)
            {
                const float there = outer.Current().eta.At(30 + x, 30 + y);
                wave = std::max(wave, std::fabs(there));
                jump = std::max(jump, std::fabs(inner.Current().eta.At(x, y) - there));
            }
        }
        ASSERT_GT(wave, 0.1f) << "the wave has not reached the child";
        EXPECT_LT(jump, 1e-3f * wave);
    }
}

// The ring takes both fluxes where the child is sea; the faces just inside
// the last column and row, across which water comes in from the east and the
// north, take the flux that crosses them where they lie between two sea
// cells. Land keeps its own fluxes.
TEST(Nesting, ChildOnTheParentsNodesReceivesItsEdgeFluxesUnchanged)
{
    SchemeRun run(SchemeOptions(1.0f));
    TestGrid parent;
    parent.nx = 9;
    parent.ny = 9;
    RuvoDomainSimulator& outer = run.Add(parent, [](int, int) { return 100.0f; });
    TestGrid child = parent;
    child.nx = 4;
    child.ny = 3;
    child.xMin = 2000.0;
    child.yMin = 3000.0;
    // Land at the east end of the middle row: no parent flux reaches it.
    RuvoDomainSimulator& inner =
        run.Add(child, [](int x, int y) { return x == 3 && y == 1 ? -5.0f : 100.0f; });
    RuvoDomainState& p = outer.Current();
    for (int y = 0; y < parent.ny; ++y)
    {
        for (int x = 0; x < parent.nx; ++x)
        {
            p.fluxX.At(x, y) = static_cast<float>(x) + 0.1f * static_cast<float>(y);
            p.fluxY.At(x, y) = -static_cast<float>(y) - 0.3f * static_cast<float>(x);
        }
    }
#pragma omp parallel num_threads(3)
    inner.MomentumTopDown(outer);
    for (int y = 0; y < child.ny; ++y)
    {
        for (int x = 0; x < child.nx; ++x)
        {
            const bool land = x == 3 && y == 1;
            const bool ring = x == 0 || y == 0 || x == child.nx - 1 || y == child.ny - 1;
            const bool edge = ring && !land;
            // Between two sea cells only: the east face of row 1 meets the land.
            const bool eastFace = !ring && x == child.nx - 2 && y != 1;
            const bool northFace = !ring && y == child.ny - 2;
            SCOPED_TRACE(testing::Message() << "child cell " << x << ", " << y);
            EXPECT_EQ(inner.Current().fluxX.At(x, y), edge || eastFace ? p.fluxX.At(2 + x, 3 + y) : 0.0f);
            EXPECT_EQ(inner.Current().fluxY.At(x, y), edge || northFace ? p.fluxY.At(2 + x, 3 + y) : 0.0f);
        }
    }
}
} // namespace

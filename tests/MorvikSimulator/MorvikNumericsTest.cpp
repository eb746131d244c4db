#include "MorvikTestSupport.h"

#include "RuvoPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using RuvoMorvik::StepParams;
using D = RuvoMorvikDomain;

namespace
{
const double kG = RuvoPhysics::kGravity;

// Cartesian and spherical forms of the same small basin: an island of land
// in the middle and a shore ramp along the east, land 50 m high beyond the
// wall limit in one corner.
float IslandDepth(int i, int j)
{
    if (i >= 9 && i <= 12 && j >= 9 && j <= 12)
    {
        return -3.0f;
    }
    if (i <= 3 && j <= 3)
    {
        return -50.0f;
    }
    return 20.0f - 1.5f * static_cast<float>(std::max(0, i - 14));
}

MorvikRecordSpec IslandSpec(int equation)
{
    MorvikRecordSpec shape;
    shape.nx = 24;
    shape.ny = 22;
    shape.equation = equation;
    shape.friction = 0.025f;
    shape.xMin = 10.0;
    shape.xMax = 10.0 + 23.0 / 60.0; // one arc minute cells
    shape.yMin = 30.0;
    shape.yMax = 30.0 + 21.0 / 60.0;
    shape.coriolis = equation >= 2 ? 1 : 0;
    shape.dt = 2.0;
    shape.depth = IslandDepth;
    return shape;
}

bool AllZero(const RuvoMorvikGrid& g, int nx, int ny)
{
    for (int i = 0; i <= nx + 2; ++i)
    {
        for (int j = 0; j <= ny + 2; ++j)
        {
            if (g[i][j] != 0.0f)
            {
                return false;
            }
        }
    }
    return true;
}

// Level along row j, and the position of its largest value right of `from`
// by a parabola through the three highest cells.
double PeakColumn(const D& d, int j, int from)
{
    int best = from;
    for (int i = from; i < d.nx; ++i)
    {
        if (d.eta[D::kCur][i][j] > d.eta[D::kCur][best][j])
        {
            best = i;
        }
    }
    const double a = d.eta[D::kCur][best - 1][j];
    const double b = d.eta[D::kCur][best][j];
    const double c = d.eta[D::kCur][best + 1][j];
    return best + 0.5 * (a - c) / (a - 2.0 * b + c);
}

float Gauss(double r2, double sigma2, double amplitude)
{
    return static_cast<float>(amplitude * std::exp(-r2 / (2.0 * sigma2)));
}
} // namespace

// A lake at rest stays at rest exactly: equal fluxes keep every level, edges
// radiate a zero difference, and land cells (below and beyond the wall
// limit) neither gain nor lose water.
TEST(MorvikNumerics, LakeAtRestStaysAtRestWithLand)
{
    for (int equation : {0, 1, 2, 3})
    {
        SCOPED_TRACE(equation);
        D d;
        MorvikRecordSpec shape = IslandSpec(equation);
        shape.linearDepth = 10;
        MakeRecord(shape, d);
        const StepParams p = MakeParams(2.0f, 2.0f / 1800.0f);
        for (int step = 0; step < 40; ++step)
        {
            EXPECT_EQ(StepRecord(d, p, step), 0.0f) << "no cell is above 0";
        }
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_TRUE(AllZero(d.eta[k], d.nx, d.ny));
            EXPECT_TRUE(AllZero(d.fluxM[k], d.nx, d.ny));
            EXPECT_TRUE(AllZero(d.fluxN[k], d.nx, d.ny));
        }
        EXPECT_TRUE(AllZero(d.firstWaveTime, d.nx, d.ny));
    }
}

// A plane hump in a channel walled by land splits into two halves that move
// at sqrt(g h): the right half's peak after t seconds lies c t from the
// start, within 1 %. (Open edges along a channel would drain a wave that
// runs parallel to them: the radiating edges assume waves that leave.)
TEST(MorvikNumerics, PlaneHumpPeakMovesAtShallowWaterSpeed)
{
    struct Case
    {
        int equation;
        double h;
        float dt;
    };
    for (const Case c :
         {Case{1, 50.0, 1.0f}, Case{0, 50.0, 1.0f}, Case{3, 1000.0, 5.0f}, Case{2, 1000.0, 5.0f}})
    {
        SCOPED_TRACE(c.equation);
        MorvikRecordSpec shape;
        shape.nx = 401;
        shape.ny = 9;
        shape.equation = c.equation;
        shape.xMin = 0.0;
        shape.xMax = 400.0 / 60.0; // one arc minute for the spherical form
        shape.yMin = -4.0 / 60.0;
        shape.yMax = 4.0 / 60.0;
        shape.dt = c.dt;
        shape.depth = [&c](int, int j) { return j <= 2 || j >= 8 ? -50.0f : static_cast<float>(c.h); };
        D d;
        MakeRecord(shape, d);
        const double dx = 100.0; // Cartesian cell
        const int i0 = 200;
        const double amplitude = 0.05;
        SetLevel(d, [&](int i, int) { return Gauss((i - i0) * (i - i0), 64.0, amplitude); });
        const StepParams p = MakeParams(c.dt, static_cast<float>(c.dt / dx));
        const int steps = 400;
        for (int step = 0; step < steps; ++step)
        {
            (void)StepRecord(d, p, step);
        }
        const int row = 5;
        double metres = dx;
        if (c.equation >= 2)
        {
            metres = c.dt / d.dtOverDx[i0][row]; // the metric cell width of that row
        }
        const double speed = (PeakColumn(d, row, i0 + 10) - i0) * metres / (steps * c.dt);
        EXPECT_NEAR(speed / std::sqrt(kG * c.h), 1.0, 0.01);
    }
}

// A hump in the middle of a square basin stays mirror-symmetric in x and in
// y, non-linear terms and friction included.
TEST(MorvikNumerics, CentredHumpStaysSymmetric)
{
    for (int equation : {0, 2})
    {
        SCOPED_TRACE(equation);
        MorvikRecordSpec shape;
        shape.nx = 41;
        shape.ny = 41;
        shape.equation = equation;
        shape.friction = 0.025f;
        shape.xMin = 0.0;
        shape.xMax = 40.0 / 600.0; // a tenth of an arc minute
        shape.yMin = -20.0 / 600.0;
        shape.yMax = 20.0 / 600.0;
        shape.dt = 0.5;
        shape.depth = [](int, int) { return 10.0f; };
        D d;
        MakeRecord(shape, d);
        SetLevel(d, [](int i, int j) { return Gauss((i - 21) * (i - 21) + (j - 21) * (j - 21), 4.0, 0.5); });
        const StepParams p = MakeParams(0.5f, 0.5f / 20.0f);
        // The front stays clear of the edges, which are not mirror images
        // of each other.
        for (int step = 0; step < 16; ++step)
        {
            (void)StepRecord(d, p, step);
        }
        double worst = 0.0;
        for (int i = 1; i <= 41; ++i)
        {
            for (int j = 1; j <= 41; ++j)
            {
                const double e = d.eta[D::kCur][i][j];
                worst = std::max(worst, std::fabs(e - d.eta[D::kCur][42 - i][j]));
                if (equation == 0) // the sphere has no north-south mirror
                {
                    worst = std::max(worst, std::fabs(e - d.eta[D::kCur][i][42 - j]));
                }
            }
        }
        EXPECT_GT(d.eta[D::kCur][21][21], -0.5f) << "the wave has moved";
        EXPECT_LT(worst, 1e-5);
    }
}

// In a basin closed by land the volume of water stays what it was: the sum
// of the levels over the wet cells, weighted on the sphere by the cosine of
// the row's latitude that its mass update divides by. Tolerance 1e-4 of the
// hump's volume: the scheme drops fluxes below 1e-4 m2/s and levels below
// 1e-5 m.
TEST(MorvikNumerics, ClosedBasinKeepsItsVolume)
{
    for (int equation : {0, 2})
    {
        SCOPED_TRACE(equation);
        MorvikRecordSpec shape;
        shape.nx = 30;
        shape.ny = 30;
        shape.equation = equation;
        shape.friction = 0.025f;
        shape.xMin = 0.0;
        shape.xMax = 29.0 / 60.0;
        shape.yMin = 40.0;
        shape.yMax = 40.0 + 29.0 / 60.0;
        shape.dt = 2.0;
        shape.depth = [](int i, int j)
        {
            const bool wall = i <= 3 || j <= 3 || i >= 28 || j >= 28;
            return wall ? -50.0f : 5.0f + 0.5f * static_cast<float>(i);
        };
        D d;
        MakeRecord(shape, d);
        SetLevel(d, [](int i, int j) { return Gauss((i - 12) * (i - 12) + (j - 17) * (j - 17), 8.0, 1.0); });
        const auto volume = [&d, equation]
        {
            double sum = 0.0;
            for (int i = 1; i <= d.nx; ++i)
            {
                for (int j = 1; j <= d.ny; ++j)
                {
                    if (d.depth[i][j] > 0.0f)
                    {
                        sum += d.eta[D::kCur][i][j] * (equation >= 2 ? d.latCos[j] : 1.0);
                    }
                }
            }
            return sum;
        };
        const double before = volume();
        const StepParams p = MakeParams(2.0f, 2.0f / 1500.0f);
        for (int step = 0; step < 150; ++step)
        {
            (void)StepRecord(d, p, step);
        }
        EXPECT_GT(std::fabs(d.eta[D::kCur][12][17] - 1.0f), 0.1f) << "the hump has spread";
        EXPECT_NEAR(volume() / before, 1.0, 1e-4);
    }
}

// With the Coriolis switch on, a uniform flow on a flat, frictionless sea
// turns clockwise (northern hemisphere) at f = 2 Omega sin(phi) and keeps
// its magnitude.
TEST(MorvikNumerics, CoriolisTurnsUniformFlowAtInertialFrequency)
{
    MorvikRecordSpec shape;
    shape.nx = 41;
    shape.ny = 41;
    shape.equation = 3;
    shape.coriolis = 1;
    shape.xMin = 0.0;
    shape.xMax = 40.0 / 60.0;
    shape.yMin = 45.0 - 20.0 / 60.0;
    shape.yMax = 45.0 + 20.0 / 60.0;
    shape.dt = 60.0;
    shape.depth = [](int, int) { return 10.0f; };
    D d;
    MakeRecord(shape, d);
    for (int i = 1; i <= d.nx; ++i)
    {
        for (int j = 1; j <= d.ny; ++j)
        {
            d.fluxM[0][i][j] = d.fluxM[1][i][j] = 0.1f;
        }
    }
    const StepParams p = MakeParams(60.0f, 0.0f);
    const int steps = 50;
    for (int step = 0; step < steps; ++step)
    {
        (void)StepRecord(d, p, step);
    }
    const double M = d.fluxM[D::kCur][21][21];
    const double N = d.fluxN[D::kCur][21][21];
    const double phi = (shape.yMin + 20.5 / 60.0) * RuvoPhysics::kDegToRad;
    const double turned = 2.0 * RuvoPhysics::kEarthRotation * std::sin(phi) * steps * 60.0;
    EXPECT_NEAR(std::atan2(-N, M) / turned, 1.0, 0.02);
    EXPECT_NEAR(std::hypot(M, N) / 0.1, 1.0, 0.01);
}

// The results are bit-identical whatever the number of threads (0: the
// OpenMP runtime's default).
TEST(MorvikNumerics, ResultsDoNotDependOnThreadCount)
{
    for (int equation : {0, 2})
    {
        SCOPED_TRACE(equation);
        std::vector<std::vector<float>> results;
        for (int threads : {1, 2, 8, 0})
        {
            D d;
            // Wider than the island basin, so that the east shore dries and
            // floods across several blocks of columns, at a Courant number
            // near 0.5.
            MorvikRecordSpec shape = IslandSpec(equation);
            shape.nx = 40;
            shape.xMax = shape.xMin + 39.0 / 60.0;
            shape.dt = 50.0;
            MakeRecord(shape, d);
            SetLevel(d,
                     [](int i, int j) { return Gauss((i - 22) * (i - 22) + (j - 8) * (j - 8), 6.0, 4.0); });
            StepParams p = MakeParams(50.0f, 50.0f / 1800.0f, threads);
            p.sedimentAnalysisOn = true;
            for (int step = 0; step < 12; ++step)
            {
                (void)StepRecord(d, p, step);
            }
            std::vector<float> all;
            for (const RuvoMorvikGrid* g :
                 {&d.eta[0], &d.fluxM[0], &d.fluxN[0], &d.totalDepth[0], &d.depthM, &d.depthN, &d.etaMax,
                  &d.etaMin, &d.curMax, &d.flowDepthMax, &d.froude2Max, &d.rouse, &d.disFluxAngle,
                  &d.momentumFluxMax, &d.firstWaveTime})
            {
                for (int i = 0; i <= d.nx + 2; ++i)
                {
                    all.insert(all.end(), (*g)[i], (*g)[i] + d.ny + 3);
                }
            }
            results.push_back(std::move(all));
        }
        ASSERT_EQ(results[0].size(), results[1].size());
        EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), results[0].size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(results[0].data(), results[2].data(), results[0].size() * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(results[0].data(), results[3].data(), results[0].size() * sizeof(float)), 0);
    }
}

TEST(MorvikNumerics, SphericalCoefficientsFollowTheRowLatitudes)
{
    MorvikRecordSpec shape;
    shape.nx = 5;
    shape.ny = 5;
    shape.equation = 2;
    shape.xMin = 0.0;
    shape.xMax = 4.0 / 60.0;
    shape.yMin = 0.0;
    shape.yMax = 4.0 / 60.0;
    shape.dt = 2.0;
    D d;
    MakeRecord(shape, d);
    const double deg = RuvoPhysics::kDegToRad;
    EXPECT_FLOAT_EQ(d.latCos[1], static_cast<float>(std::cos(0.5 / 60.0 * deg)));
    EXPECT_FLOAT_EQ(d.coriolisN[1],
                    static_cast<float>(std::sin(1.0 / 60.0 * deg) * 2.0 * 0.5 * 7.2921159e-05));
    EXPECT_FLOAT_EQ(d.coriolisM[1],
                    static_cast<float>(std::sin(0.5 / 60.0 * deg) * 2.0 * 0.5 * 7.2921159e-05));
    const double dy = 1.0 / 60.0 * 6371008.0 * deg;
    EXPECT_FLOAT_EQ(d.dtOverDx[3][2], static_cast<float>(2.0 / (dy * std::cos(1.5 / 60.0 * deg))));
    EXPECT_FLOAT_EQ(d.gDtOverDy[4][5], static_cast<float>(9.80665 * 2.0 / dy));
    EXPECT_FLOAT_EQ(d.gDtOverDx[1][1], static_cast<float>(9.80665 * 2.0 / (dy * std::cos(0.5 / 60.0 * deg))));
}

// A cell shallower than the wall limit holds no flux after a step, even when
// a source put one there.
TEST(MorvikNumerics, WallCellsHoldNoFlux)
{
    D d;
    MakeRecord(IslandSpec(2), d);
    d.fluxM[0][2][2] = d.fluxM[1][2][2] = 3.0f;
    d.fluxN[0][3][2] = d.fluxN[1][3][2] = -2.0f;
    (void)StepRecord(d, MakeParams(2.0f, 0.0f), 0);
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(d.fluxM[k][2][2], 0.0f);
        EXPECT_EQ(d.fluxN[k][3][2], 0.0f);
    }
}

// A cell that would hold less than the wet threshold of water dries: its
// level rests on the bed, never below it. Water that arrives on land whose
// level still reads 0 (as source grids give land) therefore starts from the
// bed instead of first filling a hole as deep as the land is high, and a cell
// drained past empty keeps no debt of water to be paid back before it wets.
struct DryingCase
{
    const char* name;
    float depth;   // of cell [4][4]; negative on land
    float outflow; // x flux out through its east face, m^2/s (dt / dx = 1)
    float inflow;  // x flux in through its west face
};

class MorvikDrying : public ::testing::TestWithParam<DryingCase>
{
};

TEST_P(MorvikDrying, CellRestsAtTheBed)
{
    const DryingCase c = GetParam();
    MorvikRecordSpec shape;
    shape.nx = 8;
    shape.ny = 8;
    shape.depth = [&c](int i, int j) { return i == 4 && j == 4 ? c.depth : 10.0f; };
    D d;
    MakeRecord(shape, d);
    d.fluxM[0][4][4] = c.outflow;
    d.fluxM[0][3][4] = c.inflow;
    (void)RuvoMorvik::UpdateDomain(d, MakeParams(1.0f, 1.0f));
    EXPECT_EQ(d.totalDepth[1][4][4], 0.0f);
    EXPECT_EQ(d.eta[1][4][4], -c.depth);
    EXPECT_EQ(d.eta[0][4][4], -c.depth);
}

INSTANTIATE_TEST_SUITE_P(MorvikNumerics, MorvikDrying,
                         ::testing::Values(DryingCase{"EmptiedExactly", 10.0f, 10.0f, 0.0f},
                                           DryingCase{"DrainedPastEmpty", 10.0f, 12.0f, 0.0f},
                                           DryingCase{"LandReachedByATrickle", -2.0f, 0.0f, 0.5f}),
                         [](const auto& p) { return std::string(p.param.name); });

// The water-level extremes of one cell, by hand.
TEST(MorvikExtremes, LevelRules)
{
    MorvikRecordSpec shape;
    shape.nx = 4;
    shape.ny = 4;
    D d;
    MakeRecord(shape, d);
    RuvoMorvik::RecordLevelExtremes(d, 2, 2, 0.03f, 1.5, false);
    RuvoMorvik::RecordLevelExtremes(d, 3, 3, 0.03f, 1.5, true);
    EXPECT_EQ(d.firstWaveTime[2][2], 0.0f) << "0.03 m is below the Cartesian threshold";
    EXPECT_EQ(d.firstWaveTime[3][3], 1.5f) << "and above the spherical one";
    EXPECT_EQ(d.maxWaveTime[2][2], 1.5f);
    RuvoMorvik::RecordLevelExtremes(d, 2, 2, 0.2f, 2.5, false);
    RuvoMorvik::RecordLevelExtremes(d, 2, 2, -0.4f, 3.5, false);
    RuvoMorvik::RecordLevelExtremes(d, 2, 2, 0.1f, 4.5, false);
    EXPECT_EQ(d.firstWaveTime[2][2], 2.5f);
    EXPECT_EQ(d.maxWaveTime[2][2], 2.5f);
    EXPECT_EQ(d.etaMax[2][2], 0.2f);
    EXPECT_EQ(d.etaMin[2][2], -0.4f);
}

// The flux extremes and the Rouse number of one cell, by hand.
TEST(MorvikExtremes, FluxRulesAndRouseNumber)
{
    MorvikRecordSpec shape;
    shape.nx = 4;
    shape.ny = 4;
    D d;
    MakeRecord(shape, d);
    StepParams p = MakeParams(1.0f, 0.1f);
    p.timeSeconds = 120.0;
    const auto cell = [&](float M, float N, float DM, float DN, bool sediment, bool spherical)
    {
        d.fluxM[1][2][2] = M;
        d.fluxN[1][2][2] = N;
        d.depthM[2][2] = DM;
        d.depthN[2][2] = DN;
        d.totalDepth[1][2][2] = (DM + DN) * 0.5f;
        p.sedimentAnalysisOn = sediment;
        RuvoMorvik::RecordFluxExtremes(d, 2, 2, p, spherical);
    };
    d.sediment[2][2] = 0.5f;
    cell(1.0f, 0.0f, 1.0f, 1.0f, true, false);
    EXPECT_FLOAT_EQ(d.rouse[2][2], 0.5f / 1.001f);
    EXPECT_FLOAT_EQ(d.curMax[2][2], 1.0f);
    EXPECT_FLOAT_EQ(d.curMaxTime[2][2], 2.0f);
    EXPECT_FLOAT_EQ(d.froude2Max[2][2], 1.0f / 9.8f);
    EXPECT_EQ(d.curMaxAngle[2][2], 0.0f) << "no direction without an N beyond the threshold";
    cell(1.0f, 0.0f, 1.0f, 1.0f, false, false);
    EXPECT_EQ(d.rouse[2][2], 200.0f) << "no sediment analysis";
    cell(0.0f, 0.0f, 1.0f, 0.0005f, true, false);
    EXPECT_EQ(d.rouse[2][2], 200.0f) << "a dry face";

    // Directions are bearings: clockwise from north (+N), in [0, 360).
    cell(1.0f, -1.0f, 2.0f, 2.0f, false, false);
    EXPECT_FLOAT_EQ(d.curMaxAngle[2][2], 135.0f) << "towards the south-east";
    EXPECT_FLOAT_EQ(d.disFluxAngle[2][2], 135.0f);
    cell(-1.0f, 1.0f, 2.0f, 2.0f, false, false);
    EXPECT_FLOAT_EQ(d.curMaxAngle[2][2], 315.0f) << "towards the north-west";
    EXPECT_FLOAT_EQ(d.disFluxAngle[2][2], 315.0f);
    cell(-1.0f, -1.0f, 2.0f, 2.0f, false, false);
    EXPECT_FLOAT_EQ(d.curMaxAngle[2][2], 225.0f) << "the last direction, not the largest";
    EXPECT_FLOAT_EQ(d.disFluxAngle[2][2], 315.0f) << "the largest angle";
    cell(-1e-6f, 1.0f, 2.0f, 2.0f, false, false);
    EXPECT_LT(d.disFluxAngle[2][2], 360.0f) << "just west of north stays below 360";
    EXPECT_GT(d.disFluxAngle[2][2], 359.99f);
    cell(0.5f, 0.0005f, 2.0f, 2.0f, false, false);
    EXPECT_GT(d.curMaxAngle[2][2], 359.99f)
        << "0.0005 is below the Cartesian threshold: the last direction stays";
    cell(0.5f, 0.0005f, 2.0f, 2.0f, false, true);
    EXPECT_NEAR(d.curMaxAngle[2][2], std::atan(1000.0) * 180.0 / M_PI, 1e-3);

    EXPECT_FLOAT_EQ(d.mMax[2][2], 1.0f);
    EXPECT_FLOAT_EQ(d.nMax[2][2], 1.0f);
    EXPECT_FLOAT_EQ(d.disFluxMax[2][2], std::sqrt(2.0f));

    // A nearly dry face: the squared Froude number and the speed with it
    // are capped at 99999.
    cell(1.0f, 0.0f, 1e-5f, 0.02f, false, false);
    EXPECT_EQ(d.froude2Max[2][2], 99999.0f);
    EXPECT_EQ(d.curAtFroude2Max[2][2], 99999.0f);
    EXPECT_FLOAT_EQ(d.timeAtFroude2Max[2][2], 2.0f);
}

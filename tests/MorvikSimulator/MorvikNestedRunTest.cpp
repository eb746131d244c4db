#include "MorvikNestedProject.h"
#include "MorvikTestSupport.h"

#include "RuvoError.h"
#include "RuvoMorvikFinish.h"
#include "RuvoMorvikNesting.h"
#include "RuvoMorvikRun.h"
#include "RuvoMorvikStepLength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace RuvoMorvik;
using D = RuvoMorvikDomain;

namespace
{
// Drives a run as the run loop does: step numbers advance by the stride that
// each call returns, up to `last`. `after(step, stride)` sees the state after
// each call.
template <typename After>
void RunTo(RuvoMorvikRun& run, const RuvoSimulationOptions& o, unsigned last, After after)
{
    run.lastStep = last;
    for (unsigned step = 0; step <= last;)
    {
        unsigned stride = 0;
        run.Step(o, step, &stride);
        ASSERT_GE(stride, 1u);
        after(step, stride);
        step += stride;
    }
}

// A plane wave: a crest 0.1 m high along y, centred on outer column `column`.
double PlaneWave(int i, double column)
{
    const double x = (i - column) / 1.5;
    return 0.1 * std::exp(-x * x);
}

class MorvikNestedRun : public MorvikTempDir
{
};
} // namespace

// Parent cells are the spacing of its nodes: a child far across its parent
// lands on the node it starts on, not one beyond it.
TEST(MorvikNesting, PlacementCountsParentCellsFromTheCorner)
{
    struct Case
    {
        double cells; // child corner in parent cells
        int c0, i0;
    };
    for (const Case& c :
         {Case{10.4, 11, 10}, Case{10.5, 12, 10}, Case{9.0, 10, 9}, Case{60.0, 61, 60}, Case{98.0, 99, 98}})
    {
        SCOPED_TRACE(c.cells);
        D parent;
        D child;
        // 100 nodes, cells of 0.1.
        parent.nx = parent.ny = 100;
        parent.xMax = parent.yMax = 9.9;
        child.nx = child.ny = 30;
        child.xMin = child.yMin = c.cells / 10.0;
        const RuvoNestPlacement place = PlaceChild(parent, child);
        EXPECT_EQ(place.c0, c.c0);
        EXPECT_EQ(place.r0, c.c0);
        EXPECT_EQ(place.i0, c.i0);
        EXPECT_EQ(place.iE, 10 + c.i0 - 1);
    }
}

// Grids of a parent (20 x 20 nodes one apart) and a child of 16 x 16 nodes whose
// corner lies 3 parent cells in: c0 = r0 = 4.
class MorvikNestingGrids : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (D* d : {&parent, &child})
        {
            d->nx = d->ny = d == &parent ? 20 : 16;
            ASSERT_TRUE(RuvoMorvikGrid::AllocateAll(
                {&d->depth, &d->eta[0], &d->eta[1], &d->fluxM[0], &d->fluxN[0], &d->totalDepth[1]}, d->nx,
                d->ny, 1));
            for (int i = 1; i <= d->nx; ++i)
            {
                for (int j = 1; j <= d->ny; ++j)
                {
                    d->depth[i][j] = 10.0f;
                }
            }
        }
        parent.xMax = parent.yMax = 19.0;
        child.xMin = child.yMin = 3.0;
        place = PlaceChild(parent, child);
        ASSERT_EQ(place.c0, 4);
    }
    D parent, child;
    RuvoNestPlacement place;
};

TEST_F(MorvikNestingGrids, InterpolationOfAConstantAddsItEverywhere)
{
    for (int i = 0; i <= 22; ++i)
    {
        for (int j = 0; j <= 22; ++j)
        {
            parent.eta[0][i][j] = 0.5f;
        }
    }
    for (int i = 0; i <= 18; ++i)
    {
        for (int j = 0; j <= 18; ++j)
        {
            child.eta[0][i][j] = 1.0f;
        }
    }
    InterpolateSourceToChild(parent.eta[0], child.eta[0], place);
    for (int i = 1; i <= 16; ++i)
    {
        for (int j = 1; j <= 16; ++j)
        {
            ASSERT_FLOAT_EQ(child.eta[0][i][j], 1.5f) << i << "," << j;
        }
    }
}

TEST_F(MorvikNestingGrids, EdgeFluxesInterpolateAlongTheParentLine)
{
    for (int p = 0; p <= 22; ++p)
    {
        parent.fluxN[0][p][place.r0] = static_cast<float>(p);
        parent.fluxM[0][place.c0][p] = static_cast<float>(2 * p);
    }
    child.depth[4][2] = -1.0f; // dry: keeps its flux
    child.fluxN[0][4][2] = 7.0f;
    ParentToChildFluxes(child.depth, child.fluxN[0], child.fluxM[0], parent.fluxM[0], parent.fluxN[0], place);
    const float base = static_cast<float>(place.c0);
    EXPECT_FLOAT_EQ(child.fluxN[0][1][2], 4.0f / 3.0f * base - 1.0f / 3.0f * (base + 1.0f));
    EXPECT_FLOAT_EQ(child.fluxN[0][2][2], base);
    EXPECT_FLOAT_EQ(child.fluxN[0][4][2], 7.0f) << "dry child cell";
    EXPECT_FLOAT_EQ(child.fluxM[0][2][2], 2.0f * static_cast<float>(place.r0));
}

// Parent cell c0 + q lies over child nodes 3q .. 3q + 2. The edge lines are
// the first and last parent cells whose child groups stay clear of the
// child's two boundary cells: here q = 1 and q = 4.
TEST_F(MorvikNestingGrids, ChildLevelsReachTheFootprintEdgesOnly)
{
    for (int i = 1; i <= 16; ++i)
    {
        for (int j = 1; j <= 16; ++j)
        {
            child.eta[0][i][j] = 0.25f;
            child.eta[1][i][j] = 0.75f;
        }
    }
    for (int i = 1; i <= 20; ++i)
    {
        for (int j = 1; j <= 20; ++j)
        {
            parent.eta[1][i][j] = -1.0f;
        }
    }
    // Six of the nine child cells under parent cell (c0 + 1, r0 + 1) dry.
    for (int i = 3; i <= 5; ++i)
    {
        child.depth[i][3] = child.depth[i][4] = -1.0f;
    }
    ChildToParentLevels(child.eta[0], child.eta[1], parent.eta[1], child.depth, parent.depth,
                        parent.totalDepth[1], place);
    const int c0 = place.c0;
    EXPECT_EQ(parent.eta[1][c0 + 1][c0 + 1], 0.0f) << "only three wet child cells";
    EXPECT_FLOAT_EQ(parent.eta[1][c0 + 2][c0 + 1], 0.5f) << "bottom row";
    EXPECT_FLOAT_EQ(parent.totalDepth[1][c0 + 2][c0 + 1], 10.5f);
    EXPECT_FLOAT_EQ(parent.eta[1][c0 + 1][c0 + 2], 0.5f) << "left column";
    EXPECT_FLOAT_EQ(parent.eta[1][c0 + 4][c0 + 2], 0.5f) << "right column";
    EXPECT_FLOAT_EQ(parent.eta[1][c0 + 2][c0 + 4], 0.5f) << "top row";
    EXPECT_EQ(parent.eta[1][c0 + 2][c0 + 2], -1.0f) << "inside the footprint";
    EXPECT_EQ(parent.eta[1][c0][c0], -1.0f) << "outside the footprint";
    EXPECT_EQ(parent.eta[1][c0 + 5][c0 + 2], -1.0f) << "over the child's boundary cells";
}

// A plane wave crosses from the outer domain into two nested children. At a
// point that all three domains share, the crest passes at the same time
// (within one outer step), and once it has passed through the children their
// levels are as calm as the parent's: no wave comes back from their edges.
TEST_F(MorvikNestedRun, PlaneWaveCrossesIntoTheChildrenWithoutReflection)
{
    const auto depth = [](int, int, int) { return 50.0f; };
    // x = 0.2 + 1/60 is a node of all three domains (outer 14, middle 12,
    // inner 9).
    MorvikNestedProject project(
        folder, depth, [](int i, int) { return PlaneWave(i, 4.0); }, "P 0.2166667 0.2166667\n");
    // An eastward wave only: its discharge is c eta, at the flux faces.
    const double c = std::sqrt(9.80665 * 50.0);
    std::ofstream(Path("m.grd")) << SurferText(MorvikNestedProject::kSize, MorvikNestedProject::kSize, 0, 1,
                                               0, 1, [c](int i, int) { return c * PlaneWave(i, 3.5); });
    project.faults[0].fluxX = Path("m.grd");
    RuvoMorvikRun run;
    ASSERT_EQ(run.Initialize(project.options, &project.domains, &project.faults), OK);
    std::vector<float> peakTime(3, -1.0f);
    std::vector<float> peak(3, 0.0f);
    std::vector<float> arrival(3, -1.0f);
    const float dt = project.options.dt;
    // c = 22.1 m/s, 84 s per outer cell: the crest passes x = 0.2 (outer
    // column 13) after about 760 s and the middle child's east edge (column
    // 19.7) after 1320 s; the wave that the outer east edge may send back is
    // still far away at 1700 s.
    RunTo(run, project.options, 104,
          [&](unsigned step, unsigned)
          {
              const float t = static_cast<float>(step + 1) * dt;
              for (std::size_t k = 0; k < 3; ++k)
              {
                  const D& d = run.records[k];
                  ASSERT_EQ(d.gaugeCount, 1);
                  const float e = d.eta[D::kCur][d.gaugeI[0]][d.gaugeJ[0]];
                  if (e > 0.01f && arrival[k] < 0.0f)
                  {
                      arrival[k] = t;
                  }
                  if (e > peak[k])
                  {
                      peak[k] = e;
                      peakTime[k] = t;
                  }
              }
          });
    const auto interiorMax = [](const D& d)
    {
        float m = 0.0f;
        for (int i = 3; i <= d.nx - 2; ++i)
        {
            for (int j = 3; j <= d.ny - 2; ++j)
            {
                m = std::max(m, std::fabs(d.eta[D::kCur][i][j]));
            }
        }
        return m;
    };
    // The parent over the middle child's footprint (outer columns 10..19).
    float parentCalm = 0.0f;
    for (int i = 10; i <= 19; ++i)
    {
        for (int j = 10; j <= 19; ++j)
        {
            parentCalm = std::max(parentCalm, std::fabs(run.records[0].eta[D::kCur][i][j]));
        }
    }
    for (std::size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_GT(peak[k], 0.08f) << "the crest reached the gauge";
        EXPECT_NEAR(arrival[k], arrival[0], dt) << "same arrival as the outer domain";
    }
    std::printf("arrival %g %g %g\n", arrival[0], arrival[1], arrival[2]);
    std::printf("peak %g %g %g at %g %g %g s; after: parent %g children %g %g\n", peak[0], peak[1], peak[2],
                peakTime[0], peakTime[1], peakTime[2], parentCalm, interiorMax(run.records[1]),
                interiorMax(run.records[2]));
    EXPECT_LT(interiorMax(run.records[1]), parentCalm + 0.005f);
    EXPECT_LT(interiorMax(run.records[2]), parentCalm + 0.005f);
    run.Finish();
}

namespace
{
// Crest position along row j of the outer domain, in columns, from a
// parabola through the highest node and its neighbours.
double CrestColumn(const D& d, int j)
{
    int top = 2;
    for (int i = 2; i <= d.nx - 1; ++i)
    {
        if (d.eta[D::kCur][i][j] > d.eta[D::kCur][top][j])
        {
            top = i;
        }
    }
    const double a = d.eta[D::kCur][top - 1][j];
    const double b = d.eta[D::kCur][top][j];
    const double c = d.eta[D::kCur][top + 1][j];
    return top + 0.5 * (a - c) / (a - 2.0 * b + c);
}

// One outer domain with an eastward crest three cells wide at column 8,
// run for 600 s with a user step of 1 s.
struct SpeedRun
{
    unsigned largestStride = 0;
    double crest = 0.0;
};

SpeedRun RunCrest(const std::string& folder, bool varDt)
{
    const auto wave = [](double i) { return 0.1 * std::exp(-((i - 8.0) / 3.0) * ((i - 8.0) / 3.0)); };
    MorvikNestedProject project(
        folder, [](int, int, int) { return 50.0f; }, [&](int i, int) { return wave(i); }, "");
    project.domains.resize(1);
    const double c = std::sqrt(9.80665 * 50.0);
    std::ofstream(folder + "m.grd") << SurferText(MorvikNestedProject::kSize, MorvikNestedProject::kSize, 0,
                                                  1, 0, 1, [&](int i, int) { return c * wave(i + 0.5); });
    project.faults[0].fluxX = folder + "m.grd";
    project.options.dt = 1.0f;
    project.options.varDt = varDt;
    SpeedRun result;
    RuvoMorvikRun run;
    EXPECT_EQ(run.Initialize(project.options, &project.domains, &project.faults), OK);
    RunTo(run, project.options, 599,
          [&](unsigned, unsigned stride) { result.largestStride = std::max(result.largestStride, stride); });
    result.crest = CrestColumn(run.records[0], 15);
    run.Finish();
    return result;
}
} // namespace

// With the variable step on, each call integrates its whole stride: after
// 600 s of model time the crest has moved sqrt(g h) * 600 s (5 %, the
// scheme's own lag on a crest a few cells wide), as far as with the user's
// step throughout (within a tenth of a cell).
TEST_F(MorvikNestedRun, VariableStepKeepsTheWaveSpeed)
{
    std::filesystem::create_directories(Path("fixed"));
    std::filesystem::create_directories(Path("variable"));
    const SpeedRun fixed = RunCrest(Path("fixed/"), false);
    const SpeedRun variable = RunCrest(Path("variable/"), true);
    EXPECT_EQ(fixed.largestStride, 1u);
    EXPECT_GE(variable.largestStride, 10u) << "cell height / (2 sqrt(g h)), held to 0.707 of the bound: 14 s";
    const double cellMetres = 6371008.0 * 0.017453292519943295 / 60.0;
    const double expected = 8.0 + std::sqrt(9.80665 * 50.0) * 600.0 / cellMetres;
    EXPECT_NEAR(variable.crest, expected, 0.05 * (expected - 8.0));
    EXPECT_NEAR(variable.crest, fixed.crest, 0.1);
    std::printf("crest %g (fixed %g), expected %g; stride %u\n", variable.crest, fixed.crest, expected,
                variable.largestStride);
}

// A source whose time falls inside what would be a stride still fires, on
// its own step: the stride before it ends there.
TEST_F(MorvikNestedRun, SourceInsideAStrideFiresOnItsStep)
{
    // A first source that sets the water moving, so that the step grows.
    MorvikNestedProject project(
        folder, [](int, int, int) { return 50.0f; },
        [](int i, int j) { return i == 5 && j == 5 ? 0.01 : 0.0; }, "");
    project.domains.resize(1);
    std::ofstream(Path("late.grd")) << SurferText(
        MorvikNestedProject::kSize, MorvikNestedProject::kSize, 0, 1, 0, 1,
        [](int i, int j) { return i == 15 && j == 15 ? 1.0 : 0.0; });
    project.faults.push_back({Path("late.grd"), "", "", 37.5f});
    project.options.dt = 1.0f;
    project.options.varDt = true;
    project.options.fileInterval = 0.0f;
    RuvoMorvikRun run;
    ASSERT_EQ(run.Initialize(project.options, &project.domains, &project.faults), OK);
    std::vector<unsigned> steps;
    RunTo(run, project.options, 60,
          [&](unsigned step, unsigned)
          {
              steps.push_back(step);
              if (step < 37)
              {
                  EXPECT_EQ(run.records[0].etaMax[15][15], 0.0f) << step;
              }
          });
    EXPECT_NE(std::find(steps.begin(), steps.end(), 37u), steps.end())
        << "a call starts on the source's step";
    EXPECT_GT(steps.size(), 2u);
    EXPECT_LT(steps.size(), 20u) << "strides above 1 were taken";
    EXPECT_GT(run.records[0].etaMax[15][15], 0.5f) << "the source fired";
    run.Finish();
}

// The time series forces the outer domain's level on columns (and, with the
// axis Both, rows) periodicEtaFrom..periodicEtaTo, one file line per call;
// its fluxes reach only a spherical outer domain.
TEST_F(MorvikNestedRun, TimeSeriesForcesTheOuterDomain)
{
    for (const bool spherical : {true, false})
    {
        SCOPED_TRACE(spherical);
        MorvikNestedProject project(
            folder, [](int, int, int) { return 50.0f; }, [](int, int) { return 0.0; }, "");
        project.domains.resize(1);
        project.domains[0].equation =
            spherical ? RuvoDomainEquationType::NL_Spherical : RuvoDomainEquationType::NL_Cartesian;
        RuvoSimulationOptions& o = project.options;
        o.periodicInputOn = true;
        o.periodicInputAxis = RuvoPeriodAxis::Both;
        o.periodicEtaFrom = 5;
        o.periodicEtaTo = 7;
        o.periodicFileUseOnlyEta = false;
        o.timeEtaFileName = WriteFile("series.txt", "0 0.3 2.5 0\n20 0.4 2.5 0\n");
        RuvoMorvikRun run;
        ASSERT_EQ(run.Initialize(o, &project.domains, &project.faults), OK);
        unsigned stride = 0;
        run.Step(o, 0, &stride);
        const D& d = run.records[0];
        // Still water everywhere else: the forced cells keep their level for
        // the first step.
        EXPECT_FLOAT_EQ(d.eta[D::kCur][6][20], 0.3f) << "column band";
        EXPECT_FLOAT_EQ(d.eta[D::kCur][20][6], 0.3f) << "row band";
        EXPECT_FLOAT_EQ(d.eta[D::kCur][20][20], 0.0f);
        // Along the row band the level is even: the x flux is the forced one.
        if (spherical)
        {
            EXPECT_NEAR(d.fluxM[D::kCur][20][6], 2.5f, 0.01f);
        }
        else
        {
            EXPECT_EQ(d.fluxM[D::kCur][20][6], 0.0f);
        }
        run.Step(o, 1, &stride);
        EXPECT_FLOAT_EQ(run.records[0].eta[D::kCur][20][6], 0.4f) << "the second line";
        run.Finish();
    }
}

// With the variable step on, a call ends on each due time: the water level
// is written once per minute and each gauge row lands on its step, while
// most calls still take strides of many steps.
TEST_F(MorvikNestedRun, VariableStepEndsOnEveryDueTime)
{
    MorvikNestedProject project(
        folder, [](int, int, int) { return 50.0f; },
        [](int i, int j)
        { return 0.1 * std::exp(-((i - 15.0) * (i - 15.0) + (j - 15.0) * (j - 15.0)) / 8.0); },
        "G 0.25 0.25\n");
    project.domains.resize(1);
    RuvoSimulationOptions& o = project.options;
    o.dt = 1.0f;
    o.varDt = true;
    o.fileInterval = 60.0f;
    o.gaugeInterval = 30;
    RuvoMorvikRun run;
    ASSERT_EQ(run.Initialize(o, &project.domains, &project.faults), OK);
    std::vector<unsigned> labels;
    unsigned calls = 0;
    RunTo(run, o, 599,
          [&](unsigned step, unsigned stride)
          {
              labels.push_back(step + stride - 1);
              ++calls;
          });
    for (unsigned due = 60; due < 600; due += 30)
    {
        EXPECT_NE(std::find(labels.begin(), labels.end(), due), labels.end()) << due;
    }
    EXPECT_EQ(run.records[0].etaOutputCount, 9) << "60 .. 540 s, each once";
    EXPECT_LT(calls, 120u);
    run.Finish();
    const std::string history = ReadFile(Path("d0/OUT-TIME-HISTORIES_ETA.dat"));
    EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 1 + 20)
        << "header and rows at 0, 30 .. 570 s";
    EXPECT_TRUE(Exists("d0/t000540.grd"));
}

// Rouse numbers from the sediment values and the largest current: a row of
// 25 values as lines of 10, 10 and 5 and an empty line; the land file keeps
// land cells and writes 200 elsewhere, its header range from 0.
TEST_F(MorvikNestedRun, RouseGridsFromSedimentAndCurrent)
{
    D d;
    d.nx = 25;
    d.ny = 2;
    d.xMax = 1.0;
    d.yMax = 0.5;
    d.bathyFolder = folder;
    ASSERT_TRUE(RuvoMorvikGrid::AllocateAll({&d.depth, &d.sediment, &d.curMax}, 25, 2, 1));
    for (int i = 1; i <= 25; ++i)
    {
        for (int j = 1; j <= 2; ++j)
        {
            d.depth[i][j] = i <= 5 ? -1.0f : 10.0f;
            d.sediment[i][j] = i <= 5 ? static_cast<float>(3 + i % 5) * 1.001f : 0.5f;
            d.curMax[i][j] = i == 25 ? 0.0005f : 1.0f;
        }
    }
    ASSERT_TRUE(WriteRouseGrids(d));
    std::istringstream all(ReadFile(Path("OUT-ROUSE_NUMBER_MINIMUM.grd")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(all, line);)
    {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 5u + 2u * 4u);
    EXPECT_EQ(lines[1], "25   2");
    EXPECT_EQ(lines[2], "0.000000   1.000000");
    EXPECT_EQ(lines[4], "0.0000  200.0000") << "the range starts at 0";
    EXPECT_EQ(lines[5].substr(0, 6), "4.0000") << "i = 1: w = 4 * 1.001 over 1.001";
    EXPECT_EQ(lines[6].substr(0, 6), "0.4995") << "0.5 / 1.001";
    EXPECT_EQ(lines[6].size(), 6u + 9u * 13u);
    EXPECT_EQ(lines[7], "0.4995       0.4995       0.4995       0.4995     200.0000") << "five values";
    EXPECT_EQ(lines[8], "");
    const std::string land = ReadFile(Path("OUT-ROUSE_NUMBER_MINIMUM_LAND.grd"));
    EXPECT_NE(land.find("\n0.0000  7.0000\n"), std::string::npos) << "land cells hold 3 .. 7";
    EXPECT_NE(land.find("          200"), std::string::npos) << "sea cells as the whole number";
}

// The child's level reaches its parent in the same call: the parent's own
// update comes first, so it cannot overwrite the exchanged cells.
TEST_F(MorvikNestedRun, ChildLevelsReachTheParentInTheSameCall)
{
    MorvikNestedProject project(
        folder, [](int, int, int) { return 50.0f; }, [](int, int) { return 0.0; }, "");
    project.domains.resize(2);
    RuvoMorvikRun run;
    ASSERT_EQ(run.Initialize(project.options, &project.domains, &project.faults), OK);
    D& child = run.records[1];
    SetLevel(child, [](int, int) { return 0.2f; });
    const RuvoNestPlacement place = PlaceChild(run.records[0], child);
    unsigned stride = 0;
    run.Step(project.options, 0, &stride);
    const D& parent = run.records[0];
    EXPECT_FLOAT_EQ(parent.eta[D::kCur][place.c0 + 1][place.r0 + 1], 0.2f) << "edge line of the footprint";
    EXPECT_FLOAT_EQ(parent.totalDepth[D::kCur][place.c0 + 1][place.r0 + 1], 50.2f);
    EXPECT_EQ(parent.eta[D::kCur][place.c0 + 3][place.r0 + 3], 0.0f) << "inside the footprint";
    run.Finish();
}

TEST(MorvikStepLength, StepFromTheDeepestWater)
{
    D outer;
    outer.ny = 31;
    outer.yMax = 0.5; // 1' rows: 1852.9 m with the rule's own Earth
    // dy / sqrt(39.2 h) = 41.85 s is above 0.707 r (r = 21.05 s): 0.707 r - 0.01.
    EXPECT_NEAR(NextStepLength(outer, 50.0f, 1.0f), 14.87f, 0.01f);
    EXPECT_EQ(NextStepLength(outer, 0.0f, 1.0f), 1.0f) << "no wet water: the user's step";
    EXPECT_EQ(StrideOf(14.87f, 1.0f), 14u);
    EXPECT_EQ(StrideOf(0.5f, 1.0f), 1u) << "a computed step below dt";
    EXPECT_EQ(SourceStep(37.5f, 1.0f), 37u);
    EXPECT_EQ(SourceStep(0.3f, 0.1f), 3u) << "0.3 lies in [3 * 0.1, 4 * 0.1) in float";
    EXPECT_EQ(NextDueStep(0, 1.0f, 60.0f), 60u);
    EXPECT_EQ(NextDueStep(60, 1.0f, 60.0f), 120u);
    EXPECT_EQ(NextDueStep(59, 0.1f, 0.0f), 0u) << "no interval";
    EXPECT_EQ(NextDueStep(5, 1.0f, 1e30f), 0u) << "beyond any run";
}

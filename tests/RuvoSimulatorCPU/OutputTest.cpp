// Which snapshots a run writes, under which names, with which values and
// header range.
#include <gtest/gtest.h>

#include "CpuTestSupport.h"
#include "RuvoDomainOutput.h"
#include "RuvoOutputSchedule.h"
#include "RuvoRenderOptions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
using Family = RuvoOutputSchedule::Family;

RuvoSimulationOptions LevelEvery(float dt, float interval, float startMinutes = 0.0f)
{
    RuvoSimulationOptions o = SchemeOptions(dt);
    o.fileInterval = interval;
    o.start = startMinutes;
    return o;
}

// Asks the schedule about each step from 0 up to and including last, so an expected list may end
// on last itself.
std::vector<unsigned> DueSteps(const RuvoOutputSchedule& s, Family f, unsigned last)
{
    std::vector<unsigned> due;
    for (unsigned k = 0; k <= last; ++k)
    {
        if (s.IsDue(f, k))
        {
            due.push_back(k);
        }
    }
    return due;
}

TEST(OutputSchedule, WritesEveryIntervalThatAStepStartsOnExactlyOnce)
{
    const RuvoOutputSchedule tenth(LevelEvery(0.1f, 60.0f));
    // 60 s at 0.1 s a step is 600 steps, and step 1800 lies at 180 s, which makes four due steps
    // counting step 0.
    EXPECT_EQ(DueSteps(tenth, Family::Level, 1800), (std::vector<unsigned>{0, 600, 1200, 1800}));
    EXPECT_EQ(tenth.Seconds(600), 60);
    EXPECT_EQ(tenth.Seconds(1200), 120);

    // 0.3 s is no float: deciding in float drops a third of the minutes.
    const RuvoOutputSchedule third(LevelEvery(0.3f, 60.0f));
    const std::vector<unsigned> minutes = DueSteps(third, Family::Level, 6000);
    // 6000 steps of 0.3 s are 1800 s, or 30 whole minutes; step 0 makes the 31st entry.
    // Neighbouring entries lie 60 / 0.3 = 200 steps apart.
    ASSERT_EQ(minutes.size(), 31u);
    for (std::size_t i = 0; i < minutes.size(); ++i)
    {
        EXPECT_EQ(minutes[i], 200 * i);
        EXPECT_EQ(third.Seconds(minutes[i]), static_cast<std::int64_t>(60 * i));
    }

    // Above a few seconds a float is microseconds off its decimal: 22.7f is
    // 22.70000076 s, which no multiple of 2.27 s reaches in whole microseconds.
    const RuvoOutputSchedule coarse(LevelEvery(2.27f, 22.7f));
    // 22.7 / 2.27 = 10, so every tenth step has to count as due although the two floats do not
    // divide exactly.
    EXPECT_EQ(DueSteps(coarse, Family::Level, 30), (std::vector<unsigned>{0, 10, 20, 30}));
    // Step 30 lies at 30 * 2.27 = 68.1 s, and the time used for names is a whole number of
    // seconds.
    EXPECT_EQ(coarse.Seconds(30), 68);

    // A run that starts at 1.5 minutes is due at its first step, named 90 s.
    const RuvoOutputSchedule late(LevelEvery(0.5f, 30.0f, 1.5f));
    EXPECT_EQ(DueSteps(late, Family::Level, 120), (std::vector<unsigned>{0, 60, 120}));
    // 90 s of start plus 60 steps of 0.5 s gives 120 s: Seconds counts from time zero, not from
    // the start of the run.
    EXPECT_EQ(late.Seconds(60), 120);
}

TEST(OutputSchedule, FamiliesFollowTheirSwitchesAndIntervals)
{
    RuvoSimulationOptions o = LevelEvery(1.0f, 0.0f);
    o.outputFlux = true;
    o.fluxInterval = 10.0f;
    o.outputVelocity = false;
    o.velocityInterval = 10.0f;
    o.outputSquareFR = true;
    o.squareFRInterval = 0.0f;
    const RuvoOutputSchedule s(o);
    EXPECT_TRUE(DueSteps(s, Family::Level, 100).empty()) << "fileInterval 0 writes no level";
    EXPECT_EQ(DueSteps(s, Family::Flux, 25), (std::vector<unsigned>{0, 10, 20}));
    // The interval of 10 s alone is not enough: the switch is off, so no step is due.
    EXPECT_TRUE(DueSteps(s, Family::Velocity, 100).empty());
    EXPECT_TRUE(DueSteps(s, Family::Current, 100).empty()) << "an interval of 0 is never reached";
    // Flux alone makes step 10 due, since the other families are off by switch or by interval; one
    // family is enough for AnyDue.
    EXPECT_TRUE(s.AnyDue(10));
    EXPECT_FALSE(s.AnyDue(11));
}

TEST(OutputFields, FlowDirectionRunsClockwiseFromNorth)
{
    struct Case
    {
        float u;
        float v;
        float degrees;
    };
    // u counts towards the east and v towards the north. Still water has no direction of its own
    // and is expected to give 90, the same as a flow due east.
    for (const Case c : {Case{1.0f, 0.0f, 90.0f}, Case{0.0f, 1.0f, 0.0f}, Case{-1.0f, 0.0f, 270.0f},
                         Case{0.0f, -1.0f, 180.0f}, Case{0.0f, 0.0f, 90.0f}})
    {
        SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
        // The tolerance is absolute, so a flow due north has to come out as 0; the equivalent
        // angle of 360 would fail.
        EXPECT_NEAR(RuvoDomainOutput::FlowDirection(c.u, c.v), c.degrees, 1e-4f);
    }
}

// One output step on hand-made grids of 3 x 2 cells.
struct OutputBench
{
    explicit OutputBench(const RuvoSimulationOptions& o) : options(o), schedule(o)
    {
        domain = MakeTestDomain(TestGrid{3, 2, 0.0, 0.0, 1.0}, "/out/");
    }

    // Runs one output step in the order it needs: Compute receives neither step nor schedule, so
    // Plan must settle beforehand what is due, and Dispatch runs once after the parallel region
    // has joined. The sink is not cleared here, so each test calls this once per bench.
    std::vector<RuvoSnapshot> Write(unsigned step)
    {
        RuvoDomainOutput output(&sink, &domain, &options, 4);
        // The view holds raw pointers into the bench's vectors and is built on each call, so a
        // test may replace a vector before Write but not during it.
        const RuvoScheme::View<true> view{
            eta.data(), fluxX.data(), fluxY.data(), etaNext.data(), depth.data(), 3, 2};
        output.Plan(step, schedule);
#pragma omp parallel num_threads(2)
        // Each thread of the team makes this call on the same output object.
        output.Compute(view);
        output.Dispatch(step, schedule);
        return sink.snapshots;
    }

    RuvoSimulationOptions options;
    RuvoOutputSchedule schedule;
    RuvoDomain domain;
    CollectingSink sink;
    std::vector<float> eta = std::vector<float>(6, 0.0f);
    // Cells are stored row by row, index y * 3 + x, so the NaN is cell (2, 1). The level written
    // comes from this array, not from eta.
    std::vector<float> etaNext{0.5f, -0.25f, 1.0f, 0.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    std::vector<float> fluxX{1.0f, 2.0f, 3.0f, -1.0f, 0.0f, 4.0f};
    std::vector<float> fluxY{0.5f, 0.0f, -2.0f, 1.0f, 2.0f, 3.0f};
    // Cell (0, 1), index 3, is the only land; it gives faces between water and land as well as a
    // dry one.
    std::vector<float> depth{10.0f, 20.0f, 30.0f, -5.0f, 40.0f, 50.0f};
};

// A set ignores order and folds duplicates, so it shows which names occur, not how often.
std::set<std::string> Names(const std::vector<RuvoSnapshot>& snapshots)
{
    std::set<std::string> names;
    for (const RuvoSnapshot& s : snapshots)
    {
        names.insert(s.baseName);
    }
    return names;
}

TEST(OutputFields, OnlyTheDueFamiliesAreWrittenUnderTheirCodes)
{
    RuvoSimulationOptions o = LevelEvery(0.5f, 0.0f);
    o.outputSquareFR = true;
    o.squareFRInterval = 60.0f;
    o.outputFlux = false;
    o.outputVelocity = false;
    OutputBench bench(o);
    // Step 120 at 0.5 s is 60 s, written as six digits. The one outputSquareFR switch yields both
    // files.
    EXPECT_EQ(Names(bench.Write(120)), (std::set<std::string>{"/out/curt000060", "/out/angt000060"}));

    RuvoSimulationOptions all = LevelEvery(0.5f, 60.0f);
    all.outputFlux = all.outputVelocity = all.outputSquareFR = true;
    all.fluxInterval = all.velocityInterval = all.squareFRInterval = 60.0f;
    OutputBench every(all);
    const std::vector<RuvoSnapshot> shots = every.Write(0);
    ASSERT_EQ(shots.size(), 7u);
    // The order matters twice: it is the order in which snapshots reach the sink, and the index is
    // cast to the output type, so it must also match that enum.
    const char* codes[] = {"t", "mt", "nt", "ut", "vt", "curt", "angt"};
    for (std::size_t i = 0; i < shots.size(); ++i)
    {
        EXPECT_EQ(shots[i].baseName, std::string("/out/") + codes[i] + "000000");
        EXPECT_EQ(shots[i].outputType, static_cast<RuvoRenderOptions::RuvoOutputTypes>(i));
        EXPECT_EQ(shots[i].domainIndex, 4);
        EXPECT_EQ(shots[i].values.size(), 6u);
    }
}

TEST(OutputFields, HeaderRangeIsThatOfTheFilesFiniteValues)
{
    RuvoSimulationOptions o = LevelEvery(1.0f, 1.0f);
    o.outputFlux = true;
    o.fluxInterval = 1.0f;
    OutputBench bench(o);
    const std::vector<RuvoSnapshot> shots = bench.Write(3);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].props.zMin, -0.25f); // the NaN of cell 5 is written but is no extreme
    EXPECT_EQ(shots[0].props.zMax, 2.0f);
    // NaN compares unequal to itself, so EXPECT_EQ could not check this value.
    EXPECT_TRUE(std::isnan(shots[0].values[5]));
    EXPECT_EQ(shots[1].props.zMin, -1.0f);
    EXPECT_EQ(shots[1].props.zMax, 4.0f);
    EXPECT_EQ(shots[2].props.zMin, -2.0f);
    EXPECT_EQ(shots[2].props.zMax, 3.0f);
    EXPECT_EQ(shots[0].props.nx, 3u);
    EXPECT_EQ(shots[0].props.xMin, 0.0);
}

// Velocities are fluxes over the depth of their own face; a face without
// water has no velocity, not an infinite one.
TEST(OutputFields, VelocitiesUseTheirOwnFaceDepthAndAreZeroOnDryFaces)
{
    RuvoSimulationOptions o = LevelEvery(1.0f, 0.0f);
    o.outputVelocity = true;
    o.velocityInterval = 1.0f;
    o.outputSquareFR = true;
    o.squareFRInterval = 1.0f;
    OutputBench bench(o);
    // A level of 0 removes the NaN and leaves the still-water depths alone to set the expected
    // face depths.
    bench.etaNext = std::vector<float>(6, 0.0f);
    const std::vector<RuvoSnapshot> shots = bench.Write(0);
    ASSERT_EQ(shots.size(), 4u);
    const std::vector<float>& u = shots[0].values;
    const std::vector<float>& v = shots[1].values;
    // Cell (0, 0): x face between depths 10 and 20, y face between 10 and -5.
    EXPECT_EQ(u[0], 1.0f / 15.0f);
    // The face depth is the mean of its two cells, (10 - 5) / 2 = 2.5 m, so a face next to land
    // can still carry flow: 0.5 / 2.5 = 0.2 m/s.
    EXPECT_EQ(v[0], 0.5f / 2.5f);
    // Cell (0, 1): its x face lies between -5 and 40 (17.5 m), its y face
    // clamps onto itself, dry land: no velocity.
    EXPECT_EQ(v[3], 0.0f);
    for (const RuvoSnapshot& s : shots)
    {
        for (float value : s.values)
        {
            EXPECT_TRUE(std::isfinite(value)) << s.baseName;
        }
    }
    // The speed combines both face velocities, about 0.211 m/s here. The comparison is exact, so
    // the order of the float operations counts.
    EXPECT_EQ(shots[2].values[0], std::sqrt((0.5f * 0.5f) / (2.5f * 2.5f) + (1.0f * 1.0f) / (15.0f * 15.0f)));
}

// During a step each thread stores the snapshot rows it owns as soon as they
// are final: the files of a step hold exactly the state after it.
TEST(OutputFields, SnapshotOfAStepHoldsTheStateAfterIt)
{
    RuvoSimulationOptions o = LevelEvery(1.0f, 2.0f);
    o.outputFlux = true;
    o.fluxInterval = 2.0f;
    SchemeRun run(o);
    TestGrid g;
    g.nx = 30;
    g.ny = 23;
    g.equation = RuvoDomainEquationType::NL_Cartesian;
    RuvoDomainSimulator& d = run.Add(
        g, [](int x, int) { return x > 25 ? -1.0f : 50.0f; }, "/out/");
    run.AddSource([](int x, int y) { return Gaussian(x - 12.0, y - 11.0, 2.0, 1.0); }, 0.0f);
    for (unsigned k = 0; k < 5; ++k)
    {
        SCOPED_TRACE(testing::Message() << "step " << k);
        // Emptied before each step, so the counts and indices below concern this step alone.
        run.sink.snapshots.clear();
        // One step on five threads; 23 rows do not divide evenly among them, so the threads cannot
        // all own equally many.
        run.Run(1, 5);
        // With dt 1 s and intervals of 2 s, odd steps write nothing.
        if (k % 2 != 0)
        {
            EXPECT_TRUE(run.sink.snapshots.empty());
            continue;
        }
        ASSERT_EQ(run.sink.snapshots.size(), 3u);
        const RuvoDomainState& s = d.Current();
        // Same order as the snapshots arrive: level, x flux, y flux.
        const Ruvo2DArray<float>* grids[] = {&s.eta, &s.fluxX, &s.fluxY};
        for (int f = 0; f < 3; ++f)
        {
            const RuvoSnapshot& shot = run.sink.snapshots[f];
            const std::vector<float>& state = grids[f]->GetValues();
            EXPECT_EQ(shot.values, state) << shot.baseName;
            // Adding 0.0f turns a negative zero into a positive one and leaves other values
            // unchanged.
            EXPECT_EQ(shot.props.zMin, *std::min_element(state.begin(), state.end()) + 0.0f);
            EXPECT_EQ(shot.props.zMax, *std::max_element(state.begin(), state.end()) + 0.0f);
        }
        // At 1 s a step the name's number equals k, and only 0, 2 and 4 get this far.
        EXPECT_EQ(run.sink.snapshots[0].baseName, "/out/t" + std::string(k == 0   ? "000000"
                                                                         : k == 2 ? "000002"
                                                                                  : "000004"));
    }
}
} // namespace

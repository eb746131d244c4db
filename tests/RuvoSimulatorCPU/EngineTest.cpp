// The engine object on its own thread of the test: what Initialize accepts and
// refuses, and how sources and the stride behave over steps.
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineTestSupport.h"
#include "RuvoError.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Runs Initialize on the calling thread and returns its code. Finish is called only when
// IsRunnable accepts the code, which is a wider question than whether it equals OK.
int InitializeWith(TestProject& p)
{
    DirectEngine engine(&p.domains, &p.faults);
    engine.SetRunOptions(p.options);
    const int code = engine.Initialize(nullptr);
    if (RuvoUtility::IsRunnable(code))
    {
        engine.Finish();
    }
    return code;
}

// One edit to an otherwise valid project, and the code that Initialize must then return.
struct InitCase
{
    const char* name;
    std::function<void(TestProject&)> change;
    int expected;
};

TEST(EngineInitialize, ReturnsTheCodeOfTheFirstFault)
{
    const InitCase cases[] = {
        {"a valid project", [](TestProject&) {}, OK},
        {"dt 0 is tested first",
         [](TestProject& p)
         {
             // Two faults at once: the next case shows that a missing domain alone gives
             // No_Bathy_Gauge_Pair, so getting Zero_Delta_T here fixes the order of the tests.
             p.options.dt = 0.0f;
             p.domains.clear();
         },
         Zero_Delta_T},
        {"no domain", [](TestProject& p) { p.domains.clear(); }, No_Bathy_Gauge_Pair},
        {"no source and no series", [](TestProject& p) { p.faults.clear(); }, No_Source_Input},
        {"series without a file name",
         [](TestProject& p)
         {
             // Without faults the series is the only input left. Switching it on gets past
             // No_Source_Input, so the missing name is what gets reported.
             p.faults.clear();
             p.options.periodicInputOn = true;
         },
         No_Series_File},
        {"series file that does not exist",
         [](TestProject& p)
         {
             p.faults.clear();
             p.options.periodicInputOn = true;
             p.options.timeEtaFileName = p.folder + "missing.txt";
         },
         File_Not_Open},
        {"NetCDF output", [](TestProject& p) { p.options.saveType = RuvoSaveFileType::NetCDF; },
         GPU_No_NetCDF_Output},
        {"file friction without a file",
         [](TestProject& p) { p.options.frictionType = RuvoFrictionType::File; }, No_Friction_File},
        {"friction grid of a nested domain's size",
         [](TestProject& p)
         {
             // The friction grid is 10 x 8 like the nested domain, while the outer one is 20 x 16.
             // The mismatch shows that matching a nested domain is not enough.
             p.options.frictionType = RuvoFrictionType::File;
             p.options.frictionFileName =
                 WriteTestGrid(p.folder, "fr", 10, 8, [](int, int) { return 0.02f; });
             // The folder has to exist before the nested grid is written into it.
             std::filesystem::create_directories(p.folder + "nest");
             p.domains.emplace_back(WriteTestGrid(
                 p.folder + "nest/", "nest", 10, 8, [](int, int) { return 100.0f; }, 140.05, 30.04, 0.005));
         },
         Friction_Size_Mismatch},
        {"source of another size",
         [](TestProject& p)
         { p.faults[0].eta = WriteTestGrid(p.folder, "small", 19, 16, [](int, int) { return 0.0f; }); },
         Source_Size_Mismatch},
        {"one flux grid without the other",
         [](TestProject& p)
         { p.faults[0].fluxX = WriteTestGrid(p.folder, "fx", 20, 16, [](int, int) { return 0.0f; }); },
         Flux_Mismatch},
        {"a bathymetry changed since its header was read",
         [](TestProject& p) { WriteTestGrid(p.folder, "bathy", 21, 16, [](int, int) { return 100.0f; }); },
         Corrupted_Grid},
        {"a grid of one row",
         [](TestProject& p) {
             // The domain is built anew from the file, so the header it holds agrees with the
             // file, unlike in the Corrupted_Grid case above. A single row has no extent in y, and
             // that zero step is reported as Zero_Delta_X too.
             p.domains[0] =
                 RuvoDomain(WriteTestGrid(p.folder, "row", 20, 1, [](int, int) { return 100.0f; }));
         },
         Zero_Delta_X},
        {"a missing source grid", [](TestProject& p) { p.faults[0].eta = p.folder + "none.grd"; },
         File_Not_Open},
        {"gauges out of the grid",
         [](TestProject& p)
         { p.domains[0].SetGaugePath(WriteTextFile(p.folder, "g.txt", "in 140.05 30.05\nout 150 30.05\n")); },
         Gauges_Out_Of_Bounds},
    };
    for (const InitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new project for each case, so that no edit carries over into the next.
        TestProject p;
        c.change(p);
        EXPECT_EQ(InitializeWith(p), c.expected);
    }
}

// This code is a warning rather than a refusal: the domain must be as complete as after OK, so the
// test looks at the gauges, the depths and the row factors.
TEST(EngineInitialize, GaugesOutOfTheGridStillLoadTheDomain)
{
    TestProject p;
    p.domains[0].SetGaugePath(WriteTextFile(p.folder, "g.txt", "a 140.01 30.01\nb 140.02 30.02\nc 99 30\n"));
    DirectEngine engine(&p.domains, &p.faults);
    engine.SetRunOptions(p.options);
    ASSERT_EQ(engine.Initialize(nullptr), Gauges_Out_Of_Bounds);
    const RuvoDomainSimulator& d = engine.DomainSimulators().at(0);
    // Only c, at 99 degrees, lies outside; the other two keep their order in the file.
    EXPECT_EQ(d.Gauges().names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.Depth().At(3, 3), 100.0f);
    // Column 19 is the last of the 20 and is land: depth is positive down, so -10 is 10 m above
    // the still water.
    EXPECT_EQ(d.Depth().At(19, 3), -10.0f);
    EXPECT_GT(d.RowCos().GetWidth(), 1u) << "the latitude factors are loaded too";
    engine.Finish();
}

// With rows 1 degree apart from the equator, row j lies at latitude j, which makes the expected
// angles easy to read off.
TEST(EngineInitialize, SphericalRowFactorsFollowTheLatitudeOfEachRow)
{
    TestProject p;
    p.domains[0] = RuvoDomain(WriteTestGrid(
        p.folder, "eq", 10, 5, [](int, int) { return 10.0f; }, 0.0, 0.0, 1.0));
    DirectEngine engine(&p.domains, &p.faults);
    // The source must be replaced along with the domain, or Initialize would return
    // Source_Size_Mismatch. The engine was given a pointer to the faults, so a change made before
    // Initialize still counts.
    p.faults[0].eta = WriteTestGrid(
        p.folder, "flat", 10, 5, [](int, int) { return 0.0f; }, 0.0, 0.0, 1.0);
    engine.SetRunOptions(p.options);
    ASSERT_EQ(engine.Initialize(nullptr), OK);
    const RuvoDomainSimulator& d = engine.DomainSimulators().at(0);
    // The cosine belongs to the edge half a row below the node, -0.5 degrees for row 0, while the
    // sine belongs to the node's own latitude, 2 degrees for row 2.
    EXPECT_EQ(d.RowCos().At(0, 0), std::cos(-0.5 * RuvoPhysics::kDegToRad));
    EXPECT_EQ(d.RowSin().At(2, 0), std::sin(2.0 * RuvoPhysics::kDegToRad));
    engine.Finish();
}

// Level at the hump's centre after `steps` steps with sources at `times`.
float CentreAfter(const std::vector<float>& times, unsigned steps, float startMinutes = 0.0f)
{
    TestProject p;
    p.faults.clear();
    for (float t : times)
    {
        // Every source is the same hump, 1 m at its centre, so the level there tells how many have
        // fired.
        p.faults.push_back(RuvoFaultInput{p.hump, "", "", t});
    }
    // The start is in minutes, the source times in seconds.
    p.options.start = startMinutes;
    DirectEngine engine(&p.domains, &p.faults);
    engine.SetRunOptions(p.options);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(engine.Initialize(nullptr), OK);
    for (unsigned k = 0; k < steps; ++k)
    {
        // Reset before each step, so that a value left from the step before cannot pass for a new
        // one.
        unsigned stride = 0;
        engine.Step(k, &stride);
        EXPECT_EQ(stride, 1u);
    }
    engine.Finish();
    return engine.DomainSimulators().at(0).Current().eta.At(8, 8);
}

TEST(EngineStep, SourceFiresInTheStepWhoseIntervalHoldsItsTime)
{
    // dt 1 s: step k spans [k, k + 1) seconds.
    EXPECT_EQ(CentreAfter({3.0f}, 3), 0.0f) << "t1 of step 2 belongs to step 3";
    // Four steps are k = 0 to 3, and the last spans [3, 4), which holds 3 s. With three steps the
    // last interval ends at 3 s and leaves it out.
    EXPECT_EQ(CentreAfter({3.0f}, 4), 1.0f) << "t0 of step 3";
    // The run starts at 1 min = 60 s, so 30 s lies before the interval of step 0.
    EXPECT_EQ(CentreAfter({30.0f}, 5, 1.0f), 0.0f) << "a source before the start never fires";
    EXPECT_EQ(CentreAfter({0.0f, 0.0f}, 1), 2.0f) << "two sources of one step add up";
}

// The files the engine writes carry the range of their own values, not the
// bathymetry's (-10 to 100 m here).
TEST(EngineStep, SnapshotFileHeaderHoldsTheRangeOfItsValues)
{
    TestProject p;
    // With dt 1 s, an interval of 1 s saves at every step, so step 2 writes the files for 2 s that
    // are read below.
    p.options.fileInterval = 1.0f;
    p.options.outputFlux = true;
    p.options.fluxInterval = 1.0f;
    DirectEngine engine(&p.domains, &p.faults);
    engine.SetRunOptions(p.options);
    ASSERT_EQ(engine.Initialize(nullptr), OK);
    unsigned stride = 0;
    for (unsigned k = 0; k < 3; ++k)
    {
        engine.Step(k, &stride);
    }
    engine.Finish();
    for (const char* name : {"t000002_bin.grd", "mt000002_bin.grd"})
    {
        SCOPED_TRACE(name);
        std::vector<float> values;
        RuvoUtility::RuvoGridProps props;
        ASSERT_EQ(RuvoUtility::ReadGrid(values, props, p.folder + name), OK);
        // min_element and max_element return the end iterator on an empty vector, which must not
        // be dereferenced.
        ASSERT_FALSE(values.empty());
        EXPECT_EQ(props.zMin, *std::min_element(values.begin(), values.end()));
        EXPECT_EQ(props.zMax, *std::max_element(values.begin(), values.end()));
        // Guards against a flat grid, on which a header holding one constant twice would also
        // pass.
        EXPECT_LT(props.zMin, props.zMax) << "the wave has moved";
    }
}

TEST(EngineStep, SeriesFileThatCannotBeReadRefusesTheRun)
{
    TestProject p;
    p.faults.clear();
    p.options.periodicInputOn = true;
    p.options.timeEtaFileName = p.folder + "missing.txt";
    DirectEngine engine(&p.domains, &p.faults);
    engine.SetRunOptions(p.options);
    EXPECT_EQ(engine.Initialize(nullptr), File_Not_Open);
    // The second row has a word where a number belongs: a file that opens but cannot be parsed
    // gives another code than a missing one.
    p.options.timeEtaFileName = WriteTextFile(p.folder, "bad.txt", "0 0 0 0\n10 1 two 3\n");
    // The options were changed after the first call, so they are handed over again before the same
    // engine is initialised a second time.
    engine.SetRunOptions(p.options);
    EXPECT_EQ(engine.Initialize(nullptr), Corrupted_Grid);
}

TEST(EngineStep, SeriesForcesItsRowsFromItsSamples)
{
    TestProject p;
    p.faults.clear();
    p.options.periodicInputOn = true;
    // Each row is a time in seconds and three values. They differ at 10 s, so reading the wrong
    // column shows: at 5 s the first interpolates to 0.5, the others to 1 and 1.5.
    p.options.timeEtaFileName = WriteTextFile(p.folder, "series.txt", "0 0 0 0\n10 1 2 3\n20 0 0 0\n");
    // From and to are both row 0, so the range includes its end and forces that single row.
    p.options.periodicEtaFrom = 0;
    p.options.periodicEtaTo = 0;
    DirectEngine engine(&p.domains, &p.faults);
    engine.SetRunOptions(p.options);
    ASSERT_EQ(engine.Initialize(nullptr), OK);
    unsigned stride = 0;
    // Six steps, k = 0 to 5; the last one starts at 5 s, halfway to the first peak.
    for (unsigned k = 0; k <= 5; ++k)
    {
        engine.Step(k, &stride);
    }
    engine.Finish();
    // Forced to 0.5 at t = 5 s, then one mass update of the open edge.
    const float edge = engine.DomainSimulators().at(0).Current().eta.At(5, 0);
    // The lower bound shows that the row was forced, the upper one that the mass update then
    // lowered it.
    EXPECT_GT(edge, 0.3f);
    EXPECT_LT(edge, 0.5f);
}
} // namespace

/*
 * Checks what RuvoMorvikRun::Initialize accepts, refuses, builds and writes, and in which step a
 * source is applied. A test edits the fixture's options, domains and faults, calls Init to hand
 * them to the run, then compares the returned code, the run's records or the text files in the
 * domain folders. The grid files have to be on disk before Init, so SetUp writes an outer
 * bathymetry and a flat source first. One run object lives through all the Init calls of a test,
 * so a later call also shows what an earlier one left behind.
 */
#include "MorvikTestSupport.h"

#include "RuvoError.h"
#include "RuvoHeader.h"
#include "RuvoMorvikRun.h"

#include <gtest/gtest.h>

namespace
{
// A project of one or two domains, each in its own folder, with one source.
class MorvikInit : public MorvikTempDir
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before any Path or WriteFile call below.
        MorvikTempDir::SetUp();
        options = RuvoUtility::MakeDefaultOptions();
        options.threads = 2;
        std::filesystem::create_directories(Path("outer"));
        std::filesystem::create_directories(Path("inner"));
        // 6 x 5 nodes from (100, -10) to (101, -9): 0.2 by 0.25 degrees.
        WriteFile("outer/bathy.grd", SurferText(6, 5, 100.0, 101.0, -10.0, -9.0,
                                                [](int i, int j) { return 100.0 * i + j + 0.25; }));
        // The source has the same 6 x 5 nodes as the outer bathymetry and a level of 0 everywhere,
        // at time 0, so a test that doesn't replace it starts from undisturbed water. The two
        // empty names leave the entry with an eta file only.
        faults.push_back(
            {WriteFile("eta.grd", SurferText(6, 5, 100, 101, -10, -9, [](int, int) { return 0.0; })), "", "",
             0.0f});
    }

    // Only fills in the record: the bathymetry file must already be in the folder, or be written
    // before Init. No gauge list is set, so a test that wants gauges assigns gaugePath itself.
    RuvoDomain Domain(const std::string& sub, RuvoDomainEquationType equation)
    {
        RuvoDomain d;
        d.equation = equation;
        d.bathyPath = Path(sub + "/bathy.grd");
        d.bathyFolder = Path(sub + "/");
        // 1852.5 has an exact float value, so the stored spacing can be compared with ==, and its
        // single decimal shows whether a summary prints 1852.5 or 1852.500.
        d.dxMeters = 1852.5;
        return d;
    }

    // A domain nested in the outer one: 4 x 4 nodes of a third of its cells,
    // its first node on the outer node (100.2, -9.75).
    RuvoDomain Child(const std::string& sub, RuvoDomainEquationType equation)
    {
        WriteFile(sub + "/bathy.grd",
                  SurferText(4, 4, 100.2, 100.4, -9.75, -9.5, [](int i, int j) { return 10.0 * i + j; }));
        return Domain(sub, equation);
    }

    // Passes the addresses of the fixture's own lists, so changes made to them between two calls
    // are what the next call works on.
    int Init() { return run.Initialize(options, &domains, &faults); }

    RuvoSimulationOptions options;
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    // Declared after the lists whose addresses it is given, so it is destroyed before them.
    RuvoMorvikRun run;
};
} // namespace

TEST_F(MorvikInit, CodesComeInTheirOrder)
{
    struct Case
    {
        const char* what;
        bool domain;
        bool source;
        // An int rather than the enum, so that a case can hold 7, which is cast only when the
        // domain is built.
        int equation;
        const char* bathy;
        float dt;
        double dx;
        int code;
    };
    // Several cases carry more than one error, and the code must be that of the check that comes
    // first. The missing bathymetry also has dt and dx of 0 and still gives Unrecognized_File;
    // with the file present, the same zeros give Zero_Delta_T, and dx is reported only once dt is
    // valid.
    const Case cases[] = {
        {"nothing", false, false, 0, "bathy.grd", 0.1f, 1.0, No_Bathy_Gauge_Pair},
        {"no source", true, false, 0, "bathy.grd", 0.1f, 1.0, No_Source_Input},
        {"equation out of range", true, true, 7, "bathy.grd", 0.1f, 1.0, Domains_Not_Descending},
        {"bathymetry missing", true, true, 0, "none.grd", 0.0f, 0.0, Unrecognized_File},
        {"dt and dx zero", true, true, 0, "bathy.grd", 0.0f, 0.0, Zero_Delta_T},
        {"dx zero", true, true, 0, "bathy.grd", 0.1f, 0.0, Zero_Delta_X},
        {"runnable", true, true, 2, "bathy.grd", 0.1f, 1.0, OK},
    };
    // Kept aside because the cases without a source empty the fixture's list.
    const auto allFaults = faults;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        domains.clear();
        faults = c.source ? allFaults : std::vector<RuvoFaultInput>{};
        if (c.domain)
        {
            RuvoDomain d = Domain("outer", static_cast<RuvoDomainEquationType>(c.equation));
            d.bathyPath = Path(std::string("outer/") + c.bathy);
            d.dxMeters = c.dx;
            domains.push_back(d);
        }
        options.dt = c.dt;
        EXPECT_EQ(Init(), c.code);
    }
}

// The exchange serves children of a third of their parent's cells that lie
// inside it, wherever their first node falls; any other child is refused before the
// run, naming the file and the reason, instead of running its wave in the
// wrong place or at the wrong time.
TEST_F(MorvikInit, NestedDomainsThatTheExchangeCannotServeAreRefused)
{
    struct Case
    {
        const char* what;
        int nx, ny;
        double xMin, xMax, yMin, yMax;
        int code;
        const char* reason;
    };
    // The parent's cells are 0.2 by 0.25 degrees. Half the cells: 0.4 / 4 = 0.1 along x. A third
    // along x only: 0.2 / 3 along x passes, but 0.5 / 4 = 0.125 along y is half of 0.25. The child
    // at 100.3 starts midway between two parent nodes and is accepted, as is one whose edge lies
    // on the parent's edge at 101 and -9. The space that ends a cell ratio keeps "1/2 " from
    // matching a longer number such as 1/20.
    const Case cases[] = {
        {"a third of the cells, on a node", 4, 4, 100.2, 100.4, -9.75, -9.5, OK, ""},
        {"half the cells", 5, 5, 100.2, 100.6, -9.75, -9.25, Domains_Not_Descending,
         "cells along x are 1/2 "},
        {"a fifth of the cells", 6, 6, 100.2, 100.4, -9.75, -9.5, Domains_Not_Descending,
         "cells along x are 1/5 "},
        {"a third along x only", 4, 5, 100.2, 100.4, -9.75, -9.25, Domains_Not_Descending,
         "cells along y are 1/2 "},
        {"between two nodes", 4, 4, 100.3, 100.5, -9.75, -9.5, OK, ""},
        {"in the parent's far corner", 4, 4, 100.8, 101.0, -9.25, -9.0, OK, ""},
        {"reaching out of it", 4, 4, 100.2, 100.4, -9.0, -8.75, Domains_Not_Descending,
         "reaches beyond its parent along y"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile("inner/bathy.grd",
                  SurferText(c.nx, c.ny, c.xMin, c.xMax, c.yMin, c.yMax, [](int, int) { return 10.0; }));
        domains = {Domain("outer", RuvoDomainEquationType::NL_Cartesian),
                   Domain("inner", RuvoDomainEquationType::NL_Cartesian)};
        // GoogleTest allows one stderr capture at a time, so it is collected before the branch
        // below; a continue with the capture still open would break the next case.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Init(), c.code);
        const std::string error = testing::internal::GetCapturedStderr();
        if (c.code == OK)
        {
            EXPECT_EQ(error, "");
            continue;
        }
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix: the child's file comes first, then its parent's.
        EXPECT_EQ(error.rfind(
                      "Cannot nest " + Path("inner/bathy.grd") + " in " + Path("outer/bathy.grd") + ": ", 0),
                  0u)
            << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST_F(MorvikInit, RecordsTakeTheDomainsEquationSettings)
{
    RuvoDomain linear = Domain("outer", RuvoDomainEquationType::L_Cartesian);
    // The fraction shows that the threshold is cut to a whole number, not rounded: 50.9 becomes
    // 50.
    linear.depthThreshold = 50.9f;
    linear.coriolis = true;
    RuvoDomain sphere = Child("inner", RuvoDomainEquationType::L_Spherical);
    sphere.depthThreshold = 20.0f;
    sphere.coriolis = true;
    domains = {linear, sphere};
    // Replaces the sloping bathymetry before Init reads it. With depth 5 and a source level of 0,
    // the total depth checked below is exactly 5.
    WriteFile("outer/bathy.grd", SurferText(6, 5, 100.0, 101.0, -10.0, -9.0, [](int, int) { return 5.0; }));
    ASSERT_EQ(Init(), OK);
    ASSERT_EQ(run.records.size(), 2u);
    const RuvoMorvikDomain& a = run.records[0];
    const RuvoMorvikDomain& b = run.records[1];
    EXPECT_EQ(a.linearDepth, 50);
    EXPECT_EQ(a.linear, 1);
    EXPECT_EQ(a.coriolis, 0) << "no Coriolis in the Cartesian form";
    EXPECT_EQ(b.coriolis, 1);
    EXPECT_EQ(b.linearDepth, 20);
    EXPECT_EQ(a.friction[3][3], options.frictionConstant);
    EXPECT_EQ(a.totalDepth[0][3][3], 5.0f);
    EXPECT_EQ(a.sediment[3][3], 0.1f) << "without the sediment analysis";
    // The latitude table is filled for the spherical domain and left empty for the Cartesian one.
    EXPECT_FALSE(b.latCos.empty());
    EXPECT_TRUE(a.latCos.empty());
    EXPECT_EQ(run.dx0, 1852.5f);
    EXPECT_EQ(run.nextDt, 0.0f);
}

// Gauges at the corners of the grid land on its corner nodes; a point
// outside ends the list, and every history file gets the header line.
TEST_F(MorvikInit, GaugesAtTheCornersAndAListCutAtTheFirstPointOutside)
{
    RuvoDomain d = Domain("outer", RuvoDomainEquationType::NL_Spherical);
    // OUT lies east of the grid's edge at 101. LATE is inside but comes after it, so a count of 2
    // shows that reading stopped at OUT rather than skipping it.
    d.gaugePath = WriteFile("gauges.txt", "SW 100 -10\nNE 101 -9\nOUT 101.5 -9.5\nLATE 100.5 -9.5\n");
    domains = {d};
    ASSERT_EQ(Init(), OK);
    const RuvoMorvikDomain& r = run.records[0];
    ASSERT_EQ(r.gaugeCount, 2);
    // Indices start at 1: the south-west corner is node (1, 1) and the north-east one (6, 5).
    EXPECT_EQ(r.gaugeI[0], 1);
    EXPECT_EQ(r.gaugeJ[0], 1);
    EXPECT_EQ(r.gaugeI[1], 6);
    EXPECT_EQ(r.gaugeJ[1], 5);
    for (int f = 0; f < 13; ++f)
    {
        SCOPED_TRACE(RuvoMorvik::kHistoryFileNames[f]);
        const std::string header = ReadFile(Path(std::string("outer/") + RuvoMorvik::kHistoryFileNames[f]));
        // The header joins each gauge's name to the bathymetry at its node: 100 * 1 + 1 + 0.25 =
        // 101.25 and 100 * 6 + 5 + 0.25 = 605.25. The first nine files print three decimals, the
        // other four six.
        EXPECT_EQ(header, f < 9 ? "Time SW_101.250 NE_605.250 \n" : "Time SW_101.250000 NE_605.250000 \n");
    }
}

// The three gauges share one line of the list, so entries are split by white space and not by line
// end.
TEST_F(MorvikInit, GaugesBetweenNodesGoToTheNearest)
{
    RuvoDomain d = Domain("outer", RuvoDomainEquationType::NL_Cartesian);
    // 0.2 degrees per column, 0.25 per row: (100.29, -9.62) is nearest to
    // node (2, 3); (100.31, -9.63) to (3, 2).
    d.gaugePath = WriteFile("gauges.txt", "A 100.29 -9.62 B 100.31 -9.63 C nan -9.5");
    domains = {d};
    ASSERT_EQ(Init(), OK);
    const RuvoMorvikDomain& r = run.records[0];
    ASSERT_EQ(r.gaugeCount, 2) << "a point that is not a number ends the list";
    // Gauge A is (100.29 - 100) / 0.2 = 1.45 columns and (-9.62 + 10) / 0.25 = 1.52 rows from the
    // first node; rounding gives 1 and 2, and counting from 1 gives (2, 3). Gauge B is at 1.55 and
    // 1.48, which gives (3, 2).
    EXPECT_EQ(r.gaugeI[0], 2);
    EXPECT_EQ(r.gaugeJ[0], 3);
    EXPECT_EQ(r.gaugeI[1], 3);
    EXPECT_EQ(r.gaugeJ[1], 2);
}

// The number format belongs to the whole run: one gauge list, on the outer domain, gives three
// decimals in both summaries, although the inner domain has no list. The CORIOLIS line appears
// only in the spherical domain's summary.
TEST_F(MorvikInit, InputSummaryText)
{
    RuvoDomain sphere = Domain("outer", RuvoDomainEquationType::NL_Spherical);
    sphere.coriolis = true;
    sphere.gaugePath = WriteFile("gauges.txt", "A 100.5 -9.5\n");
    RuvoDomain plane = Child("inner", RuvoDomainEquationType::L_Cartesian);
    domains = {sphere, plane};
    options.periodicInputOn = true;
    options.timeEtaFileName = WriteFile("series.txt", "0 0.1 0 0\n");
    options.periodicFileUseOnlyEta = true;
    options.periodicEtaFrom = 2;
    options.periodicEtaTo = 4;
    ASSERT_EQ(Init(), OK);
    EXPECT_EQ(ReadFile(Path("outer/OUT-SUMMARY-INPUT.dat")), "DX = 1852.500\n"
                                                             "DT = 0.100\n"
                                                             "outsec1 = 60.000\n"
                                                             "Cartesian = DISABLED\n"
                                                             "Spherical = ENABLED\n"
                                                             "CORIOLIS = ENABLED\n"
                                                             "velocity limit =  40.000\n"
                                                             "flow depth limit =  0.100\n"
                                                             "More Option\n"
                                                             "t-eta file name    " +
                                                                 options.timeEtaFileName +
                                                                 "\n"
                                                                 "use eta only    1\n"
                                                                 "use i from   2  to  4\n");
    const std::string inner = ReadFile(Path("inner/OUT-SUMMARY-INPUT.dat"));
    // Compares only the beginning, where the velocity limit must follow the Spherical line
    // directly, with no CORIOLIS line between.
    EXPECT_EQ(inner.rfind("DX = 1852.500\nDT = 0.100\noutsec1 = 60.000\nCartesian = ENABLED\n"
                          "Spherical = DISABLED\nvelocity limit =  40.000\n",
                          0),
              0u)
        << inner;
    EXPECT_FALSE(Exists("inner/OUT-TIME-HISTORIES_ETA.dat")) << "no gauge list, no history files yet";

    // Without any gauge list the numbers take the default notation.
    WriteFile("inner/bathy.grd", ReadFile(Path("outer/bathy.grd")));
    // The inner domain now runs alone, on a copy of the outer grid, which has the same nodes as
    // the source file. Turning the series input off below also removes the "More Option" block.
    domains = {plane};
    options.periodicInputOn = false;
    ASSERT_EQ(Init(), OK);
    EXPECT_EQ(ReadFile(Path("inner/OUT-SUMMARY-INPUT.dat")), "DX = 1852.5\n"
                                                             "DT = 0.1\n"
                                                             "outsec1 = 60\n"
                                                             "Cartesian = ENABLED\n"
                                                             "Spherical = DISABLED\n"
                                                             "velocity limit =  40\n"
                                                             "flow depth limit =  0.1\n");
}

// A run that is refused leaves the files of the previous run as they were,
// and the next start builds one record per domain.
TEST_F(MorvikInit, RefusedRunKeepsThePreviousFiles)
{
    RuvoDomain d = Domain("outer", RuvoDomainEquationType::NL_Cartesian);
    d.gaugePath = WriteFile("gauges.txt", "A 100.5 -9.5\n");
    domains = {d, Child("inner", RuvoDomainEquationType::NL_Cartesian)};
    ASSERT_EQ(Init(), OK);
    // The run is finished before its files are read back and appended to.
    run.Finish();
    const std::string summary = ReadFile(Path("outer/OUT-SUMMARY-INPUT.dat"));
    const std::string history = ReadFile(Path("outer/OUT-TIME-HISTORIES_ETA.dat"));
    // This extra row reveals a rewrite. A refused start that recreated the file with the same
    // header would otherwise leave text equal to the saved history. The unnamed stream closes at
    // the end of the statement, so the row is on disk before the next Init.
    std::ofstream(Path("outer/OUT-TIME-HISTORIES_ETA.dat"), std::ios::app) << "0.000 1.000\n";

    struct Refusal
    {
        const char* what;
        // Captures by reference and changes the fixture's members in place, which is why they are
        // saved and restored around each case.
        std::function<void()> spoil;
        int code;
    };
    // The refusals come from different inputs: a bad setting, a source file that can't be opened,
    // and a sediment analysis switched on without this test supplying a sediment grid.
    const Refusal refusals[] = {
        {"zero dt", [&] { options.dt = 0.0f; }, Zero_Delta_T},
        {"missing source", [&] { faults[0].eta = Path("none.grd"); }, File_Not_Open},
        {"missing sediment", [&] { options.sedimentAnalysisOn = true; }, File_Not_Open},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.what);
        // Restoring both after each case leaves one error at a time, so the returned code can only
        // come from that case's change.
        const auto savedOptions = options;
        const auto savedFaults = faults;
        r.spoil();
        EXPECT_EQ(Init(), r.code);
        EXPECT_EQ(ReadFile(Path("outer/OUT-SUMMARY-INPUT.dat")), summary);
        EXPECT_EQ(ReadFile(Path("outer/OUT-TIME-HISTORIES_ETA.dat")), history + "0.000 1.000\n");
        options = savedOptions;
        faults = savedFaults;
    }
    ASSERT_EQ(Init(), OK);
    // Two domains and one fault give two records and one source, even after four earlier Init
    // calls on the same run; entries that piled up would show here.
    EXPECT_EQ(run.records.size(), 2u);
    EXPECT_EQ(run.sources.size(), 1u);
}

TEST_F(MorvikInit, SedimentIsReadForEveryDomain)
{
    domains = {Domain("outer", RuvoDomainEquationType::NL_Cartesian)};
    // The sediment grid spans 0 to 1 in both directions, not the domain's degrees, and is still
    // accepted with its 6 x 5 nodes. Node (4, 2) holds 0.01 * (10 * 4 + 2) = 0.42.
    options.sedimentAnalysisOn = true;
    options.sedimentFile =
        WriteFile("sed.grd", SurferText(6, 5, 0, 1, 0, 1, [](int i, int j) { return 0.01 * (10 * i + j); }));
    ASSERT_EQ(Init(), OK);
    EXPECT_FLOAT_EQ(run.records[0].sediment[4][2], 0.42f);
}

// The forced columns or rows of the time-series input must lie on the outer
// grid (6 columns, 5 rows).
TEST_F(MorvikInit, SeriesRangeMustLieOnTheOuterGrid)
{
    domains = {Domain("outer", RuvoDomainEquationType::NL_Cartesian)};
    options.periodicInputOn = true;
    options.timeEtaFileName = WriteFile("series.txt", "0 0.1 0 0\n");
    struct Case
    {
        RuvoPeriodAxis axis;
        std::uint32_t from;
        std::uint32_t to;
        int code;
    };
    // Y_Axis ranges are limited by the 6 columns and X_Axis ranges by the 5 rows. Both must
    // satisfy the two limits, so 1..6 fails on the rows. Nodes count from 1, which rules out 0,
    // and a range may not run backwards, as 3..2 does.
    const Case cases[] = {
        {RuvoPeriodAxis::Y_Axis, 2, 6, OK},
        {RuvoPeriodAxis::Y_Axis, 2, 7, Bad_Series_Interval},
        {RuvoPeriodAxis::X_Axis, 2, 5, OK},
        {RuvoPeriodAxis::X_Axis, 2, 6, Bad_Series_Interval},
        {RuvoPeriodAxis::Both, 1, 6, Bad_Series_Interval},
        {RuvoPeriodAxis::Both, 3, 2, Bad_Series_Interval},
        {RuvoPeriodAxis::Both, 0, 2, Bad_Series_Interval},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
        options.periodicInputAxis = c.axis;
        options.periodicEtaFrom = c.from;
        options.periodicEtaTo = c.to;
        EXPECT_EQ(Init(), c.code);
    }
    // The last four calls were refused, so the series file is open here even after a refusal.
    EXPECT_TRUE(run.seriesStream.is_open());
}

// A source fires in the step whose interval [step dt, (step + 1) dt) holds its
// time, onto the outer domain.
TEST_F(MorvikInit, SourceFiresInTheStepThatHoldsItsTime)
{
    domains = {Domain("outer", RuvoDomainEquationType::NL_Cartesian)};
    faults[0].eta =
        WriteFile("hump.grd", SurferText(6, 5, 100, 101, -10, -9,
                                         [](int i, int j) { return i == 3 && j == 3 ? 0.5 : 0.0; }));
    // With a dt of 1, the time 2.5 falls in [2, 3), so the source belongs to step 2.
    faults[0].time = 2.5f;
    options.dt = 1.0f;
    ASSERT_EQ(Init(), OK);
    // Starts at 0 so that the 1 expected after each call must have been written by Step.
    unsigned stride = 0;
    for (unsigned step = 0; step < 2; ++step)
    {
        run.Step(options, step, &stride);
        EXPECT_EQ(stride, 1u);
    }
    EXPECT_EQ(run.records[0].eta[0][3][3], 0.0f) << "not yet fired";
    run.Step(options, 2, &stride);
    // The level is there; the fluxes that it drives move it in the next step.
    EXPECT_EQ(run.records[0].eta[0][3][3], 0.5f);
    // Positive M is flow towards higher x: the raised node (3, 3) pushes water to its eastern
    // neighbour, whose source level was 0.
    EXPECT_GT(run.records[0].fluxM[0][3][3], 0.0f);
    run.Step(options, 3, &stride);
    EXPECT_LT(run.records[0].eta[0][3][3], 0.5f);
    // The maximum keeps the peak although the level itself has already dropped.
    EXPECT_GT(run.records[0].etaMax[3][3], 0.3f);
}

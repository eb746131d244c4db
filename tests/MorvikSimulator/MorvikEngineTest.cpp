/*
 * Runs the Morvik engine from start to finish and checks what it reports and what it writes. The
 * first fixture has one small domain and a run of three steps, for the life cycle: repeated,
 * refused, paused and never started runs. The second replaces that project with three nested
 * domains and checks the output files by name, size and layout. A run reports into a shared
 * progress log, and the tests wait there for a state before they stop the engine and read the
 * results.
 */
#include "MorvikNestedProject.h"
#include "MorvikTestSupport.h"

#include "RuvoError.h"
#include "RuvoHeader.h"
#include "RuvoProgressRecorder.h"
#include "RuvoSimulatorMorvik.h"
#include "RuvoSimulatorMorvikExports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <netcdf.h>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

using ProgressLog = RuvoProgressLog;

// Every input file goes into the test's own temporary folder, which is also the domain's folder,
// so the engine's output can be looked up there by name.
class MorvikEngine : public MorvikTempDir
{
protected:
    void SetUp() override
    {
        MorvikTempDir::SetUp();
        RuvoDomain d;
        d.equation = RuvoDomainEquationType::NL_Spherical;
        d.bathyPath = WriteFile("bathy.grd", SurferText(8, 8, 0, 0.1, 0, 0.1, [](int, int) { return 20.0; }));
        d.bathyFolder = folder;
        d.dxMeters = 1500.0;
        domains.push_back(d);
        // Still water except for one node raised by 1.0 at (4, 4), present from time 0.
        faults.push_back(
            {WriteFile("eta.grd", SurferText(8, 8, 0, 0.1, 0, 0.1,
                                             [](int i, int j) { return i == 4 && j == 4 ? 1.0 : 0.0; })),
             "", "", 0.0f});
        options = RuvoUtility::MakeDefaultOptions();
        options.threads = 1;
        options.dt = 1.0f;
        options.start = 0.0f;
        // The end is in minutes and dt in seconds: 0.05 min is 3 s.
        options.end = 0.05f; // 3 steps
    }

    // The run gets shared ownership of the log, so the fixture and the progress object can both
    // use it.
    RuvoProgressFactory Factory() { return RuvoRecordProgress(progress); }

    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    RuvoSimulationOptions options;
    std::shared_ptr<ProgressLog> progress = std::make_shared<ProgressLog>();
    // Refers to the object held by progress, so it must be declared after it; members are
    // initialised in order of declaration.
    ProgressLog& log = *progress;
};
} // namespace

// Two runs on one engine: each initialises, steps 0..4 (3 steps and the
// closing call), finishes and releases its records.
TEST_F(MorvikEngine, RunGoesThroughTheRunLoop)
{
    RuvoSimulatorMorvik engine(&domains, &faults);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        // Without the reset, the deleted flag of the first run would end the second wait at once,
        // before the second run had done anything.
        log.Reset();
        engine.Start(Factory(), options);
        ASSERT_TRUE(log.WaitFor([&] { return log.deleted; }));
        // The log is read without a lock below, so the run has to be stopped first.
        engine.Stop();
        EXPECT_EQ(log.initResult, OK);
        EXPECT_EQ(log.maxStep, 3u);
        EXPECT_EQ(log.lastStep, 3u);
        EXPECT_TRUE(log.finalized);
        EXPECT_TRUE(engine.RunState().records.empty()) << "Finish released the records";
        EXPECT_TRUE(Exists("OUT-SUMMARY-INPUT.dat"));
    }
}

// With no source, initialisation reports No_Source_Input. The progress object is still deleted,
// which is why the test waits for that and not for finalized, which stays false.
TEST_F(MorvikEngine, RefusedRunIsNotFinished)
{
    faults.clear();
    RuvoSimulatorMorvik engine(&domains, &faults);
    engine.Start(Factory(), options);
    ASSERT_TRUE(log.WaitFor([&] { return log.deleted; }));
    engine.Stop();
    EXPECT_EQ(log.initResult, No_Source_Input);
    EXPECT_FALSE(log.finalized);
    EXPECT_FALSE(engine.IsRunning());
}

// Destroying a paused run stops and joins it before the records go.
TEST_F(MorvikEngine, DestroyingARunningEngineStopsItFirst)
{
    options.end = 1000.0f;
    auto* engine = CreateMorvikSimulator(&domains, &faults);
    ASSERT_NE(engine, nullptr);
    // Pausing before Start keeps the run from reaching its end by itself, so it is still
    // unfinished when the engine is deleted.
    engine->Pause(true);
    engine->Start(Factory(), options);
    // 1000 minutes at 1 s per step are 60000 steps; seeing that number shows that the run has
    // begun to report.
    ASSERT_TRUE(log.WaitFor([&] { return log.maxStep == 60000u; }));
    // Deletion has to stop and join the paused run. It happens on another thread so that the test
    // can require it to return within 20 s.
    auto done = std::async(std::launch::async, [engine] { DeleteMorvikSimulator(engine); });
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(log.deleted);
    EXPECT_FALSE(log.finalized);
    // A null engine has to be accepted as well.
    DeleteMorvikSimulator(nullptr);
}

// Stop and deletion must both return when there has never been a run to join.
TEST_F(MorvikEngine, FreshEngineIsDestroyedWithoutARun)
{
    RuvoSimulatorI* engine = CreateMorvikSimulator(&domains, &faults);
    EXPECT_FALSE(engine->IsRunning());
    engine->Stop();
    DeleteMorvikSimulator(engine);
}

namespace
{
// The three-level project (ratio 3) with land on the outer domain's east
// side, two gauges that every domain holds, the sediment analysis and every
// snapshot kind on: 10 minutes in steps of 20 s, grids every minute, one
// gauge row per step.
class MorvikNestedEngine : public MorvikEngine
{
protected:
    void SetUp() override
    {
        // Supplies the folder and the log. The single domain, source and options it also builds
        // are not used here, since Run takes all three from project.
        MorvikEngine::SetUp();
        // Columns 28 to 30 of the outer domain are land at -5, all else is 50 deep. The source is
        // a hump of 0.1 centred on node (8, 15); one node away it has fallen to about 0.078.
        MorvikNestedProject p(
            folder, [](int level, int i, int) { return level == 0 && i >= 28 ? -5.0f : 50.0f; },
            [](int i, int j)
            { return 0.1 * std::exp(-((i - 8.0) * (i - 8.0) + (j - 15.0) * (j - 15.0)) / 4.0); },
            "G1 0.2166667 0.2166667\nG2 0.25 0.25\n");
        project = p;
        WriteFile("sediment.grd", SurferText(31, 31, 0, 1, 0, 1, [](int, int) { return 0.5; }));
        RuvoSimulationOptions& o = project.options;
        // The units differ: end is in minutes, the file and snapshot intervals are in seconds, and
        // gaugeInterval counts steps. At 20 s per step the run has 30 steps, with a water level
        // grid every third.
        o.end = 10.0f;
        o.fileInterval = 60.0f;
        o.gaugeInterval = 1;
        o.outputFlux = o.outputVelocity = o.outputSquareFR = true;
        o.fluxInterval = o.velocityInterval = o.squareFRInterval = 120.0f;
        o.sedimentAnalysisOn = true;
        o.sedimentFile = Path("sediment.grd");
    }

    // Stops and deletes the engine before returning, so callers read files that no run is still
    // writing. A failed ASSERT leaves only this function; the calling test goes on to its own
    // checks.
    void Run()
    {
        auto* engine = CreateMorvikSimulator(&project.domains, &project.faults);
        ASSERT_NE(engine, nullptr);
        engine->Start(Factory(), project.options);
        ASSERT_TRUE(log.WaitFor([&] { return log.deleted; }));
        engine->Stop();
        DeleteMorvikSimulator(engine);
        ASSERT_EQ(log.initResult, OK);
        ASSERT_TRUE(log.finalized);
    }

    // A missing file gives no lines, so the size has to be checked before a line is indexed.
    static std::vector<std::string> Lines(const std::string& path)
    {
        std::vector<std::string> lines;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);)
        {
            lines.push_back(line);
        }
        return lines;
    }

    // Domains are numbered from 0, the outermost. The trailing separator lets callers append a
    // file name directly.
    std::string Domain(int k) const { return Path("d" + std::to_string(k) + "/"); }

    // Built in SetUp, inside the test's own folder: built here, its files
    // would go to the folder the tests run in, shared by parallel tests.
    MorvikNestedProject project;
};

// Base names without extension, because the save type decides it: ".grd" for text grids, ".nc" for
// NetCDF.
const char* const kEndOfRunGrids[] = {"OUT-ETA-MAX",
                                      "OUT-ETA-MIN",
                                      "OUT-TIME-MAX-WAVE",
                                      "OUT-TIME-FIRST-WAVE",
                                      "OUT-FLOWDEPTHMAX",
                                      "OUT-CURMAX-ANGLE",
                                      "OUT-CURMAX",
                                      "OUT-FR2MAX",
                                      "OUT-FR2U",
                                      "OUT-FR2V",
                                      "OUT-CURatFR2max",
                                      "OUT-FDatFR2max",
                                      "OUT-timeatFr2max",
                                      "OUT-FD@curmax",
                                      "OUT-time@curmax",
                                      "OUT-FRMAX",
                                      "OUT-FDRAG_MAX",
                                      "OUT-M-MAX",
                                      "OUT-N-MAX",
                                      "OUT-MN-DISFLUX-MAX",
                                      "OUT-MN-DISFLUX-MAX-ANGLE",
                                      "OUT-MN-MOMENTUM-FLUX",
                                      "OUT-MN-DISFLUX-MAX_LAND",
                                      "OUT-MN-DISFLUX-MAX-ANGLE_LAND",
                                      "OUT-CUR-MAX_LAND",
                                      "OUT-CURMAX-ANGLE_LAND",
                                      "OUT-MN-MOMENTUM-FLUX_LAND",
                                      "OUT-ETA-MIN-DRY-SEA-BORDER",
                                      "OUT-FLOWDEPTHMAXLAND"};
} // namespace

// Repeats the same checks for all three domains, which works because each has 31 by 31 nodes and
// holds both gauges.
TEST_F(MorvikNestedEngine, NestedRunWritesEveryFileFamily)
{
    Run();
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        const std::string d = Domain(k);
        // Water level every minute of the 10, by its whole second.
        for (int s = 60; s <= 600; s += 60)
        {
            char name[32];
            std::snprintf(name, sizeof name, "t%06d.grd", s);
            EXPECT_TRUE(std::filesystem::exists(d + name)) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(d + "t000000.grd")) << "nothing at the first step";
        // The closing call is step 31, at 620 s, and must not leave a grid.
        EXPECT_FALSE(std::filesystem::exists(d + "t000620.grd"));
        // Snapshots every two minutes.
        for (const char* prefix : {"m", "n", "u", "v", "cur", "ang", "d", "ro", "momentum"})
        {
            EXPECT_TRUE(std::filesystem::exists(d + prefix + "t000120.grd")) << prefix;
            // 60 s is due for the water level but not for these, whose interval is 120 s.
            EXPECT_FALSE(std::filesystem::exists(d + prefix + "t000060.grd")) << prefix;
        }
        for (const char* grid : kEndOfRunGrids)
        {
            const std::vector<std::string> lines = Lines(d + grid + ".grd");
            // A Surfer text grid opens with five lines: the signature DSAA, the node counts, and
            // the x, y and z ranges.
            ASSERT_GE(lines.size(), 5u) << grid;
            EXPECT_EQ(lines[0], "DSAA") << grid;
            EXPECT_EQ(lines[1], "31   31") << grid;
        }
        // Rouse numbers: R = 0.5 / (curMax + 0.001) or 200 where still.
        for (const char* rouse : {"OUT-ROUSE_NUMBER_MINIMUM.grd", "OUT-ROUSE_NUMBER_MINIMUM_LAND.grd"})
        {
            const std::vector<std::string> lines = Lines(d + rouse);
            // That is 5 + 155 = 160 lines in all.
            ASSERT_EQ(lines.size(), 5u + 31u * 5u)
                << "four lines of 10, 10, 10, 1 values and an empty one per row";
            EXPECT_EQ(lines[0], "DSAA");
            EXPECT_EQ(lines[1], "31   31");
            // Row 1 takes lines 5 to 8: the first value of a line without a field
            // width, nine more in fields of 13; the 31st value alone.
            EXPECT_GT(lines[6].size(), 9u * 13u) << rouse;
            // Values are right-aligned in their fields, so the last field of 13 begins with a
            // blank.
            EXPECT_EQ(lines[6][lines[6].size() - 13], ' ') << rouse;
            // The lone value has no field width and therefore no padding.
            EXPECT_EQ(lines[8].find(' '), std::string::npos) << rouse << ": " << lines[8];
            EXPECT_EQ(lines[9], "") << rouse;
        }
        // Thirteen histories: a header with both gauges, a row per call.
        for (const char* history : RuvoMorvik::kHistoryFileNames)
        {
            const std::vector<std::string> lines = Lines(d + history);
            // One header, then steps 0 to 30 and the closing call.
            ASSERT_EQ(lines.size(), 1u + 32u) << history << ": steps 0 to 31";
            // Searching backwards from position 0 can match only at the start of the line. A
            // column is labelled with the gauge's name and its depth, here 50.
            EXPECT_EQ(lines[0].rfind("Time G1_50", 0), 0u) << history << ": " << lines[0];
            EXPECT_NE(lines[0].find(" G2_50"), std::string::npos) << history;
        }
        const std::vector<std::string> eta = Lines(d + "OUT-TIME-HISTORIES_ETA.dat");
        EXPECT_EQ(eta[2].substr(0, 7), "0.33333") << "step 1 at 20 s";
        EXPECT_EQ(eta[2].size(), 7u + 14u + 12u) << "time, then fields of 14 and 12";
        const std::vector<std::string> result = Lines(d + "OUT-SUMMARY-RESULT.dat");
        // The header and one line for each of the two gauges.
        ASSERT_EQ(result.size(), 3u);
        EXPECT_EQ(result[0],
                  "Name of gauge pt.\tDepth of gauge pt.(m)\tXCoord\tYCoord\tArrival time of initial "
                  "wave (min)\tArrival time of max.wave (min)\tMaximum (+)ve amp.(m)\tMaximum (-)ve "
                  "amp.(m)");
        EXPECT_EQ(result[1].rfind("G1\t50", 0), 0u) << result[1];
        const std::vector<std::string> input = Lines(d + "OUT-SUMMARY-INPUT.dat");
        ASSERT_GE(input.size(), 3u);
        EXPECT_EQ(input[1], "DT = 20.000");
    }
}

// The water level as NetCDF: one record per due time in each domain's
// "NETCDF_H.nc", classic format, the record dimension TIME unlimited.
TEST_F(MorvikNestedEngine, NetCDFRunHoldsOneRecordPerDueTime)
{
    project.options.saveType = RuvoSaveFileType::NetCDF;
    // Turns off the other snapshot kinds, leaving the water level as the only one due during the
    // run.
    project.options.outputFlux = project.options.outputVelocity = project.options.outputSquareFR = false;
    Run();
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        int id = -1;
        // The id is needed by every query below, so a failed open ends the test here.
        ASSERT_EQ(nc_open((Domain(k) + "NETCDF_H.nc").c_str(), NC_NOWRITE, &id), NC_NOERR);
        int format = 0;
        EXPECT_EQ(nc_inq_format(id, &format), NC_NOERR);
        EXPECT_EQ(format, NC_FORMAT_CLASSIC);
        int unlimited = -1;
        int time = -1;
        int lon = -1;
        int lat = -1;
        EXPECT_EQ(nc_inq_unlimdim(id, &unlimited), NC_NOERR);
        EXPECT_EQ(nc_inq_dimid(id, "TIME", &time), NC_NOERR);
        EXPECT_EQ(nc_inq_dimid(id, "LON", &lon), NC_NOERR);
        EXPECT_EQ(nc_inq_dimid(id, "LAT", &lat), NC_NOERR);
        // NetCDF gives -1 when no dimension is unlimited, which cannot equal the valid id of TIME.
        EXPECT_EQ(unlimited, time);
        std::size_t records = 0;
        std::size_t nLon = 0;
        EXPECT_EQ(nc_inq_dimlen(id, time, &records), NC_NOERR);
        EXPECT_EQ(nc_inq_dimlen(id, lon, &nLon), NC_NOERR);
        // 600 s at one record per 60 s; the initial state gets no record.
        EXPECT_EQ(records, 10u);
        EXPECT_EQ(nLon, 31u);
        int timeVar = -1;
        ASSERT_EQ(nc_inq_varid(id, "TIME", &timeVar), NC_NOERR);
        // The read below fills the whole variable, so the buffer has to be as long as the record
        // dimension.
        std::vector<double> times(records);
        ASSERT_EQ(nc_get_var_double(id, timeVar, times.data()), NC_NOERR);
        for (std::size_t r = 0; r < records; ++r)
        {
            // Record 0 is at 60 s and record 9 at 600 s.
            EXPECT_DOUBLE_EQ(times[r], 60.0 * static_cast<double>(r + 1)) << r;
        }
        nc_close(id);
        EXPECT_TRUE(std::filesystem::exists(Domain(k) + "OUT-ETA-MAX.nc"));
        // The NetCDF file takes the place of the separate grids, so none may appear beside it.
        EXPECT_FALSE(std::filesystem::exists(Domain(k) + "t000060.grd"));
    }
}

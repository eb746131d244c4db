// Whole runs of the GPU engine on the host emulation: initialisation codes,
// every output file of a nested project, physics against known answers and a
// cross-check with the CPU engine. The threaded behaviour (reproducibility,
// pause and stop, failures in worker tasks) is in EngineThreadsTest.cpp.
#include "GpuEngineTestSupport.h"

#include "HostCuda/RuvoHostControl.h"
#include "RuvoError.h"
#include "RuvoGaugeFiles.h"
#include "RuvoSimulatorCPU.h"
#include "RuvoSimulatorGPU.h"
#include "RuvoSimulatorGPUExports.h"
#include "RuvoSummaryGrids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <thread>

using namespace GpuEngineTest;

// Each row makes one change to a project that otherwise runs and names the code the run must then
// give. The last row expects OK, which shows that a series can stand in for the sources that the
// row "no source" removes.
TEST(EngineInitialize, RefusesBadRunsWithTheirCodes)
{
    struct Case
    {
        const char* name;
        int expected;
        // The change gets both the project and the options, because some refusals need the two
        // together, such as a friction file name taken from the project's second domain.
        std::function<void(NestedProject&, RuvoSimulationOptions&)> change;
    };
    const std::vector<Case> cases = {
        {"NetCDF output", GPU_No_NetCDF_Output,
         [](NestedProject&, RuvoSimulationOptions& o) { o.saveType = RuvoSaveFileType::NetCDF; }},
        {"zero time step", Zero_Delta_T, [](NestedProject&, RuvoSimulationOptions& o) { o.dt = 0.0f; }},
        {"zero gauge interval", Zero_Delta_T,
         [](NestedProject&, RuvoSimulationOptions& o) { o.gaugeInterval = 0; }},
        {"no domain", No_Bathy_Gauge_Pair,
         [](NestedProject& p, RuvoSimulationOptions&) { p.domains.clear(); }},
        {"two domains in one folder", Domains_Not_Descending,
         [](NestedProject& p, RuvoSimulationOptions&)
         { p.domains[1].bathyFolder = p.domains[0].bathyFolder; }},
        {"no source", No_Source_Input, [](NestedProject& p, RuvoSimulationOptions&) { p.faults.clear(); }},
        {"series without file", No_Series_File,
         [](NestedProject&, RuvoSimulationOptions& o) { o.periodicInputOn = true; }},
        {"series rows reversed while off", Bad_Series_Interval,
         [](NestedProject&, RuvoSimulationOptions& o)
         {
             // The row leaves periodicInputOn as BaseOptions set it, so the order of the two
             // bounds has to be checked even for a run that reads no series.
             o.periodicEtaFrom = 5;
             o.periodicEtaTo = 2;
         }},
        {"series rows beyond domain 0", Bad_Series_Interval,
         [](NestedProject& p, RuvoSimulationOptions& o)
         {
             o.periodicInputOn = true;
             o.timeEtaFileName = p.temp.Path() + "series.txt";
             // The temporary stream closes at the end of this statement, so the file is complete
             // on disk before the engine opens it. With a readable series and bounds in ascending
             // order, the reach of rows 28 to 31 is what is left to refuse.
             std::ofstream(o.timeEtaFileName) << "0 0 0 0\n10 1 0 0\n";
             o.periodicEtaFrom = 28;
             o.periodicEtaTo = 31;
         }},
        {"friction file not named", No_Friction_File,
         [](NestedProject&, RuvoSimulationOptions& o) { o.frictionType = RuvoFrictionType::File; }},
        {"friction grid of another size", Friction_Size_Mismatch,
         [](NestedProject& p, RuvoSimulationOptions& o)
         {
             o.frictionType = RuvoFrictionType::File;
             // The second domain's bathymetry serves as a readable grid whose size differs from
             // the first domain's, so the run gets past opening the file and fails on the size.
             o.frictionFileName = p.domains[1].bathyPath;
         }},
        {"flux x without flux y", Flux_Mismatch,
         [](NestedProject& p, RuvoSimulationOptions&) { p.faults[0].fluxX = p.faults[0].eta; }},
        {"source of another size", Source_Size_Mismatch,
         [](NestedProject& p, RuvoSimulationOptions&) { p.faults[0].eta = p.domains[1].bathyPath; }},
        {"missing bathymetry", File_Not_Open,
         [](NestedProject& p, RuvoSimulationOptions&)
         { p.domains[1].bathyPath = p.temp.Path() + "missing.grd"; }},
        {"gauge outside its grid", Gauges_Out_Of_Bounds,
         [](NestedProject& p, RuvoSimulationOptions&)
         { std::ofstream(p.domains[1].gaugePath, std::ios::app) << "FAR 5.0 5.0\n"; }},
        {"series in place of a source", OK,
         [](NestedProject& p, RuvoSimulationOptions& o)
         {
             // Clearing the faults alone gives No_Source_Input, as an earlier row shows. The
             // series switched on below is what makes this run valid.
             p.faults.clear();
             o.periodicInputOn = true;
             o.timeEtaFileName = p.temp.Path() + "series.txt";
             std::ofstream(o.timeEtaFileName) << "0 0 0 0\n10 1 0 0\n";
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new project for each case keeps one case's change, such as cleared domains or an extra
        // gauge line, from reaching the next.
        NestedProject project;
        RuvoSimulationOptions options = BaseOptions(1.0f, 3);
        // The change has to come before the run: it edits the vectors whose addresses the engine
        // gets, and the files that the run reads.
        c.change(project, options);
        RuvoSimulatorGPU engine(&project.domains, &project.faults);
        // EXPECT rather than ASSERT lets the remaining cases run after a wrong code.
        EXPECT_EQ(RunToEnd(engine, options), c.expected);
    }
}

TEST(EngineRun, NestedProjectWritesEverySnapshotHistorySummaryAndEndOfRunGrid)
{
    NestedProject project;
    // 20 steps of 1 s after the initial state give 21 states, at 0 to 20 s. The file numbers and
    // line counts below follow from this.
    RuvoSimulationOptions options = BaseOptions(1.0f, 20);
    options.fileInterval = 10.0f;
    options.outputFlux = true;
    options.fluxInterval = 10.0f;
    options.outputVelocity = true;
    // Twice the interval of the level and flux files, so that a run which wrote velocities at the
    // wrong interval would leave files at 10 s, which the checks below forbid.
    options.velocityInterval = 20.0f;
    options.outputSquareFR = true;
    options.squareFRInterval = 20.0f;
    options.velocityLimit = 20.0f;
    options.flowDepthLimit = 0.001f;
    // The engine comes from the library's factory, so the pointer carries the matching
    // DeleteCudaSimulator instead of a plain delete. It also frees the engine when an ASSERT
    // leaves the test early.
    std::unique_ptr<RuvoSimulatorI, void (*)(RuvoSimulatorI*)> engine(
        CreateCudaSimulator(&project.domains, &project.faults), &DeleteCudaSimulator);
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(RunToEnd(*engine, options), OK);

    for (const RuvoDomain& domain : project.domains)
    {
        SCOPED_TRACE(domain.bathyFolder);
        const std::string& f = domain.bathyFolder;
        for (const char* code : {"t", "mt", "nt"})
        {
            // The number in a file name is the model time in seconds, padded to six digits: an
            // interval of 10 s over 20 s gives 0, 10 and 20.
            for (const char* number : {"000000", "000010", "000020"})
            {
                EXPECT_TRUE(FileExists(BinaryGrid(f + code + number))) << code << number;
            }
        }
        for (const char* code : {"ut", "vt", "curt", "angt"})
        {
            EXPECT_TRUE(FileExists(BinaryGrid(f + code + "000000")));
            EXPECT_TRUE(FileExists(BinaryGrid(f + code + "000020")));
            EXPECT_FALSE(FileExists(BinaryGrid(f + code + "000010")));
        }

        EXPECT_EQ(
            ReadLines(f + "OUT-SUMMARY-INPUT.dat"),
            (std::vector<std::string>{"DT = 1", "Coriolis = DISABLED", "Cartesian = ENABLED",
                                      "Spherical = DISABLED", "Velocity Limit = 20", "FD Limit = 0.001"}));

        // The loop variable is a reference, so comparing addresses tells the parent, which has two
        // gauges, from the child, which has one.
        const bool parent = &domain == &project.domains[0];
        const std::size_t gaugeCount = parent ? 2 : 1;
        // The gauges lie between the nodes of their grid file, which run from
        // its first bounds to its last: P1 at column 19.5 of the parent's 0
        // to 39, where the depth interpolates to 59, P2 at 29.25 (78.5 m).
        const std::string depths = parent ? "P1_59\tP2_78.5\t" : "C1_39.5833\t";
        for (const char* name : RuvoGaugeFiles::HistoryNames())
        {
            SCOPED_TRACE(name);
            const std::vector<std::string> lines = ReadLines(f + name);
            ASSERT_EQ(lines.size(), 1u + 21u); // header, then steps 1 to 21
            EXPECT_EQ(lines[0], "Time\t" + depths);
            EXPECT_EQ(lines[1].substr(0, 2), "0\t");
            EXPECT_EQ(lines[21].substr(0, 3), "20\t");
            for (const std::string& line : lines)
            {
                // The time and each gauge value are followed by a tab, the last one included: 3
                // tabs a line for the parent's two gauges, 2 for the child's one. The header keeps
                // the same count.
                EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), long(gaugeCount + 1));
                EXPECT_EQ(line.back(), '\t');
            }
        }
        const std::vector<std::string> result = ReadLines(f + "OUT-SUMMARY-RESULT.dat");
        ASSERT_EQ(result.size(), 1u + gaugeCount);
        EXPECT_EQ(result[0],
                  "Name of gauge pt.\tDepth of gauge pt.(m)\tXCoord\tYCoord\tArrival time of initial "
                  "wave(min)\tArrival time of max.wave(min)\tMaximum(+)ve amp.(m)\tMaximum(-)ve "
                  "amp.(m)");
        // Name, depth and coordinates are known beforehand, so they are compared as text. The
        // arrival times and amplitudes that follow depend on the run, so for them the tab count
        // below checks just the layout: 8 columns have 7 tabs between them, without the closing
        // tab of the histories.
        const std::string start = parent ? "P1\t59\t0.2\t0.15\t" : "C1\t39.5833\t0.15\t0.12\t";
        EXPECT_EQ(result[1].substr(0, start.size()), start);
        EXPECT_EQ(std::count(result[1].begin(), result[1].end(), '\t'), 7);

        for (const RuvoSummaryGrids::GridName& grid : RuvoSummaryGrids::Names())
        {
            SCOPED_TRACE(grid.name);
            RuvoUtility::RuvoGridProps props;
            const std::vector<float> values = ReadGridValues(BinaryGrid(f + grid.name), &props);
            EXPECT_EQ(props.nx, domain.gridProps.nx);
            EXPECT_EQ(props.ny, domain.gridProps.ny);
            // The extremes below are read through iterators, which an empty grid would not have,
            // so the test has to stop here.
            ASSERT_FALSE(values.empty());
            // The header's range must equal the extremes of the stored values exactly, since both
            // describe the same floats.
            EXPECT_EQ(props.zMin, *std::min_element(values.begin(), values.end()));
            EXPECT_EQ(props.zMax, *std::max_element(values.begin(), values.end()));
        }
    }
    // The hump of 2 m under the gauge P1 arrives at once; the land never floods.
    const std::vector<float> first =
        ReadGridValues(BinaryGrid(project.domains[0].bathyFolder + "OUT-TIME-FIRST-WAVE"));
    // Grids are stored row by row, 40 columns to a row: 15 * 40 + 20 is column 20 of row 15,
    // beside P1. Column 0 of the same row is land, and its -1 stands for no arrival, distinct from
    // an arrival at time 0.
    EXPECT_EQ(first[15 * 40 + 20], 0.0f);
    EXPECT_EQ(first[15 * 40 + 0], -1.0f);
    const std::vector<float> border =
        ReadGridValues(BinaryGrid(project.domains[0].bathyFolder + "OUT-DRY-SEA-BORDER"));
    // A largest value of 0 means that no cell of the border grid is marked with a positive value.
    EXPECT_EQ(*std::max_element(border.begin(), border.end()), 0.0f);
}

namespace
{
// A flat basin that a uniform source lifts as a whole: a uniform level then
// stays exactly as it is, so a snapshot shows what the sources added.
struct FlatBasin
{
    // Declared first and so destroyed last: the folder outlives the domains and sources whose
    // files lie in it.
    TempFolder temp;
    GridSpec shape;
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;

    FlatBasin()
    {
        shape.nx = 18;
        shape.ny = 17;
        domains.push_back(MakeDomain(temp.Sub("basin"), shape, [](int, int) { return 50.0f; }));
    }
    void AddSource(const std::string& name, float level, float time)
    {
        // Sources take the basin's own shape, since a source of another size is refused. The order
        // of the calls is the order of the sources in the run.
        faults.push_back(MakeSource(
            temp.Path() + name, shape, [level](int, int) { return level; }, time));
    }
};

float Uniform(const std::vector<float>& values)
{
    // The values must not be empty, because both iterators are dereferenced. A grid that is not
    // uniform fails the test at the EXPECT, and the function still returns its lowest value; an
    // ASSERT could not be used in a function that returns a float.
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    EXPECT_EQ(*low, *high);
    return *low;
}
} // namespace

TEST(EngineSources, SourcesThatFireInOneStepAddUpAndEachFiresInItsOwnStep)
{
    // The levels 1, 0.25 and 2 and their sums are exact in binary, so the snapshots can be
    // compared without a tolerance: 1 + 0.25 = 1.25 after step 0, and 1.25 + 2 = 3.25 after step
    // 3.
    FlatBasin basin;
    const float dt = 1.0f;
    basin.AddSource("first.grd", 1.0f, 0.0f);
    basin.AddSource("second.grd", 0.25f, 0.0f);
    basin.AddSource("later.grd", 2.0f, 3.0f * dt); // fires in step 3, not step 2
    RuvoSimulationOptions options = BaseOptions(dt, 6);
    // One snapshot a step, so that the state just before the late source and the one just after it
    // can both be read.
    options.fileInterval = dt;
    RuvoSimulatorGPU engine(&basin.domains, &basin.faults);
    testing::internal::CaptureStdout();
    ASSERT_EQ(RunToEnd(engine, options), OK);
    const std::string log = testing::internal::GetCapturedStdout();
    // The log counts sources from 0 in the order they were added: #1 is second.grd, which shares
    // step 0 with first.grd, and #2 is later.grd.
    EXPECT_NE(log.find("Applying Source#1 on step 0...\n"), std::string::npos);
    EXPECT_NE(log.find("Applying Source#2 on step 3...\n"), std::string::npos);
    // Snapshot "t00000k" holds the state that step k made.
    EXPECT_EQ(Uniform(LevelAt(basin.domains[0], 0)), 1.25f);
    EXPECT_EQ(Uniform(LevelAt(basin.domains[0], 2)), 1.25f);
    EXPECT_EQ(Uniform(LevelAt(basin.domains[0], 3)), 3.25f);
}

TEST(EngineGauges, HistoriesSampleEveryGaugeIntervalAtTheTimeOfTheSampledState)
{
    FlatBasin basin;
    basin.AddSource("lift.grd", 0.5f, 0.0f);
    RuvoSimulationOptions options = BaseOptions(0.1f, 25);
    // The interval counts steps, not seconds: 10 steps of 0.1 s put the samples 1 s apart.
    options.gaugeInterval = 10;
    options.start = 1.0f; // minutes
    // 2.5 s is 25 steps of 0.1 s, written in minutes like the start. The start of 1 minute makes
    // the first time 60 s, and the samples 10 and 20 steps later give 61 and 62; the next would
    // fall after the end.
    options.end = options.start + 2.5f / 60.0f;
    RuvoSimulatorGPU engine(&basin.domains, &basin.faults);
    ASSERT_EQ(RunToEnd(engine, options), OK);
    // No gauge file: only the times, each line ending with a tab; steps 1, 11, 21.
    EXPECT_EQ(ReadLines(basin.domains[0].bathyFolder + "OUT-TIME-HISTORIES_ETA.dat"),
              (std::vector<std::string>{"Time\t", "60\t", "61\t", "62\t"}));
    // Without gauges the summary still has its header line.
    EXPECT_EQ(ReadLines(basin.domains[0].bathyFolder + "OUT-SUMMARY-RESULT.dat").size(), 1u);
}

TEST(EnginePhysics, LakeAtRestStaysExactlyAtRest)
{
    // Blocks of these small grids run faster on the launching thread alone.
    ScopedDeviceSettings oneThread;
    ScopedDeviceSettings::SetHostThreads(1);
    for (RuvoDomainEquationType equation :
         {RuvoDomainEquationType::NL_Cartesian, RuvoDomainEquationType::L_Cartesian,
          RuvoDomainEquationType::NL_Spherical, RuvoDomainEquationType::L_Spherical})
    {
        SCOPED_TRACE(RuvoUtility::EquationToString(equation));
        TempFolder temp;
        GridSpec shape;
        shape.nx = 33;
        shape.ny = 21;
        shape.step = 0.01;
        shape.yMin = 30.0;
        shape.equation = equation;
        // A sloping bed with an island and a dry shore.
        std::vector<RuvoDomain> domains = {MakeDomain(temp.Sub("lake"), shape,
                                                      [](int i, int j)
                                                      {
                                                          // The island covers columns 14 to 18 and rows 8 to
                                                          // 12, 3 m above the water. The slope leaves 1 m of
                                                          // water at column 26 and is at -0.5 m in column 27,
                                                          // so columns 27 to 32 are the dry shore. Both kinds
                                                          // of wet and dry edge must create no flow.
                                                          const bool island =
                                                              std::abs(i - 16) < 3 && std::abs(j - 10) < 3;
                                                          return island ? -3.0f : 40.0f - 1.5f * float(i);
                                                      })};
        // A source that lifts nothing: a run without any source would be refused with
        // No_Source_Input.
        std::vector<RuvoFaultInput> faults = {MakeSource(
            temp.Path() + "flat.grd", shape, [](int, int) { return 0.0f; }, 0.0f)};
        // 200 steps of 2 s end at 400 s, the time of the last snapshot and the one checked below.
        RuvoSimulationOptions options = BaseOptions(2.0f, 200);
        options.frictionConstant = 0.025f;
        options.fileInterval = 400.0f;
        options.outputFlux = true;
        options.fluxInterval = 400.0f;
        RuvoSimulatorGPU engine(&domains, &faults);
        ASSERT_EQ(RunToEnd(engine, options), OK);
        const std::string& f = domains[0].bathyFolder;
        for (const char* code : {"t", "mt", "nt"})
        {
            const std::vector<float> values = ReadGridValues(BinaryGrid(f + code + "000400"));
            for (std::size_t k = 0; k < values.size(); ++k)
            {
                // The comparison is exact on purpose, since even a rounding residue in level or
                // flux would mean that the lake moves. ASSERT stops at the first such cell instead
                // of reporting hundreds.
                ASSERT_EQ(values[k], 0.0f) << code << " cell " << k;
            }
        }
    }
}

namespace
{
// Peak of a sampled pulse, by a parabola through the largest sample and its neighbours.
double PeakPosition(const std::vector<float>& row, std::size_t from)
{
    // The caller's from must be at least 1 and have a sample after it, because the fit reads k - 1
    // and k + 1; the loop stops one short of the end for the same reason. Of equal samples the
    // first is kept.
    std::size_t k = from;
    for (std::size_t i = from; i + 1 < row.size(); ++i)
    {
        if (row[i] > row[k])
        {
            k = i;
        }
    }
    const double a = row[k - 1];
    const double b = row[k];
    const double c = row[k + 1];
    // The vertex of the parabola through the three samples, as an offset from k. For samples 1, 3
    // and 2 it is 0.5 * (1 - 2) / (1 - 6 + 2), about 0.17, so the peak leans towards the larger
    // neighbour. Without this the position would be known to whole cells only.
    return double(k) + 0.5 * (a - c) / (a - 2.0 * b + c);
}
} // namespace

TEST(EnginePhysics, PlaneWaveFrontMovesAtTheShallowWaterSpeed)
{
    ScopedDeviceSettings oneThread;
    ScopedDeviceSettings::SetHostThreads(1);
    struct Case
    {
        float depth;
        double dxMeters;
    };
    // Two depths with different cell sizes, so that a speed right by chance for one pair does not
    // pass.
    for (const Case& c : {Case{100.0f, 1000.0}, Case{2000.0f, 5000.0}})
    {
        SCOPED_TRACE(c.depth);
        TempFolder temp;
        GridSpec shape;
        shape.nx = 260;
        shape.ny = 5;
        shape.dxMeters = c.dxMeters;
        shape.equation = RuvoDomainEquationType::L_Cartesian;
        // Land rows on both sides make walls, so that the wave stays plane.
        std::vector<RuvoDomain> domains = {MakeDomain(
            temp.Sub("channel"), shape, [&](int, int j) { return j == 0 || j == 4 ? -50.0f : c.depth; })};
        // The hump at column 80 splits into two pulses that run apart. At 100 m depth each covers
        // about 66 cells of 1 km in 2100 s, so they reach about columns 14 and 146 and neither
        // peak meets an end of the 260 columns.
        std::vector<RuvoFaultInput> faults = {MakeSource(
            temp.Path() + "hump.grd", shape, [](int i, int) { return Gaussian(i - 80, 0, 6.0, 0.1); }, 0.0f)};
        RuvoSimulationOptions options = BaseOptions(10.0f, 210);
        // Both times read below, 900 s and 2100 s, are multiples of 300 s, and 210 steps of 10 s
        // end at the second.
        options.fileInterval = 300.0f;
        options.gaugeInterval = 1000;
        RuvoSimulatorGPU engine(&domains, &faults);
        ASSERT_EQ(RunToEnd(engine, options), OK);
        const auto middleRow = [&](unsigned seconds)
        {
            const std::vector<float> level = LevelAt(domains[0], seconds);
            // Row 2 lies midway between the land rows 0 and 4. With 260 columns it is the elements
            // 520 to 779.
            return std::vector<float>(level.begin() + 2 * shape.nx, level.begin() + 3 * shape.nx);
        };
        // Searching from column 85 leaves out the pulse that runs towards column 0, which may be
        // just as high.
        const double x1 = PeakPosition(middleRow(900), 85) * c.dxMeters;
        const double x2 = PeakPosition(middleRow(2100), 85) * c.dxMeters;
        // Taking the difference of two positions, 1200 s apart, removes the hump's starting place
        // and the time the pulses need to separate.
        const double speed = (x2 - x1) / 1200.0;
        const double expected = std::sqrt(9.80665 * c.depth);
        std::printf("front speed %.3f m/s, sqrt(g h) %.3f m/s\n", speed, expected);
        EXPECT_NEAR(speed / expected, 1.0, 0.01) << speed << " m/s against " << expected;
    }
}

TEST(EngineCrossCheck, WaterLevelAfter200StepsMatchesTheCpuEngine)
{
    ScopedDeviceSettings oneThread;
    ScopedDeviceSettings::SetHostThreads(1);
    NestedProject project(false);
    RuvoSimulationOptions options = BaseOptions(1.0f, 200);
    options.frictionConstant = 0.02f;
    options.fileInterval = 200.0f;
    {
        // The engine lives in its own block, so it is gone before the CPU engine starts on the
        // same project.
        RuvoSimulatorGPU gpu(&project.domains, &project.faults);
        ASSERT_EQ(RunToEnd(gpu, options), OK);
    }
    // Read before the CPU run, which writes its snapshot of 200 s to the same folder under the
    // same name. Read later, the test would compare the CPU engine with itself.
    const std::vector<float> gpuLevel = LevelAt(project.domains[0], 200);
    {
        RuvoSimulatorCPU cpu(&project.domains, &project.faults);
        // The remaining options stay as the GPU run had them, so both engines solve the same
        // problem.
        options.simulator = RuvoSimulatorType::CPU_Simulator;
        options.threads = 2;
        ASSERT_EQ(RunToEnd(cpu, options), OK);
    }
    const std::vector<float> cpuLevel = LevelAt(project.domains[0], 200);
    // The loop below indexes both grids by the size of the first.
    ASSERT_EQ(gpuLevel.size(), cpuLevel.size());
    float largest = 0.0f;
    float difference = 0.0f;
    for (std::size_t k = 0; k < gpuLevel.size(); ++k)
    {
        largest = std::max(largest, std::fabs(cpuLevel[k]));
        difference = std::max(difference, std::fabs(gpuLevel[k] - cpuLevel[k]));
    }
    // The tolerance is relative to the largest CPU level, so a wave must be there for it to mean
    // anything. A largest level of 0.5 m, for example, allows a difference of 0.00005 m.
    ASSERT_GT(largest, 0.01f);
    // Both evaluate the same formulas in single precision; only the order
    // of a few operations differs.
    std::printf("largest level %g m, largest difference %g m\n", double(largest), double(difference));
    EXPECT_LT(difference, 1e-4f * largest) << "largest " << largest;
}

// A run's thread count bounds the threads that run the emulated device's
// blocks as well; 0 leaves them as they were.
TEST(EngineRun, ThreadCountBoundsTheEmulatedDevice)
{
    // Declared outside the loop, so that the setting made by the first run is still there for the
    // second.
    ScopedDeviceSettings restore;
    // The order matters: the run with 3 sets the count, and the run with 0 must then leave it at
    // 3. The other way round, the first check would see whatever count was set before the test.
    for (const int threads : {3, 0})
    {
        NestedProject project;
        RuvoSimulationOptions options = BaseOptions(1.0f, 3);
        options.threads = threads;
        RuvoSimulatorGPU engine(&project.domains, &project.faults);
        EXPECT_EQ(RunToEnd(engine, options), OK);
        EXPECT_EQ(RuvoHost::GetDeviceSettings().hostThreads, 3u) << "after a run with " << threads;
    }
}

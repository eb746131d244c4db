// A two-level nested project run end to end by the headless run driver on each
// engine, as a user runs it: from a project file, in its own process.
#include "RuvoHeader.h"
#include "RuvoProject.h"
#include "RuvoRunDriverProcess.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kNodes = 31;
constexpr double kParentStep = 1.0 / 60.0; // degrees; the child's is a third of it
constexpr double kChildCorner = 9 * kParentStep;

void WriteSurferText(const std::string& path, double lo, double step,
                     const std::function<double(int, int)>& z)
{
    std::ostringstream values;
    double zMin = 1e30, zMax = -1e30;
    for (int j = 0; j < kNodes; ++j)
    {
        for (int i = 0; i < kNodes; ++i)
        {
            const double v = z(i, j);
            zMin = std::min(zMin, v);
            zMax = std::max(zMax, v);
            values << v << (i + 1 < kNodes ? " " : "\n");
        }
    }
    const double hi = lo + (kNodes - 1) * step;
    std::ofstream(path) << "DSAA\n"
                        << kNodes << " " << kNodes << "\n"
                        << lo << " " << hi << "\n"
                        << lo << " " << hi << "\n"
                        << zMin << " " << zMax << "\n"
                        << values.str();
}

// A hump in the parent over a flat 100 m sea; one gauge inside the child.
std::string WriteNestedProject(const std::string& folder,
                               const std::function<void(RuvoSimulationOptions&)>& change = {})
{
    std::vector<RuvoDomain> domains;
    for (int level = 0; level < 2; ++level)
    {
        const std::string sub = folder + "d" + std::to_string(level) + "/";
        fs::create_directories(sub);
        const double step = level == 0 ? kParentStep : kParentStep / 3.0;
        const double lo = level == 0 ? 0.0 : kChildCorner;
        WriteSurferText(sub + "bathy.grd", lo, step, [](int, int) { return 100.0; });
        std::ofstream(sub + "gauges.txt")
            << "g1 " << kChildCorner + 5 * kParentStep << " " << kChildCorner + 5 * kParentStep << "\n";
        RuvoDomain d(sub + "bathy.grd", sub + "gauges.txt");
        d.SetEquation(RuvoDomainEquationType::NL_Spherical);
        domains.push_back(d);
    }
    WriteSurferText(folder + "eta.grd", 0.0, kParentStep,
                    [](int i, int j)
                    { return 0.5 * std::exp(-((i - 12) * (i - 12) + (j - 12) * (j - 12)) / 8.0); });
    std::vector<RuvoFaultInput> faults = {{folder + "eta.grd", "", "", 0.0f}};
    RuvoSimulationOptions options = RuvoUtility::MakeDefaultOptions();
    options.dt = 5.0f;
    options.end = 2.0f;
    options.threads = 1;
    options.frictionConstant = 0.0f;
    if (change)
    {
        change(options);
    }
    const std::string path = folder + "nested.marev";
    EXPECT_EQ(RuvoUtility::WriteProject(domains, faults, options, path), 0);
    return path;
}

RuvoDriverResult RunDriver(const std::string& arguments)
{
    return RunDriverProcess(RUVO_MAREVANE_RUN, arguments);
}

struct EngineCase
{
    const char* engine;
    std::vector<const char*> filesInEachDomain;
};

class NestedRun : public ::testing::TestWithParam<EngineCase>
{
protected:
    void SetUp() override
    {
        tempFolder.emplace("marevane_run_");
        ASSERT_TRUE(tempFolder->Made());
        folder = tempFolder->Dir();
    }
    void TearDown() override { tempFolder.reset(); }
    std::optional<RuvoTestFolder> tempFolder;
    std::string folder;
};

TEST_P(NestedRun, RunsToItsEndAndWritesIntoEachDomainsFolder)
{
    const EngineCase& c = GetParam();
    const RuvoDriverResult r = RunDriver(WriteNestedProject(folder) + " --engine " + c.engine);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("init result: 0 (OK)"), std::string::npos) << r.output;
    EXPECT_EQ(LastLine(r.output).rfind("cell-updates/s: ", 0), 0u) << r.output;
    for (const char* domain : {"d0/", "d1/"})
    {
        for (const char* name : c.filesInEachDomain)
        {
            EXPECT_TRUE(fs::is_regular_file(folder + domain + name)) << domain << name << "\n" << r.output;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, NestedRun,
    ::testing::Values(EngineCase{"cpu", {"t000000_bin.grd", "t000060_bin.grd", "t000120_bin.grd"}},
                      EngineCase{"gpu",
                                 {"t000060_bin.grd", "OUT-SUMMARY-INPUT.dat", "OUT-SUMMARY-RESULT.dat",
                                  "OUT-ETA-MAX_bin.grd"}},
                      EngineCase{
                          "legacy",
                          {"OUT-SUMMARY-INPUT.dat", "OUT-SUMMARY-RESULT.dat", "OUT-TIME-HISTORIES_ETA.dat"}}),
    [](const ::testing::TestParamInfo<EngineCase>& param) { return std::string(param.param.engine); });
// A run that cannot write its first minute's water level ends there on
// every engine, with status 70 and the file named; it is never reported as
// a completed run.
TEST(MarevaneRun, ARunThatCannotWriteAFileEndsWithItsOwnStatus)
{
    for (const char* engine : {"cpu", "gpu", "legacy"})
    {
        SCOPED_TRACE(engine);
        RuvoTestFolder folder("marevane_run_");
        const std::string project = WriteNestedProject(folder.Dir());
        // A folder in the file's place: no write replaces it, whoever runs the test.
        const std::string blocked = folder.Dir() + "d0/t000060_bin.grd";
        ASSERT_TRUE(fs::create_directory(blocked));
        const RuvoDriverResult r = RunDriver(project + " --engine " + engine);
        EXPECT_EQ(r.status, 70) << r.output;
        EXPECT_NE(r.output.find("the run ended early: cannot write " + blocked), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("cell-updates/s"), std::string::npos) << r.output;
    }
}

// A run whose end is not after its start is refused before any engine
// starts, with the two times in the message.
TEST(MarevaneRun, RefusesARunThatDoesNotEndAfterItStarts)
{
    RuvoTestFolder folder("marevane_run_");
    for (const float end : {1.0f, 0.5f})
    {
        SCOPED_TRACE(end);
        const std::string project = WriteNestedProject(folder.Dir(),
                                                       [end](RuvoSimulationOptions& o)
                                                       {
                                                           o.start = 1.0f;
                                                           o.end = end;
                                                       });
        const RuvoDriverResult r = RunDriver(project + " --engine cpu");
        EXPECT_EQ(r.status, 65) << r.output;
        EXPECT_NE(r.output.find("not after its start at 1 min"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("init result"), std::string::npos) << "no engine started\n" << r.output;
    }
}

// The init result comes before the run, and each progress line tells the
// simulated time, the wall time so far and the time still to go.
TEST(MarevaneRun, ReportsTheInitResultFirstThenTimedProgress)
{
    RuvoTestFolder folder("marevane_run_");
    const RuvoDriverResult r = RunDriver(WriteNestedProject(folder.Dir()) + " --engine cpu --threads 2");
    ASSERT_EQ(r.status, 0) << r.output;
    const std::size_t init = r.output.find("init result: 0 (OK)");
    const std::size_t first = r.output.find("step 0 of 24: model time 0:00:00, ");
    ASSERT_NE(init, std::string::npos) << r.output;
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_LT(init, first) << r.output;
    const std::size_t later = r.output.find("step 12 of 24: model time 0:01:00, ");
    ASSERT_NE(later, std::string::npos) << r.output;
    const std::string line = r.output.substr(later, r.output.find('\n', later) - later);
    EXPECT_NE(line.find(" s elapsed, about "), std::string::npos) << line;
    EXPECT_NE(line.find(" s to go (ends at "), std::string::npos) << line;
}
// The rate counts the steps computed: with the variable step the second
// engine's calls skip step numbers, each call still one step.
TEST(MarevaneRun, CountsTheStepsComputedNotTheStepNumbersPassed)
{
    auto stepsOf = [](const RuvoDriverResult& r)
    {
        const std::size_t at = r.output.find("\nsteps: ");
        return at == std::string::npos ? -1 : std::atoi(r.output.c_str() + at + 8);
    };
    RuvoTestFolder fixed("marevane_run_");
    const RuvoDriverResult plain = RunDriver(WriteNestedProject(fixed.Dir()) + " --engine legacy");
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(stepsOf(plain), 26) << "steps 0 to 25\n" << plain.output;

    RuvoTestFolder variable("marevane_run_");
    const std::string project =
        WriteNestedProject(variable.Dir(), [](RuvoSimulationOptions& o) { o.varDt = true; });
    const RuvoDriverResult strided = RunDriver(project + " --engine legacy");
    ASSERT_EQ(strided.status, 0) << strided.output;
    const int steps = stepsOf(strided);
    EXPECT_GT(steps, 0) << strided.output;
    EXPECT_LT(steps, 26) << strided.output;
}
} // namespace

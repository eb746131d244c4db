// The headless run driver on a small project written by the project writer.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "RuvoProject.h"
#include "RuvoRunDriverProcess.h"

#include <string>

namespace
{
RuvoDriverResult RunDriver(const std::string& arguments)
{
    return RunDriverProcess(RUVO_MAREVANE_RUN, arguments);
}

std::string WriteProjectFile(TestProject& p)
{
    const std::string path = p.folder + "run.marev";
    // EXPECT rather than ASSERT: a fatal assertion needs a function returning void. A failed write
    // is recorded as a failure, and the driver still runs on the returned path.
    EXPECT_EQ(RuvoUtility::WriteProject(p.domains, p.faults, p.options, path), 0);
    return path;
}

TEST(RunDriver, RunsAProjectAndEndsWithItsSpeed)
{
    TestProject p;
    p.options.threads = 4;
    p.options.end = 0.5f;
    const RuvoDriverResult r = RunDriver(WriteProjectFile(p) + " --engine cpu --threads 1");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("init result: 0 (OK)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("steps: 32"), std::string::npos) << r.output;
    // rfind with start position 0 can match only at index 0, so this asks whether the last line
    // begins with the label, whatever speed follows.
    EXPECT_EQ(LastLine(r.output).rfind("cell-updates/s: ", 0), 0u) << r.output;
}

TEST(RunDriver, ExitsWithTheCodeOfARefusedRun)
{
    TestProject p;
    p.options.saveType = RuvoSaveFileType::NetCDF;
    const RuvoDriverResult r = RunDriver(WriteProjectFile(p) + " --threads 1");
    // The refusal has to reach the caller twice with the same number: as the exit status here and
    // in the printed init result below.
    EXPECT_EQ(r.status, 23) << r.output;
    EXPECT_NE(r.output.find("init result: 23"), std::string::npos) << r.output;
}

TEST(RunDriver, RefusesABadCommandLineAndAMissingProject)
{
    // No test here writes p.marev, so 64 rather than the 2 expected below for a missing project
    // shows that bad options are reported ahead of the missing file.
    EXPECT_EQ(RunDriver("").status, 64);
    EXPECT_EQ(RunDriver("p.marev --threads many").status, 64);
    EXPECT_EQ(RunDriver("p.marev --engine quantum").status, 64);
    TestProject p;
    EXPECT_EQ(RunDriver(p.folder + "none.marev").status, 2);
}
} // namespace

// The headless run driver on a small project written by the project writer.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "RuvoProject.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace
{
struct DriverResult
{
    int status = -1;
    std::string output;
};

DriverResult RunDriver(const std::string& arguments)
{
    DriverResult result;
    const std::string command = std::string(RUVO_MAREVANE_RUN) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        return result;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    {
        result.output += buffer;
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string LastLine(const std::string& text)
{
    const std::size_t end = text.find_last_not_of('\n');
    const std::size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

std::string WriteProjectFile(TestProject& p)
{
    const std::string path = p.folder + "run.marev";
    EXPECT_EQ(RuvoUtility::WriteProject(p.domains, p.faults, p.options, path), 0);
    return path;
}

TEST(RunDriver, RunsAProjectAndEndsWithItsSpeed)
{
    TestProject p;
    p.options.threads = 4;
    p.options.end = 0.5f;
    const DriverResult r = RunDriver(WriteProjectFile(p) + " --engine cpu --threads 1");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("init result: 0 (OK)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("steps: 32"), std::string::npos) << r.output;
    EXPECT_EQ(LastLine(r.output).rfind("cell-updates/s: ", 0), 0u) << r.output;
}

TEST(RunDriver, ExitsWithTheCodeOfARefusedRun)
{
    TestProject p;
    p.options.saveType = RuvoSaveFileType::NetCDF;
    const DriverResult r = RunDriver(WriteProjectFile(p) + " --threads 1");
    EXPECT_EQ(r.status, 23) << r.output;
    EXPECT_NE(r.output.find("init result: 23"), std::string::npos) << r.output;
}

TEST(RunDriver, RefusesABadCommandLineAndAMissingProject)
{
    EXPECT_EQ(RunDriver("").status, 64);
    EXPECT_EQ(RunDriver("p.marev --threads many").status, 64);
    EXPECT_EQ(RunDriver("p.marev --engine quantum").status, 64);
    TestProject p;
    EXPECT_EQ(RunDriver(p.folder + "none.marev").status, 2);
}
} // namespace

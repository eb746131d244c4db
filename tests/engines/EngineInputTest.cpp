// Inputs that every engine refuses alike, with the file and the reason on
// standard error.
#include "EngineRunSupport.h"
#include "RuvoTestFolder.h"

namespace
{
class EngineInput : public ::testing::TestWithParam<EngineEntry>
{
protected:
    struct Refusal
    {
        int code;
        std::string errors; // what the engine wrote on standard error
    };

    // A short run of the project on the engine under test.
    Refusal Run(std::vector<RuvoDomain>& domains, std::vector<RuvoFaultInput> faults)
    {
        RuvoSimulationOptions o = RuvoUtility::MakeDefaultOptions();
        o.dt = 0.5f;
        o.end = 0.1f;
        EngineRun run(GetParam(), domains, faults);
        ::testing::internal::CaptureStderr();
        const RunResult r = run.Run(o);
        return Refusal{r.initResult, ::testing::internal::GetCapturedStderr()};
    }
};

// A source laid on a grid that is not the outermost domain's would be placed
// by index on cells it does not describe.
TEST_P(EngineInput, SourceOfAnotherSizeIsRefusedNamingTheFile)
{
    RuvoTestFolder folder("ruvo_input_");
    const std::string bathy =
        WriteEngineGrid(folder.Path("bathy"), 20, 16, 140.0, 30.0, 0.01, [](int, int) { return 100.0f; });
    const std::string level =
        WriteEngineGrid(folder.Path("level"), 19, 16, 140.0, 30.0, 0.01, [](int, int) { return 0.0f; });
    std::vector<RuvoDomain> domains;
    domains.emplace_back(bathy);
    const Refusal r = Run(domains, {{level, "", "", 0.0f}});
    EXPECT_EQ(r.code, Source_Size_Mismatch);
    EXPECT_NE(r.errors.find("Cannot read " + level +
                            ": a source grid has 19 x 16 nodes and must have the 20 x 16 "
                            "of the outermost domain"),
              std::string::npos)
        << r.errors;
}

// Every output of a domain goes into its bathymetry's folder under the same
// names: two domains in one folder would overwrite each other's results.
TEST_P(EngineInput, TwoDomainsInOneFolderAreRefused)
{
    RuvoTestFolder folder("ruvo_input_");
    const std::string outer =
        WriteEngineGrid(folder.Path("outer"), 21, 16, 140.0, 30.0, 0.03, [](int, int) { return 100.0f; });
    const std::string inner =
        WriteEngineGrid(folder.Path("inner"), 16, 13, 140.09, 30.06, 0.01, [](int, int) { return 100.0f; });
    const std::string level =
        WriteEngineGrid(folder.Path("level"), 21, 16, 140.0, 30.0, 0.03, [](int, int) { return 0.0f; });
    std::vector<RuvoDomain> domains;
    domains.emplace_back(outer);
    domains.emplace_back(inner);
    const Refusal r = Run(domains, {{level, "", "", 0.0f}});
    EXPECT_EQ(r.code, Domains_Not_Descending);
    EXPECT_NE(r.errors.find("domains 0 and 1 lie in the same folder " + domains[0].bathyFolder),
              std::string::npos)
        << r.errors;
}

INSTANTIATE_TEST_SUITE_P(AllEngines, EngineInput, ::testing::ValuesIn(AllEngines()), EngineName);
} // namespace

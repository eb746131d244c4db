// One rule for the time-series boundary input on every engine: a run that
// asks for it is refused when no file is named (6), when the file cannot be
// opened (2) or when a line of it is malformed (24), before anything runs;
// with a well-formed file the run goes to its end.
#include "EngineRunSupport.h"

namespace
{
struct SeriesCase
{
    const char* name;
    const char* file; // nullptr: no file named; "": a file that does not exist
    int expected;
};

const SeriesCase kSeriesCases[] = {
    {"no file named", nullptr, No_Series_File},
    {"file missing", "", File_Not_Open},
    {"malformed line", "0 0 0 0\n10 1 two 3\n", Corrupted_Grid},
    {"line of three numbers", "0 0 0 0\n10 1 2\n", Corrupted_Grid},
    {"well formed", "0 0 0 0\n\n10 0.1 0 0\r\n600 0.1 0 0\n", OK},
};

class SeriesRule : public ::testing::TestWithParam<EngineEntry>
{
};

TEST_P(SeriesRule, RefusesABrokenSeriesAndRunsAGoodOne)
{
    for (const SeriesCase& c : kSeriesCases)
    {
        SCOPED_TRACE(c.name);
        SmallProject p;
        p.options.periodicInputOn = true;
        p.options.periodicEtaFrom = 2;
        p.options.periodicEtaTo = 3;
        if (c.file != nullptr)
        {
            p.options.timeEtaFileName =
                *c.file == '\0' ? p.folder.Path("missing.txt") : p.WriteText("series.txt", c.file);
        }
        EngineRun run(GetParam(), p.domains, p.faults);
        const RunResult r = run.Run(p.options);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.initResult, c.expected);
        EXPECT_EQ(r.finalized, c.expected == OK) << "a refused run never steps";
    }
}

INSTANTIATE_TEST_SUITE_P(AllEngines, SeriesRule, ::testing::ValuesIn(AllEngines()), EngineName);
} // namespace

/*
 * The gauge output has two stages, and these tests cover both. WriteGaugeHistories appends one row
 * per call to a set of text files, one file per quantity, and WriteGaugeResults later condenses
 * the water level history into a summary of arrival times and extremes. The first fixture builds a
 * record with two gauges whose values can be worked out by hand. The second writes a history file
 * itself, so the summary is tested without the first stage. Both stages report failures through
 * their return value, and unwritable files also on standard error.
 */
#include "MorvikOutputTestSupport.h"
#include "RuvoMorvikGaugeOutput.h"

#include <string>
#include <vector>

namespace
{
using RuvoMorvik::WriteGaugeHistories;
using RuvoMorvik::WriteGaugeResults;

// The fixture sets water level and fluxes only in the kNext level and total depth only in kCur.
// The other level stays zero, so a history that read the wrong one would show zeros for gauge A.
constexpr int kNext = RuvoMorvikDomain::kNext;
constexpr int kCur = RuvoMorvikDomain::kCur;

// The full set of histories with the sediment analysis on. A new history has to be added here and
// to the table of expected rows, and the file counts in the tests change with it.
const char* const kHistoryNames[] = {
    "OUT-TIME-HISTORIES_ETA.dat",
    "OUT-TIME-HISTORIES_V.dat",
    "OUT-TIME-HISTORIES_U.dat",
    "OUT-TIME-HISTORIES_CUR.dat",
    "OUT-TIME-HISTORIES_FR2.dat",
    "OUT-TIME-HISTORIES_FR.dat",
    "OUT-TIME-HISTORIES_M.dat",
    "OUT-TIME-HISTORIES_N.dat",
    "OUT-TIME-HISTORIES-MN-FLUX-ANGLE.dat",
    "OUT-TIME-HISTORIES-MN-FLUX.dat",
    "OUT-TIME-HISTORIES-MN_Momentum_Flux.dat",
    "OUT-TIME-HISTORIES_FLOW-DEPTH.dat",
    "OUT-TIME-HISTORIES_ROUSE.dat",
};

class GaugeHistoryTest : public OutputTempDir
{
protected:
    void SetUp() override
    {
        OutputTempDir::SetUp();
        record = MakeRecord(4, 4, folder);
        // Gauges are given as cell indices, which start at 1: A at [1][1], B at [3][2].
        record.gaugeI = {1, 3};
        record.gaugeJ = {1, 2};
        record.gaugeCount = 2;
        // Gauge A at [1][1]: wet faces.
        record.eta[kNext][1][1] = 0.25f;
        record.fluxM[kNext][1][1] = 1.0f;
        record.fluxN[kNext][1][1] = 2.0f;
        record.depthM[1][1] = 2.0f;
        record.depthN[1][1] = 4.0f;
        record.rouse[1][1] = 0.5f;
        record.totalDepth[kCur][1][1] = 3.0f;
        // Gauge B at [3][2]: its x face is dry, the flow runs due west.
        record.eta[kNext][3][2] = -1.5f;
        // The zero face depth depthM[3][2] left by MakeRecord is what makes this face dry. B's
        // speeds and momentum flux must then come out as 0 and not as a division by zero, while
        // the flux itself is still reported.
        record.fluxM[kNext][3][2] = -3.0f;
        record.depthN[3][2] = 1.0f;
    }

    RuvoSimulationOptions Options(bool sediment) const
    {
        RuvoSimulationOptions o;
        o.sedimentAnalysisOn = sediment;
        return o;
    }

    RuvoMorvikDomain record;
};

// Time in minutes, then each gauge right-aligned in its file's field width;
// a value as wide as its field follows without a blank.
TEST_F(GaugeHistoryTest, EachHistoryGetsOneFixedWidthRowPerGaugeStep)
{
    // The time is passed in seconds and written in minutes: 30 s gives 0.5, with five decimals in
    // the ETA and V files and four in the others.
    ASSERT_TRUE(WriteGaugeHistories(Options(true), record, 30.0));
    struct Case
    {
        const char* file;
        const char* row;
    };
    // For gauge A, U = 1 / 2 and V = 2 / 4, so the speed is sqrt(0.5) = 0.70711. The squared
    // Froude number is 0.5 / (9.81 * 3) = 0.0170, using the total depth of 3. The flux is sqrt(1 +
    // 4) = 2.2361. Its angle is measured clockwise from the positive N direction: atan(1 / 2) =
    // 26.5651 degrees for A, and 270 for B, whose flux is (-3, 0). The momentum flux 1.1180
    // matches the length of the vector (1 * 1 / 2, 2 * 2 / 4).
    const Case cases[] = {
        {"OUT-TIME-HISTORIES_ETA.dat", "0.50000        0.2500     -1.5000"},
        {"OUT-TIME-HISTORIES_V.dat", "0.50000    0.5000    0.0000"},
        {"OUT-TIME-HISTORIES_U.dat", "0.5000    0.5000    0.0000"},
        {"OUT-TIME-HISTORIES_CUR.dat", "0.5000     0.70711     0.00000"},
        {"OUT-TIME-HISTORIES_FR2.dat", "0.5000      0.0170      0.0000"},
        {"OUT-TIME-HISTORIES_FR.dat", "0.5000      0.1304    0.0000"},
        {"OUT-TIME-HISTORIES_M.dat", "0.5000      1.0000     -3.0000"},
        {"OUT-TIME-HISTORIES_N.dat", "0.5000      2.0000      0.0000"},
        {"OUT-TIME-HISTORIES-MN-FLUX-ANGLE.dat", "0.5000     26.5651    270.0000"},
        {"OUT-TIME-HISTORIES-MN-FLUX.dat", "0.5000      2.2361      3.0000"},
        {"OUT-TIME-HISTORIES-MN_Momentum_Flux.dat", "0.5000      1.1180      0.0000"},
        {"OUT-TIME-HISTORIES_FLOW-DEPTH.dat", "0.5000      3.0000      0.0000"},
        {"OUT-TIME-HISTORIES_ROUSE.dat", "0.5000      0.5000      0.0000"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(ReadFile(Path(c.file)), std::string(c.row) + "\n");
    }
    EXPECT_EQ(Files().size(), std::size(cases));
}

TEST_F(GaugeHistoryTest, RowsFollowTheHeaderAtTheTimesOfTheGaugeSteps)
{
    const std::string header = "Time A_5.000 B_2.000 \n";
    // The header exists before the first step, so the writer must append to the file; opening it
    // anew would lose this line.
    WriteText("OUT-TIME-HISTORIES_ETA.dat", header);
    // Every 10 steps of 0.5 s: t = 0, 5 and 10 s.
    for (const double t : {0.0, 5.0, 10.0})
    {
        ASSERT_TRUE(WriteGaugeHistories(Options(false), record, t));
    }
    const std::vector<std::string> lines = Lines(ReadFile(Path("OUT-TIME-HISTORIES_ETA.dat")));
    // One header and three rows, so each call adds exactly one line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\n", header);
    EXPECT_EQ(lines[1].substr(0, 7), "0.00000");
    // 5 s / 60 = 0.08333 min, and 10 s gives 0.16667 below.
    EXPECT_EQ(lines[2].substr(0, 7), "0.08333");
    EXPECT_EQ(lines[3].substr(0, 7), "0.16667");
}

TEST_F(GaugeHistoryTest, TheRouseHistoryIsWrittenOnlyWithTheSedimentAnalysis)
{
    ASSERT_TRUE(WriteGaugeHistories(Options(false), record, 0.0));
    EXPECT_FALSE(Exists("OUT-TIME-HISTORIES_ROUSE.dat"));
    // The thirteen histories less the Rouse one.
    EXPECT_EQ(Files().size(), 12u);
}

TEST_F(GaugeHistoryTest, ADomainWithoutGaugesGetsAnEmptyLinePerStepInEveryHistory)
{
    // The index lists still hold two gauges, so the count alone decides how many columns are
    // written.
    record.gaugeCount = 0;
    ASSERT_TRUE(WriteGaugeHistories(Options(true), record, 0.0));
    ASSERT_TRUE(WriteGaugeHistories(Options(true), record, 60.0));
    std::vector<std::string> expected(std::begin(kHistoryNames), std::end(kHistoryNames));
    // Files() returns sorted names, so the expected list has to be sorted as well.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Files(), expected);
    for (const char* name : kHistoryNames)
    {
        // Each of the two calls leaves a bare line end; without gauges even the time is left out.
        EXPECT_EQ(ReadFile(Path(name)), "\n\n") << name;
    }
}

TEST_F(GaugeHistoryTest, AHistoryThatCannotBeWrittenIsReportedAndTheOthersAreStillWritten)
{
    // A directory of the same name blocks this one history, since it cannot be opened as a file
    // for writing. The rest of the folder stays writable.
    std::filesystem::create_directory(Path("OUT-TIME-HISTORIES_U.dat"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteGaugeHistories(Options(false), record, 0.0));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(Path("OUT-TIME-HISTORIES_U.dat") + ", ERROR "), std::string::npos) << err;
    EXPECT_TRUE(Exists("OUT-TIME-HISTORIES_V.dat"));
    EXPECT_TRUE(Exists("OUT-TIME-HISTORIES_FLOW-DEPTH.dat"));
}

class GaugeResultTest : public OutputTempDir
{
protected:
    void SetUp() override
    {
        OutputTempDir::SetUp();
        // A: rises after one minute; B_x: only falls, its name holds a "_";
        // C: never leaves 0.0000. The last, incomplete row is dropped.
        WriteText("OUT-TIME-HISTORIES_ETA.dat", "Time A_10.000 B_x_5.000 C_1.000 \n"
                                                "0.00000        0.0000      0.0000      0.0000\n"
                                                "0.50000        0.0000     -0.2000      0.0000\n"
                                                "1.00000        0.3000     -0.5000      0.0000\n"
                                                "1.50000        0.1000     -0.1000      0.0000\n"
                                                "2.00000        9.0000\n");
        // Each line holds a name and two coordinates, in the same order as the columns of the
        // history header.
        WriteText("gauges.txt", "A 1.5 2.5\nB_x 3 4\nC 5 6\n");
    }
    // Returns the result code, 0 for success. The history is always the one from SetUp; only the
    // gauge list and the result name vary.
    int Write(const std::string& gauges, const std::string& result = "OUT-SUMMARY-RESULT.dat")
    {
        return WriteGaugeResults(gauges, Path("OUT-TIME-HISTORIES_ETA.dat"), Path(result));
    }
};

TEST_F(GaugeResultTest, SummaryHoldsArrivalMaximumAndMinimumPerGauge)
{
    ASSERT_EQ(Write(Path("gauges.txt")), 0);
    // A first leaves zero at 1 min, where it also peaks at 0.3; its incomplete last row would
    // otherwise have raised the maximum to 9. B_x arrives at 0.5 min with -0.2, as a fall counts
    // as an arrival too, and having no positive level it keeps 0 for the maximum and its time. The
    // header name is split at its first "_", so B_x_5.000 fills the two columns as B and x_5.000.
    EXPECT_EQ(ReadFile(Path("OUT-SUMMARY-RESULT.dat")),
              "Name of gauge pt.\tDepth of gauge pt.(m)\tXCoord\tYCoord\tArrival time of initial wave (min)\t"
              "Arrival time of max.wave (min)\tMaximum (+)ve amp.(m)\tMaximum (-)ve amp.(m)\n"
              "A\t10.000\t1.5\t2.5\t1\t1\t0.3\t0\n"
              "B\tx_5.000\t3\t4\t0.5\t0\t0\t-0.5\n"
              "C\t1.000\t5\t6\t0\t0\t0\t0\n");
}

TEST_F(GaugeResultTest, AGaugeListThatLostPointsKeepsTheResultsOfTheLastGauges)
{
    WriteText("short.txt", "A 1.5 2.5\n");
    ASSERT_EQ(Write(Path("short.txt")), 0);
    const std::vector<std::string> lines = Lines(ReadFile(Path("OUT-SUMMARY-RESULT.dat")));
    ASSERT_EQ(lines.size(), 4u);
    // The gauges come from the history header. One without a line in the list keeps its results
    // and gets empty coordinate fields, so the later columns do not shift.
    EXPECT_EQ(lines[2], "B\tx_5.000\t\t\t0.5\t0\t0\t-0.5");
}

TEST_F(GaugeResultTest, FailuresGiveTheirCodesAndADomainWithoutGaugesWritesNothing)
{
    EXPECT_EQ(Write(""), 0);
    EXPECT_FALSE(Exists("OUT-SUMMARY-RESULT.dat"));

    // A missing history gives -2. A missing gauge list and an unwritable result both give -3, so
    // the code alone does not tell those two apart.
    EXPECT_EQ(WriteGaugeResults(Path("gauges.txt"), Path("missing.dat"), Path("OUT-SUMMARY-RESULT.dat")), -2);
    EXPECT_EQ(Write(Path("missing.txt")), -3);
    // Neither missing input may leave a result file behind.
    EXPECT_FALSE(Exists("OUT-SUMMARY-RESULT.dat"));

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Write(Path("gauges.txt"), "no-folder/OUT-SUMMARY-RESULT.dat"), -3);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(Path("no-folder/OUT-SUMMARY-RESULT.dat") + ", ERROR "), std::string::npos) << err;
}
} // namespace

/*
 * Tests how gauge points and four-column time series are read from text files. The gauge tests
 * hand ReadGauges a small grid and a file, then compare its return code, the names and positions
 * it appended and, for some cases, the text on standard error. The series tests build a
 * RuvoTimeSeries from a path, which loads the file at once, and then ask for samples at chosen
 * times. A series keeps a window that moves only forward, so the order of the Sample calls within
 * a test matters. Input comes from fixture files or from small files a test writes itself.
 */
#include "InputsTestFiles.h"
#include "RuvoError.h"
#include "RuvoGauge.h"
#include "RuvoTimeSeries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
using InputsTest::WriteTempFile;

std::string InputPath(const std::string& name)
{
    return InputsTest::FixturePath(name);
}

// x from 10 to 14, y from 20 to 24.
RuvoUtility::RuvoGridProps MakeGrid()
{
    // Only the counts and bounds are set; dx, dy and the z range keep what RuvoGridProps starts
    // with, so no gauge test may rely on them.
    RuvoUtility::RuvoGridProps props;
    props.nx = 5;
    props.ny = 5;
    props.xMin = 10.0;
    props.xMax = 14.0;
    props.yMin = 20.0;
    props.yMax = 24.0;
    return props;
}

// Latitudes stored north to south.
RuvoUtility::RuvoGridProps MakeDescendingGrid()
{
    RuvoUtility::RuvoGridProps props = MakeGrid();
    // Now yMin is 24 and yMax is 20. A bounds check that took yMin for the smaller one would
    // refuse every gauge: y = 21 is not >= 24.
    std::swap(props.yMin, props.yMax);
    return props;
}

// One file read against one grid. The expected names are only those the file adds; the test puts
// its own earlier gauge in front of them.
struct GaugeCase
{
    // Ends up in the name of the generated test, so gtest needs it unique and free of blanks and
    // punctuation.
    const char* name;
    const char* file;
    RuvoUtility::RuvoGridProps props;
    int expectedCode;
    std::vector<std::string> expectedNames;
};

class GaugeReadTest : public ::testing::TestWithParam<GaugeCase>
{
};

TEST_P(GaugeReadTest, AppendsPointsInsideTheGrid)
{
    const GaugeCase& c = GetParam();
    RuvoGauge gauges;
    // A gauge already present shows that ReadGauges appends: it has to stay first whether the file
    // is good, partly outside the grid or refused.
    gauges.names.push_back("Earlier");
    gauges.positions.emplace_back(12.0, 22.0);

    const int code = RuvoUtility::ReadGauges(gauges, c.props, InputPath(c.file));

    EXPECT_EQ(code, c.expectedCode);
    std::vector<std::string> expected{"Earlier"};
    // For SecondOutside this gives Earlier, G1, G3, G4, G5.
    expected.insert(expected.end(), c.expectedNames.begin(), c.expectedNames.end());
    EXPECT_EQ(gauges.names, expected);
    // Names and positions are parallel vectors, where one index means one gauge. A name added
    // without its position would shift all later pairs.
    ASSERT_EQ(gauges.positions.size(), gauges.names.size());
    EXPECT_EQ(gauges.positions.front(), std::make_pair(12.0, 22.0));
}

INSTANTIATE_TEST_SUITE_P(
    Files, GaugeReadTest,
    ::testing::Values(
        GaugeCase{"Empty", "gauges_empty.txt", MakeGrid(), OK, {}},
        // The point outside is left out; the points after it are still read.
        GaugeCase{"SecondOutside",
                  "gauges_second_outside.txt",
                  MakeGrid(),
                  Gauges_Out_Of_Bounds,
                  {"G1", "G3", "G4", "G5"}},
        GaugeCase{"Corners", "gauges_corners.txt", MakeGrid(), OK, {"SE", "NW"}},
        GaugeCase{"CornersDescendingGrid", "gauges_corners.txt", MakeDescendingGrid(), OK, {"SE", "NW"}},
        GaugeCase{"SecondOutsideDescendingGrid",
                  "gauges_second_outside.txt",
                  MakeDescendingGrid(),
                  Gauges_Out_Of_Bounds,
                  {"G1", "G3", "G4", "G5"}},
        GaugeCase{"CrLf", "gauges_crlf.txt", MakeGrid(), OK, {"G1", "G2"}},
        // A malformed file adds nothing, not even its good points.
        GaugeCase{"MalformedX", "gauges_bad_x.txt", MakeGrid(), Corrupted_Grid, {}},
        GaugeCase{"NameWithoutCoordinates", "gauges_truncated.txt", MakeGrid(), Corrupted_Grid, {}},
        GaugeCase{"Missing", "no_such_gauges.txt", MakeGrid(), File_Not_Open, {}}),
    [](const ::testing::TestParamInfo<GaugeCase>& param) { return std::string(param.param.name); });

TEST(GaugeRead, KeepsPositionsOfEachPoint)
{
    RuvoGauge gauges;
    ASSERT_EQ(RuvoUtility::ReadGauges(gauges, MakeGrid(), InputPath("gauges_second_outside.txt")),
              Gauges_Out_Of_Bounds);
    // G1, G3, G4 and G5 in the order of the file. G2 has x = 30, beyond xMax = 14, and leaves no
    // gap behind.
    const std::vector<std::pair<double, double>> expected{
        {10.5, 20.5}, {11.0, 21.0}, {12.0, 22.0}, {13.0, 23.0}};
    EXPECT_EQ(gauges.positions, expected);
}

// The run goes on without a gauge outside its grid; standard error names it.
TEST(GaugeRead, NamesEachGaugeLeftOutsideTheGrid)
{
    RuvoGauge gauges;
    const std::string path = InputPath("gauges_second_outside.txt");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(RuvoUtility::ReadGauges(gauges, MakeGrid(), path), Gauges_Out_Of_Bounds);
    // Compares all of standard error, so the gauges inside the grid must not cause any output.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Warning: " + path + ": gauge 'G2' at (30, 20.5) lies outside the grid and is left out\n");
}

TEST(GaugeRead, RejectsCoordinatesThatAreNotFiniteNumbers)
{
    // Each text fails in its own way: nan and inf are not finite, 1e999 is beyond the range of a
    // double, 12,5 leaves a tail after the 12, and +-1 has two signs.
    for (const char* coordinate : {"nan", "inf", "1e999", "12,5", "+-1"})
    {
        SCOPED_TRACE(coordinate);
        // The y of 21 lies inside the grid, so only x can be the cause of the refusal.
        const std::string path =
            WriteTempFile("gauge_coordinate.txt", std::string("G1 ") + coordinate + " 21\n");
        RuvoGauge gauges;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(RuvoUtility::ReadGauges(gauges, MakeGrid(), path), Corrupted_Grid);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Cannot read " + path + ": gauge 'G1' needs a name, then x and y as numbers\n");
        EXPECT_TRUE(gauges.names.empty());
    }
}

// A folder opens on this platform, but nothing can be read from it.
std::string MakeFolder(const std::string& name)
{
    const std::string path = InputsTest::TempFolder() + name;
    // Returns false without an error if the folder is left from an earlier run, so the tests can
    // be repeated.
    std::filesystem::create_directory(path);
    return path;
}

// An empty gauge file is OK, so a reader that merely found no text would take a folder for one.
// The folder has to give File_Not_Open instead.
TEST(GaugeRead, FolderIsAFileThatCannotBeOpened)
{
    RuvoGauge gauges;
    EXPECT_EQ(RuvoUtility::ReadGauges(gauges, MakeGrid(), MakeFolder("gauge_folder.txt")), File_Not_Open);
    EXPECT_TRUE(gauges.names.empty());
}

TEST(GaugeRead, ReadsEveryFormOfANumber)
{
    // All five mean 11. The leading zeros must not select octal, where 0011 would be 9, and the
    // plus sign needs care because std::from_chars does not accept one.
    for (const char* coordinate : {"+11", "1.1e1", "11.", "1.1E+01", "0011"})
    {
        SCOPED_TRACE(coordinate);
        const std::string path =
            WriteTempFile("gauge_number_form.txt", std::string("G1 ") + coordinate + " +21\n");
        RuvoGauge gauges;
        EXPECT_EQ(RuvoUtility::ReadGauges(gauges, MakeGrid(), path), OK);
        EXPECT_EQ(gauges.positions, (std::vector<std::pair<double, double>>{{11.0, 21.0}}));
    }
}

// ---------------------------------------------------------------------------
// Time series

void ExpectValues(const RuvoSeriesSample& s, float eta, float fluxX, float fluxY)
{
    // EXPECT_FLOAT_EQ allows four units in the last place, which leaves room for the rounding of
    // the interpolation.
    EXPECT_FLOAT_EQ(s.eta, eta);
    EXPECT_FLOAT_EQ(s.fluxX, fluxX);
    EXPECT_FLOAT_EQ(s.fluxY, fluxY);
}

TEST(TimeSeries, InterpolatesBetweenTwoSamplesAndEndsAtTheLast)
{
    RuvoTimeSeries series(InputPath("series_two_samples.txt"));
    ASSERT_EQ(series.GetStatus(), OK);
    ASSERT_TRUE(series.IsValid());

    RuvoSeriesSample s;
    ASSERT_TRUE(series.Sample(s, 0.0f));
    ExpectValues(s, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(series.Sample(s, 5.0f));
    // Halfway between the samples at 0 s and 10 s, so each value is half of the way to the last
    // sample.
    ExpectValues(s, 0.5f, 1.0f, 1.5f);
    // The end is exclusive: this series answers for 0 <= t < 10, and the time of the last sample
    // itself already gives nothing.
    EXPECT_FALSE(series.Sample(s, 10.0f));
    EXPECT_FALSE(series.Sample(s, 10.0f)); // asked twice: still past the end
    EXPECT_FALSE(series.Sample(s, 11.0f));
}

TEST(TimeSeries, FollowsRampAcrossManySamples)
{
    RuvoTimeSeries series(InputPath("series_ramp.txt"));
    ASSERT_EQ(series.GetStatus(), OK);
    RuvoSeriesSample s;
    // dt 0.7 s, so steps fall between and on samples.
    for (int step = 0; step * 0.7f < 60.0f; ++step)
    {
        // Computed from the step instead of summed up, so rounding does not accumulate. The last
        // step is 85 at 59.5 s, since 86 would give 60.2 s.
        const float t = step * 0.7f;
        SCOPED_TRACE(t);
        ASSERT_TRUE(series.Sample(s, t));
        // The ramp is linear, so the expected values follow from t alone: 0.1 per second for eta,
        // the negative of that for fluxX and twice that for fluxY.
        EXPECT_NEAR(s.eta, t / 10.0f, 1e-5f);
        EXPECT_NEAR(s.fluxX, -t / 10.0f, 1e-5f);
        EXPECT_NEAR(s.fluxY, 2.0f * t / 10.0f, 1e-5f);
    }
    EXPECT_FALSE(series.Sample(s, 60.0f));
}

TEST(TimeSeries, SkipsSeveralSamplesInOneCall)
{
    RuvoTimeSeries series(InputPath("series_ramp.txt"));
    RuvoSeriesSample s;
    ASSERT_TRUE(series.Sample(s, 1.0f));
    // The window has to pass all samples between 1 s and 45 s within this one call, not one sample
    // per call.
    ASSERT_TRUE(series.Sample(s, 45.0f));
    ExpectValues(s, 4.5f, -4.5f, 9.0f);
    // The window only moves forward: an earlier time is no longer available.
    EXPECT_FALSE(series.Sample(s, 5.0f));
    // The refused request for 5 s has not ended the series; later times still work.
    ASSERT_TRUE(series.Sample(s, 50.0f));
    ExpectValues(s, 5.0f, -5.0f, 10.0f);
}

TEST(TimeSeries, TimeBeforeFirstSampleIsNotApplied)
{
    const std::string path = WriteTempFile("series_late.txt", "100 1 1 1\n200 3 3 3\n");
    RuvoTimeSeries series(path);
    RuvoSeriesSample s;
    // There is no extrapolation before 100 s. A false result therefore does not prove that the
    // series is over: 150 s, halfway from 1 to 3, gives 2.
    EXPECT_FALSE(series.Sample(s, 50.0f));
    ASSERT_TRUE(series.Sample(s, 150.0f));
    ExpectValues(s, 2.0f, 2.0f, 2.0f);
}

TEST(TimeSeries, TimesThatCompareWithNothingReturnAtOnce)
{
    RuvoTimeSeries series(InputPath("series_ramp.txt"));
    RuvoSeriesSample s;
    // Every comparison with NaN is false, so a search loop that waits for a comparison to become
    // true might not stop where it should.
    EXPECT_FALSE(series.Sample(s, std::numeric_limits<float>::quiet_NaN()));
    // A NaN leaves the window where it was.
    ASSERT_TRUE(series.Sample(s, 15.0f));
    ExpectValues(s, 1.5f, -1.5f, 3.0f);
    EXPECT_FALSE(series.Sample(s, std::numeric_limits<float>::infinity()));
    EXPECT_FALSE(series.Sample(s, std::numeric_limits<float>::max()));
    // The file covers 20 s, but the infinite time has moved the window past the last sample, and
    // it does not come back.
    EXPECT_FALSE(series.Sample(s, 20.0f));
}

TEST(TimeSeries, SingleSampleGivesNothing)
{
    // The file is well formed, hence status OK, but interpolation needs two samples, so even the
    // sample's own time gives nothing.
    RuvoTimeSeries series(WriteTempFile("series_single.txt", "0 1 2 3\n"));
    ASSERT_EQ(series.GetStatus(), OK);
    RuvoSeriesSample s;
    EXPECT_FALSE(series.Sample(s, 0.0f));
    EXPECT_FALSE(series.Sample(s, 1.0f));
}

TEST(TimeSeries, AcceptsCrLfLinesAndTrailingBlankLines)
{
    RuvoSeriesSample s;
    RuvoTimeSeries crlf(InputPath("series_crlf.txt"));
    ASSERT_EQ(crlf.GetStatus(), OK);
    ASSERT_TRUE(crlf.Sample(s, 15.0f));
    ExpectValues(s, 0.5f, 3.0f, 1.5f);

    RuvoTimeSeries blank(InputPath("series_trailing_blank.txt"));
    ASSERT_EQ(blank.GetStatus(), OK);
    // The blank lines count neither as samples nor as malformed lines: the series still ends at 10
    // s.
    ASSERT_TRUE(blank.Sample(s, 5.0f));
    ExpectValues(s, 0.5f, 1.0f, 1.5f);
    EXPECT_FALSE(blank.Sample(s, 10.0f));
}

TEST(TimeSeries, ReadsSignedValuesAndValuesBelowTheFloatRange)
{
    // A tail written in double precision holds values no float can hold.
    RuvoTimeSeries series(WriteTempFile("series_forms.txt", "0 0 +0 -0\n+10 +1 2e0 1e-50\n"));
    // 1e-50 is smaller than any positive float and reads as zero. Too small is accepted, while too
    // large, such as 1e39, is refused as corrupted.
    ASSERT_EQ(series.GetStatus(), OK);
    RuvoSeriesSample s;
    ASSERT_TRUE(series.Sample(s, 5.0f));
    ExpectValues(s, 0.5f, 1.0f, 0.0f);
}

struct BadSeriesCase
{
    const char* name;
    // A full path, since some cases use fixtures and others a file or folder made for the test.
    std::string path;
    int expectedStatus;
};

TEST(TimeSeries, BrokenFilesAreReportedAtLoadAndGiveNoSample)
{
    // All files are made while this list is built, before the first is read, so each needs a name
    // of its own.
    const std::vector<BadSeriesCase> cases = {
        {"missing", InputPath("no_such_series.txt"), File_Not_Open},
        {"folder", MakeFolder("series_folder.txt"), File_Not_Open},
        {"text first line", InputPath("series_text_first.txt"), Corrupted_Grid},
        {"three numbers later on", InputPath("series_bad_line.txt"), Corrupted_Grid},
        {"five numbers", WriteTempFile("series_five.txt", "0 0 0 0\n10 1 2 3 4\n"), Corrupted_Grid},
        {"number glued to text", WriteTempFile("series_glued.txt", "0 0 0 0\n10 1 2 3x\n"), Corrupted_Grid},
        {"nan value", WriteTempFile("series_nan.txt", "0 0 0 0\n10 nan 2 3\n"), Corrupted_Grid},
        {"value above the float range", WriteTempFile("series_huge.txt", "0 0 0 0\n10 1e39 2 3\n"),
         Corrupted_Grid},
        {"two signs", WriteTempFile("series_signs.txt", "0 0 0 0\n10 +-1 2 3\n"), Corrupted_Grid},
    };
    for (const BadSeriesCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        // The constructor reads the file and reports errors, so the capture has to surround it.
        RuvoTimeSeries series(c.path);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors.rfind("Cannot read " + c.path + ": ", 0), 0u) << errors;
        EXPECT_EQ(series.GetStatus(), c.expectedStatus);
        EXPECT_FALSE(series.IsValid());
        RuvoSeriesSample s;
        // A caller that skips IsValid must not get values from the good lines ahead of the bad
        // one, such as the 0 0 0 0 at the start of several cases.
        EXPECT_FALSE(series.Sample(s, 0.0f));
        EXPECT_FALSE(series.Sample(s, 5.0f));
    }
}

TEST(TimeSeries, AMalformedLineIsNamedByItsNumber)
{
    const std::string path = InputPath("series_bad_line.txt");
    ::testing::internal::CaptureStderr();
    const RuvoTimeSeries series(path);
    // The whole output is compared, so the bad line may give one message and no more.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Cannot read " + path +
                  ": line 3 does not hold four numbers (time in seconds, water level, x flux, y flux)\n");
}

TEST(TimeSeries, EmptySeriesIsInvalidWithoutError)
{
    RuvoTimeSeries series;
    // Status OK with IsValid false is how a series without a file differs from one that failed to
    // load; check both.
    EXPECT_EQ(series.GetStatus(), OK);
    EXPECT_FALSE(series.IsValid());
    RuvoSeriesSample s;
    EXPECT_FALSE(series.Sample(s, 0.0f));
}

TEST(TimeSeries, MovedSeriesKeepsItsWindowAndFile)
{
    RuvoTimeSeries original(InputPath("series_ramp.txt"));
    RuvoSeriesSample s;
    ASSERT_TRUE(original.Sample(s, 25.0f));

    RuvoTimeSeries moved(std::move(original));
    // The times rise across the three objects, 25, 55 and 58 s, because each move hands on the
    // window together with the data.
    ASSERT_TRUE(moved.Sample(s, 55.0f));
    ExpectValues(s, 5.5f, -5.5f, 11.0f);

    RuvoTimeSeries assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.GetFileName(), InputPath("series_ramp.txt"));
    ASSERT_TRUE(assigned.Sample(s, 58.0f));
    ExpectValues(s, 5.8f, -5.8f, 11.6f);
}

#ifndef NDEBUG
// Exists only in debug builds, as NDEBUG removes the assert. The expected text is the asserted
// expression itself, so rewording the assert breaks this test. The alias avoids the warning
// compilers give for a plain self-move.
TEST(TimeSeriesDeathTest, MoveOntoItselfIsCaught)
{
    RuvoTimeSeries series(InputPath("series_ramp.txt"));
    RuvoTimeSeries& alias = series;
    EXPECT_DEATH(series = std::move(alias), "this != &other");
}
#endif
} // namespace

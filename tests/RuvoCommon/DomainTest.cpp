/*
 * Checks how a domain derives its cell sizes and suggested time step from a grid header, and how
 * it splits, stores and reopens its paths. Constructing a RuvoDomain or calling SetBathyPath reads
 * the header at once; a failed read is reported on stderr and the object stays usable. The metric
 * tests write their own grids into a temporary folder, while most path tests use the fixture
 * files.
 */
#include "RuvoDomain.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace
{
// The radius is in metres and kDeg turns degrees into radians. Both must agree with the model: a
// radius 1 m off moves a 100 m cell by about 1.6e-5 m, more than the 1e-6 allowed below.
constexpr double kRadius = 6371008.0;
constexpr double kDeg = 0.017453292519943295;

const std::string kFixtures = std::string(RUVO_TEST_DATA_DIR) + "/project/";

class DomainTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tempFolder.emplace("ruvo_domain_");
        // A fatal failure here skips the test body, so no test writes grids without a folder.
        ASSERT_TRUE(tempFolder->Made());
        dir = tempFolder->Dir();
    }
    void TearDown() override { tempFolder.reset(); }

    // A DSAA text grid with every node at depth z, except for one node at zMax.
    std::string WriteGrid(const std::string& name, unsigned nx, unsigned ny, double x0, double x1, double y0,
                          double y1, float zMax)
    {
        const std::string path = dir + name;
        std::ofstream out(path);
        // 17 digits carry a double through text unchanged. The default six would shift the tiny
        // extents of the 100 m grid by more than its tolerance.
        out.precision(17);
        out << "DSAA\n" << nx << ' ' << ny << '\n' << x0 << ' ' << x1 << '\n' << y0 << ' ' << y1 << '\n';
        out << 0 << ' ' << zMax << '\n';
        for (unsigned i = 0; i < nx * ny; ++i)
        {
            // Only the first node gets zMax, and a line ends after nx values.
            out << (i == 0 ? zMax : 0.0f) << (i % nx == nx - 1 ? '\n' : ' ');
        }
        // The stream closes as the function returns, so the grid is complete on disk before a
        // domain opens it.
        return path;
    }

    std::optional<RuvoTestFolder> tempFolder;
    std::string dir;
};

// Metres of a cell on a sphere of the model's radius, by the arc-sine form of
// the great-circle distance (independent of the haversine form in the code).
double ArcMeters(double sineOfHalfAngle)
{
    return 2.0 * kRadius * std::asin(sineOfHalfAngle);
}

TEST_F(DomainTest, CellSizesAreGreatCircleGapsBetweenNodes)
{
    // 1 degree by 1 degree at 40.5 N over 61 x 61 nodes: 60 gaps each way.
    RuvoDomain d(WriteGrid("b.grd", 61, 61, 26, 27, 40, 41, 100.0f));
    // On a parallel, the sine of half the angle is cos(latitude) times the sine of half the
    // longitude difference, here 0.5 degrees at the middle latitude.
    const double eastWest = ArcMeters(std::cos(40.5 * kDeg) * std::sin(0.5 * kDeg));
    const double northSouth = kRadius * kDeg;
    EXPECT_NEAR(eastWest, 84552.0, 1.0); // about 84.55 km
    EXPECT_NEAR(d.GetDxMeters(), eastWest / 60.0, 1e-6);
    EXPECT_NEAR(d.GetDyMeters(), northSouth / 60.0, 1e-6);
    // The mean of the two cell sizes: each span is divided by 60 gaps and their sum by 2, hence
    // 120.
    EXPECT_NEAR(d.GetAverageCellSize(), (eastWest + northSouth) / 120.0, 1e-6);
    EXPECT_EQ(d.GetGridProps().nx, 61u);
}

TEST_F(DomainTest, SuggestedStepIsHalfTheCellCrossingTimeOfTheDeepestWave)
{
    // 100 m cells on the equator over a greatest depth of 10 m:
    // dt = 100 / (2 sqrt(g h)) = 5.049 s.
    const double span = 100.0 / (kRadius * kDeg);
    // Two nodes each way leave one gap, so the span is the cell size. Centring the rows on the
    // equator makes the cosine of the middle latitude 1.
    RuvoDomain d(WriteGrid("b.grd", 2, 2, 0.0, span, -span / 2.0, span / 2.0, 10.0f));
    ASSERT_NEAR(d.GetDxMeters(), 100.0, 1e-6);
    ASSERT_NEAR(d.GetDyMeters(), 100.0, 1e-6);
    EXPECT_NEAR(d.GetSuggestedDt(), 5.049, 1e-3);
    // g h is formed in single precision, as the engines form it, and only then
    // widened; a double product differs from it by far more than a few ulps.
    const double gh = static_cast<double>(9.80665f * 10.0f);
    // Guards the next check: if the float and double products were equal, it could not tell which
    // of them the code uses.
    ASSERT_NE(gh, 9.80665 * 10.0);
    EXPECT_DOUBLE_EQ(d.GetSuggestedDt(), d.GetAverageCellSize() / (2.0 * std::sqrt(gh)));
}

TEST_F(DomainTest, DegenerateGridsGiveNonFiniteMetricsWithoutFailing)
{
    // One column has no gap to divide by, so dx is infinite or NaN, while three rows still give a
    // finite dy.
    RuvoDomain oneColumn(WriteGrid("col.grd", 1, 3, 26, 27, 40, 41, 10.0f));
    EXPECT_FALSE(std::isfinite(oneColumn.GetDxMeters()));
    EXPECT_TRUE(std::isfinite(oneColumn.GetDyMeters()));

    RuvoDomain dry(WriteGrid("dry.grd", 3, 3, 26, 27, 40, 41, 0.0f));
    // With a greatest depth of 0 the wave speed is 0, and dividing the cell size by it gives
    // infinity.
    EXPECT_TRUE(std::isinf(dry.GetSuggestedDt()));
}

TEST(DomainPathTest, BathymetryPathSplitsAtTheLastSeparatorOfEitherKind)
{
    struct Case
    {
        std::string path, folder, name;
    };
    // Folder and name joined give the path back. The folder keeps its separator, and a path that
    // ends in one has an empty name.
    const Case cases[] = {
        {"/data/run/b.grd", "/data/run/", "b.grd"},
        {"b.grd", "", "b.grd"},
        {"C:\\work\\grids\\b.grd", "C:\\work\\grids\\", "b.grd"},
        {"C:\\work/grids\\b.grd", "C:\\work/grids\\", "b.grd"},
        {"/data/run/", "/data/run/", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        ::testing::internal::CaptureStderr(); // none of these grids exist
        RuvoDomain d(c.path);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(d.bathyFolder, c.folder);
        EXPECT_EQ(d.GetBathyFileName(), c.name);
        EXPECT_EQ(d.GetBathyPath(), c.path);
    }
}

TEST(DomainPathTest, NewDomainHasTheDefaultSettings)
{
    RuvoDomain d(kFixtures + "bathy_3x3.grd");
    EXPECT_EQ(d.GetEquation(), RuvoDomainEquationType::NL_Spherical);
    EXPECT_FALSE(d.GetCoriolis());
    EXPECT_EQ(d.GetDepthThreshold(), 50.0f);
    EXPECT_FALSE(d.hasGauge);
    EXPECT_TRUE(d.GetGaugePath().empty());
}

TEST(DomainPathTest, GaugePathSetsAndClearsTheGauge)
{
    RuvoDomain d(kFixtures + "bathy_3x3.grd", kFixtures + "gauges.dat");
    EXPECT_TRUE(d.hasGauge);
    EXPECT_EQ(d.GetGaugePath(), kFixtures + "gauges.dat");
    EXPECT_EQ(d.gaugeFileName, "gauges.dat");

    d.SetGaugePath("C:\\run\\points.txt");
    EXPECT_EQ(d.gaugeFileName, "points.txt");
    // An empty path is the way to remove a gauge: the flag and the file name are cleared together.
    d.SetGaugePath("");
    EXPECT_FALSE(d.hasGauge);
    EXPECT_TRUE(d.gaugeFileName.empty());
}

TEST(DomainPathTest, HeaderIsReadFromTheGridAndAgainWhenThePathChanges)
{
    RuvoDomain d(kFixtures + "bathy_3x3.grd");
    EXPECT_EQ(d.GetGridProps().nx, 3u);
    EXPECT_EQ(d.GetGridProps().zMax, 100.0f);
    EXPECT_EQ(d.GetGridProps().xMin, 26.0);

    // The new path must replace the header values as well as the name, or cell sizes would
    // describe the old grid.
    d.SetBathyPath(kFixtures + "nested_2x2.grd");
    EXPECT_EQ(d.GetGridProps().nx, 2u);
    EXPECT_EQ(d.GetGridProps().zMax, 5.0f);
    EXPECT_EQ(d.GetBathyFileName(), "nested_2x2.grd");
}

// Project files written on Windows hold backslashes; the grid must still open.
TEST(DomainPathTest, BackslashPathOpensTheGrid)
{
    std::string windowsForm = kFixtures + "bathy_3x3.grd";
    std::replace(windowsForm.begin(), windowsForm.end(), '/', '\\');
    ::testing::internal::CaptureStderr();
    RuvoDomain d(windowsForm);
    // Empty stderr shows that the grid was opened under the backslash form, since a failed read is
    // reported there.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(d.GetGridProps().nx, 3u);
    EXPECT_EQ(d.GetBathyFileName(), "bathy_3x3.grd");
}

TEST_F(DomainTest, FolderGivenAsBathymetryIsReportedNotFatal)
{
    for (const char* name : {"folder.grd", "folder.nc"})
    {
        SCOPED_TRACE(name);
        // On Linux a directory can be opened for reading and fails only at the first read, so a
        // check of the open alone would miss it. The two names exercise both extensions.
        std::filesystem::create_directory(dir + name);
        ::testing::internal::CaptureStderr();
        RuvoDomain d(dir + name);
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error Reading File"), std::string::npos);
    }
}

TEST(DomainPathTest, UnreadableBathymetryIsReportedAndTheDomainKept)
{
    const std::string missing = kFixtures + "no_such_grid.grd";
    ::testing::internal::CaptureStderr();
    RuvoDomain d(missing);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error Reading File " + missing + ", Error: A file does not exist or cannot be opened.\n");
    EXPECT_EQ(d.GetBathyPath(), missing);

    ::testing::internal::CaptureStderr();
    // An existing file of the wrong kind is reported in the same way as a missing one, without an
    // exception.
    d.SetBathyPath(kFixtures + "gauges.dat"); // not a grid kind at all
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error Reading File"), std::string::npos);
}
} // namespace

/*
 * Checks the NetCDF grid reader on real files: CDL text goes through ncgen in the test's folder,
 * and the result is read as it stands or after its bytes were damaged. Good files must give the
 * expected values and properties, bad ones the expected error code. Some tests call ReadNetCDF
 * directly, others go through ReadGrid and ReadGridHeader and compare the two.
 */
#include "GridTestSupport.h"
#include "RuvoHostileFiles.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace RuvoUtility;

namespace
{
// Fixtures are CDL texts turned into NetCDF files by ncgen in the test's folder.
class NetCDFGrid : public GridTempDir
{
protected:
    // kind goes into the command unquoted, so "-k 2" reaches ncgen as two arguments; the paths are
    // quoted and may hold spaces.
    std::string Make(const std::string& name, const std::string& cdl, const char* kind = "")
    {
        const std::string cdlPath = WriteFile(name + ".cdl", cdl);
        const std::string ncPath = Path(name + ".nc");
        const std::string command =
            std::string(RUVO_NCGEN) + " " + kind + " -o '" + ncPath + "' '" + cdlPath + "'";
        // ASSERT cannot be used in a function that returns a value, so the path is returned even
        // after ncgen has failed.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ncPath;
    }
};

// lat by standard_name, lon by axis; z is 3 rows of 4 values.
const char* kGrid = R"(netcdf g {
dimensions: lat = 3 ; lon = 4 ;
variables:
  double lat(lat) ; lat:standard_name = "latitude" ;
  double lon(lon) ; lon:axis = "X" ;
  float z(lat, lon) ;
data:
  lat = -10, -9, -8 ;
  lon = 100, 100.5, 101, 101.5 ;
  z = 1, 2, 3, 4,  5, 6, 7, 8,  -9, 10, 11, 12 ;
}
)";
} // namespace

TEST_F(NetCDFGrid, ReadsRowsByLatitudeAndColumnsByLongitude)
{
    // Classic, 64-bit offset, 64-bit data, netCDF-4 and its classic model:
    // the last two pass through the helper process.
    for (const char* kind : {"", "-k 2", "-k 5", "-k nc4", "-k nc7"})
    {
        SCOPED_TRACE(kind);
        const std::string path = Make("g", kGrid, kind);
        std::vector<float> v;
        RuvoGridProps p;
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(ReadGrid(v, p, path), OK);
        EXPECT_EQ(StopCapture().rfind("g.nc loaded. (", 0), 0u);
        EXPECT_EQ(p.nx, 4u);
        EXPECT_EQ(p.ny, 3u);
        EXPECT_DOUBLE_EQ(p.xMin, 100.0);
        EXPECT_DOUBLE_EQ(p.xMax, 101.5);
        EXPECT_DOUBLE_EQ(p.yMin, -10.0);
        EXPECT_DOUBLE_EQ(p.yMax, -8.0);
        // The step is the range divided by the number of values, not of gaps: (101.5 - 100) / 4 =
        // 0.375, although the longitudes lie 0.5 apart, and (-8 + 10) / 3 = 0.667 for the rows.
        EXPECT_DOUBLE_EQ(p.dx, 1.5 / 4);
        EXPECT_DOUBLE_EQ(p.dy, 2.0 / 3);
        EXPECT_EQ(p.zMin, -9.0f);
        EXPECT_EQ(p.zMax, 12.0f);
        EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, -9, 10, 11, 12}));

        // The header-only read must already give the value range and the steps, equal to those of
        // the full read.
        RuvoGridProps header;
        ASSERT_EQ(ReadGridHeader(header, path), OK);
        EXPECT_EQ(header.nx, p.nx);
        EXPECT_EQ(header.zMin, p.zMin);
        EXPECT_DOUBLE_EQ(header.dy, p.dy);
    }
}

// yMin and yMax are the first and the last latitude in file order, not the smaller and the larger.
// By the rule of the test above the step is (4 - 5) / 2 = -0.5, so code that uses dy must expect
// either sign.
TEST_F(NetCDFGrid, LatitudesFromNorthToSouthGiveANegativeStep)
{
    const std::string path = Make("desc", R"(netcdf d {
dimensions: y = 2 ; x = 2 ;
variables:
  float y(y) ; y:long_name = "latitude" ;
  float x(x) ; x:long_name = "longitude" ;
  float h(y, x) ;
data: y = 5, 4 ; x = 0, 1 ; h = 1, 1, 1, 1 ;
}
)");
    std::vector<float> v;
    RuvoGridProps p;
    ASSERT_EQ(ReadNetCDF(v, p, path), OK);
    EXPECT_DOUBLE_EQ(p.yMin, 5.0);
    EXPECT_DOUBLE_EQ(p.yMax, 4.0);
    EXPECT_LT(p.dy, 0.0);
}

TEST_F(NetCDFGrid, LongAttributesAreReadWholeAndDoNotMatch)
{
    // A long_name far beyond any fixed buffer; the axis letters still mark the coordinates.
    const std::string longText(5000, 'q');
    const std::string path = Make("long", "netcdf l {\ndimensions: y = 2 ; x = 2 ;\nvariables:\n"
                                          "  double y(y) ; y:axis = \"Y\" ; y:comment = \"" +
                                              longText +
                                              "\" ;\n"
                                              "  double x(x) ; x:axis = \"X\" ;\n"
                                              "  float h(y, x) ; h:long_name = \"" +
                                              longText +
                                              "\" ;\n"
                                              "data: y = 0, 1 ; x = 0, 1 ; h = 1, 2, 3, 4 ;\n}\n");
    std::vector<float> v;
    RuvoGridProps p;
    EXPECT_EQ(ReadNetCDF(v, p, path), OK);

    // "latitude" followed by further text is not "latitude".
    const std::string prefixed = Make("prefixed", "netcdf l {\ndimensions: y = 2 ; x = 2 ;\nvariables:\n"
                                                  "  double y(y) ; y:long_name = \"latitude" +
                                                      longText +
                                                      "\" ;\n"
                                                      "  double x(x) ; x:axis = \"X\" ;\n"
                                                      "  float h(y, x) ;\n"
                                                      "data: y = 0, 1 ; x = 0, 1 ; h = 1, 2, 3, 4 ;\n}\n");
    EXPECT_EQ(ReadNetCDF(v, p, prefixed), NCDF_Not_CF_Compliant);
}

struct BadNetCDFCase
{
    // Becomes the end of the gtest name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* cdl;
    int code;
    const char* reason; // standard error says "Cannot read PATH: REASON..."
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one of NetCDFGrid.
class BadNetCDF : public NetCDFGrid, public ::testing::WithParamInterface<BadNetCDFCase>
{
};

TEST_P(BadNetCDF, IsRefusedWithItsCodeAndChangesNothing)
{
    const std::string path = Make("bad", GetParam().cdl);
    std::vector<float> v = {3.0f};
    RuvoGridProps p;
    // Non-zero counts reveal a reader that resets the properties before it fails; xMax, left at
    // its default, reveals one that fills them in part.
    p.nx = 1;
    p.ny = 1;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadGrid(v, p, path), GetParam().code);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(StopCapture(), "");
    EXPECT_EQ(errors.rfind("Cannot read " + path + ": " + GetParam().reason, 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadGridHeader(p, path), GetParam().code);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), errors);
    EXPECT_EQ(v, std::vector<float>{3.0f});
    EXPECT_EQ(p.nx, 1u);
    EXPECT_EQ(p.xMax, 0.0);
}

// The units attribute alone does not mark a coordinate, and neither does a numeric axis. An
// UNLIMITED dimension without data has length 0, hence the 0 x 2 values. A coordinate may lie on a
// dimension that is not the grid's, so its length matters as well: 2 latitudes are too few for 3
// rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadNetCDF,
    ::testing::Values(BadNetCDFCase{"FourthVariable", R"(netcdf b {
dimensions: lat = 2 ; lon = 2 ; time = 1 ;
variables:
  double lat(lat) ; lat:standard_name = "latitude" ;
  double lon(lon) ; lon:standard_name = "longitude" ;
  double time(time) ;
  float z(lat, lon) ;
}
)",
                                    NCDF_Variable_Count,
                                    "the file has 4 variables (lat, lon, time, z); a grid has exactly three: "
                                    "a two-dimensional float grid and "
                                    "its latitude and longitude coordinates"},
                      BadNetCDFCase{"CoordinatesWithUnitsOnly", R"(netcdf b {
dimensions: lat = 2 ; lon = 2 ;
variables:
  double lat(lat) ; lat:units = "degrees_north" ;
  double lon(lon) ; lon:units = "degrees_east" ;
  float z(lat, lon) ;
}
)",
                                    NCDF_Not_CF_Compliant,
                                    "no variable is marked as the latitude coordinate (attribute "
                                    "standard_name or long_name \"latitude\", or axis \"Y\")"},
                      BadNetCDFCase{"DoubleData", R"(netcdf b {
dimensions: lat = 2 ; lon = 2 ;
variables:
  double lat(lat) ; lat:axis = "Y" ;
  double lon(lon) ; lon:axis = "X" ;
  double z(lat, lon) ;
}
)",
                                    NCDF_No_Float_2D, "no variable is a two-dimensional 32-bit float grid"},
                      BadNetCDFCase{"AxisThatIsNotText", R"(netcdf b {
dimensions: lat = 2 ; lon = 2 ;
variables:
  double lat(lat) ; lat:axis = 89 ;
  double lon(lon) ; lon:axis = "X" ;
  float z(lat, lon) ;
}
)",
                                    NCDF_Not_CF_Compliant,
                                    "no variable is marked as the latitude coordinate"},
                      BadNetCDFCase{"EmptyRecordDimension", R"(netcdf b {
dimensions: lat = UNLIMITED ; lon = 2 ;
variables:
  double lat(lat) ; lat:axis = "Y" ;
  double lon(lon) ; lon:axis = "X" ;
  float z(lat, lon) ;
}
)",
                                    Corrupted_Grid, "the grid has 0 x 2 values"},
                      BadNetCDFCase{"CoordinateShorterThanGrid", R"(netcdf b {
dimensions: lat = 3 ; lon = 2 ; few = 2 ;
variables:
  double ycoord(few) ; ycoord:axis = "Y" ;
  double lon(lon) ; lon:axis = "X" ;
  float z(lat, lon) ;
}
)",
                                    NCDF_Internal_Error,
                                    "the latitude coordinate has fewer values than the grid has rows"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(NetCDFGrid, FilesTheLibraryCannotOpenGiveTwo)
{
    std::vector<float> v;
    RuvoGridProps p;
    EXPECT_EQ(ReadNetCDF(v, p, Path("missing.nc")), File_Not_Open);
    // An empty file exists, yet it gets the same code as a missing one, not Corrupted_Grid.
    EXPECT_EQ(ReadNetCDF(v, p, WriteFile("empty.nc", "")), File_Not_Open);
}

// The library trusts the counts of a classic header: a damaged one must be
// refused before it is opened, whichever count is hit.
TEST_F(NetCDFGrid, DamagedClassicHeaderNeverCrashesTheReader)
{
    const std::string good = ReadFile(Make("good", R"(netcdf g {
dimensions: lat = 2 ; lon = 3 ;
variables:
  double lat(lat) ; lat:standard_name = "latitude" ;
  double lon(lon) ; lon:axis = "X" ;
  float z(lat, lon) ;
data: lat = 40, 41 ; lon = 10, 11, 12 ; z = 1, 2, 3, 4, 5, 6 ;
})"));
    // Keeps the patches inside the file: the last one covers bytes 196 to 199.
    ASSERT_GT(good.size(), 200u);
    // Starts behind the four signature bytes and moves by four, the size of the header's counts,
    // so that whole counts are hit: 49 offsets with three words each make 147 damaged files.
    for (std::size_t offset = 4; offset < 200; offset += 4)
    {
        // With the high byte first, these are the largest signed 32-bit number, 2147483647, then
        // all bits set, then 65536, a less absurd count.
        for (const char* word : {"\x7f\xff\xff\xff", "\xff\xff\xff\xff", "\x00\x01\x00\x00"})
        {
            SCOPED_TRACE(offset);
            std::string bad = good;
            // The length has to be given: the third word begins with a zero byte and would end
            // there as a C string.
            bad.replace(offset, 4, word, 4);
            std::vector<float> v;
            RuvoGridProps p;
            const int code = ReadNetCDF(v, p, WriteFile("bad.nc", bad));
            // Damage to a name or a value can leave a readable grid, so OK is allowed as long as
            // the values match the counts. The cast widens the product, as damaged counts may be
            // large.
            if (code == OK)
            {
                EXPECT_EQ(v.size(), std::size_t(p.nx) * p.ny);
            }
        }
    }
}

TEST_F(NetCDFGrid, ClassicHeaderWithImpossibleCountsIsACorruptedGrid)
{
    std::string bytes = ReadFile(Make("good", R"(netcdf g {
dimensions: lat = 2 ; lon = 3 ;
variables:
  double lat(lat) ; lat:standard_name = "latitude" ;
  double lon(lon) ; lon:axis = "X" ;
  float z(lat, lon) ;
data: lat = 40, 41 ; lon = 10, 11, 12 ; z = 1, 2, 3, 4, 5, 6 ;
})"));
    // Bytes 0 to 11 hold the signature, the record count and the dimension tag, four bytes each.
    // The count becomes 2147483647, far more than so small a file can hold.
    bytes.replace(12, 4, "\x7f\xff\xff\xff", 4); // the dimension count
    std::vector<float> v;
    RuvoGridProps p;
    EXPECT_EQ(ReadNetCDF(v, p, WriteFile("bad.nc", bytes)), Corrupted_Grid);
    // The signature is right but plain text stands where the counts belong, so the code is that of
    // a damaged grid, not of a file that cannot be opened.
    EXPECT_EQ(ReadNetCDF(v, p, WriteFile("garbage.nc", "CDF\x01 this is not a netcdf file")), Corrupted_Grid);
}

// The library would fetch a URL over the network; a grid is always a local file.
TEST_F(NetCDFGrid, UrlsAreNotOpened)
{
    std::vector<float> v;
    RuvoGridProps p;
    EXPECT_EQ(ReadNetCDF(v, p, "http://127.0.0.1:9/grid.nc"), File_Not_Open);
    EXPECT_EQ(ReadNetCDF(v, p, "file:///tmp/grid.nc#mode=bytes"), File_Not_Open);
}

TEST_F(NetCDFGrid, ClassicFileCutShortIsRefusedBeforeReadingValues)
{
    const std::string path = Make("cut", R"(netcdf c {
dimensions: lat = 400 ; lon = 500 ;
variables:
  double lat(lat) ; lat:standard_name = "latitude" ;
  double lon(lon) ; lon:standard_name = "longitude" ;
  float z(lat, lon) ;
data: lat = 0, 1 ; lon = 0, 1 ;
}
)");
    const std::string bytes = ReadFile(path);
    // ncgen fills in the values that the data section leaves out, so the whole file holds more
    // than 400 * 500 * 4 = 800000 bytes.
    ASSERT_GT(bytes.size(), 400u * 500u * 4u);
    // The coordinates take (400 + 500) * 8 = 7200 bytes, so the cut at 20000 falls into the grid
    // values: the header is intact and only the file length gives the damage away.
    const std::string cut = WriteFile("cut_short.nc", bytes.substr(0, 20000));
    std::vector<float> v;
    RuvoGridProps p;
    EXPECT_EQ(ReadNetCDF(v, p, cut), Corrupted_Grid);
}

// A netCDF-4 header can declare any size, stored as nothing but its fill
// value: the helper's memory limit refuses it instead of the program
// allocating it.
TEST_F(NetCDFGrid, NetCDF4GridBeyondTheMemoryLimitIsRefused)
{
    // 100000 * 100000 floats would take 40 GB. There is no data section, so the file itself stays
    // small.
    const std::string path = Make("huge", R"(netcdf h {
dimensions: lat = 100000 ; lon = 100000 ;
variables:
  double lat(lat) ; lat:standard_name = "latitude" ;
  double lon(lon) ; lon:standard_name = "longitude" ;
  float z(lat, lon) ;
}
)",
                                  "-k nc4");
    const HostileLimits limits;
    std::vector<float> v;
    RuvoGridProps p;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadNetCDF(v, p, path), Corrupted_Grid);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("asks for more memory than a grid may take (1024 MB)"), std::string::npos)
        << errors;
    EXPECT_TRUE(v.empty());
}

/*
 * Writes small Surfer text and NetCDF files, runs them through the bathymetry, sediment and source
 * readers, and checks the returned code, the message or the values that reach the domain record.
 * Many tests share a 5 x 4 grid whose cells spell out their own indices, so a transposed or
 * shifted read shows up as a wrong number. A record is filled in a fixed order: the bathymetry is
 * read, the grids are allocated and the depths copied, and only then is sediment read into it or a
 * source loaded onto it. The parameterized test at the end puts a shared list of damaged NetCDF
 * files through the same readers.
 */
#include "MorvikTestSupport.h"

#include "RuvoCommaLocale.h"
#include "RuvoError.h"
#include "RuvoHostileFiles.h"
#include "RuvoMorvikReaders.h"

#include <gtest/gtest.h>

using namespace RuvoMorvik;
using D = RuvoMorvikDomain;

namespace
{
// 5 columns, 4 rows; value 10 * column + row, negative in column 5 (land).
double Bathy(int i, int j)
{
    // Cell (3, 2) holds 32, the third number in the second row of HA below. The values are whole
    // numbers or -1.5, which a float holds exactly, so the tests can compare depths with
    // EXPECT_EQ.
    return i == 5 ? -1.5 : 10.0 * i + j;
}

// The same grid as NetCDF: "HA" with one record, rows by "LAT".
const char* kBathyCdl = R"(netcdf b {
dimensions: TIME = UNLIMITED ; LAT = 4 ; LON = 5 ;
variables:
  double TIME(TIME) ; double LAT(LAT) ; double LON(LON) ;
  float HA(TIME, LAT, LON) ;
data:
  TIME = 0 ;
  LAT = -3, -2.5, -2, -1.5 ;
  LON = 120, 120.25, 120.5, 120.75, 121 ;
  HA = 11, 21, 31, 41, -1.5,  12, 22, 32, 42, -1.5,  13, 23, 33, 43, -1.5,  14, 24, 34, 44, -1.5 ;
}
)";

class MorvikReaders : public MorvikTempDir
{
protected:
    // The extents match the NetCDF axes: 120 to 121 over 5 columns is a step of 0.25, and -3 to
    // -1.5 over 4 rows is a step of 0.5.
    std::string SurferBathy(const std::string& name)
    {
        return WriteFile(name, SurferText(5, 4, 120.0, 121.0, -3.0, -1.5, Bathy));
    }

    // Brings a record to the state that the sediment and source tests start from. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void Read(const std::string& path, D& d)
    {
        d.bathyPath = path;
        RuvoMorvikGridFile file;
        // AllocateGrids is given no cell counts, so the record must have them from the bathymetry
        // first; CopyDepth in turn needs the allocated grids to write into.
        ASSERT_EQ(ReadBathymetry(d, file), OK);
        ASSERT_EQ(d.AllocateGrids(2), OK);
        CopyDepth(file, d);
    }
};
} // namespace

TEST_F(MorvikReaders, SurferAndNetCDFBathymetryGiveTheSameRecord)
{
    D surfer;
    D netcdf;
    Read(SurferBathy("b.grd"), surfer);
    Read(MakeNetCDF("b", kBathyCdl), netcdf);
    for (const D* d : {&surfer, &netcdf})
    {
        EXPECT_EQ(d->nx, 5);
        EXPECT_EQ(d->ny, 4);
        EXPECT_DOUBLE_EQ(d->xMin, 120.0);
        EXPECT_DOUBLE_EQ(d->xMax, 121.0);
        EXPECT_DOUBLE_EQ(d->yMin, -3.0);
        EXPECT_DOUBLE_EQ(d->yMax, -1.5);
        for (int i = 1; i <= 5; ++i)
        {
            for (int j = 1; j <= 4; ++j)
            {
                EXPECT_EQ(d->depth[i][j], static_cast<float>(Bathy(i, j))) << i << "," << j;
            }
        }
        // Cells count from 1, so row or column 0 and those past ny or nx are margins that
        // CopyDepth must leave alone.
        EXPECT_EQ(d->depth[0][1], 0.0f) << "margins stay zero";
        EXPECT_EQ(d->depth[6][4], 0.0f);
        EXPECT_EQ(d->depth[7][5], 0.0f);
    }
    // The largest depth is 44, yet zMax is 1 for one format and 0 for the other: the record's z
    // range is not worked out from the cells.
    EXPECT_EQ(surfer.zMax, 1.0);
    EXPECT_EQ(netcdf.zMin, 0.0);
    EXPECT_EQ(netcdf.zMax, 0.0);
}

TEST_F(MorvikReaders, KindFollowsTheLastCharacterOfTheName)
{
    D upper;
    // The capital D at the end must select the Surfer text reader just as a small one does.
    Read(SurferBathy("B.GRD"), upper);
    EXPECT_EQ(upper.nx, 5);
    // A Surfer text grid named .asc is opened as NetCDF, which it is not.
    RuvoMorvikGridFile file;
    EXPECT_EQ(ReadBathymetryFile(SurferBathy("b.asc"), file), File_Not_Open);
}

TEST_F(MorvikReaders, BadBathymetryGivesItsCode)
{
    // Sixteen values, enough for the 4 x 4 headers below; under the 4 x 3 header of columns.grd
    // the same text has four too many.
    const std::string values12 = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n";
    struct Case
    {
        const char* name;
        std::string text; // empty: no file
        int code;
        const char* reason; // standard error says "Cannot read PATH: REASON"
    };
    // A missing file gives a different code by kind: Unrecognized_File for .grd, File_Not_Open for
    // the rest. In short.grd, sixteen values with separators need at least 31 bytes and the file
    // has 27, so the size is reported before the fourth value is missed. The count in huge.grd,
    // 2e9 x 2e9 = 4e18, still fits a signed 64-bit integer and is refused without reading values.
    const Case cases[] = {
        {"missing.grd", "", Unrecognized_File, "A file does not exist or cannot be opened."},
        {"tag.grd", "DSBB\n4 4\n0 1\n0 1\n0 1\n" + values12, Unrecognized_File,
         "a Surfer binary grid: this engine reads Surfer grids as text (DSAA) only"},
        {"short.grd", "DSAA\n4 4\n0 1\n0 1\n0 1\n1 2 3\n", Corrupted_Grid,
         "the header declares 16 values, more than the file's 27 bytes"},
        {"word.grd", "DSAA\n4 4\n0 1\n0 1\n0 1\n1 2 x 4 5 6 7 8 9 10 11 12 13 14 15 16\n", Corrupted_Grid,
         "value 3 of 16 is missing or not a number"},
        {"header.grd", "DSAA\n4 4\n0 1\n0\n", Corrupted_Grid, "the header needs the x, y and value ranges"},
        {"columns.grd", "DSAA\n4 3\n0 1\n0 1\n0 1\n" + values12, Corrupted_Grid, // 16 values
         "the file holds more values than the 4 x 3 of its header"},
        {"huge.grd", "DSAA\n2000000000 2000000000\n0 1\n0 1\n0 1\n1 2 3\n", Corrupted_Grid,
         "the header declares 4000000000000000000 values"},
        {"negative.grd", "DSAA\n-4 4\n0 1\n0 1\n0 1\n" + values12, Corrupted_Grid,
         "the header needs column and row counts"},
        {"small.grd", "DSAA\n3 4\n0 1\n0 1\n0 1\n1 2 3 4 5 6 7 8 9 10 11 12\n", Corrupted_Grid,
         "a bathymetry needs at least 4 x 4 cells and an extent in x and y; this one has 3 x 4"},
        {"flat.grd", "DSAA\n4 4\n0 0\n0 1\n0 1\n" + values12, Corrupted_Grid,
         "a bathymetry needs at least 4 x 4"},
        {"missing.nc", "", File_Not_Open, "A file does not exist or cannot be opened."},
        {"text.nc", "DSAA\n4 4\n0 1\n0 1\n0 1\n" + values12, File_Not_Open,
         "the NetCDF library cannot open it: it is no NetCDF file, or a damaged one"},
        {"text.asc", "DSAA\n4 4\n0 1\n0 1\n0 1\n" + values12, File_Not_Open,
         "this engine reads a bathymetry named *.grd as Surfer text and any other as NetCDF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = c.text.empty() ? Path(c.name) : WriteFile(c.name, c.text);
        RuvoMorvikGridFile file;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ReadBathymetryFile(path, file), c.code);
        // Ends the capture, which has to happen in each pass: gtest allows only one capture of
        // standard error at a time.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // rfind with position 0 can match only at the start of the text, so this is a prefix test.
        // A reason in the table may therefore stop early, as that of flat.grd does.
        EXPECT_EQ(errors.rfind("Cannot read " + path + ": " + c.reason, 0), 0u) << errors;
    }
}

TEST_F(MorvikReaders, BadNetCDFBathymetryGivesItsCode)
{
    struct Case
    {
        const char* name;
        const char* cdl;
        int code;
    };
    // The first two lack what the reader looks up, a variable HA or its TIME dimension, and give
    // the library error code. The others have HA in the right shape but unusable contents: no
    // record at all, 3 latitudes for 4 rows, and 2 rows where at least 4 are needed.
    const Case cases[] = {
        {"noha", R"(netcdf a { dimensions: LAT = 4 ; LON = 4 ;
variables: double LAT(LAT) ; double LON(LON) ; float Z(LAT, LON) ;
data: LAT = 0, 1, 2, 3 ; LON = 0, 1, 2, 3 ; Z = 0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0 ; })",
         NCDF_Internal_Error},
        {"flat2d", R"(netcdf a { dimensions: LAT = 4 ; LON = 4 ;
variables: double LAT(LAT) ; double LON(LON) ; float HA(LAT, LON) ;
data: LAT = 0, 1, 2, 3 ; LON = 0, 1, 2, 3 ; HA = 0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0 ; })",
         NCDF_Internal_Error},
        {"norecord", R"(netcdf a { dimensions: TIME = UNLIMITED ; LAT = 4 ; LON = 4 ;
variables: double LAT(LAT) ; double LON(LON) ; float HA(TIME, LAT, LON) ;
data: LAT = 0, 1, 2, 3 ; LON = 0, 1, 2, 3 ; })",
         Corrupted_Grid},
        {"shortaxis", R"(netcdf a { dimensions: TIME = 1 ; LAT = 4 ; LON = 4 ; R = 3 ;
variables: double LAT(R) ; double LON(LON) ; float HA(TIME, LAT, LON) ;
data: LAT = 0, 1, 2 ; LON = 0, 1, 2, 3 ; HA = 0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0 ; })",
         Corrupted_Grid},
        {"tiny", R"(netcdf a { dimensions: TIME = 1 ; LAT = 2 ; LON = 4 ;
variables: double LAT(LAT) ; double LON(LON) ; float HA(TIME, LAT, LON) ;
data: LAT = 0, 1 ; LON = 0, 1, 2, 3 ; HA = 0,0,0,0, 0,0,0,0 ; })",
         Corrupted_Grid},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RuvoMorvikGridFile file;
        EXPECT_EQ(ReadBathymetryFile(MakeNetCDF(c.name, c.cdl), file), c.code);
    }
}

// The library fetches URLs and trusts the counts of a classic header; neither
// a path that is not a local file nor a damaged header may reach it.
TEST_F(MorvikReaders, NetCDFReaderOpensOnlyLocalFilesWithSoundHeaders)
{
    RuvoMorvikGridFile file;
    EXPECT_EQ(ReadNetCDFGrid("http://127.0.0.1:9/bathy.nc", file), File_Not_Open);
    EXPECT_EQ(ReadNetCDFGrid(folder, file), File_Not_Open) << "a folder";
    EXPECT_EQ(ReadNetCDFGrid(Path("missing.nc"), file), File_Not_Open);

    // Magic, no records, then a dimension list that claims 2^31 - 1 entries.
    const std::string damaged("CDF\x01\0\0\0\0\0\0\0\x0a\x7f\xff\xff\xff", 16);
    // The length of 16 given to the string above is needed because the bytes contain zeros;
    // without it the string would end after the first four.
    EXPECT_EQ(ReadNetCDFGrid(WriteFile("damaged.nc", damaged), file), Corrupted_Grid);
    RuvoMorvikSource source;
    // Uses the file that the check before it wrote; the source reader must refuse the same header
    // with the same code.
    EXPECT_EQ(ReadSource({Path("damaged.nc"), "", "", 0.0f}, 5, 4, source), Corrupted_Grid);
}

// A desktop program runs with the user's number locale; with a decimal comma
// a reader that follows it takes "-1.5" for -1 and then ".5" for the next value.
TEST_F(MorvikReaders, ReadingDoesNotFollowTheNumberLocale)
{
    // The files are written and the expected values read before the locale changes, so the later
    // reads are the only thing that differs.
    const std::string bathy = SurferBathy("b.grd");
    // The values have fractions on purpose: cell (1, 1) is 0.375, which a reader that stops at the
    // point would take for 0.
    const std::string sediment =
        WriteFile("s.grd", SurferText(5, 4, 0, 1, 0, 1, [](int i, int j) { return 0.25 * i + 0.125 * j; }));
    const std::string flux =
        WriteFile("m.grd", SurferText(5, 4, 0, 1, 0, 1, [](int i, int) { return 0.5 * i; }));
    D expected;
    Read(bathy, expected);
    ASSERT_EQ(ReadSediment(expected, sediment), OK);
    RuvoMorvikGridFile expectedFlux;
    ASSERT_EQ(ReadSurferText(flux, false, expectedFlux), OK);

    const RuvoCommaLocale comma;
    // Without such a locale both reads would run under the same rules and the comparison would
    // prove nothing.
    if (!comma.Active())
    {
        GTEST_SKIP() << "no locale with a decimal comma here";
    }
    D d;
    Read(bathy, d);
    ASSERT_EQ(ReadSediment(d, sediment), OK);
    RuvoMorvikGridFile fluxFile;
    ASSERT_EQ(ReadSurferText(flux, false, fluxFile), OK);
    // yMax is -1.5, so this covers a fractional number in the header as well as those among the
    // values.
    EXPECT_EQ(d.yMax, expected.yMax);
    EXPECT_EQ(fluxFile.values, expectedFlux.values);
    for (int i = 1; i <= 5; ++i)
    {
        for (int j = 1; j <= 4; ++j)
        {
            EXPECT_EQ(d.depth[i][j], expected.depth[i][j]) << i << "," << j;
            EXPECT_EQ(d.sediment[i][j], expected.sediment[i][j]) << i << "," << j;
        }
    }
}

TEST_F(MorvikReaders, SedimentFillsTheFirstValuesInBathymetryOrder)
{
    D d;
    Read(SurferBathy("b.grd"), d);
    // A sediment file of another size: its header is not used.
    ASSERT_EQ(ReadSediment(d, WriteFile("s.grd", SurferText(7, 3, 0, 1, 0, 1,
                                                            [](int i, int j) { return 100.0 * j + i; }))),
              OK);
    EXPECT_EQ(d.sediment[1][1], 101.0f);
    EXPECT_EQ(d.sediment[5][1], 105.0f);
    EXPECT_EQ(d.sediment[1][2], 106.0f) << "the 6th value of the file";
    // The file has 7 columns, so its 20th value is column 6 of row 3, 100 * 3 + 6 = 306. It lands
    // in the last of the 5 x 4 cells, and the 21st value is left over.
    EXPECT_EQ(d.sediment[5][4], 306.0f) << "the 20th";
    // Three values cannot fill the 20 cells of the record.
    EXPECT_EQ(ReadSediment(d, WriteFile("short.grd", "DSAA 2 2 0 1 0 1 0 1\n1 2 3\n")), Corrupted_Grid);
    EXPECT_EQ(ReadSediment(d, Path("none.grd")), File_Not_Open);
}

TEST_F(MorvikReaders, SourcesReplaceAsSurferTextAndAddAsNetCDF)
{
    D d;
    Read(SurferBathy("b.grd"), d);
    RuvoFaultInput text;
    text.eta = WriteFile("eta.grd", SurferText(5, 4, 120, 121, -3, -1.5, [](int i, int) { return 0.1 * i; }));
    RuvoFaultInput netcdf;
    netcdf.eta = MakeNetCDF("eta", kBathyCdl);
    RuvoMorvikSource a;
    RuvoMorvikSource b;
    ASSERT_EQ(ReadSource(text, 5, 4, a), OK);
    ASSERT_EQ(ReadSource(netcdf, 5, 4, b), OK);

    // The NetCDF source goes first so that the level is far from zero when the text source
    // arrives; on a zero level, adding and replacing would look the same.
    LoadSource(b, d);
    LoadSource(b, d);
    // HA is 23 at column 2, row 3, and two loads onto a zero level make 46.
    EXPECT_FLOAT_EQ(d.eta[0][2][3], 2.0f * 23.0f) << "NetCDF levels add";
    LoadSource(a, d);
    // The text value is 0.1 * 2 = 0.2; had it been added, the cell would hold 46.2.
    EXPECT_FLOAT_EQ(d.eta[0][2][3], 0.2f) << "Surfer text replaces";
    LoadSource(a, d);
    EXPECT_FLOAT_EQ(d.eta[0][2][3], 0.2f);
    EXPECT_FLOAT_EQ(d.eta[1][2][3], 0.2f);
}

TEST_F(MorvikReaders, FluxesAddButNotBesideDryLand)
{
    D d;
    Read(SurferBathy("b.grd"), d);
    RuvoFaultInput input;
    input.eta = WriteFile("eta.grd", SurferText(5, 4, 120, 121, -3, -1.5, [](int, int) { return 0.0; }));
    // The flux files' first word is not checked.
    input.fluxX =
        WriteFile("m.grd", "XXXX" + SurferText(5, 4, 0, 1, 0, 1, [](int, int) { return 1.0; }).substr(4));
    input.fluxY = WriteFile("n.grd", SurferText(5, 4, 0, 1, 0, 1, [](int, int) { return 2.0; }));
    RuvoMorvikSource source;
    ASSERT_EQ(ReadSource(input, 5, 4, source), OK);
    // Loading twice tells adding from replacing: an x flux of 1 becomes 2 and a y flux of 2
    // becomes 4.
    LoadSource(source, d);
    LoadSource(source, d);
    EXPECT_EQ(d.fluxM[0][3][2], 2.0f) << "all five cells wet";
    EXPECT_EQ(d.fluxM[1][3][2], 2.0f);
    // An x flux is added only where the cell and its four neighbours are wet. Cell (5, 2) is -1.5,
    // which rules out (4, 2).
    EXPECT_EQ(d.fluxM[0][4][2], 0.0f) << "east neighbour is land";
    // The margin depth is 0, and zero does not count as wet.
    EXPECT_EQ(d.fluxM[0][2][1], 0.0f) << "south neighbour is the margin";
    // Cell (5, 4) is itself land, yet it receives 2 + 2: the y flux has no such condition.
    EXPECT_EQ(d.fluxN[0][5][4], 4.0f) << "y fluxes add everywhere";
    EXPECT_EQ(d.fluxN[1][5][4], 4.0f);
}

TEST_F(MorvikReaders, SourceFilesAreCheckedBeforeTheRun)
{
    // The x and y ranges differ from those of the bathymetry without harm, since ReadSource is
    // told only the cell counts, 5 and 4.
    const std::string good = WriteFile("e.grd", SurferText(5, 4, 0, 1, 0, 1, [](int, int) { return 0.0; }));
    const std::string other = WriteFile("o.grd", SurferText(6, 4, 0, 1, 0, 1, [](int, int) { return 0.0; }));
    struct Case
    {
        const char* what;
        RuvoFaultInput input;
        int code;
    };
    // An empty flux path means that there is no such flux, so the missing y flux is reached with
    // the x flux left out. The last case shows that three matching files are accepted.
    const Case cases[] = {
        {"missing level", {Path("none.grd"), "", "", 0.0f}, File_Not_Open},
        {"level of another size", {other, "", "", 0.0f}, Source_Size_Mismatch},
        {"x flux of another size", {good, other, "", 0.0f}, Source_Size_Mismatch},
        {"missing y flux", {good, "", Path("none.grd"), 0.0f}, File_Not_Open},
        {"level neither text nor NetCDF", {WriteFile("bad.nc", "garbage"), "", "", 0.0f}, File_Not_Open},
        {"good", {good, good, good, 0.0f}, OK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RuvoMorvikSource source;
        EXPECT_EQ(ReadSource(c.input, 5, 4, source), c.code);
    }
}

// The engine's own NetCDF reader, for bathymetry and sources, meets the
// same damaged files as the shared one.
class MorvikHostileNetCDF : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MorvikHostileNetCDF, BathymetryAndSourceReadersGiveACodeInBoundedTime)
{
    // Has to exist before the reads, as its Seconds() is held against the bound after both.
    const HostileLimits limits;
    const std::string path = HostileFilePath(GetParam());
    RuvoMorvikGridFile grid;
    RuvoFaultInput input;
    input.eta = path;
    RuvoMorvikSource source;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadBathymetryFile(path, grid), Corrupted_Grid);
    EXPECT_EQ(ReadSource(input, 5, 4, source), Corrupted_Grid);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // A refused file must leave no values behind in the grid object.
    EXPECT_TRUE(grid.values.empty());
    // Both readers write into one capture, so this asks only that the path be named somewhere in
    // it, with no set reason.
    EXPECT_NE(errors.find("Cannot read " + path + ": "), std::string::npos) << errors;
    EXPECT_LT(limits.Seconds(), HostileLimits::kBoundSeconds);
}

// Each entry of the shared list becomes a test of its own, so a file added there must make both
// readers return Corrupted_Grid.
INSTANTIATE_TEST_SUITE_P(Files, MorvikHostileNetCDF, ::testing::ValuesIn(kHostileNetCDFFiles),
                         HostileTestName);

/*
 * These tests pin down the NetCDF files that WriteNetCDFRecord produces, from their exact layout
 * to their behaviour on failure. Record 0 creates the file or replaces an old one, and later
 * records extend its TIME axis. An append that cannot succeed must return false, report the path
 * and the reason on standard error, and leave the file as it was. The last tests cover the
 * coordinate axes and reading a written file back with the engine's reader. Most cases share one 3
 * x 2 grid, whose values are shifted by an offset to tell records apart.
 */
#include "MorvikOutputTestSupport.h"
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoMorvikNetCDF.h"
#include "RuvoMorvikReaders.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using RuvoMorvik::WriteNetCDFRecord;

class NetCDFRecordTest : public OutputTempDir
{
protected:
    // A 3 x 2 grid over lon 10..12, lat 40..41: row 0 (lat 40) is 1, 2, 3.
    bool WriteSmall(const std::string& path, double time, int record, float offset = 0.0f)
    {
        const std::vector<float> data = {1 + offset, 2 + offset, 3 + offset,
                                         4 + offset, 5 + offset, 6 + offset};
        return WriteNetCDFRecord(data.data(), path, time, 10.0, 12.0, 40.0, 41.0, 3, 2, record);
    }

    // Builds a file with a chosen layout that WriteNetCDFRecord itself would not produce. The text
    // goes to a .cdl file, which ncgen turns into a .nc file; the quotes keep paths with spaces in
    // one piece for the shell.
    std::string MakeFromCDL(const std::string& name, const std::string& cdl)
    {
        WriteText(name + ".cdl", cdl);
        const std::string command =
            std::string(RUVO_NCGEN) + " -o '" + Path(name + ".nc") + "' '" + Path(name + ".cdl") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return Path(name + ".nc");
    }
};

TEST_F(NetCDFRecordTest, FirstRecordCreatesClassicFileWithAxesVariablesAndAttributesInOrder)
{
    const std::string path = Path("NETCDF_H.nc");
    ASSERT_TRUE(WriteSmall(path, 60.0, 0));

    NetCDFReader nc(path);
    ASSERT_TRUE(nc.Open());
    int format = -1;
    ASSERT_EQ(nc_inq_format(nc.id, &format), NC_NOERR);
    // Pins the format, so a change to a NetCDF-4 file would fail here.
    EXPECT_EQ(format, NC_FORMAT_CLASSIC);

    int ndims = 0, nvars = 0, ngatts = 0, unlimited = -1;
    ASSERT_EQ(nc_inq(nc.id, &ndims, &nvars, &ngatts, &unlimited), NC_NOERR);
    ASSERT_EQ(ndims, 3);
    ASSERT_EQ(nvars, 4);
    EXPECT_EQ(ngatts, 1);
    // This is a dimension id, not a count: dimension 0, TIME, is the one that can grow.
    EXPECT_EQ(unlimited, 0);
    const char* dimNames[] = {"TIME", "LON", "LAT"};
    const std::size_t dimLengths[] = {1, 3, 2};
    for (int d = 0; d < 3; ++d)
    {
        char name[NC_MAX_NAME + 1];
        std::size_t length = 0;
        ASSERT_EQ(nc_inq_dim(nc.id, d, name, &length), NC_NOERR);
        EXPECT_STREQ(name, dimNames[d]);
        EXPECT_EQ(length, dimLengths[d]) << name;
    }

    // What one variable must look like. The dims are ids in the order of dimNames above: 0 is
    // TIME, 1 is LON and 2 is LAT.
    struct VarSpec
    {
        const char* name;
        nc_type type;
        std::vector<int> dims;
        std::vector<std::pair<std::string, std::string>> attributes;
    };
    // The order matters, as variables and attributes are looked up by number. LAT is defined
    // before LON although its dimension comes later. HA has dims {0, 2, 1}, that is TIME, LAT,
    // LON, so longitude varies fastest and a row of the input buffer is stored unchanged.
    const VarSpec vars[] = {
        {"TIME", NC_DOUBLE, {0}, {{"units", "SECONDS"}}},
        {"LAT", NC_FLOAT, {2}, {{"point_spacing", "even"}, {"units", "degrees_north"}}},
        {"LON", NC_FLOAT, {1}, {{"units", "degrees_east"}, {"point_spacing", "uneven"}}},
        {"HA", NC_FLOAT, {0, 2, 1}, {{"units", "m"}}},
    };
    for (int v = 0; v < 4; ++v)
    {
        SCOPED_TRACE(vars[v].name);
        char name[NC_MAX_NAME + 1];
        nc_type type = NC_NAT;
        int varDims = 0, dims[NC_MAX_VAR_DIMS], natts = 0;
        ASSERT_EQ(nc_inq_var(nc.id, v, name, &type, &varDims, dims, &natts), NC_NOERR);
        EXPECT_STREQ(name, vars[v].name);
        EXPECT_EQ(type, vars[v].type);
        EXPECT_EQ(std::vector<int>(dims, dims + varDims), vars[v].dims);
        // Has to stop the test on a mismatch, because the loop below uses the file's attribute
        // count to index the expected list.
        ASSERT_EQ(natts, static_cast<int>(vars[v].attributes.size()));
        for (int a = 0; a < natts; ++a)
        {
            char attName[NC_MAX_NAME + 1];
            ASSERT_EQ(nc_inq_attname(nc.id, v, a, attName), NC_NOERR);
            EXPECT_EQ(attName, vars[v].attributes[static_cast<std::size_t>(a)].first);
            EXPECT_EQ(nc.Text(v, attName), vars[v].attributes[static_cast<std::size_t>(a)].second);
        }
    }
    EXPECT_EQ(nc.Text(NC_GLOBAL, "history"), "MAREVANE v4");

    EXPECT_EQ(nc.Floats("LON"), (std::vector<float>{10, 11, 12}));
    EXPECT_EQ(nc.Floats("LAT"), (std::vector<float>{40, 41}));
    EXPECT_EQ(nc.Doubles("TIME"), (std::vector<double>{60.0}));
    EXPECT_EQ(nc.Floats("HA"), (std::vector<float>{1, 2, 3, 4, 5, 6}));
}

TEST_F(NetCDFRecordTest, LaterRecordsAppendToTheTimeAxis)
{
    const std::string path = Path("NETCDF_D.nc");
    ASSERT_TRUE(WriteSmall(path, 60.0, 0));
    ASSERT_TRUE(WriteSmall(path, 120.0, 1, 10.0f));

    NetCDFReader nc(path);
    ASSERT_TRUE(nc.Open());
    EXPECT_EQ(nc.DimLength("TIME"), 2u);
    EXPECT_EQ(nc.Doubles("TIME"), (std::vector<double>{60.0, 120.0}));
    // The second record holds the same grid plus 10 and follows the first without disturbing it.
    EXPECT_EQ(nc.Floats("HA"), (std::vector<float>{1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16}));
    // LON has no TIME dimension, so appending must not lengthen it.
    EXPECT_EQ(nc.Floats("LON"), (std::vector<float>{10, 11, 12}));
}

TEST_F(NetCDFRecordTest, RecordZeroReplacesTheFileOfAnEarlierRun)
{
    const std::string path = Path("NETCDF_H.nc");
    ASSERT_TRUE(WriteSmall(path, 60.0, 0));
    ASSERT_TRUE(WriteSmall(path, 120.0, 1));
    // Record 0 on a file that already has two records: only the new time and the values shifted by
    // 100 may remain.
    ASSERT_TRUE(WriteSmall(path, 30.0, 0, 100.0f));

    NetCDFReader nc(path);
    ASSERT_TRUE(nc.Open());
    EXPECT_EQ(nc.Doubles("TIME"), (std::vector<double>{30.0}));
    EXPECT_EQ(nc.Floats("HA"), (std::vector<float>{101, 102, 103, 104, 105, 106}));
}

TEST_F(NetCDFRecordTest, AppendingToAFileThatCannotTakeTheRecordIsReportedAndWritesNothing)
{
    WriteText("text.nc", "not a NetCDF file\n");
    ASSERT_TRUE(WriteSmall(Path("wide.nc"), 0.0, 0));
    // Eight values for a 4 x 2 grid, which takes the place of wide.nc, so the 3 x 2 record offered
    // later does not fit.
    const std::vector<float> wide(8, 1.0f);
    ASSERT_TRUE(WriteNetCDFRecord(wide.data(), Path("wide.nc"), 0.0, 0, 3, 0, 1, 4, 2, 0));
    // TIME and both dimensions have the right sizes, so only the missing HA variable can stop the
    // append.
    const std::string noHA =
        MakeFromCDL("noha", "netcdf noha { dimensions: TIME = UNLIMITED ; LON = 3 ; LAT = 2 ;"
                            " variables: double TIME(TIME) ; }");
    // Dimensions and HA fit, but TIME is a character variable, and NetCDF refuses to convert a
    // number to text. The failure therefore comes only when the time is written, after the layout
    // has been accepted.
    const std::string textTime =
        MakeFromCDL("texttime", "netcdf texttime { dimensions: TIME = UNLIMITED ; LON = 3 ;"
                                " LAT = 2 ; variables: char TIME(TIME) ;"
                                " float HA(TIME, LAT, LON) ; }");
    struct Case
    {
        const char* label;
        std::string path;
        const char* message; // part of the line on standard error
    };
    const Case cases[] = {
        {"missing file", Path("missing.nc"), "No such file"},
        {"not NetCDF", Path("text.nc"), "nc_open"},
        {"no HA variable", noHA, "nc_inq_varid"},
        {"another grid size", Path("wide.nc"), "3 x 2"},
        {"a record that fails half-way", textTime, "nc_put_var1_double"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // The bytes of the file before the attempt, compared again afterwards, so a partly written
        // record or a changed header would show. A missing file counts as an empty text.
        const std::string before = std::filesystem::exists(c.path) ? ReadFile(c.path) : "";
        ::testing::internal::CaptureStderr();
        // Record number 1 asks for an append; record 0 would simply replace these files.
        EXPECT_FALSE(WriteSmall(c.path, 60.0, 1));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.path + ", ERROR "), std::string::npos) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::filesystem::exists(c.path) ? ReadFile(c.path) : "", before);
    }
    // The comparison in the loop cannot tell an absent file from an empty one, so this checks
    // separately that a failed append creates nothing.
    EXPECT_FALSE(Exists("missing.nc"));
}

TEST_F(NetCDFRecordTest, AFileThatCannotBeCreatedIsReported)
{
    // With record 0 the file would be created, but its folder does not exist.
    const std::string path = Path("no-such-folder/NETCDF_H.nc");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteSmall(path, 0.0, 0));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(path + ", ERROR No such file or directory"), std::string::npos) << err;
}

TEST_F(NetCDFRecordTest, AGridOfOneColumnLiesAtItsFirstBound)
{
    const std::vector<float> data = {1, 2};
    // With a single column there is no spacing to work out: dividing the width by nx - 1 would be
    // 0 / 0. The coordinate must be the bound itself, 5.
    ASSERT_TRUE(WriteNetCDFRecord(data.data(), Path("column.nc"), 0.0, 5.0, 5.0, 40.0, 41.0, 1, 2, 0));
    NetCDFReader nc(Path("column.nc"));
    ASSERT_TRUE(nc.Open());
    EXPECT_EQ(nc.Floats("LON"), (std::vector<float>{5.0f}));
    EXPECT_EQ(nc.Floats("LAT"), (std::vector<float>{40, 41}));
}

TEST_F(NetCDFRecordTest, CoordinatesAreEvenFromBoundToBound)
{
    std::vector<float> lon(5);
    // Five points have four gaps, so the step is 2 / 4 = 0.5 and both bounds are included.
    RuvoMorvik::EvenCoordinates(lon.data(), 5, -1.0, 1.0);
    EXPECT_EQ(lon, (std::vector<float>{-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}));
    std::vector<float> lat(4);
    RuvoMorvik::EvenCoordinates(lat.data(), 4, 0.1, 0.4);
    // The inner point 0.1 + 0.3 / 3 may carry a rounding error, so it is compared with a
    // tolerance. The last point must equal the upper bound exactly.
    EXPECT_FLOAT_EQ(lat[1], 0.2f);
    EXPECT_EQ(lat[3], 0.4f);
}

// The shared grid reader takes files of three variables only; the engine's
// own readers take the first record of these files.
TEST_F(NetCDFRecordTest, TheEngineReadsItsOwnFilesBackAndTheSharedReaderRefusesThem)
{
    const std::string path = Path("grid.nc");
    ASSERT_TRUE(WriteSmall(path, 0.0, 0));
    // A second record with different values, so the check of grid.values below proves that the
    // reader takes the first one.
    ASSERT_TRUE(WriteSmall(path, 60.0, 1, 10.0f));

    std::vector<float> values;
    RuvoUtility::RuvoGridProps props;
    // The file has four variables, TIME, LAT, LON and HA, so the shared reader must refuse it with
    // the error for the variable count.
    EXPECT_EQ(RuvoUtility::ReadNetCDF(values, props, path), NCDF_Variable_Count);

    RuvoMorvikGridFile grid;
    ASSERT_EQ(RuvoMorvik::ReadNetCDFGrid(path, grid), OK);
    EXPECT_EQ(grid.nx, 3);
    EXPECT_EQ(grid.ny, 2);
    // The bounds are not stored as such; they have to come back from the first and last values of
    // the LON and LAT axes.
    EXPECT_DOUBLE_EQ(grid.xMin, 10.0);
    EXPECT_DOUBLE_EQ(grid.xMax, 12.0);
    EXPECT_DOUBLE_EQ(grid.yMin, 40.0);
    EXPECT_DOUBLE_EQ(grid.yMax, 41.0);
    EXPECT_EQ(grid.values, (std::vector<float>{1, 2, 3, 4, 5, 6}));
}
} // namespace

/*
 * Writes velocity, flux and Froude snapshots from small hand-filled records and reads the files
 * back to check names, layout and values. WetRecord supplies uniform depths and fluxes so that
 * expected numbers can be worked by hand; a test then alters single faces before it calls
 * WriteSnapshots. The record is given the output folder when it is made, so the fixture must have
 * set that folder up first. The last argument of WriteSnapshots is the record index in the NetCDF
 * files.
 */
#include "MorvikOutputTestSupport.h"
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoMorvikSnapshots.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using RuvoMorvik::FlowDirection;
using RuvoMorvik::MakeSnapshotName;
using RuvoMorvik::WriteSnapshots;

// Snapshots take their fluxes from this level, so a test that alters a flux has to alter it here.
constexpr int kNext = RuvoMorvikDomain::kNext;

class SnapshotTest : public OutputTempDir
{
protected:
    RuvoSimulationOptions Options(RuvoSaveFileType type, bool sediment = false) const
    {
        RuvoSimulationOptions o;
        o.saveType = type;
        o.sedimentAnalysisOn = sediment;
        return o;
    }

    // Every face wet (depth 2), flux M = 1, N = 2 unless a test says otherwise.
    RuvoMorvikDomain WetRecord(int nx, int ny)
    {
        // These extents put the nodes one unit apart. The uniform values below give u = 1 / 2 =
        // 0.5 and v = 2 / 2 = 1.
        RuvoMorvikDomain d = MakeRecord(nx, ny, folder, 0.0, nx - 1.0, 0.0, ny - 1.0);
        Fill(d.depthM, nx, ny, [](int, int) { return 2.0f; });
        Fill(d.depthN, nx, ny, [](int, int) { return 2.0f; });
        Fill(d.fluxM[kNext], nx, ny, [](int, int) { return 1.0f; });
        Fill(d.fluxN[kNext], nx, ny, [](int, int) { return 2.0f; });
        Fill(d.rouse, nx, ny, [](int, int) { return 0.25f; });
        return d;
    }
};

TEST(SnapshotNameTest, PrefixTimeAndSuffix)
{
    // Times are padded with zeros to six digits, but a longer time is kept whole.
    EXPECT_EQ(MakeSnapshotName("u", 60, "_bin.grd"), "ut000060_bin.grd");
    EXPECT_EQ(MakeSnapshotName("momentum", 1234567, ".grd"), "momentumt1234567.grd");
}

TEST_F(SnapshotTest, EachKindWritesItsFilesInEveryFormatAndRouseOnlyWithTheSedimentAnalysis)
{
    struct Case
    {
        RuvoSaveFileType type;
        RuvoMorvikSnapshot kind;
        bool sediment;
        std::vector<std::string> files;
    };
    // The lists follow the order of Files(), with capitals before lower case, so Momentum precedes
    // dt. Binary and text names differ in case as well as in suffix.
    const Case cases[] = {
        {RuvoSaveFileType::GRD_Binary,
         RuvoMorvikSnapshot::Velocity,
         false,
         {"ut000060_bin.grd", "vt000060_bin.grd"}},
        {RuvoSaveFileType::GRD,
         RuvoMorvikSnapshot::Velocity,
         false,
         {"angt000060.grd", "curt000060.grd", "ut000060.grd", "vt000060.grd"}},
        {RuvoSaveFileType::ASC, RuvoMorvikSnapshot::Flux, false, {"mt000060.grd", "nt000060.grd"}},
        {RuvoSaveFileType::GRD, RuvoMorvikSnapshot::Froude, false, {"dt000060.grd", "momentumt000060.grd"}},
        {RuvoSaveFileType::GRD,
         RuvoMorvikSnapshot::Froude,
         true,
         {"dt000060.grd", "momentumt000060.grd", "rot000060.grd"}},
        {RuvoSaveFileType::GRD_Binary,
         RuvoMorvikSnapshot::Froude,
         false,
         {"Momentumt000060_bin.grd", "dt000060_bin.grd"}},
        {RuvoSaveFileType::GRD_Binary,
         RuvoMorvikSnapshot::Froude,
         true,
         {"Momentumt000060_bin.grd", "Rot000060_bin.grd", "dt000060_bin.grd"}},
        {RuvoSaveFileType::NetCDF, RuvoMorvikSnapshot::Froude, false, {"NETCDF_D.nc", "NETCDF_Momentum.nc"}},
        {RuvoSaveFileType::NetCDF,
         RuvoMorvikSnapshot::Froude,
         true,
         {"NETCDF_D.nc", "NETCDF_Momentum.nc", "NETCDF_Ro.nc"}},
        {RuvoSaveFileType::NetCDF, RuvoMorvikSnapshot::Flux, false, {"NETCDF_M.nc", "NETCDF_N.nc"}},
        {RuvoSaveFileType::NetCDF,
         RuvoMorvikSnapshot::Velocity,
         false,
         {"NETCDF_ANG.nc", "NETCDF_CUR.nc", "NETCDF_U.nc", "NETCDF_V.nc"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "type " << static_cast<int>(c.type) << " kind "
                                          << static_cast<int>(c.kind) << " sediment " << c.sediment);
        // Files() is compared as a whole, so files left by the previous case would fail this one.
        // The renewal must come before WetRecord, which uses the new folder.
        TearDown();
        SetUp();
        const RuvoMorvikDomain d = WetRecord(4, 4);
        EXPECT_TRUE(WriteSnapshots(Options(c.type, c.sediment), d, c.kind, 60.9, 0));
        EXPECT_EQ(Files(), c.files);
    }
}

TEST_F(SnapshotTest, TheNetCDFFilesOfOneKindShareItsRecordIndex)
{
    RuvoMorvikDomain d = WetRecord(4, 3);
    const RuvoSimulationOptions o = Options(RuvoSaveFileType::NetCDF);
    ASSERT_TRUE(WriteSnapshots(o, d, RuvoMorvikSnapshot::Froude, 30.0, 0));
    Fill(d.fluxM[kNext], 4, 3, [](int, int) { return 0.0f; });
    ASSERT_TRUE(WriteSnapshots(o, d, RuvoMorvikSnapshot::Froude, 60.0, 1));
    for (const char* name : {"NETCDF_D.nc", "NETCDF_Momentum.nc"})
    {
        SCOPED_TRACE(name);
        NetCDFReader nc(Path(name));
        ASSERT_TRUE(nc.Open());
        EXPECT_EQ(nc.Doubles("TIME"), (std::vector<double>{30.0, 60.0}));
    }
    // Squared Froude number ((M/dM)^2 + (N/dN)^2) / (dM 9.8): (0.25 + 1) / 19.6, then 1 / 19.6.
    NetCDFReader nc(Path("NETCDF_D.nc"));
    const std::vector<float> d2 = nc.Floats("HA");
    EXPECT_FLOAT_EQ(d2[0], 1.25f / 19.6f);
    // A record holds 4 x 3 = 12 values and the reader returns the records one after another, so
    // index 12 is the first node of the second record.
    EXPECT_FLOAT_EQ(d2[12], 1.0f / 19.6f);
    // Momentum flux sqrt(M^4 / dM^2 + N^4 / dN^2) = sqrt(1/4 + 16/4).
    NetCDFReader momentum(Path("NETCDF_Momentum.nc"));
    EXPECT_FLOAT_EQ(momentum.Floats("HA")[0], std::sqrt(4.25f));
}

// The text files keep velocities on faces that the NetCDF and binary files
// count as dry (depth 0.0005: above 0.00001, below 0.001).
TEST_F(SnapshotTest, TextFilesTestWetFacesAgainstASmallerDepth)
{
    RuvoMorvikDomain d = WetRecord(2, 1);
    // With the flux below, u is 0.001 / 0.0005 = 2 on this face: the text file shows it, while the
    // NetCDF file holds 0.
    d.depthM[1][1] = 0.0005f;
    d.fluxM[kNext][1][1] = 0.001f;
    ASSERT_TRUE(WriteSnapshots(Options(RuvoSaveFileType::NetCDF), d, RuvoMorvikSnapshot::Velocity, 0.0, 0));
    ASSERT_TRUE(WriteSnapshots(Options(RuvoSaveFileType::GRD), d, RuvoMorvikSnapshot::Velocity, 0.0, 0));
    NetCDFReader nc(Path("NETCDF_U.nc"));
    EXPECT_EQ(nc.Floats("HA"), (std::vector<float>{0.0f, 0.5f}));
    const std::vector<std::string> text = Lines(ReadFile(Path("ut000000.grd")));
    // Five header lines, one row and the empty line after it make seven, so the values stand at
    // index 5.
    ASSERT_EQ(text.size(), 7u);
    EXPECT_EQ(text[5], "2.0000000      0.5000000");
}

TEST_F(SnapshotTest, BinaryFilesWriteTinyValuesAsZeroAndTheirRangeFromWhatWasWritten)
{
    RuvoMorvikDomain d = WetRecord(3, 2);
    // Indices start at 1 and the first runs along a row, so [2][1] is the second value in the file
    // and [3][2] the sixth.
    d.fluxM[kNext][2][1] = 0.0001f; // u = 0.00005
    d.fluxM[kNext][3][2] = -4.0f;   // u = -2
    ASSERT_TRUE(
        WriteSnapshots(Options(RuvoSaveFileType::GRD_Binary), d, RuvoMorvikSnapshot::Velocity, 0.0, 0));
    std::vector<float> values;
    RuvoUtility::RuvoGridProps props;
    ASSERT_EQ(RuvoUtility::ReadGRDBinary(values, props, Path("ut000000_bin.grd")), OK);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.0f, 0.5f, 0.5f, 0.5f, -2.0f}));
    EXPECT_EQ(props.zMin, -2.0f);
    EXPECT_EQ(props.zMax, 0.5f);
    EXPECT_DOUBLE_EQ(props.xMax, 2.0);
    EXPECT_DOUBLE_EQ(props.yMax, 1.0);
    EXPECT_EQ(ReadFile(Path("ut000000_bin.grd")).size(), 56u + 6u * 4u);

    // The same record as text keeps the small value: 0.0001 / 2 = 0.00005 is printed with seven
    // decimals.
    ASSERT_TRUE(WriteSnapshots(Options(RuvoSaveFileType::GRD), d, RuvoMorvikSnapshot::Velocity, 0.0, 0));
    const std::vector<std::string> text = Lines(ReadFile(Path("ut000000.grd")));
    EXPECT_EQ(text[5], "0.5000000      0.0000500      0.5000000");
}

// Ten values to a line, the first without a field width, an empty line
// after each row; the header with seven decimals.
TEST_F(SnapshotTest, TextLayoutOfARowLongerThanTenValues)
{
    RuvoMorvikDomain d = WetRecord(12, 2);
    Fill(d.fluxM[kNext], 12, 2, [](int i, int j) { return static_cast<float>(i + 0.5 * j); });
    ASSERT_TRUE(WriteSnapshots(Options(RuvoSaveFileType::GRD), d, RuvoMorvikSnapshot::Flux, 30.0, 0));
    // Fluxes are written as they are, not divided by the depth. They run from 1 + 0.5 = 1.5 to 12
    // + 1 = 13, which is the last header line, and each row of 12 breaks into ten values and two.
    const std::string expected = "DSAA\n"
                                 "12   2\n"
                                 "0.0000000   11.0000000\n"
                                 "0.0000000   1.0000000\n"
                                 "1.5000000  13.0000000\n"
                                 "1.5000000    2.5000000    3.5000000    4.5000000    5.5000000    6.5000000"
                                 "    7.5000000    8.5000000    9.5000000   10.5000000\n"
                                 "11.5000000   12.5000000\n"
                                 "\n"
                                 "2.0000000    3.0000000    4.0000000    5.0000000    6.0000000    7.0000000"
                                 "    8.0000000    9.0000000   10.0000000   11.0000000\n"
                                 "12.0000000   13.0000000\n"
                                 "\n";
    EXPECT_EQ(ReadFile(Path("mt000030.grd")), expected);
}

TEST_F(SnapshotTest, MomentumFluxOnADryFaceIsABareZeroInTextFiles)
{
    RuvoMorvikDomain d = WetRecord(3, 1);
    // The N part alone would give sqrt(16 / 4) = 2, so a dry M face is enough to make the whole
    // value zero. The 0.005 below also counts as dry here, although text files still write
    // velocities at smaller depths.
    d.depthM[1][1] = 0.0f;
    d.depthM[3][1] = 0.005f;
    ASSERT_TRUE(WriteSnapshots(Options(RuvoSaveFileType::GRD), d, RuvoMorvikSnapshot::Froude, 0.0, 0));
    const std::vector<std::string> lines = Lines(ReadFile(Path("momentumt000000.grd")));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4], "0.0000000  2.0615528");
    // The first value has no padding; later ones, the bare zero included, are padded to 13
    // characters.
    EXPECT_EQ(lines[5], "0    2.0615528            0");
}

TEST_F(SnapshotTest, AFileThatCannotBeWrittenIsReportedAndTheOthersAreStillWritten)
{
    const RuvoMorvikDomain d = WetRecord(3, 2);
    // A directory under this name keeps the file from being opened for writing. The call must
    // return false and name the path, yet go on to the other three files.
    std::filesystem::create_directory(Path("ut000060.grd"));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteSnapshots(Options(RuvoSaveFileType::GRD), d, RuvoMorvikSnapshot::Velocity, 60.0, 0));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(Path("ut000060.grd") + ", ERROR "), std::string::npos) << err;
    EXPECT_TRUE(Exists("vt000060.grd"));
    EXPECT_TRUE(Exists("curt000060.grd"));
    EXPECT_TRUE(Exists("angt000060.grd"));
}

TEST(FlowDirectionTest, BearingClockwiseFromNorthInZeroTo360)
{
    struct Case
    {
        double m, n, degrees;
    };
    // M points east and N north, so (1, 0) gives 90. Two components of 5e-5 lie below the limit of
    // 0.0001 passed in, and the bearing is then 0.
    const Case cases[] = {
        {0.0, 1.0, 0.0},    {1.0, 1.0, 45.0},    {1.0, 0.0, 90.0},   {1.0, -1.0, 135.0},
        {0.0, -1.0, 180.0}, {-1.0, -1.0, 225.0}, {-1.0, 0.0, 270.0}, {-1.0, 1.0, 315.0},
        {0.0, 0.0, 0.0},    {5e-5, 5e-5, 0.0},   {-1e-20, 1.0, 0.0}, // a bearing that rounds to 360 is 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "M " << c.m << " N " << c.n);
        const double bearing = FlowDirection(c.m, c.n, 0.0001);
        EXPECT_NEAR(bearing, c.degrees, 1e-9);
        EXPECT_GE(bearing, 0.0);
        // The bound is strict: for M = -1e-20 the angle is a tiny negative number, and adding 360
        // to it in double gives exactly 360, which must become 0.
        EXPECT_LT(bearing, 360.0);
    }
}

TEST_F(SnapshotTest, CurrentDirectionFilesHoldBearings)
{
    RuvoMorvikDomain d = WetRecord(2, 1);
    d.fluxM[kNext][1][1] = -1.0f;
    d.fluxN[kNext][1][1] = 0.0f; // due west
    ASSERT_TRUE(WriteSnapshots(Options(RuvoSaveFileType::NetCDF), d, RuvoMorvikSnapshot::Velocity, 0.0, 0));
    NetCDFReader nc(Path("NETCDF_ANG.nc"));
    const std::vector<float> ang = nc.Floats("HA");
    ASSERT_EQ(ang.size(), 2u);
    EXPECT_FLOAT_EQ(ang[0], 270.0f);
    // The second face keeps M = 1 and N = 2 over equal depths, so its bearing is atan2(1, 2),
    // about 26.57 degrees.
    EXPECT_FLOAT_EQ(ang[1], static_cast<float>(std::atan2(1.0, 2.0) * 180.0 / std::acos(-1.0)));
}
} // namespace

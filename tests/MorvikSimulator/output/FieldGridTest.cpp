/*
 * These tests write a small 3 x 2 record through WriteFieldGrid and FillFieldValues, then check
 * the file names, the values read back, and what reaches the live view. The fixture fills the
 * record with values that reveal their own cell. RecordingDisplay stands in for the live view and
 * keeps what it is handed. Water levels are written once per output time, while the end-of-run
 * grids get a fixed name from their field code. The remaining cases cover the land and dry-border
 * masks and a folder that cannot be written to.
 */
#include "MorvikOutputTestSupport.h"
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoMorvikFieldGrids.h"
#include "RuvoRenderOptions.h"

#include <string>
#include <vector>

namespace
{
using RuvoMorvik::FillFieldValues;
using RuvoMorvik::WriteFieldGrid;

struct DisplayedGrid
{
    int domainIndex;
    std::vector<float> values;
    RuvoRenderOptions::RuvoOutputTypes type;
};

// Keeps each Display call as one entry, so a test can check the number of calls as well as their
// contents. An empty list proves that nothing was shown.
class RecordingDisplay : public RuvoRealTimeDisplayI
{
public:
    void Display(int domainIndex, std::vector<float> values, RuvoRenderOptions::RuvoOutputTypes type) override
    {
        grids.push_back({domainIndex, std::move(values), type});
    }
    std::vector<DisplayedGrid> grids;
};

class FieldGridTest : public OutputTempDir
{
protected:
    void SetUp() override
    {
        // The base class has to run first: it sets folder, which the record then takes as its
        // output folder.
        OutputTempDir::SetUp();
        record = MakeRecord(3, 2, folder, 10.0, 12.0, 40.0, 41.0);
        // Cell [i][j] holds 10 j + i, so the buffer order shows in the values.
        Fill(record.eta[RuvoMorvikDomain::kCur], 3, 2,
             [](int i, int j) { return static_cast<float>(10 * j + i); });
        Fill(record.depth, 3, 2, [](int i, int) { return i == 1 ? -2.0f : 5.0f; });
    }

    RuvoSimulationOptions Options(RuvoSaveFileType type) const
    {
        RuvoSimulationOptions o;
        o.saveType = type;
        o.threads = 2;
        return o;
    }

    // The buffer runs along i first and then j, starting at j = 1: cell [3][1] gives 10 * 1 + 3 =
    // 13 in third place, and cell [1][2] gives 21 in fourth.
    const std::vector<float> expected = {11, 12, 13, 21, 22, 23};
    RuvoMorvikDomain record;
};

TEST_F(FieldGridTest, WaterLevelIsNamedByItsWholeSecondsAndShownInTheLiveView)
{
    struct Case
    {
        RuvoSaveFileType type;
        const char* file;
    };
    const Case cases[] = {
        {RuvoSaveFileType::GRD, "t000060.grd"},
        {RuvoSaveFileType::GRD_Binary, "t000060_bin.grd"},
        {RuvoSaveFileType::ASC, "t000060.asc"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        RecordingDisplay display;
        ::testing::internal::CaptureStdout();
        // The time 60.7 s must give t000060, so the name takes the truncated seconds; rounding
        // would give t000061. The last argument, 2, must come back as the domain index in the
        // display.
        EXPECT_TRUE(WriteFieldGrid(Options(c.type), &display, record, record.eta[RuvoMorvikDomain::kCur],
                                   RuvoMorvikField::Eta, 60.7, 0, 2));
        ::testing::internal::GetCapturedStdout();

        std::vector<float> values;
        RuvoUtility::RuvoGridProps props;
        ASSERT_EQ(RuvoUtility::ReadGrid(values, props, Path(c.file)), OK);
        EXPECT_EQ(values, expected);
        EXPECT_EQ(props.nx, 3u);
        EXPECT_EQ(props.ny, 2u);
        EXPECT_DOUBLE_EQ(props.xMin, 10.0);
        EXPECT_DOUBLE_EQ(props.yMax, 41.0);
        // The stored z range is checked for the two GRD formats only. It must match the smallest
        // and largest cell, 11 and 23.
        if (c.type != RuvoSaveFileType::ASC)
        {
            EXPECT_EQ(props.zMin, 11.0f);
            EXPECT_EQ(props.zMax, 23.0f);
        }
        ASSERT_EQ(display.grids.size(), 1u);
        EXPECT_EQ(display.grids[0].domainIndex, 2);
        EXPECT_EQ(display.grids[0].type, RuvoRenderOptions::Eta);
        EXPECT_EQ(display.grids[0].values, expected);
    }
}

TEST_F(FieldGridTest, WaterLevelAsNetCDFGoesToOneRecordPerOutputAndNotToTheLiveView)
{
    RecordingDisplay display;
    const RuvoSimulationOptions o = Options(RuvoSaveFileType::NetCDF);
    // The next-to-last argument is the record number: 0 starts the file and 1 below appends to it.
    // Both calls go to NETCDF_H.nc, since the time enters the TIME variable and not the name.
    ASSERT_TRUE(WriteFieldGrid(o, &display, record, record.eta[0], RuvoMorvikField::Eta, 60.0, 0, 0));
    // Changing the level between the two outputs makes the records distinguishable in the file.
    Fill(record.eta[0], 3, 2, [](int, int) { return 1.5f; });
    ASSERT_TRUE(WriteFieldGrid(o, &display, record, record.eta[0], RuvoMorvikField::Eta, 120.0, 1, 0));

    EXPECT_TRUE(display.grids.empty());
    EXPECT_EQ(Files(), (std::vector<std::string>{"NETCDF_H.nc"}));
    NetCDFReader nc(Path("NETCDF_H.nc"));
    ASSERT_TRUE(nc.Open());
    EXPECT_EQ(nc.Doubles("TIME"), (std::vector<double>{60.0, 120.0}));
    const std::vector<float> ha = nc.Floats("HA");
    // HA comes back as one flat array of 2 records x 6 cells, so the first six values belong to 60
    // s and the rest to 120 s.
    EXPECT_EQ(std::vector<float>(ha.begin(), ha.begin() + 6), expected);
    EXPECT_EQ(std::vector<float>(ha.begin() + 6, ha.end()), std::vector<float>(6, 1.5f));
}

TEST_F(FieldGridTest, EndOfRunGridsTakeTheirCodesNameInEveryFormat)
{
    struct Case
    {
        RuvoSaveFileType type;
        RuvoMorvikField code;
        const char* file;
    };
    // The code alone decides the base name. The format adds the extension, and binary GRD also
    // adds "_bin", so it does not share a name with the text GRD of the same field.
    const Case cases[] = {
        {RuvoSaveFileType::GRD, RuvoMorvikField::EtaMax, "OUT-ETA-MAX.grd"},
        {RuvoSaveFileType::GRD_Binary, RuvoMorvikField::DepthAtCurMax, "OUT-FD@curmax_bin.grd"},
        {RuvoSaveFileType::ASC, RuvoMorvikField::EtaMinDrySeaBorder, "OUT-ETA-MIN-DRY-SEA-BORDER.asc"},
        {RuvoSaveFileType::NetCDF, RuvoMorvikField::MomentumFluxMaxLand, "OUT-MN-MOMENTUM-FLUX_LAND.nc"},
        {RuvoSaveFileType::NetCDF, RuvoMorvikField::TimeAtFroude2Max, "OUT-timeatFr2max.nc"},
    };
    RecordingDisplay display;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ::testing::internal::CaptureStdout();
        // Written twice, as two runs would: a NetCDF end-of-run file keeps one record.
        EXPECT_TRUE(WriteFieldGrid(Options(c.type), &display, record, record.eta[0], c.code, 0.0, 0, 0));
        // Both calls pass record 0, so the second replaces the first and TIME below still holds a
        // single 0.0.
        EXPECT_TRUE(WriteFieldGrid(Options(c.type), &display, record, record.eta[0], c.code, 0.0, 0, 0));
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(Exists(c.file));
        if (c.type == RuvoSaveFileType::NetCDF)
        {
            NetCDFReader nc(Path(c.file));
            ASSERT_TRUE(nc.Open());
            EXPECT_EQ(nc.Doubles("TIME"), (std::vector<double>{0.0}));
        }
    }
    // One display served all the cases, so this covers every code in the table: none of these
    // end-of-run grids may reach the live view.
    EXPECT_TRUE(display.grids.empty());
    // The names in the table are all different, so an equal count shows that no further file was
    // left in the folder.
    EXPECT_EQ(Files().size(), std::size(cases));
}

TEST_F(FieldGridTest, LandCodesKeepOnlyLandAndTheDryBorderMarksSeaFloorReached)
{
    // Column 1 is land (depth -2), columns 2 and 3 sea (depth 5).
    Fill(record.etaMin, 3, 2,
         [](int i, int j)
         {
             if (i == 1)
             {
                 return -2.0f; // land: never marked
             }
             // The sea floor lies at level -5, the negative depth. Cell [2][1] at -4.9995 is
             // 0.0005 above it and must count as reached, while [3][1] at -4.9 is 0.1 above and
             // must not. Row 2 lies exactly on the floor. The tolerance therefore has to fall
             // between those two distances.
             return j == 1 ? (i == 2 ? -4.9995f : -4.9f) : -5.0f;
         });
    const auto land = FillFieldValues(record, record.eta[0], RuvoMorvikField::CurMaxLand, 3);
    // Sea cells become 0 but stay in the buffer, so the grid keeps its size and the minimum below
    // is 0, not 11.
    EXPECT_EQ(land.values, (std::vector<float>{11, 0, 0, 21, 0, 0}));
    EXPECT_EQ(land.minimum, 0.0);
    EXPECT_EQ(land.maximum, 21.0);

    const auto border = FillFieldValues(record, record.etaMin, RuvoMorvikField::EtaMinDrySeaBorder, 3);
    // The marks are 1 and 0 instead of levels. Both land cells stay 0, although their level of -2
    // differs from the sea floor.
    EXPECT_EQ(border.values, (std::vector<float>{0, 1, 0, 0, 1, 1}));

    const auto plain = FillFieldValues(record, record.eta[0], RuvoMorvikField::CurMax, 4);
    EXPECT_EQ(plain.values, expected);
    EXPECT_EQ(plain.minimum, 11.0);
    EXPECT_EQ(plain.maximum, 23.0);
}

TEST_F(FieldGridTest, AGridThatCannotBeWrittenIsReportedAndStillShown)
{
    // The folder was never created, so both files below fail to open.
    record.bathyFolder = folder + "missing/";
    RecordingDisplay display;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(WriteFieldGrid(Options(RuvoSaveFileType::GRD), &display, record, record.eta[0],
                                RuvoMorvikField::Eta, 120.0, 0, 0));
    EXPECT_FALSE(WriteFieldGrid(Options(RuvoSaveFileType::ASC), &display, record, record.eta[0],
                                RuvoMorvikField::EtaMax, 0.0, 0, 0));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find(record.bathyFolder + "t000120.grd, ERROR "), std::string::npos) << err;
    EXPECT_NE(err.find(record.bathyFolder + "OUT-ETA-MAX.asc, ERROR "), std::string::npos) << err;
    // Two writes failed but only one grid was shown: the water level reaches the live view even
    // when its file cannot be written, and the end-of-run maximum is not shown at all.
    ASSERT_EQ(display.grids.size(), 1u);
    EXPECT_EQ(display.grids[0].values, expected);
}
} // namespace

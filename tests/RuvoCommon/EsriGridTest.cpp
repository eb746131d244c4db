#include "GridTestSupport.h"
#include "RuvoRunDriverProcess.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace RuvoUtility;

namespace
{
RuvoGridProps Header(std::uint32_t nx, std::uint32_t ny, double xMin, double xMax, double yMin, double yMax)
{
    RuvoGridProps p;
    p.nx = nx;
    p.ny = ny;
    p.xMin = xMin;
    p.xMax = xMax;
    p.yMin = yMin;
    p.yMax = yMax;
    p.dx = (xMax - xMin) / nx;
    p.dy = (yMax - yMin) / ny;
    return p;
}

int ReadQuietly(std::vector<float>& values, RuvoGridProps& props, const std::string& path)
{
    ::testing::internal::CaptureStdout();
    const int code = ReadGrid(values, props, path);
    ::testing::internal::GetCapturedStdout();
    return code;
}

std::string Fixture(const std::string& name)
{
    return std::string(RUVO_TEST_DATA_DIR) + "/grids/" + name;
}

bool HaveGdal()
{
    return std::string(RUVO_GDALINFO).find("NOTFOUND") == std::string::npos &&
           !std::string(RUVO_GDALINFO).empty();
}

// A tool of the GDAL installation that holds gdalinfo.
std::string GdalTool(const std::string& name)
{
    const std::string info = RUVO_GDALINFO;
    return info.substr(0, info.size() - std::string("gdalinfo").size()) + name;
}
} // namespace

// ---------------------------------------------------------------------------
// Header forms as GIS tools write them. Every case is a 3 x 2 grid whose
// northern row (first in the file) is 1 2 3 and southern row 4 5 6.

struct EsriHeaderCase
{
    const char* name;
    const char* header;
    double xMin, xMax, yMin, yMax;
};

class EsriHeaderForm : public GridTempDir, public ::testing::WithParamInterface<EsriHeaderCase>
{
};

TEST_P(EsriHeaderForm, ReadsNodesAndRowsFromTheNorth)
{
    const EsriHeaderCase& c = GetParam();
    const std::string path = WriteFile("g.asc", std::string(c.header) + "1 2 3\n4 5 6\n");
    std::vector<float> v;
    RuvoGridProps p;
    ASSERT_EQ(ReadQuietly(v, p, path), OK);
    EXPECT_EQ(p.nx, 3u);
    EXPECT_EQ(p.ny, 2u);
    EXPECT_DOUBLE_EQ(p.xMin, c.xMin);
    EXPECT_DOUBLE_EQ(p.xMax, c.xMax);
    EXPECT_DOUBLE_EQ(p.yMin, c.yMin);
    EXPECT_DOUBLE_EQ(p.yMax, c.yMax);
    EXPECT_DOUBLE_EQ(p.dx, (c.xMax - c.xMin) / 3);
    EXPECT_DOUBLE_EQ(p.dy, (c.yMax - c.yMin) / 2);
    // Row 0 in memory lies at yMin: the southern row of the file.
    EXPECT_EQ(v, (std::vector<float>{4, 5, 6, 1, 2, 3}));
    EXPECT_EQ(p.zMin, 1.0f);
    EXPECT_EQ(p.zMax, 6.0f);

    RuvoGridProps header;
    ASSERT_EQ(ReadGridHeader(header, path), OK);
    EXPECT_DOUBLE_EQ(header.yMin, c.yMin);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EsriHeaderForm,
    ::testing::Values(
        // The outer corner of the lower-left cell: nodes lie half a cell in.
        EsriHeaderCase{"Corner",
                       "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ncellsize 0.5\nNODATA_value -9999\n",
                       10.25, 11.25, 20.25, 20.75},
        EsriHeaderCase{"Centre",
                       "ncols 3\nnrows 2\nxllcenter 10\nyllcenter 20\ncellsize 0.5\nNODATA_value -9999\n",
                       10.0, 11.0, 20.0, 20.5},
        EsriHeaderCase{"MixedReferences", "ncols 3\nnrows 2\nxllcorner 10\nyllcenter 20\ncellsize 0.5\n",
                       10.25, 11.25, 20.0, 20.5},
        EsriHeaderCase{"AnyCaseNoNoData", "NCOLS 3\nNRows 2\nXLLCORNER 10\nyllCorner 20\nCellSize 0.5\n",
                       10.25, 11.25, 20.25, 20.75},
        EsriHeaderCase{"NonSquareCells", "ncols 3\nnrows 2\nxllcorner 10\nyllcorner 20\ndx 0.5\ndy 2\n",
                       10.25, 11.25, 21.0, 23.0},
        EsriHeaderCase{"CrLfAndBlanks",
                       "ncols         3\r\nnrows  2\r\nxllcenter\t-1.5\r\nyllcenter -2\r\n"
                       "cellsize 0.25\r\nnodata_value  -3.4028234663852886e+38\r\n",
                       -1.5, -1.0, -2.0, -1.75}),
    [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Writing.

using EsriWrite = GridTempDir;

TEST_F(EsriWrite, WritesRowsNorthFirstWithTheLowerLeftNode)
{
    const RuvoGridProps p = Header(3, 2, 10.0, 11.0, 20.0, 20.5);
    const std::vector<float> v = {0.0f, 1.5f, -2.0f, 3.0f, 4.25f, 123456.7f};
    ASSERT_EQ(WriteASC(v.data(), p, Path("e.asc")), OK);
    EXPECT_EQ(ReadFile(Path("e.asc")), "ncols 3\n"
                                       "nrows 2\n"
                                       "xllcenter 10\n"
                                       "yllcenter 20\n"
                                       "cellsize 0.5\n"
                                       "NODATA_value -9999\n"
                                       "3 4.25 123456.7\n"
                                       "0 1.5 -2\n");
}

TEST_F(EsriWrite, NonSquareCellsGetDxAndDy)
{
    const RuvoGridProps p = Header(3, 3, 0.0, 1.0, 0.0, 4.0);
    const std::vector<float> v(9, 1.0f);
    ASSERT_EQ(WriteASC(v.data(), p, Path("e.asc")), OK);
    const std::string text = ReadFile(Path("e.asc"));
    EXPECT_NE(text.find("\ndx 0.5\ndy 2\n"), std::string::npos) << text;

    std::vector<float> read;
    RuvoGridProps back;
    ASSERT_EQ(ReadQuietly(read, back, Path("e.asc")), OK);
    EXPECT_DOUBLE_EQ(back.yMax, 4.0);
}

// Six significant digits would move a UTM coordinate by up to a metre and
// the value of a grid by its seventh digit.
TEST_F(EsriWrite, CoordinatesAndValuesReadBackExactly)
{
    const RuvoGridProps p =
        Header(4, 3, 500123.456789, 500123.456789 + 3 * 12.5, 4412345.678901, 4412345.678901 + 2 * 12.5);
    const std::vector<float> v = {0.1f,     -1234.567f, 3.14159274f, 1e-7f, 6.02e23f, -0.0f,
                                  1.0f / 3, 98765.43f,  -2.5e-3f,    42.0f, 7.77777f, -9999.0f};
    ASSERT_EQ(WriteASC(v.data(), p, Path("utm.asc")), OK);
    std::vector<float> read;
    RuvoGridProps back;
    ASSERT_EQ(ReadQuietly(read, back, Path("utm.asc")), OK);
    EXPECT_EQ(back.xMin, p.xMin);
    EXPECT_EQ(back.yMin, p.yMin);
    EXPECT_DOUBLE_EQ(back.xMax, p.xMax);
    EXPECT_DOUBLE_EQ(back.yMax, p.yMax);
    EXPECT_EQ(read, v);
}

TEST_F(EsriWrite, ASingleRowKeepsAPositiveCellSize)
{
    const RuvoGridProps p = Header(3, 1, 0.0, 1.0, 5.0, 5.0);
    const std::vector<float> v = {1, 2, 3};
    ASSERT_EQ(WriteASC(v.data(), p, Path("row.asc")), OK);
    std::vector<float> read;
    RuvoGridProps back;
    ASSERT_EQ(ReadQuietly(read, back, Path("row.asc")), OK);
    EXPECT_DOUBLE_EQ(back.xMax, 1.0);
    EXPECT_DOUBLE_EQ(back.yMax, 5.0);
    EXPECT_EQ(read, v);
}

// ---------------------------------------------------------------------------
// Grids made by GDAL from ETOPO relief (the Aegean, 21..25 E, 37..40 N):
//   gdal_translate -a_nodata none -projwin 21 40 25 37 -of AAIGrid etopo20.cdf relief.asc
//   gdal_translate -a_nodata none -projwin 21 40 25 37 -of GSBG etopo20.cdf relief_bin.grd
//   ... -outsize 12 6 -r nearest -of AAIGrid etopo20.cdf relief_dxdy.asc

TEST(EsriFromGdal, ReadsAsTheSurferBinaryGridOfTheSameRelief)
{
    std::vector<float> esri, surfer;
    RuvoGridProps e, s;
    ASSERT_EQ(ReadQuietly(esri, e, Fixture("relief.asc")), OK);
    ASSERT_EQ(ReadQuietly(surfer, s, Fixture("relief_bin.grd")), OK);
    EXPECT_EQ(e.nx, s.nx);
    EXPECT_EQ(e.ny, s.ny);
    // GDAL derives both from one geotransform, by different sums.
    EXPECT_NEAR(e.xMin, s.xMin, 1e-9);
    EXPECT_NEAR(e.xMax, s.xMax, 1e-9);
    EXPECT_NEAR(e.yMin, s.yMin, 1e-9);
    EXPECT_NEAR(e.yMax, s.yMax, 1e-9);
    EXPECT_EQ(e.zMin, s.zMin);
    EXPECT_EQ(e.zMax, s.zMax);
    EXPECT_EQ(esri, surfer);
    // The first node lies half a cell inside the corner GDAL writes.
    EXPECT_NEAR(e.xMin, 20.99999995 + 0.3333333 / 2, 1e-9);
}

TEST(EsriFromGdal, NonSquareCellsKeepTheirOwnSpacings)
{
    std::vector<float> v, square;
    RuvoGridProps p, q;
    ASSERT_EQ(ReadQuietly(v, p, Fixture("relief_dxdy.asc")), OK);
    ASSERT_EQ(ReadQuietly(square, q, Fixture("relief.asc")), OK);
    EXPECT_EQ(p.nx, 12u);
    EXPECT_EQ(p.ny, 6u);
    EXPECT_NEAR(p.xMin, q.xMin, 1e-9);
    EXPECT_NEAR(p.yMax, 36.99998735 + 5.5 * 0.49999995, 1e-9);
    // The northern rows of both grids hold the same relief.
    for (std::uint32_t i = 0; i < p.nx; ++i)
    {
        EXPECT_EQ(v[5 * p.nx + i], square[8 * q.nx + i]) << i;
    }
}

// Our own .asc, read by GDAL: the origin and orientation it reports must be
// those of the grid.
TEST_F(EsriWrite, OpensInGdalWithItsOriginAndOrientation)
{
    if (!HaveGdal())
    {
        GTEST_SKIP() << "gdalinfo is not installed";
    }
    // 4 x 3 nodes from (100, -10) every 0.5; the value tells the node: 10 * row + column.
    const RuvoGridProps p = Header(4, 3, 100.0, 101.5, -10.0, -9.0);
    std::vector<float> v;
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            v.push_back(static_cast<float>(10 * row + column));
        }
    }
    const std::string path = Path("ours.asc");
    ASSERT_EQ(WriteASC(v.data(), p, path), OK);

    const RuvoDriverResult info = RunDriverProcess(RUVO_GDALINFO, "-json '" + path + "'");
    ASSERT_EQ(info.status, 0) << info.output;
    const nlohmann::json json = nlohmann::json::parse(info.output.substr(info.output.find('{')));
    const std::vector<double> transform = json.at("geoTransform").get<std::vector<double>>();
    ASSERT_EQ(transform.size(), 6u);
    EXPECT_DOUBLE_EQ(transform[0], 99.75); // west edge of the first cell
    EXPECT_DOUBLE_EQ(transform[1], 0.5);
    EXPECT_DOUBLE_EQ(transform[3], -8.75); // north edge of the top row
    EXPECT_DOUBLE_EQ(transform[5], -0.5);

    // The node at (101, -9), the top row, third column.
    const RuvoDriverResult value =
        RunDriverProcess(GdalTool("gdallocationinfo"), "-valonly -geoloc '" + path + "' 101 -9");
    ASSERT_EQ(value.status, 0) << value.output;
    EXPECT_EQ(std::stod(value.output), 22.0);
}

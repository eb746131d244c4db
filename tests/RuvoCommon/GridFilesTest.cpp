/*
 * Tests writing and reading grids as Surfer text, Surfer binary and ESRI text, through ReadGrid,
 * ReadGridHeader and WriteGrid and through the functions for single formats. Each file test works
 * in the folder of its GridTempDir fixture: it writes a grid or raw bytes there, then compares
 * return codes, header, values, file contents or console text. ReadGrid and WriteGrid print a line
 * on success, so the tests capture standard output around them and end the capture with
 * StopCapture. The last part feeds malformed files to the readers and checks that the caller's
 * grid stays unchanged.
 */
#include "GridTestSupport.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace RuvoUtility;

namespace
{
RuvoGridProps Props(std::uint32_t nx, std::uint32_t ny, double xMin, double xMax, double yMin, double yMax,
                    float zMin, float zMax)
{
    RuvoGridProps p;
    p.nx = nx;
    p.ny = ny;
    p.xMin = xMin;
    p.xMax = xMax;
    p.yMin = yMin;
    p.yMax = yMax;
    p.zMin = zMin;
    p.zMax = zMax;
    // Divides by the number of columns, not by the gaps between nodes: 5 columns from 100 to 102
    // give 0.4, though the nodes lie 0.5 apart. The readers are held to the same rule, because
    // ExpectSameHeader compares dx and dy.
    p.dx = (xMax - xMin) / nx;
    p.dy = (yMax - yMin) / ny;
    return p;
}

void ExpectSameHeader(const RuvoGridProps& a, const RuvoGridProps& b)
{
    EXPECT_EQ(a.nx, b.nx);
    EXPECT_EQ(a.ny, b.ny);
    // Bounds may differ by a few units in the last place. The ESRI form stores the lower-left node
    // and the cell size, so a reader has to compute xMax and yMax again.
    EXPECT_DOUBLE_EQ(a.xMin, b.xMin);
    EXPECT_DOUBLE_EQ(a.xMax, b.xMax);
    EXPECT_DOUBLE_EQ(a.yMin, b.yMin);
    EXPECT_DOUBLE_EQ(a.yMax, b.yMax);
    EXPECT_FLOAT_EQ(a.zMin, b.zMin);
    EXPECT_FLOAT_EQ(a.zMax, b.zMax);
    EXPECT_DOUBLE_EQ(a.dx, b.dx);
    EXPECT_DOUBLE_EQ(a.dy, b.dy);
}

std::string BinaryHeader(std::uint16_t nx, std::uint16_t ny)
{
    // 4 bytes of tag, two 16-bit counts and six doubles: 4 + 2 * 2 + 6 * 8 = 56.
    std::string h(56, '\0');
    std::memcpy(&h[0], "DSBB", 4);
    std::memcpy(&h[4], &nx, 2);
    std::memcpy(&h[6], &ny, 2);
    // In file order: xMin, xMax, yMin, yMax, zMin, zMax.
    const double bounds[6] = {0.0, 2.0, 0.0, 1.0, -1.0, 5.0};
    std::memcpy(&h[8], bounds, sizeof bounds);
    return h;
}

std::string Floats(std::size_t n)
{
    // Four zero bytes are the float 0.0, so this is the body of a binary grid with n values.
    // Passing a count that differs from nx * ny makes a body too short or too long.
    return std::string(4 * n, '\0');
}
} // namespace

// ---------------------------------------------------------------------------
// Round trips: every format writes and reads back header and values. The
// values are exact in each format's text form (7 decimals for the Surfer
// text grid, the shortest exact form for ESRI).

struct RoundTripCase
{
    // Becomes part of the test's name, so it must be unique and hold no blanks.
    const char* name;
    RuvoSaveFileType type;
    // What WriteGrid adds to the base name for this type. Surfer text and binary differ here, so
    // both can be written from one base name without overwriting each other.
    const char* suffix;
};

class GridRoundTrip : public GridTempDir, public ::testing::WithParamInterface<RoundTripCase>
{
};

TEST_P(GridRoundTrip, WritesAndReadsBackHeaderAndValues)
{
    const RoundTripCase& c = GetParam();
    // cellsize 0.5 in x and y keeps the ESRI bounds exact.
    const RuvoGridProps written = Props(5, 3, 100.0, 102.0, -4.0, -3.0, -1234.5f, 9876.25f);
    // The extremes -1234.5 and 9876.25 given in the header must occur among the values: the ESRI
    // form stores no z range, so its reader has to find it in the data.
    const std::vector<float> values = {-1234.5f, 0.0f,  1.5f,  2.25f, -7.125f, 12.0f,  9876.25f, 3.0f,
                                       -0.5f,    0.75f, 42.0f, -1.0f, 8.5f,    -99.0f, 0.125f};
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(WriteGrid(values.data(), written, Path("out"), c.type), OK);
    // The line shows the base name without the suffix, and the largest value before the smallest.
    EXPECT_EQ(StopCapture(), Path("out") + " MM(9876.250000, -1234.500000)\n");

    std::vector<float> read;
    RuvoGridProps props;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(ReadGrid(read, props, Path(std::string("out") + c.suffix)), OK);
    // rfind with position 0 tests for a prefix. The line names the file without its folder, and
    // what follows the bracket is left open.
    EXPECT_EQ(StopCapture().rfind(std::string("out") + c.suffix + " loaded. (", 0), 0u);
    ExpectSameHeader(props, written);
    EXPECT_EQ(read, values);

    RuvoGridProps header;
    // For the ESRI form even this call has to go through the values, since the z range compared
    // below is not in the file's header.
    ASSERT_EQ(ReadGridHeader(header, Path(std::string("out") + c.suffix)), OK);
    ExpectSameHeader(header, written);
}

INSTANTIATE_TEST_SUITE_P(Formats, GridRoundTrip,
                         ::testing::Values(RoundTripCase{"SurferText", RuvoSaveFileType::GRD, ".grd"},
                                           RoundTripCase{"SurferBinary", RuvoSaveFileType::GRD_Binary,
                                                         "_bin.grd"},
                                           RoundTripCase{"Esri", RuvoSaveFileType::ASC, ".asc"}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------
// Exact forms of the written files.

using GridFileForm = GridTempDir;

TEST_F(GridFileForm, SurferTextHasFixedSevenDecimalsAndPaddedColumns)
{
    // Rows are written in memory order, row 0 first, unlike the ESRI form, which starts with the
    // northern row. Values fill columns of 14 characters, as in 9 characters of 0.0000000 and 5
    // blanks, and the last one in a line gets no blanks. Three blanks part the counts and the x
    // and y bounds, but two part the z range.
    const RuvoGridProps p = Props(3, 2, 0.0, 3.0, -1.5, 0.5, -1234.5f, 7.0f);
    const std::vector<float> v = {0.0f, -1234.5f, 7.0f, 12.25f, -3.0f, 0.1f};
    ASSERT_EQ(WriteGRDText(v.data(), p, Path("g.grd")), OK);
    EXPECT_EQ(ReadFile(Path("g.grd")), "DSAA\n"
                                       "3   2\n"
                                       "0.0000000   3.0000000\n"
                                       "-1.5000000   0.5000000\n"
                                       "-1234.5000000  7.0000000\n"
                                       "0.0000000     -1234.5000000 7.0000000\n\n"
                                       "12.2500000    -3.0000000    0.1000000\n\n");
}

TEST_F(GridFileForm, SurferTextBreaksRowsAfterTenValuesAndLeavesAnEmptyLine)
{
    // Twelve columns is more than one line takes: each row becomes a line of ten values, a line of
    // two and an empty line.
    const RuvoGridProps p = Props(12, 2, 0.0, 12.0, 0.0, 2.0, 1.0f, 1.0f);
    const std::vector<float> v(24, 1.0f);
    ASSERT_EQ(WriteGRDText(v.data(), p, Path("g.grd")), OK);
    const std::string ten = "1.0000000     1.0000000     1.0000000     1.0000000     1.0000000     "
                            "1.0000000     1.0000000     1.0000000     1.0000000     1.0000000\n";
    const std::string row = ten + "1.0000000     1.0000000\n\n";
    const std::string text = ReadFile(Path("g.grd"));
    ASSERT_GE(text.size(), 2 * row.size());
    // Compares only the end of the file, which is exactly the two rows; the form of the header is
    // tested above.
    EXPECT_EQ(text.substr(text.size() - 2 * row.size()), row + row);
}

TEST_F(GridFileForm, SurferTextPaddingFollowsTheIntegerDigitsAndSign)
{
    struct Case
    {
        float value;
        int blanks;
    };
    // Blanks fill the column up to 14 characters: 1234.0000000 has 12 and gets 2. The count goes
    // by the integer part, and -0.5 has 0 there, so it gets 5 blanks like 5.5 and its column is 15
    // wide. Numbers that fill the column or exceed it, such as 123456, still get one blank,
    // without which two values would run together.
    const Case cases[] = {{0.0f, 5},     {5.5f, 5},       {-0.5f, 5},    {-5.0f, 4},
                          {12.0f, 4},    {-99.0f, 3},     {1234.0f, 2},  {-1234.5f, 1},
                          {99999.0f, 1}, {-123456.0f, 1}, {123456.0f, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Two columns and one row, because the blanks are written only between values: the 1 after
        // the tested value makes them visible.
        const RuvoGridProps p = Props(2, 1, 0.0, 1.0, 0.0, 1.0, 0.0f, 1.0f);
        const float v[2] = {c.value, 1.0f};
        ASSERT_EQ(WriteGRDText(v, p, Path("pad.grd")), OK);
        char number[64];
        std::snprintf(number, sizeof number, "%.7f", static_cast<double>(c.value));
        const std::string line =
            std::string(number) + std::string(static_cast<std::size_t>(c.blanks), ' ') + "1.0000000\n\n";
        const std::string text = ReadFile(Path("pad.grd"));
        ASSERT_GE(text.size(), line.size());
        EXPECT_EQ(text.substr(text.size() - line.size()), line);
    }
}

TEST_F(GridFileForm, SurferTextValuesAreExactlyWhatPrintfGives)
{
    // Random floats of every magnitude, halfway cases of the seventh decimal
    // (multiples of 2^-8 end in ...5 at the eighth), and the limits.
    std::vector<float> v = {0.0f,
                            -0.0f,
                            1e-9f,
                            -1e-9f,
                            0.00000005f,
                            0.99999995f,
                            1e11f,
                            -1e11f,
                            99999999999.0f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min()};
    for (int k = -2000; k <= 2000; ++k)
    {
        // 2^-8 is exactly 0.00390625, a tie at the seventh decimal: rounding to even gives
        // 0.0039062, rounding half up 0.0039063. A writer with its own number formatting has to
        // settle such ties as printf does.
        v.push_back(std::ldexp(static_cast<float>(k), -8));
        // Floats near 1000 are 2^-14 apart, so adding 1000 keeps these fractions exact while
        // testing them behind a longer integer part.
        v.push_back(std::ldexp(static_cast<float>(k), -9) + 1000.0f);
    }
    // The fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937 random(12345);
    while (v.size() < 60000)
    {
        // Random bits, not random numbers from a range, spread the values over all exponents.
        // Patterns that are infinite or NaN are dropped below, as they are no grid values.
        const std::uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f))
        {
            v.push_back(f);
        }
    }
    const RuvoGridProps p = Props(static_cast<std::uint32_t>(v.size()), 1, 0.0, 1.0, 0.0, 1.0, 0.0f, 1.0f);
    ASSERT_EQ(WriteGRDText(v.data(), p, Path("exact.grd")), OK);
    std::istringstream text(ReadFile(Path("exact.grd")));
    std::string token;
    // Skips the header: the tag, two counts and six bounds make nine words.
    for (int i = 0; i < 9; ++i)
    {
        text >> token;
    }
    std::vector<char> expected(400);
    for (const float f : v)
    {
        ASSERT_TRUE(text >> token);
        std::snprintf(expected.data(), expected.size(), "%.7f", static_cast<double>(f));
        // Compared as text, so the sign counts too: -1e-9 must appear as -0.0000000. The first
        // difference ends the test instead of printing thousands.
        ASSERT_EQ(token, expected.data()) << "bits of the value: " << std::hexfloat << f;
    }
}

TEST_F(GridFileForm, SurferBinaryHasTheFiftySixByteHeaderAndRawValues)
{
    const RuvoGridProps p = Props(3, 2, 1.0, 4.0, 2.0, 3.0, -1.0f, 6.0f);
    const std::vector<float> v = {-1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f};
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(WriteGrid(v.data(), p, Path("b"), RuvoSaveFileType::GRD_Binary), OK);
    StopCapture();
    const std::string bytes = ReadFile(Path("b_bin.grd"));
    // The header, then 3 * 2 values of 4 bytes, with nothing between or after the rows.
    ASSERT_EQ(bytes.size(), 56u + 24u);
    EXPECT_EQ(bytes.substr(0, 4), "DSBB");
    std::uint16_t nx = 0, ny = 0;
    double d[6];
    std::memcpy(&nx, &bytes[4], 2);
    std::memcpy(&ny, &bytes[6], 2);
    std::memcpy(d, &bytes[8], sizeof d);
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 2);
    EXPECT_EQ(std::vector<double>(d, d + 6), (std::vector<double>{1.0, 4.0, 2.0, 3.0, -1.0, 6.0}));
    // The values are the bytes of the array as they lie in memory, row 0 first.
    EXPECT_EQ(std::memcmp(&bytes[56], v.data(), 24), 0);
}

TEST_F(GridFileForm, SurferTextWithCrLfLineEndsAndAnyNumberFormReads)
{
    // The numbers count, not the lines: carriage returns and the empty line between the rows are
    // plain white space to the reader.
    const std::string path =
        WriteFile("crlf.grd", "DSAA\r\n2 2\r\n0 1\r\n0 1\r\n-1 4\r\n-1 +2\r\n\r\n1e-50 4.0E0\r\n");
    std::vector<float> v;
    RuvoGridProps p;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(ReadGrid(v, p, path), OK);
    StopCapture();
    // A value below the float range reads as zero, as a stream reads it.
    EXPECT_EQ(v, (std::vector<float>{-1.0f, 2.0f, 0.0f, 4.0f}));
    // Not stored in the file; the reader derives it as (1 - 0) / 2 columns.
    EXPECT_DOUBLE_EQ(p.dx, 0.5);
    EXPECT_EQ(p.zMin, -1.0f);
    EXPECT_EQ(p.zMax, 4.0f);
}

// ---------------------------------------------------------------------------
// Dispatch, console lines and paths.

using GridDispatch = GridTempDir;

TEST_F(GridDispatch, MissingOrUnknownFilesGiveTheirCodeAndPrintNothing)
{
    std::vector<float> v;
    RuvoGridProps p;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ReadGrid(v, p, Path("missing.grd")), File_Not_Open);
    EXPECT_EQ(ReadGrid(v, p, Path("missing.asc")), File_Not_Open);
    // The content starts like a Surfer text grid, but the ending of the name selects the reader,
    // and .txt has none.
    EXPECT_EQ(ReadGrid(v, p, WriteFile("grid.txt", "DSAA")), Unrecognized_File);
    EXPECT_EQ(StopCapture(), "");
    EXPECT_EQ(ReadGridHeader(p, Path("missing.grd")), File_Not_Open);
    // Folders named like grids open on this platform; they are no grid files.
    for (const char* name : {"folder.grd", "folder.asc"})
    {
        ASSERT_EQ(mkdir(Path(name).c_str(), 0700), 0);
        EXPECT_EQ(ReadGrid(v, p, Path(name)), File_Not_Open) << name;
        EXPECT_EQ(ReadGridHeader(p, Path(name)), File_Not_Open) << name;
    }
    // The functions for single formats can be called without ReadGrid, so each has to recognise a
    // folder by itself.
    EXPECT_EQ(ReadGRDText(v, p, Path("folder.grd")), File_Not_Open);
    EXPECT_EQ(ReadGRDBinary(v, p, Path("folder.grd")), File_Not_Open);
    EXPECT_EQ(ReadGRDTextHeader(p, Path("folder.grd")), File_Not_Open);
    EXPECT_EQ(ReadGRDBinaryHeader(p, Path("folder.grd")), File_Not_Open);
    // Uses the grid.txt written further up in this test.
    EXPECT_EQ(ReadGridHeader(p, Path("grid.txt")), Unrecognized_File);
}

TEST_F(GridDispatch, WindowsSeparatorsInAPathOpenTheFile)
{
    // A whole grid on one line: one column, one row, the bounds and the single value 5.
    WriteFile("w.grd", "DSAA 1 1 0 1 0 1 5 5 5");
    std::vector<float> v;
    RuvoGridProps p;
    ::testing::internal::CaptureStdout();
    // Here a backslash is an ordinary character in a file name, so without conversion the open
    // would look for a file that does not exist.
    ASSERT_EQ(ReadGrid(v, p, dir_ + "\\w.grd"), OK);
    // The console line shows only the name after the last separator, also when that is a
    // backslash.
    EXPECT_EQ(StopCapture().rfind("w.grd loaded. (", 0), 0u);
    EXPECT_EQ(v, std::vector<float>{5.0f});
}

TEST_F(GridDispatch, NetCDFOutputIsAStubThatWritesNothing)
{
    const RuvoGridProps p = Props(1, 1, 0, 1, 0, 1, -2.0f, 3.5f);
    const float v = 1.0f;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(WriteGrid(&v, p, Path("eta"), RuvoSaveFileType::NetCDF), OK);
    // The numbers come from the header, 3.5 and -2, and not from the data, whose only value is 1.
    // The result is OK although no file appears, so the code does not tell a caller that the
    // output was left out.
    EXPECT_EQ(StopCapture(), "Stub Write File " + Path("eta") + ".nc MM(3.500000, -2.000000)\n" +
                                 Path("eta") + " MM(3.500000, -2.000000)\n");
    EXPECT_FALSE(Exists(Path("eta.nc")));
}

TEST_F(GridDispatch, WritersThatCannotOpenTheirFileReturnTwo)
{
    const RuvoGridProps p = Props(1, 1, 0, 1, 0, 1, 0.0f, 0.0f);
    const float v = 0.0f;
    // None of these folders exists, and the writers are not expected to create them.
    const std::string base = Path("no/such/folder/x");
    ::testing::internal::CaptureStdout();
    for (const auto type : {RuvoSaveFileType::GRD, RuvoSaveFileType::GRD_Binary, RuvoSaveFileType::ASC})
    {
        EXPECT_EQ(WriteGrid(&v, p, base, type), File_Not_Open);
    }
    StopCapture();
}

TEST_F(GridDispatch, UnknownSaveTypeIsRefused)
{
    const RuvoGridProps p = Props(1, 1, 0, 1, 0, 1, 0.0f, 0.0f);
    const float v = 0.0f;
    // Read only when NDEBUG is set, so a debug build would otherwise warn about an unused
    // variable.
    [[maybe_unused]] int code = OK;
    ::testing::internal::CaptureStdout();
    // In a debug build the call runs in a child process that must die with this message, and code
    // keeps its OK here. With NDEBUG the call runs in place and sets code, which is checked below.
    EXPECT_DEBUG_DEATH(code = WriteGrid(&v, p, Path("x"), static_cast<RuvoSaveFileType>(7)),
                       "unknown save file type");
    // Must run in both builds, as the capture would otherwise go on into the next test.
    [[maybe_unused]] const std::string out = StopCapture();
#ifdef NDEBUG
    EXPECT_EQ(code, Unrecognized_File);
    EXPECT_EQ(out, "");
#endif
}

TEST_F(GridDispatch, BinaryWriterRefusesSizesItsHeaderCannotHold)
{
    // The header has 16 bits for each count, at most 65535; 65536 would be stored as 0.
    const RuvoGridProps p = Props(65536, 1, 0, 1, 0, 1, 0.0f, 0.0f);
    const std::vector<float> v(65536, 0.0f);
    EXPECT_EQ(WriteGRDBinary(v.data(), p, Path("wide.grd")), Corrupted_Grid);
    // The size is checked before the file is opened, so a refusal leaves no empty file behind.
    EXPECT_FALSE(Exists(Path("wide.grd")));
}

TEST(MakeOutputName, AppendsTheNumberWithAtLeastSixDigits)
{
    // The folder is joined on as given, so the caller supplies the final slash. The number comes
    // first in the call but last in the name.
    EXPECT_EQ(MakeOutputName(42, "/data/run/", "eta"), "/data/run/eta000042");
    EXPECT_EQ(MakeOutputName(0, "", "h"), "h000000");
    // Six digits are a minimum: a longer number is kept whole, not cut.
    EXPECT_EQ(MakeOutputName(1234567, "p", "u"), "p"
                                                 "u"
                                                 "1234567");
}

// ---------------------------------------------------------------------------
// Bad input: every malformed file gives its code, never a crash, and leaves
// the caller's grid as it was.

struct BadGridCase
{
    const char* name;
    // The ending decides which reader gets the bytes, so it matters as much as the content.
    const char* file;
    // A std::string, because the bytes may include zeros, which would end a C string. The binary
    // headers hold some, and AscGarbage passes its length of 10 to keep the zeros at its end.
    std::string bytes;
    int readCode;
    // Kept apart from readCode because ReadGridHeader can accept a file whose values ReadGrid
    // refuses.
    int headerCode;
};

class BadGridFile : public GridTempDir, public ::testing::WithParamInterface<BadGridCase>
{
};

TEST_P(BadGridFile, IsRefusedWithItsCodeAndChangesNothing)
{
    const BadGridCase& c = GetParam();
    const std::string path = WriteFile(c.file, c.bytes);
    // Two values that match the header below, so a reader that cleared or resized the vector
    // before it found the fault would be noticed.
    std::vector<float> v = {1.0f, 2.0f};
    RuvoGridProps p = Props(2, 1, 0, 1, 0, 1, 1.0f, 2.0f);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ReadGrid(v, p, path), c.readCode);
    // The line about a loaded grid may appear only after a complete read.
    EXPECT_EQ(StopCapture(), "");
    EXPECT_EQ(v, (std::vector<float>{1.0f, 2.0f}));
    ExpectSameHeader(p, Props(2, 1, 0, 1, 0, 1, 1.0f, 2.0f));
    // The header reader stops after the header: only what it can see there refuses the file.
    EXPECT_EQ(ReadGridHeader(p, path), c.headerCode);
    // With OK the header was rightly replaced by that of the file, so there is nothing left to
    // compare.
    if (c.headerCode != OK)
    {
        ExpectSameHeader(p, Props(2, 1, 0, 1, 0, 1, 1.0f, 2.0f));
    }
}

// A complete header for 3 x 2 values; cases built on it fail only through the values they add, and
// the header reader accepts them.
const std::string kTextHead = "DSAA\n3 2\n0 1\n0 1\n0 5\n";
// Also complete. Some cases put one more line in front, such as a second ncols or a dx beside
// cellsize, to make the keywords repeat or contradict each other.
const std::string kAscHead = "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";

// Bad values behind a good header fail only the full read for Surfer text. The binary and ESRI
// cases fail both calls, so those header readers also have to look at the size or content of the
// data. TextCountOverflows has 65536 * 65537 values, which wraps to 65536 in 32 bits.
// TextOversized has 3.6e9, which still fits in 32 bits unsigned, so a test for overflow alone
// would let it pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadGridFile,
    ::testing::Values(
        BadGridCase{"EmptyGrd", "a.grd", "", GRD_Wrong_FourCC, GRD_Wrong_FourCC},
        BadGridCase{"OtherTag", "a.grd", "DSRB1234567890", GRD_Wrong_FourCC, GRD_Wrong_FourCC},
        BadGridCase{"TextTagNotAWord", "a.grd", "DSAAX 1 1 0 1 0 1 0 0 0", GRD_Wrong_FourCC,
                    GRD_Wrong_FourCC},
        BadGridCase{"TextTruncatedValues", "a.grd", kTextHead + "10 20 30\n40 50\n", Corrupted_Grid, OK},
        BadGridCase{"TextMalformedValue", "a.grd", kTextHead + "1 2 3\n4 x5 6\n", Corrupted_Grid, OK},
        // A header of fewer columns than the data would read every row shifted.
        BadGridCase{"TextMoreValuesThanTheHeader", "a.grd", kTextHead + "1 2 3 4\n5 6 7 8\n", Corrupted_Grid,
                    OK},
        BadGridCase{"TextTrailingGarbageInValue", "a.grd", kTextHead + "1 2 3\n4 5 6z\n", Corrupted_Grid, OK},
        BadGridCase{"TextNotANumber", "a.grd", kTextHead + "1 2 3\n4 nan 6\n", Corrupted_Grid, OK},
        BadGridCase{"TextValueTooLargeForFloat", "a.grd", kTextHead + "1 2 3\n4 1e39 6\n", Corrupted_Grid,
                    OK},
        BadGridCase{"TextNegativeSize", "a.grd", "DSAA\n-5 2\n0 1\n0 1\n0 5\n1 2 3 4 5 6 7 8 9 10\n",
                    Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"TextZeroSize", "a.grd", "DSAA\n0 2\n0 1\n0 1\n0 5\n", Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"TextCountOverflows", "a.grd", "DSAA\n65536 65537\n0 1\n0 1\n0 5\n1\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"TextOversized", "a.grd", "DSAA\n60000 60000\n0 1\n0 1\n0 5\n1 2 3\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"TextSizeBeyondUnsigned", "a.grd", "DSAA\n99999999999 1\n0 1\n0 1\n0 5\n1\n",
                    Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"TextGarbageHeader", "a.grd", "DSAA foo bar \x01\x02\xff", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"TextHeaderCutShort", "a.grd", "DSAA\n3 2\n0 1\n", Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"BinaryTagOnly", "a.grd", "DSBB", Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"BinaryHeaderCutShort", "a.grd", BinaryHeader(3, 2).substr(0, 30), Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"BinaryValuesCutShort", "a.grd", BinaryHeader(3, 2) + Floats(5), Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"BinaryMoreValuesThanTheHeader", "a.grd", BinaryHeader(3, 2) + Floats(8), Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"BinaryZeroSize", "a.grd", BinaryHeader(0, 2) + Floats(4), Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"BinaryOversized", "a.grd", BinaryHeader(65535, 65535) + Floats(16), Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"EmptyAsc", "a.asc", "", Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"AscTruncatedValues", "a.asc", kAscHead + "1 2 3\n4\n", Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"AscMoreValuesThanTheHeader", "a.asc", kAscHead + "1 2 3 4\n5 6 7 8\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"AscMalformedValue", "a.asc", kAscHead + "1 2 3\n4 - 6\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{
            "AscNegativeSize", "a.asc",
            "ncols -5\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2 3 4 5 6\n",
            Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"AscOversized", "a.asc",
                    "ncols 70000\nnrows 70000\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1\n",
                    Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"AscMissingHeaderLine", "a.asc", "ncols 3\nnrows 2\nxllcorner 0\n1 2 3\n4 5 6\n",
                    Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"AscUnknownKeyword", "a.asc",
                    "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsiz 1\n1 2 3\n4 5 6\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"AscKeywordTwice", "a.asc", "ncols 3\n" + kAscHead + "1 2 3\n4 5 6\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"AscCornerAndCentre", "a.asc", "xllcenter 0\n" + kAscHead + "1 2 3\n4 5 6\n",
                    Corrupted_Grid, Corrupted_Grid},
        BadGridCase{"AscZeroCellSize", "a.asc",
                    "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 0\n1 2 3\n4 5 6\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"AscDxWithoutDy", "a.asc",
                    "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ndx 1\n1 2 3\n4 5 6\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"AscCellSizeAndDx", "a.asc", "dx 1\n" + kAscHead + "1 2 3\n4 5 6\n", Corrupted_Grid,
                    Corrupted_Grid},
        BadGridCase{"AscGarbage", "a.asc",
                    std::string("\x7f"
                                "ELF\x02\x01\x01\0\0\0",
                                10),
                    Corrupted_Grid, Corrupted_Grid}),
    [](const auto& param) { return std::string(param.param.name); });

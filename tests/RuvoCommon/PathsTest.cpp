/*
 * Pins down the text rules of the path helpers with literal inputs and results, for Windows and
 * POSIX layouts alike. The absolute and relative helpers are tested apart, both through tables of
 * PathCase rows, and then chained to show that one undoes the other. Apart from the last test,
 * which looks at the test data folder, the cases are plain strings that need no file on disk.
 */
#include "RuvoPaths.h"

#include <gtest/gtest.h>

namespace
{
using namespace RuvoUtility;

TEST(Paths, LastSeparatorAndFileName)
{
    EXPECT_EQ(FindLastSeparator("bathy.grd"), -1);
    EXPECT_EQ(FindLastSeparator(""), -1);
    // Both kinds of slash count as separators: the backslashes stand at 2 and 6 and the slash at
    // 4, so the answer is 6.
    EXPECT_EQ(FindLastSeparator("C:\\a/b\\c.grd"), 6);
    EXPECT_EQ(GetFileName("bathy.grd"), "bathy.grd");
    EXPECT_EQ(GetFileName("C:\\a\\b.grd"), "b.grd");
    EXPECT_EQ(GetFileName("/home/u/b.grd"), "b.grd");
    // Nothing follows the final separator, so the name is empty rather than "dir".
    EXPECT_EQ(GetFileName("dir/"), "");
}

// Shared by both parameterized suites: expected holds an absolute path in the first and a relative
// one in the second.
struct PathCase
{
    const char* folder;
    const char* path;
    const char* expected;
};

class AbsolutePath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(AbsolutePath, Resolves)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(GetAbsolutePath(c.folder, c.path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AbsolutePath,
    ::testing::Values(PathCase{"C:\\a\\b\\", "..\\c\\d.grd", "C:\\a\\c\\d.grd"},
                      PathCase{"C:\\a\\", "x.grd", "C:\\a\\x.grd"}, PathCase{"C:\\a\\", "", "C:\\a\\"},
                      PathCase{"C:\\a\\b\\c\\", "..\\..\\x.grd", "C:\\a\\x.grd"},
                      PathCase{"C:\\a\\", "..\\..\\..\\x.grd", "C:\\x.grd"}, PathCase{"", "b.grd", "/b.grd"},
                      PathCase{"/home/u/p/", "grids/b.grd", "/home/u/p/grids/b.grd"},
                      PathCase{"/home/u/p", "../q/b.grd", "/home/u/q/b.grd"},
                      // "." is not special, and ".." only counts as a whole component.
                      PathCase{"/p/", "./b.grd", "/p/./b.grd"}, PathCase{"/p/q/", "..b/x", "/p/q/..b/x"}));

class RelativePath : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(RelativePath, Relates)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(GetRelativePath(c.folder, c.path), c.expected);
}

// Paths on another drive come back unchanged. The comparison heeds case, so "c:" and "C:" count as
// different drives.
INSTANTIATE_TEST_SUITE_P(Cases, RelativePath,
                         ::testing::Values(PathCase{"C:\\p\\", "C:\\p\\data\\b.grd", "data\\b.grd"},
                                           PathCase{"C:\\p\\", "D:\\b.grd", "D:\\b.grd"},
                                           PathCase{"C:\\p\\q\\", "C:\\p\\r\\x.grd", "..\\r\\x.grd"},
                                           PathCase{"C:\\p\\", "c:\\p\\x.grd", "c:\\p\\x.grd"},
                                           PathCase{"C:\\p\\", "", ""},
                                           PathCase{"C:\\work", "C:\\work\\grids\\b.grd", "grids\\b.grd"},
                                           PathCase{"/home/u/p/", "/home/u/p/b.grd", "b.grd"},
                                           PathCase{"/home/u/p/", "/home/other/b.grd", "../../other/b.grd"}));

TEST(Paths, RelativeThenAbsoluteRoundTrips)
{
    const std::string folder = "/home/u/project/";
    // The third path lies outside the folder and has to pass through "../other/c.grd" on its way
    // back.
    for (const char* path : {"/home/u/project/a.grd", "/home/u/project/sub/b.grd", "/home/u/other/c.grd"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(GetAbsolutePath(folder, GetRelativePath(folder, path)), path);
    }
}

struct KindCase
{
    const char* path;
    RuvoFileType kind;
};

TEST(Paths, FileKindsByExtension)
{
    // Case is ignored and the last extension decides, so "bathy.grd.bak" is unknown. A dot in a
    // folder name does not count, while a bare "grd" without a dot does match.
    const KindCase cases[] = {
        {"bathy.GRD", RuvoFileType::GRD_File},
        {"bathy.Nc", RuvoFileType::NetCDF_File},
        {"model.marev", RuvoFileType::Project_File},
        {"bathy.grd.bak", RuvoFileType::Unknown_File},
        {"grid.asc", RuvoFileType::ASC_File},
        {"C:\\old.data\\grid", RuvoFileType::Unknown_File},
        {"grd", RuvoFileType::GRD_File},
        {"", RuvoFileType::Unknown_File},
    };
    for (const KindCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetFileType(c.path), c.kind);
    }
}

TEST(Paths, OsPathTurnsBackslashesIntoSlashes)
{
    EXPECT_EQ(OsPath("grids\\b.grd"), "grids/b.grd");
    EXPECT_EQ(OsPath("/home/u/b.grd"), "/home/u/b.grd");
}

TEST(Paths, OnlyExistingRegularFilesAreLocalFiles)
{
    EXPECT_TRUE(IsRegularFile(RUVO_TEST_DATA_DIR "/project/golden.marev"));
    EXPECT_FALSE(IsRegularFile(RUVO_TEST_DATA_DIR "/project"));
    EXPECT_FALSE(IsRegularFile(RUVO_TEST_DATA_DIR "/no-such-file.grd"));
    // A URL is not a local file, even though its name ends like a grid.
    EXPECT_FALSE(IsRegularFile("http://127.0.0.1/grid.nc"));
}
} // namespace

/*
 * Tests saving and opening of project files against golden fixtures and against projects built in
 * memory. The Project struct carries domains, sources and options through WriteProject and
 * ReadProject, and ExpectSameAs compares two of them field by field, floats by bits.
 * ProjectFileTest gives each test a temporary folder with real grid files, because stored paths
 * are relative to the project's folder and grid headers are loaded from disk.
 * ProjectWriteFailureTest adds an already saved project, so that a refused save can be shown to
 * leave it intact. Some tests change the working directory of the whole process and must restore
 * it before an assertion can end them.
 */
#include "RuvoError.h"
#include "RuvoHeader.h"
#include "RuvoProject.h"
#include "RuvoProjectText.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
using Json = nlohmann::json;
namespace fs = std::filesystem;

// Ends in a slash, so file names are appended directly.
const std::string kFixtures = std::string(RUVO_TEST_DATA_DIR) + "/project/";

std::string ReadText(const std::string& path)
{
    return RuvoTestFolder::ReadFile(path);
}

// Binary mode keeps the bytes as given, which the tests with "\r\n" and with invalid UTF-8 rely
// on. The temporary stream closes at the end of the statement, so the text is on disk before a
// test reads it.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Copying the bytes is the defined way to view a float as an integer; reading it through a cast
// pointer would break the aliasing rules.
std::uint32_t Bits(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// Floats compare by their bits, so that -0.0 and 0.0 are told apart.
#define EXPECT_SAME_FLOAT(a, b)                                                                              \
    EXPECT_EQ(Bits(a), Bits(b)) << #a << " = " << (a) << ", " << #b << " = " << (b)

// A new option has to be added here as well, or the round trip tests would pass while the file
// loses it.
void ExpectSameSettings(const RuvoSimulationOptions& a, const RuvoSimulationOptions& b)
{
    EXPECT_EQ(a.simulator, b.simulator);
    EXPECT_EQ(a.threads, b.threads);
    EXPECT_EQ(a.saveType, b.saveType);
    EXPECT_EQ(a.varDt, b.varDt);
    EXPECT_SAME_FLOAT(a.dt, b.dt);
    EXPECT_SAME_FLOAT(a.start, b.start);
    EXPECT_SAME_FLOAT(a.end, b.end);
    EXPECT_SAME_FLOAT(a.fileInterval, b.fileInterval);
    EXPECT_EQ(a.gaugeInterval, b.gaugeInterval);
    EXPECT_SAME_FLOAT(a.frictOmitThreshold, b.frictOmitThreshold);
    EXPECT_EQ(a.frictionType, b.frictionType);
    EXPECT_SAME_FLOAT(a.frictionConstant, b.frictionConstant);
    EXPECT_EQ(a.frictionFileName, b.frictionFileName);
    EXPECT_EQ(a.outputFlux, b.outputFlux);
    EXPECT_EQ(a.outputVelocity, b.outputVelocity);
    EXPECT_EQ(a.outputSquareFR, b.outputSquareFR);
    EXPECT_SAME_FLOAT(a.fluxInterval, b.fluxInterval);
    EXPECT_SAME_FLOAT(a.velocityInterval, b.velocityInterval);
    EXPECT_SAME_FLOAT(a.squareFRInterval, b.squareFRInterval);
    EXPECT_SAME_FLOAT(a.wallDepthLimit, b.wallDepthLimit);
    EXPECT_SAME_FLOAT(a.velocityLimit, b.velocityLimit);
    EXPECT_SAME_FLOAT(a.flowDepthLimit, b.flowDepthLimit);
    EXPECT_EQ(a.periodicInputOn, b.periodicInputOn);
    EXPECT_EQ(a.timeEtaFileName, b.timeEtaFileName);
    EXPECT_EQ(a.periodicEtaFrom, b.periodicEtaFrom);
    EXPECT_EQ(a.periodicEtaTo, b.periodicEtaTo);
    EXPECT_EQ(a.periodicInputAxis, b.periodicInputAxis);
    EXPECT_EQ(a.periodicFileUseOnlyEta, b.periodicFileUseOnlyEta);
    EXPECT_EQ(a.sedimentAnalysisOn, b.sedimentAnalysisOn);
    EXPECT_EQ(a.sedimentFile, b.sedimentFile);
}

void ExpectSameDomains(const std::vector<RuvoDomain>& a, const std::vector<RuvoDomain>& b)
{
    // A fatal failure leaves this helper alone, not the calling test; it keeps the loop from
    // indexing past the end of b.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE("domain " + std::to_string(i));
        // Grid sizes are not compared here, so tests that care whether the header was loaded check
        // GetGridProps themselves.
        EXPECT_EQ(a[i].GetBathyPath(), b[i].GetBathyPath());
        EXPECT_EQ(a[i].GetGaugePath(), b[i].GetGaugePath());
        EXPECT_EQ(a[i].hasGauge, b[i].hasGauge);
        EXPECT_EQ(a[i].GetEquation(), b[i].GetEquation());
        EXPECT_EQ(a[i].GetCoriolis(), b[i].GetCoriolis());
        EXPECT_SAME_FLOAT(a[i].GetDepthThreshold(), b[i].GetDepthThreshold());
    }
}

void ExpectSameSources(const std::vector<RuvoFaultInput>& a, const std::vector<RuvoFaultInput>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE("source " + std::to_string(i));
        EXPECT_EQ(a[i].eta, b[i].eta);
        EXPECT_EQ(a[i].fluxX, b[i].fluxX);
        EXPECT_EQ(a[i].fluxY, b[i].fluxY);
        EXPECT_SAME_FLOAT(a[i].time, b[i].time);
    }
}

// Starts with no domains, no sources and the default options, so a plain Project() also serves as
// the expected value for an empty file.
struct Project
{
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> sources;
    RuvoSimulationOptions options = RuvoUtility::MakeDefaultOptions();

    // Standard output is captured and dropped to keep the test log short. GoogleTest allows one
    // capture per stream at a time, so a test that wants to see the console lines calls
    // WriteProject directly instead.
    [[nodiscard]] int Write(const std::string& path) const
    {
        ::testing::internal::CaptureStdout();
        const int code = RuvoUtility::WriteProject(domains, sources, options, path);
        ::testing::internal::GetCapturedStdout();
        return code;
    }
    // Overwrites this object's own lists and options, which lets a test fill the project first and
    // then see what a read replaces or leaves alone. The captured standard error is replaced at
    // each call.
    [[nodiscard]] int Read(const std::string& path)
    {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int code = RuvoUtility::ReadProject(domains, sources, options, path);
        errors = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        return code;
    }
    std::string errors; // standard error of the last Read
    // Leaves out errors, which belongs to the last read and not to the project.
    void ExpectSameAs(const Project& other) const
    {
        ExpectSameDomains(domains, other.domains);
        ExpectSameSources(sources, other.sources);
        ExpectSameSettings(options, other.options);
    }
};

// Each test gets a fresh folder holding "project/" with three real files and, beside it,
// "shared/". Paths into the latter need a ".." step from the project.
class ProjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Created here rather than in a constructor, so that a failure can be asserted; a fatal
        // failure in SetUp keeps the test body from running.
        tempFolder.emplace("ruvo_project_");
        ASSERT_TRUE(tempFolder->Made());
        dir = tempFolder->Dir();
        projectDir = dir + "project/";
        fs::create_directories(projectDir);
        fs::create_directories(dir + "shared");
        // The count of these files matters: ExpectOldFileKept expects exactly them and the project
        // itself.
        for (const char* name : {"bathy_3x3.grd", "nested_2x2.grd", "gauges.dat"})
        {
            fs::copy_file(kFixtures + name, projectDir + name);
        }
    }
    void TearDown() override { tempFolder.reset(); }

    // The project of the golden file, saved into projectDir.
    Project GoldenProject() const
    {
        // Mixes the kinds of path a project can hold: inside its folder, beside it and on another
        // drive. The source, friction and sediment files are not created, so saving and opening
        // must work without them.
        Project p;
        p.domains.emplace_back(projectDir + "bathy_3x3.grd", projectDir + "gauges.dat");
        p.domains.emplace_back(projectDir + "nested_2x2.grd");
        p.domains[1].SetEquation(RuvoDomainEquationType::L_Cartesian);
        p.domains[1].SetCoriolis(true);
        p.domains[1].SetDepthThreshold(0.015f);
        p.sources.push_back(
            {projectDir + "src/eta.grd", projectDir + "src/fx.grd", projectDir + "src/fy.grd", 0.0f});
        // Empty strings stand for a source without flux files.
        p.sources.push_back({dir + "shared/eta2.grd", "", "", 120.5f});
        p.options.threads = 4;
        p.options.frictionFileName = projectDir + "friction.grd";
        p.options.sedimentFile = "D:\\sediment\\s.dat";
        return p;
    }

    // Optional, so that creation and destruction follow SetUp and TearDown.
    std::optional<RuvoTestFolder> tempFolder;
    std::string dir;
    std::string projectDir;
};

TEST(ProjectNumberTest, FloatsAreWrittenWithFifteenSignificantDigits)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // Widening 0.1f to double exposes its real value, 0.10000000149011611..., which is cut to
    // fifteen digits. Nine digits already identify a float, so fifteen lose nothing. Whole numbers
    // drop the point, except that zero is written "0.0" and keeps its sign.
    const Case cases[] = {
        {0.1f, "0.100000001490116"},
        {0.015f, "0.0149999996647239"},
        {600.0f, "600"},
        {-40.0f, "-40"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {0.5f, "0.5"},
        {1e-5f, "9.99999974737875e-06"},
        {1e20f, "1.00000002004088e+20"},
        {123456.789f, "123456.7890625"},
        {16777216.0f, "16777216"},
        {std::numeric_limits<float>::max(), "3.40282346638529e+38"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846432482e-45"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RuvoUtility::FormatProjectNumber(static_cast<double>(c.value)), c.text);
    }
}

TEST(ProjectNumberTest, TextFormIsIndentedByFourWithEmptyContainersInline)
{
    // The keys are given as b, a, c but come out sorted, since nlohmann's default object is an
    // ordered map.
    const Json value = {
        {"b", Json::array()}, {"a", {{"x", 1.5}, {"y", Json::object()}}}, {"c", {1u, -2, "q\\"}}};
    // No newline follows the last brace, and the single backslash in the value is doubled by JSON
    // escaping.
    EXPECT_EQ(RuvoUtility::ProjectJsonText(value), "{\n"
                                                   "    \"a\": {\n"
                                                   "        \"x\": 1.5,\n"
                                                   "        \"y\": {}\n"
                                                   "    },\n"
                                                   "    \"b\": [],\n"
                                                   "    \"c\": [\n"
                                                   "        1,\n"
                                                   "        -2,\n"
                                                   "        \"q\\\\\"\n"
                                                   "    ]\n"
                                                   "}");
}

TEST_F(ProjectFileTest, WrittenTextMatchesTheGoldenFile)
{
    // Saved in projectDir, where the grids are, so the relative paths come out the same as in the
    // fixture.
    const std::string path = projectDir + "golden.marev";
    ASSERT_EQ(GoldenProject().Write(path), OK);
    // Compares the whole text, so a change in key order, indentation or number format shows up
    // here even if the file would still read back.
    EXPECT_EQ(ReadText(path), ReadText(kFixtures + "golden.marev"));
}

TEST_F(ProjectFileTest, GoldenFileReadsBackAsItsProject)
{
    const std::string path = projectDir + "golden.marev";
    // Copied first because stored paths resolve against the folder the file is in; read in place,
    // they would point into the fixtures and differ from GoldenProject.
    fs::copy_file(kFixtures + "golden.marev", path);
    Project read;
    ASSERT_EQ(read.Read(path), OK);
    read.ExpectSameAs(GoldenProject());
    ASSERT_EQ(read.domains.size(), 2u);
    EXPECT_EQ(read.domains[0].GetGridProps().nx, 3u); // the header was loaded
    EXPECT_EQ(read.domains[1].GetGridProps().nx, 2u);
}

TEST_F(ProjectFileTest, FluxKeysAreCrossed)
{
    // The fluxX member is stored under the key "fluxY" and the other way round. The reader crosses
    // them back, so changing the writer or the reader alone would swap the fluxes of existing
    // files.
    const std::string path = projectDir + "p.marev";
    ASSERT_EQ(GoldenProject().Write(path), OK);
    const Json source = Json::parse(ReadText(path)).at("sources").at(0);
    EXPECT_EQ(source.at("fluxY"), "src/fx.grd");
    EXPECT_EQ(source.at("fluxX"), "src/fy.grd");
}

TEST_F(ProjectFileTest, RoundTripKeepsEveryFloatExactly)
{
    // Picked for their edges. 16777217 has no float of its own and becomes 16777216. The largest
    // float is written as 3.40282346638529e+38, rounded slightly up, so the reader's range check
    // must accept a double just above the float maximum and let the conversion round it back.
    const float values[] = {0.1f,
                            0.015f,
                            1.0f / 3.0f,
                            -0.0f,
                            2.5e-7f,
                            16777217.0f,
                            -123456.789f,
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::denorm_min(),
                            std::nextafter(1.0f, 2.0f)};
    const std::string path = projectDir + "p.marev";
    for (float v : values)
    {
        SCOPED_TRACE(v);
        // Built anew for each value, while the file at path is overwritten from the second round
        // on.
        Project saved = GoldenProject();
        RuvoSimulationOptions& o = saved.options;
        for (float* f : {&o.dt, &o.start, &o.end, &o.fileInterval, &o.frictOmitThreshold, &o.frictionConstant,
                         &o.fluxInterval, &o.velocityInterval, &o.squareFRInterval, &o.wallDepthLimit,
                         &o.velocityLimit, &o.flowDepthLimit, &saved.sources[0].time})
        {
            *f = v;
        }
        // The threshold sits behind a setter, so it cannot join the list of pointers above.
        saved.domains[0].SetDepthThreshold(v);
        o.simulator = RuvoSimulatorType::GPU_Simulator;
        o.threads = -7;
        o.saveType = RuvoSaveFileType::ASC;
        o.varDt = o.outputFlux = o.outputVelocity = o.outputSquareFR = o.periodicInputOn = true;
        o.sedimentAnalysisOn = true;
        o.periodicFileUseOnlyEta = false;
        // The largest 32-bit unsigned value, which would turn negative if it passed through a
        // signed int.
        o.gaugeInterval = 4294967295u;
        o.periodicEtaFrom = 3;
        o.periodicEtaTo = 2000000000u;
        o.periodicInputAxis = RuvoPeriodAxis::Both;
        o.frictionType = RuvoFrictionType::File;
        // The quotes in the name have to be escaped on writing and restored on reading.
        o.timeEtaFileName = projectDir + "series/t \"1\".dat";

        ASSERT_EQ(saved.Write(path), OK);
        Project read;
        ASSERT_EQ(read.Read(path), OK);
        read.ExpectSameAs(saved);
    }
}

TEST_F(ProjectFileTest, EmptyProjectHasEmptyListsAndReplacesTheOpenOne)
{
    const std::string path = projectDir + "empty.marev";
    ASSERT_EQ(Project().Write(path), OK);
    const std::string text = ReadText(path);
    // The newline and four spaces tie the match to a key at the top level of the file.
    EXPECT_NE(text.find("\n    \"domains\": [],\n"), std::string::npos);
    EXPECT_NE(text.find("\n    \"sources\": [],\n"), std::string::npos);
    EXPECT_EQ(text.back(), '}');

    // Starting from a filled project shows that reading replaces the lists instead of appending,
    // and sets the options back to the stored defaults.
    Project open = GoldenProject();
    ASSERT_EQ(open.Read(path), OK);
    open.ExpectSameAs(Project());
}

// Absent lists are accepted, unlike an absent run setting, which
// BadFilesFailWithTheProjectInMemoryUnchanged expects to be refused.
TEST_F(ProjectFileTest, MissingListsReadAsEmpty)
{
    Json j = Json::parse(ReadText(kFixtures + "golden.marev"));
    j.erase("domains");
    j.erase("sources");
    const std::string path = projectDir + "p.marev";
    WriteText(path, j.dump(4));
    Project read = GoldenProject();
    ASSERT_EQ(read.Read(path), OK);
    EXPECT_TRUE(read.domains.empty());
    EXPECT_TRUE(read.sources.empty());
}

// Fractions are cut toward zero for integer fields: 10.7 gives 10, and -3.9 gives -3 where
// rounding down would give -4.
TEST_F(ProjectFileTest, AnyNumberFormFitsAnyNumericField)
{
    Json j = Json::parse(ReadText(kFixtures + "golden.marev"));
    j["dt"] = 1;
    j["end"] = 20u;
    j["gaugeInterval"] = 10.7;
    j["periodicEtaTo"] = 5.0;
    j["threads"] = -3.9;
    const std::string path = projectDir + "p.marev";
    WriteText(path, j.dump(4));
    Project read;
    ASSERT_EQ(read.Read(path), OK);
    EXPECT_EQ(read.options.dt, 1.0f);
    EXPECT_EQ(read.options.end, 20.0f);
    EXPECT_EQ(read.options.gaugeInterval, 10u);
    EXPECT_EQ(read.options.periodicEtaTo, 5u);
    EXPECT_EQ(read.options.threads, -3);
}

TEST_F(ProjectFileTest, LineEndsOfWindowsAreRead)
{
    std::string text = ReadText(kFixtures + "golden.marev");
    std::string crlf;
    for (char c : text)
    {
        // Each line feed gains a carriage return, which JSON treats as plain white space between
        // tokens.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const std::string path = projectDir + "crlf.marev";
    WriteText(path, crlf);
    Project read;
    ASSERT_EQ(read.Read(path), OK);
    read.ExpectSameAs(GoldenProject());
}

// A project saved on Windows: backslashes, a ".." step and a drive-letter path.
TEST(ProjectWindowsFileTest, BackslashPathsResolveAgainstTheProjectFolder)
{
    Project read;
    ::testing::internal::CaptureStderr();
    // Reads the fixture where it lies, as nothing is written and no temporary folder is needed.
    const int code =
        RuvoUtility::ReadProject(read.domains, read.sources, read.options, kFixtures + "windows.marev");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, OK);
    ASSERT_EQ(read.domains.size(), 2u);
    // The separators stay mixed, since the path is joined without being normalized; the nx check
    // below shows that such a path still opens the grid.
    EXPECT_EQ(read.domains[0].GetBathyPath(), std::string(RUVO_TEST_DATA_DIR) + "/project\\bathy_3x3.grd");
    EXPECT_EQ(read.domains[0].GetGridProps().nx, 3u);
    EXPECT_EQ(read.domains[0].GetGaugePath(), kFixtures + "gauges.dat");
    EXPECT_EQ(read.domains[1].GetBathyPath(), "D:\\grids\\b.grd"); // absolute: kept as it stands
    // A grid that cannot be opened is reported on standard error, yet the project itself still
    // opens with OK.
    EXPECT_NE(errors.find("Error Reading File D:\\grids\\b.grd"), std::string::npos);
    ASSERT_EQ(read.sources.size(), 1u);
    EXPECT_EQ(read.sources[0].fluxX, kFixtures + "src\\fx.grd");
    EXPECT_EQ(read.sources[0].fluxY, "");
}

// Drive-letter paths are taken as absolute; here "C:" is a folder of the
// working directory, which lets the Windows layout be written and read back.
TEST_F(ProjectFileTest, WindowsPathsAreStoredRelativeToTheProjectFolder)
{
    fs::create_directories(dir + "C:/work/grids");
    fs::copy_file(kFixtures + "bathy_3x3.grd", dir + "C:/work/grids/b.grd");
    // Both Write and Read have to run inside dir for "C:" to be found. Their results are kept in
    // variables and the old directory is restored before the first ASSERT, which would otherwise
    // return early and leave later tests in the temporary folder.
    const fs::path previous = fs::current_path();
    fs::current_path(dir);

    Project saved;
    ::testing::internal::CaptureStderr(); // D:\b.grd does not exist
    // Added after the change of directory because building a domain already reads its grid header.
    saved.domains.emplace_back("C:\\work\\grids\\b.grd");
    saved.domains.emplace_back("D:\\b.grd");
    ::testing::internal::GetCapturedStderr();
    const int written = saved.Write("C:\\work\\p.marev");
    const Json file = Json::parse(ReadText("C:/work/p.marev"));
    Project read;
    const int opened = read.Read("C:\\work\\p.marev");
    fs::current_path(previous);

    ASSERT_EQ(written, OK);
    EXPECT_EQ(file.at("domains").at(0).at("bathymetry"), "grids\\b.grd");
    EXPECT_EQ(file.at("domains").at(1).at("bathymetry"), "D:\\b.grd");
    // The parsed value above has one backslash; in the raw text it must appear doubled.
    EXPECT_NE(ReadText(dir + "C:/work/p.marev").find("\"grids\\\\b.grd\""), std::string::npos);
    ASSERT_EQ(opened, OK);
    read.ExpectSameAs(saved);
    EXPECT_EQ(read.domains[0].GetGridProps().nx, 3u);
}

TEST_F(ProjectFileTest, RelativeProjectPathResolvesAgainstTheWorkingFolder)
{
    fs::copy_file(kFixtures + "golden.marev", projectDir + "golden.marev");
    const fs::path previous = fs::current_path();
    fs::current_path(projectDir);
    Project read;
    // The name has no folder part, so the working directory has to supply it. The code is checked
    // after that directory has been restored.
    const int code = read.Read("golden.marev");
    fs::current_path(previous);
    ASSERT_EQ(code, OK);
    read.ExpectSameAs(GoldenProject());
}

TEST_F(ProjectFileTest, ConsoleLinesNameTheProject)
{
    const std::string path = projectDir + "p.marev";
    const Project p = GoldenProject();
    ::testing::internal::CaptureStdout();
    // Called without the Project wrapper, whose own capture would clash with the one started here.
    ASSERT_EQ(RuvoUtility::WriteProject(p.domains, p.sources, p.options, path), OK);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // Saving prints the full path, while opening prints just the file name.
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Saved Project " + path + ". ", 0), 0u);

    Project read;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RuvoUtility::ReadProject(read.domains, read.sources, read.options, path), OK);
    const std::string line = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(line.rfind("Opened Project p.marev. ", 0), 0u);
    // The elapsed time varies from run to run, so only its unit is compared.
    EXPECT_EQ(line.substr(line.size() - 3), "ms\n");
}

TEST_F(ProjectFileTest, BadFilesFailWithTheProjectInMemoryUnchanged)
{
    const Json golden = Json::parse(ReadText(kFixtures + "golden.marev"));
    struct Case
    {
        const char* name;
        // Damages a fresh copy of the golden JSON in one place, so the reported reason can be
        // matched to that change.
        std::function<void(Json&)> spoil;
        const char* reason; // what standard error says after "Cannot read PATH: "
    };
    // The messages quote the value as JSON, hence 3e9 appears as 3000000000.0. Limits are hit just
    // outside where possible: 4294967296 is one more than a 32-bit unsigned holds. Faults inside a
    // list carry a prefix such as "domains[1]", counted from 0.
    const Case cases[] = {
        {"unknown simulator name", [](Json& j) { j["simulator"] = "GPU"; },
         "key 'simulator' = \"GPU\" is none of Legacy_Simulator, CPU_Simulator, GPU_Simulator"},
        {"friction name in lower case", [](Json& j) { j["frictionType"] = "constant"; },
         "key 'frictionType' = \"constant\" is none of File, Constant"},
        {"unknown save type", [](Json& j) { j["saveType"] = "NC"; },
         "key 'saveType' = \"NC\" is none of GRD, GRD_Binary, NetCDF, ASC"},
        {"unknown period axis", [](Json& j) { j["periodicInputAxis"] = "Z_Axis"; },
         "key 'periodicInputAxis' = \"Z_Axis\" is none of X_Axis, Y_Axis, Both"},
        {"missing run setting", [](Json& j) { j.erase("sedimentFile"); }, "missing key 'sedimentFile'"},
        {"float as a string", [](Json& j) { j["dt"] = "0.1"; }, "key 'dt' is a string, expected a number"},
        {"float as null, as non-finite values once were", [](Json& j) { j["dt"] = nullptr; },
         "key 'dt' is null, expected a number"},
        {"float as a boolean", [](Json& j) { j["end"] = true; }, "key 'end' is a boolean, expected a number"},
        {"float beyond the float range", [](Json& j) { j["fileInterval"] = 1e39; },
         "key 'fileInterval' = 1e+39 is out of the float range"},
        {"negative unsigned", [](Json& j) { j["gaugeInterval"] = -1; },
         "key 'gaugeInterval' = -1 is out of the range 0 to 4294967295"},
        {"unsigned beyond 32 bits", [](Json& j) { j["periodicEtaTo"] = 4294967296u; },
         "key 'periodicEtaTo' = 4294967296 is out of the range 0 to 4294967295"},
        {"threads beyond 32 bits", [](Json& j) { j["threads"] = 3e9; },
         "key 'threads' = 3000000000.0 is out of the range -2147483648 to 2147483647"},
        {"boolean as a number", [](Json& j) { j["varDt"] = 1; },
         "key 'varDt' is a number, expected true or false"},
        {"path as a number", [](Json& j) { j["frictionFileName"] = 3; },
         "key 'frictionFileName' is a number, expected a string"},
        {"domain without gauge", [](Json& j) { j["domains"][1].erase("gauge"); },
         "domains[1]: missing key 'gauge'"},
        {"unknown equation name", [](Json& j) { j["domains"][1]["equation"] = "Spherical"; },
         "domains[1]: key 'equation' = \"Spherical\" is none of NL_Cartesian, L_Cartesian, NL_Spherical, "
         "L_Spherical"},
        {"domain threshold as a string", [](Json& j) { j["domains"][0]["depthThreshold"] = "50"; },
         "domains[0]: key 'depthThreshold' is a string, expected a number"},
        {"domain not an object", [](Json& j) { j["domains"][0] = 5; },
         "domains[0] is a number, expected an object"},
        {"domains not an array", [](Json& j) { j["domains"] = Json::object(); },
         "key 'domains' is an object, expected an array"},
        {"source time as a string", [](Json& j) { j["sources"][0]["time"] = "0"; },
         "sources[0]: key 'time' is a string, expected a number"},
        {"source flux as null", [](Json& j) { j["sources"][0]["fluxX"] = nullptr; },
         "sources[0]: key 'fluxX' is null, expected a string"},
        {"source without eta", [](Json& j) { j["sources"][1].erase("eta"); },
         "sources[1]: missing key 'eta'"},
        {"project not an object", [](Json& j) { j = Json::array({j}); },
         "the project is an array, expected an object"},
    };
    // One project stays open across all the failed reads and is compared after each case in the
    // table.
    Project open = GoldenProject();
    const std::string path = projectDir + "bad.marev";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Json spoiled = golden;
        c.spoil(spoiled);
        WriteText(path, spoiled.dump(4));
        EXPECT_EQ(open.Read(path), Corrupted_Project);
        EXPECT_NE(open.errors.find("Cannot read " + path + ": " + c.reason + "\n"), std::string::npos)
            << open.errors;
        open.ExpectSameAs(GoldenProject());
    }

    // The bytes ff and fe cannot occur in UTF-8. The text is spliced by hand because the library's
    // dump would throw on such a string.
    const std::string invalidUtf8 = "projects\xff\xfe.dat";
    const std::string text = ReadText(kFixtures + "golden.marev");
    // Cuts off the closing brace, adds one more key and closes the object again. An unknown key
    // alone would merely cause a warning, so the refusal comes from the bytes.
    WriteText(path, text.substr(0, text.size() - 1) + ", \"extra\": \"" + invalidUtf8 + "\"}");
    EXPECT_EQ(open.Read(path), Corrupted_Project);

    // These are read from the fixture folder, so a relative path taken over from them would
    // resolve there and no longer match projectDir.
    for (const char* fixture : {"not_json.marev", "truncated.marev", "bad_equation.marev"})
    {
        SCOPED_TRACE(fixture);
        EXPECT_EQ(open.Read(kFixtures + fixture), Corrupted_Project);
        open.ExpectSameAs(GoldenProject());
    }
}

// A text that is no JSON says where it breaks, by line and column.
TEST_F(ProjectFileTest, ParseErrorsGiveTheirLineAndColumn)
{
    const std::string path = projectDir + "broken.marev";
    WriteText(path, "{\n    \"domains\": [],\n    \"dt\": 0.1\n    \"end\": 5\n}");
    Project open = GoldenProject();
    EXPECT_EQ(open.Read(path), Corrupted_Project);
    EXPECT_NE(open.errors.find("Cannot read " + path + ": parse error at line 4, column 9: "),
              std::string::npos)
        << open.errors;
    open.ExpectSameAs(GoldenProject());
}

// A misspelt key would otherwise be lost without a word: the setting it
// meant keeps the value of the key spelt right.
TEST_F(ProjectFileTest, UnknownKeysAreReportedAndIgnored)
{
    Json project = Json::parse(ReadText(kFixtures + "golden.marev"));
    // One stray key at the top level and one inside a domain, since the two warnings differ by the
    // "domains[0]" prefix.
    project["fileIntervall"] = 30;
    project["domains"][0]["bathy"] = "x.grd";
    const std::string path = projectDir + "typo.marev";
    WriteText(path, project.dump(4));
    Project open;
    ASSERT_EQ(open.Read(path), OK);
    EXPECT_NE(open.errors.find("Warning: typo.marev: unknown key 'fileIntervall' ignored\n"),
              std::string::npos)
        << open.errors;
    EXPECT_NE(open.errors.find("Warning: typo.marev: domains[0]: unknown key 'bathy' ignored\n"),
              std::string::npos)
        << open.errors;
    EXPECT_EQ(open.options.fileInterval, project.at("fileInterval").get<float>());
}

TEST_F(ProjectFileTest, UnreadableFileGivesCodeTwo)
{
    // A missing file, a folder and an empty path share one code, distinct from Corrupted_Project,
    // which means the file was read but not accepted.
    Project open = GoldenProject();
    EXPECT_EQ(open.Read(projectDir + "no_such.marev"), File_Not_Open);
    EXPECT_EQ(open.Read(projectDir), File_Not_Open); // a folder
    EXPECT_EQ(open.Read(""), File_Not_Open);
    open.ExpectSameAs(GoldenProject());
}

// Begins with a good project on disk, so that each refused save can be checked against the bytes
// that were there before.
class ProjectWriteFailureTest : public ProjectFileTest
{
protected:
    void SetUp() override
    {
        // Has to come first, as it creates the folder and the grids that the saved project needs.
        ProjectFileTest::SetUp();
        target = projectDir + "p.marev";
        ASSERT_EQ(GoldenProject().Write(target), OK);
        ::chmod(target.c_str(), 0640);
        before = ReadText(target);
    }

    // The previous file is intact and no temporary file is left beside it.
    void ExpectOldFileKept()
    {
        EXPECT_EQ(ReadText(target), before);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(projectDir))
        {
            names.push_back(entry.path().filename().string());
        }
        // Four entries: the three files copied by the base SetUp and p.marev.
        EXPECT_EQ(names.size(), 4u) << "unexpected files beside the project";
    }

    std::string target;
    std::string before;
};

TEST_F(ProjectWriteFailureTest, NonFiniteSettingIsRefused)
{
    // JSON has no form for infinity or NaN. Written as null they would make a file that the reader
    // refuses, so the save itself must fail.
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(bad);
        Project p = GoldenProject();
        p.options.velocityLimit = bad;
        EXPECT_EQ(p.Write(target), Corrupted_Project);
        ExpectOldFileKept();

        // Starts from a good project again, so that the source time is the one bad value in this
        // second attempt.
        p = GoldenProject();
        p.sources[1].time = bad;
        EXPECT_EQ(p.Write(target), Corrupted_Project);
        ExpectOldFileKept();
    }
}

TEST_F(ProjectWriteFailureTest, PathThatIsNotTextIsRefused)
{
    Project p = GoldenProject();
    // A lone ff byte is not valid UTF-8 and cannot be stored as a JSON string.
    p.options.sedimentFile = projectDir + "s\xff.dat";
    EXPECT_EQ(p.Write(target), Corrupted_Project);
    ExpectOldFileKept();
}

TEST_F(ProjectWriteFailureTest, UnwritablePlaceGivesCodeTwo)
{
    // The missing parent folder is an error and must not be created on the way.
    EXPECT_EQ(GoldenProject().Write(dir + "no_such_folder/p.marev"), File_Not_Open);
    EXPECT_FALSE(fs::exists(dir + "no_such_folder"));
    EXPECT_EQ(GoldenProject().Write(projectDir), File_Not_Open);
    fs::create_directory(projectDir + "folder.marev");
    EXPECT_EQ(GoldenProject().Write(projectDir + "folder.marev"), File_Not_Open);
    // Removed before the check, which would otherwise count five entries.
    fs::remove(projectDir + "folder.marev");
    ExpectOldFileKept();
}

TEST_F(ProjectWriteFailureTest, ReplacementKeepsPermissionsAndWritesThroughLinks)
{
    Project p = GoldenProject();
    p.options.threads = 9;
    ASSERT_EQ(p.Write(target), OK);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. A newly created file would
    // usually get other bits than 0640, so the mode must be carried over from the old file.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const std::string link = dir + "link.marev";
    fs::create_symlink(target, link);
    p.options.threads = 11;
    ASSERT_EQ(p.Write(link), OK);
    // Renaming a new file over the link would turn it into a regular file and leave the target at
    // 9 threads; the link must survive and the target must hold 11.
    EXPECT_TRUE(fs::is_symlink(link));
    Project read;
    ASSERT_EQ(read.Read(target), OK);
    EXPECT_EQ(read.options.threads, 11);
}
} // namespace

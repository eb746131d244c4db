/*
 * Tests the functions that save result grids and those that print option summaries. The save tests
 * give a small grid and a base path to a save task, read the written file back with ReadGrid, and
 * check the captured stderr text. A recording display shows what the task handed on. The summary
 * tests print to a temporary stream and compare the text with golden fixture files, so the values
 * built here and those fixtures must change together.
 */
#include "InputsTestFiles.h"
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoHeader.h"
#include "RuvoOptionPrint.h"
#include "RuvoSaveTasks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
using InputsTest::FixturePath;
using InputsTest::ReadFile;
using InputsTest::TempFolder;

// One recorded Display call, kept whole so that a test can check its arguments after the save task
// has returned.
struct DisplayCall
{
    int domainIndex;
    std::vector<float> values;
    RuvoRenderOptions::RuvoOutputTypes type;
};

class RecordingDisplay : public RuvoRealTimeDisplayI
{
public:
    void Display(int domainIndex, std::vector<float> values, RuvoRenderOptions::RuvoOutputTypes type) override
    {
        // Moving keeps the vector's heap storage, which lets a test compare data() pointers. A
        // copy here would fail the no-copy check even if the save task had moved the buffer
        // correctly.
        calls.push_back({domainIndex, std::move(values), type});
    }
    std::vector<DisplayCall> calls;
};

// A 3 x 2 grid over x 0..3, y 0..2.
RuvoUtility::RuvoGridProps SmallGrid()
{
    RuvoUtility::RuvoGridProps props;
    // The counts are extent divided by spacing: (3.0 - 0.0) / 1.0 gives 3 and (2.0 - 0.0) / 1.0
    // gives 2.
    props.nx = 3;
    props.ny = 2;
    props.xMin = 0.0;
    props.xMax = 3.0;
    props.yMin = 0.0;
    props.yMax = 2.0;
    props.dx = 1.0;
    props.dy = 1.0;
    // The z range matches the smallest and largest entries of kValues.
    props.zMin = -1.5f;
    props.zMax = 4.0f;
    return props;
}

// Holds 3 x 2 = 6 values, as the header from SmallGrid requires. They are all exact in float, so
// the read-back can be compared for equality.
const std::vector<float> kValues = {-1.5f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f};

// Spelled out rather than fetched with GetErrorMessage, so a change in the wording of the message
// makes the tests fail.
const std::string kNotOpened = "A file does not exist or cannot be opened.";

// Reads a saved grid and checks its header counts. The checks are non-fatal: after a failed read
// the caller still gets the vector and reports its own mismatch as well.
std::vector<float> ReadBack(const std::string& path)
{
    std::vector<float> data;
    RuvoUtility::RuvoGridProps props;
    EXPECT_EQ(RuvoUtility::ReadGrid(data, props, path), OK) << path;
    EXPECT_EQ(props.nx, 3u);
    EXPECT_EQ(props.ny, 2u);
    return data;
}

std::string UnwritableBase()
{
    // The missing parent folder makes opening the file fail. This relies on no test creating that
    // folder and on the save tasks not creating it.
    return TempFolder() + "no_such_folder/t000600";
}

// ---------------------------------------------------------------------------
// Save tasks

TEST(SaveGridTask, WritesFileAndHandsTheSameBufferToTheDisplay)
{
    RecordingDisplay display;
    std::vector<float> buffer = kValues;
    // Taken before the move, because buffer no longer owns this storage afterwards.
    const float* storage = buffer.data();
    const std::string base = TempFolder() + "snapshot_t000060";

    ::testing::internal::CaptureStderr();
    // The base path has no ending; the file type decides it. These tests expect ".grd" for GRD,
    // ".asc" for ASC and "_bin.grd" for GRD_Binary.
    RuvoUtility::SaveGridTask(SmallGrid(), std::move(buffer), base, RuvoSaveFileType::GRD, &display,
                              RuvoRenderOptions::Flux_Y, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(ReadBack(base + ".grd"), kValues);
    // Fatal, because the lines below index the first call.
    ASSERT_EQ(display.calls.size(), 1u);
    EXPECT_EQ(display.calls[0].domainIndex, 2);
    EXPECT_EQ(display.calls[0].type, RuvoRenderOptions::Flux_Y);
    EXPECT_EQ(display.calls[0].values, kValues);
    // Snapshot grids are large: they reach the display without a copy.
    EXPECT_EQ(display.calls[0].values.data(), storage);
}

// A null display is a valid argument: the file is still written and nothing is reported.
TEST(SaveGridTask, WritesFileWithoutDisplay)
{
    const std::string base = TempFolder() + "snapshot_no_display";
    ::testing::internal::CaptureStderr();
    RuvoUtility::SaveGridTask(SmallGrid(), kValues, base, RuvoSaveFileType::ASC, nullptr,
                              RuvoRenderOptions::Eta, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadBack(base + ".asc"), kValues);
}

// Writing and displaying are independent, so a failed write must not cost the display its values.
// The error line names the base path without the ending that the file type would add.
TEST(SaveGridTask, FailedWriteIsReportedAndDisplayStillGetsTheValues)
{
    RecordingDisplay display;
    const std::string base = UnwritableBase();

    ::testing::internal::CaptureStderr();
    RuvoUtility::SaveGridTask(SmallGrid(), kValues, base, RuvoSaveFileType::GRD_Binary, &display,
                              RuvoRenderOptions::Eta, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), base + ", ERROR " + kNotOpened + "\n");

    ASSERT_EQ(display.calls.size(), 1u);
    EXPECT_EQ(display.calls[0].values, kValues);
}

// The header promises 6 values but the buffer has 2. The task must report Corrupted_Grid and leave
// no file, yet it still makes its one display call.
TEST(SaveGridTask, BufferShorterThanItsHeaderIsNotWritten)
{
    RecordingDisplay display;
    const std::string base = TempFolder() + "snapshot_short";

    ::testing::internal::CaptureStderr();
    RuvoUtility::SaveGridTask(SmallGrid(), {1.0f, 2.0f}, base, RuvoSaveFileType::GRD_Binary, &display,
                              RuvoRenderOptions::Eta, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              base + ", ERROR " + RuvoUtility::GetErrorMessage(Corrupted_Grid) + "\n");

    EXPECT_FALSE(std::filesystem::exists(base + "_bin.grd"));
    EXPECT_EQ(display.calls.size(), 1u);
}

TEST(SaveSummaryGridTask, WritesItsOwnCopyOfTheValues)
{
    const std::string base = TempFolder() + "eta_max";
    std::vector<float> buffer = kValues;

    ::testing::internal::CaptureStderr();
    RuvoUtility::SaveSummaryGridTask(buffer, SmallGrid(), base, RuvoSaveFileType::GRD_Binary);
    buffer.assign(buffer.size(), 99.0f); // the caller may reuse its buffer at once
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Read only after the buffer was filled with 99, so a write that still used the caller's
    // memory after returning could show up here as a mismatch.
    EXPECT_EQ(ReadBack(base + "_bin.grd"), kValues);
}

// This task takes no display, so the line on stderr is the only sign of failure checked.
TEST(SaveSummaryGridTask, FailedWriteIsReported)
{
    const std::string base = UnwritableBase();
    ::testing::internal::CaptureStderr();
    RuvoUtility::SaveSummaryGridTask(kValues, SmallGrid(), base, RuvoSaveFileType::GRD);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), base + ", ERROR " + kNotOpened + "\n");
}

// ---------------------------------------------------------------------------
// Option summaries, compared with golden text

std::string PrintToText(const std::function<void(std::FILE*)>& print)
{
    // tmpfile opens a binary stream that is removed on closing, so the text comes back byte for
    // byte and leaves nothing behind.
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
    {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    print(file);
    // C requires a positioning call between writing and reading on the same stream; rewind does
    // that and goes back to the first byte.
    std::rewind(file);
    std::string text;
    // c stays an int so that EOF remains distinct from every byte value; it is narrowed only once
    // the end has been ruled out.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
    {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(file);
    return text;
}

// Fields set here override the defaults, so a changed default for one of them leaves the golden
// text valid. FileFrictionOptions is the counterpart with the opposite flags.
RuvoSimulationOptions ConstantFrictionOptions()
{
    RuvoSimulationOptions options = RuvoUtility::MakeDefaultOptions();
    options.dt = 0.5f;
    options.start = 0.0f;
    options.end = 120.0f;
    options.fileInterval = 60.0f;
    options.gaugeInterval = 10;
    options.frictOmitThreshold = 1000.0f;
    options.frictionType = RuvoFrictionType::Constant;
    options.frictionConstant = 0.015f;
    options.frictionFileName.clear();
    options.outputFlux = true;
    options.outputVelocity = false;
    options.outputSquareFR = false;
    options.fluxInterval = 600.0f;
    options.velocityInterval = 300.0f;
    options.squareFRInterval = 600.0f;
    options.wallDepthLimit = -40.0f;
    options.velocityLimit = 40.0f;
    options.flowDepthLimit = 0.1f;
    options.timeEtaFileName = "C:\\runs\\tide\\series.txt";
    options.periodicEtaFrom = 3;
    options.periodicEtaTo = 7;
    options.periodicInputAxis = RuvoPeriodAxis::Both; // shown as the Y axis
    options.periodicFileUseOnlyEta = true;
    return options;
}

// Flips the three output flags and periodicFileUseOnlyEta against ConstantFrictionOptions, so the
// two golden files together cover both states of each. It also covers file friction and an empty
// timeEtaFileName.
RuvoSimulationOptions FileFrictionOptions()
{
    RuvoSimulationOptions options = RuvoUtility::MakeDefaultOptions();
    options.dt = 0.1f;
    options.start = 30.0f;
    options.end = 90.5f;
    options.fileInterval = 30.0f;
    options.gaugeInterval = 1;
    options.frictOmitThreshold = 250.0f;
    options.frictionType = RuvoFrictionType::File;
    options.frictionConstant = 0.025f;
    options.frictionFileName = "/data/friction/manning.grd"; // printed as stored
    options.outputFlux = false;
    options.outputVelocity = true;
    options.outputSquareFR = true;
    options.fluxInterval = 600.0f;
    options.velocityInterval = 600.0f;
    options.squareFRInterval = 120.0f;
    options.wallDepthLimit = -20.0f;
    options.velocityLimit = 15.0f;
    options.flowDepthLimit = 0.01f;
    options.timeEtaFileName.clear();
    options.periodicEtaFrom = 0;
    options.periodicEtaTo = 0;
    options.periodicInputAxis = RuvoPeriodAxis::X_Axis;
    options.periodicFileUseOnlyEta = false;
    return options;
}

TEST(OptionSummary, SimulationOptionsMatchGoldenText)
{
    const std::vector<std::pair<RuvoSimulationOptions, const char*>> cases = {
        {ConstantFrictionOptions(), "summary_options_constant.txt"},
        {FileFrictionOptions(), "summary_options_file.txt"},
    };
    for (const auto& [options, golden] : cases)
    {
        // Adds the golden file's name to a failure, since both cases share one expectation.
        SCOPED_TRACE(golden);
        EXPECT_EQ(PrintToText([&](std::FILE* out) { RuvoUtility::PrintSimulationOptions(options, out); }),
                  ReadFile(FixturePath(golden)));
    }
}

// Sets the fields that the domain test varies. A domain without a gauge file passes an empty
// string, not a null pointer.
RuvoDomain MakeDomain(const char* bathyFile, const char* gaugeFile, const char* folder,
                      RuvoDomainEquationType equation, bool coriolis, float depthThreshold,
                      double suggestedDt, double dxMeters)
{
    RuvoDomain domain;
    domain.bathyFileName = bathyFile;
    domain.gaugeFileName = gaugeFile;
    domain.bathyFolder = folder;
    domain.equation = equation;
    domain.coriolis = coriolis;
    domain.depthThreshold = depthThreshold;
    domain.suggestedDt = suggestedDt;
    domain.dxMeters = dxMeters;
    return domain;
}

// The two domains differ in each field MakeDomain sets, including an empty gauge name and both
// slash styles. Their order matters, because one golden file holds the output for the whole list.
TEST(OptionSummary, DomainsMatchGoldenText)
{
    const std::vector<RuvoDomain> domains = {
        MakeDomain("outer.grd", "outer_gauges.txt", "C:\\runs\\outer\\", RuvoDomainEquationType::NL_Spherical,
                   true, 50.0f, 1.234567, 1852.5),
        MakeDomain("inner.asc", "", "/data/inner/", RuvoDomainEquationType::L_Cartesian, false, 10.5f, 0.25,
                   30.0),
    };
    EXPECT_EQ(PrintToText([&](std::FILE* out) { RuvoUtility::PrintDomains(domains, out); }),
              ReadFile(FixturePath("summary_domains.txt")));
}

TEST(OptionSummary, FaultInputsMatchGoldenText)
{
    const std::vector<RuvoFaultInput> sources = {
        {"C:\\src\\eta.grd", "C:\\src\\mx.grd", "/src/my.grd", 0.0f},
        {"quake2.asc", "", "", 90.5f}, // no flux grids: empty names
    };
    EXPECT_EQ(PrintToText([&](std::FILE* out) { RuvoUtility::PrintFaultInputs(sources, out); }),
              ReadFile(FixturePath("summary_faults.txt")));
}

// Leaving out the stream argument selects standard output. An empty list still prints its three
// heading lines and the closing line, so the two calls give eight lines, fault inputs first.
TEST(OptionSummary, EmptyListsPrintHeaderAndClosingLineOnStandardOutput)
{
    ::testing::internal::CaptureStdout();
    RuvoUtility::PrintFaultInputs({});
    RuvoUtility::PrintDomains({});
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "------------------\nFault Input\n------------------\n"
              "------------------\n"
              "------------------\nBati/Gauge\n------------------\n"
              "------------------\n");
}
} // namespace

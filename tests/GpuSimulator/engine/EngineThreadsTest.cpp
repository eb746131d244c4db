// The GPU engine's four parties (run thread, simulation, gauge and output
// workers) and its file writer: runs repeat bit for bit, pause holds a run,
// a stop mid-run still closes every file, one engine runs again, and a worker
// task that fails never leaves a party waiting. These tests also run under
// ThreadSanitizer, so their projects are small.
#include "GpuEngineTestSupport.h"

#include "HostCuda/RuvoHostControl.h"
#include "RuvoError.h"
#include "RuvoGaugeFiles.h"
#include "RuvoRenderOptions.h"
#include "RuvoSimulatorGPU.h"
#include "RuvoSimulatorGPUExports.h"
#include "RuvoSummaryGrids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace GpuEngineTest;

TEST(EngineThreads, ResultsRepeatBitForBitAcrossRunsAndEmulationThreads)
{
    NestedProject project(true, NestedProject::Small);
    RuvoSimulationOptions options = BaseOptions(1.0f, 30);
    options.fileInterval = 30.0f;
    RuvoSimulatorGPU engine(&project.domains, &project.faults);
    ASSERT_EQ(RunToEnd(engine, options), OK);
    const std::vector<float> first = LevelAt(project.domains[1], 30);
    const std::vector<std::string> history =
        ReadLines(project.domains[1].bathyFolder + "OUT-TIME-HISTORIES_ETA.dat");

    ScopedDeviceSettings restore;
    ScopedDeviceSettings::SetHostThreads(1);
    ASSERT_EQ(RunToEnd(engine, options), OK); // a second run on the same engine
    EXPECT_EQ(LevelAt(project.domains[1], 30), first);
    EXPECT_EQ(ReadLines(project.domains[1].bathyFolder + "OUT-TIME-HISTORIES_ETA.dat"), history);
    EXPECT_NE(*std::max_element(first.begin(), first.end()), 0.0f); // the wave reached the child
}

TEST(EngineThreads, PauseHoldsTheRunAndStopMidRunStillClosesEveryFile)
{
    NestedProject project(true, NestedProject::Small);
    RuvoSimulationOptions options = BaseOptions(1.0f, 100000);
    auto record = std::make_shared<RunRecord>();
    RuvoSimulatorGPU engine(&project.domains, &project.faults);
    engine.Start(ProgressInto(record), options);
    ASSERT_TRUE(record->WaitFor([](const RunRecord& r) { return r.lastStep >= 5; }));
    engine.Pause(true);
    // The step in progress still ends, however long a loaded machine takes
    // for it: the held step is the one that stays put for a while.
    const auto lastStep = [&record]
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        return record->lastStep;
    };
    unsigned held = lastStep();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const unsigned now = lastStep();
        if (now == held || std::chrono::steady_clock::now() > giveUp)
        {
            break;
        }
        held = now;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        EXPECT_EQ(record->lastStep, held);
    }
    engine.Pause(false);
    ASSERT_TRUE(record->WaitFor([held](const RunRecord& r) { return r.lastStep >= held + 5; }));
    engine.Stop();
    EXPECT_FALSE(record->finalized);
    EXPECT_FALSE(engine.IsRunning());
    for (const RuvoDomain& domain : project.domains)
    {
        const std::vector<std::string> history = ReadLines(domain.bathyFolder + "OUT-TIME-HISTORIES_ETA.dat");
        EXPECT_GE(history.size(), 1u + held);
        EXPECT_EQ(ReadLines(domain.bathyFolder + "OUT-SUMMARY-RESULT.dat").size(),
                  1u + (&domain == &project.domains[0] ? 2u : 1u));
        EXPECT_TRUE(FileExists(BinaryGrid(domain.bathyFolder + "OUT-ETA-MAX")));
    }

    // The same engine runs again to its end.
    ASSERT_EQ(RunToEnd(engine, BaseOptions(1.0f, 4)), OK);
    EXPECT_EQ(ReadLines(project.domains[0].bathyFolder + "OUT-TIME-HISTORIES_ETA.dat").size(), 1u + 5u);
}

TEST(EngineFailure, OutOfMemoryInAWorkerTaskEndsTheRunAndFinishStillWritesTheFiles)
{
    NestedProject project(true, NestedProject::Small);
    RuvoSimulationOptions options = BaseOptions(1.0f, 50);
    options.fileInterval = 5.0f;
    ScopedDeviceSettings restore;
    auto record = std::make_shared<RunRecord>();
    // No device memory left once the run has initialised: the first
    // temporary of a worker task fails. The budget returns before Finish.
    record->onInit = [](unsigned) { ScopedDeviceSettings::SetBudget(RuvoHost::DeviceBytesInUse()); };
    record->onStep = [](unsigned) { ScopedDeviceSettings::Restore(); };
    RuvoSimulatorGPU engine(&project.domains, &project.faults);
    testing::internal::CaptureStderr();
    const int code = RunToEnd(engine, options, record);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, OK);
    EXPECT_TRUE(engine.RunFailed());
    EXPECT_NE(errors.find("failed at step 0: GPU out of Memory"), std::string::npos) << errors;
    EXPECT_NE(errors.find("the run ends after step 0"), std::string::npos) << errors;
    // Ended early: the user hears why, not that the run completed.
    EXPECT_FALSE(record->finalized);
    EXPECT_NE(record->runError.find("failed at step 0: GPU out of Memory"), std::string::npos)
        << record->runError;
    for (const RuvoDomain& domain : project.domains)
    {
        EXPECT_TRUE(FileExists(domain.bathyFolder + "OUT-SUMMARY-RESULT.dat"));
        for (const RuvoSummaryGrids::GridName& grid : RuvoSummaryGrids::Names())
        {
            EXPECT_TRUE(FileExists(BinaryGrid(domain.bathyFolder + grid.name))) << grid.name;
        }
        EXPECT_FALSE(FileExists(BinaryGrid(domain.bathyFolder + "t000005")));
    }
}

TEST(EngineFailure, WithoutMemoryEvenInFinishTheRunEndsAndTheEngineRunsAgain)
{
    NestedProject project(true, NestedProject::Small);
    RuvoSimulationOptions options = BaseOptions(1.0f, 50);
    ScopedDeviceSettings restore;
    auto record = std::make_shared<RunRecord>();
    record->onInit = [](unsigned) { ScopedDeviceSettings::SetBudget(RuvoHost::DeviceBytesInUse()); };
    RuvoSimulatorGPU engine(&project.domains, &project.faults);
    testing::internal::CaptureStderr();
    const int code = RunToEnd(engine, options, record);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, OK);
    EXPECT_NE(errors.find("end-of-run grids failed"), std::string::npos) << errors;
    EXPECT_NE(errors.find("gauge summary failed"), std::string::npos) << errors;
    EXPECT_FALSE(record->finalized);
    EXPECT_NE(record->runError.find("GPU out of Memory"), std::string::npos) << record->runError;
    for (const char* name : RuvoGaugeFiles::HistoryNames())
    {
        EXPECT_TRUE(FileExists(project.domains[0].bathyFolder + name)); // opened and closed
    }

    ScopedDeviceSettings::Restore();
    ASSERT_EQ(RunToEnd(engine, BaseOptions(1.0f, 3)), OK);
    EXPECT_FALSE(engine.RunFailed());
    EXPECT_EQ(ReadLines(project.domains[0].bathyFolder + "OUT-TIME-HISTORIES_ETA.dat").size(), 1u + 4u);
}

TEST(EngineFailure, ASnapshotThatCannotBeWrittenEndsTheRunAndIsNamed)
{
    NestedProject project(true, NestedProject::Small);
    RuvoSimulationOptions options = BaseOptions(1.0f, 50);
    options.fileInterval = 5.0f;
    // A folder in the file's place: no write replaces it, whoever runs the test.
    const std::string blocked = BinaryGrid(project.domains[0].bathyFolder + "t000005");
    ASSERT_TRUE(std::filesystem::create_directory(blocked));
    auto record = std::make_shared<RunRecord>();
    RuvoSimulatorGPU engine(&project.domains, &project.faults);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunToEnd(engine, options, record);
    testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, OK);
    EXPECT_FALSE(record->finalized);
    EXPECT_NE(record->runError.find("cannot write " + blocked), std::string::npos) << record->runError;
    EXPECT_LT(record->lastStep, 50u) << errors;
}

TEST(EngineFailure, FactoryGivesNullWhenTheEngineFindsNoDeviceMemory)
{
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    ScopedDeviceSettings restore;
    // One byte more than in use (a budget of 0 means the host's memory).
    ScopedDeviceSettings::SetBudget(RuvoHost::DeviceBytesInUse() + 1);
    testing::internal::CaptureStderr();
    RuvoSimulatorI* engine = CreateCudaSimulator(&domains, &faults);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine, nullptr);
    EXPECT_NE(errors.find("GPU out of Memory"), std::string::npos) << errors;
    DeleteCudaSimulator(engine);
}

namespace
{
// Keeps what the file writer hands to the live view.
class CollectingDisplay : public RuvoRealTimeDisplayI
{
public:
    struct Frame
    {
        int domain;
        RuvoRenderOptions::RuvoOutputTypes type;
        std::size_t values;
    };

    void Display(int domainIndex, std::vector<float> values, RuvoRenderOptions::RuvoOutputTypes type) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back({domainIndex, type, values.size()});
    }

    std::vector<Frame> Frames()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }

private:
    std::mutex mutex;
    std::vector<Frame> frames;
};
} // namespace

TEST(EngineThreads, LiveViewReceivesEverySnapshotOfEachDomainWithItsType)
{
    NestedProject project(true, NestedProject::Small);
    RuvoSimulationOptions options = BaseOptions(1.0f, 4);
    options.fileInterval = 2.0f;
    options.outputSquareFR = true;
    options.squareFRInterval = 4.0f;
    CollectingDisplay display;
    RuvoSimulatorGPU engine(&project.domains, &project.faults);
    engine.SetRealTimeDisplay(&display);
    ASSERT_EQ(RunToEnd(engine, options), OK);
    engine.SetRealTimeDisplay(nullptr);

    using Types = RuvoRenderOptions;
    const std::vector<CollectingDisplay::Frame> frames = display.Frames();
    // Water level at 0, 2 and 4 s; currents and their directions at 0 and 4 s; per domain.
    for (int d = 0; d < 2; ++d)
    {
        const std::size_t cells =
            std::size_t(project.domains[d].gridProps.nx) * project.domains[d].gridProps.ny;
        const auto count = [&](Types::RuvoOutputTypes type)
        {
            return std::count_if(frames.begin(), frames.end(),
                                 [&](const CollectingDisplay::Frame& f)
                                 { return f.domain == d && f.type == type && f.values == cells; });
        };
        EXPECT_EQ(count(Types::Eta), 3) << d;
        EXPECT_EQ(count(Types::Current), 2) << d;
        EXPECT_EQ(count(Types::Current_Angle), 2) << d;
    }
    EXPECT_EQ(frames.size(), 14u);
}

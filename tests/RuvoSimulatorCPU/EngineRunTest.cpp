// Whole runs through the engine's factory and run thread: progress, snapshot
// files, the live display, stop and a second run on the same engine. One
// OpenMP thread per step, so that ThreadSanitizer watches the run, writer and
// test threads without the OpenMP runtime's own synchronisation in between.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "RuvoError.h"
#include "RuvoProgressRecorder.h"
#include "RuvoRenderOptions.h"
#include "RuvoSimulatorCPUExports.h"

#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace
{
using ProgressLog = RuvoProgressLog;

// Keeps only the node count and type of each grid it is handed, not the values, for the test to
// count once the runs are over.
class CountingDisplay : public RuvoRealTimeDisplayI
{
public:
    void Display(int domainIndex, std::vector<float> values, RuvoRenderOptions::RuvoOutputTypes type) override
    {
        // Display is called while a run is going on, so the list is filled and later read under
        // the same mutex.
        std::lock_guard<std::mutex> lock(mutex);
        grids.push_back(Grid{domainIndex, values.size(), type});
    }
    struct Grid
    {
        int domain;
        std::size_t values;
        RuvoRenderOptions::RuvoOutputTypes type;
    };
    std::mutex mutex;
    std::vector<Grid> grids;
};

// Any failure of stat counts as absent, and a directory of that name would count as present.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Hands the engine back to the library's own delete function, so that each test can hold it in a
// unique_ptr.
struct EngineDeleter
{
    void operator()(RuvoSimulatorI* engine) const { DeleteCPUSimulator(engine); }
};

// Returns while the run is still going: a test must wait on the log, or stop the engine, before it
// reads the log's results.
std::shared_ptr<ProgressLog> StartRun(RuvoSimulatorI& engine, const RuvoSimulationOptions& options)
{
    auto log = std::make_shared<ProgressLog>();
    engine.Start(RuvoRecordProgress(log), options);
    return log;
}

TEST(EngineRun, WritesEverySnapshotAndShowsItBeforeTheRunEnds)
{
    TestProject p;
    p.options.threads = 1;
    p.options.dt = 0.5f;
    p.options.end = 2.0f; // 240 steps
    // In seconds, whereas end is in minutes: 2 min = 120 s gives snapshots at 0, 60 and 120 s,
    // three a run.
    p.options.fileInterval = 60.0f;
    CountingDisplay display;
    std::unique_ptr<RuvoSimulatorI, EngineDeleter> engine(CreateCPUSimulator(&p.domains, &p.faults));
    engine->SetRealTimeDisplay(&display);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(testing::Message() << "run " << run);
        const auto log = StartRun(*engine, p.options);
        // Stop must come after this wait, since a run that is stopped early is not finalized.
        ASSERT_TRUE(log->WaitUntilDeleted()) << "the run did not end";
        engine->Stop();
        EXPECT_EQ(log->initResult, OK);
        EXPECT_EQ(log->maxStep, 240u);
        EXPECT_TRUE(log->finalized);
        for (const char* name : {"t000000_bin.grd", "t000060_bin.grd", "t000120_bin.grd"})
        {
            EXPECT_TRUE(Exists(p.folder + name)) << name;
        }
        EXPECT_FALSE(Exists(p.folder + "t000030_bin.grd"));
    }
    std::lock_guard<std::mutex> lock(display.mutex);
    // 2 runs of 3 snapshots on one domain.
    ASSERT_EQ(display.grids.size(), 6u);
    for (const CountingDisplay::Grid& g : display.grids)
    {
        EXPECT_EQ(g.domain, 0);
        EXPECT_EQ(g.values, 20u * 16u);
        EXPECT_EQ(g.type, RuvoRenderOptions::Eta);
    }
}

// Start gives no code back here; the refusal reaches the test through the log, whose recorder is
// deleted even though no step ran.
TEST(EngineRun, FailedInitializationEndsTheRunWithItsCode)
{
    TestProject p;
    p.options.saveType = RuvoSaveFileType::NetCDF;
    std::unique_ptr<RuvoSimulatorI, EngineDeleter> engine(CreateCPUSimulator(&p.domains, &p.faults));
    const auto log = StartRun(*engine, p.options);
    ASSERT_TRUE(log->WaitUntilDeleted());
    engine->Stop();
    EXPECT_EQ(log->initResult, GPU_No_NetCDF_Output);
    EXPECT_FALSE(log->finalized);
    EXPECT_FALSE(engine->IsRunning());
}

TEST(EngineRun, StopEndsALongRunAndDeletingTheEngineJoinsIt)
{
    TestProject p;
    p.options.threads = 1;
    // 10000 minutes, far too long for the run to end by itself before Stop is called.
    p.options.end = 10000.0f;
    p.options.fileInterval = 1.0f;
    std::unique_ptr<RuvoSimulatorI, EngineDeleter> engine(CreateCPUSimulator(&p.domains, &p.faults));
    const auto log = StartRun(*engine, p.options);
    ASSERT_TRUE(log->WaitForStep(20));
    engine->Stop();
    // Read without another wait: Stop may return only once the run has let go of its recorder.
    EXPECT_TRUE(log->deleted);
    EXPECT_FALSE(log->finalized);
    EXPECT_TRUE(Exists(p.folder + "t000010_bin.grd"));

    // A run still going when the engine is deleted is stopped and joined first.
    StartRun(*engine, p.options);
    // No expectation follows; the check is that the deletion returns. The project was declared
    // before the engine, so its domains and faults are still there.
    engine.reset();
}

// Called directly because a unique_ptr never invokes its deleter on null.
TEST(EngineLibrary, DeletingNoEngineIsHarmless)
{
    DeleteCPUSimulator(nullptr);
}
} // namespace

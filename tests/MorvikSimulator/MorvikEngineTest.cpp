#include "MorvikTestSupport.h"

#include "RuvoError.h"
#include "RuvoHeader.h"
#include "RuvoSimulatorMorvik.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

extern "C" RuvoSimulatorI* CreateMorvikSimulator(std::vector<RuvoDomain>* domains,
                                                 std::vector<RuvoFaultInput>* faults);
extern "C" void DeleteMorvikSimulator(RuvoSimulatorI* simulator);

namespace
{
using namespace std::chrono_literals;

// What the run loop told the progress sink, shared with the test thread.
struct ProgressLog
{
    std::mutex mutex;
    std::condition_variable changed;
    int initResult = -1;
    unsigned maxStep = 0;
    unsigned lastStep = 0;
    bool finalized = false;
    bool deleted = false;

    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        initResult = -1;
        maxStep = lastStep = 0;
        finalized = deleted = false;
    }

    template <typename Pred> bool WaitFor(Pred pred)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 20s, pred);
    }
};

class LoggingProgress : public RuvoProgressBarI
{
public:
    explicit LoggingProgress(ProgressLog& l) : log(l) {}
    ~LoggingProgress() override
    {
        Set([this] { log.deleted = true; });
    }
    void SetCurrent(unsigned step) override
    {
        Set([&] { log.lastStep = step; });
    }
    void SetMaxStep(unsigned count) override
    {
        Set([&] { log.maxStep = count; });
    }
    void Finalize() override
    {
        Set([this] { log.finalized = true; });
    }
    void SetInitResult(unsigned code) override
    {
        Set([&] { log.initResult = static_cast<int>(code); });
    }
    void SetInitProcessString(const std::string&) override {}

private:
    template <typename F> void Set(F f)
    {
        {
            std::lock_guard<std::mutex> lock(log.mutex);
            f();
        }
        log.changed.notify_all();
    }
    ProgressLog& log;
};

class MorvikEngine : public MorvikTempDir
{
protected:
    void SetUp() override
    {
        MorvikTempDir::SetUp();
        RuvoDomain d;
        d.equation = RuvoDomainEquationType::NL_Spherical;
        d.bathyPath = WriteFile("bathy.grd", SurferText(8, 8, 0, 0.1, 0, 0.1, [](int, int) { return 20.0; }));
        d.bathyFolder = folder;
        d.dxMeters = 1500.0;
        domains.push_back(d);
        faults.push_back(
            {WriteFile("eta.grd", SurferText(8, 8, 0, 0.1, 0, 0.1,
                                             [](int i, int j) { return i == 4 && j == 4 ? 1.0 : 0.0; })),
             "", "", 0.0f});
        options = RuvoUtility::MakeDefaultOptions();
        options.threads = 1;
        options.dt = 1.0f;
        options.start = 0.0f;
        options.end = 0.05f; // 3 steps
    }

    RuvoProgressFactory Factory()
    {
        return [this] { return new LoggingProgress(log); };
    }

    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    RuvoSimulationOptions options;
    ProgressLog log;
};
} // namespace

// Two runs on one engine: each initialises, steps 0..4 (3 steps and the
// closing call), finishes and releases its records.
TEST_F(MorvikEngine, RunGoesThroughTheRunLoop)
{
    RuvoSimulatorMorvik engine(&domains, &faults);
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE(run);
        log.Reset();
        engine.Start(Factory(), options);
        ASSERT_TRUE(log.WaitFor([&] { return log.deleted; }));
        engine.Stop();
        EXPECT_EQ(log.initResult, OK);
        EXPECT_EQ(log.maxStep, 3u);
        EXPECT_EQ(log.lastStep, 3u);
        EXPECT_TRUE(log.finalized);
        EXPECT_TRUE(engine.RunState().records.empty()) << "Finish released the records";
        EXPECT_TRUE(Exists("OUT-SUMMARY-INPUT.dat"));
    }
}

TEST_F(MorvikEngine, RefusedRunIsNotFinished)
{
    faults.clear();
    RuvoSimulatorMorvik engine(&domains, &faults);
    engine.Start(Factory(), options);
    ASSERT_TRUE(log.WaitFor([&] { return log.deleted; }));
    engine.Stop();
    EXPECT_EQ(log.initResult, No_Source_Input);
    EXPECT_FALSE(log.finalized);
    EXPECT_FALSE(engine.IsRunning());
}

// Destroying a paused run stops and joins it before the records go.
TEST_F(MorvikEngine, DestroyingARunningEngineStopsItFirst)
{
    options.end = 1000.0f;
    auto* engine = CreateMorvikSimulator(&domains, &faults);
    ASSERT_NE(engine, nullptr);
    engine->Pause(true);
    engine->Start(Factory(), options);
    ASSERT_TRUE(log.WaitFor([&] { return log.maxStep == 60000u; }));
    auto done = std::async(std::launch::async, [engine] { DeleteMorvikSimulator(engine); });
    ASSERT_EQ(done.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(log.deleted);
    EXPECT_FALSE(log.finalized);
    DeleteMorvikSimulator(nullptr);
}

TEST_F(MorvikEngine, FreshEngineIsDestroyedWithoutARun)
{
    RuvoSimulatorI* engine = CreateMorvikSimulator(&domains, &faults);
    EXPECT_FALSE(engine->IsRunning());
    engine->Stop();
    DeleteMorvikSimulator(engine);
}

/*
 * Tests how a simulator run proceeds: how many steps it takes, in which order the engine and the
 * progress object are called, and what pausing, stopping, failing, restarting and destroying do to
 * it. FakeEngine and RecordingProgress write to a shared RunLog, while the test thread waits there
 * for a chosen event and then compares the list with an expected one, often built by CompletedRun.
 * ProgressDeleted marks the end of a run, so lists are compared only after it or after Stop has
 * returned. Latches hold a step open where a test must act at a known point, and calls that may
 * block go through CallWithin.
 */
#include "RuvoError.h"
#include "RuvoSimulatorTI.h"

#include "ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Everything a run does, in the order it happened, from the engine's
// operations and the progress object alike.
struct Event
{
    enum Kind
    {
        MaxStep,
        Initialize,
        InitResult,
        Step,
        Current,
        Finish,
        Finalize,
        RunError,
        ProgressDeleted,
    };
    Kind kind;
    // Carries the step, count or code for the kinds that have one and stays 0 for the rest, so
    // that equality works for both. The type is wide enough for every unsigned value the progress
    // object receives.
    long long value = 0;

    bool operator==(const Event& other) const { return kind == other.kind && value == other.value; }
};

// GoogleTest picks this up when a comparison fails, so a mismatch reads as Step(3) rather than raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Event& event)
{
    // Indexed by Kind, so the names must stay in the order of the enumerators: MaxStep is 0 and
    // ProgressDeleted is 8.
    static const char* const names[] = {"MaxStep", "Initialize", "InitResult", "Step",           "Current",
                                        "Finish",  "Finalize",   "RunError",   "ProgressDeleted"};
    return out << names[event.kind] << "(" << event.value << ")";
}

// Shared by the run thread and the test thread, with one mutex guarding both vectors. Events are
// only ever appended, so a wait cannot miss something that happened before it began.
class RunLog
{
public:
    void Add(Event event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        // Wakes all waiters, because each may be waiting for a different event and must check for
        // itself.
        condition.notify_all();
    }

    std::vector<Event> Events()
    {
        // Returns a copy made under the lock, so the caller can go through it while the run thread
        // keeps adding.
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    void AddRunError(const std::string& what)
    {
        {
            // The inner scope releases the mutex before Add locks it again; it is not recursive,
            // so holding it across that call could deadlock. Storing the text first means that
            // whoever sees RunError also finds its message.
            std::lock_guard<std::mutex> lock(mutex);
            runErrors.push_back(what);
        }
        Add({Event::RunError});
    }

    std::vector<std::string> RunErrors()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return runErrors;
    }

    // Answers for this moment only. To show that something does not happen, a test first waits for
    // kQuietPeriod and then asks.
    bool Contains(Event event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return Find(event);
    }

    // True when the event happens before the deadline.
    bool WaitFor(Event event)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate is tested before sleeping and after each wake-up, so an event already
        // logged returns at once and a spurious wake-up does no harm.
        return condition.wait_for(lock, kDeadlockTimeout, [&] { return Find(event); });
    }

    // The run loop deletes the progress object last, whichever way it ends.
    bool WaitForRunEnd() { return WaitFor({Event::ProgressDeleted}); }

private:
    // The caller must hold the mutex, as Contains and the wait predicate do.
    bool Find(const Event& event) const
    {
        for (const Event& e : events)
        {
            if (e == event)
            {
                return true;
            }
        }
        return false;
    }

    std::mutex mutex;
    std::condition_variable condition;
    std::vector<Event> events;
    std::vector<std::string> runErrors;
};

// Records what the run loop reports. The factory creates it with new and the run deletes it, so
// its destructor supplies the event that marks the end of a run.
class RecordingProgress : public RuvoProgressBarI
{
public:
    explicit RecordingProgress(RunLog& runLog) : log(runLog) {}
    ~RecordingProgress() override { log.Add({Event::ProgressDeleted}); }
    void SetCurrent(unsigned step) override { log.Add({Event::Current, step}); }
    void SetMaxStep(unsigned count) override { log.Add({Event::MaxStep, count}); }
    void Finalize() override { log.Add({Event::Finalize}); }
    void SetInitResult(unsigned code) override { log.Add({Event::InitResult, code}); }
    // Not logged, so these calls do not have to appear in the expected lists.
    void SetInitProcessString(const std::string&) override {}
    void SetRunError(const std::string& what) override { log.AddRunError(what); }

private:
    // The log must outlive this object, because the destructor still writes to it.
    RunLog& log;
};

// An engine that records its calls. Its settings are fixed before Start, so
// the run thread only reads them.
class FakeEngine : public RuvoSimulatorTI
{
public:
    explicit FakeEngine(RunLog& runLog) : log(&runLog) {}
    // The run thread calls this class's overrides and uses its members, so it must be stopped
    // here. By the time the base destructor runs, those members are gone and virtual calls no
    // longer reach this class.
    ~FakeEngine() override { StopRunThread(); }

    int Initialize(RuvoProgressBarI*) override
    {
        // Sampled on entry so that a test can check that the engine does not count as running
        // until initialisation has succeeded.
        runningDuringInitialize = IsRunning();
        log->Add({Event::Initialize});
        return initCode;
    }

    // Logs the step, runs the hook, reports any failures planned for this step and then sets the
    // stride, which the loop adds to get the next step number.
    void Step(unsigned step, unsigned* strideOut) override
    {
        if (!IsRunning())
        {
            ++stepsWhileNotRunning;
        }
        log->Add({Event::Step, step});
        // Runs after the Step event is logged and before the step ends, so a hook that blocks
        // holds the run inside a step the test can already see.
        if (onStep)
        {
            onStep(step);
        }
        // Does not stop at the first match: two entries for one step are both reported, which the
        // test of several failures needs.
        for (const auto& [at, what] : failures)
        {
            if (at == step)
            {
                ReportRunFailure(what);
            }
        }
        *strideOut = stride;
    }

    void Finish() override
    {
        log->Add({Event::Finish});
        // An empty text means that Finish succeeds.
        if (!finishFailure.empty())
        {
            ReportRunFailure(finishFailure);
        }
    }
    void SetRealTimeDisplay(RuvoRealTimeDisplayI*) override {}

    int StepCount() const { return stepCount; }
    const RuvoSimulationOptions& Options() const { return options; }

    int initCode = 0;
    // A stride of 1 visits every step; 3 visits 0, 3, 6 and so on.
    unsigned stride = 1;
    std::function<void(unsigned)> onStep;
    // The step at which each failure is reported, and one reported by Finish.
    std::vector<std::pair<unsigned, std::string>> failures;
    std::string finishFailure;
    bool runningDuringInitialize = false;
    // Counted rather than asserted, so that the test thread can check it once the run is over.
    int stepsWhileNotRunning = 0;

    // Between runs only, so that a second run has a log of its own.
    void UseLog(RunLog& runLog) { log = &runLog; }

private:
    // A pointer rather than a reference, so that UseLog can give a second run its own log.
    RunLog* log;
};

// Start and end are in minutes and dt is in seconds. The braces zero the plain fields that are not
// set here.
RuvoSimulationOptions MakeOptions(float start, float end, float dt)
{
    RuvoSimulationOptions options{};
    options.start = start;
    options.end = end;
    options.dt = dt;
    return options;
}

// The events of a run that initialised with `code` and called Step for each
// of `steps`.
std::vector<Event> CompletedRun(int stepCount, const std::vector<long long>& steps, int code = 0)
{
    // The maximum is set to 0 before Initialize and to the real count after it. The cast mirrors
    // the unsigned parameter of SetMaxStep: a count of -6000 is logged as 4294961296.
    std::vector<Event> events = {{Event::MaxStep, 0},
                                 {Event::Initialize},
                                 {Event::InitResult, code},
                                 {Event::MaxStep, static_cast<unsigned>(stepCount)}};
    for (long long step : steps)
    {
        events.push_back({Event::Step, step});
        // The loop makes one call beyond the count and does not report it. With stepCount 10 and
        // steps 0 to 11, step 11 gets no Current event; with stepCount -1, step 0 gets none.
        if (step <= stepCount)
        {
            events.push_back({Event::Current, step});
        }
    }
    events.push_back({Event::Finish});
    events.push_back({Event::Finalize});
    events.push_back({Event::ProgressDeleted});
    return events;
}

// Both ends are included, so Range(0, 11) has 12 values. It is empty when last is below first.
std::vector<long long> Range(long long first, long long last)
{
    std::vector<long long> values;
    for (long long v = first; v <= last; ++v)
    {
        values.push_back(v);
    }
    return values;
}

class RunLoopTest : public ::testing::Test
{
protected:
    RuvoProgressFactory Factory()
    {
        return [this]
        {
            // Counted so that a test can check that a run asks for exactly one progress object.
            // Ownership of the returned pointer passes to the run.
            ++factoryCalls;
            return new RecordingProgress(log);
        };
    }

    // Starts a run and waits for its end, then joins it as the main window
    // does after every run.
    void RunToEnd(const RuvoSimulationOptions& options)
    {
        engine.Start(Factory(), options);
        // A fatal failure leaves only this helper, not the test that called it, and Stop is then
        // skipped.
        ASSERT_TRUE(log.WaitForRunEnd()) << "run did not end";
        CallWithin("Stop after the run", [this] { engine.Stop(); });
    }

    // Declared before the engine and so destroyed after it; the engine's destructor may still have
    // to end a run that writes to this log.
    RunLog log;
    FakeEngine engine{log};
    std::atomic<int> factoryCalls{0};
};

// The count is (end - start) * 60 / dt, cut towards zero but forgiving float rounding. 100 minutes
// at 0.3f gives about 19999.999, because 0.3f is slightly above 0.3, and must count as 20000. One
// minute at 0.600001f gives about 99.9998, which is too far off to be rounding, and stays 99.
TEST(StepCountTest, WholeStepsFromStartToEnd)
{
    // Converting NaN, infinity or a value beyond int's range to int is undefined in C++, so such
    // inputs must give 0. One million minutes at 0.001 s would be 6e10 steps, for example, far
    // above INT_MAX.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float start, end, dt;
        int expected;
    } cases[] = {
        {"ten minutes at 0.1 s", 0.0f, 10.0f, 0.1f, 6000},
        {"a minute at 0.7 s is 85.7 steps", 0.0f, 1.0f, 0.7f, 85},
        {"100 minutes at 0.3 s reach the end", 0.0f, 100.0f, 0.3f, 20000},
        {"a day at 0.1 s", 0.0f, 1440.0f, 0.1f, 864000},
        {"offset start", 30.0f, 40.0f, 0.5f, 1200},
        {"start and end not exact in float", 0.1f, 9.9f, 0.1f, 5880},
        {"just short of a whole count beyond float rounding", 0.0f, 1.0f, 0.600001f, 99},
        {"end below start stays negative", 10.0f, 0.0f, 0.1f, -6000},
        {"empty run", 5.0f, 5.0f, 1.0f, 0},
        {"zero dt", 0.0f, 10.0f, 0.0f, 0},
        {"negative dt", 0.0f, 10.0f, -0.1f, 0},
        {"dt not a number", 0.0f, 10.0f, nan, 0},
        {"infinite dt", 0.0f, 10.0f, inf, 0},
        {"end not a number", 0.0f, nan, 0.1f, 0},
        {"infinite end", 0.0f, inf, 0.1f, 0},
        {"count above INT_MAX", 0.0f, 1.0e6f, 0.001f, 0},
        {"count below INT_MIN", 1.0e6f, 0.0f, 0.001f, 0},
        {"tiny dt overflows to infinity", 0.0f, 1.0e30f, 1.0e-30f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RuvoUtility::ComputeStepCount(MakeOptions(c.start, c.end, c.dt)), c.expected);
    }
}

// 10 minutes are 600 s, and 600 / 0.1 gives 6000. Step is called for 0 to 6001 and Current is
// reported for 0 to 6000, so with 4 events before the steps and 3 after them the log holds 12010.
TEST_F(RunLoopTest, TenMinutesAtTenthSecondStepsToCountPlusOne)
{
    ::testing::internal::CaptureStdout();
    RunToEnd(MakeOptions(0.0f, 10.0f, 0.1f));
    const std::string console = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(engine.StepCount(), 6000);
    EXPECT_EQ(log.Events(), CompletedRun(6000, Range(0, 6001)));
    EXPECT_EQ(factoryCalls.load(), 1);
    EXPECT_FALSE(engine.runningDuringInitialize);
    EXPECT_EQ(engine.stepsWhileNotRunning, 0);
    EXPECT_FALSE(engine.IsRunning());
    // The pattern must match the whole captured text, so an extra console line fails the test too.
    EXPECT_TRUE(std::regex_match(console, std::regex("Starting Simulation\\.\\.\\.\nStep Count 6000\n"
                                                     "Simulation Took [0-9]+\\.[0-9]{6} seconds\n")))
        << console;
}

// The loop goes on while the step is at most the count plus one. With count 10 and stride 4 it
// calls 0, 4 and 8, since 12 exceeds 11. Count -1 allows only step 0, and count -6000 allows none,
// yet Finish and Finalize still follow.
TEST_F(RunLoopTest, StepsAndReportsFollowCountAndStride)
{
    struct Case
    {
        const char* name;
        float start, end, dt;
        unsigned stride;
        int code;
        int stepCount;
        std::vector<long long> steps;
    } cases[] = {
        {"end below start calls no step", 10.0f, 0.0f, 0.1f, 1, 0, -6000, {}},
        {"count -1 calls step 0 without reporting it", 0.0f, -0.1f, 6.0f, 1, 0, -1, {0}},
        {"count 0", 5.0f, 5.0f, 1.0f, 1, 0, 0, {0, 1}},
        {"warning 22 runs as 0 does", 0.0f, 1.0f, 6.0f, 1, 22, 10, Range(0, 11)},
        {"stride 3", 0.0f, 1.0f, 6.0f, 3, 0, 10, {0, 3, 6, 9}},
        {"stride 4 stops short of the end", 0.0f, 1.0f, 6.0f, 4, 0, 10, {0, 4, 8}},
        {"stride lands on the unreported last call", 0.0f, 1.0f, 6.0f, 11, 0, 10, {0, 11}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh log and engine for each case, with the log first so that it outlives the engine.
        RunLog caseLog;
        FakeEngine caseEngine(caseLog);
        caseEngine.stride = c.stride;
        caseEngine.initCode = c.code;
        ::testing::internal::CaptureStdout();
        caseEngine.Start([&caseLog] { return new RecordingProgress(caseLog); },
                         MakeOptions(c.start, c.end, c.dt));
        ASSERT_TRUE(caseLog.WaitForRunEnd()) << "run did not end";
        CallWithin("Stop after the run", [&caseEngine] { caseEngine.Stop(); });
        // Collected after Stop has joined the run thread, so the run can print nothing more that
        // this would miss.
        const std::string console = ::testing::internal::GetCapturedStdout();

        EXPECT_EQ(caseEngine.StepCount(), c.stepCount);
        EXPECT_EQ(caseLog.Events(), CompletedRun(c.stepCount, c.steps, c.code));
        EXPECT_NE(console.find("Simulation Took "), std::string::npos) << console;
    }
}

// These codes end the run straight after InitResult: no second MaxStep, no Step, no Finish, no
// Finalize and no console output. Only the progress object is still deleted.
TEST_F(RunLoopTest, FailedInitializeEndsRunBeforeAnyStep)
{
    for (int code : {int(No_Bathy_Gauge_Pair), int(Zero_Delta_T), int(Unrecognized_File)})
    {
        SCOPED_TRACE(code);
        RunLog caseLog;
        FakeEngine caseEngine(caseLog);
        caseEngine.initCode = code;
        ::testing::internal::CaptureStdout();
        caseEngine.Start([&caseLog] { return new RecordingProgress(caseLog); },
                         MakeOptions(0.0f, 10.0f, 0.1f));
        ASSERT_TRUE(caseLog.WaitForRunEnd()) << "run did not end";
        // Checked before Stop is called, so the run must have cleared the running state by itself.
        EXPECT_FALSE(caseEngine.IsRunning());
        CallWithin("Stop after a failed start", [&caseEngine] { caseEngine.Stop(); });

        const std::vector<Event> expected = {
            {Event::MaxStep, 0}, {Event::Initialize}, {Event::InitResult, code}, {Event::ProgressDeleted}};
        EXPECT_EQ(caseLog.Events(), expected);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

// A reported failure lets the current step end, with its Current event if it has one. The loop
// then calls Finish, and SetRunError takes the place of Finalize. Only the first message is kept,
// so "first" wins over "second" and over "third" from Finish.
TEST_F(RunLoopTest, AFailureEndsTheRunAfterItsStepAndReplacesTheCompletion)
{
    using Failures = std::vector<std::pair<unsigned, std::string>>;
    struct Case
    {
        const char* name;
        Failures failures;
        std::string finishFailure;
        std::vector<long long> steps;
        std::string reported;
    } cases[] = {
        {"during a step", {{3, "cannot write a.grd"}}, "", Range(0, 3), "cannot write a.grd"},
        {"at the unreported last step", {{11, "worker failed"}}, "", Range(0, 11), "worker failed"},
        {"in Finish", {}, "cannot write max.grd", Range(0, 11), "cannot write max.grd"},
        {"the first of several", {{2, "first"}, {2, "second"}}, "third", Range(0, 2), "first"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunLog caseLog;
        FakeEngine caseEngine(caseLog);
        caseEngine.failures = c.failures;
        caseEngine.finishFailure = c.finishFailure;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        caseEngine.Start([&caseLog] { return new RecordingProgress(caseLog); },
                         MakeOptions(0.0f, 1.0f, 6.0f));
        ASSERT_TRUE(caseLog.WaitForRunEnd()) << "run did not end";
        CallWithin("Stop after the run", [&caseEngine] { caseEngine.Stop(); });
        const std::string console = ::testing::internal::GetCapturedStdout();
        const std::string errors = ::testing::internal::GetCapturedStderr();

        std::vector<Event> expected = CompletedRun(10, c.steps);
        // A completed run ends with Finish, Finalize and ProgressDeleted, so the second entry from
        // the end is the Finalize that the error replaces.
        expected[expected.size() - 2] = {Event::RunError};
        EXPECT_EQ(caseLog.Events(), expected);
        EXPECT_EQ(caseLog.RunErrors(), std::vector<std::string>{c.reported});
        EXPECT_EQ(console.find("Simulation Took"), std::string::npos) << console;
        EXPECT_NE(errors.find("Simulation failed after "), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.reported), std::string::npos) << errors;
    }

    // A failure is one run's: the next run on the engine completes.
    RunToEnd(MakeOptions(0.0f, 1.0f, 6.0f));
    EXPECT_EQ(log.Events(), CompletedRun(10, Range(0, 11)));
}

// A stopped run normally goes from Finish straight to ProgressDeleted. When Finish itself fails,
// RunError must appear between them, because otherwise the failure would be lost.
TEST_F(RunLoopTest, AFinishThatFailsAfterAStopIsStillReported)
{
    engine.finishFailure = "cannot write max.grd";
    engine.Pause(true);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    engine.Start(Factory(), MakeOptions(0.0f, 10.0f, 0.1f));
    // Once step 0 is reported, the run is past initialisation and held by the pause, so Stop meets
    // it at a known point.
    ASSERT_TRUE(log.WaitFor({Event::Current, 0}));
    CallWithin("Stop while paused", [this] { engine.Stop(); });
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();

    const std::vector<Event> end = {{Event::Finish}, {Event::RunError}, {Event::ProgressDeleted}};
    const std::vector<Event> events = log.Events();
    // Guards the iterator arithmetic below, which would step before the start of a shorter list.
    ASSERT_GE(events.size(), end.size());
    EXPECT_EQ(std::vector<Event>(events.end() - end.size(), events.end()), end);
    EXPECT_EQ(log.RunErrors(), std::vector<std::string>{"cannot write max.grd"});
}

// One minute at 3 s gives 20 steps. The full list checked at the end shows that pausing and
// continuing neither drops nor repeats a step.
TEST_F(RunLoopTest, PauseHoldsAfterTheCurrentStepUntilContinued)
{
    Latch atStepFive;
    Latch release;
    engine.onStep = [&](unsigned step)
    {
        if (step == 5)
        {
            // Tells the test that step 5 is in progress, then holds it there until the test has
            // set the pause.
            atStepFive.Open();
            release.Wait();
        }
    };
    engine.Start(Factory(), MakeOptions(0.0f, 1.0f, 3.0f));
    ASSERT_TRUE(atStepFive.Wait());
    // The pause must be set before the latch opens; the other way round, the run could reach step
    // 6 first.
    engine.Pause(true);
    release.Open();

    ASSERT_TRUE(log.WaitFor({Event::Current, 5})) << "the step in progress was not reported";
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_FALSE(log.Contains({Event::Step, 6})) << "stepped on while paused";
    EXPECT_TRUE(engine.IsRunning());

    engine.Pause(false);
    ASSERT_TRUE(log.WaitForRunEnd());
    CallWithin("Stop after the run", [this] { engine.Stop(); });
    EXPECT_EQ(log.Events(), CompletedRun(20, Range(0, 21)));
}

// Stop does not interrupt a step. Step 5 runs to its end and is reported, then come Finish and the
// deletion of the progress object, without Finalize.
TEST_F(RunLoopTest, StopDuringARunLeavesAfterTheStepInProgress)
{
    Latch atStepFive;
    Latch release;
    engine.onStep = [&](unsigned step)
    {
        if (step == 5)
        {
            atStepFive.Open();
            release.Wait();
        }
    };
    ::testing::internal::CaptureStdout();
    engine.Start(Factory(), MakeOptions(0.0f, 10.0f, 0.1f));
    ASSERT_TRUE(atStepFive.Wait());
    // Step 5 ends only once Stop, called at once below, has had ample time
    // to ask the run to end.
    std::thread releaser(
        [&release]
        {
            // A second thread has to do this, because the test thread is inside Stop, waiting for
            // the very step that the latch holds.
            std::this_thread::sleep_for(kQuietPeriod);
            release.Open();
        });
    CallWithin("Stop during a run", [this] { engine.Stop(); });
    releaser.join();
    const std::string console = ::testing::internal::GetCapturedStdout();

    const std::vector<Event> events = log.Events();
    const std::vector<Event> expectedEnd = {
        {Event::Step, 5}, {Event::Current, 5}, {Event::Finish}, {Event::ProgressDeleted}};
    ASSERT_GE(events.size(), expectedEnd.size());
    EXPECT_EQ(std::vector<Event>(events.end() - expectedEnd.size(), events.end()), expectedEnd);
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_NE(console.find("Simulation Stopped after "), std::string::npos) << console;
}

// Stop must wake a paused run and end it without another step. The list is compared whole, so a
// stray Step 1 or Finalize would fail the test.
TEST_F(RunLoopTest, StopWhilePausedFinishesWithoutFinalize)
{
    engine.Pause(true);
    ::testing::internal::CaptureStdout();
    engine.Start(Factory(), MakeOptions(0.0f, 10.0f, 0.1f));
    ASSERT_TRUE(log.WaitFor({Event::Current, 0}));

    CallWithin("Stop while paused", [this] { engine.Stop(); });
    const std::string console = ::testing::internal::GetCapturedStdout();

    const std::vector<Event> expected = {
        {Event::MaxStep, 0}, {Event::Initialize}, {Event::InitResult, 0}, {Event::MaxStep, 6000},
        {Event::Step, 0},    {Event::Current, 0}, {Event::Finish},        {Event::ProgressDeleted}};
    EXPECT_EQ(log.Events(), expected);
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_TRUE(
        std::regex_search(console, std::regex("Simulation Stopped after [0-9]+\\.[0-9]{6} seconds\n$")))
        << console;
    EXPECT_EQ(console.find("Simulation Took"), std::string::npos);
}

TEST_F(RunLoopTest, PauseLeftFromEarlierRunHoldsNextRunAfterFirstStep)
{
    // The first run is paused and cancelled; nobody clears the pause.
    engine.Pause(true);
    ::testing::internal::CaptureStdout();
    engine.Start(Factory(), MakeOptions(0.0f, 10.0f, 0.1f));
    ASSERT_TRUE(log.WaitFor({Event::Current, 0}));
    CallWithin("Stop while paused", [this] { engine.Stop(); });

    RunLog secondLog;
    // Allowed here because Stop has joined the first run's thread, so nothing is using the old
    // log. It must come before Start, so that the new run logs to the right place.
    engine.UseLog(secondLog);
    engine.Start([&secondLog] { return new RecordingProgress(secondLog); }, MakeOptions(0.0f, 1.0f, 6.0f));
    ASSERT_TRUE(secondLog.WaitFor({Event::Current, 0}));
    // Gives the run time to go wrong: without a pause, step 1 would normally be logged well within
    // this period.
    std::this_thread::sleep_for(kQuietPeriod);
    EXPECT_FALSE(secondLog.Contains({Event::Step, 1})) << "the left-over pause did not hold the run";

    engine.Pause(false);
    ASSERT_TRUE(secondLog.WaitForRunEnd());
    CallWithin("Stop after the second run", [this] { engine.Stop(); });
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(secondLog.Events(), CompletedRun(10, Range(0, 11)));
}

// Stop must return at once when there is nothing to join, and also when it is called twice.
TEST_F(RunLoopTest, StopWithoutRunReturnsAndLeavesNoStopBehind)
{
    CallWithin("Stop with no run", [this] { engine.Stop(); });
    CallWithin("second Stop with no run", [this] { engine.Stop(); });
    EXPECT_TRUE(log.Events().empty());

    // A stop request left set would end this run after its first step.
    RunToEnd(MakeOptions(0.0f, 1.0f, 6.0f));
    EXPECT_EQ(log.Events(), CompletedRun(10, Range(0, 11)));
}

// The second run uses 12 s steps instead of 6 s, so the count drops from 10 to 60 / 12 = 5 and the
// steps run from 0 to 6.
TEST_F(RunLoopTest, StartAgainAfterStopRunsWithNewSettings)
{
    RunToEnd(MakeOptions(0.0f, 1.0f, 6.0f));
    RunLog secondLog;
    engine.UseLog(secondLog);
    engine.Start([&secondLog] { return new RecordingProgress(secondLog); }, MakeOptions(0.0f, 1.0f, 12.0f));
    ASSERT_TRUE(secondLog.WaitForRunEnd());
    CallWithin("Stop after the second run", [this] { engine.Stop(); });

    EXPECT_EQ(engine.StepCount(), 5);
    EXPECT_EQ(secondLog.Events(), CompletedRun(5, Range(0, 6)));
}

// The pause keeps the first run attached while the second Start is tried. A refused Start must
// leave everything as it was: its factory is not called and the count stays 6000 rather than
// becoming 10.
TEST_F(RunLoopTest, StartCopiesSettingsAndRefusesWhileRunAttached)
{
    engine.Pause(true);
    RuvoSimulationOptions first = MakeOptions(0.0f, 10.0f, 0.1f);
    first.frictionFileName = "friction.grd";
    engine.Start(Factory(), first);
    // Changes only the caller's object; the engine must keep the name it was given at Start.
    first.frictionFileName = "changed after Start";
    ASSERT_TRUE(log.WaitFor({Event::Current, 0}));

    std::atomic<int> secondFactoryCalls{0};
    ::testing::internal::CaptureStderr();
    engine.Start(
        [&]
        {
            ++secondFactoryCalls;
            return new RecordingProgress(log);
        },
        MakeOptions(0.0f, 1.0f, 6.0f));
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(errors.find("Start ignored"), std::string::npos) << errors;
    EXPECT_EQ(secondFactoryCalls.load(), 0);
    EXPECT_EQ(engine.StepCount(), 6000);
    EXPECT_EQ(engine.Options().frictionFileName, "friction.grd");
    CallWithin("Stop", [this] { engine.Stop(); });
}

// Destroying an engine whose run is paused must wake that run, let it call Finish and delete the
// progress object, and join it before the engine's members go away.
TEST_F(RunLoopTest, EngineDestroyedMidRunStopsAndFinishesFirst)
{
    RunLog ownLog;
    auto doomed = std::make_unique<FakeEngine>(ownLog);
    doomed->Pause(true);
    doomed->Start([&ownLog] { return new RecordingProgress(ownLog); }, MakeOptions(0.0f, 10.0f, 0.1f));
    ASSERT_TRUE(ownLog.WaitFor({Event::Current, 0}));

    ::testing::internal::CaptureStdout();
    // The destructor joins the run thread, so a run that did not wake would block here; CallWithin
    // turns that into a prompt failure.
    CallWithin("engine destructor", [&doomed] { doomed.reset(); });
    ::testing::internal::GetCapturedStdout();

    EXPECT_TRUE(ownLog.Contains({Event::Finish}));
    EXPECT_TRUE(ownLog.Contains({Event::ProgressDeleted}));
    EXPECT_FALSE(ownLog.Contains({Event::Finalize}));
}
} // namespace

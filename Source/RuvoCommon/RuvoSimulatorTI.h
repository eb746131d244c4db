#pragma once

#include "RuvoSimulationOptions.h"
#include "RuvoSimulatorI.h"
#include "RuvoStepStability.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace RuvoUtility
{
// Number of base time steps from `start` to `end` (minutes) at `dt` seconds:
// the whole part, toward zero, of q = 60 * (end - start) / dt evaluated in
// double from the stored 32-bit settings, a q within their rounding of a
// whole number counting as that number (RuvoModelTime.h): a typed 0.1 is
// stored as 0.100000001..., which would make the 6000 steps of ten minutes
// 5999.9999. Ten minutes at 0.1 s give 6000; one minute at 0.7 s gives 85
// (q = 85.71). A count below zero (end before start) is kept. A dt that is
// zero, negative or not finite, or a q that is not finite or does not fit an
// int, gives 0, which the engines' Initialize reject as a zero time step.
int ComputeStepCount(const RuvoSimulationOptions& options);
} // namespace RuvoUtility

// The threaded base of every engine. It owns the run thread: Start copies the
// settings and launches Run, which initialises, steps and finishes the engine
// while it reports progress and honours Pause and Stop. Start, Pause, Stop and
// the destructor belong to the owner's thread (the GUI thread); Initialize,
// Step, Finish and every progress call happen on the run thread.
//
// An engine's destructor must call StopRunThread() before it frees anything
// that the run thread uses: by the time this base destructor runs, the
// engine's own operations are gone, so the stop here is only a last guard.
class RuvoSimulatorTI : public RuvoSimulatorI
{
public:
    ~RuvoSimulatorTI() override;

    RuvoSimulatorTI(const RuvoSimulatorTI&) = delete;
    RuvoSimulatorTI& operator=(const RuvoSimulatorTI&) = delete;

    // A run thread that is still attached (Stop not yet called) makes Start
    // refuse: it prints why on standard error and changes nothing, so that a
    // run in progress keeps its settings and its thread.
    void Start(RuvoProgressFactory progressFactory, const RuvoSimulationOptions& runOptions) override;

    // Takes effect after the step in progress; false lets the run go on at
    // once. The flag outlives a run: the next run starts paused if it is set.
    void Pause(bool pause) override;

    // Asks the run to end after its current step, waits for Finish and joins
    // the thread. Safe with no thread attached; never call it on the run
    // thread (from Initialize, Step, Finish or a progress call).
    void Stop() override;

    bool IsRunning() override;

protected:
    RuvoSimulatorTI() = default;

    // The stop of Stop, for the engines' destructors.
    void StopRunThread();
    // Refuses a run whose step is above the stability limit of a domain
    // (RuvoUtility::ReportUnstableSteps), and tells the run's progress sink
    // which domain refused it and the step it suggests. Each engine's Initialize calls it
    // with the limits of its own scheme; tests that show what the limit
    // guards against run an engine past it.
    [[nodiscard]] virtual int CheckStepLimits(const std::vector<RuvoStepLimit>& limits) const;
    // Ends the run as a failure after the step in progress: Finish still runs,
    // so that what was written is closed, and the progress sink hears `what`
    // instead of the completion. Any thread of the engine may call it during
    // a run, Finish included; the first failure of a run is the one reported.
    void ReportRunFailure(const std::string& what);

private:
    enum class RunEnd
    {
        Completed,
        Stopped,
        Failed,
    };

    void Run(RuvoProgressFactory progressFactory);
    // Calls Step from 0 to stepCount + 1, until a stop request or a failure.
    [[nodiscard]] RunEnd RunSteps(RuvoProgressBarI& progress);
    // Tells the progress sink how the run ended, once Finish has run.
    void ReportRunEnd(RuvoProgressBarI& progress, RunEnd end, double seconds);
    // Blocks while paused; true when a stop was requested.
    [[nodiscard]] bool WaitWhilePaused();

    std::thread runThread;
    std::mutex mutex;
    std::condition_variable condition;
    bool stopRequested = false;
    bool paused = false;
    std::atomic<bool> running{false};
    // The progress sink while Initialize runs, for CheckStepLimits; run thread only.
    RuvoProgressBarI* initProgress = nullptr;
    std::atomic<bool> failed{false};
    std::mutex failureMutex;
    std::string failure;

protected:
    // The settings of the current run, copied by Start; read-only while the
    // run thread exists.
    RuvoSimulationOptions options{};
    int stepCount = 0;
};

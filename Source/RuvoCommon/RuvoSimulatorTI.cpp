/*
 * Turns a run's settings into a step count and drives an engine through those steps on a separate
 * thread. Start stores the settings and launches Run, which calls Initialize, steps in a loop,
 * calls Finish and then tells the progress sink the outcome; a refused initialisation ends the run
 * before any step. Pause and Stop set flags under one mutex that the run thread reads between
 * steps, while a failure travels through an atomic flag and a text under a second mutex.
 */
#include "RuvoSimulatorTI.h"

#include "RuvoError.h"
#include "RuvoModelTime.h"
#include "RuvoStopwatch.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

int RuvoUtility::ComputeStepCount(const RuvoSimulationOptions& options)
{
    const double dt = RuvoModelTime::TypedDecimal(options.dt);
    const double start = RuvoModelTime::TypedDecimal(options.start);
    const double end = RuvoModelTime::TypedDecimal(options.end);
    if (!std::isfinite(dt) || dt <= 0.0 || end == start)
    {
        return 0;
    }
    // The span's rounding grows with the terms that the subtraction cancels.
    RuvoModelTime::Span run;
    run.seconds = 60.0 * (end - start);
    // From minute 10 to minute 20 the span is 600 s but the magnitude 1800 s, since both ends
    // bring their own rounding.
    run.magnitude = 60.0 * (std::fabs(end) + std::fabs(start));
    const double whole = RuvoModelTime::WholeIntervals(run, dt);
    if (!std::isfinite(whole))
    {
        return 0;
    }
    // Converting a double outside the range of int is undefined, so such counts are turned away
    // before the cast.
    if (whole > static_cast<double>(INT_MAX) || whole < static_cast<double>(INT_MIN))
    {
        return 0;
    }
    return static_cast<int>(whole);
}

RuvoSimulatorTI::~RuvoSimulatorTI()
{
    StopRunThread();
}

void RuvoSimulatorTI::Start(RuvoProgressFactory progressFactory, const RuvoSimulationOptions& runOptions)
{
    // A thread that has run to its end is still joinable, so even a completed run needs Stop
    // before the next Start.
    if (runThread.joinable())
    {
        std::fprintf(stderr, "Start ignored: the previous run has not been stopped\n");
        return;
    }
    options = runOptions;
    // Settings and count must be in place before the thread starts, because Run reads them without
    // a lock.
    stepCount = RuvoUtility::ComputeStepCount(options);
    runThread = std::thread(&RuvoSimulatorTI::Run, this, std::move(progressFactory));
}

void RuvoSimulatorTI::Pause(bool pause)
{
    std::lock_guard<std::mutex> lock(mutex);
    paused = pause;
    condition.notify_all();
}

void RuvoSimulatorTI::Stop()
{
    StopRunThread();
}

bool RuvoSimulatorTI::IsRunning()
{
    return running.load();
}

void RuvoSimulatorTI::StopRunThread()
{
    {
        // Setting the flag under the mutex keeps a paused run thread from testing it and then
        // falling asleep past the notification.
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    condition.notify_all();
    if (runThread.joinable())
    {
        runThread.join();
    }
    // Cleared only after the join, when the run can no longer miss it; left set, it would end the
    // next run after its first step.
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = false;
}

int RuvoSimulatorTI::CheckStepLimits(const std::vector<RuvoStepLimit>& limits) const
{
    const int code = RuvoUtility::ReportUnstableSteps(limits);
    for (const RuvoStepLimit& limit : limits)
    {
        // The sink hears of the first unstable domain alone, while standard error has already had
        // a line for each.
        if (RuvoUtility::IsUnstable(limit) && initProgress != nullptr)
        {
            initProgress->SetInitProcessString("Checking the time step: " +
                                               RuvoUtility::UnstableStepText(limit));
            break;
        }
    }
    return code;
}

void RuvoSimulatorTI::ReportRunFailure(const std::string& what)
{
    std::lock_guard<std::mutex> lock(failureMutex);
    if (!failed.load())
    {
        // The text is stored before the flag is raised, so whoever sees the flag and takes the
        // lock finds the text complete.
        failure = what;
        failed = true;
    }
}

void RuvoSimulatorTI::Run(RuvoProgressFactory progressFactory)
{
    // Owned here from the first moment: every way out of a run deletes it.
    const std::unique_ptr<RuvoProgressBarI> progress(progressFactory());
    {
        std::lock_guard<std::mutex> lock(failureMutex);
        failure.clear();
        failed = false;
    }
    progress->SetMaxStep(0);
    initProgress = progress.get();
    const int code = Initialize(progress.get());
    initProgress = nullptr;
    progress->SetInitResult(static_cast<unsigned>(code));
    if (!RuvoUtility::IsRunnable(code))
    {
        return;
    }

    running = true;
    progress->SetMaxStep(static_cast<unsigned>(stepCount));
    std::printf("Starting Simulation...\n");
    std::printf("Step Count %d\n", stepCount);
    std::fflush(stdout);
    RuvoStopwatch clock;

    const RunEnd end = RunSteps(*progress);
    if (end == RunEnd::Stopped)
    {
        const double seconds = clock.Stop();
        Finish();
        ReportRunEnd(*progress, end, seconds);
        return;
    }
    Finish();
    ReportRunEnd(*progress, end, clock.Stop());
}

void RuvoSimulatorTI::ReportRunEnd(RuvoProgressBarI& progress, RunEnd end, double seconds)
{
    if (end == RunEnd::Stopped)
    {
        std::printf("Simulation Stopped after %f seconds\n", seconds);
    }
    else if (!failed.load())
    {
        std::printf("Simulation Took %f seconds\n", seconds);
    }
    std::fflush(stdout);
    running = false;
    // A failure in Finish counts as much as one during the steps: the user
    // must not take a run whose last files are missing for a complete one.
    if (failed.load())
    {
        std::string what;
        {
            std::lock_guard<std::mutex> lock(failureMutex);
            what = failure;
        }
        std::fprintf(stderr, "Simulation failed after %f seconds: %s\n", seconds, what.c_str());
        std::fflush(stderr);
        progress.SetRunError(what);
    }
    else if (end == RunEnd::Completed)
    {
        progress.Finalize();
    }
}

RuvoSimulatorTI::RunEnd RuvoSimulatorTI::RunSteps(RuvoProgressBarI& progress)
{
    // In 64 bits so that a count of INT_MAX still has its last step.
    const long long lastStep = static_cast<long long>(stepCount) + 1;
    // With a count of 10 and a stride of 4, Step runs at 0, 4 and 8; the next value, 12, is past
    // 11 and ends the loop.
    for (long long step = 0; step <= lastStep;)
    {
        unsigned stride = 1;
        Step(static_cast<unsigned>(step), &stride);
        if (step <= stepCount)
        {
            progress.SetCurrent(static_cast<unsigned>(step));
        }
        if (failed.load())
        {
            return RunEnd::Failed;
        }
        if (WaitWhilePaused())
        {
            return RunEnd::Stopped;
        }
        step += stride;
    }
    return RunEnd::Completed;
}

bool RuvoSimulatorTI::WaitWhilePaused()
{
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [this] { return stopRequested || !paused; });
    return stopRequested;
}

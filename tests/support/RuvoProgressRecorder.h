#pragma once

// A progress sink for tests that drive a whole run on an engine's run thread:
// it keeps the latest of what the run loop reported, so that the test thread
// can wait for a state with a timeout and then read it.
#include "RuvoSimulatorI.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

// What the run loop told a run's progress sink, shared between the run thread
// and the test. Read the fields under mutex while the run may still be on.
struct RuvoProgressLog
{
    std::mutex mutex;
    std::condition_variable changed;
    int initResult = -1;
    unsigned maxStep = 0;
    unsigned lastStep = 0;
    bool finalized = false;
    std::string runError; // the failure that ended the run early
    bool deleted = false; // the run loop let go of the sink: the run is over
    // Called on the run thread before the report is recorded, without the lock:
    // a test uses them to act at a known point of the run.
    std::function<void(unsigned)> onInit;
    std::function<void(unsigned)> onStep;

    // Waits at most timeout for pred, which tests the log or takes no argument.
    template <typename Pred> bool WaitFor(Pred pred, std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout,
                                [&]
                                {
                                    if constexpr (std::is_invocable_v<Pred&, const RuvoProgressLog&>)
                                    {
                                        return pred(static_cast<const RuvoProgressLog&>(*this));
                                    }
                                    else
                                    {
                                        return pred();
                                    }
                                });
    }

    bool WaitUntilDeleted(std::chrono::seconds timeout = std::chrono::seconds(60))
    {
        return WaitFor([](const RuvoProgressLog& log) { return log.deleted; }, timeout);
    }

    // Until the run reports `step` or ends before it.
    bool WaitForStep(unsigned step)
    {
        return WaitFor([step](const RuvoProgressLog& log) { return log.lastStep >= step || log.deleted; });
    }

    // Forgets the last run's reports (the hooks stay), before the next run.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        initResult = -1;
        maxStep = lastStep = 0;
        finalized = deleted = false;
        runError.clear();
    }
};

class RuvoProgressRecorder : public RuvoProgressBarI
{
public:
    explicit RuvoProgressRecorder(std::shared_ptr<RuvoProgressLog> log_) : log(std::move(log_)) {}
    ~RuvoProgressRecorder() override
    {
        Update([](RuvoProgressLog& l) { l.deleted = true; });
    }
    void SetCurrent(unsigned step) override
    {
        if (log->onStep)
        {
            log->onStep(step);
        }
        Update([step](RuvoProgressLog& l) { l.lastStep = step; });
    }
    void SetMaxStep(unsigned count) override
    {
        Update([count](RuvoProgressLog& l) { l.maxStep = count; });
    }
    void Finalize() override
    {
        Update([](RuvoProgressLog& l) { l.finalized = true; });
    }
    void SetInitResult(unsigned code) override
    {
        if (log->onInit)
        {
            log->onInit(code);
        }
        Update([code](RuvoProgressLog& l) { l.initResult = static_cast<int>(code); });
    }
    void SetInitProcessString(const std::string&) override {}
    void SetRunError(const std::string& what) override
    {
        Update([&what](RuvoProgressLog& l) { l.runError = what; });
    }

private:
    template <typename Change> void Update(Change change)
    {
        {
            std::lock_guard<std::mutex> lock(log->mutex);
            change(*log);
        }
        log->changed.notify_all();
    }

    std::shared_ptr<RuvoProgressLog> log;
};

// The factory to give an engine's Start: every run's sink records into log.
inline RuvoProgressFactory RuvoRecordProgress(std::shared_ptr<RuvoProgressLog> log)
{
    return [log = std::move(log)] { return new RuvoProgressRecorder(log); };
}

#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

// Bounds for every wait of the threaded tests: long enough for a loaded CI
// machine under ThreadSanitizer, short enough that a deadlock fails fast.
constexpr std::chrono::seconds kDeadlockTimeout{20};
// How long a test watches for something that must not happen (a step while
// paused, a release before the last party arrives).
constexpr std::chrono::milliseconds kQuietPeriod{100};

// Runs a call that may block (a join, a destructor) on its own thread. A call
// that does not return in time is a deadlock: the process ends with a failure
// at once, since the blocked thread can be neither joined nor abandoned.
inline void CallWithin(const char* what, std::function<void()> call)
{
    std::packaged_task<void()> task(std::move(call));
    std::future<void> done = task.get_future();
    std::thread caller(std::move(task));
    if (done.wait_for(kDeadlockTimeout) != std::future_status::ready)
    {
        std::fprintf(stderr, "DEADLOCK: %s did not return in time\n", what);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }
    caller.join();
    done.get();
}

// A one-shot signal that a thread can wait for with a deadline.
class Latch
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        condition.notify_all();
    }

    // True when opened before the deadline.
    bool Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return condition.wait_for(lock, kDeadlockTimeout, [this] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool open = false;
};

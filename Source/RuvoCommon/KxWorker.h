#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>

// A single thread that runs queued tasks one at a time, first in first out.
// Any thread may enqueue; the owner starts and stops it. Stop drains the
// queue, so Stop followed by Start is a flush: when Stop returns, every task
// queued before it has finished.
class KxWorker
{
public:
    KxWorker() = default;
    // Stops (and so drains) a worker that still runs.
    ~KxWorker();

    KxWorker(const KxWorker&) = delete;
    KxWorker& operator=(const KxWorker&) = delete;

    // Does nothing when the thread already runs.
    void Start();
    // Runs every queued task, also those queued while it drains, then joins
    // the thread. Does nothing without a thread; never call it from a task.
    void Stop();

    // Queues f(args...) with copies of the arguments (moved from an rvalue),
    // which the call then receives as rvalues: f takes them by value, by
    // const reference or by rvalue reference. Tasks queued while no
    // thread runs wait for the next Start. A task that throws is reported on
    // standard error and its exception kept in the future; the worker goes on.
    template <typename F, typename... Args> std::future<void> Enqueue(F&& f, Args&&... args);

private:
    static void ReportFailedTask(const char* what);
    void Run();
    // Waits for a task and runs it; false once stopped with an empty queue.
    bool RunOne();

    std::thread workerThread;
    bool stopRequested = false;
    std::deque<std::function<void()>> tasks;
    std::mutex mutex;
    std::condition_variable condition;
};

template <typename F, typename... Args> std::future<void> KxWorker::Enqueue(F&& f, Args&&... args)
{
    auto call = [fn = std::decay_t<F>(std::forward<F>(f)),
                 bound = std::make_tuple(std::forward<Args>(args)...)]() mutable
    {
        try
        {
            // A task runs once, so its bound copies are moved into the call:
            // a snapshot grid is not copied a second time.
            std::apply(fn, std::move(bound));
        }
        catch (const std::exception& error)
        {
            ReportFailedTask(error.what());
            throw;
        }
        catch (...)
        {
            ReportFailedTask("unknown exception");
            throw;
        }
    };
    // Shared, because std::function needs a copyable target and the task
    // itself may hold move-only data.
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(call));
    std::future<void> result = task->get_future();
    {
        std::lock_guard<std::mutex> lock(mutex);
        tasks.emplace_back([task] { (*task)(); });
    }
    condition.notify_all();
    return result;
}

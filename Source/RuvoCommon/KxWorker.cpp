/*
 * Runs queued tasks on one thread, which Stop lets empty the queue before joining it.
 */
#include "KxWorker.h"

#include <cstdio>

KxWorker::~KxWorker()
{
    Stop();
}

void KxWorker::Start()
{
    if (workerThread.joinable())
    {
        return;
    }
    workerThread = std::thread(&KxWorker::Run, this);
}

void KxWorker::Stop()
{
    if (!workerThread.joinable())
    {
        return;
    }
    {
        // Without the lock, the flag could change between the worker's test and its wait, and the
        // wake-up would be lost.
        std::lock_guard<std::mutex> lock(mutex);
        stopRequested = true;
    }
    condition.notify_all();
    workerThread.join();
    // Cleared so that a later Start gets a thread that waits for tasks again.
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = false;
}

void KxWorker::ReportFailedTask(const char* what)
{
    std::fprintf(stderr, "Worker task failed: %s\n", what);
}

void KxWorker::Run()
{
    while (RunOne())
    {
    }
}

bool KxWorker::RunOne()
{
    std::function<void()> task;
    {
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait(lock, [this] { return stopRequested || !tasks.empty(); });
        // Tests the queue, not the flag, so tasks left at a stop still run.
        if (tasks.empty())
        {
            return false;
        }
        task = std::move(tasks.front());
        tasks.pop_front();
    }
    // The packaged task keeps the exception of a failed task for its future.
    task();
    return true;
}

/*
 * Keeps a run's failure state: the mutex guards the message and the printing, while the atomic
 * flag lets IsSet poll without locking.
 */
#include "RuvoGpuRunState.h"

#include <cstdio>

void RuvoRunFailure::Reset()
{
    std::lock_guard<std::mutex> lock(printMutex);
    first.clear();
    failed.store(false);
}

void RuvoRunFailure::Report(const char* where, unsigned step, const char* what)
{
    Report(std::string(where) + " failed at step " + std::to_string(step) + ": " + what);
}

void RuvoRunFailure::Report(const std::string& what)
{
    std::lock_guard<std::mutex> lock(printMutex);
    // Checked under the lock, so of two simultaneous reports just one is kept.
    if (!failed.load())
    {
        first = what;
    }
    failed.store(true);
    std::fprintf(stderr, "GPU engine: %s\n", what.c_str());
    std::fflush(stderr);
}

std::string RuvoRunFailure::First()
{
    std::lock_guard<std::mutex> lock(printMutex);
    return first;
}

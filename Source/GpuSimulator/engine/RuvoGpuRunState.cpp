#include "RuvoGpuRunState.h"

#include <cstdio>

void RuvoRunFailure::Report(const char* where, unsigned step, const char* what)
{
    failed.store(true);
    std::lock_guard<std::mutex> lock(printMutex);
    std::fprintf(stderr, "GPU engine: %s failed at step %u: %s\n", where, step, what);
    std::fflush(stderr);
}

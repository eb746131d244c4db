#pragma once

#include <chrono>
#include <cstdint>

// Timings of the console log, on the monotonic high-resolution clock.
struct RuvoStopwatch
{
    std::int64_t startNs = NowNs();
    double elapsedSeconds = 0.0;

    static std::int64_t NowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // Measures from the same start each time it is called.
    double Stop()
    {
        elapsedSeconds = static_cast<double>(NowNs() - startNs) / 1e9;
        return elapsedSeconds;
    }

    double ElapsedMs() { return Stop() * 1000.0; }
};

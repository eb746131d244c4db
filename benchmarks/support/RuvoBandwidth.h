#pragma once

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

// A STREAM-like triad a[i] = b[i] + s * c[i] over arrays far larger than the
// caches: the memory bandwidth that bounds a stencil step on this machine,
// measured in the same run as the benchmark it is compared with.
namespace RuvoBench
{
// Bytes per second moved by the best of `repeats` triads on `threads` threads
// (0 = the OpenMP default). The triad moves three arrays of floats per pass.
inline double MeasureTriadBandwidth(int threads, std::size_t elements = std::size_t(1) << 26, int repeats = 5)
{
    const int team = threads > 0 ? threads : omp_get_max_threads();
    std::vector<float> a(elements), b(elements), c(elements);
#pragma omp parallel for num_threads(team) schedule(static)
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(elements); ++i)
    {
        a[i] = 0.0f;
        b[i] = 1.0f;
        c[i] = 2.0f;
    }
    double best = 1e30;
    for (int r = 0; r < repeats; ++r)
    {
        const auto t0 = std::chrono::steady_clock::now();
#pragma omp parallel for num_threads(team) schedule(static)
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(elements); ++i)
        {
            a[i] = b[i] + 3.0f * c[i];
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        best = std::min(best, s);
    }
    volatile float sink = a[elements / 2];
    (void)sink;
    return 3.0 * sizeof(float) * static_cast<double>(elements) / best;
}
} // namespace RuvoBench

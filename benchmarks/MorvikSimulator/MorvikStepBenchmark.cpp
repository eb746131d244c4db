// Speed of one step of a 2001 x 2001 spherical domain in the second CPU
// engine (mass, momentum and level copy), linear and non-linear, at 1 and 8
// threads. Prints cell updates per second and the fraction of the memory
// bandwidth limit (a triad measured in the same run). Figures only: nothing
// here fails on speed.
#include <benchmark/benchmark.h>

#include "RuvoBandwidth.h"
#include "RuvoMorvikDomain.h"
#include "RuvoMorvikNumerics.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace
{
constexpr int kSize = 2001;
constexpr float kDt = 2.0f;

// Grids one cell's step reads plus grids it writes, each counted once as the
// triad counts its arrays (no write-allocate), for a wet cell of a passing
// wave: mass 8 + 6 (fluxes, levels, depth, four level extremes; new level,
// both total depths, three extremes), face depths 4 + 2, fluxes 8 + 5 and
// their extremes 12 + 8, level copy 2 + 4. The spherical coefficients vary by
// row alone and are read from one column that stays in cache, and the copy
// of the levels reads what the fluxes of the same column have just read:
// neither streams from memory.
double BytesPerCell()
{
    const int grids = 14 + 6 + 13 + 20 + 6;
    return grids * static_cast<double>(sizeof(float));
}

// An open ocean of 4000 m shoaling to a coast and land on its east side,
// under a 1 m swell of 100 km crests: every sea cell moves from the first
// step on, so the figures are those of a domain that the wave has reached,
// with wet, dry and coastal cells.
void MakeDomain(RuvoMorvikDomain& d, int equation, int threads)
{
    d.equation = equation;
    d.linear = equation == 3 ? 1 : 0;
    d.linearDepth = d.linear ? 50 : 0;
    d.coriolis = 1;
    d.nx = kSize;
    d.ny = kSize;
    d.xMin = 140.0;
    d.yMin = 10.0;
    d.xMax = d.xMin + (kSize - 1) / 60.0;
    d.yMax = d.yMin + (kSize - 1) / 60.0;
    if (d.AllocateGrids(threads) != 0)
    {
        std::fprintf(stderr, "out of memory\n");
        std::exit(1);
    }
    for (int i = 1; i <= kSize; ++i)
    {
        const double shelf = (i - 1700.0) / 200.0;
        const float h = shelf <= 0.0 ? 4000.0f : static_cast<float>(4000.0 * (1.0 - shelf) - 50.0);
        for (int j = 1; j <= kSize; ++j)
        {
            d.depth[i][j] = h;
        }
    }
    d.FillDerivedGrids(0.015f);
    for (int i = 1; i <= kSize; ++i)
    {
        for (int j = 1; j <= kSize; ++j)
        {
            const double phase = 2.0 * M_PI * (i + 0.5 * j) / 54.0;
            const float e = d.depth[i][j] > 0.0f ? static_cast<float>(std::sin(phase)) : 0.0f;
            for (int k = 0; k < 2; ++k)
            {
                d.eta[k][i][j] = e;
                d.totalDepth[k][i][j] = d.depth[i][j] > 0.0f ? d.depth[i][j] + e : 0.0f;
            }
        }
    }
    RuvoMorvik::ComputeSphericalCoefficients(RuvoMorvik::CellArcMinutes(d), kDt, d);
}

double TriadBandwidth(int threads)
{
    static std::map<int, double> measured;
    auto it = measured.find(threads);
    if (it == measured.end())
    {
        it = measured.emplace(threads, RuvoBench::MeasureTriadBandwidth(threads)).first;
    }
    return it->second;
}

void BM_SphericalStep(benchmark::State& state)
{
    const int equation = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    RuvoMorvikDomain d;
    MakeDomain(d, equation, threads);
    RuvoMorvik::StepParams p;
    p.dt = kDt;
    p.threads = threads;
    p.flowDepthLimit = 0.1f;
    p.velocityLimit = 40.0f;
    p.wallDepthLimit = -40.0f;
    const double triad = TriadBandwidth(threads);
    int step = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        p.timeMinutes = step * kDt / 60.0;
        p.timeSeconds = static_cast<int>(step * kDt);
        benchmark::DoNotOptimize(RuvoMorvik::AdvanceDomain(d, p));
        ++step;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cells = static_cast<double>(kSize) * kSize * static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["bytes/cell"] = BytesPerCell();
    state.counters["triad GB/s"] = triad / 1e9;
    state.counters["of limit"] = cells * BytesPerCell() / seconds / triad;
    state.SetLabel(equation == 3 ? "linear" : "non-linear");
}
} // namespace

BENCHMARK(BM_SphericalStep)
    ->ArgsProduct({{2, 3}, {1, 8}})
    ->ArgNames({"equation", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();

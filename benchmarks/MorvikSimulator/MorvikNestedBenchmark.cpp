// Speed of whole calls of the second CPU engine's Step on a three-level
// nested project (ratio 3, 301 x 301 nodes per level): the outer domain's
// step, 3 sub-steps of the middle one, 9 of the inner one and the exchanges
// between them, at 1 and 8 threads, with no output due. Prints cell updates
// (cells x sub-steps) per second, the ratio to one domain's step alone and
// the memory bandwidth of a triad, both measured in the same run. Figures
// only: nothing here fails on speed.
#include <benchmark/benchmark.h>

#include "RuvoBandwidth.h"
#include "RuvoHeader.h"
#include "RuvoMorvikNumerics.h"
#include "RuvoMorvikRun.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int kSize = 301;
constexpr int kLevels = 3;

double CellStep(int level)
{
    return 1.0 / 60.0 / std::pow(3.0, level);
}

// A 2000 m ocean with a shelf and land in the outer domain's east, the
// children 60 parent cells in from their parent's corner, and a 1 m hump
// west of the children: every level is in motion from the first call on.
struct NestedProject
{
    std::string folder;
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    RuvoSimulationOptions options;

    NestedProject()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvik-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
        {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder = pattern + "/";
        double corner = 0.0;
        for (int level = 0; level < kLevels; ++level)
        {
            const std::string sub = folder + "d" + std::to_string(level) + "/";
            std::filesystem::create_directories(sub);
            const double step = CellStep(level);
            WriteGrid(sub + "bathy.grd", corner, step,
                      [level](int i, int)
                      {
                          if (level > 0)
                          {
                              return 2000.0;
                          }
                          return i > 280 ? -10.0 : (i > 200 ? 2000.0 - (i - 200) * 24.0 : 2000.0);
                      });
            RuvoDomain d;
            d.equation = RuvoDomainEquationType::NL_Spherical;
            d.bathyPath = sub + "bathy.grd";
            d.bathyFolder = sub;
            d.dxMeters = step * 6371008.0 * 0.017453292519943295;
            domains.push_back(d);
            corner += 60.0 * step;
        }
        WriteGrid(folder + "eta.grd", 0.0, CellStep(0),
                  [](int i, int j)
                  {
                      const double r2 = ((i - 40.0) * (i - 40.0) + (j - 150.0) * (j - 150.0)) / 100.0;
                      return std::exp(-r2);
                  });
        faults.push_back({folder + "eta.grd", "", "", 0.0f});
        options = RuvoUtility::MakeDefaultOptions();
        options.dt = 2.0f;
        options.fileInterval = 0.0f;
        options.gaugeInterval = 0;
    }
    ~NestedProject()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    template <typename F> static void WriteGrid(const std::string& path, double lo, double step, F value)
    {
        std::ofstream out(path);
        const double hi = lo + (kSize - 1) * step;
        out << "DSAA\n"
            << kSize << " " << kSize << "\n"
            << lo << " " << hi << "\n"
            << lo << " " << hi << "\n0 1\n";
        for (int j = 1; j <= kSize; ++j)
        {
            for (int i = 1; i <= kSize; ++i)
            {
                out << value(i, j) << (i == kSize ? '\n' : ' ');
            }
        }
    }
};

NestedProject& Project()
{
    static NestedProject project;
    return project;
}

// Cells updated by one call: each level's cells times its sub-steps.
double CellsPerCall()
{
    double cells = 0.0;
    for (int level = 0; level < kLevels; ++level)
    {
        cells += static_cast<double>(kSize) * kSize * std::pow(3.0, level);
    }
    return cells;
}

void BM_NestedStep(benchmark::State& state)
{
    NestedProject& project = Project();
    project.options.threads = static_cast<int>(state.range(0));
    RuvoMorvikRun run;
    if (run.Initialize(project.options, &project.domains, &project.faults) != 0)
    {
        state.SkipWithError("Initialize failed");
        return;
    }
    unsigned step = 0;
    for (auto _ : state)
    {
        unsigned stride = 1;
        run.Step(project.options, step, &stride);
        step += stride;
    }
    // One domain's own step (mass, momentum, level copy), for the ratio.
    RuvoMorvikDomain& outer = run.records.front();
    const RuvoMorvik::StepParams p = run.ParamsFor(project.options, 0, 0.0f);
    const auto start = std::chrono::steady_clock::now();
    constexpr int kReference = 100;
    for (int n = 0; n < kReference; ++n)
    {
        outer.stepReport = RuvoMorvik::AdvanceDomain(outer, p);
    }
    const double single = kReference * static_cast<double>(kSize) * kSize /
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cells = CellsPerCall() * static_cast<double>(state.iterations());
    state.counters["cells/s"] = benchmark::Counter(cells, benchmark::Counter::kIsRate);
    state.counters["single-domain cells/s"] = single;
    state.counters["triad GB/s"] = RuvoBench::MeasureTriadBandwidth(project.options.threads) / 1e9;
    run.records.clear();
}
} // namespace

// A fixed count of calls: the hump spreads over the run, and a count chosen
// by the time each call takes would measure a different sea on each machine.
BENCHMARK(BM_NestedStep)
    ->Arg(1)
    ->Arg(8)
    ->ArgName("threads")
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();

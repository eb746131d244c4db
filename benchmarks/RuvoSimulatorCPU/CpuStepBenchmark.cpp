// Speed of the CPU engine's time step on a 2001 x 2001 spherical domain, linear
// and non-linear, at 1 and 8 threads, without output and with a water-level
// snapshot every 60 s. Prints cell updates per second and the fraction of the
// memory bandwidth limit (a triad measured in the same run). Figures only:
// nothing here fails on speed.
#include <benchmark/benchmark.h>

#include "RuvoBandwidth.h"
#include "RuvoGridFiles.h"
#include "RuvoHeader.h"
#include "RuvoSimulatorCPU.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr std::uint32_t kSize = 2001;
constexpr double kStepDegrees = 1.0 / 60.0; // one arc-minute cells
constexpr float kDt = 2.0f;

// Bytes one cell's update moves, counted as the triad counts its own (every
// load and store once, no write-allocate): the level, both fluxes and the
// depth are read; the new level and both new fluxes are written.
constexpr double kBytesPerCell = 4.0 * sizeof(float) + 3.0 * sizeof(float);

// An open ocean of 4000 m shoaling to a coast and land on its east side, with
// a 2 m raised-cosine hump of 60 cells radius in its middle: wet, dry and
// coastal cells all occur. (A source with compact support, as real ones have:
// the endless tail of a Gaussian leaves levels below the float range's normal
// numbers, and their arithmetic is many times slower.)
struct Fixture
{
    std::string folder;
    std::string bathymetry;
    std::string source;

    Fixture()
    {
        char pattern[] = "/tmp/ruvo_cpu_bench_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr)
        {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder = std::string(made) + "/";
        RuvoUtility::RuvoGridProps p;
        p.nx = kSize;
        p.ny = kSize;
        p.xMin = 140.0;
        p.yMin = 10.0;
        p.xMax = p.xMin + kSize * kStepDegrees;
        p.yMax = p.yMin + kSize * kStepDegrees;
        p.dx = kStepDegrees;
        p.dy = kStepDegrees;
        std::vector<float> depth(std::size_t(kSize) * kSize);
        std::vector<float> hump(depth.size());
        for (std::uint32_t y = 0; y < kSize; ++y)
        {
            for (std::uint32_t x = 0; x < kSize; ++x)
            {
                const double shelf = (x - 1700.0) / 200.0; // 0 at the shelf break, 1 at the coast
                depth[y * kSize + x] =
                    shelf <= 0.0 ? 4000.0f : static_cast<float>(4000.0 * (1.0 - shelf) - 50.0);
                const double r = std::hypot(x - 1000.0, y - 1000.0);
                hump[y * kSize + x] = r < 60.0 ? static_cast<float>(1.0 + std::cos(M_PI * r / 60.0)) : 0.0f;
            }
        }
        Write(depth, p, "bathymetry", bathymetry);
        Write(hump, p, "source", source);
    }

    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void Write(std::vector<float>& values, RuvoUtility::RuvoGridProps p, const std::string& name,
               std::string& path)
    {
        p.zMin = *std::min_element(values.begin(), values.end());
        p.zMax = *std::max_element(values.begin(), values.end());
        if (RuvoUtility::WriteGrid(values.data(), p, folder + name, RuvoSaveFileType::GRD_Binary) != 0)
        {
            std::fprintf(stderr, "could not write %s\n", name.c_str());
            std::exit(1);
        }
        path = folder + name + "_bin.grd";
    }
};

Fixture& SharedFixture()
{
    static Fixture fixture;
    return fixture;
}

double TriadBandwidth(int threads)
{
    static std::map<int, double> measured;
    auto found = measured.find(threads);
    if (found == measured.end())
    {
        found = measured.emplace(threads, RuvoBench::MeasureTriadBandwidth(threads)).first;
    }
    return found->second;
}

// The engine, driven step by step on this thread instead of its run thread.
class BenchEngine : public RuvoSimulatorCPU
{
public:
    using RuvoSimulatorCPU::RuvoSimulatorCPU;
    void SetRunOptions(const RuvoSimulationOptions& o) { options = o; }
};

void StepBenchmark(benchmark::State& state, RuvoDomainEquationType equation, bool snapshots)
{
    const int threads = static_cast<int>(state.range(0));
    Fixture& fixture = SharedFixture();
    std::vector<RuvoDomain> domains{RuvoDomain(fixture.bathymetry)};
    domains[0].equation = equation;
    std::vector<RuvoFaultInput> faults{RuvoFaultInput{fixture.source, "", "", 0.0f}};
    RuvoSimulationOptions o = RuvoUtility::MakeDefaultOptions();
    o.dt = kDt;
    o.end = 1000.0f;
    o.threads = threads;
    o.fileInterval = snapshots ? 60.0f : 0.0f;
    BenchEngine engine(&domains, &faults);
    engine.SetRunOptions(o);
    if (engine.Initialize(nullptr) != 0)
    {
        state.SkipWithError("Initialize failed");
        return;
    }
    const unsigned outputEvery = static_cast<unsigned>(60.0f / kDt);
    unsigned step = 0;
    unsigned stride = 1;
    // Not timed: the step that adds the source and the first snapshot, whose
    // buffers are the only ones allocated during a run.
    for (; step <= outputEvery; ++step)
    {
        engine.Step(step, &stride);
    }
    double plainSeconds = 0.0;
    double outputSeconds = 0.0;
    unsigned plainSteps = 0;
    unsigned outputSteps = 0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        engine.Step(step, &stride);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (snapshots && step % outputEvery == 0)
        {
            outputSeconds += s;
            ++outputSteps;
        }
        else
        {
            plainSeconds += s;
            ++plainSteps;
        }
        ++step;
    }
    engine.Finish();

    const double cells = double(kSize) * kSize;
    const double updates = cells * double(plainSteps + outputSteps) / (plainSeconds + outputSeconds);
    state.counters["cell_updates_per_s"] = updates;
    state.counters["bytes_per_cell"] = kBytesPerCell;
    state.counters["triad_GB_per_s"] = TriadBandwidth(threads) / 1e9;
    state.counters["fraction_of_bandwidth_limit"] = updates * kBytesPerCell / TriadBandwidth(threads);
    if (outputSteps > 0 && plainSteps > 0)
    {
        state.counters["output_step_over_plain_step"] =
            (outputSeconds / outputSteps) / (plainSeconds / plainSteps);
    }
}

void Linear(benchmark::State& state)
{
    StepBenchmark(state, RuvoDomainEquationType::L_Spherical, false);
}
void LinearWithSnapshots(benchmark::State& state)
{
    StepBenchmark(state, RuvoDomainEquationType::L_Spherical, true);
}
void NonLinear(benchmark::State& state)
{
    StepBenchmark(state, RuvoDomainEquationType::NL_Spherical, false);
}
void NonLinearWithSnapshots(benchmark::State& state)
{
    StepBenchmark(state, RuvoDomainEquationType::NL_Spherical, true);
}

// 300 steps: ten snapshots in the runs that write them.
BENCHMARK(Linear)->Arg(1)->Arg(8)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LinearWithSnapshots)->Arg(1)->Arg(8)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NonLinear)->Arg(1)->Arg(8)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NonLinearWithSnapshots)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();

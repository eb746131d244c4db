// Speed of the CPU engine's time step on a 2001 x 2001 spherical domain, linear
// and non-linear, at 1 and 8 threads: with the whole sea moving, on each code
// path the processor runs, with friction where the sea is shallow and
// everywhere, with a water-level snapshot every 60 s; a realistic run, a
// source in one corner for 60 minutes, with and without leaving the water at
// rest alone; and, in one run, rows shared by each thread's pace against rows
// shared by their work only. Prints cell updates per second, the fraction of
// the memory bandwidth limit (a triad measured in the same run) and the
// resident memory per cell. Figures only: nothing here fails on speed.
#include <benchmark/benchmark.h>

#include "RuvoBandwidth.h"
#include "RuvoGridFiles.h"
#include "RuvoHeader.h"
#include "RuvoRestMap.h"
#include "RuvoRowKernels.h"
#include "RuvoSimulatorCPU.h"
#include "RuvoTeamPace.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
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
// a 2 m raised-cosine hump of 60 cells radius in its middle or near a corner,
// or a swell over all of it: wet, dry and coastal cells all occur. (A source with compact support, as real
// ones have: the endless tail of a Gaussian leaves levels below the float range's normal numbers, and their
// arithmetic is many times slower.)
struct Fixture
{
    std::string folder;
    std::string bathymetry;
    std::string source; // the hump in the middle
    std::string swell;  // the whole sea in motion
    std::string corner; // the hump near the south-west corner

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
        std::vector<float> wave(depth.size());
        std::vector<float> cornerHump(depth.size());
        for (std::uint32_t y = 0; y < kSize; ++y)
        {
            for (std::uint32_t x = 0; x < kSize; ++x)
            {
                const double shelf = (x - 1700.0) / 200.0; // 0 at the shelf break, 1 at the coast
                depth[y * kSize + x] =
                    shelf <= 0.0 ? 4000.0f : static_cast<float>(4000.0 * (1.0 - shelf) - 50.0);
                const double r = std::hypot(x - 1000.0, y - 1000.0);
                hump[y * kSize + x] = r < 60.0 ? static_cast<float>(1.0 + std::cos(M_PI * r / 60.0)) : 0.0f;
                // 1 m crests 100 km apart over the whole sea, at 30 degrees
                // to the grid so that both fluxes move.
                wave[y * kSize + x] = static_cast<float>(std::sin(2.0 * M_PI * (x * 0.87 + y * 0.5) / 54.0));
                const double rc = std::hypot(x - 100.0, y - 100.0);
                cornerHump[y * kSize + x] =
                    rc < 60.0 ? static_cast<float>(1.0 + std::cos(M_PI * rc / 60.0)) : 0.0f;
            }
        }
        Write(depth, p, "bathymetry", bathymetry);
        Write(hump, p, "source", source);
        Write(wave, p, "swell", swell);
        Write(cornerHump, p, "corner", corner);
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

// Resident memory of the process.
double ResidentBytes()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (f != nullptr)
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
        {
            resident = 0;
        }
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Bytes handed out by the allocator: unlike the resident set, not hidden by
// memory that an earlier benchmark of the same process freed.
double HeapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks) + static_cast<double>(m.hblkhd);
}

enum class Source
{
    Hump,
    Swell,
    Corner
};

struct Setup
{
    RuvoDomainEquationType equation = RuvoDomainEquationType::NL_Spherical;
    Source source = Source::Swell;
    bool snapshots = false;
    bool frictionEverywhere = false;
    bool skipRest = true;
};

// An engine on the fixture, initialised and past the step that adds the
// source and the first snapshot (the only steps that allocate).
struct Run
{
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    std::unique_ptr<BenchEngine> engine;
    double residentPerCell = 0.0;
    double heapPerCell = 0.0;
    unsigned step = 0;
    unsigned stride = 1;

    Run(const Setup& setup, int threads)
    {
        Fixture& fixture = SharedFixture();
        const double before = ResidentBytes();
        const double heapBefore = HeapBytes();
        domains.emplace_back(fixture.bathymetry);
        domains[0].equation = setup.equation;
        const std::string& source = setup.source == Source::Hump    ? fixture.source
                                    : setup.source == Source::Swell ? fixture.swell
                                                                    : fixture.corner;
        faults.push_back(RuvoFaultInput{source, "", "", 0.0f});
        RuvoSimulationOptions o = RuvoUtility::MakeDefaultOptions();
        o.dt = kDt;
        o.end = 1000.0f;
        o.threads = threads;
        o.fileInterval = setup.snapshots ? 60.0f : 0.0f;
        if (setup.frictionEverywhere)
        {
            o.frictOmitThreshold = 1e6f;
        }
        RuvoRestMap::EnableSkipping(setup.skipRest);
        engine = std::make_unique<BenchEngine>(&domains, &faults);
        engine->SetRunOptions(o);
        if (engine->Initialize(nullptr) != 0)
        {
            engine.reset();
            return;
        }
        for (; step <= OutputEvery(); ++step)
        {
            engine->Step(step, &stride);
        }
        residentPerCell = (ResidentBytes() - before) / (double(kSize) * kSize);
        heapPerCell = (HeapBytes() - heapBefore) / (double(kSize) * kSize);
    }
    ~Run()
    {
        if (engine)
        {
            engine->Finish();
        }
        RuvoRestMap::EnableSkipping(true);
    }
    static unsigned OutputEvery() { return static_cast<unsigned>(60.0f / kDt); }
    double TimedStep()
    {
        const auto t0 = std::chrono::steady_clock::now();
        engine->Step(step++, &stride);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
};

// How the OpenMP threads of this process wait, as its environment chose it
// (the program's own choice included): the figures at many threads depend on it.
std::string WaitPolicy()
{
    if (const char* policy = std::getenv("OMP_WAIT_POLICY"))
    {
        return std::string("wait ") + policy;
    }
    if (const char* spins = std::getenv("GOMP_SPINCOUNT"))
    {
        return std::string("spin ") + spins;
    }
    return "runtime's wait";
}

// The resident memory per cell is that of the engine only in a process's
// first benchmark; the heap per cell is that of the engine always.
void Report(benchmark::State& state, int threads, double updates, const Run& run)
{
    state.counters["resident_bytes_per_cell"] = run.residentPerCell;
    state.counters["heap_bytes_per_cell"] = run.heapPerCell;
    state.counters["cell_updates_per_s"] = updates;
    state.counters["triad_GB_per_s"] = TriadBandwidth(threads) / 1e9;
    state.counters["fraction_of_bandwidth_limit"] = updates * kBytesPerCell / TriadBandwidth(threads);
    state.SetLabel(std::string(RuvoRowKernels::CodePathName(RuvoRowKernels::ActiveCodePath())) + ", " +
                   WaitPolicy());
}

void StepBenchmark(benchmark::State& state, const Setup& setup)
{
    const int threads = static_cast<int>(state.range(0));
    Run run(setup, threads);
    if (!run.engine)
    {
        state.SkipWithError("Initialize failed");
        return;
    }
    double plainSeconds = 0.0;
    double outputSeconds = 0.0;
    unsigned plainSteps = 0;
    unsigned outputSteps = 0;
    for (auto _ : state)
    {
        const bool output = setup.snapshots && run.step % Run::OutputEvery() == 0;
        const double s = run.TimedStep();
        (output ? outputSeconds : plainSeconds) += s;
        ++(output ? outputSteps : plainSteps);
    }
    const double cells = double(kSize) * kSize;
    Report(state, threads, cells * double(plainSteps + outputSteps) / (plainSeconds + outputSeconds), run);
    state.counters["bytes_per_cell"] = kBytesPerCell;
    if (outputSteps > 0 && plainSteps > 0)
    {
        state.counters["output_step_over_plain_step"] =
            (outputSeconds / outputSteps) / (plainSeconds / plainSteps);
    }
}

// Arguments: threads, then the code path (0 the processor's best, 1 SSE2,
// 2 AVX2, 3 AVX-512, 4 the scalar formulas).
void OnPath(benchmark::State& state, const Setup& setup)
{
    using RuvoRowKernels::CodePath;
    const CodePath paths[] = {RuvoRowKernels::BestCodePath(), CodePath::Baseline, CodePath::Avx2,
                              CodePath::Avx512, CodePath::Scalar};
    if (!RuvoRowKernels::ForceCodePath(paths[state.range(1)]))
    {
        state.SkipWithError("code path not supported by this processor");
        return;
    }
    StepBenchmark(state, setup);
    RuvoRowKernels::ForceCodePath(RuvoRowKernels::BestCodePath());
}

void Linear(benchmark::State& state)
{
    Setup setup;
    setup.equation = RuvoDomainEquationType::L_Spherical;
    OnPath(state, setup);
}
void NonLinear(benchmark::State& state)
{
    OnPath(state, Setup{});
}
void NonLinearFrictionEverywhere(benchmark::State& state)
{
    Setup setup;
    setup.frictionEverywhere = true;
    StepBenchmark(state, setup);
}
void LinearWithSnapshots(benchmark::State& state)
{
    Setup setup;
    setup.equation = RuvoDomainEquationType::L_Spherical;
    setup.snapshots = true;
    StepBenchmark(state, setup);
}
void NonLinearWithSnapshots(benchmark::State& state)
{
    Setup setup;
    setup.snapshots = true;
    StepBenchmark(state, setup);
}

// Rows shared by each thread's pace against rows shared by their work only,
// in one run: blocks of steps with pacing on and off in turn, so that both
// meet the same load of the machine; first the same with pacing on in both
// (the comparison's own noise). Argument 1: 0 linear, 1 non-linear.
void PacedRows(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    Setup setup;
    if (state.range(1) == 0)
    {
        setup.equation = RuvoDomainEquationType::L_Spherical;
    }
    Run run(setup, threads);
    if (!run.engine)
    {
        state.SkipWithError("Initialize failed");
        return;
    }
    constexpr unsigned kBlock = 20;
    constexpr unsigned kSettle = 2; // steps of a block that still feel the last one
    // [comparison][block parity]: the A/A comparison, then pacing against none.
    double seconds[2][2] = {};
    unsigned steps[2][2] = {};
    unsigned k = 0;
    const unsigned half = static_cast<unsigned>(state.max_iterations / 2);
    for (auto _ : state)
    {
        const unsigned comparison = k < half ? 0 : 1;
        const unsigned parity = (k / kBlock) % 2;
        RuvoTeamPace::EnablePacing(comparison == 0 || parity == 0);
        const double s = run.TimedStep();
        if (k % kBlock >= kSettle)
        {
            seconds[comparison][parity] += s;
            ++steps[comparison][parity];
        }
        ++k;
    }
    RuvoTeamPace::EnablePacing(true);
    auto mean = [&](int c, int p) { return seconds[c][p] / std::max(1u, steps[c][p]); };
    const double cells = double(kSize) * kSize;
    Report(state, threads, cells / mean(1, 0), run);
    state.counters["a_over_a"] = mean(0, 0) / mean(0, 1);
    state.counters["paced_over_even"] = mean(1, 0) / mean(1, 1);
}

// A realistic run: a hump near the south-west corner spreads for 60 minutes,
// reaching a growing fraction of the ocean. Argument 1: 1 leaves the water at
// rest alone, 0 computes every cell; the computing run goes first and the
// skipping one prints its speed-up against it.
void CornerSourceHour(benchmark::State& state)
{
    const int threads = static_cast<int>(state.range(0));
    const bool skip = state.range(1) != 0;
    static std::map<int, double> computingSeconds;
    Setup setup;
    setup.source = Source::Corner;
    setup.skipRest = skip;
    double seconds = 0.0;
    unsigned steps = 0;
    std::unique_ptr<Run> run;
    for (auto _ : state)
    {
        run = std::make_unique<Run>(setup, threads);
        if (!run->engine)
        {
            state.SkipWithError("Initialize failed");
            return;
        }
        const unsigned hour = static_cast<unsigned>(3600.0f / kDt);
        for (; run->step < hour; ++steps)
        {
            seconds += run->TimedStep();
        }
    }
    const double cells = double(kSize) * kSize;
    Report(state, threads, cells * steps / seconds, *run);
    state.counters["run_seconds"] = seconds / static_cast<double>(state.iterations());
    if (!skip)
    {
        computingSeconds[threads] = seconds / static_cast<double>(state.iterations());
    }
    else if (computingSeconds.count(threads) != 0)
    {
        state.counters["speedup_over_computing_every_cell"] =
            computingSeconds[threads] / (seconds / static_cast<double>(state.iterations()));
    }
}

// 300 steps: ten snapshots in the runs that write them.
BENCHMARK(Linear)
    ->ArgsProduct({{1, 8}, {0, 1, 2, 3, 4}})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(NonLinear)
    ->ArgsProduct({{1, 8}, {0, 1, 2, 3, 4}})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(NonLinearFrictionEverywhere)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LinearWithSnapshots)->Arg(1)->Arg(8)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NonLinearWithSnapshots)
    ->Arg(1)
    ->Arg(8)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(PacedRows)
    ->ArgsProduct({{8}, {0, 1}})
    ->Iterations(800)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CornerSourceHour)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();

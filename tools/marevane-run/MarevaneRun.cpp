// marevane-run: runs a project headless, from start to end, on one engine, and
// prints how fast it went. A developer tool for benchmarks and physics checks.
//
//   marevane-run PROJECT.marev [--engine cpu|legacy|gpu] [--threads N]
//
// It prints the engine's "init result" as soon as Initialize has returned,
// then a progress line every tenth of the run (simulated time, wall time so
// far, estimated time to go and clock time of the end). The last line is
// "cell-updates/s: N" (cells of all domains times the calls of Step, per
// second of the run loop). The exit status is 0 after a run, the engine's code when
// Initialize refused the run, the project reader's code when the project
// cannot be read, 64 for a bad command line, 65 for a project whose run
// does not end after it starts and 70 for a run that ended early on a
// failure (a file that cannot be written), which standard error names.
#include "RuvoError.h"
#include "RuvoHeader.h"
#include "RuvoProject.h"
#include "RuvoSimulatorCPUExports.h"
#include "RuvoSimulatorGPUExports.h"
#include "RuvoSimulatorMorvikExports.h"
#include "RuvoStopwatch.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int kUsageError = 64;
constexpr int kBadRunTimes = 65;
constexpr int kRunFailed = 70;

// The engines this driver can create.
struct EngineEntry
{
    const char* name;
    RuvoSimulatorType type;
    RuvoSimulatorI* (*create)(std::vector<RuvoDomain>*, std::vector<RuvoFaultInput>*);
    void (*destroy)(RuvoSimulatorI*);
};

const EngineEntry kEngines[] = {
    {"cpu", RuvoSimulatorType::CPU_Simulator, &CreateCPUSimulator, &DeleteCPUSimulator},
    {"legacy", RuvoSimulatorType::Legacy_Simulator, &CreateMorvikSimulator, &DeleteMorvikSimulator},
    {"gpu", RuvoSimulatorType::GPU_Simulator, &CreateCudaSimulator, &DeleteCudaSimulator},
};

const EngineEntry* FindEngine(const std::string& name)
{
    for (const EngineEntry& e : kEngines)
    {
        if (name == e.name)
        {
            return &e;
        }
    }
    return nullptr;
}

const EngineEntry* FindEngine(RuvoSimulatorType type)
{
    for (const EngineEntry& e : kEngines)
    {
        if (type == e.type)
        {
            return &e;
        }
    }
    return nullptr;
}

struct CommandLine
{
    std::string project;
    std::optional<std::string> engine;
    std::optional<int> threads;
};

void PrintUsage()
{
    std::fprintf(stderr, "usage: marevane-run PROJECT.marev [--engine cpu|legacy|gpu] [--threads N]\n");
}

bool ParseThreads(const char* text, int& threads)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 4096)
    {
        return false;
    }
    threads = static_cast<int>(value);
    return true;
}

std::optional<CommandLine> Parse(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--engine" && i + 1 < argc)
        {
            line.engine = argv[++i];
        }
        else if (arg == "--threads" && i + 1 < argc)
        {
            int threads = 0;
            if (!ParseThreads(argv[++i], threads))
            {
                return std::nullopt;
            }
            line.threads = threads;
        }
        else if (line.project.empty() && !arg.empty() && arg[0] != '-')
        {
            line.project = arg;
        }
        else
        {
            return std::nullopt;
        }
    }
    if (line.project.empty())
    {
        return std::nullopt;
    }
    return line;
}

// Seconds as h:mm:ss.
std::string ClockText(double seconds)
{
    const long long whole = static_cast<long long>(std::floor(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
    return text;
}

// The local clock time `fromNow` seconds from now, as HH:MM:SS.
std::string ClockTimeIn(double fromNow)
{
    const std::time_t end = std::time(nullptr) + static_cast<std::time_t>(fromNow);
    std::tm local{};
    localtime_r(&end, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// What the run reported; the run thread writes, the main thread waits.
struct RunRecord
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool finalized = false;
    std::string runError;
    int initResult = -1;
    unsigned maxStep = 0;
    // Calls of Step that the run loop reported: with the variable step a call
    // skips step numbers but still computes one step.
    unsigned long long reportedSteps = 0;
    double dt = 0.0;           // seconds
    double startSeconds = 0.0; // model time of step 0
    RuvoStopwatch sinceInit;
    double initSeconds = 0.0;
    double runSeconds = 0.0;
};

// Prints the run's progress on the console, a line every tenth of the run.
class ConsoleProgress : public RuvoProgressBarI
{
public:
    explicit ConsoleProgress(RunRecord& record_) : record(record_) {}

    ~ConsoleProgress() override
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.runSeconds = record.sinceInit.Stop();
        record.done = true;
        record.ended.notify_all();
    }

    void SetCurrent(unsigned step) override
    {
        ++record.reportedSteps;
        const unsigned tenth = record.maxStep >= 10 ? record.maxStep / 10 : 1;
        if (step % tenth != 0)
        {
            return;
        }
        const double elapsed = record.sinceInit.Stop();
        const double modelSeconds = record.startSeconds + step * record.dt;
        std::printf("step %u of %u: model time %s, %.1f s elapsed", step, record.maxStep,
                    ClockText(modelSeconds).c_str(), elapsed);
        if (step > 0)
        {
            const double toGo = elapsed * (record.maxStep - step) / step;
            std::printf(", about %.1f s to go (ends at %s)", toGo, ClockTimeIn(toGo).c_str());
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    void SetMaxStep(unsigned count) override
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.maxStep = count;
    }

    void Finalize() override
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.finalized = true;
    }

    void SetInitResult(unsigned code) override
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.initResult = static_cast<int>(code);
        record.initSeconds = loading.Stop();
        record.sinceInit = RuvoStopwatch();
        // Before the run, so that a long run shows at once that it started.
        std::printf("init result: %d (%s) after %.3f s\n", record.initResult,
                    RuvoUtility::GetErrorMessage(record.initResult), record.initSeconds);
        std::fflush(stdout);
    }

    void SetInitProcessString(const std::string& line) override { std::printf("%s\n", line.c_str()); }

    void SetRunError(const std::string& what) override
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.runError = what;
    }

private:
    RunRecord& record;
    RuvoStopwatch loading;
};

double CellCount(const std::vector<RuvoDomain>& domains)
{
    double cells = 0.0;
    for (const RuvoDomain& d : domains)
    {
        cells += double(d.gridProps.nx) * double(d.gridProps.ny);
    }
    return cells;
}

int Run(const EngineEntry& entry, std::vector<RuvoDomain>& domains, std::vector<RuvoFaultInput>& faults,
        const RuvoSimulationOptions& options)
{
    std::unique_ptr<RuvoSimulatorI, void (*)(RuvoSimulatorI*)> engine(entry.create(&domains, &faults),
                                                                      entry.destroy);
    if (!engine)
    {
        // Only the GPU engine's factory can fail: it needs device memory.
        std::fprintf(stderr, "the %s engine could not be created\n", entry.name);
        return GPU_Out_Of_Memory;
    }
    RunRecord record;
    record.dt = options.dt;
    record.startSeconds = 60.0 * static_cast<double>(options.start);
    engine->Start([&record] { return new ConsoleProgress(record); }, options);
    {
        std::unique_lock<std::mutex> lock(record.mutex);
        record.ended.wait(lock, [&record] { return record.done; });
    }
    engine->Stop();

    if (!RuvoUtility::IsRunnable(record.initResult))
    {
        return record.initResult > 0 ? record.initResult : 1;
    }
    if (!record.runError.empty())
    {
        std::fprintf(stderr, "the run ended early: %s\n", record.runError.c_str());
        return kRunFailed;
    }
    // The run loop's call for the step count + 1 is not reported. (A stride
    // may step over it: then the count has one call too many.)
    const double steps = double(record.reportedSteps) + (record.finalized ? 1.0 : 0.0);
    std::printf("engine: %s\n", entry.name);
    std::printf("steps: %.0f\n", steps);
    std::printf("wall seconds: %.3f\n", record.runSeconds);
    const double rate = record.runSeconds > 0.0 ? CellCount(domains) * steps / record.runSeconds : 0.0;
    std::printf("cell-updates/s: %.0f\n", rate);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::optional<CommandLine> line = Parse(argc, argv);
    if (!line)
    {
        PrintUsage();
        return kUsageError;
    }
    if (line->engine && FindEngine(*line->engine) == nullptr)
    {
        std::fprintf(stderr, "unknown engine %s\n", line->engine->c_str());
        PrintUsage();
        return kUsageError;
    }
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    RuvoSimulationOptions options = RuvoUtility::MakeDefaultOptions();
    const int read = RuvoUtility::ReadProject(domains, faults, options, line->project);
    if (read != OK)
    {
        std::fprintf(stderr, "%s: %s\n", line->project.c_str(), RuvoUtility::GetErrorMessage(read));
        return read;
    }
    if (line->threads)
    {
        options.threads = *line->threads;
    }
    // A run that does not end after it starts has no steps to take.
    if (!(options.end > options.start))
    {
        std::fprintf(stderr, "%s: the run ends at %g min, which is not after its start at %g min\n",
                     line->project.c_str(), static_cast<double>(options.end),
                     static_cast<double>(options.start));
        return kBadRunTimes;
    }
    const EngineEntry* entry = line->engine ? FindEngine(*line->engine) : FindEngine(options.simulator);
    if (entry == nullptr)
    {
        std::fprintf(stderr, "the project names an unknown engine\n");
        return kUsageError;
    }
    return Run(*entry, domains, faults, options);
}

#pragma once

// Whole runs of each engine on its own run thread, as the desktop program
// drives it; the water-level grids that a run hands to its live view are kept
// for the test.
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoHeader.h"
#include "RuvoProgressRecorder.h"
#include "RuvoSimulatorCPU.h"
#include "RuvoSimulatorGPU.h"
#include "RuvoSimulatorMorvik.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// An engine that runs whatever its step: for the tests that show what the
// stability check guards against.
template <class Engine> class UncheckedStep : public Engine
{
public:
    using Engine::Engine;

protected:
    int CheckStepLimits(const std::vector<RuvoStepLimit>&) const override { return OK; }
};

template <class Engine>
RuvoSimulatorI* MakeEngine(std::vector<RuvoDomain>* domains, std::vector<RuvoFaultInput>* faults,
                           bool checked)
{
    if (checked)
    {
        return new Engine(domains, faults);
    }
    return new UncheckedStep<Engine>(domains, faults);
}

struct EngineEntry
{
    const char* name;
    RuvoSimulatorI* (*create)(std::vector<RuvoDomain>*, std::vector<RuvoFaultInput>*, bool checked);
    // Model time of the first water-level grid, in units of the interval: the
    // second CPU engine writes none at the start.
    int firstLevelGrid;
};

inline const std::vector<EngineEntry>& AllEngines()
{
    static const std::vector<EngineEntry> engines = {
        {"cpu", &MakeEngine<RuvoSimulatorCPU>, 0},
        {"legacy", &MakeEngine<RuvoSimulatorMorvik>, 1},
        {"gpu", &MakeEngine<RuvoSimulatorGPU>, 0},
    };
    return engines;
}

inline std::string EngineName(const ::testing::TestParamInfo<EngineEntry>& info)
{
    return info.param.name;
}

// What one run reported and showed.
struct RunResult
{
    bool ended = false; // the run thread let go of its progress object in time
    int initResult = -1;
    bool finalized = false;
    unsigned lastStep = 0;
    std::vector<std::vector<float>> levels; // outer domain's water-level grids, in order
};

class EngineRun
{
public:
    EngineRun(const EngineEntry& entry, std::vector<RuvoDomain>& domains, std::vector<RuvoFaultInput>& faults,
              bool checked = true)
        : engine(entry.create(&domains, &faults, checked)), display(*this)
    {
    }

    RunResult Run(const RuvoSimulationOptions& options,
                  std::chrono::seconds timeout = std::chrono::seconds(400))
    {
        if (!engine)
        {
            ADD_FAILURE() << "the engine could not be created";
            return {};
        }
        engine->SetRealTimeDisplay(&display);
        auto progress = std::make_shared<RuvoProgressLog>();
        engine->Start(RuvoRecordProgress(progress), options);
        engine->Pause(false);
        if (!progress->WaitUntilDeleted(timeout))
        {
            ADD_FAILURE() << "the run did not end within " << timeout.count() << " s";
        }
        engine->Stop();
        std::lock_guard<std::mutex> lock(mutex);
        Report(*progress);
        return result;
    }

private:
    void Report(RuvoProgressLog& progress)
    {
        std::lock_guard<std::mutex> lock(progress.mutex);
        result.ended = progress.deleted;
        result.initResult = progress.initResult;
        result.finalized = progress.finalized;
        result.lastStep = progress.lastStep;
    }

    class LevelSink : public RuvoRealTimeDisplayI
    {
    public:
        explicit LevelSink(EngineRun& run_) : run(run_) {}
        void Display(int domainIndex, std::vector<float> values,
                     RuvoRenderOptions::RuvoOutputTypes type) override
        {
            if (domainIndex == 0 && type == RuvoRenderOptions::Eta)
            {
                std::lock_guard<std::mutex> lock(run.mutex);
                run.result.levels.push_back(std::move(values));
            }
        }

    private:
        EngineRun& run;
    };

    std::unique_ptr<RuvoSimulatorI> engine;
    LevelSink display;
    std::mutex mutex;
    RunResult result;
};

// Writes a text Surfer grid (the form every engine reads) of nx x ny nodes `step` degrees apart, the
// first at (xMin, yMin), and returns its path.
inline std::string WriteEngineGrid(const std::string& base, int nx, int ny, double xMin, double yMin,
                                   double step, const std::function<float(int, int)>& value)
{
    RuvoUtility::RuvoGridProps p;
    p.nx = static_cast<std::uint32_t>(nx);
    p.ny = static_cast<std::uint32_t>(ny);
    p.xMin = xMin;
    p.yMin = yMin;
    p.xMax = xMin + (nx - 1) * step;
    p.yMax = yMin + (ny - 1) * step;
    p.dx = step;
    p.dy = step;
    std::vector<float> values(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny));
    for (int y = 0; y < ny; ++y)
    {
        for (int x = 0; x < nx; ++x)
        {
            values[static_cast<std::size_t>(y) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(x)] =
                value(x, y);
        }
    }
    p.zMin = *std::min_element(values.begin(), values.end());
    p.zMax = *std::max_element(values.begin(), values.end());
    EXPECT_EQ(RuvoUtility::WriteGrid(values.data(), p, base, RuvoSaveFileType::GRD), 0) << base;
    return base + ".grd";
}

// One domain of `nx` x `ny` nodes `step` degrees apart from (xMin, yMin),
// with a hump of 1 m at the middle.
struct ProjectLayout
{
    int nx = 20;
    int ny = 16;
    double xMin = 140.0;
    double yMin = 30.0;
    double step = 0.01;
    std::function<float(int, int)> depth = [](int x, int) { return x > 17 ? -10.0f : 100.0f; };
    RuvoDomainEquationType equation = RuvoDomainEquationType::NL_Spherical;
};

// A small project in a temporary folder: by default one 20 x 16 spherical
// domain of 100 m water with land along its east edge.
struct SmallProject
{
    explicit SmallProject(const ProjectLayout& l = ProjectLayout())
    {
        const std::string bathy =
            WriteEngineGrid(folder.Path("bathy"), l.nx, l.ny, l.xMin, l.yMin, l.step, l.depth);
        const double cx = (l.nx - 1) / 2.0;
        const double cy = (l.ny - 1) / 2.0;
        const std::string hump = WriteEngineGrid(
            folder.Path("hump"), l.nx, l.ny, l.xMin, l.yMin, l.step,
            [&](int x, int y)
            { return static_cast<float>(std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / 8.0)); });
        domains.emplace_back(bathy);
        domains[0].SetEquation(l.equation);
        faults.push_back(RuvoFaultInput{hump, "", "", 0.0f});
        options = RuvoUtility::MakeDefaultOptions();
        options.dt = 1.0f;
        options.end = 0.1f;
        options.fileInterval = 0.0f;
        options.threads = 2;
    }

    std::string WriteText(const std::string& name, const std::string& text)
    {
        const std::string path = folder.Path(name);
        std::ofstream(path) << text;
        return path;
    }

    // Declared first: the folder is made before, and removed after, what is in it.
    RuvoTestFolder folder{"ruvo_engines_"};
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    RuvoSimulationOptions options;
};

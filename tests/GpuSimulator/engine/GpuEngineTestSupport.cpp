/*
 * Builds small tsunami projects on disk, runs an engine on them and reads the results back.
 * Functions of the cell indices are sampled into grids and written as binary files; domains and
 * sources then carry only the paths, so the files must exist before a run starts. NestedProject
 * combines these pieces into a parent and an optional child, RunToEnd drives one run to its end,
 * and LevelAt finds a snapshot beside the domain's bathymetry. The device settings are shared by
 * the whole process, so a test that changes them has to put them back.
 */
#include "GpuEngineTestSupport.h"

#include "HostCuda/RuvoHostControl.h"
#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoHeader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace GpuEngineTest
{
TempFolder::TempFolder() : folder("ruvo-gpu-engine-") {}

std::string TempFolder::Sub(const std::string& name) const
{
    std::filesystem::create_directories(folder.Path(name));
    return folder.Path(name) + "/";
}

// Leaves zMin and zMax unset, since they depend on the samples; WriteGrid fills them in.
RuvoUtility::RuvoGridProps PropsOf(const GridSpec& shape)
{
    RuvoUtility::RuvoGridProps p;
    p.nx = shape.nx;
    p.ny = shape.ny;
    p.xMin = shape.xMin;
    p.yMin = shape.yMin;
    p.xMax = shape.xMin + shape.nx * shape.step;
    p.yMax = shape.yMin + shape.ny * shape.step;
    p.dx = shape.step;
    p.dy = shape.step;
    return p;
}

std::vector<float> Sample(const GridSpec& shape, const CellFunction& f)
{
    std::vector<float> values(std::size_t(shape.nx) * shape.ny);
    for (std::uint32_t j = 0; j < shape.ny; ++j)
    {
        for (std::uint32_t i = 0; i < shape.nx; ++i)
        {
            // Row by row with i fastest: on a grid 40 wide, cell (3, 2) is value 2 * 40 + 3 = 83.
            // The cast keeps the product out of 32-bit arithmetic.
            values[std::size_t(j) * shape.nx + i] = f(int(i), int(j));
        }
    }
    return values;
}

std::string WriteGrid(const std::string& path, const GridSpec& shape, const CellFunction& f)
{
    const std::vector<float> values = Sample(shape, f);
    RuvoUtility::RuvoGridProps props = PropsOf(shape);
    // The grid needs at least one cell, because the minimum of an empty range cannot be
    // dereferenced.
    props.zMin = *std::min_element(values.begin(), values.end());
    props.zMax = *std::max_element(values.begin(), values.end());
    // A failed write marks the test as failed but does not stop it; the path is returned either
    // way.
    EXPECT_EQ(RuvoUtility::WriteGRDBinary(values.data(), props, path), OK) << path;
    return path;
}

RuvoDomain MakeDomain(const std::string& folder, const GridSpec& shape, const CellFunction& depth,
                      const std::string& gaugeLines)
{
    RuvoDomain d;
    d.equation = shape.equation;
    d.coriolis = false;
    d.depthThreshold = 50.0f;
    d.gridProps = PropsOf(shape);
    d.dxMeters = shape.dxMeters;
    d.dyMeters = shape.dxMeters;
    d.bathyFileName = "bathy.grd";
    d.bathyFolder = folder;
    // File names are appended directly, so folder must end with a separator, as the result of
    // TempFolder::Sub does.
    d.bathyPath = WriteGrid(folder + d.bathyFileName, shape, depth);
    if (!gaugeLines.empty())
    {
        d.gaugeFileName = "gauges.txt";
        d.gaugePath = folder + d.gaugeFileName;
        d.hasGauge = true;
        // The unnamed stream closes at the end of this statement, so the gauge file is complete
        // before the domain is returned.
        std::ofstream(d.gaugePath) << gaugeLines;
    }
    return d;
}

RuvoFaultInput MakeSource(const std::string& path, const GridSpec& shape, const CellFunction& eta, float time)
{
    RuvoFaultInput source;
    source.eta = WriteGrid(path, shape, eta);
    source.time = time;
    return source;
}

RuvoSimulationOptions BaseOptions(float dt, unsigned steps)
{
    RuvoSimulationOptions o = RuvoUtility::MakeDefaultOptions();
    o.simulator = RuvoSimulatorType::GPU_Simulator;
    o.saveType = RuvoSaveFileType::GRD_Binary;
    o.dt = dt;
    o.start = 0.0f;
    // The end time is in minutes: 30 steps of 2 s give 1.0.
    o.end = float(double(dt) * steps / 60.0);
    o.fileInterval = 0.0f;
    o.gaugeInterval = 1;
    o.frictionType = RuvoFrictionType::Constant;
    o.frictionConstant = 0.0f;
    o.outputFlux = false;
    o.outputVelocity = false;
    o.outputSquareFR = false;
    o.periodicInputOn = false;
    return o;
}

int RunToEnd(RuvoSimulatorI& engine, const RuvoSimulationOptions& options, std::shared_ptr<RunRecord> record)
{
    engine.Start(ProgressInto(record), options);
    // A refused run is never finalized, so a reported init result that is not runnable must also
    // end the wait.
    const bool ended = record->WaitFor(
        [](const RunRecord& r)
        {
            return r.finalized || !r.runError.empty() ||
                   (r.initResult >= 0 && !RuvoUtility::IsRunnable(r.initResult));
        },
        std::chrono::seconds(120));
    // Stop also follows a timeout. The mutex is taken only afterwards, so it is not held while the
    // run is being joined.
    engine.Stop();
    std::lock_guard<std::mutex> lock(record->mutex);
    return ended ? record->initResult : -1;
}

std::vector<float> ReadGridValues(const std::string& path, RuvoUtility::RuvoGridProps* props)
{
    std::vector<float> values;
    RuvoUtility::RuvoGridProps p;
    EXPECT_EQ(RuvoUtility::ReadGrid(values, p, path), OK) << path;
    if (props != nullptr)
    {
        *props = p;
    }
    return values;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
    {
        lines.push_back(line);
    }
    return lines;
}

bool FileExists(const std::string& path)
{
    return std::filesystem::is_regular_file(path);
}

float Gaussian(double dx, double dy, double sigma, double amplitude)
{
    return float(amplitude * std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)));
}

NestedProject::NestedProject(bool withChild, Size size)
{
    const bool small = size == Small;
    parentSpec.nx = small ? 20 : 40;
    parentSpec.ny = small ? 12 : 30;
    parentSpec.step = small ? 0.02 : 0.01;
    parentSpec.dxMeters = small ? 2000.0 : 1000.0;
    const int landColumns = small ? 2 : 3;
    const float slope = small ? 4.0f : 2.0f;
    domains.push_back(MakeDomain(
        temp.Sub("parent"), parentSpec,
        [=](int i, int) { return i < landColumns ? -5.0f : 20.0f + slope * float(i); },
        "P1 0.2 0.15\nP2 0.3 0.1\n"));
    // Both sizes describe nearly the same basin: the hump is centred at x = 0.2 with a sigma of
    // 0.03, as 3 cells of 0.01 or 1.5 cells of 0.02.
    const double ci = parentSpec.nx / 2.0;
    const double cj = parentSpec.ny / 2.0;
    const double sigma = small ? 1.5 : 3.0;
    faults.push_back(MakeSource(
        temp.Path() + "source.grd", parentSpec,
        [=](int i, int j) { return Gaussian(i - ci, j - cj, sigma, 2.0); }, 0.0f));
    if (withChild)
    {
        // Child cells are half the parent's, so halving the slope per column keeps the same slope
        // over distance.
        childSpec.nx = small ? 12 : 24;
        childSpec.ny = small ? 10 : 18;
        childSpec.step = small ? 0.01 : 0.005;
        childSpec.xMin = 0.1;
        childSpec.yMin = 0.08;
        childSpec.dxMeters = small ? 1000.0 : 500.0;
        domains.push_back(MakeDomain(
            temp.Sub("child"), childSpec, [=](int i, int) { return 30.0f + slope / 2.0f * float(i); },
            "C1 0.15 0.12\n"));
    }
}

std::string BinaryGrid(const std::string& base)
{
    return base + "_bin.grd";
}

std::vector<float> LevelAt(const RuvoDomain& domain, unsigned seconds)
{
    char number[16];
    // Seconds are padded to six digits: 60 gives "t000060_bin.grd".
    std::snprintf(number, sizeof number, "%06u", seconds);
    return ReadGridValues(BinaryGrid(domain.bathyFolder + "t" + number));
}

ScopedDeviceSettings::~ScopedDeviceSettings()
{
    Restore();
}

void ScopedDeviceSettings::SetBudget(std::size_t bytes)
{
    // Reads the current settings first, so changing one value keeps the other.
    RuvoHost::DeviceSettings settings = RuvoHost::GetDeviceSettings();
    settings.memoryBudget = bytes;
    RuvoHost::SetDeviceSettings(settings);
}

void ScopedDeviceSettings::SetHostThreads(unsigned threads)
{
    RuvoHost::DeviceSettings settings = RuvoHost::GetDeviceSettings();
    settings.hostThreads = threads;
    RuvoHost::SetDeviceSettings(settings);
}

void ScopedDeviceSettings::Restore()
{
    // Returns to the defaults, not to the values in force before the scope, so an inner scope that
    // ends also resets what an outer one has set.
    RuvoHost::SetDeviceSettings(RuvoHost::DeviceSettings{});
}
} // namespace GpuEngineTest

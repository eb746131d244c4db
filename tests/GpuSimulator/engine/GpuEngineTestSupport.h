#pragma once

// Small projects for the GPU engine, written into a temporary folder, and a
// progress sink that lets a test wait for a run with a timeout.

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoGridProps.h"
#include "RuvoProgressRecorder.h"
#include "RuvoSimulationOptions.h"
#include "RuvoSimulatorI.h"
#include "RuvoTestFolder.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace GpuEngineTest
{
// A folder under the test temporary directory, removed with its contents.
class TempFolder
{
public:
    TempFolder();

    // A subfolder, created, with its trailing separator.
    std::string Sub(const std::string& name) const;
    const std::string& Path() const { return folder.Dir(); }

private:
    RuvoTestFolder folder;
};

// A domain's grid: nodes at xMin + i * step, yMin + j * step (step in the
// grid's units), metric cell size dxMeters for the Cartesian scheme.
struct GridSpec
{
    std::uint32_t nx = 40;
    std::uint32_t ny = 30;
    double xMin = 0.0;
    double yMin = 0.0;
    double step = 0.01;
    double dxMeters = 1000.0;
    RuvoDomainEquationType equation = RuvoDomainEquationType::NL_Cartesian;
};

using CellFunction = std::function<float(int, int)>;

RuvoUtility::RuvoGridProps PropsOf(const GridSpec& shape);
std::vector<float> Sample(const GridSpec& shape, const CellFunction& f);
// Writes a Surfer binary grid; returns its path.
std::string WriteGrid(const std::string& path, const GridSpec& shape, const CellFunction& f);

// A domain whose bathymetry (H, positive below sea level) is written to
// folder + "bathy.grd", with an optional gauge file of "name x y" lines.
RuvoDomain MakeDomain(const std::string& folder, const GridSpec& shape, const CellFunction& depth,
                      const std::string& gaugeLines = "");

// A water-level source on domain 0's grid.
RuvoFaultInput MakeSource(const std::string& path, const GridSpec& shape, const CellFunction& eta,
                          float time);

// The defaults with constant friction 0, no snapshots, gauges every step.
RuvoSimulationOptions BaseOptions(float dt, unsigned steps);

// Records what the run loop reports and lets a test wait for it.
using RunRecord = RuvoProgressLog;

inline RuvoProgressFactory ProgressInto(std::shared_ptr<RunRecord> record)
{
    return RuvoRecordProgress(std::move(record));
}

// Starts a run and waits for its end (completed, failed, or refused at
// initialisation), then joins it with Stop. Returns the init result, or -1 on
// a timeout.
int RunToEnd(RuvoSimulatorI& engine, const RuvoSimulationOptions& options,
             std::shared_ptr<RunRecord> record = std::make_shared<RunRecord>());

std::vector<float> ReadGridValues(const std::string& path, RuvoUtility::RuvoGridProps* props = nullptr);
std::vector<std::string> ReadLines(const std::string& path);
bool FileExists(const std::string& path);

float Gaussian(double dx, double dy, double sigma, double amplitude);

// A parent basin with a hump over the sea, gauges P1 and P2, land in its
// western columns, and a nested child of finer cells with gauge C1. The small
// form has fewer cells, for the threaded tests that also run under
// ThreadSanitizer.
struct NestedProject
{
    enum Size
    {
        Full,
        Small,
    };

    explicit NestedProject(bool withChild = true, Size size = Full);

    TempFolder temp;
    GridSpec parentSpec;
    GridSpec childSpec;
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
};

std::string BinaryGrid(const std::string& base);
// The water-level snapshot of a domain at model second `seconds`.
std::vector<float> LevelAt(const RuvoDomain& domain, unsigned seconds);

// Sets the emulated device's memory budget; the destructor restores the defaults.
class ScopedDeviceSettings
{
public:
    ScopedDeviceSettings() = default;
    ~ScopedDeviceSettings();
    ScopedDeviceSettings(const ScopedDeviceSettings&) = delete;
    ScopedDeviceSettings& operator=(const ScopedDeviceSettings&) = delete;
    static void SetBudget(std::size_t bytes);
    static void SetHostThreads(unsigned threads);
    static void Restore();
};
} // namespace GpuEngineTest

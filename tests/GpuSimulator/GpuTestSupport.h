#pragma once

#include "CudaGrid.h"
#include "HostCuda/RuvoHostControl.h"
#include "RuvoGridProps.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace GpuTest
{
// A host grid read with the clamping of the device textures: indices beyond
// the grid take the border cell.
struct HostGrid
{
    std::uint32_t nx = 0;
    std::uint32_t ny = 0;
    std::vector<float> values;

    HostGrid() = default;
    HostGrid(std::uint32_t columns, std::uint32_t rows, float fill = 0.0f);
    HostGrid(std::uint32_t columns, std::uint32_t rows, const std::function<float(int, int)>& f);

    float operator()(int i, int j) const;
    float& Cell(int i, int j)
    {
        return values[static_cast<std::size_t>(j) * nx + static_cast<std::size_t>(i)];
    }
    const float* Data() const { return values.data(); }
};

CudaGrid Upload(const HostGrid& grid);
HostGrid Download(const CudaGrid& grid);

// A grid header with steps of one unit (or dx), lower corner (x0, y0).
RuvoUtility::RuvoGridProps Props(std::uint32_t nx, std::uint32_t ny, double dx = 1.0, double x0 = 0.0,
                                 double y0 = 0.0);

// Restores the emulated device's defaults when a test leaves.
class DeviceSettingsGuard
{
public:
    DeviceSettingsGuard();
    ~DeviceSettingsGuard();
    DeviceSettingsGuard(const DeviceSettingsGuard&) = delete;
    DeviceSettingsGuard& operator=(const DeviceSettingsGuard&) = delete;
};

// A smooth field of pseudo-random wiggles, the same in every run.
float Wiggle(int i, int j, float amplitude, int seed);
} // namespace GpuTest

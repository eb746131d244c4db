#include "GpuTestSupport.h"

#include "RuvoCudaCompat.h"

#include <algorithm>
#include <cmath>

namespace GpuTest
{
HostGrid::HostGrid(std::uint32_t columns, std::uint32_t rows, float fill)
    : nx(columns), ny(rows), values(static_cast<std::size_t>(columns) * rows, fill)
{
}

HostGrid::HostGrid(std::uint32_t columns, std::uint32_t rows, const std::function<float(int, int)>& f)
    : HostGrid(columns, rows)
{
    for (int j = 0; j < static_cast<int>(rows); ++j)
    {
        for (int i = 0; i < static_cast<int>(columns); ++i)
        {
            Cell(i, j) = f(i, j);
        }
    }
}

float HostGrid::operator()(int i, int j) const
{
    const int ci = std::clamp(i, 0, static_cast<int>(nx) - 1);
    const int cj = std::clamp(j, 0, static_cast<int>(ny) - 1);
    return values[static_cast<std::size_t>(cj) * nx + static_cast<std::size_t>(ci)];
}

CudaGrid Upload(const HostGrid& grid)
{
    return CudaGrid(CudaGridKind::Float, grid.nx, grid.ny, grid.Data());
}

HostGrid Download(const CudaGrid& grid)
{
    HostGrid host(grid.Width(), grid.Height());
    grid.DownloadAsync(host.values.data(), nullptr);
    return host;
}

RuvoUtility::RuvoGridProps Props(std::uint32_t nx, std::uint32_t ny, double dx, double x0, double y0)
{
    RuvoUtility::RuvoGridProps p;
    p.nx = nx;
    p.ny = ny;
    p.dx = dx;
    p.dy = dx;
    p.xMin = x0;
    p.yMin = y0;
    p.xMax = x0 + dx * nx;
    p.yMax = y0 + dx * ny;
    return p;
}

DeviceSettingsGuard::DeviceSettingsGuard()
{
    RuvoHost::SetDeviceSettings(RuvoHost::DeviceSettings{});
    RuvoHost::ClearStickyError();
}

DeviceSettingsGuard::~DeviceSettingsGuard()
{
    RuvoHost::SetDeviceSettings(RuvoHost::DeviceSettings{});
    RuvoHost::SetFilterWeights(RuvoHost::FilterWeights::Exact);
    RuvoHost::ClearStickyError();
    static_cast<void>(cudaGetLastError());
}

float Wiggle(int i, int j, float amplitude, int seed)
{
    const double s = seed * 0.7;
    return amplitude * static_cast<float>(std::sin(0.37 * i + s) * std::cos(0.23 * j - s) +
                                          0.5 * std::sin(0.11 * (i + 2 * j) + 3 * s));
}
} // namespace GpuTest

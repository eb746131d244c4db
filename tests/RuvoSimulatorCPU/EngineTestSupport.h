#pragma once

#include "CpuTestSupport.h"
#include "RuvoGridFiles.h"
#include "RuvoSimulatorCPU.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// Writes a binary Surfer grid of nx x ny nodes, the lowest at (xMin, yMin)
// degrees, `step` degrees apart, and returns its path.
inline std::string WriteTestGrid(const std::string& folder, const std::string& name, int nx, int ny,
                                 const std::function<float(int, int)>& value, double xMin = 140.0,
                                 double yMin = 30.0, double step = 0.01)
{
    RuvoUtility::RuvoGridProps p;
    p.nx = static_cast<std::uint32_t>(nx);
    p.ny = static_cast<std::uint32_t>(ny);
    p.xMin = xMin;
    p.yMin = yMin;
    p.xMax = xMin + nx * step;
    p.yMax = yMin + ny * step;
    p.dx = step;
    p.dy = step;
    std::vector<float> values(std::size_t(nx) * ny);
    for (int y = 0; y < ny; ++y)
    {
        for (int x = 0; x < nx; ++x)
        {
            values[std::size_t(y) * nx + x] = value(x, y);
        }
    }
    p.zMin = *std::min_element(values.begin(), values.end());
    p.zMax = *std::max_element(values.begin(), values.end());
    const std::string base = folder + name;
    EXPECT_EQ(RuvoUtility::WriteGrid(values.data(), p, base, RuvoSaveFileType::GRD_Binary), 0) << base;
    return base + "_bin.grd";
}

inline std::string WriteTextFile(const std::string& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder + name;
    std::ofstream(path) << text;
    return path;
}

// The engine, driven on the test's own thread: the tests set the run
// settings that Start would copy.
class DirectEngine : public RuvoSimulatorCPU
{
public:
    using RuvoSimulatorCPU::RuvoSimulatorCPU;
    void SetRunOptions(const RuvoSimulationOptions& o) { options = o; }
};

// A small spherical project in a temporary folder: one 20 x 16 domain of
// 100 m water (a strip of land in the east) and a hump source at time 0.
struct TestProject
{
    TestProject() : folder(tempFolder.Dir())
    {
        bathymetry =
            WriteTestGrid(folder, "bathy", 20, 16, [](int x, int) { return x > 17 ? -10.0f : 100.0f; });
        hump = WriteTestGrid(folder, "hump", 20, 16,
                             [](int x, int y) { return Gaussian(x - 8.0, y - 8.0, 2.0, 1.0); });
        domains.emplace_back(bathymetry);
        faults.push_back(RuvoFaultInput{hump, "", "", 0.0f});
        options = RuvoUtility::MakeDefaultOptions();
        options.dt = 1.0f;
        options.end = 1.0f;
        options.fileInterval = 0.0f;
        options.threads = 2;
    }

    // Declared first: the folder is made before, and removed after, what is in it.
    RuvoTestFolder tempFolder{"ruvo_cpu_"};
    std::string folder;
    std::string bathymetry;
    std::string hump;
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> faults;
    RuvoSimulationOptions options;
};

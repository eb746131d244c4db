#pragma once

#include "RuvoMorvikDomain.h"
#include "RuvoMorvikNumerics.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A fresh folder per test under the test framework's temporary folder.
class MorvikTempDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tempFolder.emplace("morvik-");
        ASSERT_TRUE(tempFolder->Made());
        folder = tempFolder->Dir();
    }
    void TearDown() override { tempFolder.reset(); }

    std::string Path(const std::string& name) const { return folder + name; }

    std::string WriteFile(const std::string& name, const std::string& text) const
    {
        return tempFolder->WriteFile(name, text);
    }

    static std::string ReadFile(const std::string& path) { return RuvoTestFolder::ReadFile(path); }

    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

    // A NetCDF file made from CDL by ncgen.
    std::string MakeNetCDF(const std::string& name, const std::string& cdl) const
    {
        const std::string cdlPath = WriteFile(name + ".cdl", cdl);
        const std::string ncPath = Path(name + ".nc");
        const std::string command = std::string(RUVO_NCGEN) + " -o '" + ncPath + "' '" + cdlPath + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ncPath;
    }

    std::optional<RuvoTestFolder> tempFolder;
    std::string folder;
};

// A Surfer text grid of nx x ny values v(i, j), i and j from 1.
inline std::string SurferText(int nx, int ny, double xMin, double xMax, double yMin, double yMax,
                              const std::function<double(int, int)>& v)
{
    std::ostringstream s;
    s << "DSAA\n"
      << nx << " " << ny << "\n"
      << xMin << " " << xMax << "\n"
      << yMin << " " << yMax << "\n0 1\n";
    for (int j = 1; j <= ny; ++j)
    {
        for (int i = 1; i <= nx; ++i)
        {
            s << v(i, j) << (i == nx ? "\n" : " ");
        }
    }
    return s.str();
}

// A record built in memory, as Initialize leaves it, for the numerics.
struct MorvikRecordSpec
{
    int nx = 20;
    int ny = 20;
    int equation = 0;
    double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
    float friction = 0.0f;
    int coriolis = 0;
    int linearDepth = 0;
    double dt = 1.0;
    std::function<float(int, int)> depth = [](int, int) { return 10.0f; };
};

inline void MakeRecord(const MorvikRecordSpec& shape, RuvoMorvikDomain& d)
{
    d.equation = shape.equation;
    d.linear = (shape.equation == 1 || shape.equation == 3) ? 1 : 0;
    d.linearDepth = d.linear ? shape.linearDepth : 0;
    d.coriolis = shape.coriolis;
    d.nx = shape.nx;
    d.ny = shape.ny;
    d.xMin = shape.xMin;
    d.xMax = shape.xMax;
    d.yMin = shape.yMin;
    d.yMax = shape.yMax;
    ASSERT_EQ(d.AllocateGrids(2), 0);
    for (int i = 1; i <= d.nx; ++i)
    {
        for (int j = 1; j <= d.ny; ++j)
        {
            d.depth[i][j] = shape.depth(i, j);
        }
    }
    d.FillDerivedGrids(shape.friction);
    if (d.IsSpherical())
    {
        RuvoMorvik::ComputeSphericalCoefficients(RuvoMorvik::CellArcMinutes(d), shape.dt, d);
    }
}

// Sets a water level everywhere it is wet, both levels, with the matching
// total depth.
inline void SetLevel(RuvoMorvikDomain& d, const std::function<float(int, int)>& eta)
{
    for (int i = 1; i <= d.nx; ++i)
    {
        for (int j = 1; j <= d.ny; ++j)
        {
            if (d.depth[i][j] <= 0.0f)
            {
                continue;
            }
            const float e = eta(i, j);
            for (int k = 0; k < 2; ++k)
            {
                d.eta[k][i][j] = e;
                d.totalDepth[k][i][j] = e + d.depth[i][j];
            }
        }
    }
}

// Two threads: the small grids of the tests gain nothing from more, and a
// busy machine makes a large team wait at every region.
inline RuvoMorvik::StepParams MakeParams(float dt, float dtOverDx, int threads = 2)
{
    RuvoMorvik::StepParams p;
    p.dt = dt;
    p.dtOverDx = dtOverDx;
    p.threads = threads;
    p.flowDepthLimit = 0.0001f;
    p.velocityLimit = 20.0f;
    p.wallDepthLimit = -40.0f;
    return p;
}

// One full step of a record: mass, momentum and the level copy.
inline float StepRecord(RuvoMorvikDomain& d, RuvoMorvik::StepParams p, int step)
{
    p.timeMinutes = step * p.dt / 60.0;
    p.timeSeconds = static_cast<int>(step * p.dt);
    const float report = RuvoMorvik::UpdateDomain(d, p);
    RuvoMorvik::CopyNextToCurrent(d, p.threads);
    return report;
}

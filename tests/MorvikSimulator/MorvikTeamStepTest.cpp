// The fused step of one domain against the plain phases, and the sharing of
// columns among a team that the fused step's edges rely on.
#include "MorvikTestSupport.h"

#include "RuvoMorvikNumerics.h"
#include "RuvoMorvikTeam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using D = RuvoMorvikDomain;

// Every grid that a step writes, by name.
std::vector<std::pair<const char*, const RuvoMorvikGrid*>> StateOf(const D& d)
{
    return {{"eta0", &d.eta[0]},
            {"eta1", &d.eta[1]},
            {"fluxM0", &d.fluxM[0]},
            {"fluxM1", &d.fluxM[1]},
            {"fluxN0", &d.fluxN[0]},
            {"fluxN1", &d.fluxN[1]},
            {"total0", &d.totalDepth[0]},
            {"total1", &d.totalDepth[1]},
            {"depthM", &d.depthM},
            {"depthN", &d.depthN},
            {"faceDepthM", &d.faceDepthM},
            {"faceDepthN", &d.faceDepthN},
            {"etaMax", &d.etaMax},
            {"etaMin", &d.etaMin},
            {"firstWaveTime", &d.firstWaveTime},
            {"curMax", &d.curMax},
            {"flowDepthMax", &d.flowDepthMax},
            {"froudeMax", &d.froudeMax},
            {"momentumFluxMax", &d.momentumFluxMax},
            {"disFluxAngle", &d.disFluxAngle}};
}

// The first cell, margins included, where two records differ; empty if none.
std::string FirstDifference(const D& a, const D& b)
{
    const auto gridsA = StateOf(a);
    const auto gridsB = StateOf(b);
    for (std::size_t g = 0; g < gridsA.size(); ++g)
    {
        for (int i = 0; i <= a.nx + 2; ++i)
        {
            for (int j = 0; j <= a.ny + 2; ++j)
            {
                const float x = (*gridsA[g].second)[i][j];
                const float y = (*gridsB[g].second)[i][j];
                if (std::memcmp(&x, &y, sizeof x) != 0)
                {
                    return std::string(gridsA[g].first) + " [" + std::to_string(i) + "][" +
                           std::to_string(j) + "] " + std::to_string(x) + " vs " + std::to_string(y);
                }
            }
        }
    }
    return {};
}

// A sea that shoals onto land in the east, with a dry island, under a hump
// near the west edge: wet, dry, flooding and radiating cells.
void MakeSea(int equation, int nx, int ny, D& d)
{
    MorvikRecordSpec shape;
    shape.nx = nx;
    shape.ny = ny;
    shape.equation = equation;
    shape.friction = 0.025f;
    shape.coriolis = equation >= 2 ? 1 : 0;
    shape.linearDepth = 20;
    shape.xMin = 140.0;
    shape.xMax = 140.0 + (nx - 1) / 60.0;
    shape.yMin = 30.0;
    shape.yMax = 30.0 + (ny - 1) / 60.0;
    shape.dt = 2.0;
    shape.depth = [](int i, int j)
    {
        if ((i - 8) * (i - 8) + (j - 12) * (j - 12) < 5)
        {
            return -1.0f;
        }
        return i > 13 ? 40.0f - (i - 13) * 12.0f : 40.0f;
    };
    MakeRecord(shape, d);
    SetLevel(d, [](int i, int j)
             { return static_cast<float>(1.5 * std::exp(-((i - 4) * (i - 4) + (j - 9) * (j - 9)) / 6.0)); });
}

struct FormCase
{
    const char* name;
    int equation;
    float dtOverDx;
};
} // namespace

TEST(MorvikTeamStep, FusedStepGivesThePlainPhasesBits)
{
    const FormCase forms[] = {{"non-linear Cartesian", 0, 0.05f},
                              {"linear Cartesian", 1, 0.05f},
                              {"non-linear spherical", 2, 0.0f},
                              {"linear spherical", 3, 0.0f}};
    // 18 columns: the last column of the flux range opens a chunk of its own
    // at three members and must be taken by the member before it. A domain
    // of 5 columns is too narrow for the edges to be done apart.
    const int sizes[][2] = {{18, 21}, {5, 7}};
    for (const auto& size : sizes)
    {
        for (const FormCase& form : forms)
        {
            SCOPED_TRACE(std::string(form.name) + ", " + std::to_string(size[0]) + " columns");
            D plain;
            D fused;
            MakeSea(form.equation, size[0], size[1], plain);
            MakeSea(form.equation, size[0], size[1], fused);
            for (int step = 0; step < 15; ++step)
            {
                SCOPED_TRACE(step);
                RuvoMorvik::StepParams p = MakeParams(2.0f, form.dtOverDx, 1);
                p.flowDepthLimit = 0.01f;
                p.timeMinutes = step * 2.0 / 60.0;
                p.timeSeconds = step * 2;
                const float plainReport = StepRecord(plain, p, step);
                p.threads = 3;
                const float fusedReport = RuvoMorvik::AdvanceDomain(fused, p);
                EXPECT_EQ(plainReport, fusedReport);
                const std::string difference = FirstDifference(plain, fused);
                ASSERT_TRUE(difference.empty()) << difference;
            }
        }
    }
}

TEST(MorvikTeamStep, ColumnsAreSharedOnceEachWithTheLastBesideItsNeighbour)
{
    for (int size = 1; size <= 5; ++size)
    {
        for (int first : {1, 2, 3})
        {
            for (int last = first; last <= first + 40; ++last)
            {
                SCOPED_TRACE(std::to_string(size) + " members, columns " + std::to_string(first) + ".." +
                             std::to_string(last));
                // Members that ask one after another: the first takes every chunk,
                // and the order and the pair still hold.
                RuvoMorvik::RuvoMorvikTeam::Shared shared;
                std::map<int, int> owner;
                for (int rank = 0; rank < size; ++rank)
                {
                    RuvoMorvik::RuvoMorvikTeam member(shared, rank, size);
                    int previous = first - 1;
                    member.ForColumns(first, last,
                                      [&](int i)
                                      {
                                          EXPECT_GT(i, previous);
                                          previous = i;
                                          EXPECT_TRUE(owner.emplace(i, rank).second) << "column " << i;
                                      });
                }
                ASSERT_EQ(owner.size(), static_cast<std::size_t>(last - first + 1));
                if (last > first)
                {
                    EXPECT_EQ(owner[last], owner[last - 1]);
                }
            }
        }
    }
}

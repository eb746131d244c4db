// Whole short runs of the second CPU engine, every grid of every record
// folded into one checksum and compared with the checksum that the plain
// scalar code made: a change meant only for speed must leave every bit of
// the state and of the run's extremes as it was, at any thread count.
#include "MorvikNestedProject.h"
#include "MorvikTestSupport.h"

#include "RuvoError.h"
#include "RuvoMorvikRun.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using D = RuvoMorvikDomain;

// FNV-1a over the bit patterns of the cells 0..nx+2 x 0..ny+2 of a grid.
void Fold(std::uint64_t& hash, const RuvoMorvikGrid& grid, int nx, int ny)
{
    for (int i = 0; i <= nx + 2; ++i)
    {
        for (int j = 0; j <= ny + 2; ++j)
        {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &grid[i][j], sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                hash = (hash ^ ((bits >> (8 * b)) & 0xffu)) * 0x100000001b3ull;
            }
        }
    }
}

// The state, the face depths and every extreme of the run; the solver's own
// work grids are left out, as no result is read from them.
std::uint64_t Checksum(const RuvoMorvikRun& run)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const D& d : run.records)
    {
        for (const RuvoMorvikGrid* g : {&d.eta[0],
                                        &d.eta[1],
                                        &d.fluxM[0],
                                        &d.fluxM[1],
                                        &d.fluxN[0],
                                        &d.fluxN[1],
                                        &d.totalDepth[0],
                                        &d.totalDepth[1],
                                        &d.depthM,
                                        &d.depthN,
                                        &d.rouse,
                                        &d.etaMax,
                                        &d.etaMin,
                                        &d.maxWaveTime,
                                        &d.firstWaveTime,
                                        &d.curMaxDepth,
                                        &d.curMaxTime,
                                        &d.disFluxMax,
                                        &d.nMax,
                                        &d.mMax,
                                        &d.curMaxAngle,
                                        &d.curMax,
                                        &d.flowDepthMax,
                                        &d.froudeMax,
                                        &d.froude2Max,
                                        &d.dragMax,
                                        &d.disFluxAngle,
                                        &d.froude2U,
                                        &d.froude2V,
                                        &d.momentumFluxMax,
                                        &d.curAtFroude2Max,
                                        &d.depthAtFroude2Max,
                                        &d.timeAtFroude2Max})
        {
            Fold(hash, *g, d.nx, d.ny);
        }
        std::uint32_t report = 0;
        std::memcpy(&report, &d.stepReport, sizeof report);
        hash = (hash ^ report) * 0x100000001b3ull;
    }
    return hash;
}

struct PinnedCase
{
    const char* name;
    RuvoDomainEquationType equation;
    int levels;
    bool coriolis;
    bool sediment;
    bool varDt;
    std::uint64_t checksum;
};

// A 2 m hump on a 120 m sea that shoals onto a beach and land in the outer
// domain's east, with an island in the middle domain, friction on: wet, dry,
// flooding and coastal cells in every level.
float Depth(int level, int i, int j)
{
    if (level == 1 && (i - 16) * (i - 16) + (j - 16) * (j - 16) < 12)
    {
        return -2.0f;
    }
    if (level > 0)
    {
        return 120.0f;
    }
    return i > 24 ? 120.0f - (i - 24) * 30.0f : 120.0f;
}

double Hump(int i, int j)
{
    return 2.0 * std::exp(-((i - 19.0) * (i - 19.0) + (j - 14.0) * (j - 14.0)) / 8.0);
}

std::uint64_t RunCase(const std::string& folder, const PinnedCase& c, int threads)
{
    MorvikNestedProject project(folder, Depth, Hump, "G1 0.2 0.2\nG2 0.3 0.25\n");
    project.domains.resize(static_cast<std::size_t>(c.levels));
    for (RuvoDomain& d : project.domains)
    {
        d.equation = c.equation;
        d.coriolis = c.coriolis;
        d.depthThreshold = 60.0f;
    }
    RuvoSimulationOptions& o = project.options;
    o.threads = threads;
    o.dt = 10.0f;
    o.frictionConstant = 0.025f;
    o.varDt = c.varDt;
    o.fileInterval = 0.0f;
    o.gaugeInterval = 0;
    if (c.sediment)
    {
        o.sedimentAnalysisOn = true;
        o.sedimentFile = folder + "sediment.grd";
        std::ofstream(o.sedimentFile) << SurferText(MorvikNestedProject::kSize, MorvikNestedProject::kSize, 0,
                                                    1, 0, 1, [](int i, int j) { return 0.01 * (i + j); });
    }
    RuvoMorvikRun run;
    EXPECT_EQ(run.Initialize(o, &project.domains, &project.faults), OK);
    constexpr unsigned kLast = 24;
    run.lastStep = kLast;
    for (unsigned step = 0; step <= kLast;)
    {
        unsigned stride = 0;
        run.Step(o, step, &stride);
        step += stride;
    }
    const std::uint64_t hash = Checksum(run);
    run.records.clear();
    return hash;
}

class MorvikPinnedResults : public MorvikTempDir
{
};
} // namespace

TEST_F(MorvikPinnedResults, WholeRunsKeepEveryBit)
{
    const PinnedCase cases[] = {
        {"non-linear spherical, nested, Coriolis", RuvoDomainEquationType::NL_Spherical, 3, true, true, false,
         0x4a894a8c2d8dfe56ull},
        {"linear spherical, nested, variable step", RuvoDomainEquationType::L_Spherical, 3, true, false, true,
         0x3056e7fa68e45c83ull},
        {"non-linear Cartesian, nested", RuvoDomainEquationType::NL_Cartesian, 3, false, true, false,
         0xb29868ac3143407eull},
        {"linear Cartesian, one domain", RuvoDomainEquationType::L_Cartesian, 1, false, false, false,
         0x6a376e825750ad9cull},
    };
    // Every instruction set that this processor has gives the same bits;
    // the widest, which runs, is also checked at two thread counts.
    struct KernelRun
    {
        const char* name;
        RuvoMorvik::KernelPath path;
        std::vector<int> threads;
    };
    const KernelRun paths[] = {{"SSE2", RuvoMorvik::KernelPath::Baseline, {2}},
                               {"AVX2", RuvoMorvik::KernelPath::Avx2, {2}},
                               {"AVX-512", RuvoMorvik::KernelPath::Avx512, {1, 3}}};
    // The checksums were made where the C library's power and arc tangent
    // take their fused multiply-add builds, which may round a rare value
    // differently from the others; without them, the paths are still held
    // to one another.
    const bool pinnedLibrary = __builtin_cpu_supports("fma");
    std::vector<std::uint64_t> firstPath;
    int n = 0;
    for (const KernelRun& path : paths)
    {
        if (!RuvoMorvik::UseKernelPath(path.path))
        {
            std::printf("%s: not on this processor\n", path.name);
            continue;
        }
        SCOPED_TRACE(path.name);
        std::size_t caseIndex = 0;
        for (const PinnedCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::size_t index = caseIndex++;
            for (int threads : path.threads)
            {
                SCOPED_TRACE(threads);
                const std::string sub = Path("case" + std::to_string(n++) + "/");
                std::filesystem::create_directories(sub);
                const std::uint64_t hash = RunCase(sub, c, threads);
                if (firstPath.size() == index)
                {
                    firstPath.push_back(hash);
                }
                EXPECT_EQ(hash, firstPath[index]) << "0x" << std::hex << hash;
                if (pinnedLibrary)
                {
                    EXPECT_EQ(hash, c.checksum) << "0x" << std::hex << hash;
                }
            }
        }
    }
}

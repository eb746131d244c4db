#pragma once

#include "RuvoDomainSimulator.h"
#include "RuvoHeader.h"
#include "RuvoOutputSchedule.h"
#include "RuvoStepRegion.h"

#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// A domain laid out by hand as a grid file holds it: nodes at xMin + x * step,
// yMin + y * step, the last on the header's xMax and yMax, whose steps are
// extent / count as the readers set them. Cartesian domains take dxMeters as
// their metric cell size; spherical ones derive it from the bounds in degrees.
struct TestGrid
{
    int nx = 11;
    int ny = 11;
    double xMin = 0.0;
    double yMin = 0.0;
    double step = 1000.0;
    RuvoDomainEquationType equation = RuvoDomainEquationType::L_Cartesian;
    double dxMeters = 1000.0;
    bool coriolis = false;
    float depthThreshold = 0.0f;
};

inline RuvoDomain MakeTestDomain(const TestGrid& g, const std::string& folder = "")
{
    RuvoDomain d;
    d.equation = g.equation;
    d.coriolis = g.coriolis;
    d.depthThreshold = g.depthThreshold;
    RuvoUtility::RuvoGridProps& p = d.gridProps;
    p.nx = static_cast<std::uint32_t>(g.nx);
    p.ny = static_cast<std::uint32_t>(g.ny);
    p.xMin = g.xMin;
    p.yMin = g.yMin;
    p.xMax = g.xMin + (g.nx - 1) * g.step;
    p.yMax = g.yMin + (g.ny - 1) * g.step;
    p.dx = (p.xMax - p.xMin) / g.nx;
    p.dy = (p.yMax - p.yMin) / g.ny;
    d.dxMeters = g.dxMeters;
    d.dyMeters = g.dxMeters;
    d.bathyFolder = folder;
    return d;
}

// Options of the scheme tests: the defaults, without snapshots and without
// friction unless a test asks for them.
inline RuvoSimulationOptions SchemeOptions(float dt)
{
    RuvoSimulationOptions o = RuvoUtility::MakeDefaultOptions();
    o.dt = dt;
    o.fileInterval = 0.0f;
    o.frictionConstant = 0.0f;
    return o;
}

// Keeps every snapshot in memory.
class CollectingSink : public RuvoSnapshotSink
{
public:
    void Save(RuvoSnapshot snapshot) override
    {
        snapshot.ComputeRange();
        snapshots.push_back(std::move(snapshot));
    }
    std::vector<RuvoSnapshot> snapshots;
};

// A set of nested solvers stepped by the engine's step region, without files.
class SchemeRun
{
public:
    explicit SchemeRun(const RuvoSimulationOptions& o) : options(o), schedule(o)
    {
        domains.reserve(kMaxDomains);
        solvers.reserve(kMaxDomains);
    }

    // depth(x, y) gives the still-water depth of each node.
    RuvoDomainSimulator& Add(const TestGrid& grid, const std::function<float(int, int)>& depth,
                             const std::string& folder = "")
    {
        domains.push_back(MakeTestDomain(grid, folder));
        const RuvoDomain& d = domains.back();
        solvers.emplace_back(&d, &options, friction.get(), &domains.front().gridProps, &sink,
                             static_cast<std::uint32_t>(solvers.size()));
        std::vector<float> values(std::size_t(grid.nx) * grid.ny);
        for (int y = 0; y < grid.ny; ++y)
        {
            for (int x = 0; x < grid.nx; ++x)
            {
                values[std::size_t(y) * grid.nx + x] = depth(x, y);
            }
        }
        const int laid = solvers.back().SetBathymetry(values, d.gridProps);
        if (laid != 0)
        {
            std::abort();
        }
        return solvers.back();
    }

    // A source laid on the outermost grid, added at time `time`.
    void AddSource(const std::function<float(int, int)>& eta, float time)
    {
        const RuvoUtility::RuvoGridProps& p = domains.front().gridProps;
        Ruvo2DArray<float> grid(p.nx, p.ny);
        for (int y = 0; y < static_cast<int>(p.ny); ++y)
        {
            for (int x = 0; x < static_cast<int>(p.nx); ++x)
            {
                grid.At(x, y) = eta(x, y);
            }
        }
        sources.eta.push_back(std::move(grid));
        sources.fluxX.emplace_back(1u, 1u);
        sources.fluxY.emplace_back(1u, 1u);
        sources.times.push_back(time);
        sources.hasFlux.push_back(0);
    }

    // Runs `count` steps on `threads` OpenMP threads.
    void Run(unsigned count, int threads = 4)
    {
        omp_set_num_threads(threads);
        for (unsigned k = 0; k < count; ++k, ++step)
        {
            RuvoStepInput input;
            input.step = step;
            RunStepRegion(solvers, sources, options, schedule, input);
        }
    }

    static constexpr std::size_t kMaxDomains = 8;
    RuvoSimulationOptions options;
    RuvoOutputSchedule schedule;
    std::unique_ptr<Ruvo2DArray<float>> friction;
    CollectingSink sink;
    RuvoSourceGrids sources;
    std::vector<RuvoDomain> domains;
    std::vector<RuvoDomainSimulator> solvers;
    unsigned step = 0;
};

inline float Gaussian(double dx, double dy, double sigma, double amplitude)
{
    return static_cast<float>(amplitude * std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)));
}

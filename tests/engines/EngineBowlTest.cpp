// Law: in a frictionless parabolic channel of depth h0 (1 - x^2 / a^2), water
// whose surface is a plane and whose velocity is uniform stays so and swings
// as a whole (a planar solution of the non-linear shallow-water equations).
// Its body is the still-water parabola shifted by xi(t) = s sin(w t + phi),
// w = sqrt(2 g h0) / a, moving at u = s w cos(w t + phi), so the shorelines lie
// at xi(t) -+ a and each runs up over land that was never wet to a + s on its
// side, where the water stands h0 ((1 + s / a)^2 - 1) above still water.
//
// Two starts, for what each engine's source loading takes: water at rest on
// the tilted plane (phi = -pi / 2), and still water moving at s w (phi = 0;
// the second CPU engine's source fluxes stop short of land, here the
// channel's walls). Part of the tilted plane lies over land, which the CPU and
// GPU engines' sources never fill: for them that start lays the grids on a
// datum below the whole channel, so that every bed they see is sea, wet or dry
// (their equations do not change with the datum). The second CPU engine's
// Surfer source replaces the level everywhere and takes the plane as it is.
#include "EngineRunSupport.h"
#include "RuvoPhysics.h"
#include "RuvoTestFolder.h"

#include <cmath>
#include <stdexcept>

namespace
{
constexpr double kG = RuvoPhysics::kGravity;
constexpr double kPi = 3.14159265358979323846;

enum class Start
{
    AtRest,
    Moving,
};

struct Bowl
{
    double h0 = 10.0;     // still-water depth at the centre, m
    double a = 2000.0;    // half width at still water, m
    double swing = 300.0; // shoreline swing s, m
    double cell = 20.0;   // m
    int nx = 291;         // nodes along the channel, its centre the middle one
    int ny = 5;           // the outer rows are high walls
    float dt = 0.5f;
    double wet = 0.05; // m of water that make a node wet: thinner films trail a receding shore
    double phase = 0.0;
    double datum = 0.0; // m by which the grids' datum lies below still water

    Bowl(Start start, double datumBelow) : phase(start == Start::AtRest ? -kPi / 2.0 : 0.0), datum(datumBelow)
    {
    }

    double Omega() const { return std::sqrt(2.0 * kG * h0) / a; }
    double Period() const { return 2.0 * kPi / Omega(); }
    int Middle() const { return (nx - 1) / 2; }
    double X(int i) const { return (i - Middle()) * cell; }
    // Depth of the bed below still water at x; negative on land.
    double Depth(double x) const { return h0 * (1.0 - x * x / (a * a)); }
    double Centre(double t) const { return swing * std::sin(Omega() * t + phase); }
    double Speed(double t) const { return swing * Omega() * std::cos(Omega() * t + phase); }
    double Level(double x, double t) const
    {
        const double xi = Centre(t);
        return 2.0 * h0 * xi * x / (a * a) - h0 * xi * xi / (a * a);
    }
    bool Wet(double x, double t) const { return std::fabs(x - Centre(t)) < a; }
    double Shore(double t, int side) const { return Centre(t) + side * a; }
    double RunUpHeight() const { return h0 * (std::pow(1.0 + swing / a, 2.0) - 1.0); }
    // The time of the highest run-up on the side `side` (+-1).
    double RunUpTime(int side) const { return ((side > 0 ? 0.5 : 1.5) * kPi - phase) / Omega(); }
    // Where a water level `level` meets the bed on the side `side`.
    double ShoreOf(double level, int side) const { return side * a * std::sqrt(1.0 + level / h0); }
};

// The metric cell of `metres` on a grid at the equator.
double Degrees(double metres)
{
    return metres / (RuvoPhysics::kEarthRadius * RuvoPhysics::kDegToRad);
}

// The water level at the last wet node of the middle row, walking from the
// centre of the water body towards `side` (+-1).
double FrontLevel(const Bowl& b, const std::vector<float>& level, double t, int side)
{
    const std::size_t row = static_cast<std::size_t>(b.ny / 2) * static_cast<std::size_t>(b.nx);
    const auto at = [&](int i) { return static_cast<double>(level[row + static_cast<std::size_t>(i)]); };
    int i = static_cast<int>(std::lround(b.Centre(t) / b.cell)) + b.Middle();
    while (i + side >= 0 && i + side < b.nx && at(i + side) + b.Depth(b.X(i + side)) > b.wet)
    {
        i += side;
    }
    return at(i);
}

struct BowlCase
{
    EngineEntry engine;
    Start start;
    double datum; // m below still water
};

std::string CaseName(const ::testing::TestParamInfo<BowlCase>& info)
{
    return std::string(info.param.engine.name) + (info.param.start == Start::AtRest ? "_AtRest" : "_Moving");
}

// The water-level grids of a run from the case's start to past the last
// run-up, one every five seconds, and the time of each.
struct BowlRun
{
    RunResult result;
    std::vector<double> times;
};

BowlRun RunBowl(const BowlCase& c, const Bowl& b, RuvoTestFolder& folder)
{
    const double step = Degrees(b.cell);
    const auto wall = [&b](int j) { return j == 0 || j == b.ny - 1; };
    const auto grid = [&](const std::string& name, const std::function<double(double x, int j)>& value)
    {
        return WriteEngineGrid(folder.Path(name), b.nx, b.ny, 0.0, 0.0, step,
                               [&](int i, int j) { return static_cast<float>(value(b.X(i), j)); });
    };
    const std::string bathy =
        grid("bowl", [&](double x, int j) { return wall(j) ? -100.0 : b.Depth(x) + b.datum; });
    // Dry land gets no water (0, as source grids have it); dry sea bed is
    // given its own height.
    const std::string level =
        grid("level", [&](double x, int)
             { return b.Wet(x, 0.0) ? b.Level(x, 0.0) - b.datum : std::min(0.0, -(b.Depth(x) + b.datum)); });
    std::vector<RuvoFaultInput> faults = {{level, "", "", 0.0f}};
    if (c.start == Start::Moving)
    {
        faults[0].fluxX = grid("fluxX", [&](double x, int j)
                               { return wall(j) ? 0.0 : b.Speed(0.0) * std::max(0.0, b.Depth(x)); });
        faults[0].fluxY = grid("fluxY", [](double, int) { return 0.0; });
    }
    std::vector<RuvoDomain> domains;
    domains.emplace_back(bathy);
    domains[0].SetEquation(RuvoDomainEquationType::NL_Cartesian);
    domains[0].SetDepthThreshold(1000.0f);
    RuvoSimulationOptions o = RuvoUtility::MakeDefaultOptions();
    o.frictionConstant = 0.0f;
    o.dt = b.dt;
    o.fileInterval = 5.0f;
    o.end = static_cast<float>((b.RunUpTime(-1) + 40.0) / 60.0);
    o.threads = 2;

    EngineRun run(c.engine, domains, faults);
    BowlRun r;
    r.result = run.Run(o);
    for (std::size_t k = 0; k < r.result.levels.size(); ++k)
    {
        r.times.push_back((static_cast<double>(k) + c.engine.firstLevelGrid) * o.fileInterval);
        for (float& value : r.result.levels[k])
        {
            value += static_cast<float>(b.datum);
        }
    }
    return r;
}

class PlanarBowl : public ::testing::TestWithParam<BowlCase>
{
};

// The shorelines stay within two cells of the analytic ones at every moment
// (a node-wise front trails the true one by up to a cell) and do not lag on
// average; each run-up reaches its height and its time.
TEST_P(PlanarBowl, ShorelinesAndRunUpFollowTheAnalyticSolution)
{
    const Bowl b(GetParam().start, GetParam().datum);
    RuvoTestFolder folder("ruvo_bowl_");
    const BowlRun r = RunBowl(GetParam(), b, folder);
    ASSERT_EQ(r.result.initResult, 0);
    ASSERT_GT(r.times.size(), 100u);
    for (int side : {-1, 1})
    {
        SCOPED_TRACE(side > 0 ? "right" : "left");
        double lag = 0.0;
        double highest = -1e30;
        double highestAt = 0.0;
        for (std::size_t k = 0; k < r.times.size(); ++k)
        {
            const double t = r.times[k];
            const double front = FrontLevel(b, r.result.levels[k], t, side);
            const double shore = b.ShoreOf(front, side);
            EXPECT_NEAR(shore, b.Shore(t, side), 2.0 * b.cell) << "t " << t << " s";
            lag += side * (b.Shore(t, side) - shore);
            // Other swings do not count: the at-rest start begins at the left one's top.
            const bool thisSwing = std::fabs(t - b.RunUpTime(side)) < 0.25 * b.Period();
            if (thisSwing && front > highest)
            {
                highest = front;
                highestAt = t;
            }
        }
        EXPECT_LT(std::fabs(lag / static_cast<double>(r.times.size())), 0.5 * b.cell);
        EXPECT_NEAR(highest / b.RunUpHeight(), 1.0, 0.04) << "run-up " << highest << " m";
        EXPECT_NEAR(highestAt / b.RunUpTime(side), 1.0, 0.03) << "reached at " << highestAt << " s";
    }
}

const EngineEntry& Engine(const char* name)
{
    for (const EngineEntry& e : AllEngines())
    {
        if (std::string(e.name) == name)
        {
            return e;
        }
    }
    throw std::logic_error(name);
}

INSTANTIATE_TEST_SUITE_P(AllEngines, PlanarBowl,
                         ::testing::Values(BowlCase{Engine("cpu"), Start::AtRest, 12.0},
                                           BowlCase{Engine("cpu"), Start::Moving, 0.0},
                                           BowlCase{Engine("legacy"), Start::AtRest, 0.0},
                                           BowlCase{Engine("gpu"), Start::AtRest, 12.0},
                                           BowlCase{Engine("gpu"), Start::Moving, 0.0}),
                         CaseName);
} // namespace

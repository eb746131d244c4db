// The explicit schemes are stable only below a step set by the fastest wave
// and the narrowest cell: on square cells dx wide over water h deep, a
// leapfrog step of dx / sqrt(2 g h). Every engine refuses a longer step at
// initialisation (25, with the domain, its limit and its suggested step on
// standard error). With that check bypassed, a run at 0.9 of the limit stays
// bounded and one at 1.2 of it blows up: the limit is the scheme's own.
#include "EngineRunSupport.h"
#include "RuvoMorvikRun.h"
#include "RuvoMorvikStepLength.h"
#include "RuvoPhysics.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double kCell = 500.0;   // m
constexpr float kDepth = 2000.0f; // m
constexpr int kNodes = 40;

double ExpectedLimit()
{
    return kCell / std::sqrt(2.0 * static_cast<double>(RuvoPhysics::kGravity) * kDepth);
}

// A basin 2000 m deep walled by land, on 500 m cells at the equator, with a
// 1 m hump in its middle, run for 120 steps of `dtOverLimit` times the limit.
struct Basin : SmallProject
{
    explicit Basin(double dtOverLimit)
        : SmallProject(ProjectLayout{
              kNodes, kNodes, 0.0, 0.0, kCell / (RuvoPhysics::kEarthRadius * RuvoPhysics::kDegToRad),
              [](int x, int y)
              {
                  const bool wall = x == 0 || y == 0 || x == kNodes - 1 || y == kNodes - 1;
                  return wall ? -100.0f : kDepth;
              },
              RuvoDomainEquationType::L_Cartesian})
    {
        options.dt = static_cast<float>(dtOverLimit * ExpectedLimit());
        options.end = 120.0f * options.dt / 60.0f;
        options.fileInterval = options.dt;
    }
};

// The largest level of a run's grids; infinite once one is not a number.
double LargestLevel(const RunResult& r)
{
    double largest = 0.0;
    for (const std::vector<float>& grid : r.levels)
    {
        for (float v : grid)
        {
            largest = std::isfinite(v) ? std::max(largest, std::fabs(static_cast<double>(v)))
                                       : std::numeric_limits<double>::infinity();
        }
    }
    return largest;
}

class StepLimit : public ::testing::TestWithParam<EngineEntry>
{
};

TEST_P(StepLimit, AStepAboveTheLimitIsRefusedWithTheDomainAndItsLimit)
{
    Basin above(1.2);
    EngineRun run(GetParam(), above.domains, above.faults);
    ::testing::internal::CaptureStderr();
    const RunResult refused = run.Run(above.options);
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.initResult, Unstable_Time_Step);
    EXPECT_FALSE(refused.finalized);
    const std::size_t at = report.find("Domain 1 (bathy.grd)");
    ASSERT_NE(at, std::string::npos) << report;
    const std::string limitText = "stability limit of ";
    const std::size_t limitAt = report.find(limitText, at);
    ASSERT_NE(limitAt, std::string::npos) << report;
    const double limit = std::strtod(report.c_str() + limitAt + limitText.size(), nullptr);
    EXPECT_NEAR(limit / ExpectedLimit(), 1.0, 1e-4) << report;
    EXPECT_NE(report.find("suggested time step", limitAt), std::string::npos) << report;

    Basin below(0.9);
    EngineRun accepted(GetParam(), below.domains, below.faults);
    const RunResult ran = accepted.Run(below.options);
    EXPECT_EQ(ran.initResult, OK);
    EXPECT_TRUE(ran.finalized);
}

TEST_P(StepLimit, WithoutTheCheckTheSchemeBlowsUpJustAboveTheLimitAndNotBelow)
{
    for (const double ratio : {0.9, 1.2})
    {
        SCOPED_TRACE(ratio);
        Basin basin(ratio);
        EngineRun run(GetParam(), basin.domains, basin.faults, false);
        const RunResult r = run.Run(basin.options);
        ASSERT_EQ(r.initResult, OK);
        ASSERT_GE(r.levels.size(), 10u);
        if (ratio < 1.0)
        {
            EXPECT_LT(LargestLevel(r), 1.5) << "a 1 m hump stays a wave of a metre or less";
        }
        else
        {
            EXPECT_GT(LargestLevel(r), 100.0) << "the shortest waves grow without bound";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllEngines, StepLimit, ::testing::ValuesIn(AllEngines()), EngineName);
} // namespace

// The second CPU engine's variable step follows the deepest water that moves:
// with a wave on a shelf beside a deep basin at rest, that is more than twice
// the deep water's limit, so the step is held to the limit.
TEST(VariableStep, IsHeldToTheLimitOfStillDeepWater)
{
    ProjectLayout layout;
    layout.nx = kNodes;
    layout.ny = kNodes;
    layout.xMin = 0.0;
    layout.yMin = 0.0;
    layout.step = kCell / (RuvoPhysics::kEarthRadius * RuvoPhysics::kDegToRad);
    layout.depth = [](int x, int y)
    {
        const bool wall = x == 0 || y == 0 || x == kNodes - 1 || y == kNodes - 1;
        return wall ? -100.0f : (x < 5 ? 4.0f * kDepth : 100.0f);
    };
    layout.equation = RuvoDomainEquationType::L_Cartesian;
    SmallProject p(layout);
    const double limit = kCell / std::sqrt(2.0 * static_cast<double>(RuvoPhysics::kGravity) * 4.0 * kDepth);
    p.options.varDt = true;
    p.options.dt = static_cast<float>(0.1 * limit);
    RuvoMorvikRun run;
    ASSERT_EQ(run.Initialize(p.options, &p.domains, &p.faults), OK);
    EXPECT_NEAR(run.stableStep / limit, 1.0, 1e-4);
    unsigned stride = 0;
    run.Step(p.options, 0, &stride);
    const float shelfStep =
        RuvoMorvik::NextStepLength(run.records.front(), run.records.front().stepReport, p.options.dt);
    ASSERT_GT(shelfStep, 2.0 * limit) << "the moving water is all on the shelf";
    EXPECT_LE(run.nextDt, limit);
    EXPECT_GT(run.nextDt, 0.9 * limit);
}

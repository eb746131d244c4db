// The bundled demo project: it reads, its nesting is what the engines need,
// every engine runs its first minutes, and the tool that made it still makes
// the same files from the installed relief.
#include "RuvoError.h"
#include "RuvoGauge.h"
#include "RuvoGridFiles.h"
#include "RuvoProject.h"
#include "RuvoRunDriverProcess.h"
#include "RuvoTestFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

const std::string kDemoFolder = RUVO_DEMO_DIR "/";
const std::string kDemo = kDemoFolder + "demo.marev";
constexpr const char* kRelief = "/usr/share/ferret-vis/data/etopo5.cdf";

struct Demo
{
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> sources;
    RuvoSimulationOptions options{};
    int code = -1;
};

Demo ReadDemo(const std::string& path)
{
    Demo d;
    d.code = RuvoUtility::ReadProject(d.domains, d.sources, d.options, path);
    return d;
}

// Node spacing from the header's node extent (the stored dx is extent / count).
double NodeStepX(const RuvoUtility::RuvoGridProps& g)
{
    return (g.xMax - g.xMin) / (g.nx - 1);
}
double NodeStepY(const RuvoUtility::RuvoGridProps& g)
{
    return (g.yMax - g.yMin) / (g.ny - 1);
}

bool IsWhole(double v)
{
    return std::fabs(v - std::round(v)) < 1e-6;
}

TEST(DemoProject, ReadsAsTwoNestedDomainsWithOneSourceOnTheOuterGrid)
{
    const Demo d = ReadDemo(kDemo);
    ASSERT_EQ(d.code, OK);
    ASSERT_EQ(d.domains.size(), 2u);
    ASSERT_EQ(d.sources.size(), 1u);

    const RuvoUtility::RuvoGridProps& outer = d.domains[0].GetGridProps();
    const RuvoUtility::RuvoGridProps& coast = d.domains[1].GetGridProps();
    // The engines nest a child at a third of its parent's spacing, with its
    // corners on parent nodes.
    EXPECT_NEAR(NodeStepX(outer) / NodeStepX(coast), 3.0, 1e-9);
    EXPECT_NEAR(NodeStepY(outer) / NodeStepY(coast), 3.0, 1e-9);
    EXPECT_TRUE(IsWhole((coast.xMin - outer.xMin) / NodeStepX(outer)));
    EXPECT_TRUE(IsWhole((coast.yMin - outer.yMin) / NodeStepY(outer)));
    EXPECT_TRUE(IsWhole((coast.nx - 1) / 3.0));
    EXPECT_TRUE(IsWhole((coast.ny - 1) / 3.0));
    EXPECT_LT(outer.xMin, coast.xMin);
    EXPECT_GT(outer.xMax, coast.xMax);
    EXPECT_LT(outer.yMin, coast.yMin);
    EXPECT_GT(outer.yMax, coast.yMax);

    // Depth positive down: a trench deeper than 7 km, land above sea level.
    EXPECT_GT(outer.zMax, 7000.0f);
    EXPECT_LT(outer.zMin, 0.0f);

    std::vector<float> eta;
    RuvoUtility::RuvoGridProps etaProps;
    ASSERT_EQ(RuvoUtility::ReadGrid(eta, etaProps, d.sources[0].eta), OK);
    EXPECT_EQ(etaProps.nx, outer.nx);
    EXPECT_EQ(etaProps.ny, outer.ny);
    EXPECT_GT(etaProps.zMax, 1.0f);
    EXPECT_LT(etaProps.zMax, 3.0f);
    EXPECT_GE(etaProps.zMin, 0.0f);
}

TEST(DemoProject, EveryGaugeLiesInItsDomain)
{
    const Demo d = ReadDemo(kDemo);
    ASSERT_EQ(d.code, OK);
    for (const RuvoDomain& domain : d.domains)
    {
        SCOPED_TRACE(domain.GetBathyPath());
        ASSERT_TRUE(domain.hasGauge);
        RuvoGauge gauges;
        EXPECT_EQ(RuvoUtility::ReadGauges(gauges, domain.GetGridProps(), domain.GetGaugePath()), OK);
        EXPECT_GE(gauges.names.size(), 3u);
    }
}

// A copy of the demo that ends after two minutes, so that each engine
// initialises it and runs a few steps in its own folder.
class DemoStart : public ::testing::TestWithParam<const char*>
{
};

TEST_P(DemoStart, InitialisesAndRunsOnEveryEngine)
{
    RuvoTestFolder folder("demo_");
    ASSERT_TRUE(folder.Made());
    fs::copy(kDemoFolder, folder.Dir(), fs::copy_options::recursive);
    Demo d = ReadDemo(folder.Path("demo.marev"));
    ASSERT_EQ(d.code, OK);
    d.options.end = 2.0f;
    ASSERT_EQ(RuvoUtility::WriteProject(d.domains, d.sources, d.options, folder.Path("short.marev")), OK);

    const RuvoDriverResult r =
        RunDriverProcess(RUVO_MAREVANE_RUN, folder.Path("short.marev") + " --engine " + GetParam());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("init result: 0 (OK)"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Engines, DemoStart, ::testing::Values("cpu", "legacy", "gpu"));

// The committed grids are the tool's output: a change to either shows here.
TEST(DemoProject, TheToolMakesTheCommittedFilesFromTheRelief)
{
    if (!fs::exists(kRelief))
    {
        GTEST_SKIP() << kRelief << " is not installed (package ferret-datasets)";
    }
    RuvoTestFolder folder("demo_made_");
    ASSERT_TRUE(folder.Made());
    const RuvoDriverResult r = RunDriverProcess(RUVO_MAKE_DEMO, std::string(kRelief) + " " + folder.Dir());
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"demo.marev", "uplift.grd", "outer/bathymetry.grd", "outer/gauges.txt",
                             "coast/bathymetry.grd", "coast/gauges.txt"})
    {
        EXPECT_EQ(RuvoTestFolder::ReadFile(folder.Path(name)), RuvoTestFolder::ReadFile(kDemoFolder + name))
            << name;
    }
}
} // namespace

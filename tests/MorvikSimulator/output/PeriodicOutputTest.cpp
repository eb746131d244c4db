/*
 * Drives the periodic output through two simulated minutes and checks the record counts, the times
 * stored in the NetCDF files, the grid file names and the display calls. Run hands WriteDueOutputs
 * one step after another, and the counters live in the record passed in, so the tests read them
 * back once the run is over.
 */
#include "MorvikOutputTestSupport.h"
#include "RuvoMorvikPeriodicOutput.h"
#include "RuvoRenderOptions.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using RuvoMorvik::WriteDueOutputs;

class CountingDisplay : public RuvoRealTimeDisplayI
{
public:
    void Display(int, std::vector<float>, RuvoRenderOptions::RuvoOutputTypes) override { ++calls; }
    int calls = 0;
};

class PeriodicOutputTest : public OutputTempDir
{
protected:
    // Steps 0..lastStep of dt, each at the engine's time step * dt in float.
    void Run(const RuvoSimulationOptions& o, RuvoMorvikDomain& record, RuvoRealTimeDisplayI* display,
             std::uint64_t lastStep)
    {
        std::uint64_t previous = 0;
        for (std::uint64_t step = 0; step <= lastStep; ++step)
        {
            // Both factors are float, so the product is rounded to single precision before it is
            // widened; a cast of step to double would test other times.
            const double t = static_cast<float>(step) * o.dt;
            WriteDueOutputs(o, display, record, 0, previous, step, t);
            // This must follow the call: what is due depends on the gap between previous and step,
            // and equal values leave no output due.
            previous = step;
        }
    }
};

// dt 0.1 s for two minutes: a water level every minute, velocities every
// 30 s, fluxes never (interval 0); each due time gives exactly one record.
TEST_F(PeriodicOutputTest, EachDueTimeGivesOneNetCDFRecord)
{
    RuvoSimulationOptions o;
    o.saveType = RuvoSaveFileType::NetCDF;
    o.dt = 0.1f;
    o.fileInterval = 60.0f;
    o.outputVelocity = true;
    o.velocityInterval = 30.0f;
    o.outputFlux = true;
    o.fluxInterval = 0.0f;
    RuvoMorvikDomain record = MakeRecord(4, 3, folder);
    Run(o, record, nullptr, 1200);

    // 1200 steps of 0.1 s reach 120 s, which gives 120 / 60 = 2 water levels and 120 / 30 = 4
    // velocity records.
    EXPECT_EQ(record.etaOutputCount, 2);
    EXPECT_EQ(record.snapshotCount[0], 0);
    EXPECT_EQ(record.snapshotCount[1], 0);
    EXPECT_EQ(record.snapshotCount[2], 4);
    EXPECT_FALSE(Exists("NETCDF_M.nc"));
    struct Case
    {
        const char* file;
        std::vector<double> times;
    };
    const Case cases[] = {{"NETCDF_H.nc", {60, 120}}, {"NETCDF_U.nc", {30, 60, 90, 120}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        NetCDFReader nc(Path(c.file));
        ASSERT_TRUE(nc.Open());
        const std::vector<double> times = nc.Doubles("TIME");
        ASSERT_EQ(times.size(), c.times.size());
        for (std::size_t k = 0; k < times.size(); ++k)
        {
            EXPECT_NEAR(times[k], c.times[k], 1e-4);
        }
    }
}

TEST_F(PeriodicOutputTest, GridFilesAreWrittenOnceEachAndShownOnceEach)
{
    RuvoSimulationOptions o;
    o.saveType = RuvoSaveFileType::GRD;
    o.dt = 0.1f;
    o.fileInterval = 60.0f;
    RuvoMorvikDomain record = MakeRecord(4, 3, folder);
    CountingDisplay display;
    ::testing::internal::CaptureStdout();
    Run(o, record, &display, 1200);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Files(), (std::vector<std::string>{"t000060.grd", "t000120.grd"}));
    EXPECT_EQ(display.calls, 2);
    EXPECT_EQ(record.etaOutputCount, 2);
}
} // namespace

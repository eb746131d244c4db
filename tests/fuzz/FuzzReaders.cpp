// One fuzz target per reader of outside input; RUVO_FUZZ_READER names it.
#include "RuvoFuzzInput.h"

#include "RuvoGauge.h"
#include "RuvoGridFiles.h"
#include "RuvoMorvikReaders.h"
#include "RuvoNetCDFInput.h"
#include "RuvoProject.h"
#include "RuvoTimeSeries.h"

#include <cstdio>
#include <vector>

namespace
{
void QuietAndQuick()
{
    static const bool once = []
    {
        // The readers' reasons on standard error stay: -close_fd_mask=2 hides them.
        std::freopen("/dev/null", "w", stdout);
        RuvoUtility::RuvoNetCDFHelperLimits limits;
        limits.cpuSeconds = 2;
        limits.wallSeconds = 4;
        limits.memoryBytes = std::uint64_t(1) << 30;
        RuvoUtility::SetNetCDFHelperLimits(limits);
        return true;
    }();
    (void)once;
}

[[maybe_unused]] void ReadSharedGrid(const std::uint8_t* data, std::size_t size, const char* extension)
{
    std::vector<float> values;
    RuvoUtility::RuvoGridProps props;
    const std::string path = FuzzInputFile(data, size, extension);
    (void)RuvoUtility::ReadGrid(values, props, path);
    (void)RuvoUtility::ReadGridHeader(props, path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietAndQuick();
#if RUVO_FUZZ_READER == 1 // Surfer text and binary grids
    ReadSharedGrid(data, size, ".grd");
#elif RUVO_FUZZ_READER == 2 // ESRI grids
    ReadSharedGrid(data, size, ".asc");
#elif RUVO_FUZZ_READER == 3 // NetCDF grids of the shared reader
    ReadSharedGrid(data, size, ".nc");
#elif RUVO_FUZZ_READER == 4 // the second CPU engine's Surfer text and NetCDF readers
    RuvoMorvikGridFile grid;
    (void)RuvoMorvik::ReadBathymetryFile(FuzzInputFile(data, size, ".grd"), grid);
    (void)RuvoMorvik::ReadBathymetryFile(FuzzInputFile(data, size, ".nc"), grid);
#elif RUVO_FUZZ_READER == 5 // project files
    std::vector<RuvoDomain> domains;
    std::vector<RuvoFaultInput> sources;
    RuvoSimulationOptions options;
    (void)RuvoUtility::ReadProject(domains, sources, options, FuzzInputFile(data, size, ".marev"));
#elif RUVO_FUZZ_READER == 6 // gauge lists
    RuvoGauge gauges;
    RuvoUtility::RuvoGridProps props;
    props.xMax = 10.0;
    props.yMax = 10.0;
    (void)RuvoUtility::ReadGauges(gauges, props, FuzzInputFile(data, size, ".txt"));
#elif RUVO_FUZZ_READER == 7 // time series
    RuvoTimeSeries series(FuzzInputFile(data, size, ".txt"));
    RuvoSeriesSample out;
    for (float t = 0.0f; t < 100.0f && series.Sample(out, t); t += 0.5f)
    {
    }
#else
#error "RUVO_FUZZ_READER names no reader"
#endif
    return 0;
}

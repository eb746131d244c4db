#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoMorvikDomain.h"
#include "RuvoMorvikGaugeOutput.h"
#include "RuvoMorvikNumerics.h"
#include "RuvoMorvikReaders.h"
#include "RuvoSimulationOptions.h"
#include "RuvoSimulatorI.h"
#include "RuvoStepStability.h"

#include <cstdint>
#include <functional>
#include <limits>

#include <fstream>
#include <string>
#include <vector>

namespace RuvoMorvik
{
// Nearest whole number, halves rounded up.
double RoundHalfUp(double v);

// Where a gauge point falls on a domain's grid: 1..nx and 1..ny from xMin to
// xMax and yMin to yMax. False for a point outside the grid (or not a
// number), which ends the domain's list.
[[nodiscard]] bool GaugeCell(const RuvoMorvikDomain& d, double x, double y, int& column, int& row);
} // namespace RuvoMorvik

// Everything one run of the second CPU engine holds, apart from the thread
// that drives it: the domain records, the sources read at initialisation,
// the time-series stream and the step length state. All of it is used on the
// run thread only.
class RuvoMorvikRun
{
public:
    // Builds and checks every record; writes the history headers and input
    // summaries only once everything has been read and checked, so a refused
    // run leaves the previous run's files alone.
    // A step above a domain's stability limit is refused through
    // `checkLimits` before any file is written.
    [[nodiscard]] int Initialize(const RuvoSimulationOptions& options, const std::vector<RuvoDomain>* domains,
                                 const std::vector<RuvoFaultInput>* faults,
                                 const std::function<int(const std::vector<RuvoStepLimit>&)>& checkLimits =
                                     &RuvoUtility::ReportUnstableSteps);

    // One call of the run loop: fires the sources due in the call's steps,
    // applies the time-series forcing, exchanges values between nested
    // domains, advances every domain by `*stride` base steps (a child of depth
    // d in 3^d sub-steps of a 3^d-th each), writes the gauge rows and the due
    // outputs, and computes the step length of the next call. The stride
    // written is the number of base steps this call integrated.
    void Step(const RuvoSimulationOptions& options, unsigned step, unsigned* stride);

    // Closes the time-series file, writes every domain's end-of-run grids and
    // result summary and releases every record.
    void Finish();

    // The parameters of one update of record k at step time t (seconds).
    RuvoMorvik::StepParams ParamsFor(const RuvoSimulationOptions& options, std::size_t k, float t) const;

    std::vector<RuvoMorvikDomain> records;
    std::vector<RuvoMorvikSource> sources;
    std::ifstream seriesStream;
    float stepScale = 1.0f;
    float nextDt = 0.0f;
    float dx0 = 0.0f;
    // The longest stable run step over all domains: the variable step never
    // chooses a longer one.
    double stableStep = 0.0;
    // Receives every water-level grid written as a grid file; not owned.
    RuvoRealTimeDisplayI* display = nullptr;
    // Told of each input file as Initialize starts reading it, so that a
    // refused run can name the file; not owned, may be null.
    RuvoProgressBarI* progress = nullptr;
    // The run loop's last step number: no stride goes beyond it.
    std::uint64_t lastStep = std::numeric_limits<std::uint64_t>::max();

private:
    // The base steps the call at `step` integrates.
    std::uint32_t ChooseStride(const RuvoSimulationOptions& options, std::uint64_t step) const;
    void FireSources(const RuvoSimulationOptions& options, std::uint64_t step, std::uint32_t stride);
    // Reads one line of the time-series file; false when there is none.
    bool ReadSeriesLine(float& level, float& fluxX, float& fluxY);
    // Calls f(i, j) on each cell of the outer domain that the time series forces.
    template <typename F> void ForEachSeriesCell(const RuvoSimulationOptions& options, F f);
    // Every sub-step of record d in this call on every member of the team,
    // with the exchanges with its parent and child; the outer record takes
    // the time-series fluxes between its mass and momentum updates.
    void AdvanceThroughCall(RuvoMorvik::RuvoMorvikTeam& team, const RuvoSimulationOptions& options,
                            std::size_t d, float t, bool forceFluxes, float fluxX, float fluxY);
    void WriteGaugeRows(const RuvoSimulationOptions& options, std::size_t k, std::uint64_t step, float t);

    RuvoSimulationOptions runOptions;
    std::uint64_t previousStep = 0;
    bool firstCall = true;

    [[nodiscard]] int ReadRecords(const RuvoSimulationOptions& options);
    // The stability limit of every record, in run steps; sets stableStep.
    std::vector<RuvoStepLimit> StepLimits(const RuvoSimulationOptions& options,
                                          const std::vector<RuvoDomain>& domains);
    [[nodiscard]] int ReadSources(const std::vector<RuvoFaultInput>& faults);
    // Refuses (11) a nested domain that the exchange cannot serve, and says why.
    [[nodiscard]] int CheckNesting() const;
    // Reads a record's gauge list and writes its history headers; true when
    // the list could be opened.
    bool PlaceGauges(RuvoMorvikDomain& record);
    void WriteInputSummary(const RuvoMorvikDomain& record, const RuvoSimulationOptions& options,
                           bool fixedNotation) const;
    void ReleaseRecords();
    void ReportLoading(const std::string& path) const;
};

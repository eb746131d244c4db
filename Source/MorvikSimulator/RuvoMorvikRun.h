#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoMorvikDomain.h"
#include "RuvoMorvikNumerics.h"
#include "RuvoMorvikReaders.h"
#include "RuvoSimulationOptions.h"

#include <fstream>
#include <string>
#include <vector>

namespace RuvoMorvik
{
// Nearest whole number, halves rounded up.
double RoundHalfUp(double v);

// The names of the thirteen gauge history files, in the order they are made.
extern const char* const kHistoryFileNames[13];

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
    [[nodiscard]] int Initialize(const RuvoSimulationOptions& options, const std::vector<RuvoDomain>* domains,
                                 const std::vector<RuvoFaultInput>* faults);

    // Fires the sources due at this step and advances every domain by one
    // step of the run's dt (a child of depth d in 3^d steps of dt / 3^d).
    void Step(const RuvoSimulationOptions& options, unsigned step, unsigned* stride);

    // Closes the time-series file and releases every record.
    void Finish();

    // The parameters of one update of record k at step time t (seconds).
    RuvoMorvik::StepParams ParamsFor(const RuvoSimulationOptions& options, std::size_t k, float t) const;

    std::vector<RuvoMorvikDomain> records;
    std::vector<RuvoMorvikSource> sources;
    std::ifstream seriesStream;
    float stepScale = 1.0f;
    float nextDt = 0.0f;
    float dx0 = 0.0f;

private:
    [[nodiscard]] int ReadRecords(const RuvoSimulationOptions& options);
    [[nodiscard]] int ReadSources(const std::vector<RuvoFaultInput>& faults);
    // Reads a record's gauge list and writes its history headers; true when
    // the list could be opened.
    bool PlaceGauges(RuvoMorvikDomain& record);
    void WriteInputSummary(const RuvoMorvikDomain& record, const RuvoSimulationOptions& options,
                           bool fixedNotation) const;
    void ReleaseRecords();
};

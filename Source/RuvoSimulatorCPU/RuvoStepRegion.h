#pragma once

#include "Ruvo2DArray.h"
#include "RuvoDomainSimulator.h"
#include "RuvoOutputSchedule.h"
#include "RuvoSimulationOptions.h"
#include "RuvoTimeSeries.h"

#include <vector>

// The source grids of a run, index-aligned with the source list and laid on
// the outermost domain's grid. A source without flux grids has none here.
struct RuvoSourceGrids
{
    std::vector<Ruvo2DArray<float>> eta;
    std::vector<Ruvo2DArray<float>> fluxX; // 1 x 1 zero for a source without flux grids
    std::vector<Ruvo2DArray<float>> fluxY;
    std::vector<float> times; // activation time, seconds
    std::vector<char> hasFlux;

    void Clear()
    {
        eta.clear();
        fluxX.clear();
        fluxY.clear();
        times.clear();
        hasFlux.clear();
    }
};

// What one step receives from the engine.
struct RuvoStepInput
{
    unsigned step = 0;
    RuvoSeriesSample sample{}; // boundary input of the time series
    bool sampleApplied = false;
};

// Runs time step `input.step` on every domain (outermost first) as one OpenMP
// parallel region of the calling thread's team size: sources, boundary input,
// nesting, mass and momentum, snapshot output due at this step, then the new
// states become current. Bit-identical for any number of threads.
void RunStepRegion(std::vector<RuvoDomainSimulator>& domains, const RuvoSourceGrids& sources,
                   const RuvoSimulationOptions& options, const RuvoOutputSchedule& schedule,
                   const RuvoStepInput& input);

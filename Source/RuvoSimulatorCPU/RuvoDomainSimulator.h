#pragma once

#include "Ruvo2DArray.h"
#include "RuvoDomain.h"
#include "RuvoDomainOutput.h"
#include "RuvoDomainState.h"
#include "RuvoGauge.h"
#include "RuvoRestMap.h"
#include "RuvoRowBlocks.h"
#include "RuvoScheme.h"
#include "RuvoSimulationOptions.h"
#include "RuvoTeamPace.h"
#include "RuvoTimeSeries.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Everything the CPU engine computes on one domain: two states that trade
// roles every step, the still-water depth, the row factors of a spherical
// domain and the snapshot output. The step operations are called by every
// thread of the step region and divide the work among them; they know grids,
// never files.
class RuvoDomainSimulator
{
public:
    // friction (may be null) and outerProps (the outermost domain's header)
    // belong to the engine and outlive the solver.
    RuvoDomainSimulator(const RuvoDomain* domain, const RuvoSimulationOptions* options,
                        const Ruvo2DArray<float>* friction, const RuvoUtility::RuvoGridProps* outerProps,
                        RuvoSnapshotSink* sink, std::uint32_t index);

    // Reads the gauge list (to validate it) and the bathymetry: 0, 22 (some
    // gauges out of the grid; loaded all the same) or the reader's code.
    [[nodiscard]] int Load();
    // Lays a bathymetry on the solver: 24 when its size is not the domain
    // header's, 20 for fewer than 2 x 2 nodes (no cell size), else 0.
    [[nodiscard]] int SetBathymetry(const std::vector<float>& values,
                                    const RuvoUtility::RuvoGridProps& props);

    // Step operations (every thread of the step region calls each one).
    // Adds a source laid on the outermost grid to the current state. No
    // barrier: every source loop divides the cells alike.
    void AddSource(const Ruvo2DArray<float>& eta, const Ruvo2DArray<float>* fluxX,
                   const Ruvo2DArray<float>* fluxY);
    // Forces the boundary lines of the time-series input (outermost domain).
    void ApplySerie(const RuvoSeriesSample& sample);
    // Sets this (child) domain's edge fluxes from its parent's. No barrier:
    // the caller waits before anything reads them.
    void MomentumTopDown(const RuvoDomainSimulator& parent);
    // Before the step region, on its calling thread: shares the rows among a
    // team of `threads` by the work the current state leaves (water at rest
    // costs next to nothing) and by each thread's pace in the last steps, and
    // room for the team to tell one another which new levels are final.
    void PrepareTeam(int threads);
    // Mass, then momentum, of this thread's block of rows. The momentum of
    // the two rows at each end of a block needs the neighbouring blocks'
    // levels: ApplyMomentumSeams computes them, after waiting for just those
    // blocks, not for the whole team. With `snapshot` (a planned output
    // step) each row's snapshot fields are stored as soon as the row is
    // final, while it is still in cache.
    void ApplyMassAndMomentum(bool snapshot = false);
    void ApplyMomentumSeams(bool snapshot = false);
    RuvoDomainOutput& Output() { return output; }
    // Makes the new state current (one thread, outside the worksharing).
    void SwapStates();

    RuvoDomainState& Current() { return nextIsA ? stateB : stateA; }
    const RuvoDomainState& Current() const { return nextIsA ? stateB : stateA; }
    const RuvoDomainState& Next() const { return nextIsA ? stateA : stateB; }
    const Ruvo2DArray<float>& Depth() const { return depth; }
    const RuvoGauge& Gauges() const { return gauges; }
    const Ruvo2DArray<double>& RowCos() const { return rowCos; }
    const Ruvo2DArray<double>& RowSin() const { return rowSin; }
    const RuvoUtility::RuvoGridProps& Props() const { return domain->gridProps; }
    int Width() const { return nx; }
    int Height() const { return ny; }
    // Metric cell size of a row, L(y).
    float CellSize(int y) const;

private:
    RuvoDomainState& NextState() { return nextIsA ? stateA : stateB; }
    // What of each state is known to be at rest; each map goes with its state.
    RuvoRestMap& CurrentRest() { return nextIsA ? restB : restA; }
    RuvoRestMap& NextRest() { return nextIsA ? restA : restB; }
    RuvoScheme::View<true> MakeView();
    void PrepareRows();
    void PrepareFriction();
    float CellFriction(int x, int y, float h) const;
    // Mass and momentum of one row, leaving out the segments at rest.
    void MassRow(int y);
    void MassCells(int y, int xBegin, int xEnd);
    void MomentumRow(int y, bool snapshot);
    void MomentumCellsOfRow(int y);
    void MomentumCellsOfSegment(int y, int segment, int xBegin, int xEnd);
    // The new state as the snapshot fields read it.
    RuvoScheme::View<true> OutputView() const;
    // Where the vectorised kernels read the cells around the row they step:
    // the domain's grids, or copies of the rows around an edge row.
    struct RowStencil
    {
        RuvoScheme::View<false> view;
        int y;                 // the view's row that stands for the row stepped
        const float* friction; // per-cell coefficients laid out as the view's grids, or null
        bool ownGrids;         // row terms may be kept from row to row
        int lowestFaceRow;     // RuvoRowKernels::RowGrids::lowestFaceRow
    };
    RowStencil StencilOf(int y, int xBegin, int xEnd);
    // Row y + rowsAhead, which the step reads and writes first from memory
    // soon after momentum row y, for that momentum to fetch; none past the
    // top or on copies of the rows around an edge row.
    RuvoScheme::RowAhead AheadOf(const RowStencil& s, int y, int rowsAhead) const;
    // Columns [2, nx - 2) of a linear domain without Coriolis: the vectorised
    // long-wave fluxes, the full formulas only where they differ.
    void LinearMomentumCells(const RowStencil& s, int y, int xBegin, int xEnd);
    // The same columns of every other domain: the full formulas, vectorised.
    void FullMomentumCells(const RowStencil& s, int y, int segment, int xBegin, int xEnd);
    template <bool Checked>
    void MomentumCells(const RuvoScheme::View<Checked>& v, int y, int xBegin, int xEnd);
    float RowFactor(int r) const;
    // The first row of thread t's block in a team of `team` (t = team: ny).
    int BlockStart(int t, int team) const;
    void ThisThreadsBlock(int& begin, int& end) const;
    // Whether the running team is the one the rows were shared for.
    bool PlannedTeamRuns() const;
    // Whether this step's threads time their work for the next split: a
    // team of one has nothing to share.
    bool TimesItsWork() const;
    // What each row of this thread's block will cost in the next step, by
    // the segments of the new state that it may not leave alone.
    void TellRowWork(int begin, int end);
    // The edge levels of this thread's block are final (this step).
    void PublishEdgeLevels();
    // Returns once every block within two rows of this thread's is final.
    void AwaitNeighbourLevels() const;

    bool spherical;
    bool linear;
    std::uint32_t index;
    const RuvoDomain* domain;
    const RuvoSimulationOptions* options;
    const RuvoUtility::RuvoGridProps* outerProps;
    int nx;
    int ny;
    RuvoDomainState stateA;
    RuvoDomainState stateB;
    RuvoRestMap restA;
    RuvoRestMap restB;
    bool nextIsA = true; // next starts at stateA, current at stateB
    // Names this solver's step in progress among all steps of all solvers of
    // the process: row terms kept by a thread are valid for it only.
    std::uint64_t stepGeneration;
    // One per thread of the team: the step generation whose new levels of
    // the block's two first and two last rows are final. A line each, so
    // that no thread's stores evict its neighbour's flag.
    struct alignas(64) EdgeLevelsReady
    {
        std::atomic<std::uint64_t> generation{0};
    };
    std::unique_ptr<EdgeLevelsReady[]> edgeLevelsReady;
    int teamCapacity = 0;
    // The blocks of rows of a team of plannedTeam; a team of another size
    // splits the rows evenly.
    RuvoRowBlocks blocks;
    RuvoTeamPace pace;
    std::vector<double> shares; // of each thread, room for PrepareTeam
    int plannedTeam = 0;
    const Ruvo2DArray<float>* friction;
    Ruvo2DArray<float> depth;
    RuvoGauge gauges;
    RuvoDomainOutput output;
    Ruvo2DArray<double> rowCos; // spherical: ny x 1, cos of the latitude half a row below row r
    Ruvo2DArray<double> rowSin; // spherical: ny x 1, sin of row r's latitude

    // Derived at load, read by every step.
    RuvoScheme::Constants constants{};
    std::vector<RuvoScheme::Row> rows;
    std::vector<float> cellFriction;  // file friction sampled at each cell, else empty
    std::vector<float> columnInOuter; // position of each column in the outermost grid's cells
    std::vector<float> rowInOuter;
};

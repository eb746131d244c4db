#include "RuvoDomainSimulator.h"

#include "RuvoError.h"
#include "RuvoGridFiles.h"
#include "RuvoPhysics.h"
#include "RuvoRowKernels.h"
#include "RuvoSpinPause.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
std::uint32_t AtLeastOne(std::uint32_t n)
{
    return n > 0 ? n : 1u;
}

// Thread t's share of `count` items in a team of `team` split evenly, in
// thread order, as a static schedule gives: its first item.
int EvenBlockBegin(int count, long long t, long long team)
{
    return static_cast<int>(count * t / team);
}

// The work of looking at a row's flags, in cells computed.
constexpr double kRowLookWork = 16.0;

// Rows whose new levels the momentum of a row reads, on either side of it.
constexpr int kLevelReach = 2;

// How many rows ahead of its momentum row a thread fetches the rows that
// it will read and write: the next row of the mass update. It arrives in
// time even while every thread of the team streams from memory; rows
// further on only crowd the cache.
constexpr int kFetchRowsAhead = kLevelReach + 1;

// Waits for a flag that another thread of the step sets early in its work, so
// that the wait almost always ends at once. Spins briefly, then gives the
// processor away: on a busy machine the awaited thread may be waiting for it.
void AwaitGeneration(const std::atomic<std::uint64_t>& flag, std::uint64_t generation)
{
    for (int spin = 0; flag.load(std::memory_order_acquire) != generation; ++spin)
    {
        if (spin < 2000)
        {
            RuvoSpinPause();
        }
        else
        {
            std::this_thread::yield();
        }
    }
}

std::uint64_t NewStepGeneration()
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

// The row terms (face depths, quads, advection quotients) of the last three
// rows around the momentum row a thread steps: each row's are computed once
// per step, not once for each of the three momentum rows that read them. Kept
// per segment of a row, each segment with the columns it reads of its
// neighbours, so that segments left at rest cost nothing; a slot's segment is
// valid only for the step generation and row it was computed for.
class RowTermRing
{
public:
    // The terms of rows y - 1 to y + 1 over the columns that the momentum of
    // segment [x0, x1) of row y reads, computing what the ring does not hold;
    // r is row y's.
    RuvoScheme::RowTermRows Rows(const RuvoScheme::View<false>& v, const RuvoScheme::Row& r,
                                 std::uint64_t generation, int y, int segment, int segments, int x0, int x1)
    {
        Fit(segments);
        const float factors[kSlots] = {r.cBelow, r.c, r.cAbove};
        // M's quads from two columns left of the segment, the other terms
        // from one, all within the grid.
        const int lo = std::max(1, x0 - 1);
        const int hi = std::min(v.nx - 1, x1 + 1);
        RuvoScheme::RowTermRows rows{{}, lo - 1, true};
        for (int j = 0; j < kSlots; ++j)
        {
            const int row = y - 1 + j;
            const std::size_t block = std::size_t(row % kSlots) * segments + segment;
            float* terms = values.data() + block * kBlock;
            Key& key = keys[block];
            if (key.generation != generation || key.row != row)
            {
                const bool ordered = RuvoRowKernels::TermsRow(v, row, row, factors[j], lo, hi, terms, lo - 1);
                key = Key{generation, row, ordered};
            }
            rows.row[j] = terms;
            rows.facesOrdered &= key.facesOrdered;
        }
        return rows;
    }

private:
    static constexpr int kSlots = 3;
    static constexpr std::size_t kBlock = std::size_t(RuvoScheme::kRowTerms) * RuvoScheme::kTermColumns;
    static_assert(RuvoRestMap::kSegment + 3 <= RuvoScheme::kTermColumns, "a segment's terms fit its block");
    struct Key
    {
        std::uint64_t generation = 0;
        int row = -1;
        bool facesOrdered = true;
    };

    // Generations name one step of one domain: keys of other domains' rows
    // never match, whatever their widths.
    void Fit(int segments)
    {
        if (keys.size() < std::size_t(kSlots) * segments)
        {
            values.assign(std::size_t(kSlots) * segments * kBlock, 0.0f);
            keys.assign(std::size_t(kSlots) * segments, Key{});
        }
    }

    std::vector<float> values; // a block of kBlock for each slot and segment
    std::vector<Key> keys;
};

thread_local RowTermRing rowTermRing;

// Rows y - 2 to y + 2 of the grids around an edge row y, each the nearest row
// inside the grid (the stencils' reach): read without bounds, they give what
// the formulas read with clamped positions, so edge rows take the vectorised
// kernels too instead of holding up the threads that own them.
class EdgeRows
{
public:
    static constexpr int kRows = 5;
    static constexpr int kCentre = 2;

    // Copies columns [x0, x1) of the rows around y; friction may be null.
    RuvoScheme::View<false> Fill(const RuvoScheme::View<true>& v, const float* friction, int y, int x0,
                                 int x1, const float*& frictionRows)
    {
        const float* sources[kGrids] = {v.eta, v.fluxX, v.fluxY, v.etaNext, v.depth, friction};
        const std::size_t size = std::size_t(kRows) * v.nx;
        for (int g = 0; g < kGrids; ++g)
        {
            if (sources[g] == nullptr)
            {
                continue;
            }
            if (rows[g].size() < size)
            {
                rows[g].resize(size);
            }
            for (int j = 0; j < kRows; ++j)
            {
                const int from = std::clamp(y - kCentre + j, 0, v.ny - 1);
                std::memcpy(rows[g].data() + std::size_t(j) * v.nx + x0,
                            sources[g] + std::size_t(from) * v.nx + x0, sizeof(float) * std::size_t(x1 - x0));
            }
        }
        frictionRows = friction != nullptr ? rows[kFriction].data() : nullptr;
        return RuvoScheme::View<false>{rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data(),
                                       rows[4].data(), v.nx,           kRows};
    }

private:
    static constexpr int kGrids = 6;
    static constexpr int kFriction = 5;
    std::vector<float> rows[kGrids];
};

thread_local EdgeRows edgeRows;

// The first cell in [from, to) whose flag in done (done[0] for cell origin)
// is 0, or `to`.
int FirstNotDone(const int* done, int origin, int from, int to)
{
    int x = from;
    while (x < to && done[x - origin] != 0)
    {
        ++x;
    }
    return x;
}

// The end of the cluster of unfinished cells that starts at `first`: unfinished
// cells fewer than a lane block apart belong to one cluster.
int ClusterEnd(const int* done, int origin, int first, int to)
{
    constexpr int kGap = 8;
    int end = first + 1;
    for (int x = end; x < std::min(end + kGap, to); ++x)
    {
        if (done[x - origin] == 0)
        {
            end = x + 1;
        }
    }
    return end;
}

// A boundary line index beyond the grid reaches the edge line (clamp).
int ClampLine(long long line, int extent)
{
    return static_cast<int>(std::min<long long>(line, extent - 1));
}
} // namespace

RuvoDomainSimulator::RuvoDomainSimulator(const RuvoDomain* domain_, const RuvoSimulationOptions* options_,
                                         const Ruvo2DArray<float>* friction_,
                                         const RuvoUtility::RuvoGridProps* outerProps_,
                                         RuvoSnapshotSink* sink, std::uint32_t index_)
    : spherical(IsSpherical(domain_->equation)), linear(!IsNonLinear(domain_->equation)), index(index_),
      domain(domain_), options(options_), outerProps(outerProps_),
      nx(static_cast<int>(AtLeastOne(domain_->gridProps.nx))),
      ny(static_cast<int>(AtLeastOne(domain_->gridProps.ny))), stateA(nx, ny), stateB(nx, ny), restA(nx, ny),
      restB(nx, ny), blocks(ny, kRowLookWork + double(restA.SegmentsPerRow()) * RuvoRestMap::kSegment),
      friction(friction_), depth(nx, ny), output(sink, domain_, options_, index_),
      rowCos(spherical ? ny : 1, 1, Border), rowSin(spherical ? ny : 1, 1, Border)
{
    stepGeneration = NewStepGeneration();
}

void RuvoDomainSimulator::SwapStates()
{
    nextIsA = !nextIsA;
    stepGeneration = NewStepGeneration();
}

int RuvoDomainSimulator::Load()
{
    int gaugeResult = OK;
    if (!domain->gaugePath.empty())
    {
        gaugeResult = RuvoUtility::ReadGauges(gauges, domain->gridProps, domain->gaugePath);
        if (gaugeResult != OK && gaugeResult != Gauges_Out_Of_Bounds)
        {
            return gaugeResult;
        }
    }
    std::vector<float> values;
    RuvoUtility::RuvoGridProps props;
    const int read = RuvoUtility::ReadGrid(values, props, domain->bathyPath);
    if (read != OK)
    {
        return read;
    }
    const int laid = SetBathymetry(values, props);
    return laid != OK ? laid : gaugeResult;
}

int RuvoDomainSimulator::SetBathymetry(const std::vector<float>& values,
                                       const RuvoUtility::RuvoGridProps& props)
{
    const RuvoUtility::RuvoGridProps& own = domain->gridProps;
    if (own.nx < 2 || own.ny < 2)
    {
        return Zero_Delta_X;
    }
    // The grids are sized from the header read when the domain was added; a
    // file changed since then cannot be laid on them.
    if (props.nx != own.nx || props.ny != own.ny || values.size() != std::size_t(own.nx) * own.ny)
    {
        return Corrupted_Grid;
    }
    depth.SetData(values);
    if (spherical)
    {
        // Cells are taken as square in degrees: the x step serves the rows too.
        const double s = (props.xMax - props.xMin) / props.nx;
        for (int r = 0; r < ny; ++r)
        {
            rowCos.At(r, 0) = std::cos((props.yMin + (r - 0.5) * s) * RuvoPhysics::kDegToRad);
            rowSin.At(r, 0) = std::sin((props.yMin + r * s) * RuvoPhysics::kDegToRad);
        }
    }
    columnInOuter.resize(nx);
    rowInOuter.resize(ny);
    const double sx = RuvoUtility::NodeSpacingX(own);
    const double sy = RuvoUtility::NodeSpacingY(own);
    const double outerSx = RuvoUtility::NodeSpacingX(*outerProps);
    const double outerSy = RuvoUtility::NodeSpacingY(*outerProps);
    for (int x = 0; x < nx; ++x)
    {
        columnInOuter[x] = static_cast<float>(((own.xMin + x * sx) - outerProps->xMin) / outerSx);
    }
    for (int y = 0; y < ny; ++y)
    {
        rowInOuter[y] = static_cast<float>(((own.yMin + y * sy) - outerProps->yMin) / outerSy);
    }
    PrepareRows();
    PrepareFriction();
    return OK;
}

float RuvoDomainSimulator::RowFactor(int r) const
{
    return spherical ? static_cast<float>(rowCos.At(r, 0)) : 1.0f;
}

float RuvoDomainSimulator::CellSize(int y) const
{
    if (!spherical)
    {
        return static_cast<float>(domain->dxMeters);
    }
    const RuvoUtility::RuvoGridProps& p = domain->gridProps;
    return static_cast<float>(static_cast<double>(RowFactor(y)) * RuvoPhysics::kEarthRadius *
                              (p.xMax - p.xMin) / p.nx * RuvoPhysics::kDegToRad);
}

void RuvoDomainSimulator::PrepareRows()
{
    constants.dt = options->dt;
    constants.flowDepthLimit = options->flowDepthLimit;
    constants.velocityLimit = options->velocityLimit;
    constants.depthThreshold = domain->depthThreshold;
    constants.linear = linear;
    constants.coriolis = spherical && domain->coriolis;
    rows.resize(ny);
    for (int y = 0; y < ny; ++y)
    {
        RuvoScheme::Row& r = rows[y];
        r.dtOverL = options->dt / CellSize(y);
        r.c = RowFactor(y);
        r.cBelow = RowFactor(y - 1);
        r.cAbove = RowFactor(y + 1);
        const double sine = spherical ? rowSin.At(y, 0) : 0.0;
        r.fDt = 2.0 * RuvoPhysics::kEarthRotation * sine * static_cast<double>(options->dt);
    }
}

void RuvoDomainSimulator::PrepareFriction()
{
    cellFriction.clear();
    if (options->frictionType != RuvoFrictionType::File || friction == nullptr)
    {
        return;
    }
    cellFriction.resize(std::size_t(nx) * ny);
    for (int y = 0; y < ny; ++y)
    {
        for (int x = 0; x < nx; ++x)
        {
            cellFriction[std::size_t(y) * nx + x] = friction->Sample(columnInOuter[x], rowInOuter[y]);
        }
    }
}

float RuvoDomainSimulator::CellFriction(int x, int y, float h) const
{
    const float n = cellFriction.empty() ? options->frictionConstant : cellFriction[std::size_t(y) * nx + x];
    // Deep water feels no bottom.
    return h < options->frictOmitThreshold ? n : 0.0f;
}

RuvoScheme::View<true> RuvoDomainSimulator::MakeView()
{
    const RuvoDomainState& cur = Current();
    return RuvoScheme::View<true>{cur.eta.GetData(),
                                  cur.fluxX.GetData(),
                                  cur.fluxY.GetData(),
                                  NextState().eta.GetData(),
                                  depth.GetData(),
                                  nx,
                                  ny};
}

void RuvoDomainSimulator::AddSource(const Ruvo2DArray<float>& eta, const Ruvo2DArray<float>* fluxX,
                                    const Ruvo2DArray<float>* fluxY)
{
    RuvoDomainState& cur = Current();
    const float* h = depth.GetData();
    const int cells = nx * ny;
    // Waits at its end: with two sources due in one step, the next source's
    // unsettling must not run beside this one's.
#pragma omp single
    CurrentRest().Unsettle();
#pragma omp for schedule(static) nowait
    for (int i = 0; i < cells; ++i)
    {
        // A displacement of the sea floor lifts the water above it; on land
        // it would lift the ground, which the bathymetry does not follow, so
        // land takes no water from a source.
        if (!(h[i] > 0.0f))
        {
            continue;
        }
        const float fx = columnInOuter[i % nx];
        const float fy = rowInOuter[i / nx];
        cur.eta.GetData()[i] += eta.Sample(fx, fy);
        if (fluxX != nullptr && fluxY != nullptr)
        {
            cur.fluxX.GetData()[i] += fluxX->Sample(fx, fy);
            cur.fluxY.GetData()[i] += fluxY->Sample(fx, fy);
        }
    }
}

void RuvoDomainSimulator::ApplySerie(const RuvoSeriesSample& sample)
{
    const long long from = options->periodicEtaFrom;
    const long long to = options->periodicEtaTo;
    const long long count = std::llabs(from - to) + 1;
    const RuvoPeriodAxis axis = options->periodicInputAxis;
    const bool onlyEta = options->periodicFileUseOnlyEta;
    RuvoDomainState& cur = Current();
    const float* h = depth.GetData();
#pragma omp single nowait
    CurrentRest().Unsettle();
    auto force = [&](int i)
    {
        // Land is never forced.
        if (h[i] > RuvoScheme::kEps)
        {
            cur.eta.GetData()[i] = sample.eta;
            if (!onlyEta)
            {
                cur.fluxX.GetData()[i] = sample.fluxX;
                cur.fluxY.GetData()[i] = sample.fluxY;
            }
        }
    };
    // Lines beyond the grid fall on its edge line; each distinct line is
    // forced once, so that no two threads write one cell. Rows and columns
    // differ only in the strides between lines and along them.
    auto forceLines = [&](int lineCount, int length, int lineStride, int cellStride)
    {
        const int first = ClampLine(from, lineCount);
        const int lines = ClampLine(from + count - 1, lineCount) - first + 1;
        const int items = lines * length;
#pragma omp for schedule(static)
        for (int i = 0; i < items; ++i)
        {
            force((first + i / length) * lineStride + (i % length) * cellStride);
        }
    };
    if (axis == RuvoPeriodAxis::X_Axis || axis == RuvoPeriodAxis::Both)
    {
        forceLines(ny, nx, nx, 1);
    }
    if (axis == RuvoPeriodAxis::Y_Axis || axis == RuvoPeriodAxis::Both)
    {
        forceLines(nx, ny, 1, nx);
    }
}

void RuvoDomainSimulator::MomentumTopDown(const RuvoDomainSimulator& parent)
{
    const RuvoUtility::RuvoGridProps& c = domain->gridProps;
    const RuvoUtility::RuvoGridProps& p = parent.domain->gridProps;
    const Ruvo2DArray<float>& pm = parent.Current().fluxX;
    const Ruvo2DArray<float>& pn = parent.Current().fluxY;
    RuvoDomainState& cur = Current();
    // The parent's coarser coast may have sea where the child has land: a
    // land cell of the child keeps its own fluxes, so that no parent water is
    // pushed onto it.
    const auto sea = [this](int x, int y) { return depth.At(x, y) > 0.0f; };
    auto take = [&](int x, int y, double px, double py)
    {
        if (!sea(x, y))
        {
            return;
        }
        const float fx = static_cast<float>(px);
        const float fy = static_cast<float>(py);
        cur.fluxX.At(x, y) = pm.Sample(fx, fy);
        cur.fluxY.At(x, y) = pn.Sample(fx, fy);
    };
    // A flux of the last column or row lies on a face beyond the grid, which
    // no cell's mass update reads: water coming in from the east or north
    // crosses the faces before them, between the edge cells and their inner
    // neighbours. Those take the parent's flux too, away from the ring, which
    // keeps its own values, and only between two sea cells: the child's finer
    // coast is its own to flood.
    const bool farColumn = nx > 2;
    const bool farRow = ny > 2;
#pragma omp single nowait
    {
        RuvoRestMap& rest = CurrentRest();
        rest.Unsettle(0, nx, 0, 1);
        rest.Unsettle(0, nx, ny - 1, ny);
        rest.Unsettle(0, 1, 0, ny);
        rest.Unsettle(nx - 1, nx, 0, ny);
        if (farRow)
        {
            rest.Unsettle(0, nx, ny - 2, ny - 1);
        }
        if (farColumn)
        {
            rest.Unsettle(nx - 2, nx - 1, 0, ny);
        }
    }
    const double cdx = RuvoUtility::NodeSpacingX(c);
    const double cdy = RuvoUtility::NodeSpacingY(c);
    const double pdx = RuvoUtility::NodeSpacingX(p);
    const double pdy = RuvoUtility::NodeSpacingY(p);
    const double qy0 = (c.yMin - p.yMin) / pdy;
    const double qy1 = (((ny - 1) * cdy + c.yMin) - p.yMin) / pdy;
    const float qyFar = static_cast<float>((((ny - 2) * cdy + c.yMin) - p.yMin) / pdy);
#pragma omp for schedule(static) nowait
    for (int x = 0; x < nx; ++x)
    {
        const double px = ((x * cdx + c.xMin) - p.xMin) / pdx;
        take(x, 0, px, qy0);
        take(x, ny - 1, px, qy1);
        if (farRow && x > 0 && x < nx - 1 && sea(x, ny - 2) && sea(x, ny - 1))
        {
            cur.fluxY.At(x, ny - 2) = pn.Sample(static_cast<float>(px), qyFar);
        }
    }
    // The corners lie on both loops at the same position; the column loop
    // has them.
    const double qx0 = (c.xMin - p.xMin) / pdx;
    const double qx1 = (((nx - 1) * cdx + c.xMin) - p.xMin) / pdx;
    const float qxFar = static_cast<float>((((nx - 2) * cdx + c.xMin) - p.xMin) / pdx);
#pragma omp for schedule(static) nowait
    for (int y = 1; y < ny - 1; ++y)
    {
        const double py = ((y * cdy + c.yMin) - p.yMin) / pdy;
        take(0, y, qx0, py);
        take(nx - 1, y, qx1, py);
        if (farColumn && sea(nx - 2, y) && sea(nx - 1, y))
        {
            cur.fluxX.At(nx - 2, y) = pm.Sample(qxFar, static_cast<float>(py));
        }
    }
}

void RuvoDomainSimulator::MassRow(int y)
{
    const RuvoRestMap& now = CurrentRest();
    RuvoRestMap& next = NextRest();
    const float* out = NextState().eta.GetData() + std::size_t(y) * nx;
    for (int s = 0; s < next.SegmentsPerRow(); ++s)
    {
        if (next.LevelsAtRest(y, s) && now.NeighbourhoodAtRest(y, s))
        {
            continue;
        }
        const int x0 = next.SegmentBegin(s);
        const int x1 = next.SegmentEnd(s);
        MassCells(y, x0, x1);
        next.SetLevelsAtRest(y, s, RuvoRestMap::AllPositiveZero(out + x0, x1 - x0));
    }
}

void RuvoDomainSimulator::MassCells(int y, int xBegin, int xEnd)
{
    const RuvoDomainState& cur = Current();
    const float* e = cur.eta.GetData();
    const float* m = cur.fluxX.GetData();
    const float* n = cur.fluxY.GetData();
    const float* h = depth.GetData();
    float* out = NextState().eta.GetData();
    const RuvoScheme::Row& r = rows[y];
    const int row = y * nx;
    if (y == 0 || y == ny - 1)
    {
        // Bottom and top edges, corners included.
        const int inner = (y == 0 ? 1 : ny - 2) * nx;
        const float cInner = rows[y == 0 ? 1 : ny - 2].c;
        for (int x = xBegin; x < xEnd; ++x)
        {
            const float level = e[row + x];
            out[row + x] =
                RuvoScheme::RadiatingLevel(level, h[row + x], e[inner + x] * cInner, level * r.c, r.dtOverL);
        }
        return;
    }
    const int last = row + nx - 1;
    if (xBegin == 0)
    {
        out[row] = RuvoScheme::RadiatingLevel(e[row], h[row], e[row + 1], e[row], r.dtOverL);
    }
    RuvoRowKernels::InteriorLevels(e + row, h + row, m + row, n + row, n + row - nx, r, std::max(1, xBegin),
                                   std::min(nx - 1, xEnd), out + row);
    if (xEnd == nx)
    {
        out[last] = RuvoScheme::RadiatingLevel(e[last], h[last], e[last - 1], e[last], r.dtOverL);
    }
}

template <bool Checked>
void RuvoDomainSimulator::MomentumCells(const RuvoScheme::View<Checked>& v, int y, int xBegin, int xEnd)
{
    RuvoDomainState& out = NextState();
    float* mOut = out.fluxX.GetData() + std::size_t(y) * nx;
    float* nOut = out.fluxY.GetData() + std::size_t(y) * nx;
    const RuvoScheme::Row& r = rows[y];
    const float wall = options->wallDepthLimit;
    for (int x = xBegin; x < xEnd; ++x)
    {
        const float h = v.H(x, y);
        if (h < wall)
        {
            mOut[x] = 0.0f;
            nOut[x] = 0.0f;
            continue;
        }
        const float n = CellFriction(x, y, h);
        mOut[x] = RuvoScheme::MomentumX(v, constants, r, x, y, n);
        nOut[x] = RuvoScheme::MomentumY(v, constants, r, x, y, n);
    }
}

void RuvoDomainSimulator::MomentumRow(int y, bool snapshot)
{
    MomentumCellsOfRow(y);
    if (snapshot)
    {
        output.ComputeRow(OutputView(), y);
    }
}

void RuvoDomainSimulator::MomentumCellsOfRow(int y)
{
    const RuvoRestMap& now = CurrentRest();
    RuvoRestMap& next = NextRest();
    const RuvoDomainState& out = Next();
    const float* mOut = out.fluxX.GetData() + std::size_t(y) * nx;
    const float* nOut = out.fluxY.GetData() + std::size_t(y) * nx;
    for (int s = 0; s < next.SegmentsPerRow(); ++s)
    {
        if (next.FluxesAtRest(y, s) && now.NeighbourhoodAtRest(y, s))
        {
            continue;
        }
        const int x0 = next.SegmentBegin(s);
        const int x1 = next.SegmentEnd(s);
        MomentumCellsOfSegment(y, s, x0, x1);
        next.SetFluxesAtRest(y, s,
                             RuvoRestMap::AllPositiveZero(mOut + x0, x1 - x0) &&
                                 RuvoRestMap::AllPositiveZero(nOut + x0, x1 - x0));
    }
}

RuvoDomainSimulator::RowStencil RuvoDomainSimulator::StencilOf(int y, int xBegin, int xEnd)
{
    const RuvoScheme::View<true> checked = MakeView();
    const float* coefficients = cellFriction.empty() ? nullptr : cellFriction.data();
    if (y < 2 || y > ny - 3)
    {
        const float* frictionRows = nullptr;
        const RuvoScheme::View<false> rowsAround =
            edgeRows.Fill(checked, coefficients, y, xBegin - 2, xEnd + 2, frictionRows);
        // Row 0's copy lies below it too, but the faces below row 0 are its own.
        return RowStencil{rowsAround, EdgeRows::kCentre, frictionRows, false, y == 0 ? EdgeRows::kCentre : 0};
    }
    const RuvoScheme::View<false> inner{
        checked.eta, checked.fluxX, checked.fluxY, checked.etaNext, checked.depth, nx, ny};
    return RowStencil{inner, y, coefficients, true, 0};
}

void RuvoDomainSimulator::MomentumCellsOfSegment(int y, int segment, int xBegin, int xEnd)
{
    // The stencils reach two cells in every direction: the two first and
    // last columns take the formulas with clamped positions.
    const RuvoScheme::View<true> checked = MakeView();
    const int lo = std::min(2, nx);
    const int hi = std::max(lo, nx - 2);
    MomentumCells(checked, y, xBegin, std::min(xEnd, lo));
    const int innerBegin = std::max(xBegin, lo);
    const int innerEnd = std::min(xEnd, hi);
    if (innerBegin < innerEnd)
    {
        const RowStencil stencil = StencilOf(y, innerBegin, innerEnd);
        if (linear && !constants.coriolis)
        {
            LinearMomentumCells(stencil, y, innerBegin, innerEnd);
        }
        else
        {
            FullMomentumCells(stencil, y, segment, innerBegin, innerEnd);
        }
    }
    MomentumCells(checked, y, std::max(xBegin, hi), xEnd);
}

RuvoScheme::RowAhead RuvoDomainSimulator::AheadOf(const RowStencil& s, int y, int rowsAhead) const
{
    if (!s.ownGrids || y + rowsAhead >= ny)
    {
        return RuvoScheme::RowAhead{};
    }
    const RuvoScheme::View<false>& v = s.view;
    const std::size_t ahead = std::size_t(y + rowsAhead) * nx;
    const RuvoDomainState& written = Next();
    return RuvoScheme::RowAhead{v.eta + ahead,
                                v.depth + ahead,
                                v.fluxX + ahead,
                                v.fluxY + ahead,
                                v.etaNext + ahead,
                                written.fluxX.GetData() + ahead,
                                written.fluxY.GetData() + ahead};
}

void RuvoDomainSimulator::LinearMomentumCells(const RowStencil& s, int y, int xBegin, int xEnd)
{
    const RuvoScheme::View<false>& v = s.view;
    const std::size_t row = std::size_t(s.y) * nx;
    RuvoScheme::LinearRowInputs in{
        v.etaNext + row,    v.etaNext + row + nx, v.depth + row,
        v.depth + row + nx, v.fluxX + row,        v.fluxX + row + nx,
        v.fluxY + row,      v.fluxY + row - nx,   s.friction == nullptr ? nullptr : s.friction + row};
    in.ahead = AheadOf(s, y, kFetchRowsAhead);
    const RuvoScheme::LinearSettings settings{options->wallDepthLimit, options->frictOmitThreshold,
                                              options->frictionConstant};
    const RuvoRowKernels::RowGrids grids{v, s.friction, settings, s.lowestFaceRow};
    RuvoDomainState& out = NextState();
    float* mOut = out.fluxX.GetData() + std::size_t(y) * nx;
    float* nOut = out.fluxY.GetData() + std::size_t(y) * nx;
    // In chunks, so that the flags stay on the stack.
    constexpr int kChunk = 512;
    int done[kChunk];
    for (int x0 = xBegin; x0 < xEnd; x0 += kChunk)
    {
        const int x1 = std::min(x0 + kChunk, xEnd);
        if (RuvoRowKernels::LinearFluxes(in, constants, rows[y], settings, x0, x1, mOut, nOut, done))
        {
            continue;
        }
        // The cells left to the full formulas (friction, thin water,
        // advection) lie in clusters along coasts: each cluster goes through
        // the vectorised formulas at once. Recomputing a finished cell among
        // them gives its bits again.
        for (int x = FirstNotDone(done, x0, x0, x1); x < x1; x = FirstNotDone(done, x0, x, x1))
        {
            const int end = ClusterEnd(done, x0, x, x1);
            RuvoRowKernels::LinearFullFluxes(grids, constants, rows[y], s.y, x, end, mOut, nOut);
            x = end;
        }
    }
}

void RuvoDomainSimulator::FullMomentumCells(const RowStencil& s, int y, int segment, int xBegin, int xEnd)
{
    const RuvoRowKernels::RowGrids grids{s.view, s.friction,
                                         RuvoScheme::LinearSettings{options->wallDepthLimit,
                                                                    options->frictOmitThreshold,
                                                                    options->frictionConstant},
                                         s.lowestFaceRow, AheadOf(s, y, kFetchRowsAhead)};
    RuvoDomainState& out = NextState();
    float* mOut = out.fluxX.GetData() + std::size_t(y) * nx;
    float* nOut = out.fluxY.GetData() + std::size_t(y) * nx;
    if (!s.ownGrids)
    {
        RuvoRowKernels::FullFluxes(grids, constants, rows[y], s.y, xBegin, xEnd, mOut, nOut);
        return;
    }
    const RuvoScheme::RowTermRows terms =
        rowTermRing.Rows(s.view, rows[y], stepGeneration, y, segment, NextRest().SegmentsPerRow(),
                         NextRest().SegmentBegin(segment), NextRest().SegmentEnd(segment));
    RuvoRowKernels::FullFluxes(grids, constants, rows[y], y, xBegin, xEnd, terms, mOut, nOut);
}

void RuvoDomainSimulator::PrepareTeam(int threads)
{
    if (threads > teamCapacity)
    {
        edgeLevelsReady = std::make_unique<EdgeLevelsReady[]>(std::size_t(threads));
        teamCapacity = threads;
    }
    pace.Fit(threads);
    if (blocks.Team() == threads)
    {
        pace.Update(blocks.PlannedWork());
    }
    shares.resize(std::size_t(threads));
    for (int t = 0; t < threads; ++t)
    {
        shares[std::size_t(t)] = pace.Share(t);
    }
    blocks.Split(threads, shares.data());
    plannedTeam = threads;
}

int RuvoDomainSimulator::BlockStart(int t, int team) const
{
    return team == plannedTeam ? blocks.Start(t) : EvenBlockBegin(ny, t, team);
}

bool RuvoDomainSimulator::PlannedTeamRuns() const
{
    return omp_get_num_threads() == plannedTeam;
}

bool RuvoDomainSimulator::TimesItsWork() const
{
    return PlannedTeamRuns() && plannedTeam > 1;
}

void RuvoDomainSimulator::TellRowWork(int begin, int end)
{
    thread_local std::vector<int> restless;
    thread_local std::vector<double> work;
    const RuvoRestMap& rest = NextRest();
    const int count = end - begin;
    restless.resize(std::size_t(count));
    work.resize(std::size_t(count));
    for (int i = 0; i < count; ++i)
    {
        restless[i] = rest.RestlessSegments(begin + i);
    }
    // A row costs the look at its flags, and the cells of every segment that
    // may move: those of the busiest row within the stencils' reach, so that
    // the rows ahead of a wave count as moving. (Rows of the neighbouring
    // blocks are still being written.)
    for (int i = 0; i < count; ++i)
    {
        int busiest = 0;
        for (int j = std::max(0, i - kLevelReach); j <= std::min(count - 1, i + kLevelReach); ++j)
        {
            busiest = std::max(busiest, restless[j]);
        }
        work[i] = kRowLookWork + double(busiest) * RuvoRestMap::kSegment;
    }
    blocks.Tell(omp_get_thread_num(), work.data());
}

void RuvoDomainSimulator::ThisThreadsBlock(int& begin, int& end) const
{
    const int t = omp_get_thread_num();
    const int team = omp_get_num_threads();
    begin = BlockStart(t, team);
    end = BlockStart(t + 1, team);
}

void RuvoDomainSimulator::PublishEdgeLevels()
{
    edgeLevelsReady[std::size_t(omp_get_thread_num())].generation.store(stepGeneration,
                                                                        std::memory_order_release);
}

void RuvoDomainSimulator::AwaitNeighbourLevels() const
{
    const int t = omp_get_thread_num();
    const int team = omp_get_num_threads();
    const int begin = BlockStart(t, team);
    const int end = BlockStart(t + 1, team);
    auto await = [&](int u) { AwaitGeneration(edgeLevelsReady[std::size_t(u)].generation, stepGeneration); };
    // Blocks of fewer rows than the reach make more than the next one a
    // neighbour.
    for (int u = t - 1; u >= 0 && BlockStart(u + 1, team) > begin - kLevelReach; --u)
    {
        await(u);
    }
    for (int u = t + 1; u < team && BlockStart(u, team) < end + kLevelReach; ++u)
    {
        await(u);
    }
}

void RuvoDomainSimulator::ApplyMassAndMomentum(bool snapshot)
{
    int begin = 0;
    int end = 0;
    ThisThreadsBlock(begin, end);
    const bool timed = TimesItsWork();
    if (timed)
    {
        pace.StartWork(omp_get_thread_num());
    }
    // The levels that the neighbouring blocks' seams read come first, so
    // that they are final long before any neighbour asks for them.
    const int headEnd = std::min(begin + kLevelReach, end);
    const int tailBegin = std::max(end - kLevelReach, headEnd);
    for (int y = begin; y < headEnd; ++y)
    {
        MassRow(y);
    }
    for (int y = tailBegin; y < end; ++y)
    {
        MassRow(y);
    }
    PublishEdgeLevels();
    // The momentum of row y - 2 reads the new levels of rows y - 4 to y,
    // all of them this thread's and, but at the tail, still in cache.
    for (int y = headEnd; y < end; ++y)
    {
        if (y < tailBegin)
        {
            MassRow(y);
        }
        if (y - kLevelReach >= headEnd)
        {
            MomentumRow(y - kLevelReach, snapshot);
        }
    }
    if (timed)
    {
        pace.StopWork(omp_get_thread_num());
    }
}

void RuvoDomainSimulator::ApplyMomentumSeams(bool snapshot)
{
    int begin = 0;
    int end = 0;
    ThisThreadsBlock(begin, end);
    AwaitNeighbourLevels();
    const bool planned = PlannedTeamRuns();
    const bool timed = TimesItsWork();
    if (timed)
    {
        pace.StartWork(omp_get_thread_num());
    }
    const int headEnd = std::min(begin + kLevelReach, end);
    for (int y = begin; y < headEnd; ++y)
    {
        MomentumRow(y, snapshot);
    }
    for (int y = std::max(end - kLevelReach, headEnd); y < end; ++y)
    {
        MomentumRow(y, snapshot);
    }
    if (planned)
    {
        TellRowWork(begin, end);
    }
    if (timed)
    {
        pace.StopWork(omp_get_thread_num());
    }
}

RuvoScheme::View<true> RuvoDomainSimulator::OutputView() const
{
    const RuvoDomainState& cur = Current();
    const RuvoDomainState& next = Next();
    return RuvoScheme::View<true>{cur.eta.GetData(),
                                  next.fluxX.GetData(),
                                  next.fluxY.GetData(),
                                  next.eta.GetData(),
                                  depth.GetData(),
                                  nx,
                                  ny};
}

/*
 * Turns the state of a finished time step into the snapshot grids due at that step and hands them
 * to a sink. Plan takes a buffer for each due field, the row methods fill the buffers from a view
 * of the new state, and Dispatch moves them out as named snapshots. An empty buffer is the shared
 * sign that a field is not due, so the later stages need no schedule lookup of their own. Plan and
 * Dispatch touch all buffers and belong on one thread, while threads may fill different rows at
 * once.
 */
#include "RuvoDomainOutput.h"

#include "RuvoGridFiles.h"

#include <omp.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace
{
// Ties a field to the code in its file name, the type its snapshot carries and the schedule family
// that decides when it is due.
struct FieldInfo
{
    const char* code;
    RuvoOutputKinds::RuvoOutputTypes type;
    RuvoOutputSchedule::Family family;
};

// Entries stand in the order of RuvoDomainOutput::Field, because one index serves both this table
// and the buffers.
constexpr FieldInfo kFields[RuvoDomainOutput::kFieldCount] = {
    {"t", RuvoOutputKinds::Eta, RuvoOutputSchedule::Level},
    {"mt", RuvoOutputKinds::Flux_X, RuvoOutputSchedule::Flux},
    {"nt", RuvoOutputKinds::Flux_Y, RuvoOutputSchedule::Flux},
    {"ut", RuvoOutputKinds::Velocity_X, RuvoOutputSchedule::Velocity},
    {"vt", RuvoOutputKinds::Velocity_Y, RuvoOutputSchedule::Velocity},
    {"curt", RuvoOutputKinds::Current, RuvoOutputSchedule::Current},
    {"angt", RuvoOutputKinds::Current_Angle, RuvoOutputSchedule::Current},
};

constexpr float kLargest = std::numeric_limits<float>::max();

// A face without water (depth 0 after the face-depth threshold) carries no
// velocity, instead of an infinite or undefined one.
inline float PerDepth(float flux, float depth)
{
    return depth < RuvoScheme::kEps ? 0.0f : flux / depth;
}

// Copies [begin, end) past the caches: the step never reads a snapshot
// buffer again, and the writer thread reads it much later.
inline void StreamCopy(const float* from, float* to, int begin, int end)
{
    int x = begin;
#if defined(__SSE2__)
    // _mm_stream_ps needs a 16-byte aligned target, so single cells go first. With 10 cells and a
    // target 8 bytes past a boundary, 2 are copied here, 8 are streamed and none remain.
    for (; x < end && (reinterpret_cast<std::uintptr_t>(to + x) & 15u) != 0; ++x)
    {
        to[x] = from[x];
    }
    for (; x + 4 <= end; x += 4)
    {
        _mm_stream_ps(to + x, _mm_loadu_ps(from + x));
    }
#endif
    for (; x < end; ++x)
    {
        to[x] = from[x];
    }
}

// Uses the same depth limit as PerDepth, so a dry face adds nothing to the speed. Fluxes 3 and 4
// over depth 2 give 2.25 and 4, hence a speed of 2.5.
inline float SquarePerSquare(float flux, float depth)
{
    return depth < RuvoScheme::kEps ? 0.0f : (flux * flux) / (depth * depth);
}
} // namespace

// Keeps the pointers without owning them: sink, domain and options must outlive this object.
RuvoDomainOutput::RuvoDomainOutput(RuvoSnapshotSink* sink_, const RuvoDomain* domain_,
                                   const RuvoSimulationOptions* options_, std::uint32_t index_)
    : sink(sink_), domain(domain_), options(options_), index(index_)
{
}

void RuvoSnapshot::ComputeRange()
{
    float low = kLargest;
    float high = -kLargest;
    for (const float v : values)
    {
        // Non-finite values are written but do not make the header's range.
        if (std::isfinite(v))
        {
            low = v < low ? v : low;
            high = v > high ? v : high;
        }
    }
    // +0 for a zero extreme, whichever zero came first.
    props.zMin = low + 0.0f;
    props.zMax = high + 0.0f;
}

void RuvoDomainOutput::Plan(unsigned step, const RuvoOutputSchedule& schedule)
{
    const std::size_t cells = std::size_t(domain->gridProps.nx) * domain->gridProps.ny;
    planned = false;
    for (int f = 0; f < kFieldCount; ++f)
    {
        // Drops what an undispatched step may have left, which would otherwise pass for a due
        // field.
        buffers[f].clear();
        if (schedule.IsDue(kFields[f].family, step))
        {
            buffers[f] = sink->TakeBuffer(cells);
            planned = true;
        }
    }
}

float RuvoDomainOutput::FlowDirection(float u, float v)
{
    const float length = std::sqrt(v * v + u * u);
    // Without the zero case, still water would give 0 / 0 and a NaN angle.
    const float uy = length == 0.0f ? 0.0f : v / length;
    const float a = std::acos(uy);
    const float s = std::signbit(u) ? -1.0f : 1.0f;
    // acos only covers 0 to 180 degrees from north, so a westward flow is mirrored to 2 pi - a.
    // For (-1, 0), a is pi / 2 and the result is 270 degrees.
    return (a * s + 2.0f * (s - 1.0f) * (-0.5f) * 3.1415927f) * 57.29578f;
}

// Fills columns [xBegin, xEnd) of row y in the planned buffers. It writes to no other row, which
// lets threads work without locks.
template <bool Checked>
void RuvoDomainOutput::ComputeCells(const RuvoScheme::View<Checked>& v, int y, int xBegin, int xEnd)
{
    const std::size_t row = std::size_t(y) * std::size_t(v.nx);
    if (!buffers[Level].empty())
    {
        float* level = buffers[Level].data() + row;
        if constexpr (!Checked)
        {
            StreamCopy(v.etaNext + row, level, xBegin, xEnd);
        }
        else
        {
            for (int x = xBegin; x < xEnd; ++x)
            {
                level[x] = v.En(x, y);
            }
        }
    }
    // Testing one field of a pair is enough: both share a schedule family, so Plan takes both
    // buffers or neither.
    if (!buffers[FluxX].empty())
    {
        float* m = buffers[FluxX].data() + row;
        float* n = buffers[FluxY].data() + row;
        for (int x = xBegin; x < xEnd; ++x)
        {
            m[x] = v.M(x, y);
            n[x] = v.N(x, y);
        }
    }
    const bool velocity = !buffers[VelocityX].empty();
    const bool current = !buffers[Speed].empty();
    if (!velocity && !current)
    {
        return;
    }
    for (int x = xBegin; x < xEnd; ++x)
    {
        const std::size_t i = row + std::size_t(x);
        const float m = v.M(x, y);
        const float n = v.N(x, y);
        const float dx = RuvoScheme::FaceDepthX(v, x, y);
        const float dy = RuvoScheme::FaceDepthY(v, x, y);
        const float u = PerDepth(m, dx);
        const float w = PerDepth(n, dy);
        if (velocity)
        {
            buffers[VelocityX][i] = u;
            buffers[VelocityY][i] = w;
        }
        if (current)
        {
            buffers[Speed][i] = std::sqrt(SquarePerSquare(n, dy) + SquarePerSquare(m, dx));
            buffers[Direction][i] = FlowDirection(u, w);
        }
    }
}

void RuvoDomainOutput::ComputeRow(const RuvoScheme::View<true>& checked, int y)
{
    const int nx = checked.nx;
    // The face depths reach one cell right and one row up.
    if (y < checked.ny - 1)
    {
        // Columns 0 to nx - 2 have a right and an upper neighbour, so they can do without bounds
        // checks and take the streaming copy.
        const RuvoScheme::View<false> inner{
            checked.eta, checked.fluxX, checked.fluxY, checked.etaNext, checked.depth, nx, checked.ny};
        ComputeCells(inner, y, 0, nx - 1);
        ComputeCells(checked, y, nx - 1, nx);
    }
    else
    {
        ComputeCells(checked, y, 0, nx);
    }
}

// The loop shares out rows among the threads of an enclosing parallel region, so the whole team
// must call this.
void RuvoDomainOutput::Compute(const RuvoScheme::View<true>& view)
{
#pragma omp for schedule(static) nowait
    for (int y = 0; y < view.ny; ++y)
    {
        ComputeRow(view, y);
    }
    // Each thread fences its own stores before it waits, hence the nowait above.
    FinishRows();
#pragma omp barrier
}

void RuvoDomainOutput::FinishRows()
{
#if defined(__SSE2__)
    // Streaming stores are weakly ordered: make them visible before the
    // barrier or the end of the step region that precedes Dispatch.
    _mm_sfence();
#endif
}

void RuvoDomainOutput::Dispatch(unsigned step, const RuvoOutputSchedule& schedule)
{
    const auto seconds = static_cast<unsigned>(schedule.Seconds(step));
    for (int f = 0; f < kFieldCount; ++f)
    {
        if (buffers[f].empty())
        {
            continue;
        }
        RuvoSnapshot snapshot;
        snapshot.props = domain->gridProps;
        snapshot.values = std::move(buffers[f]);
        // A moved-from vector has no guaranteed content after assignment; clearing it restores the
        // empty state that means not due.
        buffers[f].clear();
        snapshot.baseName = RuvoUtility::MakeOutputName(seconds, domain->bathyFolder, kFields[f].code);
        snapshot.saveType = options->saveType;
        snapshot.outputType = kFields[f].type;
        snapshot.domainIndex = static_cast<int>(index);
        sink->Save(std::move(snapshot));
    }
    planned = false;
}

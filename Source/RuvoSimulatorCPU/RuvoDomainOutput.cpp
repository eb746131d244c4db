#include "RuvoDomainOutput.h"

#include "RuvoGridFiles.h"

#include <omp.h>

#include <cmath>
#include <limits>
#include <utility>

namespace
{
struct FieldInfo
{
    const char* code;
    RuvoRenderOptions::RuvoOutputTypes type;
    RuvoOutputSchedule::Family family;
};

constexpr FieldInfo kFields[RuvoDomainOutput::kFieldCount] = {
    {"t", RuvoRenderOptions::Eta, RuvoOutputSchedule::Level},
    {"mt", RuvoRenderOptions::Flux_X, RuvoOutputSchedule::Flux},
    {"nt", RuvoRenderOptions::Flux_Y, RuvoOutputSchedule::Flux},
    {"ut", RuvoRenderOptions::Velocity_X, RuvoOutputSchedule::Velocity},
    {"vt", RuvoRenderOptions::Velocity_Y, RuvoOutputSchedule::Velocity},
    {"curt", RuvoRenderOptions::Current, RuvoOutputSchedule::Current},
    {"angt", RuvoRenderOptions::Current_Angle, RuvoOutputSchedule::Current},
};

constexpr float kLargest = std::numeric_limits<float>::max();

// A face without water (depth 0 after the face-depth threshold) carries no
// velocity, instead of an infinite or undefined one.
inline float PerDepth(float flux, float depth)
{
    return depth < RuvoScheme::kEps ? 0.0f : flux / depth;
}

inline float SquarePerSquare(float flux, float depth)
{
    return depth < RuvoScheme::kEps ? 0.0f : (flux * flux) / (depth * depth);
}
} // namespace

RuvoDomainOutput::RuvoDomainOutput(RuvoSnapshotSink* sink_, const RuvoDomain* domain_,
                                   const RuvoSimulationOptions* options_, std::uint32_t index_)
    : sink(sink_), domain(domain_), options(options_), index(index_), extrema(EmptyExtrema())
{
}

RuvoDomainOutput::Local RuvoDomainOutput::EmptyExtrema()
{
    Local e;
    e.fill(Extrema{kLargest, -kLargest});
    return e;
}

void RuvoDomainOutput::Plan(unsigned step, const RuvoOutputSchedule& schedule)
{
    const std::size_t cells = std::size_t(domain->gridProps.nx) * domain->gridProps.ny;
    planned = false;
    for (int f = 0; f < kFieldCount; ++f)
    {
        buffers[f].clear();
        if (schedule.IsDue(kFields[f].family, step))
        {
            buffers[f] = sink->TakeBuffer(cells);
            planned = true;
        }
    }
    extrema = EmptyExtrema();
}

float RuvoDomainOutput::FlowDirection(float u, float v)
{
    const float length = std::sqrt(v * v + u * u);
    const float uy = length == 0.0f ? 0.0f : v / length;
    const float a = std::acos(uy);
    const float s = std::signbit(u) ? -1.0f : 1.0f;
    return (a * s + 2.0f * (s - 1.0f) * (-0.5f) * 3.1415927f) * 57.29578f;
}

void RuvoDomainOutput::Store(Field f, std::size_t i, float value, Local& local)
{
    buffers[f][i] = value;
    // Non-finite values are written but do not make the header's range.
    if (std::isfinite(value))
    {
        if (value < local[f].min)
        {
            local[f].min = value;
        }
        if (value > local[f].max)
        {
            local[f].max = value;
        }
    }
}

template <bool Checked>
void RuvoDomainOutput::ComputeCells(const RuvoScheme::View<Checked>& v, int y, int xBegin, int xEnd,
                                    Local& local)
{
    const std::size_t row = std::size_t(y) * std::size_t(v.nx);
    if (!buffers[Level].empty())
    {
        for (int x = xBegin; x < xEnd; ++x)
        {
            Store(Level, row + x, v.En(x, y), local);
        }
    }
    if (!buffers[FluxX].empty())
    {
        for (int x = xBegin; x < xEnd; ++x)
        {
            Store(FluxX, row + x, v.M(x, y), local);
            Store(FluxY, row + x, v.N(x, y), local);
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
            Store(VelocityX, i, u, local);
            Store(VelocityY, i, w, local);
        }
        if (current)
        {
            Store(Speed, i, std::sqrt(SquarePerSquare(n, dy) + SquarePerSquare(m, dx)), local);
            Store(Direction, i, FlowDirection(u, w), local);
        }
    }
}

void RuvoDomainOutput::ComputeRow(const RuvoScheme::View<true>& checked, int y, Local& local)
{
    const int nx = checked.nx;
    // The face depths reach one cell right and one row up.
    if (y < checked.ny - 1)
    {
        const RuvoScheme::View<false> inner{
            checked.eta, checked.fluxX, checked.fluxY, checked.etaNext, checked.depth, nx, checked.ny};
        ComputeCells(inner, y, 0, nx - 1, local);
        ComputeCells(checked, y, nx - 1, nx, local);
    }
    else
    {
        ComputeCells(checked, y, 0, nx, local);
    }
}

void RuvoDomainOutput::Merge(const Local& local)
{
    // Once per thread and grid, not once per cell.
#pragma omp critical(RuvoDomainOutputExtrema)
    for (int f = 0; f < kFieldCount; ++f)
    {
        extrema[f].min = std::min(extrema[f].min, local[f].min);
        extrema[f].max = std::max(extrema[f].max, local[f].max);
    }
}

void RuvoDomainOutput::Compute(const RuvoScheme::View<true>& view)
{
    Local local = EmptyExtrema();
#pragma omp for schedule(static) nowait
    for (int y = 0; y < view.ny; ++y)
    {
        ComputeRow(view, y, local);
    }
    Merge(local);
#pragma omp barrier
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
        // +0 for a zero extreme, whichever thread saw -0 first.
        snapshot.props.zMax = extrema[f].max + 0.0f;
        snapshot.props.zMin = extrema[f].min + 0.0f;
        snapshot.values = std::move(buffers[f]);
        buffers[f].clear();
        snapshot.baseName = RuvoUtility::MakeOutputName(seconds, domain->bathyFolder, kFields[f].code);
        snapshot.saveType = options->saveType;
        snapshot.outputType = kFields[f].type;
        snapshot.domainIndex = static_cast<int>(index);
        sink->Save(std::move(snapshot));
    }
    planned = false;
}

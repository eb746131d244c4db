#pragma once

#include "RuvoDomain.h"
#include "RuvoOutputSchedule.h"
#include "RuvoRenderOptions.h"
#include "RuvoScheme.h"
#include "RuvoSimulationOptions.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One snapshot grid on its way to a file (and the live view).
struct RuvoSnapshot
{
    RuvoUtility::RuvoGridProps props; // the domain's header, zMin/zMax of these values
    std::vector<float> values;
    std::string baseName; // folder + code + seconds, without the format's suffix
    RuvoSaveFileType saveType = RuvoSaveFileType::GRD_Binary;
    RuvoRenderOptions::RuvoOutputTypes outputType = RuvoRenderOptions::Eta;
    int domainIndex = 0;
};

// Where finished snapshots go: the engine queues them on its file writer;
// tests keep them in memory.
class RuvoSnapshotSink
{
public:
    virtual ~RuvoSnapshotSink() = default;
    virtual void Save(RuvoSnapshot snapshot) = 0;
};

// The snapshot fields of one domain. A due step runs Plan on one thread,
// Compute on every thread of the step region, then Dispatch on one thread.
class RuvoDomainOutput
{
public:
    enum Field
    {
        Level,     // eta, "t"
        FluxX,     // M, "mt"
        FluxY,     // N, "nt"
        VelocityX, // M / DX, "ut"
        VelocityY, // N / DY, "vt"
        Speed,     // current, "curt"
        Direction, // flow direction, degrees clockwise from north, "angt"
        kFieldCount
    };

    RuvoDomainOutput(RuvoSnapshotSink* sink, const RuvoDomain* domain, const RuvoSimulationOptions* options,
                     std::uint32_t index);

    // Sizes the buffers of the fields due at this step, resets the extrema.
    void Plan(unsigned step, const RuvoOutputSchedule& schedule);
    // The view holds the new level and fluxes (etaNext, fluxX, fluxY) and the
    // old level (eta), from which the face depths follow. Worksharing: every
    // thread of the region calls it; it ends in a barrier.
    void Compute(const RuvoScheme::View<true>& view);
    // Hands every planned buffer to the sink; the buffers are left empty.
    void Dispatch(unsigned step, const RuvoOutputSchedule& schedule);

    // Degrees clockwise from north of the flow (u, v); still water gives 90.
    static float FlowDirection(float u, float v);

private:
    struct Extrema
    {
        float min;
        float max;
    };
    using Local = std::array<Extrema, kFieldCount>;

    static Local EmptyExtrema();
    template <bool Checked>
    void ComputeRow(const RuvoScheme::View<Checked>& v, int y, int xBegin, int xEnd, Local& local);
    void Store(Field f, std::size_t i, float value, Local& local);

    RuvoSnapshotSink* sink;
    const RuvoDomain* domain;
    const RuvoSimulationOptions* options;
    std::uint32_t index;
    std::array<std::vector<float>, kFieldCount> buffers;
    Local extrema;
};

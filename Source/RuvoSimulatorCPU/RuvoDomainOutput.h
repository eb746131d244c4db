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
    // A buffer of `cells` values for the next snapshot; a sink may hand out
    // one it prepared off the step's critical path.
    virtual std::vector<float> TakeBuffer(std::size_t cells) { return std::vector<float>(cells); }
};

// The snapshot fields of one domain. A due step runs Plan on one thread; then
// every thread of the step region computes the rows it owns as soon as their
// new state is final (ComputeRow) and merges its extrema once (Merge); then
// Dispatch runs on one thread.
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

    struct Extrema
    {
        float min;
        float max;
    };
    // One thread's extrema of each field.
    using Local = std::array<Extrema, kFieldCount>;
    static Local EmptyExtrema();

    // Takes the buffers of the fields due at this step, resets the extrema.
    void Plan(unsigned step, const RuvoOutputSchedule& schedule);
    bool IsPlanned() const { return planned; }
    // Stores the fields of row y. The view holds the new level and fluxes
    // (etaNext, fluxX, fluxY) and the old level (eta), from which the face
    // depths follow; the face depths read row y + 1 too.
    void ComputeRow(const RuvoScheme::View<true>& view, int y, Local& local);
    // Folds one thread's extrema into the grid's (a critical section).
    void Merge(const Local& local);
    // All rows with a worksharing loop over them, then a barrier.
    void Compute(const RuvoScheme::View<true>& view);
    // Hands every planned buffer to the sink; the buffers are left empty.
    void Dispatch(unsigned step, const RuvoOutputSchedule& schedule);

    // Degrees clockwise from north of the flow (u, v); still water gives 90.
    static float FlowDirection(float u, float v);

private:
    template <bool Checked>
    void ComputeCells(const RuvoScheme::View<Checked>& v, int y, int xBegin, int xEnd, Local& local);
    void Store(Field f, std::size_t i, float value, Local& local);

    RuvoSnapshotSink* sink;
    const RuvoDomain* domain;
    const RuvoSimulationOptions* options;
    std::uint32_t index;
    std::array<std::vector<float>, kFieldCount> buffers;
    Local extrema;
    bool planned = false;
};

#pragma once

#include "RuvoDomain.h"
#include "RuvoOutputSchedule.h"
#include "RuvoOutputTypes.h"
#include "RuvoScheme.h"
#include "RuvoSimulationOptions.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// One snapshot grid on its way to a file (and the live view).
struct RuvoSnapshot
{
    RuvoUtility::RuvoGridProps props; // the domain's header; zMin/zMax by ComputeRange
    std::vector<float> values;
    std::string baseName; // folder + code + seconds, without the format's suffix
    RuvoSaveFileType saveType = RuvoSaveFileType::GRD_Binary;
    RuvoOutputKinds::RuvoOutputTypes outputType = RuvoOutputKinds::Eta;
    int domainIndex = 0;

    // Sets zMin and zMax to the extremes of the finite values (a grid with
    // none keeps the largest float and its negative). Run by the sink, off
    // the time step: one pass over values that the step no longer touches.
    void ComputeRange();
};

// Where finished snapshots go: the engine queues them on its file writer;
// tests keep them in memory. Save computes the snapshot's range.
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
// every thread of the step region stores the rows it owns as soon as their
// new state is final (ComputeRow); then Dispatch runs on one thread.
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

    // Takes the buffers of the fields due at this step.
    void Plan(unsigned step, const RuvoOutputSchedule& schedule);
    bool IsPlanned() const { return planned; }
    // Stores the fields of row y. The view holds the new level and fluxes
    // (etaNext, fluxX, fluxY) and the old level (eta), from which the face
    // depths follow; the face depths read row y + 1 too.
    void ComputeRow(const RuvoScheme::View<true>& view, int y);
    // Called by each thread after its last ComputeRow of a step.
    static void FinishRows();
    // All rows with a worksharing loop over them, then a barrier.
    void Compute(const RuvoScheme::View<true>& view);
    // Hands every planned buffer to the sink; the buffers are left empty.
    void Dispatch(unsigned step, const RuvoOutputSchedule& schedule);

    // Degrees clockwise from north of the flow (u, v); still water gives 90.
    static float FlowDirection(float u, float v);

private:
    template <bool Checked>
    void ComputeCells(const RuvoScheme::View<Checked>& v, int y, int xBegin, int xEnd);

    RuvoSnapshotSink* sink;
    const RuvoDomain* domain;
    const RuvoSimulationOptions* options;
    std::uint32_t index;
    std::array<std::vector<float>, kFieldCount> buffers;
    bool planned = false;
};

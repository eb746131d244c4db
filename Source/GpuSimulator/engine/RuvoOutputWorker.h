#pragma once

#include "CudaVector.h"
#include "RuvoGpuRunContext.h"
#include "RuvoOutputSchedule.h"
#include "RuvoOutputTypes.h"

#include <cstdint>
#include <vector>

// The thread that turns the previous state into snapshot grids: per step it
// decides which kinds are due, copies or derives them on the device, reduces
// their range for the header and queues their files (and the live view) on
// the file writer, then meets the other parties at the barrier.
class RuvoOutputWorker : public RuvoGpuWorker
{
public:
    explicit RuvoOutputWorker(const RuvoGpuRunContext& context);
    ~RuvoOutputWorker();

    // Run thread, from Initialize: frees the previous run's buffers and streams.
    void Release();
    // Run thread, from Initialize: streams, derived-field buffers, the schedule.
    void SetUp();
    // Worker thread: the snapshots of step (the state of step - 1); always
    // ends at the barrier.
    void Step(unsigned step);

private:
    struct Derived
    {
        bool velocities; // else currents
        const char* codeA;
        const char* codeB;
        RuvoOutputKinds::RuvoOutputTypes typeA;
        RuvoOutputKinds::RuvoOutputTypes typeB;
    };

    void Produce(unsigned step);
    void ProduceState(CudaGrid DomainStateGPU::*grid, const char* code, RuvoOutputKinds::RuvoOutputTypes type,
                      unsigned seconds);
    void ProduceDerived(const Derived& kind, unsigned seconds);
    void QueueSave(std::size_t d, std::vector<float> values, float min, float max, const char* code,
                   RuvoOutputKinds::RuvoOutputTypes type, unsigned seconds);

    std::vector<CudaVector<float>> bufferA;
    std::vector<CudaVector<float>> bufferB;
    std::vector<RuvoCudaStream> streams;
    RuvoOutputSchedule schedule;
};

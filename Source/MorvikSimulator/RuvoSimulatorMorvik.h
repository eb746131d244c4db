#pragma once

#include "RuvoDomain.h"
#include "RuvoFaultInput.h"
#include "RuvoMorvikRun.h"
#include "RuvoSimulatorTI.h"

#include <vector>

// The second CPU engine: nested domains, its own readers and numerics, all
// work on the run thread of RuvoSimulatorTI with OpenMP teams for the grids.
class RuvoSimulatorMorvik : public RuvoSimulatorTI
{
public:
    // Non-owning: the main window's lists, read during a run.
    RuvoSimulatorMorvik(std::vector<RuvoDomain>* domainList, std::vector<RuvoFaultInput>* sourceList);
    ~RuvoSimulatorMorvik() override;

    [[nodiscard]] int Initialize(RuvoProgressBarI* progress) override;
    void Step(unsigned step, unsigned* stride) override;
    void Finish() override;
    void SetRealTimeDisplay(RuvoRealTimeDisplayI* realTimeDisplay) override;

    // The state of the current run, for tests and the run's writers.
    const RuvoMorvikRun& RunState() const { return run; }

private:
    void EndOnWriteFailure();

    std::vector<RuvoDomain>* domains;
    std::vector<RuvoFaultInput>* sources;
    RuvoRealTimeDisplayI* display = nullptr;
    RuvoMorvikRun run;
};

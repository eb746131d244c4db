#include "RuvoSimulatorMorvik.h"

RuvoSimulatorMorvik::RuvoSimulatorMorvik(std::vector<RuvoDomain>* domainList,
                                         std::vector<RuvoFaultInput>* sourceList)
    : domains(domainList), sources(sourceList)
{
}

RuvoSimulatorMorvik::~RuvoSimulatorMorvik()
{
    // The run thread uses the records; it must be gone before they are.
    StopRunThread();
}

int RuvoSimulatorMorvik::Initialize(RuvoProgressBarI* progress)
{
    run.display = display;
    // The run loop deletes the progress sink when the run ends.
    run.progress = progress;
    // The run loop calls Step up to stepCount + 1; no stride goes beyond it.
    run.lastStep = static_cast<std::uint64_t>(stepCount) + 1;
    const int code =
        run.Initialize(options, domains, sources,
                       [this](const std::vector<RuvoStepLimit>& limits) { return CheckStepLimits(limits); });
    run.progress = nullptr;
    return code;
}

void RuvoSimulatorMorvik::Step(unsigned step, unsigned* stride)
{
    run.Step(options, step, stride);
}

void RuvoSimulatorMorvik::Finish()
{
    run.Finish();
}

void RuvoSimulatorMorvik::SetRealTimeDisplay(RuvoRealTimeDisplayI* realTimeDisplay)
{
    display = realTimeDisplay;
}

#include "RuvoSimulatorMorvik.h"

#include "RuvoMorvikOutputText.h"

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
    // Only what this run's steps write counts.
    static_cast<void>(RuvoMorvik::TakeWriteFailure());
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
    EndOnWriteFailure();
}

void RuvoSimulatorMorvik::Finish()
{
    run.Finish();
    EndOnWriteFailure();
}

// A run whose files cannot be written is lost time: it ends at once, and the
// user is told which file failed.
void RuvoSimulatorMorvik::EndOnWriteFailure()
{
    const std::string writeFailure = RuvoMorvik::TakeWriteFailure();
    if (!writeFailure.empty())
    {
        ReportRunFailure(writeFailure);
    }
}

void RuvoSimulatorMorvik::SetRealTimeDisplay(RuvoRealTimeDisplayI* realTimeDisplay)
{
    display = realTimeDisplay;
}

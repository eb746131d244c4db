#pragma once

#include "RuvoOutputTypes.h"
#include "RuvoSimulationOptions.h"

#include <functional>
#include <string>
#include <vector>

// Progress sink of one run. Created by the progress factory on the run
// thread, called only there and deleted by the run loop; it never deletes
// itself.
class RuvoProgressBarI
{
public:
    virtual ~RuvoProgressBarI() = default;
    virtual void SetCurrent(unsigned step) = 0;
    virtual void SetMaxStep(unsigned count) = 0;
    virtual void Finalize() = 0;
    virtual void SetInitResult(unsigned code) = 0;
    virtual void SetInitProcessString(const std::string& line) = 0;
    // The run ended early on a failure after a successful initialisation (a
    // file that cannot be written, a worker that failed); `what` names it.
    // Comes after Finish, in place of Finalize.
    virtual void SetRunError(const std::string& /*what*/) {}
};

// Sink for the grids of the live view. Never called on the GUI thread; the
// grid's values become the display's.
class RuvoRealTimeDisplayI
{
public:
    virtual ~RuvoRealTimeDisplayI() = default;
    virtual void Display(int domainIndex, std::vector<float> values,
                         RuvoOutputKinds::RuvoOutputTypes type) = 0;
};

using RuvoProgressFactory = std::function<RuvoProgressBarI*()>;

// The engine interface every engine library returns.
class RuvoSimulatorI
{
public:
    [[nodiscard]] virtual int Initialize(RuvoProgressBarI* progress) = 0;
    virtual void Step(unsigned step, unsigned* stride) = 0;
    virtual void Finish() = 0;
    virtual ~RuvoSimulatorI() = default;
    virtual void SetRealTimeDisplay(RuvoRealTimeDisplayI* display) = 0;
    virtual void Start(RuvoProgressFactory progressFactory, const RuvoSimulationOptions& options) = 0;
    virtual void Pause(bool pause) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
};

#pragma once

// What the engine's run thread and its three workers share during a run:
// the double-buffered domain states and the failure flag that ends a run.

#include "RuvoBarrier.h"
#include "RuvoDeviceState.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Two state sets per domain. After Step(k), previous holds the state at step
// k; during a step the simulation worker writes current while the gauge and
// output workers read previous. Only the run thread swaps them, between two
// barriers.
struct RuvoGpuStates
{
    std::vector<DomainStateGPU> sets[2];
    std::vector<DomainStateGPU>* current = &sets[0];
    std::vector<DomainStateGPU>* previous = &sets[1];

    void Swap() { std::swap(current, previous); }
    void Clear()
    {
        sets[0].clear();
        sets[1].clear();
        current = &sets[0];
        previous = &sets[1];
    }
};

// Set by the first task of a run that fails; the run ends after the step in
// which it was set. Every failure is printed on standard error; the first one
// is kept for the user.
class RuvoRunFailure
{
public:
    void Reset();
    bool IsSet() const { return failed.load(); }
    void Report(const char* where, unsigned step, const char* what);
    // A failure that belongs to no one step, such as a file that cannot be written.
    void Report(const std::string& what);
    std::string First();

private:
    std::atomic<bool> failed{false};
    std::mutex printMutex;
    std::string first;
};

namespace RuvoGpuTask
{
// Runs the step body of one barrier party unless the run has already
// failed, turns any exception into a reported failure, and then always
// arrives at the barrier: no party may leave the others waiting.
template <typename Body>
void RunAndArrive(RuvoBarrier& barrier, RuvoRunFailure& failure, const char* where, unsigned step,
                  Body&& body)
{
    try
    {
        if (!failure.IsSet())
        {
            body();
        }
    }
    catch (const std::exception& error)
    {
        failure.Report(where, step, error.what());
    }
    catch (...)
    {
        failure.Report(where, step, "unknown exception");
    }
    barrier.ArriveAndWait();
}

// Runs a task that has no barrier to meet; a failure is reported and ends the run.
template <typename Body>
void RunGuarded(RuvoRunFailure& failure, const char* where, unsigned step, Body&& body)
{
    try
    {
        body();
    }
    catch (const std::exception& error)
    {
        failure.Report(where, step, error.what());
    }
    catch (...)
    {
        failure.Report(where, step, "unknown exception");
    }
}
} // namespace RuvoGpuTask

/*
 * Measures how fast each thread works and turns that into its share of the next work. Fit comes
 * first, since thread indices are not checked; StartWork and StopWork then time each thread in its
 * own slot, Update folds the times into a smoothed pace, and Share reads it.
 */
#include "RuvoTeamPace.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace
{
std::atomic<bool> pacing{true};
}

void RuvoTeamPace::EnablePacing(bool on)
{
    pacing.store(on, std::memory_order_relaxed);
}

bool RuvoTeamPace::PacingEnabled()
{
    return pacing.load(std::memory_order_relaxed);
}

void RuvoTeamPace::Fit(int size)
{
    if (size == team)
    {
        return;
    }
    team = std::max(size, 0);
    // A new team size discards every learned pace, so shares are even until each thread is
    // measured again.
    slots = std::make_unique<Slot[]>(std::size_t(team));
}

void RuvoTeamPace::StartWork(int t)
{
    slots[t].started = Clock::now();
}

void RuvoTeamPace::StopWork(int t)
{
    AddWorkTime(t, std::chrono::duration<double>(Clock::now() - slots[t].started).count());
}

void RuvoTeamPace::Update(const double* work)
{
    for (int t = 0; t < team; ++t)
    {
        Slot& s = slots[t];
        // Cleared even when the sample is skipped below, so stale time never enters the next one.
        const double seconds = std::exchange(s.seconds, 0.0);
        // Negated comparisons also reject NaN.
        if (!(work[t] > 0.0) || !(seconds > 0.0))
        {
            continue;
        }
        const double measured = work[t] / seconds;
        if (s.pace == 0.0)
        {
            s.pace = measured;
            continue;
        }
        // One outlier, such as a preempted thread, can move the pace only within this bound.
        const double bounded = std::clamp(measured, s.pace / kLargestChange, s.pace * kLargestChange);
        s.pace += kWeightOfLastStep * (bounded - s.pace);
    }
}

double RuvoTeamPace::Pace(int t) const
{
    return slots[t].pace;
}

double RuvoTeamPace::ClampedPace(int t, double mean) const
{
    return std::clamp(slots[t].pace, mean / kLargestSpread, mean * kLargestSpread);
}

double RuvoTeamPace::Share(int t) const
{
    if (!PacingEnabled())
    {
        return 1.0 / team;
    }
    double sum = 0.0;
    for (int u = 0; u < team; ++u)
    {
        // One unmeasured thread makes the split even for the whole team, so the shares still add
        // up to 1.
        if (!(slots[u].pace > 0.0) || !std::isfinite(slots[u].pace))
        {
            return 1.0 / team;
        }
        sum += slots[u].pace;
    }
    const double mean = sum / team;
    double clampedSum = 0.0;
    for (int u = 0; u < team; ++u)
    {
        clampedSum += ClampedPace(u, mean);
    }
    // With paces 3 and 1 the mean is 2; if neither is clamped, the shares are 0.75 and 0.25.
    return ClampedPace(t, mean) / clampedSum;
}

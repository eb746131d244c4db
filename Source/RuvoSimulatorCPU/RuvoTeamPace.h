#pragma once

#include <chrono>
#include <memory>

// How fast each thread of a step's team gets through its work. On a machine
// shared with other programs, and above all on a virtual one whose
// processors share their cores with other machines, some processors run far
// slower than the others for seconds at a time, and every step waits for its
// slowest block of rows. Blocks shared in proportion to each thread's pace
// over the last steps end together.
//
// Each thread times its own work during a step (StartWork, StopWork, for its
// slot only); between steps one thread folds the times into the paces
// (Update) and reads the shares. Which thread gets which rows never changes a
// result, so neither noise in the timing nor a poor estimate costs more than
// time.
class RuvoTeamPace
{
public:
    // Room for a team of `team`; a team of another size starts afresh.
    void Fit(int team);
    int Team() const { return team; }

    // Thread t of the step starts or stops its work; the time between is
    // its work time of the step.
    void StartWork(int t);
    void StopWork(int t);
    // Thread t worked `seconds` more in this step.
    void AddWorkTime(int t, double seconds) { slots[t].seconds += seconds; }

    // Between steps, on one thread: thread t did work[t] units in the work
    // time it took for them; a thread without work or time keeps its pace.
    void Update(const double* work);
    // Work units per second of thread t, 0 while unknown.
    double Pace(int t) const;
    // Thread t's share of the next step's work: in proportion to the paces,
    // each held within kLargestSpread of the team's mean pace; even while a
    // pace is unknown. The shares of the team sum to 1.
    double Share(int t) const;

    // Each measured pace moves the estimate this far towards it: a thread
    // slowed in one step (preempted, say) is not taken for slow at once.
    static constexpr double kWeightOfLastStep = 0.5;
    // A measured pace counts for no more than this factor away from the
    // estimate.
    static constexpr double kLargestChange = 2.0;
    // A pace counts for no more than this factor away from the team's mean.
    static constexpr double kLargestSpread = 4.0;

    // Whether the shares follow the paces (on unless turned off, to measure
    // what pacing saves); process-wide. Off, the paces are still measured.
    static void EnablePacing(bool on);
    static bool PacingEnabled();

private:
    using Clock = std::chrono::steady_clock;
    // One per thread, a cache line each, so that no thread's timing evicts
    // its neighbour's.
    struct alignas(64) Slot
    {
        Clock::time_point started{};
        double seconds = 0.0; // work time of the step so far
        double pace = 0.0;    // the estimate, work units per second
    };
    double ClampedPace(int t, double mean) const;

    std::unique_ptr<Slot[]> slots;
    int team = 0;
};

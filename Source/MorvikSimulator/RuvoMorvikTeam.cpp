#include "RuvoMorvikTeam.h"

#include "RuvoSpinPause.h"

#include <omp.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <string>

namespace RuvoMorvik
{
namespace
{
// How long a member that reached a barrier spins before it sleeps. Long
// enough to cover the spread of arrival of a phase that is evenly shared,
// short enough that threads waiting on a loaded machine give their
// processors back within a fraction of a time slice. A wait policy that the
// user chose for the OpenMP runtime holds here too: passive sleeps at once,
// active never sleeps.
std::chrono::microseconds SpinBudget()
{
    static const std::chrono::microseconds budget = []
    {
        const char* policy = std::getenv("OMP_WAIT_POLICY");
        std::string chosen = policy != nullptr ? policy : "";
        for (char& c : chosen)
        {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (chosen == "passive")
        {
            return std::chrono::microseconds{0};
        }
        if (chosen == "active")
        {
            return std::chrono::microseconds{std::chrono::hours{24}};
        }
        return std::chrono::microseconds{100};
    }();
    return budget;
}

} // namespace

void RuvoMorvikTeam::Barrier()
{
    Shared& s = shared;
    const unsigned generation = s.generation.load(std::memory_order_acquire);
    if (s.arrived.fetch_add(1, std::memory_order_acq_rel) + 1 == size)
    {
        s.arrived.store(0, std::memory_order_relaxed);
        s.nextChunk.store(0, std::memory_order_relaxed);
        s.largest[(generation + 1) & 1u].store(-std::numeric_limits<float>::infinity(),
                                               std::memory_order_relaxed);
        s.generation.fetch_add(1, std::memory_order_seq_cst);
        if (s.sleepers.load(std::memory_order_seq_cst) > 0)
        {
            // Taking the lock orders the wake-up after a sleeper's last check.
            const std::lock_guard<std::mutex> lock(s.mutex);
            s.woken.notify_all();
        }
        return;
    }
    // Sequentially consistent, to pair with the last arrival's increment and
    // its load of the sleepers: else a sleeper could miss the release and
    // the last arrival the sleeper.
    const auto released = [&s, generation]
    { return s.generation.load(std::memory_order_seq_cst) != generation; };
    const std::chrono::microseconds budget = SpinBudget();
    const auto start = std::chrono::steady_clock::now();
    for (unsigned n = 1;; ++n)
    {
        if (released())
        {
            return;
        }
        RuvoSpinPause();
        if (n % 64 == 0 && std::chrono::steady_clock::now() - start > budget)
        {
            break;
        }
    }
    std::unique_lock<std::mutex> lock(s.mutex);
    s.sleepers.fetch_add(1, std::memory_order_seq_cst);
    s.woken.wait(lock, released);
    s.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

float RuvoMorvikTeam::Largest(float value)
{
    // Between two barriers every member sees the same generation.
    std::atomic<float>& largest = shared.largest[shared.generation.load(std::memory_order_acquire) & 1u];
    float seen = largest.load(std::memory_order_relaxed);
    while (value > seen && !largest.compare_exchange_weak(seen, value, std::memory_order_relaxed))
    {
    }
    Barrier();
    return largest.load(std::memory_order_relaxed);
}

void RunTeamOf(int threads, RuvoMorvikCallRef<void(RuvoMorvikTeam&)> body)
{
    const int requested = TeamSize(threads);
    RuvoMorvikTeam::Shared shared;
#pragma omp parallel num_threads(requested)
    {
        // The runtime may give fewer threads than asked: the barrier counts
        // the team that it gave.
        RuvoMorvikTeam member(shared, omp_get_thread_num(), omp_get_num_threads());
        body(member);
    }
}
} // namespace RuvoMorvik

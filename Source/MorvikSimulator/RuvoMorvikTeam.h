#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "RuvoMorvikGrid.h"

// The threads of one update (or one whole run step), kept together from the
// first phase to the last so that the phases are not each a new parallel
// region. Waking a sleeping OpenMP team costs a few hundred microseconds on
// a busy machine, and a nested step has dozens of phases: its threads would
// spend more time being woken than computing. Between phases the members
// meet at a barrier that spins briefly, as most phases end within
// microseconds of each other, and then sleeps, so that a loaded machine does
// not lose its processors to waiting threads.
namespace RuvoMorvik
{
// Columns are dealt to the members in small round-robin chunks: the work per
// column varies (moving water costs far more than water at rest or land), and
// no result depends on which member owns a column.
constexpr int kColumnChunk = 8;

class RuvoMorvikTeam
{
public:
    struct Shared;

    RuvoMorvikTeam(Shared& state, int memberRank, int memberCount)
        : shared(state), rank(memberRank), size(memberCount)
    {
    }

    int Rank() const { return rank; }
    int Size() const { return size; }

    // Returns once every member has arrived; what each wrote before it is
    // visible to all after it.
    void Barrier();

    // f(i) for this member's columns of first..last in increasing order; no
    // barrier. The last column always goes with the one before it, so that
    // the east edge can follow both on one member.
    template <typename F> void ForColumns(int first, int last, F f) const
    {
        const int stride = size * kColumnChunk;
        for (int chunk = first + rank * kColumnChunk; chunk <= last; chunk += stride)
        {
            if (chunk == last && chunk > first)
            {
                continue;
            }
            const int end = chunk + kColumnChunk == last ? last : std::min(chunk + kColumnChunk - 1, last);
            for (int i = chunk; i <= end; ++i)
            {
                f(i);
            }
        }
    }

    // f on one member while the others wait, then a barrier.
    template <typename F> void Alone(F f)
    {
        if (rank == 0)
        {
            f();
        }
        Barrier();
    }

    // The largest of every member's value, returned to each; a barrier.
    // Consecutive calls must have a barrier between them.
    float Largest(float value);

private:
    Shared& shared;
    int rank;
    int size;
};

struct RuvoMorvikTeam::Shared
{
    explicit Shared(int capacity) : values(static_cast<std::size_t>(capacity)) {}

    struct alignas(64) Slot
    {
        float value = 0.0f;
    };
    std::atomic<int> arrived{0};
    std::atomic<unsigned> generation{0};
    std::atomic<int> sleepers{0};
    std::mutex mutex;
    std::condition_variable woken;
    std::vector<Slot> values;
};

// Runs body on every member of a team of TeamSize(threads) threads (an
// OpenMP parallel region) and
// returns when all are done. The body must not throw.
void RunTeam(int threads, const std::function<void(RuvoMorvikTeam&)>& body);
} // namespace RuvoMorvik

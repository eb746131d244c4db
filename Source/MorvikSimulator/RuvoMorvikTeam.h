#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>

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
// Columns are dealt to the members in small chunks, of at most this many:
// the work per column varies (moving water costs far more than water at rest
// or land), and no result depends on which member owns a column.
constexpr int kColumnChunk = 8;

// A callable that the caller keeps alive, passed on without a copy: the
// hooks of a run step are set at every sub-step, where a std::function could
// allocate. Made from a named callable only, so that it cannot outlive a
// temporary.
template <typename Signature> class RuvoMorvikCallRef;

template <typename R, typename... Args> class RuvoMorvikCallRef<R(Args...)>
{
public:
    RuvoMorvikCallRef() = default;

    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::remove_cv_t<F>, RuvoMorvikCallRef>>>
    RuvoMorvikCallRef(F& f) // NOLINT: a reference to any callable, as a std::function converts
        : object(const_cast<void*>(static_cast<const void*>(&f))),
          call([](void* o, Args... args) -> R { return (*static_cast<F*>(o))(std::forward<Args>(args)...); })
    {
    }

    explicit operator bool() const { return call != nullptr; }
    R operator()(Args... args) const { return call(object, std::forward<Args>(args)...); }

private:
    void* object = nullptr;
    R (*call)(void*, Args...) = nullptr;
};

// What the members of a team share.
struct RuvoMorvikTeamShared
{
    std::atomic<int> arrived{0};
    std::atomic<unsigned> generation{0};
    std::atomic<int> sleepers{0};
    // The next chunk of the current column loop; the last member to reach a
    // barrier resets it.
    std::atomic<int> nextChunk{0};
    // The largest value of the members, one for each parity of the
    // generation: the last member to reach a barrier clears the one that
    // the next generation uses, while the other is still being read.
    std::atomic<float> largest[2] = {-std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity()};
    std::mutex mutex;
    std::condition_variable woken;
};

// One member's view of its team.
class RuvoMorvikTeam
{
public:
    using Shared = RuvoMorvikTeamShared;

    RuvoMorvikTeam(Shared& state, int memberRank, int memberCount)
        : shared(state), rank(memberRank), size(memberCount)
    {
    }

    int Rank() const { return rank; }
    int Size() const { return size; }

    // Returns once every member has arrived; what each wrote before it is
    // visible to all after it.
    void Barrier();

    // f(begin, end) for chunks of the columns first..last, each chunk to the
    // first member that asks for it, so that a member slowed down (by other
    // work, or by a busy machine) leaves its share to the others. The chunks
    // are the same whichever member takes them; a member's come in
    // increasing order. The last column always goes with the one before it,
    // so that the east edge can follow both on one member. No barrier, but
    // one must come before the next such loop.
    template <typename F> void ForChunks(int first, int last, F f)
    {
        const int chunk = ChunkFor(last - first + 1);
        for (;;)
        {
            const int begin = first + shared.nextChunk.fetch_add(1, std::memory_order_relaxed) * chunk;
            if (begin > last || (begin == last && begin > first))
            {
                return;
            }
            const int end = begin + chunk == last ? last : std::min(begin + chunk - 1, last);
            f(begin, end);
        }
    }

    // f(i) for the columns of the chunks this member takes, in order.
    template <typename F> void ForColumns(int first, int last, F f)
    {
        ForChunks(first, last,
                  [&f](int begin, int end)
                  {
                      for (int i = begin; i <= end; ++i)
                      {
                          f(i);
                      }
                  });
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
    float Largest(float value);

private:
    // Columns to a chunk: enough chunks to a member that the last ones to
    // finish leave the others little to wait for, and chunks wide enough
    // that each reads most of its neighbour columns from cache.
    int ChunkFor(int columns) const { return std::clamp(columns / (size * 8), 2, kColumnChunk); }

    Shared& shared;
    int rank;
    int size;
};

// Runs body on every member of a team of TeamSize(threads) threads (an
// OpenMP parallel region) and returns when all are done. The body must not
// throw.
void RunTeamOf(int threads, RuvoMorvikCallRef<void(RuvoMorvikTeam&)> body);

template <typename F> void RunTeam(int threads, F&& body)
{
    RunTeamOf(threads, RuvoMorvikCallRef<void(RuvoMorvikTeam&)>(body));
}
} // namespace RuvoMorvik

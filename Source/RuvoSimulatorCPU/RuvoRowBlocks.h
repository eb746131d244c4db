#pragma once

#include <memory>
#include <vector>

// The rows of a domain in consecutive blocks, one for each thread of a team,
// each block with its thread's share of a step's work. What a row will cost
// is told by the thread that stepped it, as it ends its step, while the row's
// flags are still in its cache; sharing the rows anew between two steps then
// reads, of the rows, only those around the blocks' new ends.
class RuvoRowBlocks
{
public:
    // Until told otherwise, every row costs `workOfRow`; one block holds them.
    RuvoRowBlocks(int rows, double workOfRow);

    int Rows() const { return rows; }
    int Team() const { return static_cast<int>(starts.size()) - 1; }
    // The first row of block t; Start(Team()) is Rows().
    int Start(int t) const { return starts[std::size_t(t)]; }
    // The work that the last split gave each block, by the rows' costs then.
    const double* PlannedWork() const { return planned.data(); }

    // By the thread of block t as it ends its step: work[y - Start(t)] is
    // what row y of the block will cost in the next step.
    void Tell(int t, const double* work);
    // Between steps, on one thread: rows for a team of `team`, block t with
    // share[t] of the work (the shares sum to 1), as near as whole rows come.
    void Split(int team, const double* share);

private:
    // A cache line each, as each thread writes its own.
    struct alignas(64) BlockWork
    {
        double work = 0.0;
    };
    void FitSlots(int team);

    int rows;
    std::vector<double> rowWork;
    std::vector<int> starts;
    std::vector<double> planned;
    std::unique_ptr<BlockWork[]> blockWork; // of each block of the last split, by rowWork
    int slots = 0;
    std::vector<int> newStarts; // room for Split
};

/*
 * Divides a domain's rows into contiguous blocks, one per thread, by measured work. Tell records
 * the cost of each row in a block and the block's sum; Split then reads both to place new block
 * starts, so it must not overlap with Tell. Afterwards planned and the block sums hold the work
 * expected of each new block.
 */
#include "RuvoRowBlocks.h"

#include <algorithm>

RuvoRowBlocks::RuvoRowBlocks(int rows_, double workOfRow)
    : rows(std::max(rows_, 0)),
      rowWork(std::size_t(rows), workOfRow), starts{0, rows}, planned{rows * workOfRow}
{
    FitSlots(1);
    blockWork[0].work = planned[0];
}

void RuvoRowBlocks::FitSlots(int team)
{
    if (team > slots)
    {
        // Slots only grow; existing sums are copied because Split may still need them.
        auto grown = std::make_unique<BlockWork[]>(std::size_t(team));
        std::copy(blockWork.get(), blockWork.get() + slots, grown.get());
        blockWork = std::move(grown);
        slots = team;
    }
}

void RuvoRowBlocks::Tell(int t, const double* work)
{
    const int begin = Start(t);
    const int end = Start(t + 1);
    double sum = 0.0;
    for (int y = begin; y < end; ++y)
    {
        rowWork[std::size_t(y)] = work[y - begin];
        sum += work[y - begin];
    }
    // Split takes its total from these sums, so they must match the rows' entries.
    blockWork[t].work = sum;
}

void RuvoRowBlocks::Split(int team, const double* share)
{
    team = std::max(team, 1);
    const int oldTeam = Team();
    double total = 0.0;
    for (int u = 0; u < oldTeam; ++u)
    {
        total += blockWork[u].work;
    }
    newStarts.assign(std::size_t(team) + 1, rows);
    newStarts[0] = 0;
    std::vector<double>& before = planned; // the work before each new start, then each block's
    before.assign(std::size_t(team) + 1, total);
    before[0] = 0.0;
    // Walks the rows once, whole old blocks at a time where no new block
    // ends in them: row y, the work before it, and the old block holding it.
    int y = 0;
    double prefix = 0.0;
    int u = 0;
    double due = 0.0;
    for (int t = 1; t < team; ++t)
    {
        // Cumulative target: four rows of work 1 with shares 0.5 and 0.5 give due = 2, so block 1
        // starts at row 2. The last share is never read.
        due += total * share[t - 1];
        while (y < rows && prefix < due)
        {
            while (u < oldTeam - 1 && Start(u + 1) <= y)
            {
                ++u;
            }
            // A whole old block is passed over by its sum when it ends short of the target,
            // without reading its rows.
            if (y == Start(u) && prefix + blockWork[u].work < due)
            {
                prefix += blockWork[u].work;
                y = Start(u + 1);
                continue;
            }
            prefix += rowWork[std::size_t(y)];
            ++y;
        }
        // One heavy row can overshoot several targets; the following starts then repeat y and
        // leave empty blocks.
        newStarts[std::size_t(t)] = y;
        before[std::size_t(t)] = y < rows ? prefix : total;
    }
    for (int t = 0; t < team; ++t)
    {
        // Differences of neighbouring prefixes turn them into work per block, in place.
        before[std::size_t(t)] = before[std::size_t(t) + 1] - before[std::size_t(t)];
    }
    before.pop_back();
    starts.swap(newStarts);
    FitSlots(team);
    for (int t = 0; t < team; ++t)
    {
        blockWork[t].work = planned[std::size_t(t)];
    }
}

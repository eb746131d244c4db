/*
 * Threads count down under one mutex; the last to arrive advances the generation, refills the
 * count and wakes the others, without waiting itself.
 */
#include "RuvoBarrier.h"

RuvoBarrier::RuvoBarrier(std::uint32_t partyCount) : remaining(partyCount), parties(partyCount) {}

void RuvoBarrier::ArriveAndWait()
{
    std::unique_lock<std::mutex> lock(mutex);
    const std::uint32_t arrivedIn = generation;
    --remaining;
    if (remaining == 0)
    {
        generation = arrivedIn + 1;
        remaining = parties;
        condition.notify_all();
        return;
    }
    condition.wait(lock, [this, arrivedIn] { return generation != arrivedIn; });
}

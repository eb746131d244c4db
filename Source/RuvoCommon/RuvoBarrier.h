#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// A reusable counting barrier: each cycle releases its parties together once
// the last of them arrives, and the next cycle starts at once. The generation
// counter tells a woken waiter whether its own cycle has ended, so spurious
// wake-ups and early arrivals of the next cycle cannot release it.
class RuvoBarrier
{
public:
    // partyCount is at least 1.
    explicit RuvoBarrier(std::uint32_t partyCount);

    RuvoBarrier(const RuvoBarrier&) = delete;
    RuvoBarrier& operator=(const RuvoBarrier&) = delete;

    void ArriveAndWait();

private:
    std::uint32_t remaining;
    std::uint32_t parties;
    std::uint32_t generation = 0;
    std::condition_variable condition;
    std::mutex mutex;
};

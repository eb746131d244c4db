#pragma once

#include "RuvoRenderOptions.h"
#include "RuvoSimulatorI.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

class RuvoRenderWindow;

// Hands the snapshot grids an engine writes, on the engine's own thread, over
// to the render window on the GUI thread. Only the newest grid of each domain
// and field waits for the GUI: a view that draws slower than the engine
// writes skips grids instead of piling them up (a 4000 x 4000 grid is 64 MB).
class RuvoQtDisplayPipe final : public RuvoRealTimeDisplayI
{
public:
    explicit RuvoQtDisplayPipe(RuvoRenderWindow& window);
    ~RuvoQtDisplayPipe() override;
    RuvoQtDisplayPipe(const RuvoQtDisplayPipe&) = delete;
    RuvoQtDisplayPipe& operator=(const RuvoQtDisplayPipe&) = delete;

    // Any thread. Keeps the grid as its domain's newest and wakes the GUI
    // thread unless a wake-up for the same grid slot is still pending.
    void Display(int domainIndex, std::vector<float> data, RuvoRenderOptions::RuvoOutputTypes type) override;

    // GUI thread. Grids handed over before this call are dropped when they arrive.
    void AdvanceGeneration();

private:
    using SlotKey = std::pair<int, RuvoRenderOptions::RuvoOutputTypes>;
    struct Slot
    {
        std::vector<float> data;
        unsigned generation = 0;
        bool wakePending = false;
    };

    void Deliver(SlotKey key);

    RuvoRenderWindow& window;
    std::atomic<unsigned> generation{0};
    std::mutex mutex;
    std::map<SlotKey, Slot> latest;
};

/*
 * Each domain and output type has one slot between the engine thread and the GUI thread. Display
 * fills it and posts a wake-up, and Deliver empties it and hands the grid to the window. The mutex
 * guards the slots; the generation counter lets Deliver recognise grids older than the last
 * AdvanceGeneration.
 */
#include "RuvoQtDisplayPipe.h"

#include "RuvoRenderWindow.h"

#include <QMetaObject>

RuvoQtDisplayPipe::RuvoQtDisplayPipe(RuvoRenderWindow& owner) : window(owner) {}

RuvoQtDisplayPipe::~RuvoQtDisplayPipe() = default;

void RuvoQtDisplayPipe::Display(int domainIndex, std::vector<float> data,
                                RuvoRenderOptions::RuvoOutputTypes type)
{
    const SlotKey key{domainIndex, type};
    std::vector<float> superseded;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        Slot& slot = latest[key];
        superseded = std::move(slot.data);
        slot.data = std::move(data);
        slot.generation = generation.load();
        // Three Display calls before the GUI runs post one Deliver, which shows the third grid.
        wake = !slot.wakePending;
        slot.wakePending = true;
    }
    // The window owns the pipe: when it goes, Qt discards the posted call with it.
    if (wake)
        QMetaObject::invokeMethod(
            &window, [this, key] { Deliver(key); }, Qt::QueuedConnection);
    // A grid never shown is freed here, outside the lock.
}

void RuvoQtDisplayPipe::AdvanceGeneration()
{
    generation.fetch_add(1);
}

void RuvoQtDisplayPipe::Deliver(SlotKey key)
{
    std::vector<float> data;
    unsigned carried = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        Slot& slot = latest[key];
        data = std::move(slot.data);
        slot.data = std::vector<float>();
        carried = slot.generation;
        // Cleared under the lock that takes the data, so a Display call right after it posts a new
        // wake-up.
        slot.wakePending = false;
    }
    if (carried != generation.load())
        return;
    window.ShowSnapshot(key.first, std::move(data), key.second);
}

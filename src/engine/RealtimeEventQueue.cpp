#include "engine/RealtimeEventQueue.h"

#include <algorithm>
#include <new>

RealtimeEventQueue::RealtimeEventQueue (int newCapacity)
{
    setCapacity (newCapacity);
}

RealtimeEventQueue::~RealtimeEventQueue()
{
    destroySlots();
}

void RealtimeEventQueue::destroySlots() noexcept
{
    for (int k = 0; k < constructed; ++k)
        slot (k).~Event();

    constructed = 0;
}

void RealtimeEventQueue::setCapacity (int newCapacity)
{
    destroySlots();
    slots.reset();
    capacity = std::max (1, newCapacity);
    // Left unconstructed: a slot becomes an Event at its first push.
    slots.reset (new Slot[(size_t) capacity + 1]);
    readIndex.store (0);
    writeIndex.store (0);
}

void RealtimeEventQueue::discardPending()
{
    for (int k = readIndex.load(); k != writeIndex.load(); k = (k == capacity ? 0 : k + 1))
        slot (k) = nullptr;

    readIndex.store (writeIndex.load());
}

bool RealtimeEventQueue::push (Event event)
{
    const int w = writeIndex.load();
    const int next = (w == capacity) ? 0 : w + 1;

    if (next == readIndex.load())
        return false;

    if (w < constructed)
    {
        slot (w) = std::move (event);
    }
    else
    {
        new (&slots[(size_t) w]) Event (std::move (event));
        constructed = w + 1;
    }

    writeIndex.store (next);
    return true;
}

void RealtimeEventQueue::process()
{
    const int r = readIndex.load();
    const int w = writeIndex.load();
    int count = w - r;

    if (w < r)
        count += capacity + 1;

    // Each event runs in its slot and stays there until the producer overwrites
    // it, so a closure's captured state is freed on the message thread, never here.
    for (int i = 0; i < count; ++i)
    {
        const int k = readIndex.load();

        if (auto& event = slot (k))
            event();

        readIndex.store (k == capacity ? 0 : k + 1);
    }
}

int RealtimeEventQueue::size() const noexcept
{
    const int r = readIndex.load();
    const int w = writeIndex.load();
    return w >= r ? w - r : w - r + capacity + 1;
}

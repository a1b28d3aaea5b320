#include "engine/RealtimeEventQueue.h"

#include <algorithm>

RealtimeEventQueue::RealtimeEventQueue (int newCapacity)
{
    setCapacity (newCapacity);
}

void RealtimeEventQueue::setCapacity (int newCapacity)
{
    capacity = std::max (1, newCapacity);
    events.clear();
    events.resize ((size_t) capacity + 1);
    readIndex.store (0);
    writeIndex.store (0);
}

void RealtimeEventQueue::discardPending()
{
    for (int slot = readIndex.load(); slot != writeIndex.load(); slot = (slot == capacity ? 0 : slot + 1))
        events[(size_t) slot] = nullptr;

    readIndex.store (writeIndex.load());
}

bool RealtimeEventQueue::push (Event event)
{
    const int w = writeIndex.load();
    const int next = (w == capacity) ? 0 : w + 1;

    if (next == readIndex.load())
        return false;

    events[(size_t) w] = std::move (event);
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
        const int slot = readIndex.load();

        if (auto& event = events[(size_t) slot])
            event();

        readIndex.store (slot == capacity ? 0 : slot + 1);
    }
}

int RealtimeEventQueue::size() const noexcept
{
    const int r = readIndex.load();
    const int w = writeIndex.load();
    return w >= r ? w - r : w - r + capacity + 1;
}

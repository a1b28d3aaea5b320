#pragma once

#include <atomic>
#include <functional>
#include <vector>

/** Lock-free single-producer, single-consumer ring of closures.

    The message thread pushes, the audio thread drains at the start of each
    block. One slot always stays free, so a queue made with capacity C holds
    at most C events in C + 1 slots. A push into a full ring drops the event.
    The drain neither allocates nor locks: events are moved out of their slot. */
class RealtimeEventQueue
{
public:
    using Event = std::function<void()>;

    explicit RealtimeEventQueue (int capacity = 1);

    /** Gives the queue a new capacity and empties it. Only while no thread uses it. */
    void setCapacity (int newCapacity);

    int getCapacity() const noexcept { return capacity; }

    /** Destroys the events still waiting, without running them. Only while no thread uses the queue. */
    void discardPending();

    /** Producer side. Returns false when the ring was full and the event was dropped. */
    bool push (Event event);

    /** Consumer side: runs the events that were queued on entry, in push order.
        Events pushed meanwhile wait for the next call. */
    void process();

    /** Number of events waiting; exact only on the consumer or producer thread. */
    int size() const noexcept;

private:
    int capacity = 1;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::vector<Event> events;
};

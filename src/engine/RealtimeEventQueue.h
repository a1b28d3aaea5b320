#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

/** Lock-free single-producer, single-consumer ring of closures.

    The message thread pushes, the audio thread drains at the start of each
    block. One slot always stays free, so a queue made with capacity C holds
    at most C events in C + 1 slots. A push into a full ring drops the event.
    The drain neither allocates nor locks: events are moved out of their slot.

    A slot is constructed when it is first written, so a large ring costs no
    more than the events it has held. */
class RealtimeEventQueue
{
public:
    using Event = std::function<void()>;

    explicit RealtimeEventQueue (int capacity = 1);
    ~RealtimeEventQueue();

    RealtimeEventQueue (const RealtimeEventQueue&) = delete;
    RealtimeEventQueue& operator= (const RealtimeEventQueue&) = delete;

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
    using Slot = std::aligned_storage_t<sizeof (Event), alignof (Event)>;

    Event& slot (int index) noexcept { return *std::launder (reinterpret_cast<Event*> (&slots[(size_t) index])); }
    void destroySlots() noexcept;

    int capacity = 1;
    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::unique_ptr<Slot[]> slots;
    // Slots are written in ring order from the first, so the constructed ones are
    // always the first `constructed`. Producer side only.
    int constructed = 0;
};

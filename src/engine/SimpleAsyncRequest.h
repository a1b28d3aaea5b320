#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

/** Work that any thread may ask for and that runs on the message thread.

    Asked for on the message thread, the work runs at once. Asked for on any
    other thread (the audio thread included), the request only sets an atomic
    flag and, the first time, links itself into a lock-free list of flagged
    requests: no lock, no allocation, no message posted. One process-wide
    message-thread timer (about 60 Hz) runs the work of every flagged request
    once, in the order the requests were made, so any number of requests before
    it fires cost one run, and requests nobody flagged cost the timer nothing.

    juce::AsyncUpdater is not used for this: on Linux its trigger takes a lock
    and may grow the message queue, and callAsync allocates.

    Construct and destroy on the message thread, or on a thread the message
    thread is not waiting for: destruction waits for a run of the work that is
    in progress. The work must not outlive what it captures; destroy the request
    first. */
class SimpleAsyncRequest final
{
public:
    explicit SimpleAsyncRequest (std::function<void()> work);

    /** Marks work that runs at every tick of the timer (or pump), asked for or not:
        a poll of state that other threads change without asking. It shares the
        requests' wake-ups instead of waking the program on a timer of its own. */
    struct EveryTick
    {
    };
    SimpleAsyncRequest (std::function<void()> work, EveryTick);
    ~SimpleAsyncRequest();

    /** Any thread. On the message thread (or where no message thread exists)
        runs the work now; elsewhere flags it for the next timer tick. */
    void request() noexcept;

    /** Drops a flagged request that has not run yet. Any thread. */
    void cancel() noexcept { pending.store (false); }

    bool isPending() const noexcept { return pending.load(); }

    /** Runs the work of every flagged request once, as the timer does on each
        tick. Message thread. */
    static void runPending();

    /** Runs the work of every flagged request, as runPending does, for a caller
        that fires often on the message thread anyway (a window's vertical blank).
        While such calls keep coming, the timer wakes only now and then to see that
        they still do, so an idle program is not woken 60 times a second for
        nothing; when they stop, the timer serves the requests again. Message thread. */
    static void pump();

    /** The timer's period in ms now: 1000 / timerHz while it serves the requests,
        watchMs while a pump does; 0 when it does not run. Message thread. */
    static int getTimerIntervalMs();

    static constexpr int timerHz = 60;
    static constexpr int watchMs = 200;

private:
    friend class SimpleAsyncRequestRegistry;
    void runIfPending();

    std::function<void()> work;
    std::atomic<bool> pending { false };
    const bool everyTick = false;

    // The registry's list of flagged requests: set while this one is on it (or
    // taken off it for a run that has not reached it yet), so it is linked once.
    std::atomic<bool> listed { false };
    SimpleAsyncRequest* nextFlagged = nullptr; // written before linking, read under the registry's lock
    uint64_t order = 0;                         // when it was made: runs go in this order

    SimpleAsyncRequest (const SimpleAsyncRequest&) = delete;
    SimpleAsyncRequest& operator= (const SimpleAsyncRequest&) = delete;
};

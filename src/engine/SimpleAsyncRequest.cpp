#include "engine/SimpleAsyncRequest.h"

#include "engine/SimpleThread.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

/** Every live request, the list of the flagged ones, and the timer that runs
    them. The mutex is taken only by construction, destruction and the run, never
    by request(). It is recursive because a request's work may create or destroy
    requests. */
class SimpleAsyncRequestRegistry final : private juce::Timer
{
public:
    /** Never destroyed: requests held by static objects may outlive every other
        static. It lives in the library's own storage: a plug-in's library comes and
        goes with its instances, and a registry on the heap would be lost at each unload. */
    static SimpleAsyncRequestRegistry& get()
    {
        alignas (SimpleAsyncRequestRegistry) static unsigned char storage[sizeof (SimpleAsyncRequestRegistry)];
        static auto* registry = created = new (storage) SimpleAsyncRequestRegistry();
        return *registry;
    }

    /** The registry if a request was ever made, else nullptr. */
    static SimpleAsyncRequestRegistry* ifCreated() noexcept { return created; }

    /** Gives the lists' room back once no request is left; called as the library
        unloads, when the room would otherwise be lost with the registry. */
    void releaseIfEmpty() noexcept
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);

        if (live == 0 && polled.empty() && walking == 0)
        {
            std::vector<SimpleAsyncRequest*>().swap (batch);
            std::vector<SimpleAsyncRequest*>().swap (polled);
        }
    }

    void add (SimpleAsyncRequest* r)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        r->order = made++;

        if (r->everyTick)
        {
            polled.push_back (r);
            ++polls;
        }
        else
        {
            ++live;
        }

        // Timers need a message manager; requests made before one exists run at once.
        if (! isTimerRunning() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            tickEvery (1000 / SimpleAsyncRequest::timerHz);
    }

    void remove (SimpleAsyncRequest* r)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);

        if (! r->everyTick)
        {
            --live;

            if (r->listed.load())
                unlist (r);

            return;
        }

        auto it = std::find (polled.begin(), polled.end(), r);

        if (it == polled.end())
            return;

        --polls;

        // During a walk the walk's indices must stay valid: leave a hole.
        if (walking > 0)
        {
            *it = nullptr;
            holes = true;
        }
        else
        {
            polled.erase (it);
        }
    }

    /** Links a flagged request into the list. Any thread; no lock, no allocation. */
    void link (SimpleAsyncRequest* r) noexcept
    {
        auto* head = flagged.load (std::memory_order_relaxed);

        do
            r->nextFlagged = head;
        while (! flagged.compare_exchange_weak (head, r, std::memory_order_release, std::memory_order_relaxed));
    }

    void runPending()
    {
        // Nothing flagged since the last run and no poll: no lock and no walk, as on
        // almost every call.
        if (flagged.load (std::memory_order_relaxed) == nullptr && polls.load (std::memory_order_relaxed) == 0)
            return;

        // The list is taken under the lock: a request going away on another thread
        // must find itself either on the list or in the batch.
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        auto* taken = flagged.exchange (nullptr, std::memory_order_acquire);
        ++walking;

        // By index: a request's work may add entries. The polls are few and run at
        // every walk.
        for (size_t i = 0; i < polled.size(); ++i)
            if (auto* r = polled[i])
                r->runIfPending();

        // The flagged ones, in the order they were made. They go on the end of the
        // batch, so a run nested in a request's work keeps this run's part intact.
        const size_t first = batch.size();

        for (auto* r = taken; r != nullptr; r = r->nextFlagged)
            batch.push_back (r);

        const size_t end = batch.size();
        std::sort (batch.begin() + (std::ptrdiff_t) first, batch.end(), [] (const SimpleAsyncRequest* a, const SimpleAsyncRequest* b) { return a->order < b->order; });

        for (size_t i = first; i < end; ++i)
        {
            if (auto* r = batch[i])
            {
                // Off the list before the work: a flag set from now on links it again
                // and is served by the next run.
                batch[i] = nullptr;
                r->listed.store (false);
                r->runIfPending();
            }
        }

        batch.resize (first);

        if (--walking == 0 && holes)
        {
            polled.erase (std::remove (polled.begin(), polled.end(), nullptr), polled.end());
            holes = false;
        }
    }

    void pump()
    {
        pumpSeen = true;

        // The pump serves the requests from now on; the timer only watches it.
        if (getTimerInterval() != SimpleAsyncRequest::watchMs && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            tickEvery (SimpleAsyncRequest::watchMs);

        runPending();
    }

    int intervalMs() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }

private:
    SimpleAsyncRequestRegistry() = default;

    /** Ends with JUCE's timer thread, at JUCE's shutdown. A plug-in's JUCE shuts down
        when its last instance goes, while the library and this registry stay in the
        host's process; a juce::Timer keeps its period when that thread goes and so
        reads as running for ever, and the requests of the next instance would never
        run. Stopped here, the timer starts again with the next request. */
    class TimerLife final : private juce::DeletedAtShutdown
    {
    public:
        explicit TimerLife (SimpleAsyncRequestRegistry& r) : registry (r) {}
        ~TimerLife() override { registry.timerThreadEnded (this); }

    private:
        SimpleAsyncRequestRegistry& registry;
    };

    void tickEvery (int intervalMs)
    {
        {
            const std::lock_guard<std::recursive_mutex> lock (mutex);

            if (life == nullptr)
                life = new TimerLife (*this);
        }

        startTimer (intervalMs);
    }

    void timerThreadEnded (TimerLife* ended)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);

        if (life == ended)
        {
            life = nullptr;
            stopTimer();
        }
    }

    void timerCallback() override
    {
        if (getTimerInterval() == SimpleAsyncRequest::watchMs)
        {
            if (std::exchange (pumpSeen, false))
                return;

            // No pump since the last look (its window went away): serve them again.
            startTimerHz (SimpleAsyncRequest::timerHz);
        }

        runPending();
    }

    /** Takes a request that is going away off the list, or out of the run that took
        it. Under the lock, so no run takes the list meanwhile; other threads may
        only link new requests in front. */
    void unlist (SimpleAsyncRequest* r) noexcept
    {
        for (auto& entry : batch)
        {
            if (entry == r)
            {
                entry = nullptr;
                return;
            }
        }

        auto* expected = r;

        if (flagged.compare_exchange_strong (expected, r->nextFlagged, std::memory_order_acquire))
            return;

        for (auto* p = flagged.load (std::memory_order_acquire); p != nullptr; p = p->nextFlagged)
        {
            if (p->nextFlagged == r)
            {
                p->nextFlagged = r->nextFlagged;
                return;
            }
        }
    }

    static inline SimpleAsyncRequestRegistry* created = nullptr;

    std::recursive_mutex mutex;
    std::atomic<SimpleAsyncRequest*> flagged { nullptr }; // newest first
    std::vector<SimpleAsyncRequest*> batch;               // what the runs in progress took, in their order
    uint64_t made = 0;
    size_t live = 0; // requests other than the polls
    int walking = 0;
    bool holes = false;
    bool pumpSeen = false; // message thread only
    std::vector<SimpleAsyncRequest*> polled; // made with EveryTick
    std::atomic<int> polls { 0 };             // polled.size() without holes, read without the lock
    TimerLife* life = nullptr;                // JUCE deletes it at its shutdown
};

namespace
{
/** Gives the registry's list back when the library unloads, if no request is left then. */
struct SimpleAsyncRequestRegistryRelease
{
    ~SimpleAsyncRequestRegistryRelease()
    {
        if (auto* registry = SimpleAsyncRequestRegistry::ifCreated())
            registry->releaseIfEmpty();
    }
} releaseAtUnload;
} // namespace

//==============================================================================
SimpleAsyncRequest::SimpleAsyncRequest (std::function<void()> w) : work (std::move (w))
{
    SimpleAsyncRequestRegistry::get().add (this);
}

SimpleAsyncRequest::SimpleAsyncRequest (std::function<void()> w, EveryTick) : work (std::move (w)), everyTick (true)
{
    SimpleAsyncRequestRegistry::get().add (this);
}

SimpleAsyncRequest::~SimpleAsyncRequest()
{
    SimpleAsyncRequestRegistry::get().remove (this);
}

void SimpleAsyncRequest::request() noexcept
{
    if (! isMessageThread())
    {
        // The flag before the link: a run that takes this request off the list clears
        // `listed` first and reads the flag after.
        pending.store (true);

        if (! everyTick && ! listed.exchange (true))
            SimpleAsyncRequestRegistry::get().link (this);

        return;
    }

    // A flag set earlier by another thread is served by this run too.
    pending.store (false);

    if (work)
        work();
}

void SimpleAsyncRequest::runIfPending()
{
    if (everyTick)
    {
        pending.store (false, std::memory_order_relaxed);
        if (work)
            work();
        return;
    }

    // A plain read first: the locked exchange only for a request that is flagged.
    // Not relaxed: it must see a flag whose setter found `listed` still set.
    if (pending.load() && pending.exchange (false) && work)
        work();
}

void SimpleAsyncRequest::runPending()
{
    SimpleAsyncRequestRegistry::get().runPending();
}

void SimpleAsyncRequest::pump()
{
    SimpleAsyncRequestRegistry::get().pump();
}

int SimpleAsyncRequest::getTimerIntervalMs()
{
    return SimpleAsyncRequestRegistry::get().intervalMs();
}

#include "engine/SimpleAsyncRequest.h"

#include "engine/SimpleThread.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

/** Every live request, and the timer that walks them. The mutex is taken only
    by construction, destruction and the walk, never by request(). It is
    recursive because a request's work may create or destroy requests. */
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

    /** Gives the list's room back once no request is left; called as the library
        unloads, when the room would otherwise be lost with the registry. */
    void releaseIfEmpty() noexcept
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);

        if (entries.empty() && polled.empty() && walking == 0)
        {
            std::vector<SimpleAsyncRequest*>().swap (entries);
            std::vector<SimpleAsyncRequest*>().swap (polled);
        }
    }

    void add (SimpleAsyncRequest* r)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        listFor (r).push_back (r);

        if (r->everyTick)
            ++polls;

        // Timers need a message manager; requests made before one exists run at once.
        if (! isTimerRunning() && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimerHz (SimpleAsyncRequest::timerHz);
    }

    void remove (SimpleAsyncRequest* r)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        auto& list = listFor (r);
        auto it = std::find (list.begin(), list.end(), r);

        if (it == list.end())
            return;

        if (r->everyTick)
            --polls;

        // During a walk the walk's indices must stay valid: leave a hole.
        if (walking > 0)
        {
            *it = nullptr;
            holes = true;
        }
        else
        {
            list.erase (it);
        }
    }

    void runPending()
    {
        // Nothing flagged since the last walk and no poll: no lock and no walk, as on
        // almost every call.
        const bool flagged = anyPending.load (std::memory_order_relaxed) && anyPending.exchange (false, std::memory_order_acquire);

        if (! flagged && polls.load (std::memory_order_relaxed) == 0)
            return;

        const std::lock_guard<std::recursive_mutex> lock (mutex);
        ++walking;

        // By index: a request's work may add entries. The polls are few and run at
        // every walk; the many flagged requests are walked only when one is flagged.
        for (size_t i = 0; i < polled.size(); ++i)
            if (auto* r = polled[i])
                r->runIfPending();

        if (flagged)
            for (size_t i = 0; i < entries.size(); ++i)
                if (auto* r = entries[i])
                    r->runIfPending();

        if (--walking == 0 && holes)
        {
            for (auto* list : { &entries, &polled })
                list->erase (std::remove (list->begin(), list->end(), nullptr), list->end());
            holes = false;
        }
    }

    void pump()
    {
        pumpSeen = true;

        // The pump serves the requests from now on; the timer only watches it.
        if (getTimerInterval() != SimpleAsyncRequest::watchMs && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            startTimer (SimpleAsyncRequest::watchMs);

        runPending();
    }

    int intervalMs() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }

private:
    SimpleAsyncRequestRegistry() = default;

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

public:
    /** Set after a request's own flag; cleared before a walk, so a request flagged during
        the walk behind its place sets it again and is served by the next walk. */
    std::atomic<bool> anyPending { false };

private:
    static inline SimpleAsyncRequestRegistry* created = nullptr;

    std::recursive_mutex mutex;
    std::vector<SimpleAsyncRequest*> entries;
    int walking = 0;
    bool holes = false;

    std::vector<SimpleAsyncRequest*>& listFor (const SimpleAsyncRequest* r) { return r->everyTick ? polled : entries; }
    bool pumpSeen = false; // message thread only
    std::vector<SimpleAsyncRequest*> polled; // made with EveryTick
    std::atomic<int> polls { 0 };             // polled.size() without holes, read without the lock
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
        pending.store (true, std::memory_order_release);
        SimpleAsyncRequestRegistry::get().anyPending.store (true, std::memory_order_release);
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
    if (pending.load (std::memory_order_relaxed) && pending.exchange (false) && work)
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

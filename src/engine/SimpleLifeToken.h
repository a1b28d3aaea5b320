#pragma once

#include "engine/RealtimeEventQueue.h"

#include <atomic>
#include <memory>
#include <utility>

/** Tells closures queued for the audio thread whether the object that queued
    them still exists, without the closure ever freeing anything there.

    The object owns one token (shared); every closure holds a strong reference,
    and the event queue frees its closures on the message thread, so the token
    itself is never released on the audio thread. A closure runs its work only
    between enter() and leave(); the owner's destructor calls retire(), which on
    the message thread waits out a closure that is running at that moment, so a
    closure never starts or continues on a destroyed object. */
class SimpleLifeToken final
{
public:
    SimpleLifeToken() = default;

    /** Audio thread: true, and the owner stays alive until leave(), when the
        owner has not been retired. */
    bool enter() noexcept;
    void leave() noexcept;

    /** Owner's destructor. Waits (message thread only) for a running closure. */
    void retire (bool mayWait) noexcept;

private:
    enum : int { dead = 0, idle = 1, running = 2 };
    std::atomic<int> state { idle };

    SimpleLifeToken (const SimpleLifeToken&) = delete;
    SimpleLifeToken& operator= (const SimpleLifeToken&) = delete;
};

/** What an object holds to queue closures that may outlive it: the closures
    run only while the owner exists. Retires its token when destroyed, so it
    must be a member of the owner (destroyed with it, before the rest of the
    owner's state goes). */
class SimpleLife final
{
public:
    SimpleLife() : token (std::make_shared<SimpleLifeToken>()) {}
    ~SimpleLife();

    SimpleLife (const SimpleLife&) = delete;
    SimpleLife& operator= (const SimpleLife&) = delete;

    /** Wraps work so that it runs only while the owner is alive. Message thread
        (it allocates); the result is pushed onto the real-time event queue. */
    template <typename Work>
    RealtimeEventQueue::Event guard (Work work) const
    {
        return [t = token, work = std::move (work)]() mutable
        {
            if (t->enter())
            {
                work();
                t->leave();
            }
        };
    }

    /** Retires the token now (the owner's destructor may call it first, before
        it tears down what its closures touch). Idempotent. */
    void retire() noexcept;

    const std::shared_ptr<SimpleLifeToken>& getToken() const noexcept { return token; }

private:
    std::shared_ptr<SimpleLifeToken> token;
};

#include "engine/SimpleLifeToken.h"

#include "engine/SimpleThread.h"

#include <thread>

bool SimpleLifeToken::enter() noexcept
{
    int expected = idle;
    return state.compare_exchange_strong (expected, running);
}

void SimpleLifeToken::leave() noexcept
{
    // Fails harmlessly when the owner was retired from inside its own closure.
    int expected = running;
    state.compare_exchange_strong (expected, idle);
}

void SimpleLifeToken::retire (bool mayWait) noexcept
{
    for (;;)
    {
        int expected = idle;

        if (state.compare_exchange_weak (expected, dead) || expected == dead)
            return;

        // A closure is running. Off the message thread this can only be the closure's
        // own thread destroying its object: waiting would never end.
        if (expected == running && ! mayWait)
        {
            state.store (dead);
            return;
        }

        std::this_thread::yield();
    }
}

SimpleLife::~SimpleLife()
{
    retire();
}

void SimpleLife::retire() noexcept
{
    token->retire (isMessageThread());
}

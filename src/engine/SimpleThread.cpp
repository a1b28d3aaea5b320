#include "engine/SimpleThread.h"

#include <juce_events/juce_events.h>

namespace
{
thread_local int standIns = 0;
} // namespace

SimpleMessageThreadStandIn::SimpleMessageThreadStandIn() noexcept
{
    ++standIns;
}

SimpleMessageThreadStandIn::~SimpleMessageThreadStandIn()
{
    --standIns;
}

bool isMessageThread() noexcept
{
    if (standIns > 0)
        return true;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return true;

    // Keyed by the manager: a test or tool may make a new one on another thread.
    thread_local const juce::MessageManager* askedOf = nullptr;
    thread_local bool answer = false;

    if (askedOf != mm)
    {
        answer = mm->isThisTheMessageThread();
        askedOf = mm;
    }

    return answer;
}

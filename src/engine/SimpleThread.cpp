#include "engine/SimpleThread.h"

#include <juce_events/juce_events.h>

bool isMessageThread() noexcept
{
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

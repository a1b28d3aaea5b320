#include "engine/SimpleThread.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
thread_local int standIns = 0;
thread_local int audioSide = 0;

/** The manager and thread of the last "yes" JUCE gave, for the audio side's
    answer. Written by whichever thread JUCE calls the message thread. */
std::atomic<const juce::MessageManager*> yesOf { nullptr };
std::atomic<juce::Thread::ThreadID> yesThread { nullptr };

bool askJuce (const juce::MessageManager& mm) noexcept
{
    const bool yes = mm.isThisTheMessageThread();

    if (yes)
    {
        const auto self = juce::Thread::getCurrentThreadId();

        if (yesThread.load (std::memory_order_relaxed) != self || yesOf.load (std::memory_order_relaxed) != &mm)
        {
            // The thread first: an audio thread that sees the new manager sees its thread.
            yesThread.store (self, std::memory_order_release);
            yesOf.store (&mm, std::memory_order_release);
        }
    }

    return yes;
}
} // namespace

SimpleMessageThreadStandIn::SimpleMessageThreadStandIn() noexcept
{
    ++standIns;
}

SimpleMessageThreadStandIn::~SimpleMessageThreadStandIn()
{
    --standIns;
}

SimpleAudioThreadScope::SimpleAudioThreadScope() noexcept
{
    ++audioSide;
}

SimpleAudioThreadScope::~SimpleAudioThreadScope()
{
    --audioSide;
}

bool isMessageThread() noexcept
{
    if (standIns > 0)
        return true;

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr)
        return true;

    if (audioSide == 0)
        return askJuce (*mm);

    if (yesOf.load (std::memory_order_acquire) == mm)
        return yesThread.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId();

    // Nobody has heard "yes" of this manager yet: ask once per thread and manager.
    // Keyed by the manager: a test or tool may make a new one on another thread.
    thread_local const juce::MessageManager* askedOf = nullptr;
    thread_local bool answer = false;

    if (askedOf != mm)
    {
        answer = askJuce (*mm);
        askedOf = mm;
    }

    return answer;
}

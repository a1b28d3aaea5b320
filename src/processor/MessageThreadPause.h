#pragma once

#include "engine/SimpleThread.h"

#include <juce_events/juce_events.h>

#include <optional>

/** Holds the message thread still while a host's own thread builds or frees the
    processor. A plug-in's message thread (LV2's runs beside the host) keeps running
    timers and pending updates that reach into what is being built or freed; on the
    message thread itself, or where none exists, it does nothing. While it holds the
    message thread, the host's thread stands in for it (SimpleMessageThreadStandIn),
    so the patch and the default preset load as they do on the message thread. */
class MessageThreadPause
{
public:
    MessageThreadPause() { hold(); }

    void hold()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
        {
            lock.emplace();
            standIn.emplace();
        }
    }

    void release() noexcept
    {
        standIn.reset();
        lock.reset();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
    std::optional<SimpleMessageThreadStandIn> standIn;
};

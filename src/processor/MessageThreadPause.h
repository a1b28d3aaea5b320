#pragma once

#include <juce_events/juce_events.h>

#include <optional>

/** Holds the message thread still while a host's own thread builds or frees the
    processor. A plug-in's message thread (LV2's runs beside the host) keeps running
    timers and pending updates that reach into what is being built or freed; on the
    message thread itself, or where none exists, it does nothing. */
class MessageThreadPause
{
public:
    MessageThreadPause() { hold(); }

    void hold()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm != nullptr && ! mm->currentThreadHasLockedMessageManager())
            lock.emplace();
    }

    void release() noexcept { lock.reset(); }

private:
    std::optional<juce::MessageManagerLock> lock;
};

// The LV2 plug-in's entry point: JUCE's descriptor (its function renamed, see
// CMakeLists.txt), with an instance freed while the plug-in's message thread is
// held still.
//
// JUCE's LV2 instance is freed on the host's thread while the plug-in's own
// message thread runs on: what was posted to it (the processor's announcements of
// its parameters, a restore that outlived its wait) and its timers would meet the
// instance half torn down. Its parameter store leaves the processor's listeners
// before the processor's destructor runs, so the processor cannot hold the message
// thread early enough itself. Here the host's thread first lets the message thread
// run everything posted so far (the lock waits behind it), then holds it until the
// instance is gone; what is posted later finds the processor gone.

// JUCE's message thread class names its X window system.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "processor/MessageThreadPause.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
#endif

#include <lv2/core/lv2.h>

extern "C" const LV2_Descriptor* juce_lv2_descriptor (uint32_t index);

namespace
{
const LV2_Descriptor* juceDescriptor() noexcept
{
    static const LV2_Descriptor* const descriptor = juce_lv2_descriptor (0);
    return descriptor;
}

void cleanupWithTheMessageThreadHeld (LV2_Handle instance)
{
    // JUCE and its message thread are kept up here too: freeing the last instance
    // would otherwise stop the message thread while this thread holds it.
    const juce::ScopedJuceInitialiser_GUI juceKept;
#if JUCE_LINUX || JUCE_BSD
    const juce::SharedResourcePointer<juce::MessageThread> messageThreadKept;
#endif

    const MessageThreadPause held;
    juceDescriptor()->cleanup (instance);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || juceDescriptor() == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor = []
    {
        auto ours = *juceDescriptor();
        ours.cleanup = cleanupWithTheMessageThreadHeld;
        return ours;
    }();

    return &descriptor;
}

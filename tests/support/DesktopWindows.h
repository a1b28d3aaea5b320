#pragma once

// Helpers for tests that open real desktop windows: wait on the message thread
// for a condition, list the desktop's top-level components, and stand-ins for
// the application and the instrument that a standalone window needs.

#include "support/MessagePump.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
/** Pumps the message thread until condition() holds; false after the time-out. The
    default is generous: the wait ends on the condition, and on a busy machine (or
    under a sanitizer) a window can take many seconds to appear. */
template <typename Condition>
bool pumpUntil (Condition condition, int milliseconds = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages();
        juce::Thread::sleep (5);
    }
    return true;
}

inline juce::Array<juce::Component*> desktopComponents()
{
    juce::Array<juce::Component*> list;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        list.add (desktop.getComponent (i));
    return list;
}

/** Stands in for JUCEApplicationBase::createInstance: a test process has no application. */
inline juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}

/** A silent instrument with one stereo output. */
class SilentProcessor final : public juce::AudioProcessor
{
public:
    SilentProcessor() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo())) {}

    const juce::String getName() const override { return "silent"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace test

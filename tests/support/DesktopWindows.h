#pragma once

// Helpers for tests that open real desktop windows: wait on the message thread
// for a condition, list the desktop's top-level components, and stand-ins for
// the application and the instrument that a standalone window needs.

#include "support/MessagePump.h"
#include "support/Sanitizers.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
/** Pumps the message thread until condition() holds; false after the time-out. The
    default is generous: the wait ends on the condition, and on a busy machine (or
    under a sanitizer) a window can take many seconds to appear. A sanitized build
    waits waitScale times as long. */
template <typename Condition>
bool pumpUntil (Condition condition, int milliseconds = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (milliseconds * waitScale);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages();
        juce::Thread::sleep (5);
    }
    return true;
}

/** Clicks at a point on the screen as a hand would, through an input that sends real
    pointer events (FakeInput): the pointer over the target, the button pressed, the
    button released, each step sent once JUCE has seen the one before (the input
    wakes JUCE's reader while it waits: see FakeInput::wake). The release
    also waits for notBefore (a millisecond counter value): a pop-up menu takes no
    release that comes within its first 250 ms, which would be the end of the click
    that opened it. False when a step was never seen. */
template <typename PointerInput>
bool clickAt (PointerInput& input, juce::Point<int> screen, juce::uint32 notBefore = 0)
{
    auto mouse = juce::Desktop::getInstance().getMainMouseSource();

    input.move (screen.x, screen.y);
    if (! pumpUntil ([&] { input.wake(); return mouse.getScreenPosition().roundToInt() == screen; }))
        return false;

    input.button (true);
    if (! pumpUntil ([&] { input.wake(); return juce::ModifierKeys::currentModifiers.isLeftButtonDown(); }))
        return false;

    if (! pumpUntil ([&] { return juce::Time::getMillisecondCounter() > notBefore; }))
        return false;

    input.button (false);
    return pumpUntil ([&] { input.wake(); return ! juce::ModifierKeys::currentModifiers.isLeftButtonDown(); });
}

inline juce::Array<juce::Component*> desktopComponents()
{
    juce::Array<juce::Component*> list;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        list.add (desktop.getComponent (i));
    return list;
}

/** A showing top-level component that was not in `before` (a menu or pop-up just
    opened), or nullptr. */
inline juce::Component* newDesktopComponent (const juce::Array<juce::Component*>& before)
{
    for (auto* component : desktopComponents())
        if (! before.contains (component) && component->isShowing())
            return component;
    return nullptr;
}

/** A pop-up menu window's items, in order: its visible children with a height. */
inline juce::Array<juce::Component*> shownMenuItems (juce::Component& menu)
{
    juce::Array<juce::Component*> items;
    for (auto* child : menu.getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            items.add (child);
    return items;
}

/** A left-button or other mouse event on a component at (5, 5), as JUCE's row and
    button components pass on: for tests that call a listener's handler directly. */
inline juce::MouseEvent mouseEventOn (juce::Component& component, juce::ModifierKeys mods)
{
    const juce::Point<float> position (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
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

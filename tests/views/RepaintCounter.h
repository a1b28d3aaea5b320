#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace test
{
/** Counts the repaints asked of a component: JUCE tells the component's cached
    image of each. Install with setCachedComponentImage, which hands it to the
    component. */
struct RepaintCounter final : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++repaints;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++repaints;
        return true;
    }
    void releaseResources() override {}

    int repaints = 0;
};

/** Makes the component visible and counts its repaints from here on. */
inline RepaintCounter& countRepaints (juce::Component& component)
{
    component.setVisible (true);
    auto* counter = new RepaintCounter();
    component.setCachedComponentImage (counter); // owned by the component from here
    return *counter;
}
} // namespace test

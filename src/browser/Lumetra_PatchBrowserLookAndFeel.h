#pragma once

#include "browser/LookAndFeel.h"

/** The product's browser look-and-feel: the base palette with its own accent
    colour, white to start with. The editor may change the accent at any time;
    drawings pick it up at the next repaint, the JUCE colour ids at the next
    initColours. Message thread. */
class Lumetra_PatchBrowserLookAndFeel : public kelvane::zbr::LookAndFeel
{
public:
    /** Runs initColours again once the accent is set, so the colour ids carry it. */
    Lumetra_PatchBrowserLookAndFeel();
    ~Lumetra_PatchBrowserLookAndFeel() override;

    juce::Colour getMainAccentColour() override;

    juce::Colour accentColour { juce::Colours::white };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lumetra_PatchBrowserLookAndFeel)
};

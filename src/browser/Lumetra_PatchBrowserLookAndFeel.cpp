#include "browser/Lumetra_PatchBrowserLookAndFeel.h"

Lumetra_PatchBrowserLookAndFeel::Lumetra_PatchBrowserLookAndFeel()
{
    // The base ran initColours before this class's getter was in force.
    initColours();
}

Lumetra_PatchBrowserLookAndFeel::~Lumetra_PatchBrowserLookAndFeel() = default;

juce::Colour Lumetra_PatchBrowserLookAndFeel::getMainAccentColour()
{
    return accentColour;
}

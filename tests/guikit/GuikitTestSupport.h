#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace test
{
/** Paints the component (and its children) into an opaque-black image of its size. */
juce::Image paintComponent (juce::Component& component);

/** Whether the colours match to within a small rounding difference per channel. */
bool nearlySameColour (juce::Colour a, juce::Colour b, int tolerance = 3);

/** Writes the image as a PNG under the test home's "snapshots" folder, to look at. */
juce::File saveSnapshot (const juce::Image& image, const std::string& name);
} // namespace test

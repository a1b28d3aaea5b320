#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace kelvane::zbr
{

/** The five row icons of the browser lists, drawn like the store's set:
    0 filled heart, 1 outlined heart, 2 alpha mark, 3 "more" dots (50 px),
    4 "more" dots (75 px). Black shapes on transparent ground; the buttons
    tint them. Built once, on first use. Message thread. */
class Icons final
{
public:
    static const Icons& get();

    std::array<juce::Image, 5> images;

private:
    Icons();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Icons)
};

} // namespace kelvane::zbr

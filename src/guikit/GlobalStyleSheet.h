/*
 * Supplies one fixed set of opaque colours as inline constants, so source files that include it
 * share the same objects and need no separate definition.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace kelvane::gui
{

/** The named colours of the interface (ARGB). */
struct GlobalStyleSheet
{
    // The top byte is alpha: ff998a46 is opaque with red 153, green 138, blue 70.
    static inline const juce::Colour Gold { 0xff998a46 };
    static inline const juce::Colour DarkGold { 0xff7a6f39 };
    static inline const juce::Colour DarkerGold { 0xff3f3a1d };
    static inline const juce::Colour DuckEgg { 0xffb8d7db };
    // The greys darken from here down; even this one is dark, about 79 of 255.
    static inline const juce::Colour LightestGrey { 0xff4f4e4e };
    static inline const juce::Colour LightGrey { 0xff454546 };
    static inline const juce::Colour MediumGrey { 0xff2b2b2b };
    static inline const juce::Colour DarkGrey { 0xff1f201f };
    static inline const juce::Colour Green { 0xff14c92e };
    static inline const juce::Colour Red { 0xffea4936 };
    static inline const juce::Colour XModBlue { 0xff13cce3 };
    static inline const juce::Colour Orange { 0xfffe5000 };
    static inline const juce::Colour OffWhite { 0xffe8e2d8 };
    static inline const juce::Colour White { 0xffffffff };
};

} // namespace kelvane::gui

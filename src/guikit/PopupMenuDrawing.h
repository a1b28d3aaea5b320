#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::gui
{

/** Pieces of a pop-up menu item that every look of the program draws alike.
    Message thread. */
namespace PopupMenuDrawing
{
/** A separator: a dark row over a light one across the middle of the area, 5
    pixels in from either side. */
void drawSeparator (juce::Graphics& g, const juce::Rectangle<int>& area);

/** The shortcut text right-aligned in the text area, in the item's font at three
    quarters of its height, slightly narrowed. Leaves that font set. */
void drawShortcut (juce::Graphics& g, const juce::Font& itemFont, const juce::String& shortcutKeyText,
                   const juce::Rectangle<int>& textArea);
} // namespace PopupMenuDrawing

} // namespace kelvane::gui

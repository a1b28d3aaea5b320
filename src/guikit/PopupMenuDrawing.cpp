/*
 * Stateless drawing helpers that take all they need as arguments and leave their colour or font
 * set on the graphics context.
 */
#include "guikit/PopupMenuDrawing.h"

namespace kelvane::gui::PopupMenuDrawing
{

void drawSeparator (juce::Graphics& g, const juce::Rectangle<int>& area)
{
    auto r = juce::Rectangle<int> (area.getX() + 5, area.getY(), juce::jmax (0, area.getWidth() - 10), area.getHeight());
    // Skips to just above the middle: in an area 20 high, 9 rows go, the dark line is row 9 and
    // the light one row 10.
    r.removeFromTop (r.getHeight() / 2 - 1);
    g.setColour (juce::Colour (0x33000000));
    g.fillRect (r.removeFromTop (1));
    g.setColour (juce::Colour (0x66ffffff));
    g.fillRect (r.removeFromTop (1));
}

void drawShortcut (juce::Graphics& g, const juce::Font& itemFont, const juce::String& shortcutKeyText,
                   const juce::Rectangle<int>& textArea)
{
    if (shortcutKeyText.isEmpty())
        return;

    auto small = itemFont;
    small.setHeight (itemFont.getHeight() * 0.75f);
    small.setHorizontalScale (0.95f);
    g.setFont (small);
    g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
}

} // namespace kelvane::gui::PopupMenuDrawing

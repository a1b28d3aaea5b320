#pragma once

#include "browser/GUI_Base.h"
#include "guikit/DrawableButton.h"

namespace kelvane::zbr
{

/** A button drawn from an embedded SVG icon whose artwork is black: white at
    rest, light grey under the mouse, and while pressed (or toggled on) black
    until the look-and-feel arrives, then its accent colour. Message thread. */
class IconButton : public GUI_Base, public kelvane::gui::DrawableButton
{
public:
    IconButton (const char* svgData, size_t svgSize, juce::String tooltip);
    ~IconButton() override;

    // juce::Component has a private member of the same name.
    using GUI_Base::lookAndFeel;

    /** Recolours the pressed image in the accent colour, the others white and
        light grey, from the colours they show now. */
    void lookAndFeelApplied() override;

private:
    void recolour (juce::Colour down);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconButton)
};

} // namespace kelvane::zbr

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The product look: dark popup menus and tooltips tinted from one base colour,
    menu items and tooltips in the product font, and a window border and background
    in one flat colour that dark mode switches. Message thread only. */
class Lumetra_LookAndFeel : public juce::LookAndFeel_V4
{
public:
    static const juce::Colour night;
    static const juce::Colour grey;
    static const juce::Colour darkGrey;
    static const juce::Colour offWhite;

    Lumetra_LookAndFeel();
    ~Lumetra_LookAndFeel() override;

    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override;
    void drawResizableWindowBorder (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                    juce::ResizableWindow& window) override;

    /** The product font (Barlow Semi Condensed, embedded) at 28 points. The typeface
        is made once for the program, on first use. */
    static juce::Font getDefaultFont();

    /** A tooltip's text in the product font at height 32, centred and wrapped into
        lines of balanced length no wider than 400. */
    static juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    /** Fills the window border and background; dark mode sets it. */
    juce::Colour windowBorderColour = darkGrey;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lumetra_LookAndFeel)
};

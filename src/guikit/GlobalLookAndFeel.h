#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::gui
{

/** The kit's base look-and-feel: JUCE's dark scheme with the style sheet's
    colours, orange rounded buttons, a pill-shaped progress bar, an orange-framed
    text field, popup items with an orange dot for a tick, and the alert drawings.

    The families "Oswald" and "Sintony" resolve to the embedded font files
    (Sintony's are an open stand-in); any other family is left to JUCE.
    Message thread. */
class GlobalLookAndFeel : public juce::LookAndFeel_V4
{
public:
    GlobalLookAndFeel();
    ~GlobalLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    /** The dot of a ticked pop-up item (and the sub-menu arrow after it): full orange. */
    virtual juce::Colour getPopupMenuTickColour();
    /** The height of a pop-up item's sub-menu arrow, from the menu font as it came
        (fullFont) or as cut to the item's height (drawnFont): 0.6 of the drawn
        font's ascent. */
    virtual float getPopupMenuArrowSize (const juce::Font& fullFont, const juce::Font& drawnFont);
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                    juce::ResizableWindow&) override;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** An alert's panel: background, logo, orange frame, title and message. A
        title or message area narrower or lower than a pixel selects the default. */
    virtual void drawAlertComponentBase (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& title,
                                         const juce::String& message, juce::Rectangle<int> titleArea,
                                         juce::Rectangle<int> messageArea);
    /** The panel of an alert with a text field: a shorter message area. */
    virtual void drawAlertWithTextbox (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& title,
                                       const juce::String& message, juce::Rectangle<int> titleArea,
                                       juce::Rectangle<int> messageArea);
    /** The panel of a notification: a taller title above the message. */
    virtual void drawNotificationAlert (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& title,
                                        const juce::String& message, juce::Rectangle<int> titleArea,
                                        juce::Rectangle<int> messageArea);

    /** The typeface embedded for a family ("Oswald" or "Sintony") and style
        ("Regular", "SemiBold", "Bold"); null for any other. */
    static juce::Typeface::Ptr getEmbeddedTypeface (const juce::String& family, bool bold, bool semiBold = false);

    /** A font of an embedded family ("Oswald", "Sintony") at the height, made
        from its typeface so that it does not depend on the default look-and-feel;
        for other families, JUCE's lookup by name. */
    static juce::Font getKitFont (const juce::String& family, float height, bool bold = false);

    juce::Colour windowBorderColour { 0xff2b2929 };

protected:
    /** The logo's share of the alert's height; the product's alerts draw it smaller. */
    void drawAlertPanel (juce::Graphics&, juce::Rectangle<int> bounds, const juce::String& title,
                         const juce::String& message, juce::Rectangle<int> titleArea,
                         juce::Rectangle<int> messageArea, float logoFactor);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalLookAndFeel)
};

} // namespace kelvane::gui

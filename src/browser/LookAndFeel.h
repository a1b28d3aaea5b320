#pragma once

#include "guikit/GlobalLookAndFeel.h"

namespace kelvane::zbr
{

/** The preset browser's look-and-feel: its palette, its three fonts and its
    sizes, copied into JUCE's colour ids so that standard components inside
    the browser follow it, and the drawing of the browser's rows, labels, text
    fields and standard controls.

    Every drawing asks the virtual getters when it draws, so a subclass that
    overrides a getter recolours all of it; the colour ids are copies taken by
    initColours, which a subclass runs again once its getters answer. The
    families "Sintony" and "Oswald" resolve to the embedded typefaces through
    the kit's look-and-feel. Message thread. */
class LookAndFeel : public kelvane::gui::GlobalLookAndFeel
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

    //==========================================================================
    // Standard controls.
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component&) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;
    /** Browser text fields have no outline: their background is their frame. */
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    /** Pop-up items as the kit draws them, with the accent colour for a tick and
        the arrow sized by the full menu font. */
    juce::Colour getPopupMenuTickColour() override;
    float getPopupMenuArrowSize (const juce::Font& fullFont, const juce::Font& drawnFont) override;
    juce::Font getPopupMenuFont() override;
    /** The regular font for every label; the label's own font is ignored. */
    juce::Font getLabelFont (juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    //==========================================================================
    /** Copies the palette into the JUCE colour ids. Run again after a getter
        changed what it returns. */
    virtual void initColours();

    virtual juce::Colour getMainAccentColour();
    virtual juce::Colour getDarkBackgroundColour();
    virtual juce::Colour getBackgroundColour();
    virtual juce::Colour getLightBackgroundColour();
    virtual juce::Colour getTextColour();
    virtual juce::Colour getButtonColour();

    /** Sintony, plain and bold, and Oswald; a new font on each call, its height
        scaled by fontScale. */
    virtual juce::Font getRegularFont();
    virtual juce::Font getBoldFont();
    virtual juce::Font getOswaldFont();

    /** The row font height × 1.2 × fontScale, to the nearest integer. */
    virtual int getListRowHeight();
    virtual float getListRowFontHeight();
    virtual float getHeaderFontHeight();
    virtual float getComponentCornerSize();

    /** A button-like background: a dark gradient (solid when hovered or
        pressed) in a rounded rectangle with a 2-pixel accent outline. */
    virtual void drawComponentBackground (juce::Graphics&, juce::Component&, bool isMouseOver, bool isMouseDown);
    virtual float getMetadataDisplayLabelPadding();
    /** One field of the information panel: a bar as wide as barWidth and the
        label's text, shortened with "..." when it does not fit, or all of it on
        several lines in full-text mode. */
    virtual void drawInfoLabel (juce::Graphics&, juce::Label&, float barWidth, bool showFullText, bool hideText);
    /** A plain list row with the scroll-bar stripe; a marked row gets the
        accent triangle in its bottom-right corner. */
    virtual void drawListboxRow (int row, juce::Graphics&, int width, int height, juce::String text, bool selected,
                                 bool marked);
    virtual void drawProgChangeListboxRow (int row, juce::Graphics&, int width, int height, juce::String patchText,
                                           juce::String slotText, bool selected);
    virtual void drawProgChangeListboxComponent (juce::Graphics&, bool highlighted, juce::Rectangle<int> bounds);
    virtual void drawPatchListboxRow (int row, juce::Graphics&, int width, int height, int textWidth,
                                      juce::String text, bool selected);
    virtual void drawPatchListboxComponent (juce::Graphics&, int width, int height, bool showText, bool selected,
                                            juce::String text, juce::Rectangle<int> bounds);
    /** A directory row: the label before the text's first "|", the rest in a
        column after it; both in red when the directory is missing. */
    virtual void drawDirectoryMenuListboxRow (int row, juce::Graphics&, int width, int height, juce::String text,
                                              bool selected, bool missing);
    /** A text field's background, its placeholder while empty and, with a
        maximum length above 0, the count of characters against it. */
    virtual void fillTextBarBackground (juce::Graphics&, juce::TextEditor&, juce::Rectangle<int> area, bool isEmpty,
                                        juce::String placeholder, int maxLength);
    /** The strip at the bottom of a text field's area that its character
        count takes: the area's inset of 5 plus the count's height. */
    int getTextBarCountStripHeight (juce::TextEditor&, juce::Rectangle<int> area);

    /** The font of button-like text for a component: Oswald, its height the
        nearest integer of 0.8 × height times fontScale, at most the
        component's height. */
    juce::Font getComponentFont (juce::Component&, int height);

    /** How the focus outline of a component is drawn: a grey frame inside the
        browser's text bars (component name exactly "textbar"), a white bar
        along the top edge of anything else. */
    std::unique_ptr<juce::FocusOutline::OutlineWindowProperties> createFocusOutlineProperties (juce::Component&);

    float textIndentProportion = 0.015f;
    float fontScale = 1.0f;
    juce::Colour backgroundColour { 0xff383838 };
    juce::Colour lightBackgroundColour { 0xffe3e3e3 };

private:
    juce::Colour rowColour (int row, bool selected);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace kelvane::zbr

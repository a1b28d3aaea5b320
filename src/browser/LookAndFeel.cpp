/*
 * Supplies the browser's colours, fonts and sizes and draws its standard controls with them. The
 * constructor runs initColours, which copies what the colour getters return into JUCE's colour
 * ids; the scroll bar reads its colour from there, while the rotary slider asks the getters at
 * each paint. Push buttons and toggle buttons share one background through drawButtonBackground.
 * Text sizes start from the font getters, and getComponentFont fits Oswald to a component's
 * height. The kind of focus outline is chosen by the component's name.
 */
#include "browser/LookAndFeel.h"

#include "guikit/GlobalStyleSheet.h"

#include <cmath>

namespace kelvane::zbr
{

namespace
{
using kelvane::gui::GlobalLookAndFeel;

/** The point at angle (clockwise from straight up) and radii around a centre. */
juce::Point<float> pointOnEllipse (float cx, float cy, float rx, float ry, float angle)
{
    // Angle 0 gives (cx, cy - ry), the top, and a quarter turn gives (cx + rx, cy), the right-hand
    // side. The cosine is subtracted because y grows downwards.
    return { cx + rx * std::sin (angle), cy - ry * std::cos (angle) };
}

// The generic outline: a white bar along the component's top edge.
struct WindowProperties final : public juce::FocusOutline::OutlineWindowProperties
{
    // The outline window covers the component exactly, so drawOutline's origin is the component's
    // top-left corner.
    juce::Rectangle<int> getOutlineBounds (juce::Component& c) override { return c.getScreenBounds(); }

    void drawOutline (juce::Graphics& g, int width, int) override
    {
        g.setColour (juce::Colours::white);
        // The line is centred on the window's top edge, so half of its thickness is clipped and
        // the bar shows 2.5 pixels high.
        g.drawLine (0.0f, 0.0f, (float) width, 0.0f, 5.0f);
    }
};

// The text bars' outline: a grey frame with curved corners just inside the bar.
struct TextBarWindowProperties final : public juce::FocusOutline::OutlineWindowProperties
{
    // The corner size is copied, so a changed getComponentCornerSize shows from the next outline
    // created.
    explicit TextBarWindowProperties (float corner) : cornerSize (corner) {}

    juce::Rectangle<int> getOutlineBounds (juce::Component& c) override { return c.getScreenBounds(); }

    void drawOutline (juce::Graphics& g, int width, int height) override
    {
        g.setColour (juce::Colours::white.darker (0.25f));
        // A stroke 3 pixels wide, centred on a rectangle inset by 3, covers the band from 1.5 to
        // 4.5 pixels inside the edge and so is not clipped by the window.
        g.drawRoundedRectangle (3.0f, 3.0f, (float) juce::jmax (0, width - 6), (float) juce::jmax (0, height - 6),
                                cornerSize, 3.0f);
    }

    float cornerSize;
};
} // namespace

LookAndFeel::LookAndFeel()
{
    // While the base part is built, a subclass's getters are not yet in force:
    // a subclass that overrides one runs initColours again once it is built.
    initColours();
}

LookAndFeel::~LookAndFeel() = default;

//==============================================================================
void LookAndFeel::initColours()
{
    const auto dark = getDarkBackgroundColour();

    setColour (juce::ListBox::textColourId, getTextColour());
    setColour (juce::ListBox::outlineColourId, getMainAccentColour());
    // Fully transparent, so whatever lies behind a list shows where its rows paint nothing.
    setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
    setColour (juce::Label::textColourId, getTextColour());
    setColour (juce::TextButton::textColourOnId, getTextColour());
    setColour (juce::TextButton::textColourOffId, getTextColour());
    setColour (juce::TextButton::buttonColourId, dark);
    setColour (juce::ScrollBar::thumbColourId, getMainAccentColour());
    setColour (juce::ScrollBar::backgroundColourId, dark);
    setColour (juce::ResizableWindow::backgroundColourId, dark);
    // Brightening moves each channel towards 255, which lifts text fields off the dark ground:
    // with 0.4 a channel of 100 becomes 144.
    setColour (juce::TextEditor::backgroundColourId, dark.brighter (0.4f));
    setColour (juce::TextEditor::textColourId, getTextColour());
    setColour (juce::PopupMenu::backgroundColourId, dark);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, dark.brighter (0.75f));
    setColour (juce::PopupMenu::textColourId, getTextColour());
    setColour (juce::PopupMenu::highlightedTextColourId, getTextColour());
    setColour (juce::PopupMenu::headerTextColourId, getTextColour());
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentWhite);
    setColour (juce::ProgressBar::backgroundColourId, getBackgroundColour());
    setColour (juce::ProgressBar::foregroundColourId, getMainAccentColour());
    setColour (juce::CaretComponent::caretColourId, getMainAccentColour());
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, dark.brighter (0.75f));
    setColour (juce::DirectoryContentsDisplayComponent::textColourId, getTextColour());
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, getTextColour());
    // Both states are transparent, so a toggled drawable button gets no fill behind its image.
    setColour (juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    setColour (juce::DrawableButton::backgroundColourId, juce::Colours::transparentBlack);
}

// A changed accent shows on the rotary slider at its next paint, but on scroll bars, carets and
// progress bars only after initColours has copied it again.
juce::Colour LookAndFeel::getMainAccentColour() { return kelvane::gui::GlobalStyleSheet::Orange; }
juce::Colour LookAndFeel::getDarkBackgroundColour() { return kelvane::gui::GlobalStyleSheet::MediumGrey; }
// This getter and the next return public fields, so these two colours can be changed without a
// subclass. Progress bars use a copy of this one and need initColours after a change.
juce::Colour LookAndFeel::getBackgroundColour() { return backgroundColour; }
juce::Colour LookAndFeel::getLightBackgroundColour() { return lightBackgroundColour; }
juce::Colour LookAndFeel::getTextColour() { return juce::Colours::white; }
juce::Colour LookAndFeel::getButtonColour() { return kelvane::gui::GlobalStyleSheet::OffWhite; }

//==============================================================================
// The fonts are made from the embedded typefaces themselves: a font found by
// family name would resolve through the default look-and-feel, not this one.
juce::Font LookAndFeel::getRegularFont()
{
    // The scale is applied here and not in getListRowFontHeight, so other users of the size
    // getters must multiply by fontScale themselves, as getListRowHeight does.
    return GlobalLookAndFeel::getKitFont ("Sintony", getListRowFontHeight() * fontScale);
}

juce::Font LookAndFeel::getBoldFont()
{
    return GlobalLookAndFeel::getKitFont ("Sintony", getListRowFontHeight() * fontScale, true);
}

juce::Font LookAndFeel::getOswaldFont()
{
    return GlobalLookAndFeel::getKitFont ("Oswald", getHeaderFontHeight() * fontScale);
}

juce::Font LookAndFeel::getPopupMenuFont() { return getRegularFont(); }

juce::Font LookAndFeel::getLabelFont (juce::Label&) { return getRegularFont(); }

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return getComponentFont (button, buttonHeight);
}

juce::Font LookAndFeel::getComponentFont (juce::Component& component, int height)
{
    // Rounding comes before scaling: a height of 33 with a fontScale of 1.5 gives 26, then 39,
    // which is cut to 33 if the component is 33 high. withHeight replaces the header height that
    // getOswaldFont put in.
    const auto wanted = (float) juce::roundToInt (0.8f * (float) height) * fontScale;
    return getOswaldFont().withHeight (juce::jmin ((float) component.getHeight(), wanted));
}

// The defaults give 30 × 1.2 = 36 pixels; a fontScale of 1.5 gives 54.
int LookAndFeel::getListRowHeight() { return juce::roundToInt (getListRowFontHeight() * 1.2f * fontScale); }
float LookAndFeel::getListRowFontHeight() { return 30.0f; }
float LookAndFeel::getHeaderFontHeight() { return 40.0f; }
float LookAndFeel::getComponentCornerSize() { return 8.0f; }
float LookAndFeel::getMetadataDisplayLabelPadding() { return 15.0f; }

//==============================================================================
void LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int, int width, int, bool,
                                 int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    if (isMouseOver)
        colour = colour.brighter (0.25f);

    // Always laid out as for a vertical bar: the browser has no horizontal one.
    g.setColour (colour);
    // The thumb is inset by one pixel on each side, so a thumb of 12 by 40 is drawn as 10 by 38.
    // The limits at 0 keep a tiny bar from producing a negative size.
    g.fillRoundedRectangle ((float) (x + 1), (float) (thumbStartPosition + 1), (float) juce::jmax (0, width - 2),
                            (float) juce::jmax (0, thumbSize - 2), 8.0f);
}

std::unique_ptr<juce::FocusOutline> LookAndFeel::createFocusOutlineForComponent (juce::Component& component)
{
    // The FocusOutline takes ownership of the properties object.
    return std::make_unique<juce::FocusOutline> (createFocusOutlineProperties (component));
}

std::unique_ptr<juce::FocusOutline::OutlineWindowProperties>
    LookAndFeel::createFocusOutlineProperties (juce::Component& component)
{
    if (component.getName() == "textbar")
        return std::make_unique<TextBarWindowProperties> (getComponentCornerSize());
    return std::make_unique<WindowProperties>();
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The button's colour argument is dropped; the background is drawn from the component and its
    // two mouse states.
    drawComponentBackground (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                    bool shouldDrawButtonAsDown)
{
    // Going through the virtual drawButtonBackground lets a subclass restyle push buttons and
    // toggle buttons with one override.
    drawButtonBackground (g, button, button.findColour (juce::TextButton::buttonColourId),
                          shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (! button.getToggleState())
        return;

    const auto w = button.getWidth(), h = button.getHeight();
    // The tick fills the middle half in each direction: a button of 40 by 24 gives insets of 10
    // and 6 and an area of 20 by 12.
    const auto ix = juce::roundToInt (0.25f * (float) w), iy = juce::roundToInt (0.25f * (float) h);
    const juce::Rectangle<float> area ((float) ix, (float) iy, (float) juce::jmax (0, w - 2 * ix),
                                       (float) juce::jmax (0, h - 2 * iy));

    g.setColour (button.findColour (juce::ToggleButton::tickColourId));
    // With false the tick is stretched to the area without keeping its proportions, so its final
    // size comes from the area and not from 0.75.
    g.fillPath (getTickShape (0.75f), getTickShape (0.75f).getTransformToScaleToFit (area, false));
}

void LookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::Colour LookAndFeel::getPopupMenuTickColour()
{
    return getMainAccentColour();
}

// An ascent of 20 gives an arrow size of 12; the second font is ignored.
float LookAndFeel::getPopupMenuArrowSize (const juce::Font& fullFont, const juce::Font&)
{
    // Sized by the font before it is cut to the item's height.
    return 0.6f * fullFont.getAscent();
}

// Paints from back to front: the track, the value arc over it, the outer disc, the inner disc and
// the dot. The start and end angles that the slider passes are ignored in favour of a fixed sweep
// of 270 degrees.
void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                    float, juce::Slider& slider)
{
    constexpr auto degreesToRadians = 0.017453292f;
    // These are -135 and 135 degrees in radians. They must agree with the 270 and 135 in
    // valueAngle, or the value arc would not end where the track does.
    constexpr auto startAngle = -2.3561945f;
    constexpr auto endAngle = 2.3561945f;
    constexpr auto step = 0.05f;

    const auto cx = (float) x + 0.5f * (float) width, cy = (float) y + 0.5f * (float) height;
    // The halves are integer divisions, so a width of 101 gives 50 - 12 = 38.
    const auto rx = (float) (width / 2 - 12), ry = (float) (height / 2 - 12);
    // Position 0 gives -135 degrees, 0.5 gives 0, straight up, and 1 gives 135.
    const auto valueAngle = (270.0f * sliderPos - 135.0f) * degreesToRadians;

    juce::Path track;
    track.startNewSubPath (pointOnEllipse (cx, cy, rx, ry, startAngle));
    // A side of 26 pixels is the smallest that leaves a radius of 1; at 25 the radius is 0 and the
    // track stays a single point.
    if (width > 25 && height > 25)
    {
        for (auto angle = startAngle + step; angle < endAngle; angle += step)
            track.lineTo (pointOnEllipse (cx, cy, rx, ry, angle));
        // The steps stop short of the end angle, so the last point is added exactly.
        track.lineTo (pointOnEllipse (cx, cy, rx, ry, endAngle));
    }

    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // Only the brightness is replaced. The default background has about 0.22, so 0.28 makes the
    // track slightly lighter than it, and 0.18 further down makes the outer disc darker.
    g.setColour (getBackgroundColour().withBrightness (0.28f));
    g.strokePath (track, stroke);

    juce::Path value;
    // The arc is added with false, so it continues the current sub-path; without this starting
    // point it would be joined to the origin. At position 0 both angles are equal and the arc has
    // no length.
    value.startNewSubPath (pointOnEllipse (cx, cy, rx, ry, startAngle));
    value.addCentredArc (cx, cy, rx, ry, 0.0f, startAngle, valueAngle, false);
    g.setColour (getMainAccentColour());
    g.strokePath (value, stroke);

    const auto sw = (float) slider.getWidth(), sh = (float) slider.getHeight();
    // On a slider of 100 by 100 pixels the outer disc is 60 across from 20 and the inner disc 30
    // across from 35, both centred on 50.
    const juce::Rectangle<float> outer (20.0f, 20.0f, juce::jmax (0.0f, sw - 40.0f), juce::jmax (0.0f, sh - 40.0f));
    g.setColour (getBackgroundColour().withBrightness (0.18f));
    g.fillEllipse (outer);
    g.setColour (juce::Colours::black);
    g.drawEllipse (outer, 2.0f);

    const juce::Rectangle<float> inner (35.0f, 35.0f, juce::jmax (0.0f, outer.getWidth() - 30.0f),
                                        juce::jmax (0.0f, outer.getHeight() - 30.0f));
    // Both gradient points have the same x, so the shade runs straight down, from lighter at the
    // inner disc's top to darker at its bottom.
    g.setGradientFill (juce::ColourGradient (getBackgroundColour().withBrightness (0.28f), 35.0f, 35.0f,
                                             getBackgroundColour().withBrightness (0.22f), 35.0f,
                                             35.0f + inner.getHeight(), false));
    g.fillEllipse (inner);
    g.setColour (juce::Colours::black);
    g.drawEllipse (inner, 2.0f);

    // For a width of 100 this is 22.5, midway between the inner disc's radius of 15 and the outer
    // disc's 30, so the dot travels in the middle of the ring between them.
    const auto dotRadius = 0.5f * (float) width - 27.5f;
    const auto centre = pointOnEllipse (cx, cy, dotRadius, dotRadius, valueAngle);
    juce::Path dot;
    // This is the point for angle 0, which is why the loop begins one step later; closeSubPath
    // joins the last point back to it.
    dot.startNewSubPath (centre.x, centre.y - 4.0f);
    for (auto angle = step; angle < juce::MathConstants<float>::twoPi; angle += step)
        dot.lineTo (pointOnEllipse (centre.x, centre.y, 4.0f, 4.0f, angle));
    dot.closeSubPath();
    g.setColour (getMainAccentColour());
    g.fillPath (dot);
}

} // namespace kelvane::zbr

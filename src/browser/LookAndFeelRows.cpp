// The browser look-and-feel's drawing of list rows, information labels, text
// fields and button backgrounds.
#include "browser/LookAndFeel.h"

#include <cmath>

namespace kelvane::zbr
{

namespace
{
int widthRoundedUp (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}

/** The row rectangle grown by a pixel on every side. */
juce::Rectangle<int> grownRow (int width, int height)
{
    // A 200 x 24 row gives { -1, -1, 202, 26 }, so its right edge lies at 201. The clamps keep the
    // sizes from going negative.
    return { -1, -1, juce::jmax (width + 2, 0), juce::jmax (height + 2, 0) };
}

/** The scroll-bar stripe of the patch and directory rows. */
juce::Rectangle<int> rightStripe (juce::Rectangle<int> grown)
{
    const auto W = (double) grown.getWidth();
    // Both values are truncated. A grown width of 202 gives x 196 and width 5, which ends at the
    // grown edge, 201. Below a grown width of 40 the stripe has no width.
    return { (int) (0.975 * W), -1, (int) (0.025 * W), grown.getHeight() };
}
/** The inner area of a text field: its area reduced by 5 on every side. */
juce::Rectangle<int> textBarInner (juce::Rectangle<int> area)
{
    // An area of 120 x 40 at the origin leaves 110 x 30 at (5, 5). One smaller than 10 either way
    // collapses to size 0 there instead of turning negative.
    return { area.getX() + 5, area.getY() + 5, juce::jmax (area.getWidth() - 10, 0), juce::jmax (area.getHeight() - 10, 0) };
}

// Shared by the strip that is reserved and the count that is drawn, so the two agree. With a
// regular font 16 high, an editor 40 high gives min (10, 12) = 10, and one 60 high gives min (15,
// 12) = 12.
float countFontHeight (juce::TextEditor& editor, const juce::Font& regular)
{
    return juce::jmin (0.25f * (float) editor.getHeight(), 0.75f * regular.getHeight());
}
} // namespace

// Measures from the area's bottom edge up to the top of the count: the 5 is the bottom inset of
// textBarInner, the rest the count's own height. TextBar uses the result as its bottom border, so
// the sum must change together with the count's placement in fillTextBarBackground. An area 40
// high with a count 10 high gives 15.
int LookAndFeel::getTextBarCountStripHeight (juce::TextEditor& editor, juce::Rectangle<int> area)
{
    const auto inner = textBarInner (area);
    return 5 + juce::jmin (inner.getHeight(), juce::roundToInt (countFontHeight (editor, getRegularFont())));
}

// Rows alternate between two backgrounds by parity. A selected row brightens its own one, so
// neighbouring selected rows still differ.
juce::Colour LookAndFeel::rowColour (int row, bool selected)
{
    const auto colour = row % 2 == 0 ? getBackgroundColour() : getDarkBackgroundColour();
    return selected ? colour.brighter (0.75f) : colour;
}

void LookAndFeel::drawComponentBackground (juce::Graphics& g, juce::Component& component, bool isMouseOver,
                                           bool isMouseDown)
{
    const auto w = (float) component.getWidth(), h = (float) component.getHeight();
    // A 100 x 30 component fills x 2 to 98 and has its outline path from 4 to 96. The 2 pixel
    // stroke is centred on that path, so it covers 95 to 97 on the right and stays inside the
    // fill.
    const juce::Rectangle<float> fillArea (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));
    const juce::Rectangle<float> outline (4.0f, 4.0f, juce::jmax (fillArea.getWidth() - 4.0f, 0.0f),
                                          juce::jmax (fillArea.getHeight() - 4.0f, 0.0f));
    const auto corner = getComponentCornerSize();

    // Pressed is tested before hovered because a pressed button usually has the mouse over it as
    // well.
    if (isMouseDown)
        g.setColour (getBackgroundColour().withBrightness (0.1f));
    else if (isMouseOver)
        g.setColour (getBackgroundColour().withBrightness (0.3f));
    else
        g.setGradientFill (juce::ColourGradient (getBackgroundColour().withBrightness (0.22f), 2.0f, 0.0f,
                                                 getBackgroundColour().darker (0.4f), 2.0f,
                                                 2.0f + fillArea.getHeight(), false));
    g.fillRoundedRectangle (fillArea, corner);

    g.setColour (getMainAccentColour());
    g.drawRoundedRectangle (outline, corner, 2.0f);
}

void LookAndFeel::drawInfoLabel (juce::Graphics& g, juce::Label& label, float barWidth, bool showFullText,
                                 bool hideText)
{
    const auto w = label.getWidth(), h = label.getHeight();
    const auto border = label.getBorderSize();

    g.setColour (getBackgroundColour().brighter (0.1f));
    // The bar takes the middle 70 % of the height and stops at least 10 pixels short of the
    // label's right edge, however large barWidth is.
    g.fillRect (juce::Rectangle<float> (0.0f, 0.15f * (float) h, juce::jmin ((float) (w - 10), barWidth),
                                        0.7f * (float) h));

    // Leaves before the outline too, so a label with hidden text shows the bar alone.
    if (hideText)
        return;

    g.setColour (findColour (juce::Label::textColourId));
    const auto font = getRegularFont();
    g.setFont (font);

    auto text = label.getText();
    juce::Rectangle<int> area;

    if (showFullText)
    {
        // Full text goes into the lower 85 % of the label: at a height of 40, k is 34 and the area
        // starts 6 pixels down, plus the top border.
        const auto k = juce::jmin (juce::roundToInt (0.85f * (float) h), h);
        area = { border.getLeft(), h - k + border.getTop(), w - border.getLeftAndRight(), k - border.getTopAndBottom() };
    }
    else
    {
        area = { border.getLeft(), border.getTop(), w - border.getLeftAndRight(), h - border.getTopAndBottom() };

        // Measured in the label's own font: an average character width tells
        // how many characters fit.
        const auto t = widthRoundedUp (label.getFont(), text);
        if (t > w)
        {
            // Text 200 wide with 40 characters averages 5, so a label 100 wide fits 20: 17
            // characters and the three dots. Below 4 no character would be left beside the dots,
            // so they stand alone. The two tests against 0 guard the divisions, as the integer
            // average is 0 when the text is narrower than its character count.
            const auto n = text.length();
            const auto a = n > 0 ? t / n : 0;
            const auto fit = a > 0 ? juce::roundToInt ((float) w / (float) a) : 0;
            text = fit < 4 ? juce::String ("...") : text.substring (0, fit - 3) + "...";
        }
    }

    // As many whole lines as the area holds, but at least one: 50 pixels with a font 16 high give
    // 3. The scale of 1 keeps the glyphs from being squeezed to fit.
    const auto lines = juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight()));
    g.drawFittedText (text, area, label.getJustificationType(), lines, 1.0f);

    g.setColour (findColour (juce::Label::outlineColourId));
    g.drawRect (0, 0, w, h, 1);
}

void LookAndFeel::drawListboxRow (int row, juce::Graphics& g, int width, int height, juce::String text, bool selected,
                                  bool marked)
{
    const auto grown = grownRow (width, height);
    const auto W = grown.getWidth(), H = grown.getHeight();

    g.setColour (rowColour (row, selected));
    g.fillRect (grown);

    // This stripe is placed from the right, so it ends exactly at the grown edge whatever the
    // truncation: for a width of 200, s is 5 and it covers 196 to 201.
    const auto s = juce::jmin (W, (int) ((double) W * 0.025));
    g.setColour (findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (width + 1 - s, -1, s, H);

    const auto p = textIndentProportion;
    g.setColour (findColour (juce::ListBox::textColourId));
    g.setFont (getRegularFont());
    g.drawText (text, juce::roundToInt (p * (float) width), 0, juce::roundToInt ((1.0f - p) * (float) width), height,
                juce::Justification::left, true);

    if (! marked)
        return;

    // The mark is a right-angled triangle in the bottom corner beside the stripe, drawn last and
    // so over the text. For a 200 x 24 row R is 197, a is 19 and c is 13, so both legs are 13 and
    // the corner is at (196, 25). On narrow rows a tenth of R limits the horizontal leg instead.
    // The -1 in x0 and y0 follows from the grown row starting at -1.
    const auto R = W - s;
    const auto a = juce::jmin (R, (int) ((float) R * 0.1f));
    const auto c = (int) ((float) H * 0.5f);
    const auto sx = juce::jmin (c, a), sy = juce::jmin (c, H);
    const auto x0 = (float) (R - 1), y0 = (float) (H - 1);

    juce::Path triangle;
    triangle.addTriangle (x0, y0, x0 - (float) sx, y0, x0, y0 - (float) sy);
    g.setColour (getMainAccentColour());
    g.fillPath (triangle);
}

void LookAndFeel::drawProgChangeListboxRow (int row, juce::Graphics& g, int width, int height, juce::String patchText,
                                            juce::String slotText, bool selected)
{
    const auto listText = findColour (juce::ListBox::textColourId);
    // The exact text "Empty" marks an unused entry. It is drawn darker, and darker once more on a
    // selected row, whose background is brightened.
    const auto empty = patchText == "Empty";
    auto patchColour = empty ? listText.darker (0.4f) : listText;

    g.setColour (rowColour (row, selected));
    g.fillRect (grownRow (width, height));

    if (selected && empty)
        patchColour = patchColour.darker (0.4f);

    const auto font = getRegularFont();
    g.setFont (font);
    g.setColour (patchColour);

    const auto p = (double) textIndentProportion;
    const auto slotWidth = widthRoundedUp (font, slotText);
    const auto x = juce::roundToInt ((float) p * (float) width);
    g.drawFittedText (patchText, x, 0, juce::roundToInt ((1.0 - p) * width - 1.2 * slotWidth), height,
                      juce::Justification::left, 1, 0.0f);

    // The slot text keeps the normal list colour even when the patch is empty. Its box gives up
    // the indent on both sides, so the right-aligned text ends one indent before the edge: with p
    // at 0.05 and a width of 200 it spans 10 to 190.
    g.setColour (listText);
    g.drawText (slotText, x, 0, juce::roundToInt ((1.0f - 2.0f * (float) p) * (float) width), height,
                juce::Justification::right, true);
}

void LookAndFeel::drawProgChangeListboxComponent (juce::Graphics& g, bool highlighted, juce::Rectangle<int> bounds)
{
    if (! highlighted)
        return;

    // About a quarter opaque, so what was drawn beneath stays readable. It must therefore be
    // painted after it.
    g.setColour (getMainAccentColour().withAlpha ((juce::uint8) 0x40));
    g.fillRect (bounds.getX() - 1, bounds.getY() - 1, juce::jmax (bounds.getWidth() + 2, 0),
                juce::jmax (bounds.getHeight() + 2, 0));
}

void LookAndFeel::drawPatchListboxRow (int row, juce::Graphics& g, int width, int height, int textWidth,
                                       juce::String text, bool selected)
{
    const auto grown = grownRow (width, height);
    const auto W = (float) grown.getWidth(), H = (float) grown.getHeight();

    // Asks for the unselected colour because selection is shown here by a white pill with black
    // text, not by a brighter row.
    const auto base = rowColour (row, false);
    // Even rows start with 30 % white and odd ones with 10 %, fading diagonally to the plain row
    // colour.
    const auto light = juce::Colours::white.interpolatedWith (base, row % 2 == 0 ? 0.7f : 0.9f);
    // The pill ends about where the stripe begins: for a grown width of 202 at 195.95, against the
    // stripe's 196.
    const juce::Rectangle<float> pill (-1.0f, 0.05f * H, 0.975f * W, 0.9f * H);

    g.setGradientFill (juce::ColourGradient (light, 0.0f, 0.0f, base, (float) width, (float) height, false));
    g.fillRoundedRectangle (pill, getComponentCornerSize());

    if (selected)
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (pill, getComponentCornerSize());
    }

    g.setColour (findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (rightStripe (grown));

    // Indent and text box follow textWidth, not the row's width, so the caller can end the text
    // early while the pill and stripe keep the full row.
    const auto p = textIndentProportion;
    g.setColour (selected ? juce::Colours::black : findColour (juce::ListBox::textColourId));
    g.setFont (getRegularFont());
    g.drawText (text, juce::roundToInt (p * (float) textWidth), 0, juce::roundToInt ((1.0f - p) * (float) textWidth),
                height, juce::Justification::left, true);
}

void LookAndFeel::drawPatchListboxComponent (juce::Graphics& g, int width, int height, bool showText, bool selected,
                                             juce::String text, juce::Rectangle<int>)
{
    // Set before the test below, so g carries this colour on return even when no text is drawn.
    // Black suits the white pill of a selected patch row.
    g.setColour (selected ? juce::Colours::black : findColour (juce::ListBox::textColourId));

    if (! showText)
        return;

    const auto p = textIndentProportion;
    g.setFont (getRegularFont());
    // Leaves the right 20 % of the width free: with p at 0.05 and a width of 200 the text box
    // spans 10 to 160.
    g.drawFittedText (text, juce::roundToInt (p * (float) width), 0,
                      juce::roundToInt ((1.0f - p - 0.2f) * (float) width), height, juce::Justification::left, 1,
                      0.0f);
}

void LookAndFeel::drawDirectoryMenuListboxRow (int row, juce::Graphics& g, int width, int height, juce::String text,
                                               bool selected, bool missing)
{
    const auto grown = grownRow (width, height);
    const auto W = grown.getWidth(), H = grown.getHeight();

    g.setColour (rowColour (row, selected));
    g.fillRect (grown);

    g.setColour (findColour (juce::ScrollBar::backgroundColourId));
    g.fillRect (rightStripe (grown));

    const auto font = getRegularFont();
    g.setColour (missing ? juce::Colours::red : findColour (juce::ListBox::textColourId));
    g.setFont (font);

    // The path column keeps its "|", which serves as the visible divider.
    const auto bar = text.indexOfChar ('|');
    // "Bank|/music" splits into "Bank" and "|/music". Without a bar the whole text is the label
    // and the path is empty.
    const auto label = bar < 0 ? text : text.substring (0, bar);
    const auto path = bar < 0 ? juce::String() : text.substring (bar);

    // Each step takes only what the one before left, so no width goes negative in a narrow row.
    // For a grown width of 202 the indent is 30 and the rest 172. A label 60 wide exceeds the
    // minimum of an eighth, 21, and keeps its 60. After the gap of 20 the path starts at 109 and
    // is 92 wide, ending at the grown edge, 201.
    const auto indent = juce::jmin (W, 30);
    const auto rest = W - indent;
    const auto labelWidth = juce::jmin (rest, juce::jmax ((int) ((double) rest * 0.125), widthRoundedUp (font, label)));
    const auto gap = juce::jmin (rest - labelWidth, 20);

    g.drawText (label, indent - 1, -1, labelWidth, H, juce::Justification::left, true);
    g.drawText (path, indent - 1 + labelWidth + gap, -1, rest - labelWidth - gap, H, juce::Justification::left, true);
}

void LookAndFeel::fillTextBarBackground (juce::Graphics& g, juce::TextEditor& editor, juce::Rectangle<int> area,
                                         bool isEmpty, juce::String placeholder, int maxLength)
{
    const auto inner = textBarInner (area);

    g.setColour (findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (area.toFloat(), getComponentCornerSize());

    auto font = getRegularFont();
    g.setFont (font);
    // Half-transparent white, used for both the hint and the count.
    g.setColour (juce::Colour (0x80ffffff));

    if (isEmpty)
        g.drawText (placeholder, inner, editor.getJustificationType(), true);

    // A limit of 0 draws no count. SearchBar passes 0 here on purpose, although it has a limit.
    if (maxLength <= 0)
        return;

    const auto countHeight = countFontHeight (editor, font);
    font.setHeight (countHeight);
    g.setFont (font);

    const auto cw = juce::jmin (inner.getWidth(), juce::roundToInt (0.25f * (float) inner.getWidth()));
    // Must round and clamp as getTextBarCountStripHeight does. In a bar 40 high with a count 10
    // high, the count starts at 25, just where the reserved 15 pixels begin.
    const auto ch = juce::jmin (inner.getHeight(), juce::roundToInt (countHeight));
    g.drawText (juce::String (editor.getTotalNumChars()) + "/" + juce::String (maxLength), inner.getX(),
                inner.getBottom() - ch, cw, ch, juce::Justification::topLeft, false);
}

} // namespace kelvane::zbr

/*
 * Draws popup menu items, tooltips and the window border in the product's colours and font. The
 * constructor stores the menu and tooltip colours under JUCE's colour ids, and the drawing methods
 * look them up again with findColour, so a later setColour on this object takes effect at the next
 * paint. Tooltips take two steps that must agree: getTooltipBounds measures the text for the
 * window's size, then drawTooltip lays the same text out again to paint it.
 */
#include "guikit/Lumetra_LookAndFeel.h"

#include "guikit/PopupMenuDrawing.h"

#include <BinaryData.h>

#include <algorithm>

const juce::Colour Lumetra_LookAndFeel::night { 0xff13121f };
const juce::Colour Lumetra_LookAndFeel::grey { 0xffb6bcbc };
const juce::Colour Lumetra_LookAndFeel::darkGrey { 0xff2a2c2f };
const juce::Colour Lumetra_LookAndFeel::offWhite { 0xffc8d2dd };

namespace
{
/** The product typeface, from the font embedded in the program. */
juce::Typeface::Ptr loadProductTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::BarlowSemiCondensedRegular_ttf,
                                                    (size_t) BinaryData::BarlowSemiCondensedRegular_ttfSize);
}
} // namespace

Lumetra_LookAndFeel::Lumetra_LookAndFeel()
{
    // The text colours are not set here, so menu and tooltip text keep the colours of the
    // LookAndFeel_V4 scheme.
    setColour (juce::PopupMenu::backgroundColourId, night.darker (0.3f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, night.brighter (0.1f));
    setColour (juce::TooltipWindow::backgroundColourId, night.darker (0.3f));
    setColour (juce::TooltipWindow::outlineColourId, night.brighter (0.1f));
}

Lumetra_LookAndFeel::~Lumetra_LookAndFeel() = default;

juce::Font Lumetra_LookAndFeel::getDefaultFont()
{
    // A function-local static: made once even when two threads ask first.
    static const juce::Typeface::Ptr typeface = loadProductTypeface();

    // A font the font engine cannot read leaves the default sans-serif font in its place.
    if (typeface == nullptr)
        return juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain).withPointHeight (28.0f);

    return juce::Font (typeface).withPointHeight (28.0f);
}

// Both the measuring and the painting of a tooltip go through this layout; a font or width changed
// for one of them alone would make the text miss its window.
juce::TextLayout Lumetra_LookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setReadingDirection (juce::AttributedString::natural);
    s.setLineSpacing (0.0f);
    s.append (text, getDefaultFont().withHeight (32.0f), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Font Lumetra_LookAndFeel::getPopupMenuFont()
{
    return getDefaultFont();
}

juce::Rectangle<int> Lumetra_LookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                            juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the measured size, so any would do here.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    const auto w = (int) (layout.getWidth() + 14.0f);
    const auto h = (int) (layout.getHeight() + 6.0f);

    // Open away from the nearer edges: left of the pointer in the right half, above
    // it in the lower half.
    const auto centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const auto centreY = parentArea.getY() + parentArea.getHeight() / 2;
    // In a parent of 1000 by 800 at the origin, a tip of 100 by 30 for a pointer at (600, 100)
    // goes to x = 600 - 100 - 12 = 488 and y = 100 + 6 = 106.
    const auto x = screenPos.x > centreX ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > centreY ? screenPos.y - h - 6 : screenPos.y + 6;

    // Growing by 8 on each side adds 16 to width and height and brings the tip 8 nearer to the
    // pointer; the tip above becomes (480, 98, 116, 46). The constraint comes last, so that the
    // grown rectangle is what stays inside the parent.
    return juce::Rectangle<int> (x, y, w, h).expanded (8).constrainedWithin (parentArea);
}

void Lumetra_LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float) width, (float) height);

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 5.0f);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The half-pixel inset keeps the one-pixel stroke wholly inside the bounds, where its outer
    // half would otherwise be clipped.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, (float) width - 1.0f), std::max (0.0f, (float) height - 1.0f), 5.0f, 1.0f);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}

void Lumetra_LookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int, int, const juce::BorderSize<int>&,
                                                     juce::ResizableWindow&)
{
    // Fills the whole clip region, so the border's thickness plays no part.
    g.fillAll (windowBorderColour);
}

void Lumetra_LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                             bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                             const juce::String& text, const juce::String& shortcutKeyText,
                                             const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        kelvane::gui::PopupMenuDrawing::drawSeparator (g, area);
        return;
    }

    // The mark sits in a square at the left of the row. For an area of 200 by 24 at the origin, r
    // is 198 by 22 at (1, 1), s is 22 and inset is 8, which leaves a mark of 6 by 6 at (9, 9).
    const auto r = area.reduced (1);
    const auto s = std::min (r.getWidth(), r.getHeight());
    const auto inset = (int) (0.4 * r.getHeight());
    const juce::Rectangle<int> markArea (r.getX() + inset, r.getY() + inset, std::max (0, s - 2 * inset),
                                         std::max (0, r.getHeight() - 2 * inset));

    if (icon != nullptr)
        icon->drawWithin (g, markArea.toFloat(), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    // The highlight covers the icon: only the tick dot shows on a highlighted item.
    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
    }

    if (isTicked)
    {
        g.setColour (grey);
        g.fillEllipse (markArea.toFloat());
    }

    // The caller's colour wins over everything, even on an inactive item; next comes the
    // highlight, and only then does inactive text fade to a fifth of full opacity (0x33 of 0xff).
    juce::Colour colour;

    if (textColour != nullptr)
        colour = *textColour;
    else if (isHighlighted)
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    else
        colour = isActive ? findColour (juce::PopupMenu::textColourId)
                          : findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0x33);

    auto font = getPopupMenuFont();
    // Caps the font so that it fits the row: a row 26 high allows a font height of about 20.
    const auto maxFontHeight = (float) area.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);
    g.setColour (colour);

    juce::Rectangle<int> textArea (r.getX() + s, r.getY(), r.getWidth() - s, r.getHeight());

    if (hasSubMenu)
    {
        // The arrow is sized from the uncapped menu font. With an ascent of 20 it is 12 wide in a
        // column of 20, and the remaining 8 separate it from the right edge.
        const auto arrowH = getPopupMenuFont().getAscent();
        const auto cut = std::min (textArea.getWidth(), (int) arrowH);
        const auto ax = (float) (textArea.getRight() - cut);
        const auto cy = (float) r.getY() + (float) r.getHeight() / 2.0f;

        juce::Path arrow;
        arrow.addTriangle (ax, cy - arrowH / 2.0f, ax, cy + arrowH / 2.0f, ax + 0.6f * arrowH, cy);
        g.fillPath (arrow);

        // Taken off before the text is drawn, so that neither the text nor the shortcut runs under
        // the arrow.
        textArea.removeFromRight (cut);
    }

    textArea.removeFromRight (3);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    // Comes last because it changes the font set on g.
    kelvane::gui::PopupMenuDrawing::drawShortcut (g, font, shortcutKeyText, textArea);
}

/*
 * Checks menu and tooltip drawing by colours, geometry, recorded font heights and single pixels.
 * The pixel tests draw into cleared ARGB images, so an alpha of 0 means that nothing was painted
 * there. Menu items go through drawItem, and maxAlpha then sums up an area where exact glyph
 * positions are unknown. Expected sizes come from the look-and-feel's own text layout and default
 * font, while colours and offsets are written out as numbers here.
 */
#include "guikit/Lumetra_LookAndFeel.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace
{
TEST (Lumetra_LookAndFeel, MenuAndTooltipColoursComeFromNight)
{
    Lumetra_LookAndFeel lf;

    // The menu and the tooltip share a pair of colours: 0e0d17 for both backgrounds, 282733 for
    // the highlight and the outline. The pixel tests below repeat these numbers, so a change of
    // palette has to be made there as well.
    EXPECT_EQ (lf.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff0e0d17u);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff282733u);
    EXPECT_EQ (lf.findColour (juce::TooltipWindow::backgroundColourId).getARGB(), 0xff0e0d17u);
    EXPECT_EQ (lf.findColour (juce::TooltipWindow::outlineColourId).getARGB(), 0xff282733u);
    EXPECT_EQ (lf.windowBorderColour, Lumetra_LookAndFeel::darkGrey);
}

TEST (Lumetra_LookAndFeel, DefaultFontIs28Points)
{
    const auto font = Lumetra_LookAndFeel::getDefaultFont();
    // Asking for another height must be honoured exactly. The next check is in points, a different
    // unit from getHeight, so the two numbers are not interchangeable.
    EXPECT_NEAR (font.withHeight (10.0f).getHeight(), 10.0f, 1e-4f);
    EXPECT_NEAR (font.getHeightInPoints(), 28.0f, 1e-3f);
    EXPECT_EQ (font.getTypefacePtr(), Lumetra_LookAndFeel::getDefaultFont().getTypefacePtr()) << "one typeface for the program";
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Barlow Semi Condensed") << "the embedded font, not a fallback";
}

//==============================================================================
struct TooltipCase
{
    const char* name;
    juce::Point<int> pointer;
    // Which box edge sits where, relative to the pointer.
    bool leftOfPointer, abovePointer;
};

class TooltipPlacement : public ::testing::TestWithParam<TooltipCase> {};

TEST_P (TooltipPlacement, OpensAwayFromTheNearerEdges)
{
    const auto& c = GetParam();
    Lumetra_LookAndFeel lf;
    const juce::Rectangle<int> parent (0, 0, 1000, 800);
    const auto box = lf.getTooltipBounds ("Cutoff", c.pointer, parent);

    // Sideways the box keeps clear of the pointer: at x 200 its left edge is at 216, at x 700 its
    // right edge is at 696.
    if (c.leftOfPointer)
        EXPECT_EQ (box.getRight(), c.pointer.x - 4) << c.name;
    else
        EXPECT_EQ (box.getX(), c.pointer.x + 16) << c.name;

    // Up and down the box overlaps the pointer's row by 2 pixels: at y 100 its top is at 98, at y
    // 600 its bottom is at 602.
    if (c.abovePointer)
        EXPECT_EQ (box.getBottom(), c.pointer.y + 2) << c.name;
    else
        EXPECT_EQ (box.getY(), c.pointer.y - 2) << c.name;

    // The text's own size plus 14 by 6, and an 8-pixel margin all round.
    const auto layout = Lumetra_LookAndFeel::layoutTooltipText ("Cutoff", juce::Colours::black);
    // The cast drops the fraction: a text 50.6 wide gives 64.6, then 64, and with the margin on
    // both sides 80.
    EXPECT_EQ (box.getWidth(), (int) (layout.getWidth() + 14.0f) + 16);
    EXPECT_EQ (box.getHeight(), (int) (layout.getHeight() + 6.0f) + 16);
}

// The parent is 1000 by 800, so the expected side changes once x passes 500 or y passes 400. There
// is a case for each quarter and one on the dividing point.
INSTANTIATE_TEST_SUITE_P (Table, TooltipPlacement, ::testing::Values (
    TooltipCase { "upper left", { 200, 100 }, false, false },
    TooltipCase { "upper right", { 700, 100 }, true, false },
    TooltipCase { "lower left", { 200, 600 }, false, true },
    TooltipCase { "lower right", { 700, 600 }, true, true },
    // The centre itself counts as the left and upper half.
    TooltipCase { "at the centre", { 500, 400 }, false, false }),
    [] (const ::testing::TestParamInfo<TooltipCase>& p)
    {
        // Blanks are not allowed in GoogleTest names, so "upper left" becomes "upper_left". Names
        // must still differ after this, or the suite cannot be registered.
        auto name = std::string (p.param.name);
        for (auto& ch : name)
            if (! std::isalnum ((unsigned char) ch))
                ch = '_';
        return name;
    });

TEST (Lumetra_LookAndFeel, LongTooltipWrapsIntoBalancedLines)
{
    const auto text = juce::String::repeatedString ("Sets how far the modulator moves the carrier's frequency; ", 3);
    const auto layout = Lumetra_LookAndFeel::layoutTooltipText (text, juce::Colours::white);

    EXPECT_LE (layout.getWidth(), 400.0f);
    // This has to stop the test: with a single line, first and last would be the same line and the
    // balance check would pass without showing anything.
    ASSERT_GT (layout.getNumLines(), 1);

    // Balanced: the last line is not a short leftover.
    const auto& lines = layout;
    const auto first = lines.getLine (0).getLineBoundsX().getLength();
    const auto last = lines.getLine (lines.getNumLines() - 1).getLineBoundsX().getLength();
    EXPECT_GT (last, first * 0.5f);
}

TEST (Lumetra_LookAndFeel, TooltipLargerThanTheParentFillsIt)
{
    Lumetra_LookAndFeel lf;
    // The parent does not start at (0, 0), so a result that had its size but ignored its position
    // would fail. The pointer at (90, 60) lies inside it.
    const juce::Rectangle<int> parent (10, 20, 100, 50);
    const auto text = juce::String::repeatedString ("A long explanation of a control. ", 4);

    EXPECT_EQ (lf.getTooltipBounds (text, { 90, 60 }, parent), parent);
}

//==============================================================================
/** Records the fonts selected while drawing. */
class FontRecorder final : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void setFont (const juce::Font& font) override
    {
        heights.push_back (font.getHeight());
        // The call must be passed on, or the renderer would go on drawing with its earlier font.
        juce::LowLevelGraphicsSoftwareRenderer::setFont (font);
    }

    std::vector<float> heights;
};

TEST (Lumetra_LookAndFeel, PopupItemFontIsCappedByTheItemHeight)
{
    struct Case
    {
        int itemHeight;
        float expected;
    };

    const auto fontHeight = Lumetra_LookAndFeel::getDefaultFont().getHeight();

    // At 30 pixels the cap is 30 / 1.3, about 23.1, and it wins. At 100 it would be about 76.9,
    // and the default font is expected to keep its own height.
    for (const auto c : { Case { 30, 30.0f / 1.3f }, Case { 100, fontHeight } })
    {
        SCOPED_TRACE (c.itemHeight);
        Lumetra_LookAndFeel lf;
        juce::Image image (juce::Image::ARGB, 200, c.itemHeight, true);
        FontRecorder context (image);
        // Built on the recorder and not on the image, so that the fonts the item selects pass
        // through setFont above.
        juce::Graphics g (context);

        lf.drawPopupMenuItem (g, { 0, 0, 200, c.itemHeight }, false, true, false, false, false, "Item", {}, nullptr, nullptr);

        // Calling front() on an empty vector is undefined, so the test stops here if no font was
        // selected.
        ASSERT_FALSE (context.heights.empty());
        EXPECT_NEAR (context.heights.front(), c.expected, 1e-3f);
    }

    // Were the default font smaller than the cap, the 30-pixel case would look the same with and
    // without one.
    EXPECT_GT (fontHeight, 30.0f / 1.3f) << "the cap matters at 30 pixels";
}

//==============================================================================
juce::Image drawItem (Lumetra_LookAndFeel& lf, bool active, bool highlighted, bool ticked, const juce::String& text)
{
    juce::Image image (juce::Image::ARGB, 200, 30, true);
    juce::Graphics g (image);
    // The flags in order: separator, active, highlighted, ticked, submenu. The null icon and text
    // colour leave the choice of colour to the look-and-feel.
    lf.drawPopupMenuItem (g, { 0, 0, 200, 30 }, false, active, highlighted, ticked, false, text, {}, nullptr, nullptr);
    return image;
}

int maxAlpha (const juce::Image& image, juce::Rectangle<int> area)
{
    // The highest value is taken because glyph edges are smoothed and have lower alpha; a fully
    // covered pixel shows the text colour's own. An empty area gives 0.
    int alpha = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            alpha = std::max (alpha, (int) image.getPixelAt (x, y).getAlpha());
    return alpha;
}

TEST (Lumetra_LookAndFeel, PopupItemPixels)
{
    Lumetra_LookAndFeel lf;

    // Highlight over the item less a 1-pixel rim.
    const auto highlighted = drawItem (lf, true, true, false, {});
    // The point (190, 15) is far from the left and inside the rim, (1, 1) is the first pixel the
    // highlight covers, and (0, 0) is on the rim.
    EXPECT_EQ (highlighted.getPixelAt (190, 15).getARGB(), 0xff282733u);
    EXPECT_EQ (highlighted.getPixelAt (1, 1).getARGB(), 0xff282733u);
    EXPECT_EQ (highlighted.getPixelAt (0, 0).getAlpha(), 0);

    // A tick is a grey dot in the mark area: (12, 12, 6, 6) for a 30-pixel item.
    const auto ticked = drawItem (lf, true, false, true, {});
    // The dot covers 12 to 17 both ways, so 14 and 15 are at its middle, away from the smoothed
    // edge, and 5 is well outside.
    EXPECT_EQ (ticked.getPixelAt (15, 15).getARGB(), Lumetra_LookAndFeel::grey.getARGB());
    EXPECT_EQ (ticked.getPixelAt (14, 14).getARGB(), Lumetra_LookAndFeel::grey.getARGB());
    EXPECT_EQ (ticked.getPixelAt (5, 15).getAlpha(), 0);
    EXPECT_EQ (ticked.getPixelAt (15, 5).getAlpha(), 0);

    // Disabled text: the menu text colour at alpha 0x33; enabled text is opaque.
    const juce::Rectangle<int> textArea (29, 1, 168, 28);
    EXPECT_EQ (maxAlpha (drawItem (lf, false, false, false, "MMMM"), textArea), 0x33);
    EXPECT_EQ (maxAlpha (drawItem (lf, true, false, false, "MMMM"), textArea), 0xff);

    // Highlighted and disabled: highlight fill and the highlighted text colour, unfaded.
    const auto both = drawItem (lf, false, true, false, "MMMM");
    EXPECT_EQ (both.getPixelAt (190, 15).getARGB(), 0xff282733u);
    bool foundHighlightText = false;
    const auto highlightText = lf.findColour (juce::PopupMenu::highlightedTextColourId);
    // An exact match needs a pixel the glyph covers fully, since smoothed ones blend with the
    // highlight. The scan goes over the whole text area and ends at the first match.
    for (int x = textArea.getX(); x < textArea.getRight() && ! foundHighlightText; ++x)
        for (int y = textArea.getY(); y < textArea.getBottom() && ! foundHighlightText; ++y)
            foundHighlightText = both.getPixelAt (x, y) == highlightText;
    EXPECT_TRUE (foundHighlightText);
}

TEST (Lumetra_LookAndFeel, SeparatorIsADarkThenALightRow)
{
    Lumetra_LookAndFeel lf;
    juce::Image image (juce::Image::ARGB, 100, 10, true);
    {
        juce::Graphics g (image);
        lf.drawPopupMenuItem (g, { 0, 0, 100, 10 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }

    // 10 high: 4 rows skipped, then the two lines, 5 pixels in from each side.
    EXPECT_EQ (image.getPixelAt (50, 4).getAlpha(), 0x33);
    EXPECT_EQ (image.getPixelAt (50, 5).getAlpha(), 0x66);
    EXPECT_EQ (image.getPixelAt (50, 3).getAlpha(), 0);
    // At x 2 the pixel lies within the 5-pixel inset, so the line must not have reached it.
    EXPECT_EQ (image.getPixelAt (2, 4).getAlpha(), 0);
}
} // namespace

namespace
{
TEST (Lumetra_LookAndFeel, TooltipIsARoundedBoxWithAnOutline)
{
    Lumetra_LookAndFeel lf;
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    {
        juce::Graphics g (image);
        lf.drawTooltip (g, "Hi", 120, 60);
    }

    // The points on the edges are taken at mid-height and mid-width, away from the rounded
    // corners.
    EXPECT_EQ (image.getPixelAt (0, 30).getARGB(), 0xff282733u) << "outline along the left edge";
    EXPECT_EQ (image.getPixelAt (60, 59).getARGB(), 0xff282733u) << "outline along the bottom edge";
    EXPECT_EQ (image.getPixelAt (4, 30).getARGB(), 0xff0e0d17u) << "background inside";
    // Smoothing may leave a trace of the outline in the corner pixel, so it has to be less than
    // half covered, not empty.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 0x80) << "rounded corner";

    // The text is centred: something brighter than the background in the middle.
    EXPECT_GT (maxAlpha (image, { 50, 20, 20, 20 }), 0);
    // The background's brightness is 0x17 / 255, about 0.09, and the outline's 0x33 / 255, 0.2, so
    // a pixel above 0.5 must come from the text.
    bool textDrawn = false;
    for (int x = 40; x < 80 && ! textDrawn; ++x)
        for (int y = 15; y < 45 && ! textDrawn; ++y)
            textDrawn = image.getPixelAt (x, y).getBrightness() > 0.5f;
    EXPECT_TRUE (textDrawn);
}
} // namespace

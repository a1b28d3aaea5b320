// The browser look-and-feel's drawings, read back as pixels.
#include "guikit/GuikitTestSupport.h"

#include "browser/LookAndFeel.h"
#include "browser/Lumetra_PatchBrowserLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

using kelvane::zbr::LookAndFeel;

namespace
{
// Where a drawing leaves a pixel alone, it stays this blue.
const juce::Colour untouched (0xff0000ff);
// The look-and-feel's default accent, which the pixel table below spells out as a number. The
// popup test replaces it with another colour.
const juce::Colour accent (0xfffe5000);

// Renders one drawing into an image of its own, so the tests need no window and no drawing can
// leave traces in the next.
juce::Image drawn (int w, int h, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    // The blue is opaque, so a translucent drawing blends with it. The program-change highlight's
    // 0xff3f15bf is about a quarter accent over three quarters blue: 254 / 4 is 0x3f, and 255 * 3
    // / 4 is 0xbf.
    g.fillAll (untouched);
    draw (g);
    return image;
}

/** A component of the given size, for the operations that read only its size. */
struct Sized final : public juce::Component
{
    Sized (int w, int h) { setSize (w, h); }
};

// One expected pixel. A case lists points on both sides of an edge to pin the edge to the exact
// column or row.
struct Pixel
{
    int x, y;
    juce::uint32 argb;
};

// One line of the table: the size of the image, what to draw into it and which pixels to read
// back.
struct PixelCase
{
    const char* name;
    int w, h;
    std::function<void (LookAndFeel&, juce::Graphics&)> draw;
    std::vector<Pixel> pixels;
};

// Eight hex digits with the alpha, to match the way the table writes its colours.
juce::String describe (juce::Colour c)
{
    return c.toDisplayString (true);
}

TEST (BrowserLookAndFeelDrawing, PixelTable)
{
    // These builders return the drawing as a function that runs later, in the loop, so their
    // arguments are captured by value; references would dangle by then. The row text is empty, so
    // no glyph can cover a sampled pixel.
    const auto row = [] (int index, bool selected, bool marked)
    {
        return [=] (LookAndFeel& lf, juce::Graphics& g) { lf.drawListboxRow (index, g, 200, 36, {}, selected, marked); };
    };
    const auto background = [] (bool over, bool down)
    {
        return [=] (LookAndFeel& lf, juce::Graphics& g)
        {
            // The drawing takes its area from the component, here 100 by 40, the same as the
            // image.
            Sized component (100, 40);
            lf.drawComponentBackground (g, component, over, down);
        };
    };
    const auto thumb = [] (bool over, bool down)
    {
        return [=] (LookAndFeel& lf, juce::Graphics& g)
        {
            juce::ScrollBar bar (true);
            // While attached, colours looked up through the bar resolve to this look-and-feel. It
            // is detached again before the bar goes away.
            bar.setLookAndFeel (&lf);
            // A vertical track of 200 with the thumb from 50 to 150. Drawn one pixel smaller on
            // each side, that gives the (1, 51, 18, 98) of the table.
            lf.drawScrollbar (g, bar, 0, 0, 20, 200, true, 50, 100, over, down);
            bar.setLookAndFeel (nullptr);
        };
    };

    // JUCE's brighter (0.75) divides the distance to 255 by 1.75: 0x38 is 56, and 255 - 199 / 1.75
    // is 141, or 0x8d; 0x2b becomes 133, or 0x85. The thumb under the mouse fits a step of 0.25:
    // green goes from 80 to 255 - 175 / 1.25 = 115, or 0x73.
    const PixelCase cases[] {
        // Row colours: even, odd, and both brightened by 0.75 when selected.
        { "even row", 200, 36, row (0, false, false), { { 100, 18, 0xff383838 } } },
        { "odd row", 200, 36, row (1, false, false), { { 100, 18, 0xff2b2b2b } } },
        { "selected even row", 200, 36, row (0, true, false), { { 100, 18, 0xff8d8d8d } } },
        { "selected odd row", 200, 36, row (1, true, false), { { 100, 18, 0xff858585 } } },
        // The stripe (196, -1, 5, 38) in the scroll-bar background colour.
        { "stripe", 200, 36, row (2, true, false),
          { { 195, 18, 0xff8d8d8d }, { 196, 18, 0xff2b2b2b }, { 199, 0, 0xff2b2b2b }, { 199, 35, 0xff2b2b2b } } },
        // The triangle (196, 37), (177, 37), (196, 18): its inside is the accent.
        { "marked row", 200, 36, row (0, false, true),
          { { 185, 35, 0xfffe5000 }, { 194, 22, 0xfffe5000 }, { 175, 35, 0xff383838 }, { 190, 20, 0xff383838 },
            { 194, 15, 0xff383838 }, { 197, 30, 0xff2b2b2b } } },
        // Background (2, 2, 96, 36), outline (4, 4, 92, 32) two pixels wide.
        { "button at rest", 100, 40, background (false, false),
          { { 1, 20, 0xff0000ff }, { 2, 20, 0xff2f2f2f }, { 3, 20, 0xfffe5000 }, { 4, 20, 0xfffe5000 },
            { 5, 20, 0xff2f2f2f }, { 96, 20, 0xfffe5000 }, { 97, 20, 0xff2f2f2f }, { 98, 20, 0xff0000ff },
            { 50, 1, 0xff0000ff }, { 50, 3, 0xfffe5000 }, { 50, 37, 0xff282828 }, { 50, 38, 0xff0000ff } } },
        { "button under the mouse", 100, 40, background (true, false), { { 50, 20, 0xff4c4c4c }, { 3, 20, 0xfffe5000 } } },
        { "button pressed", 100, 40, background (false, true), { { 50, 20, 0xff1a1a1a }, { 3, 20, 0xfffe5000 } } },
        { "button pressed under the mouse", 100, 40, background (true, true), { { 50, 20, 0xff1a1a1a } } },
        // The thumb (1, 51, 18, 98) only: no track.
        { "thumb", 20, 200, thumb (false, false),
          { { 10, 100, 0xfffe5000 }, { 0, 100, 0xff0000ff }, { 10, 30, 0xff0000ff }, { 10, 160, 0xff0000ff } } },
        { "thumb under the mouse", 20, 200, thumb (true, false), { { 10, 100, 0xfffe7333 } } },
        { "thumb pressed", 20, 200, thumb (false, true), { { 10, 100, 0xfffe5000 } } },
        { "program-change highlight", 100, 36,
          [] (LookAndFeel& lf, juce::Graphics& g) { lf.drawProgChangeListboxComponent (g, true, { 0, 0, 100, 36 }); },
          { { 50, 18, 0xff3f15bf } } },
        { "program-change row without highlight", 100, 36,
          [] (LookAndFeel& lf, juce::Graphics& g) { lf.drawProgChangeListboxComponent (g, false, { 0, 0, 100, 36 }); },
          { { 50, 18, 0xff0000ff } } },
    };

    // One look-and-feel serves all cases, so a drawing that changed its state would show up in the
    // cases after it.
    LookAndFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = drawn (c.w, c.h, [&] (juce::Graphics& g) { c.draw (lf, g); });
        for (const auto& p : c.pixels)
        {
            const auto actual = image.getPixelAt (p.x, p.y);
            // The tolerance of 2 absorbs rounding in blending and gradients, while neighbouring
            // colours of the table stay apart.
            EXPECT_TRUE (test::nearlySameColour (actual, juce::Colour (p.argb), 2))
                << "(" << p.x << ", " << p.y << ") " << describe (actual) << " is not " << describe (juce::Colour (p.argb));
        }
    }
}

/** The brightest and the darkest pixel inside an area. */
std::pair<juce::Colour, juce::Colour> extremes (const juce::Image& image, juce::Rectangle<int> area)
{
    // Each starts at the opposite end, so the first pixel that differs replaces it. In an area
    // that is black throughout, the brightest stays black.
    juce::Colour brightest (0xff000000), darkest (0xffffffff);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = c;
            if (c.getPerceivedBrightness() < darkest.getPerceivedBrightness())
                darkest = c;
        }
    return { brightest, darkest };
}

// The two greys are white dimmed once and twice by the same factor: 255 / 1.4 is 182, or 0xb6, and
// 182 / 1.4 is 130, or 0x82.
TEST (BrowserLookAndFeelDrawing, EmptySlotsAreDimmedButTheirSlotNameIsNot)
{
    LookAndFeel lf;
    const auto slot = [&] (const juce::String& patch, bool selected)
    {
        return drawn (400, 36, [&] (juce::Graphics& g) { lf.drawProgChangeListboxRow (0, g, 400, 36, patch, "Slot1", selected); });
    };

    // The patch name is looked for in the left half and the slot name in the last quarter, so
    // neither text can be mistaken for the other.
    const juce::Rectangle<int> patchArea (0, 0, 200, 36), slotArea (300, 0, 100, 36);

    // Fully covered glyph pixels carry the text colour itself.
    const auto empty = slot ("Empty", false);
    EXPECT_TRUE (test::nearlySameColour (extremes (empty, patchArea).first, juce::Colour (0xffb6b6b6), 1));
    EXPECT_EQ (extremes (empty, slotArea).first, juce::Colours::white);

    // On the brighter selected row the twice-dimmed text is the darkest pixel.
    const auto selected = slot ("Empty", true);
    EXPECT_TRUE (test::nearlySameColour (extremes (selected, patchArea).second, juce::Colour (0xff828282), 1));
    // The slot name is white in both states, so only the patch name is dimmed.
    EXPECT_EQ (extremes (selected, slotArea).first, juce::Colours::white);

    // Any dimming would keep the brightest pixel below white, so a slot that holds a patch must
    // show its name at full strength.
    const auto assigned = slot ("Bass 1", false);
    EXPECT_EQ (extremes (assigned, patchArea).first, juce::Colours::white);
}

TEST (BrowserLookAndFeelDrawing, MissingDirectoriesAreRed)
{
    LookAndFeel lf;
    // Label and path share one string, parted by a bar. The row shows them in different halves,
    // which is why red is counted on each side of x = 200.
    const juce::String text ("Factory Directory|  /usr/share/lumetra");

    for (const auto missing : { true, false })
    {
        SCOPED_TRACE (missing);
        const auto image = drawn (400, 34, [&] (juce::Graphics& g)
                                  { lf.drawDirectoryMenuListboxRow (0, g, 400, 34, text, false, missing); });

        int red = 0, white = 0, redInLabel = 0, redInPath = 0;
        for (int y = 0; y < 34; ++y)
            for (int x = 0; x < 400; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // An exact match counts fully covered glyph pixels only; the blended edges of a
                // letter are neither pure red nor pure white.
                if (c == juce::Colours::red)
                {
                    ++red;
                    (x < 200 ? redInLabel : redInPath) += 1;
                }
                white += c == juce::Colours::white ? 1 : 0;
            }

        // The text is either all red or all white: one count has to be zero whenever the other is
        // not.
        EXPECT_EQ (red > 0, missing);
        EXPECT_EQ (white > 0, ! missing);
        if (missing)
        {
            EXPECT_GT (redInLabel, 0);
            EXPECT_GT (redInPath, 0);
        }
        EXPECT_EQ (image.getPixelAt (395, 17), juce::Colour (0xff2b2b2b)); // the stripe from x = 391
    }
}

TEST (BrowserLookAndFeelDrawing, InfoLabelsShortenTextByAverageCharacterWidth)
{
    // A small regular font, so that the shortened text fits when drawn.
    LookAndFeel lf;
    lf.fontScale = 0.4f;
    const juce::String text ("ABCDEFGHIJKLMNOP"); // 16 characters

    // A label font in which the text measures 160 to 175 pixels: 10 pixels a
    // character on average, so 10 fit into 100 pixels, 7 of them before "...".
    juce::Font labelFont (10.0f);
    // Grows the font by quarter steps until the text is wide enough, so the test does not depend
    // on the metrics of the font installed.
    while (std::ceil (labelFont.getStringWidthFloat (text)) < 160.0f)
        labelFont.setHeight (labelFont.getHeight() + 0.25f);
    // Up to 175 pixels the average over 16 characters still rounds down to 10. At 176 it would be
    // 11, and 100 / 11 leaves room for 9 characters instead of 10.
    ASSERT_LE (std::ceil (labelFont.getStringWidthFloat (text)), 175.0f);

    juce::Label label;
    label.setFont (labelFont);
    // Without a border the text has the label's full 100 pixels.
    label.setBorderSize ({});
    label.setJustificationType (juce::Justification::centredLeft);
    label.setSize (100, 40);

    // Changes the text of the one shared label before drawing it, so each call sets the text it
    // needs.
    const auto shown = [&] (const juce::String& labelText, bool hide)
    {
        label.setText (labelText, juce::dontSendNotification);
        return drawn (100, 40, [&] (juce::Graphics& g) { lf.drawInfoLabel (g, label, 60.0f, false, hide); });
    };
    const auto expected = [&] (const juce::String& expectedText)
    {
        // The bar, then the text as the label should show it.
        return drawn (100, 40, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0xff4a4a4a));
            // The width is the 60 handed to drawInfoLabel. The height is 70 % of 40, which is 28,
            // and centring it leaves (40 - 28) / 2 = 6 above.
            g.fillRect (juce::Rectangle<float> (0.0f, 6.0f, 60.0f, 28.0f));
            g.setColour (juce::Colours::white);
            // The text is drawn in the look-and-feel's font; the label's own font only decides how
            // many characters are kept.
            g.setFont (lf.getRegularFont());
            g.drawFittedText (expectedText, 0, 0, 100, 40, juce::Justification::centredLeft, 3, 1.0f);
        });
    };
    // Demands identical pixels. It walks the bounds of the first image, so both must have the same
    // size.
    const auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    EXPECT_TRUE (same (shown (text, false), expected ("ABCDEFG...")));
    // One letter more must already count as different, or the match above would prove little.
    EXPECT_FALSE (same (shown (text, false), expected ("ABCDEFGH...")));

    // Hidden text leaves the bar alone: 0xff4a4a4a over 70 % of the height.
    const auto hidden = shown (text, true);
    EXPECT_EQ (hidden.getPixelAt (30, 20), juce::Colour (0xff4a4a4a));
    // y = 3 lies above the bar, which starts at 6, and x = 80 in the next check lies right of its
    // end at 60.
    EXPECT_EQ (hidden.getPixelAt (30, 3), untouched);
    EXPECT_EQ (hidden.getPixelAt (80, 20), untouched);
    EXPECT_TRUE (same (hidden, drawn (100, 40, [] (juce::Graphics& g)
                                      {
                                          g.setColour (juce::Colour (0xff4a4a4a));
                                          g.fillRect (juce::Rectangle<float> (0.0f, 6.0f, 60.0f, 28.0f));
                                      })));
}

TEST (BrowserLookAndFeelDrawing, TextBarsCountTheirCharactersAgainstTheirLimit)
{
    LookAndFeel lf;
    juce::TextEditor editor;
    editor.setSize (400, 60);
    // Twelve characters, counting the space and the exclamation mark. That is the 12 in "12/50".
    editor.setText ("Hello World!", false);

    // The count sits in the inner area's bottom-left quarter: (5, 40, 98, 15).
    const juce::Rectangle<int> countBox (5, 40, 98, 15);
    // The hint is passed in every call, so a hint drawn over existing text would show up in the
    // comparisons.
    const auto background = [&] (int maxLength)
    {
        return drawn (400, 60, [&] (juce::Graphics& g) { lf.fillTextBarBackground (g, editor, { 0, 0, 400, 60 }, false, " hint", maxLength); });
    };
    // The reference picture: the rounded grey bar with nothing on it but the count, in
    // half-transparent white.
    const auto count = [&] (const juce::String& text)
    {
        return drawn (400, 60, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colour (0xff676767));
            g.fillRoundedRectangle (0.0f, 0.0f, 400.0f, 60.0f, 8.0f);
            g.setColour (juce::Colour (0x80ffffff));
            g.setFont (lf.getRegularFont().withHeight (15.0f));
            g.drawText (text, countBox, juce::Justification::topLeft, false);
        });
    };
    // Limited to an area, so that the check for a difference looks at the count alone.
    const auto sameInside = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // Compares the whole image, which also rules out a hint or any other text.
    EXPECT_TRUE (sameInside (background (50), count ("12/50"), { 0, 0, 400, 60 }));
    // The count shows the limit that was passed, so another limit has to look different.
    EXPECT_FALSE (sameInside (background (50), count ("12/15"), countBox));

    // Without a limit, no count; a non-empty bar shows no hint either.
    const auto unlimited = background (0);
    // The bar's own grey is the brightest colour inside, so no lighter text was drawn there.
    EXPECT_EQ (extremes (unlimited, { 5, 5, 390, 50 }).first, juce::Colour (0xff676767));
}

TEST (BrowserLookAndFeelDrawing, PopupItemsKeepTheirIconSquare)
{
    // An accent of its own, so the dot shows it is the look-and-feel's.
    Lumetra_PatchBrowserLookAndFeel lf;
    const juce::Colour teal (0xff19f1b5);
    lf.accentColour = teal;
    const auto item = [&] (bool ticked, bool highlighted)
    {
        // The flags run: separator, active, highlighted, ticked, submenu. Highlighted comes before
        // ticked here, the reverse of the lambda's own parameters.
        return drawn (200, 39, [&] (juce::Graphics& g)
                      { lf.drawPopupMenuItem (g, { 0, 0, 200, 39 }, false, true, highlighted, ticked, false, "Author", {}, nullptr, nullptr); });
    };
    // Scans column by column from the left and returns -1 when there is no bright pixel, which
    // then fails the lower bound below. The blue background is too dark to count, but the teal dot
    // is not, so the search has to start to the right of it.
    const auto firstTextColumn = [] (const juce::Image& image, int fromX)
    {
        for (int x = fromX; x < image.getWidth(); ++x)
            for (int y = 0; y < image.getHeight(); ++y)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.5f)
                    return x;
        return -1;
    };

    for (const auto ticked : { true, false })
    {
        SCOPED_TRACE (ticked);
        const auto image = item (ticked, false);

        // r is (1, 1, 198, 37), k = 15: the dot fills (16, 16, 7, 7).
        EXPECT_EQ (image.getPixelAt (19, 19), ticked ? teal : untouched);
        // The row is 37 high and 15 are taken off on each side, which leaves 7: the dot covers 16
        // to 22. The points at 14 and 24 lie just outside it.
        EXPECT_EQ (image.getPixelAt (14, 19), untouched);
        EXPECT_EQ (image.getPixelAt (24, 19), untouched);
        EXPECT_EQ (image.getPixelAt (19, 14), untouched);

        // The text starts 37 pixels right of r, ticked or not.
        const auto textStart = firstTextColumn (image, 30);
        // r starts at 1, so 1 + 37 = 38 is the first column the text can use. The three pixels
        // above that leave room for the blank edge of the first letter.
        EXPECT_GE (textStart, 38);
        EXPECT_LE (textStart, 41);
    }

    // The highlight fills r, which begins one pixel inside the item, so the corner at (0, 0) keeps
    // the background.
    EXPECT_EQ (item (false, true).getPixelAt (5, 5), juce::Colour (0xff858585));
    EXPECT_EQ (item (false, true).getPixelAt (0, 0), untouched);
}

TEST (BrowserLookAndFeelDrawing, TogglesShowTheTickInTheirCentreHalf)
{
    LookAndFeel lf;
    // Pure green occurs neither in the accent nor in the greys, so the tick can be told from the
    // button behind it.
    const juce::Colour tick (0xff00ff00);

    for (const auto on : { true, false })
    {
        SCOPED_TRACE (on);
        juce::ToggleButton toggle;
        toggle.setLookAndFeel (&lf);
        toggle.setColour (juce::ToggleButton::tickColourId, tick);
        toggle.setSize (100, 40);
        toggle.setToggleState (on, juce::dontSendNotification);

        const auto image = drawn (100, 40, [&] (juce::Graphics& g) { lf.drawToggleButton (g, toggle, false, false); });
        // Half of 100 by 40, centred: x from 25 to 74 and y from 10 to 29.
        const juce::Rectangle<int> centreHalf (25, 10, 50, 20);
        int inside = 0, outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                if (test::nearlySameColour (image.getPixelAt (x, y), tick, 40))
                    (centreHalf.contains (x, y) ? inside : outside) += 1;

        EXPECT_EQ (inside > 50, on);
        EXPECT_EQ (outside, 0);
        EXPECT_EQ (image.getPixelAt (3, 20), accent); // the button background's outline
        // Detached at the end of each round, before the toggle is destroyed and while the
        // look-and-feel still exists.
        toggle.setLookAndFeel (nullptr);
    }
}

TEST (BrowserLookAndFeelDrawing, SmallKnobsDrawNoTrack)
{
    LookAndFeel lf;
    const juce::Colour track (0xff474747);

    struct KnobCase
    {
        int size;
        bool hasTrack;
    };
    // The radius is half the size less 12: 60 leaves 18, while 25 leaves 12 - 12 = 0 in whole
    // pixels, so there is nothing to draw a track on.
    for (const auto c : { KnobCase { 25, false }, KnobCase { 60, true } })
    {
        SCOPED_TRACE (c.size);
        juce::Slider slider;
        slider.setSize (c.size, c.size);

        // At 0 the value arc is empty and the dot sits at the lower left.
        const auto image = drawn (c.size, c.size, [&] (juce::Graphics& g)
                                  { lf.drawRotarySlider (g, 0, 0, c.size, c.size, 0.0f, 0.0f, 1.0f, slider); });

        // The track's top: radius size / 2 - 12 above the centre.
        const auto top = c.size / 2 - (c.size / 2 - 12);
        // For the large knob this reads y = 30 - 18 = 12. For the small one the same formula lands
        // on the centre.
        EXPECT_EQ (test::nearlySameColour (image.getPixelAt (c.size / 2, top), track, 6), c.hasTrack);

        int trackPixels = 0;
        for (int y = 0; y < c.size; ++y)
            for (int x = 0; x < c.size; ++x)
                trackPixels += test::nearlySameColour (image.getPixelAt (x, y), track, 2) ? 1 : 0;
        // Counting over the whole image shows that the small knob has no track anywhere, not just
        // none at the point above.
        EXPECT_EQ (trackPixels > 0, c.hasTrack);
    }
}

TEST (BrowserLookAndFeelDrawing, OnlyTheExactNameTextbarGetsTheFramedFocusOutline)
{
    struct NameCase
    {
        const char* name;
        bool framed;
    };
    LookAndFeel lf;
    // Another case, a trailing space and an empty name all miss, so the name has to match exactly.
    for (const auto c : { NameCase { "textbar", true }, NameCase { "Textbar", false }, NameCase { "textbar ", false },
                          NameCase { "", false } })
    {
        SCOPED_TRACE (c.name);
        Sized component (100, 40);
        component.setName (c.name);
        // The ID is "textbar" in every case, so the plain outlines show that it has no influence.
        component.setComponentID ("textbar");

        auto properties = lf.createFocusOutlineProperties (component);
        ASSERT_NE (properties, nullptr);
        const auto image = drawn (100, 40, [&] (juce::Graphics& g) { properties->drawOutline (g, 100, 40); });

        // The frame runs 3 pixels inside in 0xffcccccc; the bar lies along the top in white.
        EXPECT_EQ (test::nearlySameColour (image.getPixelAt (3, 20), juce::Colour (0xffcccccc), 4), c.framed);
        // The two styles exclude each other: a framed outline has no white bar at the top, and the
        // others have the bar but no frame.
        EXPECT_EQ (image.getPixelAt (50, 1) == juce::Colours::white, ! c.framed);
    }
}
} // namespace

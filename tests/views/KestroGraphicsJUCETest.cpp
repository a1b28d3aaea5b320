/*
 * Checks a drawing surface that takes rectangles, arcs, text and bitmaps in coordinates whose y
 * grows upwards and puts them into a JUCE component whose rows grow downwards. A test hands a
 * drawing lambda to the fixture, which paints the view into an image, and then examines pixels,
 * lit rows or the surface's own state. Other tests call the surface directly, outside a paint, to
 * check sizes, image loading and fonts. The bitmap tests compare the result pixel by pixel with a
 * plain JUCE drawing of the expected mapping.
 */
#include "ViewSnapshot.h"
#include "guikit/EmbeddedResources.h"
#include "views/juceBitmap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The 12 does not decide the size in these tests: setFont is given a size of its own, and with
// 20.0 the font comes out at 20 points.
const CFontDesc barlow { "BarlowSemiCondensed-Regular.ttf", 12, 0 };
// Opaque, because pixels are compared together with their alpha: a transparent black pixel would
// count as different.
const juce::Colour black (0xff000000);

/** A 50 x 40 view in a parent of its own size, painted black before each drawing. */
class Surface : public ::testing::Test
{
protected:
    // The snapshot gets the same size as the view, so image rows and columns are also component
    // rows and columns.
    Surface (int w = 50, int h = 40) : view (model, w, h), snapshot (view.host(), w, h) {}

    // Stores a wrapper around draw in the view, then lets the snapshot trigger the painting. The
    // wrapper stays in view.draw afterwards, so a lambda that captured locals by reference must
    // not be painted again once they are gone. The name only labels the saved image and plays no
    // part in the checks.
    juce::Image paint (std::function<void (KestroGraphicsJUCE&)> draw, const char* name)
    {
        view.draw = [draw] (KestroGraphicsJUCE& s)
        {
            // Covers the whole view first, so a pixel that is not black afterwards comes from
            // draw. The fill colour is still black when draw starts.
            s.setFillColor (kBlackCColor);
            s.drawRect (s.getRect(), kDrawFilled);
            draw (s);
        };

        auto image = snapshot.take();
        test::ViewSnapshot::save (image, name);
        return image;
    }

    /** Whether any pixel of the rows [top, bottom] at columns [left, right] differs from black. */
    static bool lit (const juce::Image& image, int left, int right, int top, int bottom)
    {
        // Keep the ranges inside the image: JUCE returns a transparent colour for a pixel outside
        // it, which differs from opaque black and would count as lit.
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (image.getPixelAt (x, y) != black)
                    return true;

        return false;
    }

    // The order matters: the view is built on the model and the snapshot on the view's host, and
    // destruction runs the other way round.
    test::ViewModel model;
    test::DrawingView view;
    test::ViewSnapshot snapshot;
};

// The rectangle spans y = 5 to 15, so in a view 40 high its first row is 40 - 15 = 25 and its last
// is 34. The pixel checks pin the columns: 10 and 29 are red, 9 and 30 stay black.
TEST_F (Surface, FilledRectangleFlipsAroundTheViewHeight)
{
    const auto image = paint ([] (KestroGraphicsJUCE& s)
                              {
                                  s.setFillColor (kRedCColor);
                                  s.drawRect ({ 10.0, 5.0, 20.0, 10.0 }, kDrawFilled);
                              }, "filled-rect");

    std::vector<int> expected;
    for (int y = 25; y <= 34; ++y)
        expected.push_back (y);

    EXPECT_EQ (test::ViewSnapshot::litRows (image, black), expected);
    EXPECT_EQ (image.getPixelAt (10, 25), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (29, 34), juce::Colour (0xffff0000));
    EXPECT_EQ (image.getPixelAt (9, 30), black);
    EXPECT_EQ (image.getPixelAt (30, 30), black);
}

// The struct lists red, green, blue, alpha, while the packed value carries alpha in its top byte.
// Straight means that the low alpha of 4 does not scale the colour bytes down.
TEST_F (Surface, ColoursAreStraightArgb)
{
    EXPECT_EQ (KestroGraphicsJUCE::toColour ({ 1, 2, 3, 4 }).getARGB(), 0x04010203u);
}

// The same circle and angles give opposite arcs. Counted counter-clockwise from the right, 225 and
// -45 are the lower left and lower right, and the sweep of 270 degrees between them passes the
// top. Counted clockwise they are the upper left and upper right, and the sweep passes the bottom.
// Making the two calls agree would break this test.
TEST_F (Surface, DrawArcCountsCounterClockwiseAndAddArcClockwise)
{
    const CRect circle { 5.0, 5.0, 30.0, 30.0 }; // centre (20, 20), radius 15

    const auto drawn = paint ([&] (KestroGraphicsJUCE& s)
                              {
                                  s.setFrameColor (kWhiteCColor);
                                  s.setLineWidth (2.0);
                                  s.drawArc (circle, 225.0f, -45.0f, kDrawStroked, false);
                              }, "draw-arc");

    const auto added = paint ([&] (KestroGraphicsJUCE& s)
                              {
                                  s.setFrameColor (kWhiteCColor);
                                  s.setLineWidth (2.0);
                                  s.beginGraphicsPath();
                                  s.addArc (circle, 225.0, -45.0, false);
                                  s.drawGraphicsPath (kDrawStroked);
                              }, "add-arc");

    // Component rows: the circle's top is near row 5, its bottom near row 35.
    EXPECT_TRUE (lit (drawn, 17, 23, 3, 7));
    EXPECT_FALSE (lit (drawn, 17, 23, 32, 38));
    EXPECT_FALSE (lit (added, 17, 23, 3, 7));
    EXPECT_TRUE (lit (added, 17, 23, 32, 38));
}

// Flipped, the corners lie at (5, 35), (45, 35) and (25, 5). The middle of the closing edge is
// (15, 20), the centre of the first box checked. The second box surrounds (25, 24), well inside
// the triangle.
TEST_F (Surface, DrawLinesClosesThePolygon)
{
    const CPoint triangle[] = { { 5.0, 5.0 }, { 45.0, 5.0 }, { 25.0, 35.0 } };
    const auto image = paint ([&] (KestroGraphicsJUCE& s)
                              {
                                  s.setFrameColor (kWhiteCColor);
                                  s.setLineWidth (2.0);
                                  s.drawLines (triangle, 3);
                              }, "draw-lines");

    EXPECT_TRUE (lit (image, 13, 17, 18, 22));  // the closing edge, (25, 35) back to (5, 5)
    EXPECT_FALSE (lit (image, 23, 27, 22, 26)); // inside: stroked only
}

TEST_F (Surface, AddLineOnAnEmptyPathStartsAtThePen)
{
    const auto image = paint ([&] (KestroGraphicsJUCE& s)
                              {
                                  s.setFrameColor (kWhiteCColor);
                                  // The pen is placed before the path begins, so beginGraphicsPath
                                  // has to leave it alone; otherwise the line would not start at
                                  // the left edge.
                                  s.moveTo ({ 0.0, 20.0 });
                                  s.beginGraphicsPath();
                                  s.addLine ({ 50.0, 20.0 });
                                  s.drawGraphicsPath (kDrawStroked);
                              }, "add-line");

    EXPECT_TRUE (lit (image, 0, 2, 19, 20));
    EXPECT_TRUE (lit (image, 47, 49, 19, 20));
    // y = 20 flips to 20, the boundary between rows 19 and 20, so a thin stroke centred there
    // touches both rows and no other.
    EXPECT_EQ (test::ViewSnapshot::litRows (image, black), (std::vector<int> { 19, 20 }));
}

// At 90 degrees the first colour lies at y = 0, which is the image's last row, 39, and the second
// colour at the top.
TEST_F (Surface, NinetyDegreeGradientStartsAtTheBottom)
{
    const auto image = paint ([] (KestroGraphicsJUCE& s)
                              {
                                  CGradient g;
                                  g.addColor (kRedCColor, 0.0f, 0.0f);
                                  g.addColor (kBlueCColor, 0.0f, 0.0f);
                                  s.beginGraphicsPath();
                                  s.addRect ({ 0.0, 0.0, 50.0, 40.0 });
                                  s.drawGradientInGraphicsPath (g, false, 90, kDrawFilled);
                              }, "gradient-90");

    // The centres of the outermost rows lie slightly inside the ramp, so the checks ask for nearly
    // pure colours instead of exact ones.
    const auto bottom = image.getPixelAt (25, 39), top = image.getPixelAt (25, 0);
    EXPECT_GT (bottom.getRed(), 200);
    EXPECT_LT (bottom.getBlue(), 55);
    EXPECT_GT (top.getBlue(), 200);
    EXPECT_LT (top.getRed(), 55);
}

// One colour leaves nothing to blend. The call then skips the fill, so the area stays black and
// does not turn plain red.
TEST_F (Surface, AGradientOfOneColourFillsNothing)
{
    const auto image = paint ([] (KestroGraphicsJUCE& s)
                              {
                                  CGradient g;
                                  g.addColor (kRedCColor, 0.0f, 0.0f);
                                  s.beginGraphicsPath();
                                  s.addRect ({ 0.0, 0.0, 50.0, 40.0 });
                                  s.drawGradientInGraphicsPath (g, false, 90, kDrawFilled);
                              }, "gradient-one-colour");

    EXPECT_TRUE (test::ViewSnapshot::litRows (image, black).empty());
}

//==============================================================================
/** The additional-controls button's strip: 48 x 96, a plus over a cross. */
juce::Image buttonStrip()
{
    // The lookup reports the byte count through n, so it has to run before the decoding. JUCE's
    // cache can hand back an image it decoded earlier from the same data, so callers should only
    // read from it.
    int n = 0;
    const char* data = findEmbeddedResource ("PlusCrossButton-48x48.png", n);
    return juce::ImageCache::getFromMemory (data, n);
}

/** What JUCE draws for the same mapping, on the same black background. */
juce::Image expectedDrawing (int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh)
{
    // The size is that of the default Surface view, since samePixels rejects images with different
    // bounds. Both rectangles count from the top left here, unlike those given to the surface.
    juce::Image image (juce::Image::ARGB, 50, 40, true);
    juce::Graphics g (image);
    g.fillAll (black);
    g.drawImage (buttonStrip(), dx, dy, dw, dh, sx, sy, sw, sh);
    return image;
}

// There is no tolerance, so both drawings must agree in scaling and rounding as well as in
// position. The bounds come first because the loops only cover a's area.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// The file name is matched to an embedded identifier: the hyphen is dropped and the dot becomes an
// underscore. A successful load also fills in the bitmap's size.
TEST_F (Surface, LoadBitmapDecodesTheEmbeddedImage)
{
    CBitmap bitmap ("PlusCrossButton-48x48.png", {});
    view.surface().loadBitmap (&bitmap);
    EXPECT_EQ (bitmap.size, (CPoint { 48.0, 96.0 }));

    auto* platform = dynamic_cast<juceBitmap*> (bitmap.platform.get());
    ASSERT_NE (platform, nullptr);
    EXPECT_TRUE (platform->loaded);
    EXPECT_EQ (platform->resourceName, "PlusCrossButton48x48_png");

    // Only the case of the extension differs, and that is enough for the lookup to fail and the
    // size to stay zero.
    CBitmap missing ("PlusCrossButton-48x48.PNG", {});
    view.surface().loadBitmap (&missing);
    EXPECT_EQ (missing.size, (CPoint { 0.0, 0.0 }));
}

// The whole 48 x 96 strip is squeezed into 24 x 24. A destination at y = 0 with height 24 has its
// top at row 40 - 24 = 16.
TEST_F (Surface, ZeroSourceRectangleDrawsTheWholeImage)
{
    CBitmap bitmap ("PlusCrossButton-48x48.png", {});
    const auto image = paint ([&] (KestroGraphicsJUCE& s) { s.drawBitmap (&bitmap, { 0.0, 0.0, 24.0, 24.0 }, {}, 1.0f); },
                              "bitmap-whole");

    EXPECT_TRUE (samePixels (image, expectedDrawing (0, 16, 24, 24, 0, 0, 48, 96)));
    EXPECT_FALSE (samePixels (image, expectedDrawing (0, 16, 24, 24, 0, 0, 48, 48))); // not just the top frame
    // No test code called loadBitmap here, so the size shows that drawBitmap loaded the image
    // itself.
    EXPECT_EQ (bitmap.size, (CPoint { 48.0, 96.0 }));
}

// The source is flipped around the image's height, not the view's: y = 0 with height 24 in a strip
// 96 high starts at source row 96 - 24 = 72.
TEST_F (Surface, SourceRectangleIsMeasuredFromTheBottomLeft)
{
    CBitmap bitmap ("PlusCrossButton-48x48.png", {});
    const auto image = paint ([&] (KestroGraphicsJUCE& s)
                              { s.drawBitmap (&bitmap, { 0.0, 0.0, 24.0, 24.0 }, { 0.0, 0.0, 24.0, 24.0 }, 1.0f); },
                              "bitmap-quarter");

    // The strip's bottom-left 24 x 24 corner (in the cross), not its top-left one (in the plus).
    EXPECT_TRUE (samePixels (image, expectedDrawing (0, 16, 24, 24, 0, 72, 24, 24)));
    EXPECT_FALSE (samePixels (image, expectedDrawing (0, 16, 24, 24, 0, 0, 24, 24)));
}

// An unknown name is not an error for the caller: the drawing is skipped and the bitmap keeps its
// zero size.
TEST_F (Surface, MissingImageDrawsNothing)
{
    CBitmap bitmap ("Missing.png", {});
    const auto image = paint ([&] (KestroGraphicsJUCE& s) { s.drawBitmap (&bitmap, { 0.0, 0.0, 50.0, 40.0 }, {}, 1.0f); },
                              "bitmap-missing");

    EXPECT_TRUE (test::ViewSnapshot::litRows (image, black).empty());
    EXPECT_EQ (bitmap.size, (CPoint { 0.0, 0.0 }));
}

TEST_F (Surface, DrawingOutsideAPaintDoesNothing)
{
    // One real paint comes first, so the null pointer below shows that the context was reset and
    // not merely never set.
    paint ([] (KestroGraphicsJUCE&) {}, "empty");
    auto& s = view.surface();
    EXPECT_EQ (s.graphics, nullptr); // cleared when the paint ended

    // None of these may touch the context of a paint that is over.
    CBitmap bitmap ("PlusCrossButton-48x48.png", {});
    const CPoint points[] = { { 0, 0 }, { 10, 10 }, { 20, 0 } };
    CGradient g;
    g.addColor (kRedCColor, 0, 0);
    g.addColor (kBlueCColor, 0, 0);
    s.drawRect ({ 0, 0, 10, 10 }, kDrawFilledAndStroked);
    s.drawRoundRect ({ 0, 0, 10, 10 }, 3, kDrawFilledAndStroked);
    s.drawArc ({ 0, 0, 10, 10 }, 0.0f, 90.0f, kDrawFilledAndStroked, false);
    s.drawEllipse ({ 0, 0, 10, 10 }, kDrawFilledAndStroked);
    s.drawLines (points, 3);
    s.drawPolygon (points, 3, kDrawFilledAndStroked);
    s.lineTo ({ 5, 5 });
    s.drawBitmap (&bitmap, { 0, 0, 10, 10 }, {}, 1.0f);
    s.beginGraphicsPath();
    s.addRect ({ 0, 0, 10, 10 });
    s.drawGraphicsPath (kDrawFilledAndStroked);
    s.drawGradientInGraphicsPath (g, true, 0, kDrawFilledAndStroked);
    s.drawString ("text", CPoint { 0, 0 }, false);

    EXPECT_EQ (bitmap.size, (CPoint { 0.0, 0.0 })); // drawBitmap did not even load
    // The pen is state, not output, so lineTo moves it even without a context.
    EXPECT_EQ (s.pen, (CPoint { 5.0, 5.0 }));
}

//==============================================================================
TEST_F (Surface, SetSizeActsOnlyOnAChangedSize)
{
    auto& s = view.surface();
    s.height = 99.0f; // a flip height that differs from the component's
    // The new size is compared with the component's 50 x 40, not with the flip height, so the call
    // changes nothing and 99 survives.
    s.setSize ({ 50.0, 40.0 });
    EXPECT_EQ (s.height, 99.0f);

    // The component only has whole pixels, so 20.5 becomes 20 there, while the flip height keeps
    // the fraction. getSize and getRect report the component's size.
    s.setSize ({ 30.0, 20.5 });
    EXPECT_EQ (view.host().getWidth(), 30);
    EXPECT_EQ (view.host().getHeight(), 20);
    EXPECT_EQ (s.height, 20.5f);
    EXPECT_EQ (s.getSize(), (CPoint { 30.0, 20.0 }));
    EXPECT_EQ (s.getRect(), (CRect { 0.0, 0.0, 30.0, 20.0 }));
}

// The origin names the view's top edge measured upwards, so it is flipped around the height of 40.
// Both coordinates are cut to whole pixels, 3.7 to 3 and 29.8 to 29, and the width stays as it
// was.
TEST_F (Surface, SetOriginPlacesTheTopAtTheFlippedHeight)
{
    auto& s = view.surface();
    s.setOrigin ({ 3.7, 10.2 });
    EXPECT_EQ (view.host().getPosition(), juce::Point<int> (3, 29)); // trunc (40 - 10.2)
    EXPECT_EQ (view.host().getWidth(), 50);
}

//==============================================================================
class Text : public Surface
{
protected:
    // The row checks of the text tests count from this height of 50, which makes 49 the bottom
    // row.
    Text() : Surface (50, 50) {}
};

TEST_F (Text, AtTheOriginSitsOnTheBottomEdge)
{
    float fontHeight = 0.0f;
    const auto image = paint ([&] (KestroGraphicsJUCE& s)
                              {
                                  s.setFont (&barlow, 12.0, -1);
                                  s.setFontColor (kWhiteCColor);
                                  s.drawString ("Hg", CPoint { 0.0, 0.0 }, false);
                                  // Read after the text is drawn, so that it is the height of the
                                  // font the drawing used.
                                  fontHeight = s.getJuceFont().getHeight();
                              }, "text-origin");

    ASSERT_TRUE (view.surface().isFontInitialised());
    const auto rows = test::ViewSnapshot::litRows (image, black);
    ASSERT_FALSE (rows.empty());

    // Rows 50 - trunc (F) to 49: the text stands on the bottom edge.
    EXPECT_GE (rows.front(), 50 - (int) fontHeight) << "F = " << fontHeight;
    EXPECT_EQ (rows.back(), 49) << "F = " << fontHeight;
    EXPECT_TRUE (lit (image, 0, 3, rows.front(), rows.back())); // from the left edge
}

// A font that is not embedded leaves the surface on its default font and still open to another
// attempt. The first one found is kept for good, together with its size.
TEST_F (Text, FontIsTriedUntilAnEmbeddedOneIsFoundThenFixed)
{
    auto& s = view.surface();
    const auto defaultHeight = s.getJuceFont().getHeight();

    const CFontDesc missing { "Helvetica.ttf", 30, 0 };
    s.setFont (&missing, 30.0, -1);
    s.getStringSize ("x");
    EXPECT_FALSE (s.isFontInitialised());
    EXPECT_EQ (s.getJuceFont().getHeight(), defaultHeight);

    s.setFont (&barlow, 20.0, -1);
    const auto size = s.getStringSize ("x");
    ASSERT_TRUE (s.isFontInitialised());
    EXPECT_EQ (s.getJuceFont().getTypefaceName(), "Barlow Semi Condensed");
    // The size given to setFont is in points, while getHeight uses JUCE's own height unit. That is
    // why size.y is compared with getHeight below and not with 20.
    EXPECT_FLOAT_EQ (s.getJuceFont().getHeightInPoints(), 20.0f);
    EXPECT_EQ (size.y, (double) s.getJuceFont().getHeight());
    EXPECT_GT (size.x, 0.0);

    // From here on, setFont keeps its description but not the JUCE font.
    s.setFont (&barlow, 40.0, -1);
    s.getStringSize ("x");
    EXPECT_FLOAT_EQ (s.getJuceFont().getHeightInPoints(), 20.0f);
}

// The sizes 9 and 30 differ, yet the typeface pointers must be equal: the size belongs to each
// surface's font, the typeface to all of them. The second surface has no view, so measuring text
// has to work without one.
TEST_F (Text, EverySurfaceSharesOneTypeface)
{
    KestroGraphicsJUCE other;
    other.setFont (&barlow, 9.0, -1);
    other.getStringSize ("x");
    view.surface().setFont (&barlow, 30.0, -1);
    view.surface().getStringSize ("x");

    ASSERT_TRUE (other.isFontInitialised());
    EXPECT_EQ (other.getJuceFont().getTypefacePtr().get(), view.surface().getJuceFont().getTypefacePtr().get());
}
} // namespace

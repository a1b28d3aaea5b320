/*
 * Checks the state that a drawing surface keeps between calls: colours, font, clip rectangle,
 * offset, pen and loaded bitmaps. A recording subclass shows which virtual calls the shared code
 * makes and in which order. Where the JUCE surface handles state in its own way, as with its font
 * copy and its pen, the same steps run on it too, outside any paint.
 */
#include "RecordingGraphics.h"
#include "views/KestroGraphicsJUCE.h"

#include <gtest/gtest.h>

namespace
{
TEST (KestroGraphicsInterface, InitResetsTheStateThroughTheVirtualSetters)
{
    test::RecordingGraphics g;
    // Values unlike the defaults go in first, so the checks below can tell a reset from state that
    // was never touched. clear() then leaves only the calls made by init().
    g.setFrameColor (kRedCColor);
    g.setFillColor (kGreenCColor);
    g.setFontColor (kBlueCColor);
    g.setLineWidth (4.0);
    g.clear();

    g.init();

    EXPECT_EQ (g.names(), (std::vector<std::string> { "setFrameColor", "setLineStyle", "setLineWidth", "setFillColor",
                                                      "setFontColor", "setFont", "setDrawMode", "setClipRect" }));
    EXPECT_EQ (g.frameColor, kWhiteCColor);
    EXPECT_EQ (g.fontColor, kWhiteCColor);
    EXPECT_EQ (g.fillColor, kBlackCColor);
    EXPECT_EQ (g.lineWidth, 1.0);
    EXPECT_EQ (g.lineStyle, 0);
    EXPECT_EQ (g.drawMode, 0);
    EXPECT_EQ (g.currentFont, &gSystemFont);
}

// The offset moves the origin of the clip, 0 + 10 and 0 + 5, and leaves its size at 20 x 20.
// Resetting takes the surface's rectangle as it is, without adding the offset.
TEST (KestroGraphicsInterface, ClipMovesByTheOffsetAndResetTakesTheOwnRectangle)
{
    test::RecordingGraphics g;
    g.rectangle = { 1.0, 2.0, 3.0, 4.0 };
    g.setOffset ({ 10.0, 5.0 });

    g.setClipRect ({ 0.0, 0.0, 20.0, 20.0 });
    EXPECT_EQ (g.clip, (CRect { 10.0, 5.0, 20.0, 20.0 }));

    g.resetClipRect();
    EXPECT_EQ (g.clip, (CRect { 1.0, 2.0, 3.0, 4.0 }));
}

TEST (KestroGraphicsInterface, NullFontLeavesTheCurrentFont)
{
    const CFontDesc font { "Menlo", 11, 0 };
    test::RecordingGraphics g;
    g.setFont (&font, 11.0, -1);
    g.setFont (nullptr, 30.0, -1);
    EXPECT_EQ (g.currentFont, &font);

    // The JUCE surface keeps its own copy, which a null description leaves too.
    KestroGraphicsJUCE surface;
    // The size argument is cut to a whole number, 11.9 to 11, and the style stays the
    // description's 0 although 5 is passed.
    surface.setFont (&font, 11.9, 5);
    surface.setFont (nullptr, 30.0, -1);
    ASSERT_NE (surface.currentFont, nullptr);
    EXPECT_NE (surface.currentFont, &font);
    EXPECT_EQ (surface.currentFont->name, "Menlo");
    EXPECT_EQ (surface.currentFont->size, 11);
    EXPECT_EQ (surface.currentFont->style, 0);

    // Handing the surface its own copy back must not read a freed copy.
    surface.setFont (surface.currentFont, 14.0, -1);
    EXPECT_EQ (surface.currentFont->name, "Menlo");
    EXPECT_EQ (surface.currentFont->size, 14);
}

TEST (KestroGraphicsInterface, LoadBitmapOnlyOnce)
{
    test::RecordingGraphics g;
    g.resourcePrefix = "res/";
    CBitmap bitmap ("Knob.png", { 5.0, 5.0 });

    g.loadBitmap (&bitmap);
    ASSERT_NE (bitmap.platform, nullptr);
    EXPECT_EQ (bitmap.path, "res/Knob.png");
    EXPECT_EQ (bitmap.size, (CPoint { 0.0, 0.0 }));

    auto* platform = bitmap.platform.get();
    // Marks the bitmap with values that a second load would overwrite, so their survival shows
    // that the call returned early.
    bitmap.path = "kept";
    bitmap.size = { 1.0, 2.0 };
    g.loadBitmap (&bitmap);
    EXPECT_EQ (bitmap.platform.get(), platform);
    EXPECT_EQ (bitmap.path, "kept");
    EXPECT_EQ (bitmap.size, (CPoint { 1.0, 2.0 }));
}

// Because the line is built from moveTo and lineTo, a surface that overrides those two gets line
// drawing as well, and the pen ends at the second point.
TEST (KestroGraphicsInterface, DrawLineGoesThroughMoveToAndLineToAndLeavesThePenAtTheEnd)
{
    test::RecordingGraphics g;
    g.drawLine ({ 1.0, 2.0 }, { 3.0, 4.0 });
    EXPECT_EQ (g.names(), (std::vector<std::string> { "moveTo", "lineTo" }));
    EXPECT_EQ (g.calls[0].numbers, (std::vector<double> { 1.0, 2.0 }));
    EXPECT_EQ (g.pen, (CPoint { 3.0, 4.0 }));

    // The JUCE surface moves the pen even when no paint is in progress.
    KestroGraphicsJUCE surface;
    surface.drawLine ({ 1.0, 2.0 }, { 3.0, 4.0 });
    EXPECT_EQ (surface.pen, (CPoint { 3.0, 4.0 }));
}
} // namespace

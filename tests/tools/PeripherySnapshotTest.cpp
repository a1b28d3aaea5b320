// patchrun --snapshot run as a program on the periphery views: a keyboard with a
// lit key, the drawing-test gallery, a triangle, a filter view and the FM
// oscillator visualiser, read back from the PNGs.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
/** The patch under PERIPHERY_PATCHES painted by patchrun into a PNG; the decoded image. */
juce::Image snapshotOf (const std::string& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("snapshots");
    folder.createDirectory();
    const auto png = folder.getChildFile (name + ".png");
    png.deleteFile();

    const auto patch = std::string (PERIPHERY_PATCHES) + "/" + name + ".patch";
    const auto command = std::string ("\"") + PATCHRUN_PATH + "\" --snapshot \"" + png.getFullPathName().toStdString() + "\" \""
                       + patch + "\" > /dev/null";
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    return juce::ImageFileFormat::loadFrom (png);
}

::testing::AssertionResult isColour (juce::Colour actual, juce::Colour expected)
{
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 3; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

const juce::Colour canvas (0xff141414);

TEST (PeripherySnapshot, FlatKeyboardLightsTheHeldKey)
{
    // Keys 60, 61, 62 in three columns of a 100 x 40 view; the patch plays 60.
    const auto image = snapshotOf ("keyboard");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 100);
    EXPECT_TRUE (isColour (image.getPixelAt (16, 30), juce::Colour (0xffcdcdcd))) << "lit: ivory_colour_texture_on";
    EXPECT_TRUE (isColour (image.getPixelAt (83, 30), juce::Colour (0xffeeeeee))) << "unlit: ivory_colour";
}

TEST (PeripherySnapshot, GalleryPolygonAndPie)
{
    const auto image = snapshotOf ("gallery");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getHeight(), 160);
    // The outline polygon around (38, 12) in view units; rows count from the top.
    EXPECT_TRUE (isColour (image.getPixelAt (38, 160 - 12), juce::Colour (0xff00ffff)));

    // The pie around (45, 135), radius 15: filled green but for a 60-degree gap
    // (black); its red outline crosses the circle of samples at the gap's edges.
    int gap = 0, filled = 0;

    for (int degrees = 0; degrees < 360; degrees += 5)
    {
        const double a = degrees * 3.14159265358979 / 180.0;
        const int x = (int) std::lround (45.0 + 10.0 * std::cos (a));
        const int y = (int) std::lround (25.0 - 10.0 * std::sin (a));
        const auto c = image.getPixelAt (x, y);

        if (isColour (c, juce::Colours::black))
            ++gap;
        else if (isColour (c, juce::Colour (0xff00ff00)))
            ++filled;
    }

    EXPECT_GE (gap * 5, 40);
    EXPECT_LE (gap * 5, 60);
    EXPECT_GE (filled * 5, 280);
}

TEST (PeripherySnapshot, TriangleUpIsFilledAtTheBottomCentreOnly)
{
    const auto image = snapshotOf ("triangle");
    ASSERT_TRUE (image.isValid());
    const juce::Colour fore (0xff222222);
    EXPECT_TRUE (isColour (image.getPixelAt (10, 18), fore));
    EXPECT_TRUE (isColour (image.getPixelAt (0, 0), canvas)) << "no background";
    EXPECT_TRUE (isColour (image.getPixelAt (19, 0), canvas));
}

TEST (PeripherySnapshot, LowPassCurveIsFlatAtHalfTheFreeHeight)
{
    // 200 x 100, cutoff 0.75, resonance 0: flat at y 50 up to x 50, the rise is
    // flat too, the fall starts at x 150. Line width 4 from the frame.
    const auto image = snapshotOf ("filterview");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 200);
    const juce::Colour red (0xffff0000);

    for (int x : { 20, 80, 140 })
    {
        EXPECT_TRUE (isColour (image.getPixelAt (x, 49), red)) << x;
        EXPECT_TRUE (isColour (image.getPixelAt (x, 50), red)) << x;
        EXPECT_TRUE (isColour (image.getPixelAt (x, 40), canvas)) << x;
        EXPECT_TRUE (isColour (image.getPixelAt (x, 60), canvas)) << x;
    }
}

TEST (PeripherySnapshot, VisualiserRingZeroStartsAtTheTop)
{
    // 100 wide, inset 2.5: ring 0 has radius 47.5 around (50, 50), its first point
    // at the top, so its 1-pixel line fills row 2 (200 points keep it round there);
    // index 3 shows rings 0 to 3.
    const auto image = snapshotOf ("qm7vis");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 100);
    const juce::Colour ring (0xffdaa520);
    EXPECT_TRUE (isColour (image.getPixelAt (50, 2), ring));
    EXPECT_TRUE (isColour (image.getPixelAt (50, 50), canvas)) << "the centre stays empty";
    EXPECT_TRUE (isColour (image.getPixelAt (50, 14), canvas)) << "ring 4 and beyond are invisible";
}
} // namespace

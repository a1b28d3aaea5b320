// patchrun --snapshot run as a program on slider patches, read back from the PNG it writes.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
/** One object line on a canvas of the given size, painted by patchrun; the decoded image. */
juce::Image snapshotOf (int width, int height, const std::string& objectLine, const std::string& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("snapshots");
    folder.createDirectory();
    const auto patch = folder.getChildFile (name + ".patch");
    const auto png = folder.getChildFile (name + ".png");

    const auto text = "! canvas_colour=\"141414\", canvas_ui_height=\"" + std::to_string (height) + "\", canvas_ui_width=\""
                    + std::to_string (width) + "\", kestro_version=\"1\",\n" + objectLine + "\n";
    EXPECT_TRUE (patch.replaceWithText (text));
    png.deleteFile();

    const auto command = std::string ("\"") + PATCHRUN_PATH + "\" --snapshot \"" + png.getFullPathName().toStdString() + "\" \""
                       + patch.getFullPathName().toStdString() + "\" > /dev/null";
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    return juce::ImageFileFormat::loadFrom (png);
}

::testing::AssertionResult isColour (juce::Colour actual, juce::Colour expected)
{
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 3; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

TEST (PatchrunSnapshot, SliderBarEndsAtTheHandlesFarEdge)
{
    const auto image = snapshotOf (156, 30,
                                   "+ name=\"sliderui\", size_width=\"156\", size_height=\"30\", number=\"0.5\", draw_value=\"1\", "
                                   "colour_fore=\"ff0000\", colour_back=\"0000ff\", ui=\"1\", ui_x=\"0\", ui_y=\"0\",",
                                   "slider-half");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 156);

    // The bar ends at (156 - 7.8) x 0.5 + 7.8 = 81.9.
    const auto fore = juce::Colour (0xffff0000), back = juce::Colour (0xff0000ff);
    for (int x : { 3, 40, 80 })
        EXPECT_TRUE (isColour (image.getPixelAt (x, 15), fore)) << x;
    for (int x : { 83, 120, 152 })
        EXPECT_TRUE (isColour (image.getPixelAt (x, 15), back)) << x;
}

// The additional-controls button's strip: two 48 x 48 frames, a light plus (top)
// and a light cross (bottom), each over a faint round plate. Pixel (24, 17) lies on
// the plus's upright bar only, (19, 19) on one of the cross's diagonals only; the
// corner (2, 2) lies outside the plate in both.
TEST (PatchrunSnapshot, TwoFrameStripShowsTheFrameOfItsValue)
{
    const auto icon = juce::Colour (0xffeeeeee), canvas = juce::Colour (0xff141414);
    const auto plate = canvas.overlaidWith (juce::Colour (0x14ffffff));

    for (int value : { 0, 1 })
    {
        const auto image = snapshotOf (48, 48,
                                       "+ name=\"sliderui\", size_width=\"48\", size_height=\"48\", number=\"" + std::to_string (value)
                                           + "\", integer=\"1\", image=\"PlusCrossButton-48x48.png\", image_frames=\"2\", "
                                             "draw_background=\"0\", draw_frame=\"0\", ui=\"1\", ui_x=\"0\", ui_y=\"0\",",
                                       "slider-strip-" + std::to_string (value));
        ASSERT_TRUE (image.isValid());
        SCOPED_TRACE (value);

        const bool plus = value == 0; // frame 0 is the strip's upper frame
        EXPECT_TRUE (isColour (image.getPixelAt (24, 17), plus ? icon : plate));
        EXPECT_TRUE (isColour (image.getPixelAt (19, 19), plus ? plate : icon));
        EXPECT_TRUE (isColour (image.getPixelAt (2, 2), canvas));
    }
}
} // namespace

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

// The placeholder image: an orange plus on dark, a white block in its bottom-left
// corner. As a strip of two 24-high frames, the lower frame holds the block and the
// bar's lower part from its top row; the upper frame's bar starts 8 rows down.
TEST (PatchrunSnapshot, TwoFrameStripShowsTheFrameOfItsValue)
{
    const auto orange = juce::Colour (0xffff8c00), white = juce::Colour (0xffffffff), dark = juce::Colour (0xff282828);

    for (int value : { 0, 1 })
    {
        const auto image = snapshotOf (48, 24,
                                       "+ name=\"sliderui\", size_width=\"48\", size_height=\"24\", number=\"" + std::to_string (value)
                                           + "\", integer=\"1\", image=\"PlusCrossButton-48x48.png\", image_frames=\"2\", "
                                             "draw_background=\"0\", draw_frame=\"0\", ui=\"1\", ui_x=\"0\", ui_y=\"0\",",
                                       "slider-strip-" + std::to_string (value));
        ASSERT_TRUE (image.isValid());

        if (value == 0) // frame 0 is the strip's upper frame
        {
            EXPECT_TRUE (isColour (image.getPixelAt (24, 2), dark));
            EXPECT_TRUE (isColour (image.getPixelAt (24, 12), orange));
            EXPECT_TRUE (isColour (image.getPixelAt (2, 22), dark));
        }
        else
        {
            EXPECT_TRUE (isColour (image.getPixelAt (24, 2), orange));
            EXPECT_TRUE (isColour (image.getPixelAt (2, 22), white));
        }
    }
}
} // namespace

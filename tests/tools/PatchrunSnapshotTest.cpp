// patchrun --snapshot run as a program: a 30 x 30 knob at 0.5 with "handle_size"
// 3 and the knob defaults otherwise, read back from the PNG it writes.

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
/** The knob patch with extra attributes, painted by patchrun into a PNG; the decoded image. */
juce::Image snapshotOfKnob (const std::string& extraAttributes, const std::string& name)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("snapshots");
    folder.createDirectory();
    const auto patch = folder.getChildFile (name + ".patch");
    const auto png = folder.getChildFile (name + ".png");

    auto text = juce::File (KNOB_PATCH).loadFileAsString();
    text = text.replace ("handle_size=\"3\",", juce::String ("handle_size=\"3\", ") + extraAttributes);
    EXPECT_TRUE (patch.replaceWithText (text));
    png.deleteFile();

    const auto command = std::string ("\"") + PATCHRUN_PATH + "\" --snapshot \"" + png.getFullPathName().toStdString() + "\" \""
                       + patch.getFullPathName().toStdString() + "\" > /dev/null";
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    return juce::ImageFileFormat::loadFrom (png);
}

/** Equal but for the last bits of edge smoothing. */
::testing::AssertionResult isColour (juce::Colour actual, juce::Colour expected)
{
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 3; };

    if (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
        && near (actual.getBlue(), expected.getBlue()) && near (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

TEST (PatchrunSnapshot, KnobPixels)
{
    const auto image = snapshotOfKnob ("", "knob-default");
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 30);
    ASSERT_EQ (image.getHeight(), 30);

    const auto fore = juce::Colour (0xff222222), corona = juce::Colour (0xffff0000), track = juce::Colour (0xffff6600);
    EXPECT_TRUE (isColour (image.getPixelAt (15, 6), fore)) << "the handle points up";
    EXPECT_TRUE (isColour (image.getPixelAt (0, 15), corona)) << "the value arc passes 180 degrees";
    EXPECT_FALSE (isColour (image.getPixelAt (29, 15), corona)) << "the value arc stops at 90 degrees";
    EXPECT_FALSE (isColour (image.getPixelAt (29, 15), track));
}

TEST (PatchrunSnapshot, KnobTrackReachesZeroDegrees)
{
    const auto image = snapshotOfKnob ("draw_corona_back=\"1\",", "knob-track");
    ASSERT_TRUE (image.isValid());
    EXPECT_TRUE (isColour (image.getPixelAt (29, 15), juce::Colour (0xffff6600)));
    EXPECT_TRUE (isColour (image.getPixelAt (0, 15), juce::Colour (0xffff0000))); // the value arc lies over the track
}
} // namespace

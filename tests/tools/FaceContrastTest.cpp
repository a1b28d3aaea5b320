// Every text on the instrument's face reads at a contrast of at least 4.5:1
// against what lies under it, in the dark and the light look: patchrun paints
// the built-in face, and the text and background pixels are read at each
// caption's and each text view's bounds.

#include "Artwork.h"
#include "support/FaceLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
double luminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** The background of a text's box (its most common colour) and the text's own
    colour (the pixel that differs most from it), and their contrast. */
struct Reading
{
    juce::Colour background, text;
    double ratio = 0.0;
};

Reading read (const juce::Image& image, juce::Rectangle<int> box)
{
    box = box.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    Reading r;
    int most = 0;
    for (const auto& [argb, n] : counts)
        if (n > most)
        {
            most = n;
            r.background = juce::Colour (argb);
        }

    for (const auto& [argb, n] : counts)
        if (const auto c = contrast (juce::Colour (argb), r.background); c > r.ratio)
        {
            r.ratio = c;
            r.text = juce::Colour (argb);
        }

    return r;
}

std::string run (const std::string& arguments)
{
    return std::string ("\"") + PATCHRUN_PATH + "\" " + arguments;
}

struct Look
{
    const char* name;
    bool dark, full;
};

class FaceContrast : public ::testing::TestWithParam<Look>
{
};

TEST_P (FaceContrast, EveryTextReadsAtFourAndAHalfToOne)
{
    const auto& look = GetParam();
    const auto folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("snapshots");
    folder.createDirectory();
    const auto patch = folder.getChildFile (juce::String ("face-") + look.name + ".patch");
    const auto png = folder.getChildFile (juce::String ("face-") + look.name + ".png");
    png.deleteFile();

    const auto dumped = folder.getChildFile (juce::String ("face-builtin-") + look.name + ".patch");
    ASSERT_EQ (std::system ((run ("--dump-text") + " > \"" + dumped.getFullPathName().toStdString() + "\"").c_str()), 0);

    // The look as the editor starts it, by pushing the stored "darkmode" to its
    // readers: here each reader gives the look's value at load instead, and the
    // switch right after it starts at that value. The additional controls show as
    // their button shows them at load.
    juce::StringArray lines;
    lines.addLines (dumped.loadFileAsString());
    const juce::String on ("value=\"1.000000\""), off ("value=\"0.000000\"");
    const juce::String reader ("+ arg1=\"darkmode\", name=\"getvariable\",");
    int readers = 0, extras = 0;
    for (int i = 0; i < lines.size(); ++i)
    {
        auto& line = lines.getReference (i);

        if (line == reader)
        {
            line = juce::String ("+ loadbang=\"1\", name=\"numberbox\", number=\"") + (look.dark ? "1" : "0") + ".000000\",";
            ++readers;
        }
        else if (i > 0 && lines[i - 1].contains ("name=\"numberbox\"") && readers > 0 && line.contains ("name=\"buttonui\"")
                 && line.contains ("ui=\"0\""))
            line = line.replace (on, look.dark ? on : off);
        else if (line.contains ("tooltip=\"Show/Hide Additional Controls\""))
        {
            line = line.replace (off, look.full ? on : off);
            ++extras;
        }
    }
    ASSERT_GT (readers, 0) << "nothing in the built-in patch reads darkmode any more";
    ASSERT_EQ (extras, 1) << "the built-in patch has no button for the additional controls";
    ASSERT_TRUE (patch.replaceWithText (lines.joinIntoString ("\n") + "\n"));
    const auto text = patch.loadFileAsString().toStdString();

    const auto command = run ("--blocks 2 --snapshot \"" + png.getFullPathName().toStdString() + "\" \""
                              + patch.getFullPathName().toStdString() + "\" > /dev/null");
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
    const auto face = juce::ImageFileFormat::loadFrom (png);
    ASSERT_EQ (face.getBounds(), juce::Rectangle<int> (0, 0, lumetra::artwork::faceWidth, lumetra::artwork::faceHeight));

    struct Text
    {
        std::string what;
        juce::Rectangle<int> box;
    };

    std::vector<Text> texts;

    // The captions of the face picture this look shows, at their glyphs' bounds.
    for (const auto& c : lumetra::artwork::faceCaptions (look.dark, look.full))
        texts.push_back ({ "caption " + c.text.toStdString(), c.box.getSmallestIntegerContainer() });

    // The views that draw text over the picture: the preset name and, with the
    // additional controls, the tempo box.
    texts.push_back ({ "preset name", test::canvasBoxOf (text, "name", "patchbrowser").toNearestInt() });
    if (look.full)
        texts.push_back ({ "tempo", test::canvasBoxOf (text, "tooltip", "Tempo").toNearestInt() });

    ASSERT_GT (texts.size(), 40u);

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.what);
        ASSERT_FALSE (t.box.isEmpty());
        const auto r = read (face, t.box);
        EXPECT_GE (r.ratio, 4.5) << r.text.toDisplayString (false) << " on " << r.background.toDisplayString (false) << " at "
                                 << t.box.toString() << " in " << png.getFullPathName();
    }
}

INSTANTIATE_TEST_SUITE_P (BothLooks, FaceContrast,
                          ::testing::Values (Look { "dark-simple", true, false }, Look { "dark-full", true, true },
                                             Look { "light-simple", false, false }, Look { "light-full", false, true }),
                          [] (const ::testing::TestParamInfo<Look>& row)
                          {
                              auto name = std::string (row.param.name);
                              std::replace (name.begin(), name.end(), '-', '_');
                              return name;
                          });
} // namespace

// Every text on the instrument's face reads at a contrast of at least 4.5:1
// against what lies under it, in the dark and the light look: patchrun paints
// the built-in face, and the text and background pixels are read at each
// caption's, each text view's and each captioned control strip's bounds.

#include "Artwork.h"
#include "support/FaceLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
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
    int readers = 0, extras = 0, syncs = 0;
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
        // The synced-rate menu in place of the rate knob, as LFO sync on shows it:
        // the switch's reader takes sync at load (0) for on.
        else if (look.full && i > 0 && lines[i - 1] == "+ arg1=\"lfosync\", name=\"parametergetter\","
                 && line == "+ arg1=\"0\", name=\"select\",")
        {
            line = "+ arg1=\"1\", name=\"select\",";
            ++syncs;
        }
    }
    ASSERT_EQ (syncs, look.full ? 1 : 0) << "the built-in patch no longer shows the synced rate menu from \"lfosync\"";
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
    {
        texts.push_back ({ "tempo", test::canvasBoxOf (text, "tooltip", "Tempo").toNearestInt() });
        texts.push_back ({ "LFO synced rate", test::canvasBoxOf (text, "tooltip", "LFO Synced Rate").toNearestInt() });
    }

    // The controls whose film strips hold captions, at the glyphs' bounds in any of
    // their frames (whichever frame the control shows).
    struct Strip
    {
        const char* parameter;
        const char* image;
        bool full;
    };
    const Strip strips[] = {
        { "op1modfreq", "RatioOPR1-120x72.png", false },    { "op2modfreq", "RatioOPR2-120x72.png", false },
        { "op1fixfreq", "FixSwitchOPR1-108x36.png", false }, { "op2fixfreq", "FixSwitchOPR2-108x36.png", false },
        { "op1modlimit", "LimitSwitchOPR1-108x36.png", false }, { "op2modlimit", "LimitSwitchOPR2-108x36.png", false },
        { "lfosync", "SyncLFOButton-48x48.png", true },
        { "monopoly", look.dark ? "MonoPolySwitchDark-106x46.png" : "MonoPolySwitchLight-106x46.png", false },
    };
    for (const auto& s : strips)
    {
        if (s.full && ! look.full)
            continue;
        const auto control = test::canvasBoxOf (text, "parameter", s.parameter);
        const auto frames = lumetra::artwork::stripCaptions (s.image);
        ASSERT_FALSE (frames.empty()) << s.image;
        for (size_t i = 0; i < frames.front().size(); ++i)
        {
            juce::Rectangle<float> glyphs;
            for (const auto& frame : frames)
                glyphs = glyphs.isEmpty() ? frame.at (i).box : glyphs.getUnion (frame.at (i).box);
            texts.push_back ({ std::string (s.parameter) + " " + frames.front()[i].text.toStdString(),
                               glyphs.translated (control.getX(), control.getY()).getSmallestIntegerContainer() });
        }
    }

    ASSERT_GT (texts.size(), 40u);

    for (const auto& t : texts)
    {
        SCOPED_TRACE (t.what);
        ASSERT_FALSE (t.box.isEmpty());
        const auto r = lumetra::artwork::readText (face, t.box);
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

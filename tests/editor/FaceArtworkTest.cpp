#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"
#include "support/ViewSnapshot.h"
#include "views/EmbeddedImageStore.h"
#include "views/ScaledImageCache.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

namespace
{
struct Difference
{
    int largest = 0;
    int pixels = 0;
};

Difference compare (const juce::Image& a, const juce::Image& b)
{
    Difference d;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int largest = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                            std::abs (p.getBlue() - q.getBlue()) });
            d.largest = std::max (d.largest, largest);
            d.pixels += largest > 0 ? 1 : 0;
        }

    return d;
}

/** Every embedded PNG decoded so far, with how many times. */
std::map<std::string, int> decodedImages()
{
    std::map<std::string, int> decoded;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (const int times = EmbeddedImageStore::timesDecoded (BinaryData::originalFilenames[i]); times > 0)
            decoded[BinaryData::originalFilenames[i]] = times;

    return decoded;
}

void setLook (KestroTestAudioProcessor& processor, bool dark)
{
    processor.getUserSettings().getTree().setProperty (UserSettings::DarkMode, dark, nullptr);
}

juce::Image snapshot (KestroTestAudioProcessorEditor& editor, juce::Rectangle<int> area = {})
{
    return editor.createComponentSnapshot (area.isEmpty() ? editor.getLocalBounds() : area, true);
}

struct FaceCase
{
    bool dark;
    int width;
};

class FaceArtworkAtScales : public ::testing::TestWithParam<FaceCase>
{
};

// The artwork drawn from its kept renderings gives the face JUCE draws itself
// when it resamples every image at every paint. Where the two differ, it is by
// a few steps in 255 on scattered pixels, where the resampler rounds its
// position differently: JUCE's own drawing differs as much between a repaint of
// the whole face and one of the scope's area, so no eye can tell them apart.
TEST_P (FaceArtworkAtScales, DrawsTheSamePixelsAsDirectDrawing)
{
    const auto& c = GetParam();
    const std::string name = std::string (c.dark ? "dark" : "light") + "-" + std::to_string (c.width);
    test::ScopedSettingsHome home;
    auto processor = test::makeEditorProcessor ({});
    auto editor = test::makeEditor (*processor);
    setLook (*processor, c.dark);
    editor->setSize (c.width, c.width * 2 / 3);
    const auto area = editor->getScopeBounds();

    ScaledImageCache::setEnabled (false);
    const auto direct = snapshot (*editor);
    const auto directArea = snapshot (*editor, area);
    ScaledImageCache::setEnabled (true);
    const auto cached = snapshot (*editor);
    const auto cachedArea = snapshot (*editor, area);
    const auto again = snapshot (*editor);
    test::ViewSnapshot::save (direct, "face-direct-" + name);
    test::ViewSnapshot::save (cached, "face-cached-" + name);

    const auto jucesOwn = compare (direct.getClippedImage (area), directArea);
    const auto whole = compare (direct, cached);
    const auto scopeArea = compare (directArea, cachedArea);
    const auto steps = std::max (jucesOwn.largest, 3);
    EXPECT_GT (jucesOwn.pixels, 0) << name; // the direct drawing depends on the region repainted

    EXPECT_LE (whole.largest, steps) << name;
    EXPECT_LT (whole.pixels, direct.getWidth() * direct.getHeight() / 100) << name;
    EXPECT_LE (scopeArea.largest, steps) << name;
    EXPECT_LT (scopeArea.pixels, area.getWidth() * area.getHeight() / 100) << name;
    EXPECT_EQ (compare (cached, again).pixels, 0) << name;

    // The looks differ where the frame is drawn, so the look really switched.
    setLook (*processor, ! c.dark);
    EXPECT_GT (compare (cached, snapshot (*editor)).pixels, 0) << name;
}

INSTANTIATE_TEST_SUITE_P (LooksAndScales, FaceArtworkAtScales,
                          ::testing::Values (FaceCase { true, 1080 }, FaceCase { false, 1080 }, FaceCase { true, 1377 },
                                             FaceCase { false, 1377 }),
                          [] (const auto& param) { return std::string (param.param.dark ? "dark" : "light") + std::to_string (param.param.width); });

// Only what the face draws is decoded: the look shown, at first; the other when
// the user switches to it; nothing again on switching back and forth.
TEST (FaceArtwork, SwitchingTheLookDecodesTheOtherLooksImagesOnce)
{
    test::ScopedSettingsHome home;
    EmbeddedImageStore::forgetAll();
    auto processor = test::makeEditorProcessor ({});
    setLook (*processor, true);
    auto editor = test::makeEditor (*processor);
    editor->setSize (1080, 720);

    struct Row
    {
        const char* image;
        int dark, light;
    };

    const Row rows[] = {
        { "DarkModeFrame-Simple.png", 1, 1 },    { "LightModeFrame-Simple.png", 0, 1 },
        { "SaveButtonDark-72x72.png", 1, 1 },    { "SaveButtonLight-72x72.png", 0, 1 },
        { "SparkMacroDark-76x46.png", 1, 1 },    { "SparkMacroLight-76x46.png", 0, 1 },
        { "Reflection.png", 1, 1 },              { "DarkModeFrame-Full.png", 0, 0 }, // the additional controls are hidden
        { "LightModeFrame-Full.png", 0, 0 },     { "Background.png", 0, 0 }, // never drawn by the face
    };

    auto expectDecodes = [&rows] (bool lightShownOnce, const char* when)
    {
        for (const auto& row : rows)
            EXPECT_EQ (EmbeddedImageStore::timesDecoded (row.image), lightShownOnce ? row.light : row.dark) << row.image << ", " << when;
    };

    snapshot (*editor);
    expectDecodes (false, "dark at start");

    setLook (*processor, false);
    snapshot (*editor);
    expectDecodes (true, "switched to light");

    for (const bool dark : { true, false, true })
    {
        setLook (*processor, dark);
        snapshot (*editor);
    }

    expectDecodes (true, "switched back and forth");
}

// The program resamples the reflection and the frame on workers while it starts,
// for the editor's size at the stored scale: the first paint at that size copies
// them and draws exactly the face a paint that resamples draws; at another size
// the editor leaves them and resamples.
TEST (FaceArtwork, TheReflectionResampledAheadDrawsTheFaceOfAPaintThatResamples)
{
    struct Case
    {
        const char* storedScale; // empty: nothing stored
        juce::Point<int> shown;
        bool taken;
    };

    const Case cases[] = { { "", { 1377, 918 }, false }, { "", { 1080, 720 }, true }, { "0.5", { 1350, 900 }, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("stored \"") + c.storedScale + "\", shown " + c.shown.toString().toStdString());
        test::ScopedSettingsHome home;
        EmbeddedImageStore::forgetAll();
        auto processor = test::makeEditorProcessor ({});
        if (*c.storedScale != 0)
            processor->getSettingsFile().setValue ("plugin-size", c.storedScale);

        KestroTestAudioProcessorEditor::prefetchArtwork();
        KestroTestAudioProcessorEditor::prefetchArtwork (*processor);
        EXPECT_TRUE (KestroTestAudioProcessorEditor::isReflectionPrepared());
        EXPECT_TRUE (ScaledImageCache::isOffered());

        auto editor = test::makeEditor (*processor);
        editor->setSize (c.shown.x, c.shown.y);
        const auto ahead = snapshot (*editor);
        EXPECT_EQ (KestroTestAudioProcessorEditor::isReflectionPrepared(), ! c.taken);
        EXPECT_EQ (ScaledImageCache::isOffered(), ! c.taken) << "the frame";
        editor.reset();

        // Nothing prepared is left for this size: this editor resamples.
        auto resampling = test::makeEditor (*processor);
        resampling->setSize (c.shown.x, c.shown.y);
        const auto resampled = snapshot (*resampling);
        ASSERT_EQ (ahead.getBounds(), resampled.getBounds());
        EXPECT_EQ (compare (ahead, resampled).pixels, 0);
    }

    EXPECT_FALSE (KestroTestAudioProcessorEditor::isReflectionPrepared());
    EXPECT_FALSE (ScaledImageCache::isOffered());
}

// The program decodes the full-frame artwork while it starts: the reflection and
// the frame of the look the patch shows, never the other look's; and no frame
// when a stored patch variable could change the look before the face shows.
TEST (FaceArtwork, PrefetchDecodesTheFrameShownAndNoOther)
{
    struct Case
    {
        bool dark;
        const char* storedDarkmode; // empty: nothing stored
        const char* prefetched;
    };

    const Case cases[] = { { true, "", "DarkModeFrame-Simple.png" },
                           { false, "", "LightModeFrame-Simple.png" },
                           { true, "0", nullptr } };
    const char* frames[] = { "DarkModeFrame-Simple.png", "LightModeFrame-Simple.png", "DarkModeFrame-Full.png",
                             "LightModeFrame-Full.png" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.dark ? "dark" : "light") + ", stored \"" + c.storedDarkmode + "\"");
        test::ScopedSettingsHome home;
        EmbeddedImageStore::forgetAll();
        auto processor = test::makeEditorProcessor ({});
        setLook (*processor, c.dark);
        if (*c.storedDarkmode != 0)
            processor->getSettingsFile().setValue ("darkmode", c.storedDarkmode);

        KestroTestAudioProcessorEditor::prefetchArtwork();
        KestroTestAudioProcessorEditor::prefetchArtwork (*processor);
        EmbeddedImageStore::waitForPrefetches();

        EXPECT_EQ (EmbeddedImageStore::timesDecoded ("Reflection.png"), 1);
        for (const char* frame : frames)
            EXPECT_EQ (EmbeddedImageStore::timesDecoded (frame), c.prefetched != nullptr && std::string (frame) == c.prefetched ? 1 : 0)
                << frame;

        const auto prefetched = decodedImages();

        // The face then draws them without decoding again.
        auto editor = test::makeEditor (*processor);
        editor->setSize (1080, 720);
        snapshot (*editor);
        EXPECT_EQ (EmbeddedImageStore::timesDecoded ("Reflection.png"), 1);
        if (c.prefetched != nullptr)
        {
            EXPECT_EQ (EmbeddedImageStore::timesDecoded (c.prefetched), 1);

            // Exactly the images the first frame draws were decoded ahead, the
            // small ones too: none is decoded while painting, none is never drawn.
            EXPECT_EQ (decodedImages(), prefetched);
            EXPECT_GT (prefetched.size(), 10u);
        }
        else
        {
            const std::map<std::string, int> reflectionOnly { { "Reflection.png", 1 } };
            EXPECT_EQ (prefetched, reflectionOnly);
        }
        editor.reset();
    }
}
} // namespace

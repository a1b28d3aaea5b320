/*
 * Drives the overlay that holds the patch browser and checks its accent colour, layout, font
 * scale, stored visibility, init button and background painting. Parameters, settings and browser
 * properties belong to the fixture's processor, so they outlast any overlay built on it. The tests
 * change that state or call the overlay, then read the result from the browser, its look and feel
 * or a snapshot. Where a change may travel through the message queue, they pump messages before
 * looking.
 */
#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"
#include "support/MessagePump.h"
#include "support/ViewSnapshot.h"

#include <gtest/gtest.h>

namespace
{
struct Overlay : ::testing::Test
{
    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor = test::makeEditorProcessor (test::facePatch());
};

TEST_F (Overlay, OscBalanceTintsTheBrowserAccent)
{
    mainComponent overlay (*processor);
    EXPECT_EQ (overlay.getBrowserAccent(), juce::Colour (0x4c19f1b5).interpolatedWith (juce::Colour (0x4cff56da), 0.5f));

    auto* balance = processor->getValueTreeState().getParameter ("oscbalance");
    // The overlay starts on the halfway accent, so the 0 case comes last: placed first, it would
    // pass even if no change ever reached the browser.
    struct Case { float value; juce::Colour accent; };
    for (const auto& c : { Case { -1.0f, juce::Colour (0x4c19f1b5) }, Case { 1.0f, juce::Colour (0x4cff56da) },
                           Case { 0.0f, juce::Colour (0x4c19f1b5).interpolatedWith (juce::Colour (0x4cff56da), 0.5f) } })
    {
        SCOPED_TRACE (c.value);
        balance->setValueNotifyingHost (balance->convertTo0to1 (c.value));
        test::pumpMessages();
        EXPECT_EQ (overlay.getBrowserAccent(), c.accent);
        EXPECT_EQ (overlay.getBrowserLookAndFeel().getMainAccentColour(), c.accent);
        EXPECT_EQ (overlay.getBrowser()->GUI_Base::lookAndFeel, &overlay.getBrowserLookAndFeel());
    }
}

TEST_F (Overlay, BrowserInsetFollowsTheCanvas)
{
    mainComponent overlay (*processor);
    // The expected bounds fit an inset of 2% of the width and 11% of the height on each side, cut
    // to whole pixels, then a shift of 65 up. For 1000 x 500 the insets are 20 and 55, giving y 55
    // - 65 = -10, width 960 and height 390. At 10 x 5 both insets fall to 0.
    struct Case { int w, h; juce::Rectangle<int> browser; };
    for (const auto& c : { Case { 2700, 1800, { 54, 133, 2592, 1404 } }, Case { 1000, 500, { 20, -10, 960, 390 } },
                           Case { 10, 5, { 0, -65, 10, 5 } } })
    {
        SCOPED_TRACE (c.w);
        overlay.setSize (c.w, c.h);
        EXPECT_EQ (overlay.getBrowser()->getBounds(), c.browser);
    }
}

TEST_F (Overlay, FontSizeFromTheUserSetting)
{
    processor->getUserSettings().getTree().setProperty (UserSettings::ZBRFontSize, 3, nullptr);
    mainComponent overlay (*processor);
    auto& lf = overlay.getBrowserLookAndFeel();
    EXPECT_FLOAT_EQ (lf.fontScale, 1.3f);

    // The overlay already exists here, so the new setting has to reach its look and feel through
    // the settings tree, with no message pump in between.
    processor->getUserSettings().getTree().setProperty (UserSettings::ZBRFontSize, 5, nullptr);
    EXPECT_FLOAT_EQ (lf.fontScale, 1.5f);
    auto& slots = overlay.getBrowser()->patchLibrary.programChangeList;
    EXPECT_EQ (slots.getRowHeight(), juce::jmax (1, lf.getListRowHeight()));
}

TEST_F (Overlay, BrowserVisibilityIsStoredAndRestored)
{
    {
        // The block destroys this overlay before the next is built, so the reopened one can learn
        // the visibility only from what the processor kept.
        mainComponent overlay (*processor);
        EXPECT_FALSE (overlay.getBrowser()->isVisible());
        overlay.setBrowserVisible (true);
    }

    mainComponent reopened (*processor);
    EXPECT_TRUE (reopened.getBrowser()->isVisible());
    reopened.getBrowser()->bottomBar.closeButton.triggerClick();
    // triggerClick() posts the click instead of running it, so the browser closes only once the
    // messages are pumped.
    test::pumpMessages();
    EXPECT_FALSE (reopened.getBrowser()->isVisible());
    EXPECT_FALSE ((bool) processor->getBrowserProperties().getProperty ("isBrowserVisible"));
}

TEST_F (Overlay, InitPatchLoadsTheInitPresetAndCloses)
{
    auto* store = processor->getPatchManager();
    ASSERT_NE (store, nullptr);
    mainComponent overlay (*processor);
    auto& browser = *overlay.getBrowser();

    // Without "Init.xml" the warning shows, and the browser closes all the same.
    overlay.setBrowserVisible (true);
    // Calling the handler directly runs it at once, so no pump is needed before the checks.
    browser.bottomBar.initPatchButton.onClick();
    EXPECT_FALSE (browser.isVisible());
    EXPECT_FALSE ((bool) processor->getBrowserProperties().getProperty ("isBrowserVisible"));
    ASSERT_EQ (browser.getAlertManager().getAlerts().size(), 1);
    EXPECT_EQ (browser.getAlertManager().getAlerts()[0]->title, "WARNING");

    // With it, the store loads it.
    const auto init = juce::File (store->getPathToInitPatch());
    ASSERT_TRUE (init.getParentDirectory().createDirectory());
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    ASSERT_TRUE (store->savePatch (juce::ValueTree ("metadata").setProperty ("name", "Init", nullptr)
                                       .setProperty ("collection", "Factory", nullptr),
                                   init.getParentDirectory().getFullPathName(), true));
    // Cleared so that a path left by the save cannot satisfy the check below.
    store->currentPatchPath = {};
    overlay.setBrowserVisible (true);
    browser.bottomBar.initPatchButton.onClick();
    EXPECT_EQ (juce::File (store->currentPatchPath), init);
    EXPECT_FALSE (browser.isVisible());
}

TEST_F (Overlay, PaintsTheBackgroundAndSkipsAMissingImage)
{
    mainComponent overlay (*processor);
    overlay.setSize (200, 100);
    overlay.backgroundColour = juce::Colour (0xff203040);
    overlay.setCanvasImageName ("NoSuchImage.png");

    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), false);
    // By the figures of the inset test, a 200 x 100 canvas puts the browser at y 11 - 65 = -54
    // with height 78, ending at 24, so y 95 lies clear of it.
    EXPECT_EQ (test::ViewSnapshot::pixel (image, 5, 95), juce::Colour (0xff203040));
    EXPECT_TRUE (overlay.getCanvasImage().isNull());
}

TEST_F (Overlay, PaintsAnEmbeddedCanvasImageStretched)
{
    mainComponent overlay (*processor);
    overlay.setSize (200, 100);
    // Hidden so that a pixel unlike the background can come only from the image.
    overlay.getBrowser()->setVisible (false);
    overlay.setCanvasImageName ("PlusCrossButton-48x48.png");

    const auto image = overlay.createComponentSnapshot (overlay.getLocalBounds(), false);
    ASSERT_TRUE (overlay.getCanvasImage().isValid());
    EXPECT_EQ (overlay.getCanvasImage().getWidth(), 48);
    // Somewhere the picture differs from the azure background.
    bool drawn = false;
    for (int y = 0; y < 100 && ! drawn; y += 2)
        for (int x = 0; x < 200 && ! drawn; x += 2)
            drawn = test::ViewSnapshot::pixel (image, x, y) != juce::Colours::azure;
    EXPECT_TRUE (drawn);
}
} // namespace

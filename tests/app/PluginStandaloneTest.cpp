/*
 * Checks the standalone application object inside the test process. The tests construct the
 * application, feed it settings directly or through an attached settings tree, and read the result
 * back from its look and feel or from pixels drawn off-screen. One test creates the real window
 * and needs an X display. The quit signal watcher is tested apart from the application, with
 * signals the test raises on itself.
 */
#include "AppTestSupport.h"

#include "app/LumetraPluginStandalone.h"
#include "app/QuitSignalWatcher.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace
{
using ColourScheme = juce::LookAndFeel_V4::ColourScheme;

// JUCE's V4 look paints a document window's title bar in this scheme colour, so the tests can
// check the bar without drawing a window.
juce::Colour titleBarFill (Lumetra_LookAndFeel& lf)
{
    return lf.getCurrentColourScheme().getUIColour (ColourScheme::widgetBackground);
}

struct DarkModeCase
{
    // A var, so that a row can carry the setting as a bool or as an int; both forms must give the
    // same colours.
    juce::var value;
    juce::Colour frame, titleText;
};

class DarkMode : public ::testing::TestWithParam<DarkModeCase> {};

TEST_P (DarkMode, SetsTitleBarBorderAndTitleText)
{
    const auto& c = GetParam();
    lumetra::PluginStandalone app;
    // Taken before the change as a control: a switch that replaced the whole scheme would alter
    // the outline too.
    const auto outlineBefore = app.lookAndFeel.getCurrentColourScheme().getUIColour (ColourScheme::outline);

    app.userSettingChanged (UserSettings::DarkMode, c.value);

    EXPECT_EQ (titleBarFill (app.lookAndFeel), c.frame);
    EXPECT_EQ (app.lookAndFeel.windowBorderColour, c.frame);
    EXPECT_EQ (app.lookAndFeel.findColour (juce::DocumentWindow::textColourId), c.titleText);
    EXPECT_EQ (app.lookAndFeel.getCurrentColourScheme().getUIColour (ColourScheme::outline), outlineBefore)
        << "no other colour of the scheme changes";
}

INSTANTIATE_TEST_SUITE_P (Table, DarkMode, ::testing::Values (
    DarkModeCase { true, Lumetra_LookAndFeel::darkGrey, Lumetra_LookAndFeel::offWhite },
    DarkModeCase { false, Lumetra_LookAndFeel::offWhite, Lumetra_LookAndFeel::darkGrey },
    DarkModeCase { 1, Lumetra_LookAndFeel::darkGrey, Lumetra_LookAndFeel::offWhite },
    DarkModeCase { 0, Lumetra_LookAndFeel::offWhite, Lumetra_LookAndFeel::darkGrey }),
    [] (const ::testing::TestParamInfo<DarkModeCase>& p)
    {
        // Test names must be unique within the suite: true and 1 would both be called "light" or
        // "dark" alike without the prefix, which makes them bool_dark and int_dark.
        return std::string (p.param.value.isBool() ? "bool_" : "int_") + (p.param.value ? "dark" : "light");
    });

TEST (PluginStandalone, OtherSettingsLeaveTheColoursAlone)
{
    lumetra::PluginStandalone app;
    // Light first, because the border starts out dark grey. The values below, true and 3, both
    // convert to true, so either one mistaken for dark mode would show.
    app.userSettingChanged (UserSettings::DarkMode, false);
    app.userSettingChanged (UserSettings::PitchBendAmount, true);
    app.userSettingChanged (UserSettings::ZBRFontSize, 3);

    EXPECT_EQ (titleBarFill (app.lookAndFeel), Lumetra_LookAndFeel::offWhite);
    EXPECT_EQ (app.lookAndFeel.windowBorderColour, Lumetra_LookAndFeel::offWhite);
}

TEST (PluginStandalone, AttachedSettingsDriveDarkMode)
{
    test::TemporaryHome home;
    lumetra::PluginStandalone app;
    UserSettings settings;

    // Absent reads as dark.
    settings.getTree().removeProperty (UserSettings::DarkMode, nullptr);
    // Forces light, so the dark grey expected next can only come from attaching.
    app.userSettingChanged (UserSettings::DarkMode, false);
    app.attachUserSettings (settings);
    EXPECT_EQ (app.lookAndFeel.windowBorderColour, Lumetra_LookAndFeel::darkGrey);

    // The application is not called here: the change reaches it through the attached settings, and
    // before setProperty returns, since no messages are pumped.
    settings.getTree().setProperty (UserSettings::DarkMode, false, nullptr);
    EXPECT_EQ (app.lookAndFeel.windowBorderColour, Lumetra_LookAndFeel::offWhite);
    EXPECT_EQ (app.lookAndFeel.findColour (juce::DocumentWindow::textColourId), Lumetra_LookAndFeel::darkGrey);
}

TEST (PluginStandalone, SettingsMayGoBeforeTheApplication)
{
    test::TemporaryHome home;
    lumetra::PluginStandalone app;

    {
        UserSettings settings;
        app.attachUserSettings (settings);
    }

    // The reference must read as null once the settings are gone, not dangle.
    EXPECT_EQ (app.userSettingsRef.get(), nullptr);
}

TEST (PluginStandalone, ApplicationFacts)
{
    lumetra::PluginStandalone app;
    EXPECT_EQ (app.getApplicationName(), "Lumetra FM");
    EXPECT_EQ (app.getApplicationVersion(), "1.0.1");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
    EXPECT_EQ (juce::PluginHostType::getPluginLoadedAs(), juce::AudioProcessor::wrapperType_Standalone);

    const auto options = kelvane::PluginStandalone::getSettingsOptions();
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
}

//==============================================================================
TEST (PluginStandalone, WindowBorderAndTitleBarFollowDarkMode)
{
    lumetra::PluginStandalone app;
    // The last argument keeps the window off the desktop, so this test needs no display; snapshots
    // paint it into an image.
    juce::DocumentWindow window ("Lumetra FM", juce::Colours::black,
                                 juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, false);
    // With a native bar the system would draw the title, and the look and feel would have no part
    // in it.
    window.setUsingNativeTitleBar (false);
    window.setLookAndFeel (&app.lookAndFeel);
    window.setSize (300, 200);

    const auto titleBarPixel = window.getTitleBarArea().getTopLeft() + juce::Point<int> (4, 4);

    {
        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        EXPECT_EQ (shot.getPixelAt (0, 100), Lumetra_LookAndFeel::darkGrey) << "the initial border colour";
        // The window has no content component and was given black as its background, so dark grey
        // here comes from the look.
        EXPECT_EQ (shot.getPixelAt (150, 150), Lumetra_LookAndFeel::darkGrey) << "the background behind the content";
    }

    struct Case
    {
        bool dark;
        juce::Colour frame;
    };

    // Light comes first because the window starts dark, so each pass is a real change on the same
    // window.
    for (const auto c : { Case { false, Lumetra_LookAndFeel::offWhite }, Case { true, Lumetra_LookAndFeel::darkGrey } })
    {
        SCOPED_TRACE (c.dark);
        app.userSettingChanged (UserSettings::DarkMode, c.dark);
        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        EXPECT_EQ (shot.getPixelAt (0, 100), c.frame);
        EXPECT_EQ (shot.getPixelAt (150, 150), c.frame);
        EXPECT_EQ (shot.getPixelAt (titleBarPixel.x, titleBarPixel.y), c.frame);
    }

    // JUCE expects no component to be using a look and feel when that is deleted.
    window.setLookAndFeel (nullptr);
}

TEST (PluginStandalone, CreatedWindowWearsTheProductLook)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    test::TemporaryHome home;
    lumetra::PluginStandalone app;
    // createWindow returns a raw pointer; appWindow takes ownership, and shutdown below must clear
    // it.
    app.appWindow.reset (app.createWindow());

    EXPECT_EQ (&app.appWindow->getLookAndFeel(), &app.lookAndFeel);
    EXPECT_EQ (app.appWindow->getName(), "Lumetra FM");
    EXPECT_EQ (app.appWindow->getContentComponent()->getLookAndFeel().findColour (juce::PopupMenu::backgroundColourId).getARGB(),
               0xff0e0d17u) << "the content inherits it";

    app.shutdown();
    EXPECT_EQ (app.appWindow, nullptr);
    EXPECT_TRUE (app.settingsFile->getFile().existsAsFile());
}

//==============================================================================
TEST (QuitSignalWatcher, SignalBecomesACallOnTheMessageThread)
{
    for (const auto signal : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE (signal);
        struct sigaction before {};
        sigaction (signal, nullptr, &before);

        int calls = 0;
        {
            kelvane::QuitSignalWatcher watcher ([&calls] { ++calls; });
            // Must stop the test on failure: with no handler in place, the raise below would end
            // the whole test process.
            ASSERT_TRUE (watcher.isWatching());

            // raise returns only after the handler has run, so a count still at 0 shows that the
            // callback was deferred.
            std::raise (signal);
            EXPECT_EQ (calls, 0) << "nothing runs inside the signal handler";

            // Bounded, so a lost signal fails the check below instead of hanging.
            for (int i = 0; i < 100 && calls == 0; ++i)
                test::pumpMessages();

            EXPECT_EQ (calls, 1);
        }

        struct sigaction after {};
        // Read after the inner block, because the watcher's destructor is what restores the
        // handler.
        sigaction (signal, nullptr, &after);
        EXPECT_EQ (after.sa_handler, before.sa_handler) << "the old handler is back";
    }
}
} // namespace

TEST (PluginStandalone, DamagedSettingsFileIsKeptAsideAtStart)
{
    test::TemporaryHome home;
    const auto file = kelvane::PluginStandalone::getSettingsOptions().getDefaultFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // Cut off inside an attribute, after 0xf0, which opens a four-byte UTF-8 sequence. The size
    // less one leaves out the terminating null.
    const char damaged[] = "<PROPERTIES><VALUE name=\"windowX\" val=\"\xf0";
    ASSERT_TRUE (file.replaceWithData (damaged, sizeof (damaged) - 1));

    // Construction alone must move the damaged file aside; nothing else is called before the
    // checks.
    lumetra::PluginStandalone app;

    juce::MemoryBlock kept;
    ASSERT_TRUE (file.getSiblingFile (file.getFileName() + ".bad").loadFileAsData (kept));
    EXPECT_EQ (kept, juce::MemoryBlock (damaged, sizeof (damaged) - 1));
    EXPECT_FALSE (file.existsAsFile()); // defaults stand until the next save
}

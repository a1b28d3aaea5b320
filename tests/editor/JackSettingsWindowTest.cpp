// The settings dialogue in a desktop window titled "Settings" inside a standalone
// window whose device host runs on a private JACK server (dummy driver): the JACK
// device is listed, a row is chosen with the mouse through its real pop-up, and
// Escape closes the window.
#include "SettingsTestSupport.h"
#include "app/StandaloneFilterWindow.h"
#include "editor/PluginSettingsDialogue.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include "support/DesktopInput.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <unistd.h>

namespace
{
using test::desktopComponents;
using test::noApplication;
using test::pumpUntil;
using test::SilentProcessor;

/** The top-level component that appeared on the desktop and is not in before. */
TEST (JackSettingsWindow, ListsTheJackDeviceTakesAPopupChoiceAndClosesOnEscape)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    const auto serverName = "lumetra-settings-" + std::to_string (getpid());
    test::PrivateJackServer jack (serverName);
    ASSERT_TRUE (jack.started()) << "jackd could not be started";
    setenv ("JACK_DEFAULT_SERVER", serverName.c_str(), 1);

    test::FakeInput input;
    ASSERT_TRUE (input.ready());

    const auto savedCreator = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = &noApplication;

    // The server needs a moment; the device host takes JACK once it answers.
    std::unique_ptr<kelvane::StandaloneFilterWindow> window;
    ASSERT_TRUE (pumpUntil ([&] {
        window = std::make_unique<kelvane::StandaloneFilterWindow> ("Lumetra FM", juce::Colours::black, nullptr,
                                                                    [] { return std::make_unique<SilentProcessor>(); });
        // What the window's first frame does.
        window->getPluginHolder()->openDevices();
        if (window->getPluginHolder()->audioDeviceManager.getCurrentAudioDeviceType() == "JACK")
            return true;
        window.reset();
        juce::Thread::sleep (200);
        return false;
    }, 20000)) << "the device host never opened the JACK server";

    auto tree = std::make_shared<juce::ValueTree> (UserSettings::TopLevelNode);
    tree->setProperty (UserSettings::DarkMode, 0, nullptr);
    tree->setProperty (UserSettings::ActiveMidiChannel, 0, nullptr);
    auto* dialogue = new kelvane::gui::PluginSettingsDialogue (tree, test::productRows(),
                                                               window->getPluginHolder()->hostedProcessor.get());

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (dialogue);
    options.dialogTitle = "Settings";
    options.dialogBackgroundColour = dialogue->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    std::unique_ptr<juce::DialogWindow> settingsWindow (options.create());
    settingsWindow->setVisible (true);
    settingsWindow->toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return settingsWindow->isShowing(); }));
    EXPECT_EQ (settingsWindow->getName(), "Settings");
    EXPECT_TRUE (settingsWindow->isOnDesktop());

    // The JACK device is the one the selector shows.
    auto* selector = dialogue->getSettingsWindow().getDeviceSelector();
    ASSERT_NE (selector, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return selector->getSettingsPanel() != nullptr; }));
    ASSERT_NE (selector->getDeviceTypeBox(), nullptr);
    EXPECT_EQ (selector->getDeviceTypeBox()->getText(), "JACK");
    auto* deviceBox = selector->getSettingsPanel()->getOutputDeviceBox();
    ASSERT_NE (deviceBox, nullptr);
    EXPECT_EQ (deviceBox->getText(),
               window->getPluginHolder()->audioDeviceManager.getCurrentAudioDevice()->getName());
    EXPECT_NE (deviceBox->getSelectedId(), -1);

    // To look at: the dialogue as the window shows it.
    {
        const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile ("snapshots/settings-window-jack.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (dialogue->createComponentSnapshot (dialogue->getLocalBounds()), out);
    }

    // "Dark mode": open its pop-up with a click and click "On".
    juce::ComboBox* darkMode = nullptr;
    for (auto& row : dialogue->getSettingsWindow().settingsComponent.rows)
        if (row->label.getText() == "Dark mode:")
            darkMode = &row->comboBox;
    ASSERT_NE (darkMode, nullptr);
    dialogue->getViewport().setViewPosition (0, darkMode->getY() - 40
                                                    + dialogue->getSettingsWindow().settingsComponent.getY());
    ASSERT_TRUE (pumpUntil ([&] { return darkMode->isShowing(); }));

    const auto before = desktopComponents();
    ASSERT_TRUE (test::clickAt (input, darkMode->getScreenBounds().getCentre()));
    juce::Component* menu = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (menu = test::newDesktopComponent (before)) != nullptr; })) << "no pop-up opened";
    const auto menuSeenAt = juce::Time::getMillisecondCounter();

    juce::Component* onItem = nullptr;
    ASSERT_TRUE (pumpUntil ([&] {
        // The items are the menu window's children, in order: "Off", "On".
        const auto items = test::shownMenuItems (*menu);
        onItem = items.size() >= 2 ? items[1] : nullptr;
        return onItem != nullptr;
    }));
    ASSERT_TRUE (test::clickAt (input, onItem->getScreenBounds().getCentre(), menuSeenAt + 250));
    ASSERT_TRUE (pumpUntil ([&] { return (int) tree->getProperty (UserSettings::DarkMode) == 1; }))
        << "the choice did not reach the tree: " << tree->getProperty (UserSettings::DarkMode).toString();
    EXPECT_EQ (darkMode->getText(), "On");

    // Escape, sent to the window that has the keyboard, closes the dialogue.
    settingsWindow->toFront (true);
    dialogue->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return settingsWindow->isActiveWindow() || dialogue->hasKeyboardFocus (true); }));
    input.key (XK_Escape);
    EXPECT_TRUE (pumpUntil ([&] { input.wake(); return ! settingsWindow->isVisible(); })) << "Escape did not close the window";

    settingsWindow.reset();
    window.reset();
    juce::JUCEApplicationBase::createInstance = savedCreator;
    unsetenv ("JACK_DEFAULT_SERVER");
}

} // namespace

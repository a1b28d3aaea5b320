// The running program's settings: the standalone window with the built-in
// instrument and its editor on a private JACK server (dummy driver). A real click on the settings
// button opens the desktop window "Settings", which lists the JACK device; a row
// is chosen through its pop-up with the pointer; Escape closes the window.
#include "EditorTestSupport.h"

#include "app/StandaloneFilterWindow.h"
#include "editor/PluginSettingsDialogue.h"
#include "processor/UserSettings.h"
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

TEST (RunningProgramSettings, OpenFromTheButtonListJackChooseThroughThePopupCloseWithEscape)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display";

    const auto serverName = "lumetra-editor-settings-" + std::to_string (getpid());
    test::PrivateJackServer jack (serverName);
    ASSERT_TRUE (jack.started()) << "jackd could not be started";
    setenv ("JACK_DEFAULT_SERVER", serverName.c_str(), 1);
    test::FakeInput input;
    ASSERT_TRUE (input.ready());

    // What the program is: an application, the standalone wrapper, its window.
    const auto savedCreator = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = &noApplication;
    KestroTestAudioProcessor::setEditorFactory (&KestroTestAudioProcessorEditor::create);

    std::unique_ptr<kelvane::StandaloneFilterWindow> window;
    KestroTestAudioProcessor* processor = nullptr;
    ASSERT_TRUE (pumpUntil ([&] {
        window = std::make_unique<kelvane::StandaloneFilterWindow> ("Lumetra FM", juce::Colours::black, nullptr, [&processor] {
            auto p = test::makeEditorProcessor ({});
            processor = p.get();
            return std::unique_ptr<juce::AudioProcessor> (p.release());
        });
        // What the window's first frame does; here before the window shows, so that a
        // server still starting gets a fresh host.
        window->getPluginHolder()->openDevices();
        if (window->getPluginHolder()->audioDeviceManager.getCurrentAudioDeviceType() == "JACK")
            return true;
        window.reset();
        juce::Thread::sleep (200);
        return false;
    }, 20000)) << "the device host never opened the JACK server";

    window->setVisible (true);
    window->toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return window->isShowing(); }));
    auto* content = dynamic_cast<kelvane::StandaloneFilterWindow::MainContentComponent*> (window->getContentComponent());
    ASSERT_NE (content, nullptr);
    auto* editor = dynamic_cast<KestroTestAudioProcessorEditor*> (content->getEditor());
    ASSERT_NE (editor, nullptr);
    test::openedLongAgo (*editor);
    auto& settings = processor->getUserSettings().getTree();
    settings.setProperty (UserSettings::DarkMode, 0, nullptr);


    // The instrument's settings button, wherever its patch puts it.
    auto* button = editor->getSettingsButtonAdapter();
    ASSERT_NE (button, nullptr) << "the built-in patch has no settings button";
    auto* buttonHost = button->model->getUI();
    ASSERT_NE (buttonHost, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return buttonHost->isShowing(); }));
    ASSERT_TRUE (test::clickAt (input, buttonHost->getScreenBounds().getCentre()));
    ASSERT_TRUE (pumpUntil ([&] { return editor->getSettingsWindow() != nullptr && editor->getSettingsWindow()->isShowing(); }))
        << "the settings button opened no window";
    auto* settingsWindow = editor->getSettingsWindow();
    EXPECT_EQ (settingsWindow->getName(), "Settings");
    EXPECT_TRUE (settingsWindow->isOnDesktop());

    auto* dialogue = dynamic_cast<kelvane::gui::PluginSettingsDialogue*> (settingsWindow->getContentComponent());
    ASSERT_NE (dialogue, nullptr);
    EXPECT_EQ (dialogue->titleLabel.getText(), "Lumetra FM (Standalone) - v1.0.1");
    auto* selector = dialogue->getSettingsWindow().getDeviceSelector();
    ASSERT_NE (selector, nullptr);
    ASSERT_NE (selector->getDeviceTypeBox(), nullptr);
    EXPECT_EQ (selector->getDeviceTypeBox()->getText(), "JACK");
    ASSERT_NE (selector->getSettingsPanel(), nullptr);
    auto* deviceBox = selector->getSettingsPanel()->getOutputDeviceBox();
    ASSERT_NE (deviceBox, nullptr);
    EXPECT_EQ (deviceBox->getText(), window->getPluginHolder()->audioDeviceManager.getCurrentAudioDevice()->getName());

    // To look at: the whole window with JUCE's title bar.
    {
        const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                              .getChildFile ("snapshots/editor-settings-window.png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (
            settingsWindow->createComponentSnapshot (settingsWindow->getLocalBounds()), out);
    }

    // "Dark mode": its pop-up, then "On", both with the pointer.
    juce::ComboBox* darkMode = nullptr;
    for (auto& row : dialogue->getSettingsWindow().settingsComponent.rows)
        if (row->label.getText() == "Dark mode:")
            darkMode = &row->comboBox;
    ASSERT_NE (darkMode, nullptr);
    dialogue->getViewport().setViewPosition (0, dialogue->getSettingsWindow().settingsComponent.getY() + darkMode->getY() - 40);
    settingsWindow->toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return darkMode->isShowing(); }));

    const auto before = desktopComponents();
    ASSERT_TRUE (test::clickAt (input, darkMode->getScreenBounds().getCentre()));
    juce::Component* menu = nullptr;
    ASSERT_TRUE (pumpUntil ([&] { return (menu = test::newDesktopComponent (before)) != nullptr; })) << "no pop-up opened";
    const auto menuSeenAt = juce::Time::getMillisecondCounter();

    juce::Array<juce::Component*> items;
    ASSERT_TRUE (pumpUntil ([&] {
        items = test::shownMenuItems (*menu);
        return items.size() >= 2;
    }));
    ASSERT_TRUE (test::clickAt (input, items[1]->getScreenBounds().getCentre(), menuSeenAt + 250)); // "Off", "On"
    ASSERT_TRUE (pumpUntil ([&] { return (int) settings.getProperty (UserSettings::DarkMode) == 1; }))
        << "darkMode is " << settings.getProperty (UserSettings::DarkMode).toString();

    // Escape on the settings window's keyboard closes it, and MIDI learn ends.
    settings.setProperty (UserSettings::MidiLearn, true, nullptr);
    settingsWindow->toFront (true);
    dialogue->grabKeyboardFocus();
    ASSERT_TRUE (pumpUntil ([&] { return dialogue->hasKeyboardFocus (true); }));
    // The server may still hand its input focus back from the closed pop-up on a
    // loaded machine; the key counts only once the window's peer holds it.
    ASSERT_TRUE (pumpUntil ([&] {
        auto* peer = settingsWindow->getPeer();
        return peer != nullptr && peer->isFocused();
    })) << "the settings window never got the input focus";
    bool closed = false;
    for (int attempt = 0; attempt < 3 && ! closed; ++attempt)
    {
        input.key (XK_Escape);
        closed = pumpUntil ([&] { input.wake(); return ! settingsWindow->isVisible(); }, 3000);
    }
    EXPECT_TRUE (closed) << "Escape did not close the window";
    EXPECT_FALSE ((bool) settings.getProperty (UserSettings::MidiLearn));

    window.reset();
    juce::JUCEApplicationBase::createInstance = savedCreator;
    unsetenv ("JACK_DEFAULT_SERVER");
}

} // namespace

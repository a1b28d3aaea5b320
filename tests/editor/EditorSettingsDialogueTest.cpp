// The editor's settings button: the dialogue in its own window, its five rows and
// the end of MIDI learn when the window hides. Windows need an X display.
#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"
#include "editor/PluginSettingsDialogue.h"
#include "processor/UserSettings.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using kelvane::gui::PluginSettingsDialogue;

// Each test gets its own processor and editor on the face patch. The tests press the settings
// button or launch the dialogue directly, then look at the window through dialogue() and row().
// Both search afresh at every call, because reopening can replace the window and leave earlier
// pointers dangling.
struct SettingsList : ::testing::Test
{
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown() still runs, with both
        // pointers null; resetting them then does nothing.
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";

        processor = test::makeEditorProcessor (test::facePatch());
        editor = test::makeEditor (*processor);
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        // The editor refers to its processor and reports to it while being destroyed, so it has to
        // go first.
        editor.reset();
        processor.reset();
    }

    juce::ValueTree& settings() { return processor->getUserSettings().getTree(); }

    // Gives null while there is no settings window, and also when the window's content is of
    // another type.
    PluginSettingsDialogue* dialogue()
    {
        auto* window = editor->getSettingsWindow();
        return window != nullptr ? dynamic_cast<PluginSettingsDialogue*> (window->getContentComponent()) : nullptr;
    }

    // Takes the caption without its colon: "Dark mode" finds the row labelled "Dark mode:". The
    // result is null without a dialogue or a matching row, and otherwise belongs to the dialogue
    // now open.
    juce::ComboBox* row (const juce::String& caption)
    {
        if (auto* d = dialogue())
            for (auto& r : d->getSettingsWindow().settingsComponent.rows)
                if (r->label.getText() == caption + ":")
                    return &r->comboBox;
        return nullptr;
    }

    // Declared first, so it is in place before SetUp() makes the processor and is destroyed after
    // the editor and processor.
    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    std::unique_ptr<KestroTestAudioProcessorEditor> editor;
};

TEST_F (SettingsList, ButtonOpensClosesAndOpensANewWindow)
{
    auto* button = editor->getSettingsButtonAdapter();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (editor->getSettingsWindow(), nullptr);

    button->onMouseUp();
    // A SafePointer turns null when its component is deleted, which lets the test tell a hidden
    // window from a destroyed one.
    juce::Component::SafePointer<juce::DialogWindow> first (editor->getSettingsWindow());
    ASSERT_NE (first.getComponent(), nullptr);
    EXPECT_TRUE (first->isVisible());
    EXPECT_TRUE (first->isOnDesktop());

    button->onMouseUp();
    // The second press only hides: the editor still holds the same window.
    ASSERT_EQ (editor->getSettingsWindow(), first.getComponent());
    EXPECT_FALSE (first->isVisible());

    button->onMouseUp();
    EXPECT_EQ (first.getComponent(), nullptr) << "the hidden window is deleted when the next one is made";
    ASSERT_NE (editor->getSettingsWindow(), nullptr);
    EXPECT_TRUE (editor->getSettingsWindow()->isVisible());
}

TEST_F (SettingsList, WindowOptions)
{
    editor->launchSettingsDialogue();
    auto* window = editor->getSettingsWindow();
    ASSERT_NE (window, nullptr);
    ASSERT_NE (dialogue(), nullptr);

    EXPECT_EQ (window->getName(), "Settings");
    EXPECT_FALSE (window->isResizable());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getBackgroundColour(),
               dialogue()->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
    // Outside the standalone program: 600 wide, five rows' height.
    EXPECT_EQ (dialogue()->getWidth(), 600);
    EXPECT_EQ (dialogue()->getHeight(), 410);
}

TEST_F (SettingsList, FiveRowsInOrderWriteTheProcessorsSettings)
{
    editor->launchSettingsDialogue();
    ASSERT_NE (dialogue(), nullptr);

    const juce::StringArray captions { "Patch browser font scale:", "Dark mode:", "Pitch bend amount:",
                                       "Velocity sensitivity:", "Allow tail-off on host transport stop:" };
    const auto& rows = dialogue()->getSettingsWindow().settingsComponent.rows;
    // Fatal on a mismatch, since the lines below index the rows without a check.
    ASSERT_EQ (rows.size(), 5u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i]->label.getText(), captions[(int) i]);
    EXPECT_EQ (rows[2]->comboBox.getNumItems(), 8);
    EXPECT_EQ (rows[3]->comboBox.getItemText (4), "Very High");

    struct Case
    {
        const char* row;
        const char* option;
        juce::Identifier key;
        int stored;
    };
    // The stored number is not the option's text: choosing "48" must store 7, and "130%" must
    // store 3.
    for (auto c : { Case { "Pitch bend amount", "48", UserSettings::PitchBendAmount, 7 },
                    Case { "Dark mode", "On", UserSettings::DarkMode, 1 },
                    Case { "Patch browser font scale", "130%", UserSettings::ZBRFontSize, 3 } })
    {
        SCOPED_TRACE (c.row);
        auto* box = row (c.row);
        ASSERT_NE (box, nullptr);
        bool chosen = false;
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i) == c.option)
            {
                // The synchronous notification runs the box's change handler before this call
                // returns, so the setting can be read below without pumping messages.
                box->setSelectedItemIndex (i, juce::sendNotificationSync);
                chosen = true;
            }
        // Stops here if no item had the option's text; otherwise the next check would read a
        // setting that nothing had written.
        ASSERT_TRUE (chosen);
        EXPECT_EQ ((int) settings().getProperty (c.key), c.stored);
    }
}

TEST_F (SettingsList, HidingTheWindowEndsMidiLearn)
{
    editor->launchSettingsDialogue();
    auto* window = editor->getSettingsWindow();
    ASSERT_NE (window, nullptr);

    // "Edit" switches learning on; the escape key hides the window, which ends it.
    dialogue()->getSettingsWindow().settingsComponent.editButton.triggerClick();
    // triggerClick() only posts the click, so the button acts once the message loop has run.
    test::pumpMessages();
    EXPECT_TRUE ((bool) settings().getProperty (UserSettings::MidiLearn));

    // Calling through Component, where keyPressed() is public, still dispatches to the window's
    // own override.
    EXPECT_TRUE (static_cast<juce::Component&> (*window).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE ((bool) settings().getProperty (UserSettings::MidiLearn));

    // Opening does not change it.
    settings().setProperty (UserSettings::MidiLearn, true, nullptr);
    editor->launchSettingsDialogue();
    EXPECT_TRUE ((bool) settings().getProperty (UserSettings::MidiLearn));
}

TEST_F (SettingsList, RowsShowTheCurrentValuesAtEachOpening)
{
    // The value is the zero-based position in the list: 3 reads "High" and 0 reads "Very Low".
    settings().setProperty (UserSettings::VelocitySensitivity, 3, nullptr);
    editor->launchSettingsDialogue();
    ASSERT_NE (row ("Velocity sensitivity"), nullptr);
    EXPECT_EQ (row ("Velocity sensitivity")->getText(), "High");

    editor->launchSettingsDialogue();
    // Changed between launches, not through the box, so the row can only show it by reading the
    // settings again on the next opening.
    settings().setProperty (UserSettings::VelocitySensitivity, 0, nullptr);
    editor->launchSettingsDialogue();
    EXPECT_EQ (row ("Velocity sensitivity")->getText(), "Very Low");
}

} // namespace

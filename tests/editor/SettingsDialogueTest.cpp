// The settings dialogue outside the standalone program: rows, MIDI-learn controls,
// layout and what it paints.
#include "guikit/GuikitTestSupport.h"
#include "SettingsTestSupport.h"
#include "editor/PluginSettingsDialogue.h"
#include "guikit/GlobalStyleSheet.h"
#include "guikit/RecordingPlatformServices.h"
#include "support/CaseNames.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using kelvane::gui::PluginSettingsComponent;
using kelvane::gui::PluginSettingsDialogue;

// Returns a new tree that has its type but no properties, so every setting counts as missing until
// a test stores one. ValueTree is a handle to shared data, so a test sees what a component writes
// through the same pointer.
std::shared_ptr<juce::ValueTree> makeTree()
{
    return std::make_shared<juce::ValueTree> (UserSettings::TopLevelNode);
}

// Labels show the caption with a colon after it, which is added here so that tests can use the
// plain caption. A reference has to be returned even when nothing matches, so the failure is
// recorded and the first row stands in; this needs at least one row.
PluginSettingsComponent::DropdownOption& rowNamed (PluginSettingsComponent& component, const juce::String& caption)
{
    for (auto& row : component.rows)
        if (row->label.getText() == caption + ":")
            return *row;
    ADD_FAILURE() << "no row " << caption;
    return *component.rows.front();
}

//==============================================================================
TEST (SettingsRows, StoredIndexSelectsItsOptionAndAMissingOneTheFirst)
{
    auto tree = makeTree();
    // The tree holds the option's index and not its text: index 2 is the option "3", and index 4
    // of the velocity row is "Very High". The two rows checked last have no entry and show their
    // first option.
    tree->setProperty (UserSettings::PitchBendAmount, 2, nullptr);
    tree->setProperty (UserSettings::VelocitySensitivity, 4, nullptr);
    PluginSettingsComponent component (tree, test::productRows());

    ASSERT_EQ (component.rows.size(), 5u);
    EXPECT_EQ (rowNamed (component, "Pitch bend amount").comboBox.getText(), "3");
    EXPECT_EQ (rowNamed (component, "Pitch bend amount").index, 2);
    EXPECT_EQ (rowNamed (component, "Velocity sensitivity").comboBox.getText(), "Very High");
    EXPECT_EQ (rowNamed (component, "Dark mode").comboBox.getText(), "Off");
    EXPECT_EQ (rowNamed (component, "Patch browser font scale").comboBox.getText(), "100%");
}

// One choice in one row: the caption, the option's text, the property it is stored under and the
// index expected there.
struct ChoiceCase
{
    const char* row;
    const char* option;
    juce::Identifier key;
    int stored;
};

class SettingsChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P (SettingsChoice, WritesTheOptionIndexUnderTheRowsKey)
{
    const auto& c = GetParam();
    auto tree = makeTree();
    // Starting from index 1 means that the cases which choose the first option have to replace a
    // stored value with 0.
    tree->setProperty (c.key, 1, nullptr);
    PluginSettingsComponent component (tree, test::productRows());

    auto& row = rowNamed (component, c.row);
    ASSERT_TRUE (test::chooseItem (row.comboBox, c.option));

    // The type is checked separately because the cast to int below would also accept a bool or a
    // numeric string.
    EXPECT_TRUE (tree->getProperty (c.key).isInt());
    EXPECT_EQ ((int) tree->getProperty (c.key), c.stored);
    EXPECT_EQ (row.index, c.stored);
}

// The stored number is the option's place in its row, counted from 0: "48" is the eighth bend
// amount and so 7, and "130%" is the fourth font scale and so 3.
INSTANTIATE_TEST_SUITE_P (Table, SettingsChoice,
                          ::testing::Values (ChoiceCase { "Pitch bend amount", "48", UserSettings::PitchBendAmount, 7 },
                                             ChoiceCase { "Dark mode", "On", UserSettings::DarkMode, 1 },
                                             ChoiceCase { "Patch browser font scale", "130%", UserSettings::ZBRFontSize, 3 },
                                             ChoiceCase { "Velocity sensitivity", "Very Low",
                                                          UserSettings::VelocitySensitivity, 0 },
                                             ChoiceCase { "Allow tail-off on host transport stop", "Off",
                                                          UserSettings::TailOffOnTransportStop, 0 }),
                          (test::NamedBy<&ChoiceCase::row, &ChoiceCase::option>()));

TEST (SettingsRows, RowsDoNotFollowLaterChangesOfTheTree)
{
    auto tree = makeTree();
    PluginSettingsComponent component (tree, test::productRows());

    // The rows read the tree when the component is built. A later change from outside reaches the
    // tree but not the box, which still shows the first option.
    tree->setProperty (UserSettings::DarkMode, 1, nullptr);
    EXPECT_EQ (rowNamed (component, "Dark mode").comboBox.getText(), "Off");
}

//==============================================================================
TEST (MidiLearnControls, EditTogglesMidiLearnOnAndOff)
{
    auto tree = makeTree();
    PluginSettingsComponent component (tree, test::productRows());
    EXPECT_FALSE (component.editButton.getToggleState());

    // The order counts, because the second round depends on the first having switched learning on.
    for (bool expected : { true, false })
    {
        component.editButton.triggerClick();
        test::pumpMessages();
        // A missing property also reads as false, so the check for its presence is what tells
        // "switched off" from "never written".
        ASSERT_TRUE (tree->hasProperty (UserSettings::MidiLearn));
        EXPECT_EQ ((bool) tree->getProperty (UserSettings::MidiLearn), expected);
        EXPECT_EQ (component.editButton.getToggleState(), expected);
    }
}

// The component is declared last because it is built from tree, and it is therefore the first
// member to be destroyed. The constructor's body runs once all members exist, and it swaps in the
// recording services before any test can open a real message box.
class ClearConfirmation : public ::testing::Test
{
protected:
    ClearConfirmation() { component.setPlatformServices (services); }

    /** Clicks "Clear" and answers the question with the given button result. */
    void clearAndAnswer (int result)
    {
        component.clearButton.triggerClick();
        test::pumpMessages();
        // Exactly one box may be waiting, on a second call too, so answering a box has to take it
        // off the list.
        ASSERT_EQ (services->messageBoxes.size(), 1u);
        EXPECT_EQ (services->messageBoxes[0].title, "Clear MIDI CC Mappings");
        EXPECT_EQ (services->messageBoxes[0].message, "Are you sure?\nThis action is not undoable.");
        services->answerMessageBox (result);
    }

    std::shared_ptr<juce::ValueTree> tree = makeTree();
    std::shared_ptr<kelvane::gui::RecordingPlatformServices> services =
        std::make_shared<kelvane::gui::RecordingPlatformServices>();
    PluginSettingsComponent component { tree, test::productRows() };
};

// Each confirmation inverts the stored value instead of writing true. ValueTree tells its
// listeners only about real changes, so a second clear is heard as well, which writing true twice
// would not achieve.
TEST_F (ClearConfirmation, EachYesFlipsMidiClear)
{
    tree->setProperty (UserSettings::MidiClear, false, nullptr);

    for (bool expected : { true, false })
    {
        clearAndAnswer (PluginSettingsComponent::confirmedResult);
        EXPECT_EQ ((bool) tree->getProperty (UserSettings::MidiClear), expected);
    }
}

TEST_F (ClearConfirmation, NoOrClosingChangesNothing)
{
    tree->setProperty (UserSettings::MidiClear, false, nullptr);
    // createCopy() makes independent data. A plain copy of the handle would share the tree and
    // compare equal whatever happened.
    juce::ValueTree before = tree->createCopy();

    clearAndAnswer (0); // "No", Escape and closing the box all give 0
    EXPECT_TRUE (tree->isEquivalentTo (before));
}

// The question can outlive the dialogue that asked it, so the answer must not depend on the
// component and has to keep the tree's data within reach by itself.
TEST (ClearConfirmationLate, AYesAfterTheDialogueWentStillClears)
{
    auto services = std::make_shared<kelvane::gui::RecordingPlatformServices>();
    auto tree = makeTree();
    const juce::ValueTree observer = *tree; // shares the tree's data, not the handle
    {
        // Moving the pointer leaves this test without a share in the handle, so only what the
        // component and its pending question hold can carry the answer to the tree.
        PluginSettingsComponent component (std::move (tree), test::productRows());
        component.setPlatformServices (services);
        component.onMidiCcClear();
    }

    ASSERT_EQ (services->messageBoxes.size(), 1u);
    services->answerMessageBox (PluginSettingsComponent::confirmedResult);
    EXPECT_TRUE ((bool) observer.getProperty (UserSettings::MidiClear));
}

//==============================================================================
TEST (SettingsLayout, MidiCcLabelMeetsTheColumnAndRowsFollowEachOther)
{
    auto tree = makeTree();
    PluginSettingsComponent component (tree, test::productRows());
    // The height is what five rows need, (5 + 1) x 36 + 36 + 24 = 276, and the column where
    // captions end and boxes begin is at half the width, 552 / 2 = 276.
    component.setSize (552, 276);
    component.resized(); // the second pass finds the captions placed

    // The buttons start 5 right of the column and stand 10 apart: 281 + 114 + 10 = 405.
    EXPECT_EQ (component.editButton.getBounds(), juce::Rectangle<int> (281, 0, 114, 24));
    EXPECT_EQ (component.clearButton.getBounds(), juce::Rectangle<int> (405, 0, 114, 24));
    EXPECT_EQ (component.midiCcLabel.getRight(), 276);
    EXPECT_EQ (component.midiCcLabel.getY(), 0);

    // The MIDI row takes the first 36 pixels. Each further row is 24 high with a gap of 12 below
    // it, so the tops are 36, 72, 108, 144 and 180.
    int y = 36;
    for (auto& row : component.rows)
    {
        EXPECT_EQ (row->comboBox.getBounds(), juce::Rectangle<int> (276, y, 248, 24));
        EXPECT_EQ (row->label.getRight(), 276);
        EXPECT_EQ (row->label.getY(), y);
        y += 36;
    }
}

//==============================================================================
TEST (SettingsDialogue, LayoutOfSixHundredBySevenHundred)
{
    PluginSettingsDialogue dialogue (makeTree(), test::productRows(), nullptr);
    dialogue.setSize (600, 700);

    // All parts keep a margin of 24: title and manual button end at 218 + 358 = 487 + 89 = 576,
    // and the settings window ends at 134 + 542 = 676. The button starts right under the title, 24
    // + 30 = 54.
    EXPECT_EQ (dialogue.titleLabel.getBounds(), juce::Rectangle<int> (218, 24, 358, 30));
    EXPECT_EQ (dialogue.manualButton.getBounds(), juce::Rectangle<int> (487, 54, 89, 28));
    EXPECT_EQ (dialogue.getSettingsWindow().getBounds(), juce::Rectangle<int> (24, 134, 552, 542));
    // The viewport exists but has no parent in this layout; the settings window is placed without
    // it.
    EXPECT_EQ (dialogue.getViewport().getParentComponent(), nullptr);
}

TEST (SettingsDialogue, HeightFollowsTheNumberOfRowsOutsideTheStandalone)
{
    // The settings window is trunc((n + 1) x 36) + 36 + 24 high, the dialogue 134 more.
    for (auto [numRows, height] : { std::pair { 5, 410 }, std::pair { 0, 230 }, std::pair { 2, 302 } })
    {
        SCOPED_TRACE (numRows);
        auto rows = test::productRows();
        // Cuts rows from the end, so 5 keeps the full list. Worked through for two rows: 3 x 36 +
        // 36 + 24 = 168 for the settings window, and 168 + 134 = 302 for the dialogue.
        rows.resize ((size_t) numRows);
        PluginSettingsDialogue dialogue (makeTree(), rows, nullptr);
        EXPECT_FALSE (dialogue.isInStandalone());
        EXPECT_EQ (dialogue.getWidth(), 600);
        EXPECT_EQ (dialogue.getHeight(), height);
        EXPECT_EQ (dialogue.getSettingsWindow().getAudioSection(), nullptr);
    }
}

TEST (SettingsDialogue, NarrowerThanTheMarginsGivesZeroWidths)
{
    PluginSettingsDialogue dialogue (makeTree(), test::productRows(), nullptr);

    // The two margins of 24 need 48 pixels, so 47 is the first width with nothing left over. Child
    // widths have to stop at zero and not turn negative, and painting has to cope with the empty
    // areas.
    for (int width : { 47, 20, 0 })
    {
        SCOPED_TRACE (width);
        dialogue.setSize (width, 700);
        for (auto* child : dialogue.getChildren())
            EXPECT_EQ (child->getWidth(), 0) << child->getName();
        EXPECT_NO_FATAL_FAILURE (test::paintComponent (dialogue));
    }
}

TEST (SettingsDialogue, TitleNamesTheWrapper)
{
    // The wrapper type is a static that the whole test program shares, so it is saved here and
    // restored after the loop.
    const auto saved = juce::PluginHostType::jucePlugInClientCurrentWrapperType;

    for (auto [wrapper, text] : { std::pair { juce::AudioProcessor::wrapperType_Standalone, "Lumetra FM (Standalone) - v1.0.1" },
                                  std::pair { juce::AudioProcessor::wrapperType_VST3, "Lumetra FM (VST3) - v1.0.1" },
                                  std::pair { juce::AudioProcessor::wrapperType_LV2, "Lumetra FM (LV2) - v1.0.1" },
                                  std::pair { juce::AudioProcessor::wrapperType_Undefined, "Lumetra FM (Undefined) - v1.0.1" } })
    {
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = wrapper;
        // Built anew for each wrapper after the static has been set, because the title is checked
        // straight after construction. The rows play no part in it, so the list is empty.
        PluginSettingsDialogue dialogue (makeTree(), {}, nullptr);
        EXPECT_EQ (dialogue.titleLabel.getText(), text);
        EXPECT_EQ (dialogue.titleLabel.getJustificationType(), juce::Justification::topRight);
    }

    juce::PluginHostType::jucePlugInClientCurrentWrapperType = saved;
}

TEST (SettingsDialogue, ManualOpensTheManualPage)
{
    PluginSettingsDialogue dialogue (makeTree(), test::productRows(), nullptr);
    auto services = std::make_shared<kelvane::gui::RecordingPlatformServices>();
    // The recording services have to be in place before the click, so that the address is noted
    // down and no browser is started.
    dialogue.setPlatformServices (services);

    dialogue.manualButton.triggerClick();
    test::pumpMessages();

    ASSERT_EQ (services->urls.size(), 1u);
    EXPECT_TRUE (services->urls[0].startsWith ("https://"));
    EXPECT_TRUE (services->urls[0].endsWith ("/user-manuals/lumetra-fm"));
}

TEST (SettingsDialogue, ManualGivesItsAddressWhenNothingCouldOpenIt)
{
    // There are two moments of failure: the start itself can be refused, or the desktop can report
    // later that no program took the address. The notice is due in either case. An empty opened
    // means that no report has come, and silence after a successful start is not treated as
    // failure.
    struct Case
    {
        const char* what;
        bool started;
        std::optional<bool> opened; // what the desktop tells later
        bool notice;
    };
    for (const auto& c : { Case { "nothing could be started", false, std::nullopt, true },
                           Case { "no program took it", true, false, true },
                           Case { "a browser took it", true, true, false },
                           Case { "the browser still runs", true, std::nullopt, false } })
    {
        SCOPED_TRACE (c.what);
        PluginSettingsDialogue dialogue (makeTree(), test::productRows(), nullptr);
        auto services = std::make_shared<kelvane::gui::RecordingPlatformServices>();
        services->urlResult = c.started;
        dialogue.setPlatformServices (services);

        dialogue.manualButton.triggerClick();
        test::pumpMessages();
        ASSERT_EQ (services->urls.size(), 1u);
        if (c.opened.has_value())
        {
            ASSERT_EQ (services->urlCallbacks.size(), 1u);
            // Plays the desktop's later report by hand. In the two cases without a report the
            // callback is left uncalled.
            services->urlCallbacks[0] (*c.opened);
        }

        ASSERT_EQ (services->messageBoxes.size(), c.notice ? 1u : 0u);
        if (c.notice)
        {
            EXPECT_EQ (services->messageBoxes[0].title, "Manual");
            // The address has a line of its own at the end of the notice and is the same one that
            // was tried, so the user can copy it.
            EXPECT_TRUE (services->messageBoxes[0].message.endsWith ("\n" + services->urls[0]))
                << services->messageBoxes[0].message;
        }
    }
}

TEST (SettingsDialogue, LookAndFeelFontsAndScrollBar)
{
    PluginSettingsDialogue dialogue (makeTree(), test::productRows(), nullptr);
    auto& lf = dialogue.lookAndFeel;

    EXPECT_EQ (&dialogue.titleLabel.getLookAndFeel(), &lf);
    EXPECT_EQ (lf.findColour (juce::ScrollBar::thumbColourId), kelvane::gui::GlobalStyleSheet::Orange);
    EXPECT_EQ (lf.getOswaldFont().getTypefaceName(), "Oswald");
    EXPECT_FLOAT_EQ (lf.getOswaldFont().getHeight(), 24.0f);
    // The kit's "Sintony" is an embedded stand-in with a typeface name of its own.
    EXPECT_EQ (lf.getPopupMenuFont().getTypefaceName(),
               kelvane::gui::GlobalLookAndFeel::getKitFont ("Sintony", 14.0f).getTypefaceName());
    // The popup menu font keeps the height of JUCE's default font. The 14.0f above serves only to
    // obtain a typeface name to compare with.
    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), juce::Font().getHeight());

    juce::ComboBox box;
    box.setSize (100, 30);
    // The combo box font is as high as the box itself, 30 for a box 30 high.
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 30.0f);
}

TEST (SettingsDialogue, ButtonFaceIsDarkInsideAnOrangeRim)
{
    PluginSettingsDialogue dialogue (makeTree(), test::productRows(), nullptr);
    // The size lays out the dialogue and gives the button its 89 x 28 pixels, which the sample
    // points below rely on.
    dialogue.setSize (600, 700);

    const auto image = test::paintComponent (dialogue.manualButton);
    const auto face = kelvane::gui::GlobalStyleSheet::DarkGrey.darker (0.4f);
    // Column 1 at half of the button's height lies on the rim, while (8, 4) lies just inside it on
    // the darkened face.
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (1, 14), kelvane::gui::GlobalStyleSheet::Orange))
        << image.getPixelAt (1, 14).toString();
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (8, 4), face)) << image.getPixelAt (8, 4).toString();
}

//==============================================================================
TEST (SettingsDialogueSnapshot, OrangeFrameDarkPanelAndTheLogoTopLeft)
{
    PluginSettingsDialogue dialogue (makeTree(), test::productRows(), nullptr);
    dialogue.setSize (600, 700);
    const auto image = test::paintComponent (dialogue);
    test::saveSnapshot (image, "settings-dialogue");

    using kelvane::gui::GlobalStyleSheet;
    // The first sample is on the left edge at half height. The second is 10 pixels above the
    // bottom, below the settings window, which ends at 676, so only the panel's own colour is
    // there.
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (1, 350), GlobalStyleSheet::Orange))
        << image.getPixelAt (1, 350).toString();
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (300, 690), GlobalStyleSheet::DarkGrey))
        << image.getPixelAt (300, 690).toString();

    // Left of the title, above the content: the logo draws only inside its box.
    const juce::Rectangle<int> logoBox (24, 24, 111, 100);
    // The scan starts at 10 to stay clear of the frame, stops at 218 where the title begins and at
    // 130, above the settings window at 134. Any pixel that differs from the panel colour by more
    // than the tolerance counts as logo inside the box and as stray outside it.
    int logoPixels = 0, strayPixels = 0;
    for (int y = 10; y < 130; ++y)
        for (int x = 10; x < 218; ++x)
            if (! test::nearlySameColour (image.getPixelAt (x, y), GlobalStyleSheet::DarkGrey, 8))
                ++(logoBox.contains (x, y) ? logoPixels : strayPixels);

    // The box covers 111 x 100 = 11100 pixels, so 500 asks for a clearly drawn logo without fixing
    // its shape, while a single pixel outside already fails the next check.
    EXPECT_GT (logoPixels, 500);
    EXPECT_EQ (strayPixels, 0);
}

} // namespace

// The settings dialogue inside the standalone program: the audio and MIDI section on
// the standalone window's device host and the active MIDI channel. Needs an X display.
#include "guikit/GuikitTestSupport.h"
#include "SettingsTestSupport.h"
#include "app/StandaloneFilterWindow.h"
#include "editor/PluginSettingsDialogue.h"
#include "guikit/GlobalStyleSheet.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using test::noApplication;
using test::SilentProcessor;
using kelvane::gui::PluginSettingsDialogue;
using kelvane::gui::PluginSettingsWindow;

/** Makes this test process look like the standalone program: an application
    creator, the standalone wrapper and its window on the desktop. */
class Standalone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
    }

    // Runs even when SetUp skipped, in which case resetting the empty window does nothing. The
    // window goes first, so that it is torn down under the values the test set; the process-wide
    // values are then put back for later tests in the same process.
    void TearDown() override
    {
        window.reset();
        juce::JUCEApplicationBase::createInstance = savedCreator;
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = savedWrapper;
    }

    // Sets the three signs independently of one another. Without withWindow an existing window is
    // left alone, so a test that calls this repeatedly has to reset the window itself.
    void become (bool creator, bool standaloneWrapper, bool withWindow)
    {
        juce::JUCEApplicationBase::createInstance = creator ? &noApplication : nullptr;
        if (withWindow)
            window = std::make_unique<kelvane::StandaloneFilterWindow> (
                "Lumetra FM", juce::Colours::black, nullptr,
                [this] {
                    auto p = std::make_unique<SilentProcessor>();
                    // The raw pointer has to be taken before the move below empties p. The
                    // window's side owns the processor from then on.
                    processor = p.get();
                    return std::unique_ptr<juce::AudioProcessor> (std::move (p));
                });
        // The window's device host sets the standalone wrapper itself.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType =
            standaloneWrapper ? juce::AudioProcessor::wrapperType_Standalone : juce::AudioProcessor::wrapperType_VST3;
    }

    // Dereferences the window, so it is valid only after become() was called with withWindow true.
    kelvane::StandalonePluginHolder& host() { return *window->getPluginHolder(); }

    // Starts without any properties. A test that needs the channel box has to set
    // ActiveMidiChannel before it builds its settings window.
    std::shared_ptr<juce::ValueTree> tree = std::make_shared<juce::ValueTree> (UserSettings::TopLevelNode);
    std::unique_ptr<kelvane::StandaloneFilterWindow> window;
    juce::AudioProcessor* processor = nullptr;

private:
    // Both saved values are read while the fixture is constructed, before become() can change
    // them. GoogleTest constructs a new fixture for each test.
    juce::JUCEApplicationBase::CreateInstanceFunction savedCreator = juce::JUCEApplicationBase::createInstance;
    juce::AudioProcessor::WrapperType savedWrapper = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
};

TEST_F (Standalone, AudioSectionOnlyWhenAllThreeSignsAreThere)
{
    struct Case
    {
        bool creator, wrapper, window, expected;
    };

    // One case with all three signs, then three that each lack exactly one, so a section that
    // ignored any single sign would fail its case.
    for (auto c : { Case { true, true, true, true }, Case { false, true, true, false }, Case { true, false, true, false },
                    Case { true, true, false, false } })
    {
        // Message prints a bool as a word, so the last case is traced as "truetruefalse".
        SCOPED_TRACE (testing::Message() << c.creator << c.wrapper << c.window);
        become (c.creator, c.wrapper, c.window);
        {
            // Gone before the window: the selector must not outlive the device host.
            PluginSettingsWindow settings (tree, test::productRows(), processor);

            EXPECT_EQ (settings.getAudioSection() != nullptr, c.expected);
            if (c.expected)
            {
                // Compares addresses: the selector has to work on the host's own device manager,
                // not on another one with equal settings.
                EXPECT_EQ (&settings.getDeviceSelector()->deviceManager, &host().audioDeviceManager);
            }
        }
        // The last case asks for no window, and become() would otherwise leave it the one from the
        // case before.
        window.reset();
    }
}

TEST_F (Standalone, DialogueStaysSixHundredBySevenHundredAndScrolls)
{
    become (true, true, true);
    PluginSettingsDialogue dialogue (tree, test::productRows(), processor);

    ASSERT_NE (dialogue.getSettingsWindow().getAudioSection(), nullptr);
    EXPECT_TRUE (dialogue.isInStandalone());
    EXPECT_EQ (dialogue.getBounds().getWidth(), 600);
    EXPECT_EQ (dialogue.getBounds().getHeight(), 700);
    // With the five product rows, everything except the audio section takes 276 pixels, so the
    // total varies only with the section's height.
    EXPECT_EQ (dialogue.getSettingsWindow().getHeight(), 276 + dialogue.getSettingsWindow().getAudioSectionHeight());
    EXPECT_GT (dialogue.getSettingsWindow().getAudioSectionHeight(), 100);

    auto& viewport = dialogue.getViewport();
    EXPECT_EQ (viewport.getName(), "viewport");
    EXPECT_EQ (viewport.getViewedComponent(), &dialogue.getSettingsWindow());
    // Leaves 24 pixels at the left, right and bottom of the 600 by 700 dialogue: 24 + 552 = 576
    // and 134 + 542 = 676.
    EXPECT_EQ (viewport.getBounds(), juce::Rectangle<int> (24, 134, 552, 542));
    EXPECT_EQ (dialogue.getContentArea(), viewport.getBounds());
    // Tells whether the bar is allowed, not whether it is on screen now. The checks above only
    // guarantee content taller than 376 pixels, which could still fit in 542; the test with tall
    // content checks actual visibility.
    EXPECT_TRUE (viewport.isVerticalScrollBarShown());
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());
    EXPECT_EQ (dialogue.titleLabel.getText(), "Lumetra FM (Standalone) - v1.0.1");

    test::saveSnapshot (test::paintComponent (dialogue), "settings-dialogue-standalone");
}

TEST_F (Standalone, TallContentScrollsWithAnOrangeThumb)
{
    become (true, true, true);
    std::vector<kelvane::gui::PluginSettingsComponent::Setting> rows;
    // Four rounds of the five product rows give twenty, enough to exceed the viewport's height
    // whatever the audio section adds.
    for (int i = 0; i < 4; ++i)
        for (auto& row : test::productRows())
            rows.push_back (row);
    PluginSettingsDialogue dialogue (tree, rows, processor);
    auto& viewport = dialogue.getViewport();

    EXPECT_GT (dialogue.getSettingsWindow().getHeight(), viewport.getHeight());
    ASSERT_TRUE (viewport.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());

    const auto image = test::paintComponent (dialogue);
    test::saveSnapshot (image, "settings-dialogue-standalone-tall");
    // The bar's bounds are relative to the viewport, while the image shows the whole dialogue.
    // With the viewport at (24, 134), a bar starting at y = 0 begins in image row 134.
    const auto bar = viewport.getVerticalScrollBar().getBounds() + viewport.getPosition();
    int orange = 0;
    // Walks down the bar's centre column and adds one for each pixel close to the orange; the
    // tolerance allows for small differences in blending.
    for (int y = bar.getY(); y < bar.getBottom(); ++y)
        orange += test::nearlySameColour (image.getPixelAt (bar.getCentreX(), y), kelvane::gui::GlobalStyleSheet::Orange, 12);
    EXPECT_GT (orange, 20);
}

TEST_F (Standalone, SelectorGetsTheProcessorsChannelCounts)
{
    become (true, true, true);
    PluginSettingsWindow settings (tree, test::productRows(), processor);
    settings.setSize (552, 900);

    // The panel may be null, and then there is no input box to check.
    auto* panel = settings.getDeviceSelector()->getSettingsPanel();
    // No input bus: no input device box, whatever the device offers.
    if (panel != nullptr)
    {
        EXPECT_EQ (panel->getInputDeviceBox(), nullptr);
    }
}

TEST_F (Standalone, SectionLayoutMuteButtonAboveTheSelector)
{
    become (true, true, true);
    PluginSettingsWindow settings (tree, test::productRows(), processor);
    settings.setSize (552, 900);

    auto& section = *settings.getAudioSection();
    const auto k = section.selector.getItemHeight();
    ASSERT_EQ (section.showsFeedbackControls(), host().feedbackLoopPossible);

    // Whether these controls exist depends on the host, so their positions are checked only when
    // they are shown.
    if (section.showsFeedbackControls())
    {
        EXPECT_EQ (section.muteButton.getBounds(), juce::Rectangle<int> (193, 12, 331, 24));
        EXPECT_EQ (section.muteButton.getButtonText(), "Mute audio input");
        EXPECT_EQ (section.feedbackLabel.getText(), "Feedback Loop:");
        EXPECT_EQ (section.feedbackLabel.getRight(), 193);
        // One and a half items down, in integer arithmetic: an item height of 24 gives 24 + 12 =
        // 36, exactly the bottom of the mute button (12 + 24).
        EXPECT_EQ (section.selector.getY(), k + k / 2);
    }
    EXPECT_EQ (section.getHeight(), section.getRecommendedHeight());
    EXPECT_EQ (settings.settingsComponent.getY(), section.getBottom() + 24);
}

TEST_F (Standalone, MuteButtonFollowsTheHostsMuteValue)
{
    become (true, true, true);
    PluginSettingsWindow settings (tree, test::productRows(), processor);
    auto& mute = settings.getAudioSection()->muteButton;

    // The sequence contains a change in each direction, whatever state the button starts in. No
    // messages are pumped in between, so the button has to follow at once.
    for (bool state : { true, false, true })
    {
        host().muteInputValue = state;
        EXPECT_EQ (mute.getToggleState(), state);
    }
    // The opposite direction. The loop ended on true, so this is a real change that has to reach
    // the host's value.
    mute.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) host().muteInputValue.getValue());
}

TEST_F (Standalone, ChannelBoxFollowsTheSettingBothWays)
{
    become (true, true, true);
    tree->setProperty (UserSettings::ActiveMidiChannel, 3, nullptr);
    PluginSettingsWindow settings (tree, test::productRows(), processor);
    auto& box = *settings.getDeviceSelector()->channelBox;

    // Delivers pending messages first, to show that opening the window neither loses the stored
    // channel nor overwrites it.
    test::pumpMessages();
    EXPECT_EQ (box.getText(), "3");
    EXPECT_EQ ((int) tree->getProperty (UserSettings::ActiveMidiChannel), 3);

    tree->setProperty (UserSettings::ActiveMidiChannel, 16, nullptr);
    EXPECT_EQ (box.getText(), "16");

    ASSERT_TRUE (test::chooseItem (box, "ALL"));
    // The type is checked separately because a missing property or the text "ALL" would also
    // convert to 0 in the next line.
    EXPECT_TRUE (tree->getProperty (UserSettings::ActiveMidiChannel).isInt());
    EXPECT_EQ ((int) tree->getProperty (UserSettings::ActiveMidiChannel), 0);

    ASSERT_TRUE (test::chooseItem (box, "7"));
    EXPECT_EQ ((int) tree->getProperty (UserSettings::ActiveMidiChannel), 7);
}

TEST_F (Standalone, WithoutTheChannelSettingThereIsNoChannelBox)
{
    become (true, true, true);
    PluginSettingsWindow settings (tree, test::productRows(), processor);
    auto& selector = *settings.getDeviceSelector();

    EXPECT_EQ (selector.channelBox->getParentComponent(), nullptr);
    EXPECT_EQ (selector.getChannelLabel()->getParentComponent(), nullptr);

    selector.channelBox->setSelectedItemIndex (5, juce::sendNotificationSync);
    // Asks for the property's presence rather than its value, since an absent one would read as 0,
    // the same as "ALL". The detached box must not create the setting.
    EXPECT_FALSE (tree->hasProperty (UserSettings::ActiveMidiChannel));
}

} // namespace

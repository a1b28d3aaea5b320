#include "editor/KestroTestAudioProcessorEditor.h"

#include "editor/PluginSettingsDialogue.h"
#include "guikit/DesktopWindowHints.h"
#include "processor/KestroTestAudioProcessor.h"
#include "processor/UserSettings.h"

namespace
{
/** JUCE centres the window on the screen, which over a centred main window covers
    the settings button, the very button that closes it again. A window that would
    cover it moves down just below the button, or else up just above it, as far as
    the display's user area allows; it stays centred across. */
void keepClearOfSettingsButton (juce::Component& window, juce::Rectangle<int> button)
{
    auto bounds = window.getBounds();

    if (! bounds.intersects (button))
        return;

    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds);

    if (display == nullptr)
        return;

    const auto area = display->userArea;
    constexpr int gap = 8;

    if (button.getBottom() + gap + bounds.getHeight() <= area.getBottom())
        bounds.setY (button.getBottom() + gap);
    else if (button.getY() - gap - bounds.getHeight() >= area.getY())
        bounds.setY (button.getY() - gap - bounds.getHeight());
    else
        return; // no room either side: the display is too small for both

    window.setBounds (bounds);
}
} // namespace

void KestroTestAudioProcessorEditor::launchSettingsDialogue()
{
    // The settings button toggles the window the user sees. One that is open
    // but out of sight (minimised, or under the instrument's window) comes back
    // instead: hiding it would seem to do nothing.
    if (settingsWindow != nullptr && settingsWindow->isVisible())
    {
        if (kelvane::gui::isShownAbove (*settingsWindow, *this))
            settingsWindow->closeButtonPressed();
        else
            kelvane::gui::bringToFront (*settingsWindow);
        return;
    }

    std::vector<kelvane::gui::PluginSettingsComponent::Setting> rows {
        { { "100%", "110%", "120%", "130%", "140%", "150%" }, "Patch browser font scale", UserSettings::ZBRFontSize },
        { { "Off", "On" }, "Dark mode", UserSettings::DarkMode },
        { { "1", "2", "3", "4", "5", "6", "7", "48" }, "Pitch bend amount", UserSettings::PitchBendAmount },
        { { "Very Low", "Low", "Medium", "High", "Very High" }, "Velocity sensitivity", UserSettings::VelocitySensitivity },
        { { "Off", "On" }, "Allow tail-off on host transport stop", UserSettings::TailOffOnTransportStop }
    };

    // A copy of a ValueTree shares its data: the rows write into the processor's own tree.
    auto tree = std::make_shared<juce::ValueTree> (kestroProcessor.getUserSettings().getTree());
    auto dialogue = std::make_unique<kelvane::gui::PluginSettingsDialogue> (tree, std::move (rows), &kestroProcessor);

    juce::DialogWindow::LaunchOptions options;
    options.dialogBackgroundColour = dialogue->lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (dialogue.release());
    options.dialogTitle = TRANS ("Settings");
    options.escapeKeyTriggersCloseButton = true;
    // JUCE's own title bar, like the main window's: there may be no window manager to draw one.
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.componentToCentreAround = nullptr;

    if (settingsWindow != nullptr)
        settingsWindow->removeComponentListener (this);

    settingsWindow.reset (options.create());
    // Named for window lists, and kept above the instrument's window by a window
    // manager (the dialogue serves the instrument: MIDI learn wants clicks on it).
    kelvane::gui::publishWindowTitle (*settingsWindow);
    kelvane::gui::makeTransientFor (*settingsWindow, *this);

    if (settingsButtonAdapter != nullptr && settingsButtonAdapter->model != nullptr)
        if (auto* button = settingsButtonAdapter->model->getUI(); button != nullptr && button->isShowing())
            keepClearOfSettingsButton (*settingsWindow, button->getScreenBounds());

    settingsWindow->setVisible (true);
    settingsWindow->addComponentListener (this);
}

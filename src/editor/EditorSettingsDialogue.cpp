#include "editor/KestroTestAudioProcessorEditor.h"

#include "guikit/PluginSettingsDialogue.h"
#include "processor/KestroTestAudioProcessor.h"
#include "processor/UserSettings.h"

void KestroTestAudioProcessorEditor::launchSettingsDialogue()
{
    // The settings button toggles the window.
    if (settingsWindow != nullptr && settingsWindow->isVisible())
    {
        settingsWindow->closeButtonPressed();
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
    settingsWindow->setVisible (true);
    settingsWindow->addComponentListener (this);
}

/*
 * Dresses the standalone window in the application's own look-and-feel and keeps its frame colours
 * in step with the dark-mode setting. attachUserSettings listens to the settings tree and pushes
 * the current value through userSettingChanged, the same path later changes take.
 */
#include "app/PluginStandalone.h"

PluginStandalone::~PluginStandalone()
{
    // After shutdown the processor, and with it the settings, is already gone.
    if (auto* settings = userSettingsRef.get())
        settings->getTree().removeListener (this);
}

kelvane::StandaloneFilterWindow* PluginStandalone::createWindow()
{
    auto* window = kelvane::PluginStandalone::createWindow();
    window->setLookAndFeel (&lookAndFeel);
    return window;
}

void PluginStandalone::attachUserSettings (UserSettings& settings)
{
    // Leaves the old tree first, so only the newest settings drive the colours; the weak reference
    // reads null if the old settings are already deleted.
    if (auto* previous = userSettingsRef.get())
        previous->getTree().removeListener (this);

    userSettingsRef = &settings;
    settings.getTree().addListener (this);
    userSettingChanged (UserSettings::DarkMode, settings.getTree().getProperty (UserSettings::DarkMode, true));
}

void PluginStandalone::userSettingChanged (const juce::Identifier& setting, const juce::var& value)
{
    if (setting != UserSettings::DarkMode)
        return;

    const auto dark = (bool) value;
    const auto frame = dark ? Lumetra_LookAndFeel::darkGrey : Lumetra_LookAndFeel::offWhite;

    // Written in place and not re-applied, so no other colour changes.
    lookAndFeel.getCurrentColourScheme().setUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground, frame);
    lookAndFeel.windowBorderColour = frame;
    lookAndFeel.setColour (juce::DocumentWindow::textColourId, dark ? Lumetra_LookAndFeel::offWhite : Lumetra_LookAndFeel::darkGrey);

    // Null while createWindow is still running; the colours set above are then simply there for
    // the first paint.
    if (appWindow != nullptr)
        appWindow->repaint();
}

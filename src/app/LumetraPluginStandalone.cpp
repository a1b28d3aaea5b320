#include "app/LumetraPluginStandalone.h"

#include "editor/KestroTestAudioProcessorEditor.h"

#include <cstdlib>

namespace lumetra
{

PluginStandalone::~PluginStandalone()
{
    // After shutdown the processor, and with it the settings, is already gone.
    if (auto* settings = userSettingsRef.get())
        settings->getTree().removeListener (this);
}

namespace
{
/** bench/app.sh measures the program with notes held, and these machines have no
    MIDI device: LUMETRA_BENCH_NOTES=N plays N notes and holds them, as the
    processor's bench does (48, 51, 54, ... at velocity 100). They go out at least a
    second after the devices were seen open, once the device's first blocks have
    run: notes sent as the device started were sometimes lost. */
void holdBenchNotes (juce::Component::SafePointer<kelvane::StandaloneFilterWindow> window, int count, bool devicesSeenOpen)
{
    juce::Timer::callAfterDelay (1000, [window, count, devicesSeenOpen]
    {
        auto* host = window != nullptr ? window->getPluginHolder() : nullptr;

        if (host == nullptr)
            return;

        if (! devicesSeenOpen)
        {
            holdBenchNotes (window, count, host->areDevicesOpened());
            return;
        }

        for (int k = 0; k < count; ++k)
        {
            auto note = juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100);
            note.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
            host->processorPlayer.getMidiMessageCollector().addMessageToQueue (note);
        }
    });
}

void holdBenchNotes (kelvane::StandaloneFilterWindow& window)
{
    const char* text = std::getenv ("LUMETRA_BENCH_NOTES");
    const int count = text != nullptr ? juce::jlimit (0, 16, std::atoi (text)) : 0;

    if (count > 0)
        holdBenchNotes (juce::Component::SafePointer<kelvane::StandaloneFilterWindow> (&window), count, false);
}
} // namespace

kelvane::StandaloneFilterWindow* PluginStandalone::createWindow()
{
    // The reflection decodes while the patch loads and the face is built.
    KestroTestAudioProcessorEditor::prefetchArtwork();

    auto* window = kelvane::PluginStandalone::createWindow();
    window->setLookAndFeel (&lookAndFeel);
    holdBenchNotes (*window);
    return window;
}

void PluginStandalone::attachUserSettings (UserSettings& settings)
{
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

    if (appWindow != nullptr)
        appWindow->repaint();
}

} // namespace lumetra

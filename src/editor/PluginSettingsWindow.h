#pragma once

#include "editor/AudioMidiSettingsWindow.h"
#include "editor/PluginSettingsComponent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace kelvane::gui
{

/** The dialogue's content: the settings rows with the MIDI-learn controls and,
    inside the standalone program, the audio and MIDI section above them, whose
    channel box follows the active-MIDI-channel setting both ways. Message thread. */
class PluginSettingsWindow : public juce::Component
{
public:
    PluginSettingsWindow (std::shared_ptr<juce::ValueTree> settings,
                          std::vector<PluginSettingsComponent::Setting> rows, juce::AudioProcessor* processor);
    ~PluginSettingsWindow() override;

    void resized() override;
    void childBoundsChanged (juce::Component* child) override;

    /** The standalone program's device host: found only when an application is
        registered, the wrapper is the standalone one and a standalone window is on
        the desktop. Null otherwise. */
    static StandaloneDeviceHost* findStandaloneHost();

    int getRowHeight() const noexcept { return settingsComponent.rowHeight; }
    /** The audio section's height; 0 without one. */
    int getAudioSectionHeight() const noexcept { return audioSection != nullptr ? audioSection->getHeight() : 0; }
    AudioMidiSettingsWindow* getAudioSection() const noexcept { return audioSection.get(); }
    AudioDeviceSelectorComponent* getDeviceSelector() const noexcept
    {
        return audioSection != nullptr ? &audioSection->selector : nullptr;
    }

    /** Sends the confirmation and error boxes here instead of to the desktop. */
    void setPlatformServices (std::shared_ptr<PlatformServices> services);

    juce::AudioProcessor* processor = nullptr;
    PluginSettingsComponent settingsComponent;

private:
    bool resizing = false; // childBoundsChanged acts only while this is false
    std::unique_ptr<AudioMidiSettingsWindow> audioSection;
    std::shared_ptr<juce::ComboBox> channelBox;
    std::shared_ptr<juce::ValueTree> tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginSettingsWindow)
};

} // namespace kelvane::gui

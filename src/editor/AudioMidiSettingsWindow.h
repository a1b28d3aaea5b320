#pragma once

#include "editor/StandaloneDeviceHost.h"
#include "guikit/AudioDeviceSelectorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::gui
{

/** The standalone program's audio and MIDI section: the device selector on the
    device host's manager and, where the processor could feed its input back,
    "Mute audio input". Follows the active-MIDI-channel setting into the selector's
    channel box. Message thread. */
class AudioMidiSettingsWindow : public juce::Component, public juce::ValueTree::Listener
{
public:
    AudioMidiSettingsWindow (StandaloneDeviceHost& owner, juce::AudioDeviceManager& deviceManager,
                             int maxInputChannels, int maxOutputChannels);
    ~AudioMidiSettingsWindow() override = default;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void childBoundsChanged (juce::Component* child) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The selector's height, plus room for the mute button when it is shown. */
    int getRecommendedHeight() const;
    bool showsFeedbackControls() const noexcept { return feedbackLoopPossible; }

    AudioDeviceSelectorComponent selector;
    StandaloneDeviceHost* owner = nullptr;
    juce::Label feedbackLabel { "Feedback Loop:", "Feedback Loop:" };
    juce::ToggleButton muteButton { "Mute audio input" };

private:
    int getFeedbackRowsHeight() const;

    bool resizing = false;
    bool feedbackLoopPossible = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioMidiSettingsWindow)
};

} // namespace kelvane::gui

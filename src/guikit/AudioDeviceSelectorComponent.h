/*
    Adapted from JUCE 7.0.5's AudioDeviceSelectorComponent
    (modules/juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.h/.cpp).

   This file is part of the JUCE library.
   Copyright (c) 2022 - Raw Material Software Limited

   JUCE is an open source library subject to commercial or open-source
   licensing.

   By using JUCE, you agree to the terms of both the JUCE 7 End-User License
   Agreement and JUCE Privacy Policy.

   End User License Agreement: www.juce.com/juce-7-licence
   Privacy Policy: www.juce.com/juce-privacy-policy

   Or: You may also use this code under the terms of the GPL v3 (see
   www.gnu.org/licenses).

   JUCE IS PROVIDED "AS IS" WITHOUT ANY WARRANTY, AND ALL WARRANTIES, WHETHER
   EXPRESSED OR IMPLIED, INCLUDING MERCHANTABILITY AND FITNESS FOR PURPOSE, ARE
   DISCLAIMED.
*/
#pragma once

#include "guikit/AudioDeviceSettingsPanel.h"
#include "guikit/PlatformServices.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelvane::gui
{

/** The MIDI inputs, as juce::MidiInput::getAvailableDevices lists them. ALSA prints
    a line on stderr each time its sequencer cannot be opened, and the settings
    list asks every second: while the sequencer's device node is missing, only the
    first ask reaches ALSA, and later ones find no inputs without asking. Message thread. */
juce::Array<juce::MidiDeviceInfo> listMidiInputs();

/** The standalone program's audio and MIDI panel: device type, the device's
    settings, the MIDI inputs and the active MIDI channel ("ALL", "1" ... "16",
    a box shared with the owner, who wires it). The control column starts at half
    the width and is 45 % of it wide. Every choice goes straight to the device
    manager. Message thread. */
class AudioDeviceSelectorComponent : public juce::Component, public juce::ChangeListener, public juce::Timer
{
public:
    /** The MIDI inputs with tick boxes. */
    class MidiInputSelectorComponentListBox : public juce::ListBox, private juce::ListBoxModel
    {
    public:
        MidiInputSelectorComponentListBox (juce::AudioDeviceManager& dm, const juce::String& noItems);

        void updateDevices();
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;
        /** The outline and, for an empty list, its no-rows text. */
        void paintOverChildren (juce::Graphics& g) override;
        int getBestHeight (int preferredHeight);

        const juce::String& getNoItemsMessage() const noexcept { return noItemsMessage; }

    private:
        void flipEnablement (int row);
        int getTickX() const { return getRowHeight(); }

        juce::AudioDeviceManager& deviceManager;
        const juce::String noItemsMessage;
        juce::Array<juce::MidiDeviceInfo> items;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSelectorComponentListBox)
    };

    AudioDeviceSelectorComponent (juce::AudioDeviceManager& deviceManager, int minAudioInputChannels,
                                  int maxAudioInputChannels, int minAudioOutputChannels, int maxAudioOutputChannels,
                                  bool showMidiInputOptions, bool showMidiOutputSelector, bool showChannelsAsStereoPairs,
                                  bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSelectorComponent() override;

    void resized() override;
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    int getItemHeight() const noexcept { return itemHeight; }

    juce::ComboBox* getDeviceTypeBox() const noexcept { return deviceTypeDropDown.get(); }
    AudioDeviceSettingsPanel* getSettingsPanel() const noexcept;
    MidiInputSelectorComponentListBox* getMidiInputList() const noexcept { return midiInputsList.get(); }
    juce::Label* getChannelLabel() const noexcept { return channelLabel.get(); }

    /** Where error boxes go; the desktop's own by default. */
    void setPlatformServices (std::shared_ptr<PlatformServices> s) { services = std::move (s); }
    PlatformServices& getPlatformServices() const noexcept { return *services; }

    juce::AudioDeviceManager& deviceManager;
    /** The "Active MIDI channel" box; the owner keeps a second handle and sets its callback. */
    std::shared_ptr<juce::ComboBox> channelBox;

private:
    void updateDeviceType();
    void updateAllControls();

    std::unique_ptr<juce::Label> channelLabel;
    std::unique_ptr<juce::ComboBox> deviceTypeDropDown;
    std::unique_ptr<juce::Label> deviceTypeDropDownLabel;
    std::unique_ptr<juce::Component> audioDeviceSettingsComp;
    juce::String audioDeviceSettingsCompType;
    int itemHeight = 24;
    const int minOutputChannels, maxOutputChannels, minInputChannels, maxInputChannels;
    const bool showChannelsAsStereoPairs;
    const bool hideAdvancedOptionsWithButton;

    // This program offers no MIDI output choice, so JUCE's output box is left out.
    std::unique_ptr<MidiInputSelectorComponentListBox> midiInputsList;
    std::unique_ptr<juce::Label> midiInputsLabel;

    std::shared_ptr<PlatformServices> services = PlatformServices::makeDefault();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSelectorComponent)
};

} // namespace kelvane::gui

/*
    Adapted from JUCE 7.0.5's AudioDeviceSelectorComponent
    (modules/juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp):
    the selector: device type, its settings panel, MIDI inputs and channel.
    Changes: the control column at 50 % / 45 % of the width, the shared
    "Active MIDI channel" box, no Bluetooth button, no buffer size below 64,
    a 1 s refresh of the MIDI inputs, error boxes through the platform services.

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
#include "guikit/AudioDeviceSelectorComponent.h"

namespace kelvane::gui
{

juce::Array<juce::MidiDeviceInfo> listMidiInputs()
{
    // Where ALSA's default sequencer lives. Without it every ask fails the same
    // way, and the one line ALSA printed on the first ask says all there is.
    static bool askedWithoutSequencer = false;

    if (! juce::File ("/dev/snd/seq").exists())
    {
        if (askedWithoutSequencer)
            return {};

        askedWithoutSequencer = true;
    }

    return juce::MidiInput::getAvailableDevices();
}

juce::String getNoDeviceString()
{
    return "<< " + TRANS ("none") + " >>";
}

//==============================================================================
AudioDeviceSelectorComponent::AudioDeviceSelectorComponent (juce::AudioDeviceManager& dm, int minInputChannelsToUse,
                                                            int maxInputChannelsToUse, int minOutputChannelsToUse,
                                                            int maxOutputChannelsToUse, bool showMidiInputOptions,
                                                            bool /*showMidiOutputSelector*/,
                                                            bool showChannelsAsStereoPairsToUse,
                                                            bool hideAdvancedOptionsWithButtonToUse)
    : deviceManager (dm),
      minOutputChannels (minOutputChannelsToUse),
      maxOutputChannels (maxOutputChannelsToUse),
      minInputChannels (minInputChannelsToUse),
      maxInputChannels (maxInputChannelsToUse),
      showChannelsAsStereoPairs (showChannelsAsStereoPairsToUse),
      hideAdvancedOptionsWithButton (hideAdvancedOptionsWithButtonToUse)
{
    jassert (minOutputChannels >= 0 && minOutputChannels <= maxOutputChannels);
    jassert (minInputChannels >= 0 && minInputChannels <= maxInputChannels);

    const auto& types = deviceManager.getAvailableDeviceTypes();

    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();

        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);

        addAndMakeVisible (deviceTypeDropDown.get());
        deviceTypeDropDown->onChange = [this] { updateDeviceType(); };

        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio device type:"));
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeDropDownLabel->attachToComponent (deviceTypeDropDown.get(), true);
    }

    if (showMidiInputOptions)
    {
        midiInputsList = std::make_unique<MidiInputSelectorComponentListBox> (
            deviceManager, "(" + TRANS ("No MIDI inputs available") + ")");
        addAndMakeVisible (midiInputsList.get());

        midiInputsLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Active MIDI inputs:"));
        midiInputsLabel->setJustificationType (juce::Justification::topRight);
        midiInputsLabel->attachToComponent (midiInputsList.get(), true);
    }

    channelBox = std::make_shared<juce::ComboBox>();
    addAndMakeVisible (channelBox.get());
    channelBox->addItem ("ALL", 1);
    for (int channel = 1; channel <= 16; ++channel)
        channelBox->addItem (juce::String (channel), channel + 1);
    channelBox->setSelectedItemIndex (0, juce::dontSendNotification);

    channelLabel = std::make_unique<juce::Label> (juce::String(), "Active MIDI channel");
    channelLabel->setJustificationType (juce::Justification::centredRight);
    channelLabel->attachToComponent (channelBox.get(), true);

    deviceManager.addChangeListener (this);
    updateAllControls();
    // MIDI devices come and go without a change message from the manager.
    startTimer (1000);
}

AudioDeviceSelectorComponent::~AudioDeviceSelectorComponent()
{
    deviceManager.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

AudioDeviceSettingsPanel* AudioDeviceSelectorComponent::getSettingsPanel() const noexcept
{
    return dynamic_cast<AudioDeviceSettingsPanel*> (audioDeviceSettingsComp.get());
}

void AudioDeviceSelectorComponent::resized()
{
    juce::Rectangle<int> r (proportionOfWidth (AudioDeviceSettingsPanel::controlColumnStart), 15,
                            proportionOfWidth (AudioDeviceSettingsPanel::controlColumnWidth), 3000);
    auto space = itemHeight / 4;

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (r.removeFromTop (itemHeight));
        r.removeFromTop (space * 3);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (
            r.removeFromTop (audioDeviceSettingsComp->getHeight()).withX (0).withWidth (getWidth()));
        r.removeFromTop (space);
    }

    if (midiInputsList != nullptr)
    {
        midiInputsList->setRowHeight (juce::jmin (22, itemHeight));
        midiInputsList->setBounds (r.removeFromTop (midiInputsList->getBestHeight (
            juce::jmin (itemHeight * 8, getHeight() - r.getY() - space - itemHeight))));
        r.removeFromTop (space);
    }

    if (channelBox->isVisible())
        channelBox->setBounds (r.removeFromTop (itemHeight));

    r.removeFromTop (itemHeight);
    setSize (getWidth(), r.getY());
}

void AudioDeviceSelectorComponent::timerCallback()
{
    updateAllControls();
}

void AudioDeviceSelectorComponent::updateDeviceType()
{
    if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown->getSelectedId() - 1])
    {
        audioDeviceSettingsComp.reset();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        updateAllControls(); // the type may not actually have changed
    }
}

void AudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioDeviceSelectorComponent::updateAllControls()
{
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (deviceManager.getCurrentAudioDeviceType(), juce::dontSendNotification);

    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != deviceManager.getCurrentAudioDeviceType())
    {
        audioDeviceSettingsCompType = deviceManager.getCurrentAudioDeviceType();
        audioDeviceSettingsComp.reset();

        if (auto* type = deviceManager.getAvailableDeviceTypes()[deviceTypeDropDown == nullptr
                                                                      ? 0
                                                                      : deviceTypeDropDown->getSelectedId() - 1])
        {
            AudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            auto panel = std::make_unique<AudioDeviceSettingsPanel> (*type, details, hideAdvancedOptionsWithButton);
            addAndMakeVisible (panel.get());
            auto* sp = panel.get();
            audioDeviceSettingsComp = std::move (panel);
            sp->updateAllControls();
        }
    }

    if (midiInputsList != nullptr)
    {
        midiInputsList->updateDevices();
        midiInputsList->updateContent();
        midiInputsList->repaint();
    }

    resized();
}

} // namespace kelvane::gui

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

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelvane::gui
{

/** "<< none >>" (translated): the entry of a device box that closes the device. */
juce::String getNoDeviceString();

/** Draws a row text of the device lists: the list text colour of the component
    (dimmed when not enabled), font height 0.6 x the bounds' height, centred-left,
    no word wrap. */
void drawTextLayout (juce::Graphics& g, juce::Component& owner, juce::StringRef text,
                     const juce::Rectangle<int>& textBounds, bool enabled);

/** Shows the device manager's input level; polls it every 50 ms while showing. */
class SimpleDeviceManagerInputLevelMeter : public juce::Component, public juce::Timer
{
public:
    explicit SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    juce::AudioDeviceManager& manager;
    juce::AudioDeviceManager::LevelMeter::Ptr inputLevelGetter;
    float level = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleDeviceManagerInputLevelMeter)
};

/** What the settings panel and its channel lists share. */
struct AudioDeviceSetupDetails
{
    juce::AudioDeviceManager* manager = nullptr;
    int minNumInputChannels = 0, maxNumInputChannels = 0;
    int minNumOutputChannels = 0, maxNumOutputChannels = 0;
    bool useStereoPairs = false;
};

/** The controls of one device type: devices, channels, sample rate, buffer size
    (none below 64 samples) and the device's own panel. Lives inside an
    AudioDeviceSelectorComponent. Message thread. */
class AudioDeviceSettingsPanel : public juce::Component, private juce::ChangeListener
{
public:
    /** A list of the device's channels with tick boxes, single or in stereo pairs. */
    class ChannelSelectorListBox : public juce::ListBox, private juce::ListBoxModel
    {
    public:
        enum BoxType
        {
            audioInputType,
            audioOutputType
        };

        ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails, BoxType boxType,
                                const juce::String& noItemsText);

        void refresh();
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool) override;
        void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int row) override;
        /** The outline and, for an empty list, its no-rows text. */
        void paintOverChildren (juce::Graphics& g) override;
        int getBestHeight (int maxHeight);

        /** The row names as shown. */
        const juce::StringArray& getItems() const noexcept { return items; }

        /** Switches the row's channel (or pair) on or off within the minimum and maximum. */
        void flipEnablement (int row);

        /** "Out 1" and "Out 2" give "Out 1 + 2": the second name loses the prefix
            both share, cut back to a blank. */
        static juce::String getNameForChannelPair (const juce::String& name1, const juce::String& name2);

    private:
        static void flipBit (juce::BigInteger& chans, int index, int minNumber, int maxNumber);
        int getTickX() const { return getRowHeight(); }

        const AudioDeviceSetupDetails setup;
        const BoxType type;
        const juce::String noItemsMessage;
        juce::StringArray items;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorListBox)
    };

    /** The control column: it starts at half the width and is 45 % of it wide. */
    static constexpr float controlColumnStart = 0.5f;
    static constexpr float controlColumnWidth = 0.45f;
    /** No buffer size below this is offered. */
    static constexpr int smallestBufferSize = 64;

    AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, AudioDeviceSetupDetails& setupDetails,
                              bool hideAdvancedOptionsWithButton);
    ~AudioDeviceSettingsPanel() override;

    void resized() override;
    void updateAllControls();

    juce::ComboBox* getOutputDeviceBox() const noexcept { return outputDeviceDropDown.get(); }
    juce::ComboBox* getInputDeviceBox() const noexcept { return inputDeviceDropDown.get(); }
    juce::ComboBox* getSampleRateBox() const noexcept { return sampleRateDropDown.get(); }
    juce::ComboBox* getBufferSizeBox() const noexcept { return bufferSizeDropDown.get(); }
    ChannelSelectorListBox* getOutputChannelList() const noexcept { return outputChanList.get(); }
    ChannelSelectorListBox* getInputChannelList() const noexcept { return inputChanList.get(); }
    juce::TextButton* getControlPanelButton() const noexcept { return showUIButton.get(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate, bool updateBufferSize);
    bool showDeviceControlPanel();
    void toggleAdvancedSettings();
    void showDeviceUIPanel();
    void resetDevice();
    void showCorrectDeviceName (juce::ComboBox* box, bool isInput);
    void addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs);
    int getLowestY() const;
    void updateControlPanelButton();
    void updateResetButton();
    void updateOutputsComboBox();
    void updateInputsComboBox();
    void updateSampleRateComboBox (juce::AudioIODevice* currentDevice);
    void updateBufferSizeComboBox (juce::AudioIODevice* currentDevice);

    juce::AudioIODeviceType& type;
    const AudioDeviceSetupDetails setup;

    std::unique_ptr<juce::ComboBox> outputDeviceDropDown, inputDeviceDropDown, sampleRateDropDown, bufferSizeDropDown;
    std::unique_ptr<juce::Label> outputDeviceLabel, inputDeviceLabel, sampleRateLabel, bufferSizeLabel, inputChanLabel,
        outputChanLabel;
    std::unique_ptr<juce::TextButton> testButton;
    std::unique_ptr<juce::Component> inputLevelMeter;
    std::unique_ptr<juce::TextButton> showUIButton, showAdvancedSettingsButton, resetDeviceButton;
    std::unique_ptr<ChannelSelectorListBox> inputChanList, outputChanList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceSettingsPanel)
};

} // namespace kelvane::gui

/*
    Adapted from JUCE 7.0.5's AudioDeviceSelectorComponent
    (modules/juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp):
    the settings panel of one device type and its input level meter.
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
#include "guikit/AudioDeviceSettingsPanel.h"

#include "guikit/AudioDeviceSelectorComponent.h"

namespace kelvane::gui
{

//==============================================================================
SimpleDeviceManagerInputLevelMeter::SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m) : manager (m)
{
    // The getter is fetched after the timer starts, but timer callbacks run on the message thread
    // and so cannot arrive before this constructor has returned there.
    startTimerHz (20);
    inputLevelGetter = manager.getInputLevelGetter();
}

void SimpleDeviceManagerInputLevelMeter::timerCallback()
{
    if (isShowing())
    {
        auto newLevel = (float) inputLevelGetter->getCurrentLevel();

        // Small changes are not repainted, and level keeps the value last drawn: 0.500 to 0.504 is
        // skipped, but a slow drift still shows once it is more than 0.005 away from the drawn
        // level.
        if (std::abs (level - newLevel) > 0.005f)
        {
            level = newLevel;
            repaint();
        }
    }
    else
    {
        // While hidden the meter forgets its level, so after it is shown again the first reading
        // above 0.005 causes a repaint.
        level = 0;
    }
}

// Draws the cube root of the level: 0.125 shows as 0.5 and 0.001 as 0.1. For a level of 0 the
// logarithm is minus infinity and its exponential is 0 again, so silence needs no special case.
void SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // A skew makes low levels easier to see.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float) std::exp (std::log (level) / 3.0));
}

//==============================================================================
AudioDeviceSettingsPanel::AudioDeviceSettingsPanel (juce::AudioIODeviceType& t, AudioDeviceSetupDetails& setupDetails,
                                                    bool hideAdvancedOptionsWithButton)
    : type (t), setup (setupDetails)
{
    if (hideAdvancedOptionsWithButton)
    {
        showAdvancedSettingsButton = std::make_unique<juce::TextButton> (TRANS ("Show advanced settings..."));
        addAndMakeVisible (showAdvancedSettingsButton.get());
        // A click flips the toggle state before onClick runs, so toggleAdvancedSettings and
        // resized read the new state.
        showAdvancedSettingsButton->setClickingTogglesState (true);
        showAdvancedSettingsButton->onClick = [this] { toggleAdvancedSettings(); };
    }

    // The device names and indices that fill the combo boxes come from a scan, so one has to run
    // before the first updateAllControls.
    type.scanForDevices();

    setup.manager->addChangeListener (this);
}

AudioDeviceSettingsPanel::~AudioDeviceSettingsPanel()
{
    setup.manager->removeChangeListener (this);
}

// Stacks the controls from top to bottom by cutting rows off one column, skipping those that do
// not exist. The row height comes from the enclosing selector, so without that parent nothing is
// laid out. The selector also calls this directly, to learn the panel's height before it places
// the panel.
void AudioDeviceSettingsPanel::resized()
{
    auto* parent = findParentComponentOfClass<AudioDeviceSelectorComponent>();

    if (parent == nullptr)
        return;

    // The 3000 is only a strip tall enough to cut from; what counts at the end is how far its top
    // has moved down. In a panel 400 wide the column starts at 200 and is 180 wide.
    juce::Rectangle<int> r (proportionOfWidth (controlColumnStart), 0, proportionOfWidth (controlColumnWidth), 3000);

    const int maxListBoxHeight = 100;
    const int h = parent->getItemHeight();
    // With the selector's item height of 24 the gap is 6 pixels.
    const int space = h / 4;

    if (outputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);

        if (testButton != nullptr)
        {
            testButton->changeWidthToFitText (h);
            // The button is as wide as its text needs but no wider than the column; the device box
            // gets what is left of the row after a gap.
            testButton->setBounds (row.removeFromRight (juce::jmin (testButton->getWidth(), r.getWidth())));
            row.removeFromRight (space);
        }

        outputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    if (inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);

        // The meter takes the test button's width, so both device boxes end at the same x. That
        // width was set in the output row above, so the output row has to be laid out first.
        // Without a test button the meter gets a sixth of the row.
        inputLevelMeter->setBounds (
            row.removeFromRight (testButton != nullptr ? testButton->getWidth() : row.getWidth() / 6));
        row.removeFromRight (space);
        inputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    if (outputChanList != nullptr)
    {
        outputChanList->setRowHeight (juce::jmin (22, h));
        outputChanList->setBounds (r.removeFromTop (outputChanList->getBestHeight (maxListBoxHeight)));
        // An attached label follows its component when that moves, so this has to come after the
        // list's setBounds. It makes the label one row high at the middle of the list: for a list
        // from y 60 to 160 and h 24 the label spans 98 to 122.
        outputChanLabel->setBounds (0, outputChanList->getBounds().getCentreY() - h / 2, r.getX(), h);
        r.removeFromTop (space);
    }

    if (inputChanList != nullptr)
    {
        inputChanList->setRowHeight (juce::jmin (22, h));
        inputChanList->setBounds (r.removeFromTop (inputChanList->getBestHeight (maxListBoxHeight)));
        // Same placement as for the output label, again after the list has its bounds.
        inputChanLabel->setBounds (0, inputChanList->getBounds().getCentreY() - h / 2, r.getX(), h);
        r.removeFromTop (space);
    }

    r.removeFromTop (space * 2);

    // The button gets a row only when both boxes it shows and hides exist.
    if (showAdvancedSettingsButton != nullptr && sampleRateDropDown != nullptr && bufferSizeDropDown != nullptr)
    {
        showAdvancedSettingsButton->setBounds (r.removeFromTop (h));
        r.removeFromTop (space);
        // Called without a height, this keeps the button's present one, so the bounds must be set
        // first. Only the width shrinks from the full column to the text.
        showAdvancedSettingsButton->changeWidthToFitText();
    }

    // Without the button there is nothing to unfold, so the advanced controls are shown
    // permanently.
    auto advancedSettingsVisible = showAdvancedSettingsButton == nullptr || showAdvancedSettingsButton->getToggleState();

    for (auto* box : { sampleRateDropDown.get(), bufferSizeDropDown.get() })
    {
        if (box == nullptr)
            continue;

        // The attached label follows its box's visibility, so it needs no call of its own. A
        // hidden box takes no row, and the controls below move up.
        box->setVisible (advancedSettingsVisible);

        if (advancedSettingsVisible)
        {
            box->setBounds (r.removeFromTop (h));
            r.removeFromTop (space);
        }
    }

    r.removeFromTop (space);

    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        auto buttons = r.removeFromTop (h);

        if (showUIButton != nullptr)
        {
            showUIButton->setVisible (advancedSettingsVisible);
            showUIButton->changeWidthToFitText (h);
            showUIButton->setBounds (buttons.removeFromLeft (showUIButton->getWidth()));
            buttons.removeFromLeft (space);
        }

        if (resetDeviceButton != nullptr)
        {
            resetDeviceButton->setVisible (advancedSettingsVisible);
            resetDeviceButton->changeWidthToFitText (h);
            resetDeviceButton->setBounds (buttons.removeFromLeft (resetDeviceButton->getWidth()));
        }

        r.removeFromTop (space);
    }

    // The height becomes the space used. A changed size calls resized once more, but the rows
    // depend on the width and not on the height, so the second pass arrives at the same height and
    // the recursion ends.
    setSize (getWidth(), r.getY());
}

// Applies one user choice to the device manager. The flags are tested in order and the first match
// wins: a device change, then the sample rate, then the buffer size. The config starts as a copy
// of the current setup, so settings that were not chosen keep their values.
void AudioDeviceSettingsPanel::updateConfig (bool updateOutputDevice, bool updateInputDevice, bool updateSampleRate,
                                             bool updateBufferSize)
{
    auto config = setup.manager->getAudioDeviceSetup();
    juce::String error;

    if (updateOutputDevice || updateInputDevice)
    {
        // Both device boxes are read whichever one changed. The "none" entry has the id -1, and an
        // empty name stands for no device, so its visible text must not be used as a name.
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName = outputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                                : outputDeviceDropDown->getText();

        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName = inputDeviceDropDown->getSelectedId() < 0 ? juce::String()
                                                                              : inputDeviceDropDown->getText();

        // A type with one device for both directions has no input box; the device picked in the
        // output box serves as the input too.
        if (! type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // The channel selection belonged to the previous device and may not fit the new one, so
        // the manager is told to pick the default channels for the direction that changed.
        if (updateInputDevice)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        // The true marks this as the user's own choice rather than an automatic fallback. The
        // result is empty on success, otherwise it is the text for the error box below.
        error = setup.manager->setAudioDeviceSetup (config, true);

        // The boxes go back to what is really open, which after a failure may differ from what was
        // picked.
        showCorrectDeviceName (inputDeviceDropDown.get(), true);
        showCorrectDeviceName (outputDeviceDropDown.get(), false);

        updateControlPanelButton();
        resized();
    }
    else if (updateSampleRate)
    {
        // The item ids are the rates themselves, so picking "44100 Hz" gives 44100. An id of 0
        // means that no listed item is selected, and the setup is left alone.
        if (sampleRateDropDown->getSelectedId() > 0)
        {
            config.sampleRate = sampleRateDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }
    else if (updateBufferSize)
    {
        // Here the id is the buffer size in samples; 0 again means no listed item.
        if (bufferSizeDropDown->getSelectedId() > 0)
        {
            config.bufferSize = bufferSizeDropDown->getSelectedId();
            error = setup.manager->setAudioDeviceSetup (config, true);
        }
    }

    // The message goes through the selector's platform services, so a panel outside a selector
    // shows no box.
    if (error.isNotEmpty())
        if (auto* parent = findParentComponentOfClass<AudioDeviceSelectorComponent>())
            parent->getPlatformServices().showMessageBoxAsync (
                juce::MessageBoxOptions()
                    .withIconType (juce::MessageBoxIconType::WarningIcon)
                    .withTitle (TRANS ("Error when trying to open audio device!"))
                    .withMessage (error)
                    .withButton (TRANS ("OK")),
                nullptr);
}

// Returns true when the device asks to be closed and reopened after its panel was shown, and false
// when no device is open.
bool AudioDeviceSettingsPanel::showDeviceControlPanel()
{
    if (auto* device = setup.manager->getCurrentAudioDevice())
    {
        // An empty modal component keeps the program's other windows from taking input while the
        // device's panel is open. It lives on the stack, so the modal state ends when this method
        // returns.
        juce::Component modalWindow;
        modalWindow.setOpaque (true);
        modalWindow.addToDesktop (0);
        modalWindow.enterModalState();

        return device->showControlPanel();
    }

    return false;
}

void AudioDeviceSettingsPanel::toggleAdvancedSettings()
{
    // The caption names what the next click does: with the toggle on it reads "Hide advanced
    // settings...". The layout that follows both moves the boxes and fits the button to its new
    // text.
    showAdvancedSettingsButton->setButtonText ((showAdvancedSettingsButton->getToggleState() ? "Hide " : "Show ")
                                               + juce::String ("advanced settings..."));
    resized();
}

void AudioDeviceSettingsPanel::showDeviceUIPanel()
{
    if (showDeviceControlPanel())
    {
        // The device is reopened so that changes made in its panel take effect. The program's
        // window is then raised, since the device's panel may have been in front of it.
        setup.manager->closeAudioDevice();
        setup.manager->restartLastAudioDevice();
        getTopLevelComponent()->toFront (true);
    }
}

// Brings every control in line with the manager's present state. It runs once when the selector
// has created the panel and again on each change message, so each step must cope with controls
// that already exist as well as with missing ones.
void AudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();

    updateControlPanelButton();
    updateResetButton();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        // A channel list appears only when there is something to choose. With a minimum of 2, a
        // device with 2 outputs gets no list, because both must stay on, while one with 8 outputs
        // does.
        if (setup.maxNumOutputChannels > 0
            && setup.minNumOutputChannels < currentDevice->getOutputChannelNames().size())
        {
            if (outputChanList == nullptr)
            {
                outputChanList = std::make_unique<ChannelSelectorListBox> (
                    setup, ChannelSelectorListBox::audioOutputType, TRANS ("(no audio output channels found)"));
                addAndMakeVisible (outputChanList.get());
                outputChanLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Active output channels:"));
                outputChanLabel->setJustificationType (juce::Justification::centredRight);
                outputChanLabel->attachToComponent (outputChanList.get(), true);
            }

            // Also needed for a list that already existed, as the open device may have changed
            // since it was built.
            outputChanList->refresh();
        }
        else
        {
            outputChanLabel.reset();
            outputChanList.reset();
        }

        // The same rule as for outputs: inputs must be wanted, and the device must have more of
        // them than the minimum.
        if (setup.maxNumInputChannels > 0 && setup.minNumInputChannels < currentDevice->getInputChannelNames().size())
        {
            if (inputChanList == nullptr)
            {
                inputChanList = std::make_unique<ChannelSelectorListBox> (
                    setup, ChannelSelectorListBox::audioInputType, TRANS ("(no audio input channels found)"));
                addAndMakeVisible (inputChanList.get());
                inputChanLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Active input channels:"));
                inputChanLabel->setJustificationType (juce::Justification::centredRight);
                inputChanLabel->attachToComponent (inputChanList.get(), true);
            }

            inputChanList->refresh();
        }
        else
        {
            inputChanLabel.reset();
            inputChanList.reset();
        }

        // Rates and buffer sizes are asked of the open device, so these two boxes exist only while
        // there is one.
        updateSampleRateComboBox (currentDevice);
        updateBufferSizeComboBox (currentDevice);
    }
    else
    {
        // With no open device there are no channels, rates or sizes to list. The device boxes
        // stay, set to their "none" entry, so that the user can still pick a device.
        inputChanLabel.reset();
        outputChanLabel.reset();
        sampleRateLabel.reset();
        bufferSizeLabel.reset();

        inputChanList.reset();
        outputChanList.reset();
        sampleRateDropDown.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);

        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    // Sent after the controls are built, so that the new ones are told about the look and feel
    // too.
    sendLookAndFeelChange();
    resized();
    setSize (getWidth(), getLowestY() + 4);
}

// Change messages arrive asynchronously, so a setup applied by updateConfig is followed later by a
// full refresh that shows the rate and buffer size the device really took.
void AudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

void AudioDeviceSettingsPanel::resetDevice()
{
    // The manager reopens the last device only when none is open, so the close has to come first.
    setup.manager->closeAudioDevice();
    setup.manager->restartLastAudioDevice();
}

// Selects the open device in a box, or "none" when this type does not list it. A null box is
// accepted, so callers need not check whether it exists.
void AudioDeviceSettingsPanel::showCorrectDeviceName (juce::ComboBox* box, bool isInput)
{
    if (box == nullptr)
        return;

    auto* currentDevice = setup.manager->getCurrentAudioDevice();
    auto index = type.getIndexOfDevice (currentDevice, isInput);

    // Item ids start at 1, because 0 means "nothing selected" in a ComboBox: index 2 becomes id 3,
    // while -1 stays -1, the "none" entry. Sending no notification keeps this from calling
    // updateConfig as if the user had chosen.
    box->setSelectedId (index < 0 ? index : index + 1, juce::dontSendNotification);

    // The test tone needs an open output device, so the button follows the output box only.
    if (testButton != nullptr && ! isInput)
        testButton->setEnabled (index >= 0);
}

// Refills a box with the type's device names: two devices get the ids 1 and 2, and "none" gets -1.
// It leaves "none" selected, so callers follow it with showCorrectDeviceName.
void AudioDeviceSettingsPanel::addNamesToDeviceBox (juce::ComboBox& combo, bool isInputs)
{
    const juce::StringArray devs (type.getDeviceNames (isInputs));

    combo.clear (juce::dontSendNotification);

    for (int i = 0; i < devs.size(); ++i)
        combo.addItem (devs[i], i + 1);

    combo.addItem (getNoDeviceString(), -1);
    combo.setSelectedId (-1, juce::dontSendNotification);
}

// The bottom edge of the lowest child, or 0 without children.
int AudioDeviceSettingsPanel::getLowestY() const
{
    int y = 0;

    for (auto* c : getChildren())
        y = juce::jmax (y, c->getBottom());

    return y;
}

void AudioDeviceSettingsPanel::updateControlPanelButton()
{
    auto* currentDevice = setup.manager->getCurrentAudioDevice();
    // The button is dropped and built anew on each call, so after a device change it is there only
    // if the present device has a control panel.
    showUIButton.reset();

    if (currentDevice != nullptr && currentDevice->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> (TRANS ("Control Panel"),
                                                           TRANS ("Opens the device's own control panel"));
        addAndMakeVisible (showUIButton.get());
        showUIButton->onClick = [this] { showDeviceUIPanel(); };
    }

    // Needed in both cases, as the row of buttons may have appeared or gone.
    resized();
}

void AudioDeviceSettingsPanel::updateResetButton()
{
    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        if (currentDevice->hasControlPanel())
        {
            // Unlike the control panel button, an existing reset button is kept, and a new layout
            // is needed only when one is made.
            if (resetDeviceButton == nullptr)
            {
                resetDeviceButton = std::make_unique<juce::TextButton> (
                    TRANS ("Reset Device"),
                    TRANS ("Resets the audio interface - sometimes needed after changing a device's properties in its "
                           "custom control panel"));
                addAndMakeVisible (resetDeviceButton.get());
                resetDeviceButton->onClick = [this] { resetDevice(); };
                resized();
            }

            return;
        }
    }

    // Reached when no device is open or the open one has no control panel.
    resetDeviceButton.reset();
}

void AudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A type with one device for both directions needs this box even when no outputs are wanted,
    // since it is then the only place to choose the device. Its label reads "Device:" in that
    // case.
    if (setup.maxNumOutputChannels > 0 || ! type.hasSeparateInputsAndOutputs())
    {
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->onChange = [this] { updateConfig (true, false, false, false); };

            addAndMakeVisible (outputDeviceDropDown.get());

            outputDeviceLabel = std::make_unique<juce::Label> (
                juce::String(), type.hasSeparateInputsAndOutputs() ? TRANS ("Output:") : TRANS ("Device:"));
            outputDeviceLabel->attachToComponent (outputDeviceDropDown.get(), true);

            // The test button depends on outputs being wanted, so the box can exist without it;
            // other methods check it for null.
            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton> (TRANS ("Test"), TRANS ("Plays a test tone"));
                addAndMakeVisible (testButton.get());
                testButton->onClick = [this] { setup.manager->playTestSound(); };
            }
        }

        // Runs for an existing box as well, so the names follow the type's current list.
        addNamesToDeviceBox (*outputDeviceDropDown, false);
    }

    showCorrectDeviceName (outputDeviceDropDown.get(), false);
}

void AudioDeviceSettingsPanel::updateInputsComboBox()
{
    // For a type with one device for both directions the output box already makes the choice, so
    // there is neither an input box nor a level meter.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->onChange = [this] { updateConfig (false, true, false, false); };
            addAndMakeVisible (inputDeviceDropDown.get());

            inputDeviceLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Input:"));
            inputDeviceLabel->attachToComponent (inputDeviceDropDown.get(), true);

            // Made together with the input box, which is why resized uses the meter after checking
            // only the box.
            inputLevelMeter = std::make_unique<SimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (inputLevelMeter.get());
        }

        addNamesToDeviceBox (*inputDeviceDropDown, true);
    }

    showCorrectDeviceName (inputDeviceDropDown.get(), true);
}

void AudioDeviceSettingsPanel::updateSampleRateComboBox (juce::AudioIODevice* currentDevice)
{
    if (sampleRateDropDown == nullptr)
    {
        sampleRateDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (sampleRateDropDown.get());

        sampleRateLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Sample rate:"));
        sampleRateLabel->attachToComponent (sampleRateDropDown.get(), true);
    }
    else
    {
        sampleRateDropDown->clear();
        sampleRateDropDown->onChange = nullptr;
    }

    const auto getFrequencyString = [] (int rate) { return juce::String (rate) + " Hz"; };

    for (auto rate : currentDevice->getAvailableSampleRates())
    {
        // The whole-number rate serves as the item id, which updateConfig reads back as the rate:
        // 48000.0 becomes "48000 Hz" with the id 48000.
        const auto intRate = juce::roundToInt (rate);
        sampleRateDropDown->addItem (getFrequencyString (intRate), intRate);
    }

    const auto intRate = juce::roundToInt (currentDevice->getCurrentSampleRate());
    // Set by text, so a current rate missing from the list is still shown; it then has no item id,
    // and updateConfig ignores it.
    sampleRateDropDown->setText (getFrequencyString (intRate), juce::dontSendNotification);

    sampleRateDropDown->onChange = [this] { updateConfig (false, false, true, false); };
}

void AudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* currentDevice)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (bufferSizeDropDown.get());

        bufferSizeLabel = std::make_unique<juce::Label> (juce::String(), TRANS ("Audio buffer size:"));
        bufferSizeLabel->attachToComponent (bufferSizeDropDown.get(), true);
    }
    else
    {
        bufferSizeDropDown->clear();
        bufferSizeDropDown->onChange = nullptr;
    }

    auto currentRate = currentDevice->getCurrentSampleRate();

    // Some rate is needed as the divisor for the milliseconds below; the fallback affects the item
    // texts only and not the device.
    if (currentRate == 0)
        currentRate = 48000.0;

    // At 48000 Hz a size of 512 reads "512 samples (10.7 ms)", since 512 * 1000 / 48000 is 10.67.
    // The size itself is the id that updateConfig reads back.
    for (auto bs : currentDevice->getAvailableBufferSizes())
        if (bs >= smallestBufferSize)
            bufferSizeDropDown->addItem (juce::String (bs) + " samples (" + juce::String (bs * 1000.0 / currentRate, 1)
                                             + " ms)",
                                         bs);

    // A current size that was left out of the list has no matching item, and the box shows no
    // text.
    bufferSizeDropDown->setSelectedId (currentDevice->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { updateConfig (false, false, false, true); };
}

} // namespace kelvane::gui

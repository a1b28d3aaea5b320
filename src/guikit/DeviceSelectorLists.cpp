/*
    Adapted from JUCE 7.0.5's AudioDeviceSelectorComponent
    (modules/juce_audio_utils/gui/juce_AudioDeviceSelectorComponent.cpp):
    the lists: MIDI inputs and audio channels, with tick boxes.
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

// Lets the user switch MIDI inputs and audio channels on and off in two tick-box lists, each of
// which is its own list model. The lists store only what names their rows; whether a row is ticked
// is read from the device manager on each paint, so the manager holds the one true state. A click
// left of the tick edge, a double click and the return key all end in flipEnablement, which writes
// to the manager. The stored rows are snapshots, so updateDevices or refresh has to run when the
// devices change. Both lists draw their row text through the function below.
void drawTextLayout (juce::Graphics& g, juce::Component& owner, juce::StringRef text,
                     const juce::Rectangle<int>& textBounds, bool enabled)
{
    // The colour is looked up through the parents if the owner sets none. Dimming multiplies the
    // alpha, so a colour that is already translucent stays in proportion.
    const auto textColour = owner.findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (enabled ? 1.0f : 0.6f);

    juce::AttributedString attributedString { text };
    attributedString.setColour (textColour);
    // The font follows the row: a height of 22 gives 13.2.
    attributedString.setFont ((float) textBounds.getHeight() * 0.6f);
    attributedString.setJustification (juce::Justification::centredLeft);
    attributedString.setWordWrap (juce::AttributedString::WordWrap::none);

    juce::TextLayout textLayout;
    textLayout.createLayout (attributedString, (float) textBounds.getWidth(), (float) textBounds.getHeight());
    textLayout.draw (g, textBounds.toFloat());
}

//==============================================================================
AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::MidiInputSelectorComponentListBox (
    juce::AudioDeviceManager& dm, const juce::String& noItems)
    : juce::ListBox ({}, nullptr), deviceManager (dm), noItemsMessage (noItems)
{
    // The rows are loaded before the model is set, so the list finds them when it first asks for
    // their number.
    updateDevices();
    setModel (this);
    setOutlineThickness (1);
}

void AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::updateDevices()
{
    // Replaces the stored rows only. Unlike the channel list's refresh, it neither updates the
    // list's content nor repaints, which is left to the caller.
    items = listMidiInputs();
}

int AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::getNumRows()
{
    return items.size();
}

void AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::paintListBoxItem (int row, juce::Graphics& g,
                                                                                        int width, int height,
                                                                                        bool rowIsSelected)
{
    // The list may still paint a row that the items no longer have, until it has taken up the new
    // row count.
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    auto item = items[row];
    // Asked by identifier, not by name, so two devices with the same name keep separate ticks.
    bool enabled = deviceManager.isMidiInputDeviceEnabled (item.identifier);

    auto x = getTickX();
    // The box is three quarters of the row height, centred vertically, and ends at the tick edge;
    // the text starts 5 pixels to its right.
    auto tickW = (float) height * 0.75f;

    getLookAndFeel().drawTickBox (g, *this, (float) x - tickW, ((float) height - tickW) * 0.5f, tickW, tickW, enabled,
                                  true, true, false);

    drawTextLayout (g, *this, item.name, { x + 5, 0, width - x - 5, height }, enabled);
}

void AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::listBoxItemClicked (int row,
                                                                                          const juce::MouseEvent& e)
{
    selectRow (row);

    // The same edge as in painting: a click on the box switches the device, a click on the text
    // only selects the row.
    if (e.x < getTickX())
        flipEnablement (row);
}

void AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::listBoxItemDoubleClicked (int row,
                                                                                                const juce::MouseEvent&)
{
    flipEnablement (row);
}

void AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

// Over the children: the list's viewport is opaque and would hide text painted below it.
void AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::paintOverChildren (juce::Graphics& g)
{
    // The base class draws the outline here, so it has to be called even when there are rows.
    juce::ListBox::paintOverChildren (g);

    if (items.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (0.5f * (float) getRowHeight());
        // Centred in the upper half of the list, not in the whole of it.
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

int AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::getBestHeight (int preferredHeight)
{
    auto extra = getOutlineThickness() * 2;

    // Room for two rows wins over the preferred height. With rows of 22 and an outline of 1, five
    // rows and a preferred 100 give min(112, 100) = 100, while an empty list gives 46.
    return juce::jmax (getRowHeight() * 2 + extra, juce::jmin (getRowHeight() * getNumRows() + extra, preferredHeight));
}

void AudioDeviceSelectorComponent::MidiInputSelectorComponentListBox::flipEnablement (int row)
{
    // Guards against a row that is no longer in the list.
    if (juce::isPositiveAndBelow (row, items.size()))
    {
        auto identifier = items[row].identifier;
        deviceManager.setMidiInputDeviceEnabled (identifier, ! deviceManager.isMidiInputDeviceEnabled (identifier));
    }
}

//==============================================================================
AudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const AudioDeviceSetupDetails& setupDetails,
                                                                          BoxType boxType,
                                                                          const juce::String& noItemsText)
    : juce::ListBox ({}, nullptr), setup (setupDetails), type (boxType), noItemsMessage (noItemsText)
{
    // Reads setup and type, which are initialised before this body runs. The model is still null
    // here; setModel then makes the rows known to the list.
    refresh();
    setModel (this);
    setOutlineThickness (1);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::refresh()
{
    // Cleared first, so that without a current device the list stays empty and shows its message.
    items.clear();

    if (auto* currentDevice = setup.manager->getCurrentAudioDevice())
    {
        items = type == audioInputType ? currentDevice->getInputChannelNames() : currentDevice->getOutputChannelNames();

        if (setup.useStereoPairs)
        {
            juce::StringArray pairs;

            // One row per two channels; an odd last channel gets a row of its own. Five channels
            // give rows for 0 + 1, 2 + 3 and 4.
            for (int i = 0; i < items.size(); i += 2)
            {
                auto& name = items[i];

                if (i + 1 >= items.size())
                    pairs.add (name.trim());
                else
                    pairs.add (getNameForChannelPair (name, items[i + 1]));
            }

            items = pairs;
        }
    }

    // updateContent takes up a new row count; the repaint is needed as well, since names and ticks
    // can change while the count stays the same.
    updateContent();
    repaint();
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRows()
{
    return items.size();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width,
                                                                         int height, bool)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    g.fillAll (findColour (juce::ListBox::backgroundColourId));

    auto item = items[row];
    auto config = setup.manager->getAudioDeviceSetup();
    // A reference into the local config, which therefore has to live until the tick is read.
    const auto& channels = type == audioInputType ? config.inputChannels : config.outputChannels;
    // A pair shows as on if either channel is: row 1 stands for channels 2 and 3. Bits beyond the
    // highest one set read as off, so the missing partner of an odd last channel does no harm.
    const bool enabled = setup.useStereoPairs ? (channels[row * 2] || channels[row * 2 + 1]) : channels[row];

    auto x = getTickX();
    // The tick edge equals the row height: at 22 the box is 16.5 wide, spans 5.5 to 22, and the
    // text starts at 27.
    auto tickW = (float) height * 0.75f;

    getLookAndFeel().drawTickBox (g, *this, (float) x - tickW, ((float) height - tickW) * 0.5f, tickW, tickW, enabled,
                                  true, true, false);

    drawTextLayout (g, *this, item, { x + 5, 0, width - x - 5, height }, enabled);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    selectRow (row);

    if (e.x < getTickX())
        flipEnablement (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    flipEnablement (row);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    flipEnablement (row);
}

// Over the children: the list's viewport is opaque and would hide text painted below it.
void AudioDeviceSettingsPanel::ChannelSelectorListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);

    if (items.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (0.5f * (float) getRowHeight());
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

int AudioDeviceSettingsPanel::ChannelSelectorListBox::getBestHeight (int maxHeight)
{
    // Gives whole rows, at least two, plus the outline. With rows of 22 and an outline of 1, a
    // maxHeight of 100 allows 100 / 22 = 4 rows: eight channels give 90, one channel gives 46.
    return getRowHeight() * juce::jlimit (2, juce::jmax (2, maxHeight / getRowHeight()), getNumRows())
           + getOutlineThickness() * 2;
}

juce::String AudioDeviceSettingsPanel::ChannelSelectorListBox::getNameForChannelPair (const juce::String& name1,
                                                                                     const juce::String& name2)
{
    juce::String commonBit;

    // The last match is the longest shared prefix, ignoring case. It stops one character short of
    // name1, so some of the name is left over even when both are equal.
    for (int j = 0; j < name1.length(); ++j)
        if (name1.substring (0, j).equalsIgnoreCase (name2.substring (0, j)))
            commonBit = name1.substring (0, j);

    // Split only at a blank: "input 11" + "input 12" must not become "input 11 + 2".
    while (commonBit.isNotEmpty() && ! juce::CharacterFunctions::isWhitespace (commonBit.getLastCharacter()))
        commonBit = commonBit.dropLastCharacters (1);

    // For "input 11" and "input 12" the shared "input 1" was cut back to "input ", giving "input
    // 11 + 12". Names without a shared blank are joined whole, as in "Left + Right".
    return name1.trim() + " + " + name2.substring (commonBit.length()).trim();
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipEnablement (int row)
{
    if (! juce::isPositiveAndBelow (row, items.size()))
        return;

    // Edits go into this copy and take effect only with setAudioDeviceSetup at the end. The
    // default flag is cleared below because the manager would otherwise replace the ticked
    // channels with its default ones.
    auto config = setup.manager->getAudioDeviceSetup();
    const bool input = type == audioInputType;
    auto& original = input ? config.inputChannels : config.outputChannels;
    const int minimum = input ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const int maximum = input ? setup.maxNumInputChannels : setup.maxNumOutputChannels;

    (input ? config.useDefaultInputChannels : config.useDefaultOutputChannels) = false;

    if (setup.useStereoPairs)
    {
        juce::BigInteger bits;

        // Folds 256 channels into 128 pair bits, so that a row number is also a bit number.
        // Channels 0 and 3 alone turn on pairs 0 and 1.
        for (int i = 0; i < 256; i += 2)
            bits.setBit (i / 2, original[i] || original[i + 1]);

        // The limits count channels, so they are halved for pairs, rounding down: a maximum of 2
        // channels allows one pair.
        flipBit (bits, row, minimum / 2, maximum / 2);

        // Unfolding gives both channels of a pair the same state, so a pair that had just one
        // channel on comes out with both on, even if another row was flipped.
        for (int i = 0; i < 256; ++i)
            original.setBit (i, bits[i / 2]);
    }
    else
    {
        flipBit (original, row, minimum, maximum);
    }

    // The second argument marks this setup as the user's explicit choice.
    setup.manager->setAudioDeviceSetup (config, true);
}

void AudioDeviceSettingsPanel::ChannelSelectorListBox::flipBit (juce::BigInteger& chans, int index, int minNumber,
                                                                int maxNumber)
{
    auto numActive = chans.countNumberOfSetBits();

    if (chans[index])
    {
        // At the minimum the request is ignored and the channel stays on.
        if (numActive > minNumber)
            chans.setBit (index, false);
    }
    else
    {
        // At the maximum an active channel makes way for the new one, so the count does not grow.
        if (numActive >= maxNumber)
        {
            auto firstActiveChan = chans.findNextSetBit (0);
            // Drops the lowest active channel if the new one lies above it, else the highest. With
            // a maximum of 2, adding 4 to {0, 1} gives {1, 4}; adding 0 to {2, 3} gives {0, 2}.
            chans.clearBit (index > firstActiveChan ? firstActiveChan : chans.getHighestBit());
        }

        chans.setBit (index, true);
    }
}

} // namespace kelvane::gui

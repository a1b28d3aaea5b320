/*
 * Stacks an optional mute row above a device selector and fits its own height to the two. When the
 * selector changes height, childBoundsChanged resizes this component, which runs resized and
 * places the selector again; the resizing flag keeps that placement from starting another round.
 */
#include "editor/AudioMidiSettingsWindow.h"

#include "guikit/GlobalStyleSheet.h"
#include "processor/UserSettings.h"

namespace kelvane::gui
{

AudioMidiSettingsWindow::AudioMidiSettingsWindow (StandaloneDeviceHost& host, juce::AudioDeviceManager& deviceManager,
                                                  int maxInputChannels, int maxOutputChannels)
    : selector (deviceManager, 0, maxInputChannels, 0, maxOutputChannels, true, false, true, false),
      owner (&host),
      feedbackLoopPossible (host.isFeedbackLoopPossible())
{
    setOpaque (true);

    muteButton.setClickingTogglesState (true);
    // Shares the host's value, so the button and the host's mute state follow each other in both
    // directions.
    muteButton.getToggleStateValue().referTo (host.getMuteInputValue());

    addAndMakeVisible (selector);

    if (feedbackLoopPossible)
    {
        addAndMakeVisible (muteButton);
        addAndMakeVisible (feedbackLabel);
        // The label now keeps itself to the left of the button, so resized only places the button.
        feedbackLabel.attachToComponent (&muteButton, true);
    }
}

int AudioMidiSettingsWindow::getFeedbackRowsHeight() const
{
    const auto k = selector.getItemHeight();
    // Half a row of space above the button, then the button: an item height of 24 gives 24 + 12 =
    // 36.
    return feedbackLoopPossible ? k + k / 2 : 0;
}

int AudioMidiSettingsWindow::getRecommendedHeight() const
{
    return selector.getHeight() + getFeedbackRowsHeight();
}

void AudioMidiSettingsWindow::paint (juce::Graphics& g)
{
    g.fillAll (GlobalStyleSheet::DarkGrey);
    g.setColour (GlobalStyleSheet::DarkGrey.brighter (0.8f));
    const auto bottom = (float) selector.getBottom();
    g.drawLine ((float) selector.getX(), bottom, (float) selector.getRight(), bottom, 2.0f);
}

void AudioMidiSettingsWindow::resized()
{
    // Placing the selector below calls childBoundsChanged before setBounds returns, so the flag
    // must be set first.
    const juce::ScopedValueSetter<bool> whileResizing (resizing, true);
    auto area = getLocalBounds();

    if (feedbackLoopPossible)
    {
        const auto k = selector.getItemHeight();
        muteButton.setBounds ((int) (0.35f * (float) getWidth()), k / 2, (int) (0.6f * (float) getWidth()), k);
        area.removeFromTop (k + k / 2);
    }

    selector.setBounds (area);
}

void AudioMidiSettingsWindow::childBoundsChanged (juce::Component* child)
{
    if (! resizing && child == &selector)
        setSize (getWidth(), getRecommendedHeight());
}

void AudioMidiSettingsWindow::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // No notification, so a change that came from the setting is not reported as a choice made in
    // the box.
    if (property == UserSettings::ActiveMidiChannel)
        selector.channelBox->setSelectedItemIndex ((int) tree.getProperty (property), juce::dontSendNotification);
}

} // namespace kelvane::gui

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kelvane::gui
{

/** A mix-in that shows and edits a value in a tooltip: a host parameter's, or
    else a property of a value tree. Message thread. */
class TooltipClient
{
public:
    virtual ~TooltipClient() = default;

    /** The component's centre moved 40 px right and down, in its coordinates. */
    virtual juce::Point<int> getTipPosition();
    /** The parameter's text (6 characters at most) and label, or the property's
        value (through formatValue when set), or nothing. */
    virtual juce::String getTipContents();
    /** Sets the parameter from the text and tells its listeners, or stores the
        text's number at float precision in the property, without undo. */
    virtual void sendUpdate (juce::String text);

    juce::Component* component = nullptr;
    juce::AudioProcessorParameter* parameter = nullptr;
    juce::Identifier propertyID;
    juce::ValueTree stateTree;
    std::function<juce::String (double)> formatValue;
};

} // namespace kelvane::gui

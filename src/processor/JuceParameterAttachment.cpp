#include "processor/JuceParameterAttachment.h"

KFParameter::JuceParameterAttachment::JuceParameterAttachment (KFParameter& owner, juce::AudioProcessorParameter& hostParameter)
    : parameter (owner), host (hostParameter)
{
    host.addListener (this);
}

KFParameter::JuceParameterAttachment::~JuceParameterAttachment()
{
    host.removeListener (this);
}

void KFParameter::JuceParameterAttachment::attach (KFParameter& owner, juce::AudioProcessorParameter& hostParameter)
{
    owner.attachment.reset(); // the old one unregisters before the new one listens
    owner.attachment = std::make_unique<JuceParameterAttachment> (owner, hostParameter);
}

void KFParameter::JuceParameterAttachment::sendNormalisedValueToHost (float normalised)
{
    // JUCE's notifying setter, in its two steps; our own listener then finds the value unchanged.
    host.setValue (normalised);
    host.sendValueChangedMessageToListeners (normalised);
}

void KFParameter::JuceParameterAttachment::parameterValueChanged (int, float newValue)
{
    parameter.setFromHostNormalised (newValue);
}

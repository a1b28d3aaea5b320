#pragma once

#include "engine/KFParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Joins one framework parameter to its host parameter in both directions:
    host changes arrive through parameterValueChanged, and the framework
    parameter tells the host through sendNormalisedValueToHost.
    Owned by the framework parameter; unregisters itself when destroyed. */
class KFParameter::JuceParameterAttachment final : public KFParameterHostLink,
                                                   private juce::AudioProcessorParameter::Listener
{
public:
    JuceParameterAttachment (KFParameter& owner, juce::AudioProcessorParameter& hostParameter);
    ~JuceParameterAttachment() override;

    /** Makes an attachment and stores it in the parameter, replacing an earlier one. */
    static void attach (KFParameter& owner, juce::AudioProcessorParameter& hostParameter);

    void sendNormalisedValueToHost (float normalised) override;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    KFParameter& parameter;
    juce::AudioProcessorParameter& host;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceParameterAttachment)
};

#pragma once

#include "engine/SimpleAsyncRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

namespace kelvane
{

/** Delivers a host parameter's value, in the parameter's own range, to
    onValueChanged on the message thread.

    A change on the message thread calls onValueChanged before the parameter's
    own notification returns. A change on any other thread (the audio thread
    included) stores the value atomically and flags a SimpleAsyncRequest: no
    lock and no allocation there, unlike juce::AsyncUpdater. Several changes
    before the request runs give one call with the latest value. */
class AsyncAudioParameterListener : public juce::AudioProcessorParameter::Listener
{
public:
    AsyncAudioParameterListener();
    /** Detaches from the parameter and drops a pending update. Message thread. */
    ~AsyncAudioParameterListener() override;

    /** Listens to the parameter (detaching from the previous one), rounds values
        when its interval is 1, takes its current value and keeps the callback.
        Message thread. */
    void attachTo (juce::RangedAudioParameter* newParameter, std::function<void (float)> callback);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    /** Message thread: calls onValueChanged with the value. */
    virtual void handleAsyncUpdate();

    /** Converts a normalised value into the parameter's range (rounded when
        roundValue is set) and stores it. Any thread. */
    virtual void setValueInternal (float normalisedValue);

    float getValue() const noexcept { return value.load(); }

private:
    // Set by attachTo on the message thread; read there by handleAsyncUpdate.
    std::function<void (float)> onValueChanged;
    // Set by attachTo on the message thread before it listens; then read on any
    // thread that changes the parameter.
    juce::RangedAudioParameter* parameter = nullptr;
    bool roundValue = false;
    // Written on any thread that changes the parameter, read on the message thread: atomic.
    std::atomic<float> value { 0.0f };

    SimpleAsyncRequest update;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AsyncAudioParameterListener)
};

} // namespace kelvane

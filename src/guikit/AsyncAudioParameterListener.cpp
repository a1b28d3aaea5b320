/*
 * Turns a parameter's normalised notifications into stored values in its own range and hands them
 * to a callback. parameterValueChanged stores the converted value before it requests the update,
 * so handleAsyncUpdate loads a value at least as new as the one that asked for it. Until attachTo
 * has set a parameter, setValueInternal stores nothing.
 */
#include "guikit/AsyncAudioParameterListener.h"

#include "guikit/ProcessorParameterBase.h"

#include <cmath>

namespace kelvane
{

AsyncAudioParameterListener::AsyncAudioParameterListener() : update ([this] { handleAsyncUpdate(); })
{
}

AsyncAudioParameterListener::~AsyncAudioParameterListener()
{
    update.cancel();
    if (parameter != nullptr)
        parameter->removeListener (this);
}

void AsyncAudioParameterListener::attachTo (juce::RangedAudioParameter* newParameter,
                                            std::function<void (float)> callback)
{
    if (parameter != nullptr)
        parameter->removeListener (this);

    parameter = newParameter;
    onValueChanged = std::move (callback);

    if (parameter == nullptr)
        return;

    parameter->addListener (this);
    roundValue = juce::approximatelyEqual (parameter->getNormalisableRange().interval, 1.0f);
    // Stores the current value without requesting an update, so attaching does not call the
    // callback.
    setValueInternal (parameter->getValue());
}

void AsyncAudioParameterListener::parameterValueChanged (int, float newValue)
{
    // While ignoreChanges is set the stored value stays as it was too, so getValue keeps returning
    // the earlier one.
    if (auto* base = dynamic_cast<ProcessorParameterBase*> (parameter); base != nullptr && base->ignoreChanges)
        return;

    setValueInternal (newValue);
    // Runs the update at once on the message thread; elsewhere only flags it.
    update.request();
}

void AsyncAudioParameterListener::handleAsyncUpdate()
{
    if (onValueChanged)
        onValueChanged (value.load());
}

void AsyncAudioParameterListener::setValueInternal (float normalisedValue)
{
    if (parameter == nullptr)
        return;

    auto v = parameter->getNormalisableRange().convertFrom0to1 (normalisedValue);
    if (roundValue)
        v = std::round (v); // halves away from zero
    value.store (v);
}

} // namespace kelvane

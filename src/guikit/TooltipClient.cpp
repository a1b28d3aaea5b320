/*
 * Turns a tooltip's value into text and edited text back into the value, with the parameter taking
 * precedence over the property in both directions.
 */
#include "guikit/TooltipClient.h"

namespace kelvane::gui
{

juce::Point<int> TooltipClient::getTipPosition()
{
    if (component == nullptr)
        return { 40, 40 };
    return { component->getWidth() / 2 + 40, component->getHeight() / 2 + 40 };
}

juce::String TooltipClient::getTipContents()
{
    if (parameter != nullptr)
        return parameter->getText (parameter->getValue(), 6) + parameter->getLabel();

    if (! propertyID.isNull())
    {
        const auto v = stateTree.getProperty (propertyID);
        return formatValue ? formatValue ((double) v) : v.toString();
    }
    return {};
}

void TooltipClient::sendUpdate (juce::String text)
{
    if (parameter != nullptr)
    {
        parameter->setValueNotifyingHost (parameter->getValueForText (text));
        return;
    }

    // Text after the number is ignored, so "3.5 dB" stores 3.5, and text without a leading number
    // stores 0.
    if (! propertyID.isNull())
        stateTree.setProperty (propertyID, (double) text.getFloatValue(), nullptr);
}

} // namespace kelvane::gui

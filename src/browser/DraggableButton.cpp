/*
 * Paints a slider as a button with its value as the text, and leaves dragging to juce::Slider. The
 * background and font come from the browser look-and-feel, the text from getTextFromValue. On
 * release the slider finishes its own handling first; then the popup may open, and its result goes
 * to onPopupResult.
 */
#include "browser/DraggableButton.h"

#include "browser/LookAndFeel.h"

namespace kelvane::zbr
{

DraggableButton::DraggableButton()
{
    // The button draws its value itself.
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    popup.owner = this;
}

DraggableButton::~DraggableButton() = default;

void DraggableButton::paint (juce::Graphics& g)
{
    if (lookAndFeel == nullptr)
        return;

    const auto w = getWidth(), h = getHeight();
    lookAndFeel->drawComponentBackground (g, *this, isMouseOver(), isMouseButtonDown());

    const auto font = lookAndFeel->getComponentFont (*this, h);
    g.setFont (font);

    auto colour = findColour (isMouseButtonDown() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);

    // At 100 by 20 pixels with a fontScale of 1 the font is 16 high, so leftIndent is the smaller
    // of 10 and 7, yIndent is 4, and the text gets 86 by 12 pixels.
    const auto yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.3f));
    const auto leftIndent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), juce::jmin (w, h) / 4 + 2);
    if (w - 2 * leftIndent > 0)
        g.drawFittedText (getTextFromValue (getValue()), leftIndent, yIndent, w - 2 * leftIndent, h - 2 * yIndent,
                          juce::Justification::centred, 2);
}

void DraggableButton::mouseUp (const juce::MouseEvent& e)
{
    juce::Slider::mouseUp (e);

    if (e.mods.isRightButtonDown() || e.mods.isCommandDown())
        popup.showPopupMenu ([this] (int result)
        {
            // Calling an empty std::function throws, so the result is dropped when no handler is
            // set.
            if (onPopupResult)
                onPopupResult (result);
        });
}

juce::String DraggableButton::getTextFromValue (double value)
{
    return valueToText ? valueToText (value) : juce::Slider::getTextFromValue (value);
}

} // namespace kelvane::zbr

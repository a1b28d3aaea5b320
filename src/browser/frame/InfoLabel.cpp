/*
 * Measures the label's text and leaves the drawing to the look and feel; without one, nothing is
 * painted. Hover callbacks run only while they are enabled and set.
 */
#include "browser/frame/InfoLabel.h"

#include "browser/LookAndFeel.h"

namespace kelvane::zbr
{

InfoLabel::InfoLabel() = default;
InfoLabel::~InfoLabel() = default;

float InfoLabel::getTextWidth() const
{
    const float scale = lookAndFeel != nullptr ? lookAndFeel->fontScale : 1.0f;
    return getFont().getStringWidthFloat (getText()) * scale;
}

void InfoLabel::paint (juce::Graphics& g)
{
    if (lookAndFeel == nullptr)
        return;

    // Empty text gets no padding either; text 80 wide at scale 1.5 with a padding of 10 gives 130.
    const float width = getText().isEmpty() ? 0.0f : getTextWidth() + lookAndFeel->getMetadataDisplayLabelPadding();
    lookAndFeel->drawInfoLabel (g, *this, width, multiLine, textHidden);
}

void InfoLabel::mouseEnter (const juce::MouseEvent&)
{
    if (hoverCallbacksEnabled && onMouseEnter)
        onMouseEnter();
}

void InfoLabel::mouseExit (const juce::MouseEvent&)
{
    if (hoverCallbacksEnabled && onMouseExit)
        onMouseExit();
}

} // namespace kelvane::zbr

#include "browser/frame/UnderlinedLabel.h"

namespace kelvane::zbr
{

UnderlinedLabel::UnderlinedLabel() = default;
UnderlinedLabel::~UnderlinedLabel() = default;

void UnderlinedLabel::paint (juce::Graphics& g)
{
    juce::Label::paint (g);

    // The line sits on the bottom edge, so half its thickness shows.
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (findColour (juce::Label::textColourId));
    g.drawLine (0.0f, h, 0.8f * w, h, 0.2f * h);
}

} // namespace kelvane::zbr

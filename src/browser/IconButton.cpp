/*
 * Keeps three copies of one icon, for the pressed, resting and hovered states, and tints each by
 * replacing the colour it shows now, first in the constructor and again when the look-and-feel
 * arrives.
 */
#include "browser/IconButton.h"

#include "browser/LookAndFeel.h"

namespace kelvane::zbr
{

namespace
{
// White with red, green and blue scaled by 0.8: (204, 204, 204).
const juce::Colour overGrey { 0xffcccccc };

// The artwork is found by its exact colour, so current must name what the image shows; without the
// update at the end, the next recolouring would search for a colour that is gone. An icon that
// could not be parsed is null and is left alone.
void replace (std::unique_ptr<juce::Drawable>& image, juce::Colour& current, juce::Colour wanted)
{
    if (image == nullptr)
        return;
    image->replaceColour (current, wanted);
    current = wanted;
}
} // namespace

IconButton::IconButton (const char* svgData, size_t svgSize, juce::String tooltip)
    : kelvane::gui::DrawableButton ("button")
{
    // Parsed three times because each drawable is recoloured in place and needs its own artwork.
    downImage = juce::Drawable::createFromImageData (svgData, svgSize);
    overImage = juce::Drawable::createFromImageData (svgData, svgSize);
    normalImage = juce::Drawable::createFromImageData (svgData, svgSize);

    recolour (juce::Colours::black);
    setTooltip (tooltip);
}

IconButton::~IconButton() = default;

void IconButton::lookAndFeelApplied()
{
    if (lookAndFeel != nullptr)
        recolour (lookAndFeel->getMainAccentColour());
}

void IconButton::recolour (juce::Colour down)
{
    replace (downImage, downColour, down);
    replace (normalImage, normalColour, juce::Colours::white);
    replace (overImage, overColour, overGrey);
    setImagesFromDrawables();
}

} // namespace kelvane::zbr

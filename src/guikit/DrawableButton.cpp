/*
 * Passes the button's three owned drawables to JUCE as its images.
 */
#include "guikit/DrawableButton.h"

namespace kelvane::gui
{

DrawableButton::DrawableButton (const juce::String& name)
    : juce::DrawableButton (name, juce::DrawableButton::ImageFitted)
{
}

DrawableButton::~DrawableButton()
{
    normalImage.reset();
    overImage.reset();
    downImage.reset();
}

void DrawableButton::setImagesFromDrawables()
{
    // The fifth argument is JUCE's image for the on state; null ones fall back to the others.
    if (getClickingTogglesState())
        setImages (normalImage.get(), nullptr, nullptr, nullptr, downImage.get());
    else
        setImages (normalImage.get(), overImage.get(), downImage.get(), nullptr, downImage.get());
}

} // namespace kelvane::gui

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelvane::gui
{

/** A drawable button that builds its images from three owned drawables, each
    with the colour it currently shows (so that a recolouring replaces exactly
    that colour). setImages copies the drawables: call setImagesFromDrawables
    again after every recolouring. Message thread. */
class DrawableButton : public juce::DrawableButton
{
public:
    explicit DrawableButton (const juce::String& name = {});
    ~DrawableButton() override;

    /** A toggling button shows normalImage off and downImage on; any other shows
        normal, over and down images and downImage when on. No disabled image. */
    virtual void setImagesFromDrawables();

    std::unique_ptr<juce::Drawable> downImage;
    juce::Colour downColour { juce::Colours::black };
    std::unique_ptr<juce::Drawable> overImage;
    juce::Colour overColour { juce::Colours::black };
    std::unique_ptr<juce::Drawable> normalImage;
    juce::Colour normalColour { juce::Colours::black };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableButton)
};

} // namespace kelvane::gui

#pragma once

#include "guikit/Lumetra_AlertManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Stands in for the preset browser's frame until the browser is built: an inset
    panel over the face that says so and can be closed. It takes the frame's place
    in everything around it: the overlay shows and hides it ("isBrowserVisible",
    the patch's browser calls), the editor follows its visibility with the scope,
    gives it the browser's scale and font size, and takes its alert manager.
    Message thread. */
class BrowserPlaceholder final : public juce::Component
{
public:
    BrowserPlaceholder();
    ~BrowserPlaceholder() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The browser's own scale (editor scale x canvas width / 2400). */
    void transformChanged (juce::AffineTransform transform);
    /** The browser's text size factor (1.0 to 1.5). */
    void setFontSize (float size);
    /** The browser's main accent colour. */
    void setAccentColour (juce::Colour colour);

    float getBrowserScale() const noexcept { return browserScale; }
    float getFontSize() const noexcept { return fontSize; }
    juce::Colour getAccentColour() const noexcept { return accent; }
    Lumetra_AlertManager& getAlertManager() noexcept { return *alertManager; }

    /** The bottom bar's "Close" button of the frame. */
    juce::TextButton closeButton { "Close" };

private:
    float browserScale = 1.0f;
    float fontSize = 1.0f;
    juce::Colour accent = juce::Colours::white;
    std::unique_ptr<Lumetra_AlertManager> alertManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserPlaceholder)
};

#pragma once

#include "browser/Lumetra_PatchBrowserLookAndFeel.h"
#include "browser/frame/BrowserOverlayLink.h"
#include "browser/frame/Lumetra_PatchBrowser.h"
#include "guikit/AsyncAudioParameterListener.h"
#include "processor/UserSettings.h"
#include "views/ScaledImageCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KestroTestAudioProcessor;

/** The editor's content: the parent of the instrument's face (the editor builds
    the patch's views into it), painted with the canvas colour and image, and the
    holder of the preset browser, which floats over the face as an inset panel.
    It shows the browser as "isBrowserVisible" says, gives it the font size of
    "zbrFontSize" and tints its accent from the host parameter "oscbalance".
    A processor without a preset store has no browser.
    The editor scales this component as a whole; it lays out only the browser.
    Message thread. */
class mainComponent final : public juce::Component,
                            public UserSettings::Listener
{
public:
    explicit mainComponent (KestroTestAudioProcessor& processor);
    ~mainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** "zbrFontSize" (row index 0 to 5) gives the browser the size 1.0 + 0.1 x index. */
    void userSettingChanged (const juce::Identifier& setting, const juce::var& value) override;
    /** The accent, from oscillator 1's colour at -1 to oscillator 2's at +1. */
    void oscBalanceChanged (float balance);

    /** Shows or hides the browser and stores that in "isBrowserVisible". */
    void setBrowserVisible (bool shouldBeVisible);

    void setCanvasImageName (const juce::String& name) { canvasImageName = name; }
    const juce::String& getCanvasImageName() const noexcept { return canvasImageName; }
    const juce::Image& getCanvasImage() const noexcept { return canvasImage; }

    /** The browser frame; null without a preset store. */
    Lumetra_PatchBrowser* getBrowser() noexcept { return browser.get(); }
    /** The browser's side of the editor link; null without a browser. */
    BrowserOverlayLink* getBrowserLink() noexcept { return browserLink.get(); }
    /** The browser's main accent colour (white until "oscbalance" is heard). */
    juce::Colour getBrowserAccent() const noexcept { return browserLookAndFeel.accentColour; }
    Lumetra_PatchBrowserLookAndFeel& getBrowserLookAndFeel() noexcept { return browserLookAndFeel; }

    KestroTestAudioProcessor& processor;
    juce::Colour backgroundColour;

private:
    Lumetra_PatchBrowserLookAndFeel browserLookAndFeel;
    std::unique_ptr<Lumetra_PatchBrowser> browser;
    std::unique_ptr<BrowserOverlayLink> browserLink;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    juce::String canvasImageName;
    juce::Image canvasImage;
    ScaledImageCache scaledCanvasImage;
    kelvane::AsyncAudioParameterListener balanceListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (mainComponent)
};

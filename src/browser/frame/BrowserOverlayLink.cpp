#include "browser/frame/BrowserOverlayLink.h"

BrowserOverlayLink::BrowserOverlayLink (Lumetra_PatchBrowser& frame, juce::ValueTree& browserProperties)
    : browser (frame), properties (browserProperties)
{
}

BrowserOverlayLink::~BrowserOverlayLink() = default;

void BrowserOverlayLink::installActions()
{
    browser.bottomBar.closeButton.onClick = [this] { setBrowserVisible (false); };
    browser.bottomBar.initPatchButton.onClick = [this]
    {
        browser.loadInitPatch();
        setBrowserVisible (false);
    };
}

void BrowserOverlayLink::setBrowserVisible (bool shouldBeVisible)
{
    browser.setVisible (shouldBeVisible);
    properties.setProperty (Lumetra_PatchBrowser::StateNodes::BrowserVisible, shouldBeVisible, nullptr);
}

void BrowserOverlayLink::openPatchBrowser()
{
    // The save view joins later; until then a shown browser is always in its load view.
    setBrowserVisible (! browser.isVisible());
}

void BrowserOverlayLink::closePatchBrowser()
{
    setBrowserVisible (false);
}

void BrowserOverlayLink::clearBrowserForNewBatch()
{
    browser.metadataDisplay.clearDisplay();
}

void BrowserOverlayLink::savePatchBrowser()
{
    if (currentModifiers && currentModifiers().isCommandDown())
    {
        browser.doQuickSave();
        return;
    }

    // Saving needs the browser's save view; until it exists the browser is shown.
    setBrowserVisible (true);
}

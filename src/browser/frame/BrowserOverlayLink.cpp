/*
 * Turns the patch's requests and two of the bottom bar's buttons into operations on the browser
 * frame. Showing and hiding go through setBrowserVisible, which changes the frame and the stored
 * property together; calling the frame's setVisible directly would let the two drift apart.
 */
#include "browser/frame/BrowserOverlayLink.h"

BrowserOverlayLink::BrowserOverlayLink (Lumetra_PatchBrowser& frame, juce::ValueTree& browserProperties)
    : browser (frame), properties (browserProperties)
{
}

BrowserOverlayLink::~BrowserOverlayLink() = default;

void BrowserOverlayLink::installActions()
{
    // Both handlers capture this, so the link has to exist for as long as the buttons can be
    // clicked.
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
    if (! browser.isVisible())
    {
        setBrowserVisible (true);
        browser.showLoadMenu (false);
    }
    else if (browser.saveMenu.isVisible())
        browser.showLoadMenu (false);
    else
        setBrowserVisible (false);
}

void BrowserOverlayLink::savePatchBrowser()
{
    // An empty currentModifiers counts as no key held. The quick save returns early, leaving the
    // view and the stored visibility untouched.
    if (currentModifiers && currentModifiers().isCommandDown())
    {
        browser.doQuickSave();
        return;
    }

    if (! browser.isVisible())
    {
        setBrowserVisible (true);
        browser.showSaveMenu();
    }
    else if (browser.saveMenu.isVisible())
        setBrowserVisible (false);
    else
        browser.showSaveMenu();
}

void BrowserOverlayLink::closePatchBrowser()
{
    setBrowserVisible (false);
}

void BrowserOverlayLink::clearBrowserForNewBatch()
{
    browser.metadataDisplay.clearDisplay();

    // The name, the macro labels and the lists' rows stay as they are.
    auto& dialogue = browser.saveMenu;
    for (auto* list : { &dialogue.collectionList, &dialogue.categoryList, &dialogue.typeList, &dialogue.timbreList })
        list->setToValue (0, true);
    // Author and notes are held both in the working tree and in the bars that show them, so both
    // places are emptied.
    dialogue.workingTree.setProperty (kelvane::zbr::Identifiers::authorID, juce::String(), nullptr);
    dialogue.workingTree.setProperty (kelvane::zbr::Identifiers::notesID, juce::String(), nullptr);
    dialogue.authorBar.setText ({}, true);
    dialogue.notesBar.setText ({}, true);
}

void BrowserOverlayLink::setPatchName (const juce::String& name)
{
    // The patch names its preset again a while after a save: a name the user
    // has typed into the open save view since then stays.
    if (browser.saveMenu.isUsersOwn (browser.saveMenu.nameBar))
        return;

    // Reached only when the name field is not the user's own; tree and field then take the name
    // together, so they agree.
    browser.saveMenu.workingTree.setProperty (kelvane::zbr::Identifiers::nameID, name, nullptr);
    browser.saveMenu.nameBar.setText (name, true);
}

#pragma once

#include "browser/frame/Lumetra_PatchBrowser.h"

/** What the browser overlay does with the browser frame, in one place for the
    editor and for tools that host the frame: the "Close" and "Init Patch"
    actions, the stored visibility ("isBrowserVisible" in the browser-properties
    tree) and the browser operations the patch asks for through the editor link.
    The frame and the tree must outlive it. Message thread. */
class BrowserOverlayLink final
{
public:
    BrowserOverlayLink (Lumetra_PatchBrowser& frame, juce::ValueTree& browserProperties);
    ~BrowserOverlayLink();

    /** "Close" hides the browser and stores that; "Init Patch" loads the init
        preset, then closes the browser the same way. */
    void installActions();

    /** Shows or hides the browser and stores it (listeners hear a change). */
    void setBrowserVisible (bool shouldBeVisible);

    /** A hidden browser shows its load view, the save view turns into the load
        view, a shown load view hides; the visibility is stored. */
    void openPatchBrowser();
    /** Hides the browser and stores that. */
    void closePatchBrowser();
    /** The patch asks for a save: with the command key (Ctrl) held, a quick
        save of the current preset and nothing else. Otherwise a hidden browser
        shows its save view, the save view hides, a shown load view turns into
        the save view; the visibility is stored. */
    void savePatchBrowser();
    /** A new batch of changes starts: the information panel empties, the save
        dialogue's lists go back to "NO TAG" and its author and notes empty. */
    void clearBrowserForNewBatch();
    /** The patch's new name goes into the save dialogue's inputs and name field. */
    void setPatchName (const juce::String& name);

    /** The modifier keys at this moment; tests replace it. */
    std::function<juce::ModifierKeys()> currentModifiers = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };

private:
    Lumetra_PatchBrowser& browser;
    juce::ValueTree& properties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserOverlayLink)
};

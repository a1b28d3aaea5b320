#pragma once

#include "browser/Lumetra_PatchBrowserLookAndFeel.h"
#include "browser/frame/BrowserOverlayLink.h"
#include "browser/frame/Lumetra_PatchBrowser.h"
#include "engine/SimpleObjectController.h"
#include "processor/KestroTestAudioProcessor.h"
#include "WaitingChooserServices.h"

#include <memory>

namespace lumetra
{

/** What `browserrun` shows by default: the browser frame over the preset
    store of a processor built as the standalone builds it, filling the
    window, with the overlay's look-and-feel and its "Close" and "Init Patch"
    actions. While it exists it is the controller's editor link, so the
    patch's browser operations reach the frame through the overlay's link.
    Message thread. */
class LibraryWindow final : public juce::Component,
                            public juce::DragAndDropContainer,
                            public SimpleEditorLink
{
public:
    /** factoryFolder: the store's factory presets (the product's folder when empty). */
    LibraryWindow (const juce::File& factoryFolder, int width, int height);
    ~LibraryWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The browser's font scale from a "zbrFontSize" row index (0 normal). */
    void setFontStep (int step);

    /** Types text into the newest alert's field (when given), then presses
        its button of that text; an error text when there is none. */
    juce::String pressAlertButton (const juce::String& button, const juce::String& text, bool withText);

    /** Clicks the visible bottom-bar button of that text, else the first
        visible button of the browser with that text or tooltip; an error text
        when there is none. */
    juce::String pressBarButton (const juce::String& text);

    /** The screen point at the middle of a row of the patch list ("patch")
        or of the program-change slots ("slot"); an error text when the row
        is not on screen. */
    juce::String locateRow (const juce::String& list, int row, juce::Point<int>& at) const;

    /** Acts on a row of the patch list: "show" puts "row N NAME PATH FAVOURITE
        ALPHA" (ALPHA "-" when it has none) in printed; "heart" clicks the row's
        heart; "menu TEXT" selects the row and runs its pop-up menu's entry of
        that text. An error text when the row is not there or the action unknown. */
    juce::String patchRow (int row, const juce::String& action, juce::String& printed);

    /** Sends 1 into the loaded patch's first "batchstart" object; an error
        text when the patch has none. */
    juce::String startBatch();

    /** The panel's lists, the directory menu's two lists and save location, the GUI state, the browser state, the assigned
        slots, the live alerts, the current preset, the visible panels and
        bar buttons, the information panel and the macro captions, one
        tab-separated line each. */
    juce::StringArray dump() const;

    /** Answers the waiting file chooser: "cancel", or a path (relative ones
        from the working folder); an error text when none waits. */
    juce::String answerChooser (const juce::String& answer);

    // The editor link.
    void storeVariable (const std::string& name, const std::string& value) override;
    void openPatchBrowser() override;
    void closePatchBrowser() override;
    void savePatchBrowser (const std::string& text) override;
    void setBrowserPatchName (const std::string& name) override;
    void clearBrowserForNewBatch() override;
    void selectPreviousPatch() override;
    void selectNextPatch() override;

    std::unique_ptr<KestroTestAudioProcessor> processor;
    Lumetra_PatchBrowserLookAndFeel lookAndFeelInstance;
    std::unique_ptr<Lumetra_PatchBrowser> browser;
    std::unique_ptr<BrowserOverlayLink> overlayLink;
    /** The store's desktop, with choosers that wait for "choose". */
    std::shared_ptr<WaitingChooserServices> desktop;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryWindow)
};

} // namespace lumetra

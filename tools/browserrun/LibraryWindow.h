#pragma once

#include "browser/Lumetra_PatchBrowserLookAndFeel.h"
#include "browser/library/PatchLibrary.h"
#include "guikit/Lumetra_AlertManager.h"
#include "processor/KestroTestAudioProcessor.h"

#include <memory>

namespace lumetra
{

/** What `browserrun` shows by default: the library panel over the preset
    store of a processor built as the standalone builds it, at the bounds the
    browser frame gives the panel, with the frame's look-and-feel, GUI-state
    tree and alert manager. Message thread. */
class LibraryWindow final : public kelvane::zbr::GUI_Base,
                            public juce::Component,
                            public juce::DragAndDropContainer
{
public:
    /** factoryFolder: the store's factory presets (the product's folder when empty). */
    LibraryWindow (const juce::File& factoryFolder, int width, int height);
    ~LibraryWindow() override;

    void paint (juce::Graphics&) override;

    /** Types text into the newest alert's field (when given), then presses
        its button of that text; an error text when there is none. */
    juce::String pressAlertButton (const juce::String& button, const juce::String& text, bool withText);

    /** The panel's lists, the GUI state, the browser state, the assigned
        slots, the live alerts and the current preset, one tab-separated
        line each. */
    juce::StringArray dump() const;

    /** The panel's bounds in a window of this size. */
    static juce::Rectangle<int> panelBounds (int width, int height);

    std::unique_ptr<KestroTestAudioProcessor> processor;
    Lumetra_PatchBrowserLookAndFeel lookAndFeelInstance;
    std::shared_ptr<juce::ValueTree> guiProperties;
    std::shared_ptr<Lumetra_AlertManager> alertManager;
    std::unique_ptr<kelvane::zbr::PatchLibrary> library;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryWindow)
};

} // namespace lumetra

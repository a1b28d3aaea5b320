#pragma once

#include "browser/GUI_Base.h"
#include "browser/LookAndFeel.h"
#include "browser/directory/DirectoryMenu.h"
#include "browser/frame/MacroSection.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/Identifiers.h"
#include "presets/PatchManager.h"

#include <memory>

namespace kelvane::zbr
{

class PatchLibrary;
class BottomBar;
class MetadataDisplay;
class SaveMenu;

/** The top component of the preset browser. It builds and owns the panels
    (macro section, information panel, library panel, save dialogue, bottom
    bar), a logo and a
    border, wires the panels to each other and to the preset store through the
    buttons' and lists' callbacks, and shares the GUI-state tree and the alert
    handle with them. The store must outlive the frame. Message thread,
    construction and destruction included. */
template <class PatchLibraryType, class BottomBarType, class MetadataDisplayType, class DirectoryMenuType,
          class SaveMenuType>
class PatchBrowser : public GUI_Base, public juce::Component, public PatchManager::Listener
{
public:
    /** Keys the frame never reads: the overlay and the processor's browser state use them. */
    using StateNodes = PatchBrowserStateNodes;

    /** Two separator lines over the panels; takes no mouse clicks. */
    class BrowserBorder : public juce::Component
    {
    public:
        BrowserBorder();
        void paint (juce::Graphics&) override;
    };

    explicit PatchBrowser (PatchManager& store);
    /** Switches audition off first, so no note outlives the browser. */
    ~PatchBrowser() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Moves the alert manager to the new parent. */
    void parentHierarchyChanged() override;

    /** Selects the factory init preset (the save dialogue emptied and on "NO
        TAG", "ALL" in every filter column, then the library selects and loads
        it). Without it: a "WARNING" alert and false. */
    virtual bool loadInitPatch();
    /** The load view: the save dialogue hides; closeDirectoryMenu closes the
        directory menu too, otherwise the bar follows whether it is open. */
    void showLoadMenu (bool closeDirectoryMenu);
    /** The save view: the save dialogue shows and the bar offers saving. */
    void showSaveMenu();
    /** Applies the browser's font scale (1.0 normal) to the look-and-feel, the
        lists, the search field, the information panel and the pop-up menus. */
    void setFontSize (float scale);
    /** The editor's UI transform: the pop-up menus take its item height. */
    void transformChanged (juce::AffineTransform newTransform);

    /** Shows the directory menu over the library and remembers the folder list
        to compare when it closes. */
    void openDirectoryMenu();
    /** Hides the directory menu; rescans when the folder list changed (paths
        compared ignoring case). */
    void closeDirectoryMenu();
    /** After a save into a folder outside the preset folders: asks whether to add
        it; "Yes" adds it, rescans and returns to the load view. */
    void offerToAddSavedFolder (const juce::File& location);
    /** Rescans the preset folders behind "REFRESHING...", then rebuilds the
        lists and the collection list of the import and export panel. */
    void rescanLibrary();

    std::shared_ptr<juce::ValueTree>& getGUIProperties() noexcept { return guiProps; }

    juce::AffineTransform transform;
    std::shared_ptr<juce::ValueTree> perUserState;
    LookAndFeel defaultLookAndFeel;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    PatchManager& patchManager;
    MDL_Manager* mdlManager;
    juce::Array<juce::File>& directories;
    std::shared_ptr<juce::ValueTree> guiProps;
    MacroSection macroSection;
    MetadataDisplayType metadataDisplay;
    PatchLibraryType patchLibrary;
    SaveMenuType saveMenu;
    BottomBarType bottomBar;
    DirectoryMenuType directoryMenu;
    juce::ImageComponent logo { "kvLogo" };
    BrowserBorder border;
    juce::String modifierKeyName { "Command" };

protected:
    /** A uniform pick among the patch list's rows other than the selected one;
        nothing with fewer than two rows. */
    void selectRandomPatch();
    /** Swaps the patch list for the program-change slots or back, and stores it. */
    void toggleProgramChange();

private:
    void installCallbacks();
    void showCurrentPatch();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBrowser)
};

} // namespace kelvane::zbr

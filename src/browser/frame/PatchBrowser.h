#pragma once

#include "browser/GUI_Base.h"
#include "browser/LookAndFeel.h"
#include "browser/frame/MacroSection.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/Identifiers.h"
#include "presets/PatchManager.h"

#include <functional>
#include <memory>

namespace kelvane::zbr
{

class PatchLibrary;
class BottomBar;
class MetadataDisplay;
// The directory menu joins the frame later; until then it stays a declaration.
class DirectoryMenu;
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

    /** Applies edit to the metadata of the preset whose file node's "path"
        names: in the file (through the store), the library, the filter
        results, the patch list, the save dialogue's working copy when it
        holds that preset, and the current preset. When the file cannot be
        read or written nothing changes and an "ERROR" alert names the file. */
    virtual void editPatchAtRuntime (juce::ValueTree node, std::function<void (juce::ValueTree)> edit);
    /** The preset's "favourite" becomes the flag; a failed write sets the
        row's heart back. */
    void setPatchFavState (bool favourite, juce::ValueTree node);
    /** The preset's "alpha" becomes the rank, or goes when it is negative; a
        failed write sets the row back. */
    void setPatchAlphaState (int rank, juce::ValueTree node);

    /** The save dialogue's working tree ("IVT"); the frame points it at its dialogue. */
    std::function<juce::ValueTree()> saveMenuWorkingTree;

    std::shared_ptr<juce::ValueTree>& getGUIProperties() noexcept { return guiProps; }

    /** The collection rename under way: the names and the GUI state taken
        before it started, whose collection row then moves to the new name. */
    struct RenameColData
    {
        juce::String newName, oldName;
        juce::ValueTree guiStateCopy;
    };

    /** Overwrites the current preset's file with the sound and the save
        dialogue's metadata, after checking that the dialogue still holds the
        current preset; asks first while "QsConfimationState" says so. Without
        a current preset file it is a save-as. */
    void doQuickSave();
    /** Checks the dialogue's name, then asks for the file to write (a chooser
        in the save location) and saves there; the browser then returns to its
        load view. */
    void doSaveAs();
    /** Writes the dialogue's preset into the folder through the store and
        rebuilds the library panel; false, with an "ERROR" alert and nothing
        rebuilt, when the store did not write it. */
    bool saveActions (const juce::String& folder, bool overwrite);

    /** The save dialogue's tree "IVT": the metadata of the preset to be saved. */
    juce::ValueTree getSaveTree();
    /** The folder a save-as starts in, as a path. */
    juce::String getSaveLocation();
    void setSaveLocation (const juce::String& folder);

    /** Gives every preset of the collection oldName (exact) the collection
        newName, behind the progress alert "RENAMING...": the alert's worker
        rewrites the files, the library follows on the message thread. Files
        that could not be written keep their presets and are named in an alert. */
    void renameCollection (const juce::String& newName, const juce::String& oldName);
    /** Renames the preset file oldPath to newPath, which must lie in the same
        folder, and the preset with it; then selects and loads it. Refusals are
        alerts and change nothing. */
    void renamePatch (const juce::String& newPath, const juce::String& oldPath);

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
    juce::ImageComponent logo { "kvLogo" };
    BrowserBorder border;
    /** The command modifier as the messages name it: Ctrl on Linux. */
    juce::String modifierKeyName { "Ctrl" };
    RenameColData renameColData;
    /** Called after the store has written a preset; nothing by default. */
    std::function<void()> onPatchSaved;
    /** Called after a save-as has written its preset, with the folder it went to. */
    std::function<void (const juce::String&)> onSavedAs;

protected:
    /** A uniform pick among the patch list's rows other than the selected one;
        nothing with fewer than two rows. */
    void selectRandomPatch();
    /** Swaps the patch list for the program-change slots or back, and stores it. */
    void toggleProgramChange();

private:
    /** editPatchAtRuntime's work; false when nothing could be changed. */
    bool rewritePatch (const juce::ValueTree& node, const std::function<void (juce::ValueTree)>& edit);
    /** Sets a row item back without the change reaching the callbacks again. */
    void restoreRow (juce::ValueTree node, const juce::Identifier& property);

    bool rewritingPatch = false;

    void installCallbacks();
    void showCurrentPatch();
    void showAlert (const juce::String& title, const juce::String& message);
    /** A1 or A6 when the library holds a preset of the tree's name and
        collection; whether one was shown. */
    bool refuseDuplicate (juce::ValueTree metadata);
    void saveAsChosen (const juce::File& chosen);
    /** After a change of the library: its cache written and read back, the
        columns rebuilt, "ALL" selected, then the stored rows of snapshot. */
    void rebuildLibrary (const juce::ValueTree& snapshot);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBrowser)
};

} // namespace kelvane::zbr

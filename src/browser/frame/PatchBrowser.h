#pragma once

#include "browser/GUI_Base.h"
#include "browser/LookAndFeel.h"
#include "browser/directory/DirectoryMenu.h"
#include "browser/frame/BottomBar.h"
#include "browser/frame/MacroSection.h"
#include "browser/frame/MetadataDisplay.h"
#include "browser/library/PatchLibrary.h"
#include "browser/save/SaveMenu.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/Identifiers.h"
#include "presets/PatchManager.h"

#include <functional>
#include <memory>

namespace kelvane::zbr
{

/** The top component of the preset browser. It builds and owns the panels
    (macro section, information panel, library panel, save dialogue, bottom
    bar), a logo and a
    border, wires the panels to each other and to the preset store through the
    buttons' and lists' callbacks, and shares the GUI-state tree and the alert
    handle with them. The store must outlive the frame. Message thread,
    construction and destruction included. */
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
    /** On showing: when another instance (a second plug-in, the program) wrote the
        library cache since this one, its presets join the lists. */
    void visibilityChanged() override;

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
    /** Rescans the preset folders behind "REFRESHING..." (the library panel's
        rescan); the lists, the save dialogue's and the collections follow. */
    void rescanLibrary();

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
    /** Quick save's write: the preset over the existing file at path (its own
        file, whatever its name), then as saveActions. */
    bool saveInPlace (const juce::String& path);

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
    MetadataDisplay metadataDisplay;
    PatchLibrary patchLibrary;
    SaveMenu saveMenu;
    BottomBar bottomBar;
    DirectoryMenu directoryMenu;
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
    /** Warns when the library holds a preset of the tree's name and
        collection: another file's, or the current preset itself (then quick
        save is the way). Whether it warned. */
    bool refuseDuplicate (juce::ValueTree metadata);
    void saveAsChosen (const juce::File& chosen);
    /** The common tail of both saves: an "ERROR" alert naming the file when it
        was not saved, else onPatchSaved and the rebuilt library. */
    bool afterSave (const juce::ValueTree& snapshot, bool saved);
    /** After a change of the library: its cache written and read back, the
        columns rebuilt, "ALL" selected, then the stored rows of snapshot. A
        cache that cannot be written is said in an "ERROR" alert; the library
        keeps what changed. */
    void rebuildLibrary (const juce::ValueTree& snapshot);
    /** Takes in what other instances of the program changed in the library
        since this one last read or wrote its cache, and rebuilds the lists
        when anything did; loads nothing. Not while a job of this browser's
        runs on a worker (its end rebuilds the lists anyway). */
    void takeChangesFromOtherInstances();
    /** The "ERROR" alert for a library cache that could not be written. */
    void reportCacheNotWritten();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBrowser)
};

} // namespace kelvane::zbr

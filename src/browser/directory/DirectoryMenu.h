#pragma once

#include "browser/GUI_Base.h"
#include "browser/IconButton.h"
#include "browser/ListHeader.h"
#include "browser/directory/DirectoryMenu_List.h"
#include "browser/directory/ImportExportMenu.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/PatchManager.h"

#include <memory>

namespace kelvane::zbr
{

class BottomBar;
class SaveMenu;

/** The panel in which the user picks the preset folders: on the left the
    folder list (factory, user, extra folders) with add, remove, edit and reset
    and the save location; on the right the collection import and export panel.
    It edits the store's folder list in place but never rescans: the frame
    compares the list with the copy taken by setOpened when the panel closes.
    Message thread. */
class DirectoryMenu : public GUI_Base, public juce::Component
{
public:
    /** The divider between the two halves; takes no clicks. */
    class WhiteBorder : public juce::Component
    {
    public:
        WhiteBorder();
        void paint (juce::Graphics&) override;
    };

    DirectoryMenu (PatchManager& store, juce::Array<juce::File>& directories, std::shared_ptr<juce::ValueTree>& guiProps,
                   MDL_Manager* library, juce::String cachePath,
                   kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts);
    ~DirectoryMenu() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Replaces the selected row with the folder (appends without a selection),
        unless the list holds it, a folder around it or one inside it. */
    void insertDirectory (juce::File folder);
    /** Appends the folder; nothing when it is listed already, a warning when it
        lies inside a listed folder or holds one. */
    void addDirectory (juce::File folder);
    /** Remembers the list as it is now, for the frame to compare when the panel closes. */
    void setOpened();

    /** The "add" button's choice: a missing factory or user row selected is replaced. */
    void addChosenFolder (juce::File folder);
    /** Removes the selected extra folder; a factory or user row keeps its place, empty. */
    void removeSelectedDirectory();
    /** Asks, then puts the default factory and user folders back in rows 0 and 1. */
    void confirmReset();

    PatchManager& patchManager;
    std::shared_ptr<juce::ValueTree>& guiProperties;
    juce::Array<juce::File>& directories;
    juce::Array<juce::File> directoriesAtOpen;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    MDL_Manager* mdlManager = nullptr;
    DirectoryMenu_List directoryList;
    juce::Label saveLocationLabel;
    IconButton changeSavingDirectoryButton;
    juce::TextButton closeButton { "CLOSE" };
    IconButton addButton;
    IconButton removeButton;
    juce::TextButton resetButton { "RESET" };
    juce::TextButton editButton { "EDIT" };
    ListHeader titleHeader { "DIRECTORIES TO USE" };
    ListHeader footerHeader { {} };
    WhiteBorder border;
    ImportExportMenu importExportMenu;
    /** Set by the frame after construction. */
    BottomBar* bottomBar = nullptr;
    SaveMenu* saveMenu = nullptr;

private:
    /** Why a folder may not join the list, the row at skipRow aside: it lies
        inside a listed folder, or holds one (the rescan walks sub-folders, so
        presets would be found twice). */
    bool overlapsListedFolder (const juce::File& folder, int skipRow) const;
    bool isListed (const juce::File& folder) const;
    void showAlreadyListedAlert();
    void chooseFolder (const juce::String& title, std::function<void (juce::File)> onChosen);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DirectoryMenu)
};

} // namespace kelvane::zbr

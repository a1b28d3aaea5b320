#pragma once

#include "browser/GUI_Base.h"
#include "browser/IconButton.h"
#include "browser/ListHeader.h"
#include "browser/TransformablePopup.h"
#include "browser/library/PatchLibrary_List.h"
#include "browser/library/PatchLibrary_PatchList.h"
#include "browser/library/ProgramChange_List.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "guikit/ValueTreeListener.h"
#include "presets/MDL_Manager.h"
#include "presets/PatchManager.h"

#include <functional>
#include <memory>

namespace kelvane::zbr
{

/** The library panel: four filter columns (collection, category, type,
    timbre), the patch column with its search field, and the 128
    program-change slots. Each filter column keeps a tree of copies of the
    library nodes that pass it and every column to its left; a selection
    change in a column rebuilds that tree and resets every column to its
    right to "ALL" (the cascade), down to the patch list.

    The type and timbre columns combine several selected tags with OR (any
    of them) or AND (all of them). A search text starting with "~" searches
    the whole library, the "~" itself not being matched.

    Saved selections, the search text and the program-change column come
    from the GUI-state tree; sort order, search field and AND/OR modes from
    the store's per-user browser state. Message thread. */
class PatchLibrary : public GUI_Base,
                     public juce::Component,
                     public juce::ValueTree::Listener,
                     public juce::TextEditor::Listener,
                     public PatchManager::Listener,
                     public MDL_Manager::Listener
{
public:
    /** The separator line at the right edge of the timbre column. */
    class WhiteBorder : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

    PatchLibrary (juce::Array<juce::File>& directories, PatchManager& store, std::shared_ptr<juce::ValueTree>& guiProps,
                  kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts);
    ~PatchLibrary() override;

    using GUI_Base::lookAndFeel;

    void paint (juce::Graphics&) override;
    void resized() override;
    void textEditorTextChanged (juce::TextEditor&) override;
    /** Rebuilds the columns from the library's cache, keeping the filter
        selections and the patch list's relative scroll position. */
    void nodeRemoved (juce::ValueTree& node) override;
    /** Hands it to onCacheWrittenElsewhere. */
    void cacheWrittenElsewhere() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void patchChanged (PatchManager*) override {}

    /** A row's "favourite" or "alpha" goes to the callbacks, "selected" to the cascade. */
    void listboxVTChanged (juce::ValueTree row, const juce::Identifier& property);
    /** One column's filter step on the filter trees (see filterNodes). */
    void filter (juce::ValueTree& source, juce::ValueTree& target, juce::String value, bool selected,
                 const juce::Identifier& property);
    /** The tag columns' filter step (see filterNodesByTags). */
    void doAndOrFiltering (bool andMode, juce::ValueTree& source, juce::ValueTree& target, juce::String value,
                           bool selected, const juce::Identifier& property, juce::ValueTree& columnItems);
    /** Gathers the node's collection (into the collection list), category and tags. */
    void populateFilterListboxes (const juce::ValueTree& node);
    /** Rebuilds the patch list from the timbre column's tree, or the whole
        library, through the search. */
    void populatePatchListbox (bool useColumnFilters);
    /** Empties every list and lists the library's collections; nothing selected. */
    void updateListboxData();
    /** Adds the rows stored in a GUI-state tree (as a rule a snapshot) to the
        four filter columns' selections. */
    void updateListboxesAfterSave (juce::ValueTree snapshot);
    /** Shows or hides the program-change column and lays the panel out again. */
    void setProgramChangeVisible (bool shouldBeVisible);
    /** The mode follows the button's toggle state; the text reads "AND" or "OR". */
    void setAndOrButtonText (juce::TextButton& button, bool& andMode);

    /** Scans the preset folders again behind the progress alert "REFRESHING..."
        (the scan runs on the alert's worker), then rebuilds the columns, calls
        onLibraryRebuilt and reports legacy, duplicate and invalid files. */
    void refreshFromPatchFiles();
    /** Asks whether to convert the legacy files the last scan found; false, and
        nothing shown, when there are none. */
    virtual bool launchLegacyPatchesDialogue();
    /** The duplicates notice and the invalid question, each when there are such
        files; "Yes" moves the invalid files to the trash in list order. */
    void launchInvalidPatchesDialogue();
    /** The files' names without extension, each followed by ", "; after the
        first maxNames names "..." stands for the rest. */
    static juce::String nameList (const std::vector<juce::File>& files, size_t maxNames);

    /** After a scan or a conversion has rebuilt the columns: the frame refills
        the lists of its other panels. */
    std::function<void()> onLibraryRebuilt;

    /** Another instance of this process wrote the library's cache: the frame
        takes its changes in as the refresh would show them. */
    std::function<void()> onCacheWrittenElsewhere;

    std::function<void (bool, juce::ValueTree&)> onFavouriteChanged;
    std::function<void (int, juce::ValueTree&)> onAlphaChanged;
    kelvane::ValueTreeListener perUserStateListener;
    std::shared_ptr<juce::ValueTree> perUserState;
    PatchManager& patchManager;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    MDL_Manager* mdlManager = nullptr;
    /** Set by the frame after construction. */
    juce::Component* directoryMenu = nullptr;
    juce::Component* saveMenu = nullptr;
    juce::Component* metadataDisplay = nullptr;
    std::shared_ptr<juce::ValueTree>& guiProps;

    juce::ValueTree collectionFilter, categoryFilter, typeFilter, timbreFilter;
    juce::String currentCollection, currentCategory, currentType, currentTimbre;

    ListHeader collectionHeader;
    PatchLibrary_List collectionList;
    ListHeader categoryHeader;
    PatchLibrary_List categoryList;
    ListHeader typeHeader;
    PatchLibrary_List typeList;
    ListHeader timbreHeader;
    PatchLibrary_List timbreList;
    ListHeader patchHeader;
    PatchLibrary_PatchList patchList;
    ListHeader programChangeHeader;
    ProgramChange_List programChangeList;

    bool programChangeVisible = false;
    juce::Array<juce::File>& directories;
    juce::Array<juce::String> categoryValues, typeValues, timbreValues;
    juce::String searchText;
    bool searchActive = false;
    /** The search field's text starts with "~": the patch list is searched from
        the whole library, also when a column click rebuilds it. */
    bool searchWholeLibrary = false;

    TransformablePopup sortPopup;
    IconButton sortButton;
    IconButton refreshButton;
    IconButton collectionMenuButton;
    IconButton clearSlotsButton;
    float columnCount = 5.0f;
    bool typeAndMode = false;
    juce::TextButton typeAndOrButton;
    bool timbreAndMode = false;
    juce::TextButton timbreAndOrButton;
    WhiteBorder whiteBorder;

private:
    void initSortTypesPopup();
    void initAndOrButton (juce::TextButton& button, bool& andMode, const juce::Identifier& stateKey,
                          PatchLibrary_List& column);
    void perUserStateChanged (juce::ValueTree& tree, const juce::Identifier& property);
    void restoreSelections();
    void askToClearSlots();
    /** The columns from the library as it now is, "ALL" selected in the first. */
    void rebuildAfterScan();
    juce::String saveLocation() const;
    juce::ValueTree libraryTree() const;
    juce::ValueTree perUserChild (const juce::Identifier& type) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchLibrary)
};

} // namespace kelvane::zbr

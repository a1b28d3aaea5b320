/*
 * Drives a browser panel in which four filter columns narrow the library tree, stage by stage,
 * down to a patch list. A row's changed "selected" property arrives in listboxVTChanged, which
 * reruns that column's stage and the ones to its right; each stage reads the tree the stage before
 * it wrote, from the library through the collection, category, type and timbre filters. The search
 * field and the per-user state (search field choice, sort order, AND/OR modes) act on the same
 * lists. After the library changes, updateListboxData refills the collection column, and a row
 * must then be selected there to bring the other columns back.
 */
#include "browser/library/PatchLibrary.h"

#include "browser/LookAndFeel.h"
#include "browser/library/PatchFilter.h"
#include "presets/BrowserStateTree.h"
#include "presets/Identifiers.h"

#include <BinaryData.h>

#include <array>

namespace kelvane::zbr
{

namespace
{
// MIDI program numbers run from 0 to 127; askToClearSlots clears one row for each.
constexpr int numProgramSlots = 128;

// The row that filters nothing. updateListboxData adds it first to the emptied collection column,
// which is why row 0 is selected there after a rebuild.
const juce::String allRow = Identifiers::noFilterID.toString();

/** A name list whose last name has no ", " after it; one cut off keeps its "...". */
juce::String withoutLastSeparator (const juce::String& list)
{
    // "Pad, Bass, " becomes "Pad, Bass", while "Pad, Bass, ..." does not end with the separator
    // and stays as it is.
    return list.endsWith (", ") ? list.dropLastCharacters (2) : list;
}

/** The field the search reads, by the "id" of "SearchBarState". */
juce::Identifier searchedField (int id)
{
    // An id that was never stored reads as 0 and so falls through to the name, as does 1.
    if (id == 3)
        return Identifiers::notesID;
    if (id == 2)
        return Identifiers::authorID;
    return Identifiers::nameID;
}
} // namespace

// The order matters: the listeners and the AND/OR modes are in place before the lists are filled,
// because restoring the selections at the end runs the filter stages through those listeners and
// reads those modes.
PatchLibrary::PatchLibrary (juce::Array<juce::File>& directoryList, PatchManager& store,
                            std::shared_ptr<juce::ValueTree>& gui,
                            kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts)
    : perUserState (store.getPerUserState()),
      patchManager (store),
      alertManager (alerts),
      mdlManager (store.metadataLibrary.get()),
      guiProps (gui),
      collectionFilter (Identifiers::CollectionFilterVT_ID),
      categoryFilter (Identifiers::CategoryFilterVT_ID),
      typeFilter (Identifiers::TypeFilterVT_ID),
      timbreFilter (Identifiers::TimbreFilterVT_ID),
      collectionHeader ("Collection"),
      collectionList (Identifiers::CollectionVT_ID, gui, Identifiers::CollectionListboxID, store, mdlManager, alerts),
      categoryHeader ("Category"),
      categoryList (Identifiers::CategoryVT_ID, gui, Identifiers::CategoryListboxID, store, mdlManager, alerts),
      typeHeader ("Types"),
      typeList (Identifiers::TypeVT_ID, gui, Identifiers::TypeListboxID, store, mdlManager, alerts),
      timbreHeader ("Timbres"),
      timbreList (Identifiers::TimbreVT_ID, gui, Identifiers::TimbreListboxID, store, mdlManager, alerts),
      patchHeader ("Patch"),
      patchList (gui, store, mdlManager, alerts),
      programChangeHeader ("Program Change"),
      programChangeList (store, alerts),
      directories (directoryList),
      sortButton (BinaryData::sort_svg, (size_t) BinaryData::sort_svgSize, "Sort Patches"),
      refreshButton (BinaryData::refreshclockwise_svg, (size_t) BinaryData::refreshclockwise_svgSize, "Refresh Patches"),
      collectionMenuButton (BinaryData::folder_svg, (size_t) BinaryData::folder_svgSize, "Open Collection Menu"),
      clearSlotsButton (BinaryData::bin_svg, (size_t) BinaryData::bin_svgSize, "Clear All Slots")
{
    component = this;
    // The border lies over the timbre list, so clicks have to pass through it to the rows below.
    whiteBorder.setInterceptsMouseClicks (false, false);

    if (mdlManager != nullptr)
    {
        mdlManager->removeListener (this);
        mdlManager->addListener (this);
    }

    // The columns, left to right.
    const auto addColumn = [this] (ListHeader& header, PatchLibrary_List& list)
    {
        addAndMakeVisible (header);
        addAndMakeVisible (list);
        list.setMultipleSelectionEnabled (true);
        // A JUCE tree listener also hears changes in the children, so one registration per column
        // covers its rows, including those added later.
        list.itemTree.addListener (this);
    };
    addColumn (collectionHeader, collectionList);
    collectionList.columnPosition = -1;
    addColumn (categoryHeader, categoryList);
    addColumn (typeHeader, typeList);
    addColumn (timbreHeader, timbreList);

    patchHeader.showSearchBar = true;
    addAndMakeVisible (patchHeader);
    // Registered before the stored text goes in, so that the restored text also starts its search.
    patchHeader.searchBar.addListener (this);
    if (guiProps != nullptr)
        patchHeader.searchBar.setText ((*guiProps)[Identifiers::SearchBarTextID].toString(), true);
    addAndMakeVisible (patchList);
    patchList.columnPosition = 1;
    patchList.itemTree.addListener (this);
    // A row whose file another instance took away: the lists are built as after a removal.
    patchList.onPresetGone = [this]
    {
        juce::ValueTree none;
        nodeRemoved (none);
    };

    addAndMakeVisible (programChangeHeader);
    addAndMakeVisible (programChangeList);
    setProgramChangeVisible (guiProps != nullptr && (bool) (*guiProps)[Identifiers::ShowProgramChangeID]);

    addAndMakeVisible (sortButton);
    initSortTypesPopup();
    // The callback is empty because each menu item carries its own action, set in
    // initSortTypesPopup.
    sortButton.onClick = [this] { sortPopup.showPopupMenu ([] (int) {}); };
    patchHeader.searchBar.onSearchOptionChanged = [this] (int id)
    {
        // A JUCE menu reports 0 when it is dismissed without a choice, which must not overwrite
        // the stored one. Only the state is written here; perUserStateChanged then repeats the
        // search.
        if (id > 0)
            perUserChild (Identifiers::searchBarStateID).setProperty (BrowserStateTree::idID, id, nullptr);
    };

    // The menus only write their choice to the per-user tree; this listener carries it out, so a
    // change of that tree from elsewhere has the same effect as a click.
    perUserStateListener.onPropertyChanged = [this] (juce::ValueTree& tree, const juce::Identifier& property)
    { perUserStateChanged (tree, property); };
    if (perUserState != nullptr)
        perUserStateListener.attachTo (*perUserState);

    addAndMakeVisible (collectionMenuButton);
    addAndMakeVisible (refreshButton);
    // Added without being made visible: setProgramChangeVisible has already decided whether this
    // button shows, and addAndMakeVisible would override that.
    addChildComponent (clearSlotsButton);
    clearSlotsButton.onClick = [this] { askToClearSlots(); };

    // Sets typeAndMode and timbreAndMode from the stored state, which restoreSelections below
    // needs for its tag stages.
    initAndOrButton (typeAndOrButton, typeAndMode, BrowserStateTree::typeAndFilterStateID, typeList);
    initAndOrButton (timbreAndOrButton, timbreAndMode, BrowserStateTree::timbreAndFilterStateID, timbreList);

    // Added after the lists, so it is drawn in front of them.
    addAndMakeVisible (whiteBorder);

    patchManager.removeListener (this);
    patchManager.addListener (this);

    // Rows have to exist before the stored row numbers can be selected.
    updateListboxData();
    restoreSelections();
}

// The library manager and the patch manager are not owned through these members and can outlive
// the panel, so it takes itself off their listener lists.
PatchLibrary::~PatchLibrary()
{
    if (mdlManager != nullptr)
        mdlManager->removeListener (this);
    for (auto* list : { &collectionList, &categoryList, &typeList, &timbreList })
        list->itemTree.removeListener (this);
    patchList.itemTree.removeListener (this);
    patchManager.removeListener (this);
    patchHeader.searchBar.removeListener (this);
    sortPopup.menu.setLookAndFeel (nullptr);
}

//==============================================================================
juce::ValueTree PatchLibrary::libraryTree() const
{
    // A ValueTree is a handle, so callers get the live library and not a copy. Without a manager
    // they get an empty tree, and their loops run zero times.
    return mdlManager != nullptr ? mdlManager->library : juce::ValueTree (Identifiers::MetadataLibraryID);
}

// Despite the const, this adds the child when it is missing. The result refers to the shared
// state, so setting a property on it changes the stored value and tells its listeners. Without a
// per-user state the tree is invalid and its properties read as void, which gives OR mode and a
// search by name.
juce::ValueTree PatchLibrary::perUserChild (const juce::Identifier& type) const
{
    if (perUserState == nullptr)
        return {};
    return perUserState->getOrCreateChildWithName (type, nullptr);
}

void PatchLibrary::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    listboxVTChanged (tree, property);
}

// Receives property changes from the rows of all four filter columns and of the patch list.
// Favourite and alpha changes go out through callbacks; a selection change runs the filter stages
// from the row's own column onwards. The stages must run left to right, because each one takes the
// tree just written by its neighbour as its source.
void PatchLibrary::listboxVTChanged (juce::ValueTree row, const juce::Identifier& property)
{
    if (property == Identifiers::favID)
    {
        // Only the text "1" counts as a favourite; a missing property or another value reports
        // false.
        if (onFavouriteChanged)
            onFavouriteChanged (row[Identifiers::favID].toString() == "1", row);
        return;
    }

    if (property == Identifiers::alphaID)
    {
        // JUCE sends the same message when a property is removed, so a row that no longer has an
        // alpha value reports -1.
        if (onAlphaChanged)
            onAlphaChanged (row.hasProperty (Identifiers::alphaID) ? (int) row[Identifiers::alphaID] : -1, row);
        return;
    }

    if (property != Identifiers::selectedID)
        return;

    const bool sel = row[Identifiers::selectedID];
    const auto value = row[Identifiers::ListDataID].toString();
    // The parent tells which column the row belongs to. Comparing ValueTrees tests whether both
    // refer to the same node, not whether their contents are equal.
    const auto column = row.getParent();
    auto library = libraryTree();

    // Collects the distinct values found in a filter's nodes, to refill the columns further right.
    // The category step passes null because its own list is not rebuilt, so categoryValues is not
    // cleared then.
    const auto gather = [this] (const juce::ValueTree& from, juce::Array<juce::String>* categories)
    {
        if (categories != nullptr)
            categories->clear();
        typeValues.clear();
        timbreValues.clear();
        for (const auto& node : from)
            populateFilterListboxes (node);
    };

    if (column == collectionList.itemTree)
    {
        // The current values hold the row that last changed in each column. The stages to the
        // right are run again with them, since the user changed nothing in those columns.
        currentCollection = value;
        filter (library, collectionFilter, value, sel, Identifiers::collectionID);
        filter (collectionFilter, categoryFilter, currentCategory, sel, Identifiers::categoryID);
        doAndOrFiltering (typeAndMode, categoryFilter, typeFilter, currentType, sel, Identifiers::typesID, typeList.itemTree);
        doAndOrFiltering (timbreAndMode, typeFilter, timbreFilter, currentTimbre, sel, Identifiers::timbresID,
                          timbreList.itemTree);
        // Gathered from collectionFilter, so the three columns to the right offer just what occurs
        // in the chosen collections.
        gather (collectionFilter, &categoryValues);
        categoryList.setDataList (categoryValues);
        typeList.setDataList (typeValues);
        timbreList.setDataList (timbreValues);
    }
    else if (column == categoryList.itemTree)
    {
        currentCategory = value;
        filter (collectionFilter, categoryFilter, value, sel, Identifiers::categoryID);
        doAndOrFiltering (typeAndMode, categoryFilter, typeFilter, currentType, sel, Identifiers::typesID, typeList.itemTree);
        doAndOrFiltering (timbreAndMode, typeFilter, timbreFilter, currentTimbre, sel, Identifiers::timbresID,
                          timbreList.itemTree);
        // Types and timbres now come from the narrower categoryFilter; the category list keeps its
        // rows, as it is the one being clicked.
        gather (categoryFilter, nullptr);
        typeList.setDataList (typeValues);
        timbreList.setDataList (timbreValues);
    }
    else if (column == typeList.itemTree)
    {
        currentType = value;
        doAndOrFiltering (typeAndMode, categoryFilter, typeFilter, value, sel, Identifiers::typesID, typeList.itemTree);
        doAndOrFiltering (timbreAndMode, typeFilter, timbreFilter, currentTimbre, sel, Identifiers::timbresID,
                          timbreList.itemTree);
        // Collected directly and not through gather, which would also clear the type values. Blank
        // tags get no row.
        timbreValues.clear();
        for (const auto& node : typeFilter)
            for (const auto& tag : tagsOf (node, Identifiers::timbresID))
                if (tag.isNotEmpty())
                    timbreValues.addIfNotAlreadyThere (tag);
        timbreList.setDataList (timbreValues);
    }
    else if (column == timbreList.itemTree)
    {
        // The last stage, and the only column change that fills the patch list itself; the other
        // three branches prepare the filter trees and the columns to their right.
        currentTimbre = value;
        doAndOrFiltering (timbreAndMode, typeFilter, timbreFilter, value, sel, Identifiers::timbresID, timbreList.itemTree);
        // A "~" search keeps searching the whole library whatever the columns say.
        populatePatchListbox (! searchWholeLibrary);
    }
}

void PatchLibrary::filter (juce::ValueTree& source, juce::ValueTree& target, juce::String value, bool selected,
                           const juce::Identifier& property)
{
    filterNodes (source, target, value, selected, property);
}

// columnItems must be the rows of the column that property belongs to, since AND mode reads the
// selected tags from there and not from value.
void PatchLibrary::doAndOrFiltering (bool andMode, juce::ValueTree& source, juce::ValueTree& target, juce::String value,
                                     bool selected, const juce::Identifier& property, juce::ValueTree& columnItems)
{
    filterNodesByTags (andMode, source, target, value, selected, property, columnItems);
}

// Adds a node's values to the columns' data in two ways: a collection not yet listed goes straight
// into the collection column, while categories and tags only go into the value arrays, which the
// caller passes to the lists with setDataList.
void PatchLibrary::populateFilterListboxes (const juce::ValueTree& node)
{
    const auto collection = node[Identifiers::collectionID].toString();
    if (! collectionList.itemTree.getChildWithProperty (Identifiers::ListDataID, collection).isValid())
        collectionList.setData (collection);

    const auto category = node[Identifiers::categoryID].toString();
    if (category.isNotEmpty())
        categoryValues.addIfNotAlreadyThere (category);

    // Every slot counts: a blank entry of the preset file leaves a gap in the numbering.
    for (const auto& tag : tagsOf (node, Identifiers::typesID))
        if (tag.isNotEmpty())
            typeValues.addIfNotAlreadyThere (tag);
    for (const auto& tag : tagsOf (node, Identifiers::timbresID))
        if (tag.isNotEmpty())
            timbreValues.addIfNotAlreadyThere (tag);
}

// Rebuilds the patch rows from the last filter stage or, without the column filters, from the
// whole library, then applies the search text and the present sort order. The rows are new trees
// with a few copied properties, not library nodes; the path is what ties a row to its node.
void PatchLibrary::populatePatchListbox (bool useColumnFilters)
{
    const auto source = useColumnFilters ? timbreFilter : libraryTree();

    patchList.itemTree.removeAllChildren (nullptr);
    patchList.update();

    // Read anew on each call, so a change of the search option takes effect at the next fill.
    const auto field = searchedField ((int) perUserChild (Identifiers::searchBarStateID)[BrowserStateTree::idID]);

    for (const auto& node : source)
    {
        if (searchActive && ! node[field].toString().containsIgnoreCase (searchText))
            continue;

        // The properties are set before the row joins the list. Set afterwards, they would reach
        // listboxVTChanged and be reported as favourite and alpha changes made by the user.
        juce::ValueTree item (Identifiers::PatchLibraryListItemID);
        item.setProperty (Identifiers::ListDataID, node[Identifiers::nameID], nullptr);
        item.setProperty (Identifiers::pathID, node[Identifiers::pathID], nullptr);
        item.setProperty (Identifiers::favID, node[Identifiers::favID], nullptr);
        // A negative alpha means no value, so the row goes without the property.
        if (node.hasProperty (Identifiers::alphaID) && (int) node[Identifiers::alphaID] >= 0)
            item.setProperty (Identifiers::alphaID, (int) node[Identifiers::alphaID], nullptr);
        patchList.itemTree.appendChild (item, nullptr);
    }

    // The rows were added in library order, so every refill has to be sorted again.
    patchList.sortPatchData (patchList.sortType);
    patchList.update();
}

// Splits the field's text into a scope and a search term: "~bass" looks for "bass" in the whole
// library, "bass" only in what the columns leave. A lone "~" has no term, so the search is off and
// the whole library is listed.
void PatchLibrary::textEditorTextChanged (juce::TextEditor& editor)
{
    const auto text = editor.getText();

    // "~" asks for the whole library; it is not part of what is searched for.
    searchWholeLibrary = text.startsWith ("~");
    searchText = searchWholeLibrary ? text.substring (1) : text;
    searchActive = searchText.isNotEmpty();
    populatePatchListbox (! searchWholeLibrary);

    // The field's own text, so a panel built again repeats the same search.
    if (guiProps != nullptr)
        guiProps->setProperty (Identifiers::SearchBarTextID, text, nullptr);
}

// Carries out a change in the per-user state. In both cases the changed property holds the chosen
// menu id, which also sets the tick in the menu. The search is repeated through the text handler
// because the same text may now match another field.
void PatchLibrary::perUserStateChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree.hasType (Identifiers::searchBarStateID))
    {
        patchHeader.searchBar.optionsMenu.tickedItemId = (int) tree[property];
        textEditorTextChanged (patchHeader.searchBar);
    }
    else if (tree.hasType (Identifiers::patchSortStateID))
    {
        patchList.sortPatchData ((int) tree[property]);
        sortPopup.tickedItemId = (int) tree[property];
        patchList.update();
    }
}

// Empties all five lists but refills only the collection column; the other values merely land in
// the arrays. A caller must go on to select a collection row, as the constructor does through
// restoreSelections, or the other columns stay empty.
void PatchLibrary::updateListboxData()
{
    for (auto* list : { &collectionList, &categoryList, &typeList, &timbreList })
    {
        list->itemTree.removeAllChildren (nullptr);
        list->update();
    }
    patchList.itemTree.removeAllChildren (nullptr);
    patchList.update();

    collectionList.setData (allRow);
    for (const auto& node : libraryTree())
        populateFilterListboxes (node);
}

// Selects the rows recorded in a copy of the GUI state, adding them to the present selection. The
// columns go left to right, because selecting in one refills those after it. A column with no
// stored array is left alone.
void PatchLibrary::updateListboxesAfterSave (juce::ValueTree snapshot)
{
    for (auto* list : { &collectionList, &categoryList, &typeList, &timbreList })
    {
        const auto stored = snapshot[list->stateKey];
        if (const auto* rows = stored.getArray())
            for (const auto& row : *rows)
                list->selectRow ((int) row, false, false);
    }
}

void PatchLibrary::restoreSelections()
{
    // All four stay quiet until the end: each restored column resets the
    // columns to its right, which must not overwrite their stored rows.
    const std::array<PatchLibrary_List*, 4> lists { &collectionList, &categoryList, &typeList, &timbreList };
    // The earlier flags are kept and put back at the end, so a list that was already suppressed on
    // entry stays so.
    std::array<bool, 4> wasSuppressed {};
    for (size_t i = 0; i < lists.size(); ++i)
    {
        wasSuppressed[i] = lists[i]->suppressStateWrite;
        lists[i]->suppressStateWrite = true;
    }

    for (auto* list : lists)
    {
        list->deselectAllRows();

        // The first two columns keep one stored row, the last; the tag columns all of them.
        const bool alone = list == &collectionList || list == &categoryList;
        // Stored rows 1 and 3 end as row 3 alone in the collection column, where each selection
        // clears the one before, but as both rows in the type column.
        const auto stored = guiProps != nullptr ? (*guiProps)[list->stateKey] : juce::var();
        if (const auto* rows = stored.getArray())
            for (const auto& row : *rows)
                list->selectRow ((int) row, false, alone);
    }

    for (size_t i = 0; i < lists.size(); ++i)
        lists[i]->suppressStateWrite = wasSuppressed[i];
}

// Rebuilds the lists after a removal while keeping the user's place. The node itself is not used,
// which is why onPresetGone can pass an empty tree. The selections and the scroll position have to
// be recorded first, because emptying the lists and selecting row 0 changes both.
void PatchLibrary::nodeRemoved (juce::ValueTree&)
{
    const auto snapshot = guiProps != nullptr ? guiProps->createCopy() : juce::ValueTree();

    auto& viewport = *patchList.getViewport();
    const auto contentHeight = viewport.getViewedComponent() != nullptr ? viewport.getViewedComponent()->getHeight() : 0;
    const auto visibleHeight = viewport.getViewHeight();
    // The position is kept as a share of the scrollable height, since the list may come back with
    // another length: 400 of 1000 - 200 is 0.5, which in a content of 900 becomes 350. Content
    // that fits the view would divide by zero or less, so it counts as 0.
    const double fraction = contentHeight > visibleHeight
                                ? (double) viewport.getViewPositionY() / (double) (contentHeight - visibleHeight)
                                : 0.0;

    // A cache that cannot be written is not read back: the old one would bring the
    // removed presets back, and none at all would empty the lists.
    if (mdlManager != nullptr && ! mdlManager->storeAndReload() && alertManager)
    {
        // In the condition storeAndReload comes before the test of alertManager, so the cache is
        // stored even where no alert can be shown.
        const auto report = mdlManager->describeCacheNotWritten();
        alertManager->createAndShowAlertWithButtons (report.title, report.message, nullptr, { "Close" });
    }

    updateListboxData();
    // Row 0 brings the other columns back to life; the rows of the snapshot are then added to it.
    collectionList.selectRow (0, false, true);
    updateListboxesAfterSave (snapshot);

    const auto newContent = viewport.getViewedComponent() != nullptr ? viewport.getViewedComponent()->getHeight() : 0;
    // If the new content is shorter than the view, the product is negative and the list starts at
    // the top.
    const auto top = juce::jmax (0, juce::roundToInt (fraction * (double) (newContent - viewport.getViewHeight())));
    viewport.setViewPosition (viewport.getViewPositionX(), top);
}

// Only passes the news on; the lists stay as they are unless the callback rebuilds them.
void PatchLibrary::cacheWrittenElsewhere()
{
    if (onCacheWrittenElsewhere)
        onCacheWrittenElsewhere();
}

//==============================================================================
void PatchLibrary::refreshFromPatchFiles()
{
    if (! alertManager || mdlManager == nullptr)
        return;

    // The worker only scans; the library hands the new tree to the message
    // thread in a message posted before the worker ends. The alert's timer may
    // run the finish before that message, so the finish posts the rebuild
    // behind it.
    auto* library = mdlManager;
    // The worker is given the manager and the store, not the panel, so the panel may be deleted
    // during a scan. Those two must live until the scan has ended.
    auto& store = patchManager;
    const juce::Component::SafePointer<PatchLibrary> self (this);
    alertManager->createAndShowAlertWithThread (
        "REFRESHING...",
        [library, &store] (kelvane::gui::AlertWithThread* alert)
        { library->rescanFromPatchFiles (alert, store.scanWorkList, store.legacyPatchTest); },
        [self]
        {
            juce::MessageManager::callAsync ([self]
            {
                // Tested when the message runs, as the panel may have gone since it was posted.
                if (self == nullptr)
                    return;
                self->rebuildAfterScan();
                // Only one of the two questions opens here. If the legacy one is shown, the notice
                // about invalid files follows at the end of a conversion.
                if (! self->launchLegacyPatchesDialogue())
                    self->launchInvalidPatchesDialogue();
            });
        });
}

// Unlike nodeRemoved, this does not bring back the earlier selections: it ends on row 0 of the
// collection column, then tells the owner through onLibraryRebuilt.
void PatchLibrary::rebuildAfterScan()
{
    updateListboxData();
    collectionList.selectRow (0, false, true);
    if (onLibraryRebuilt)
        onLibraryRebuilt();
}

juce::String PatchLibrary::saveLocation() const
{
    return perUserChild (Identifiers::lastDirectorySavedID)[BrowserStateTree::stateID].toString();
}

// Returns true as soon as the question is on screen, not when a conversion is done;
// refreshFromPatchFiles uses this to hold back the next notice. False means there was nothing to
// ask or no way to ask it.
bool PatchLibrary::launchLegacyPatchesDialogue()
{
    if (mdlManager == nullptr || mdlManager->legacyPatches.empty() || ! alertManager)
        return false;

    const juce::Component::SafePointer<PatchLibrary> self (this);
    alertManager->createAndShowAlertWithButtons (
        "WARNING",
        juce::String ((int) mdlManager->legacyPatches.size())
            + " legacy patches/banks detected.\n Would you like to convert them to be compatible with this "
              "instrument?\n(These will be saved into your default save location).",
        [self] (kelvane::gui::AlertWithButtons*, juce::TextButton* button)
        {
            // The answer is recognised by the button's text, so this string and the one in the
            // button list below have to change together.
            if (self == nullptr || button == nullptr || button->getButtonText() != "Yes" || ! self->alertManager)
                return;

            auto& store = self->patchManager;
            // Read before the worker starts, so the worker gets a plain string and need not touch
            // the state tree or the panel.
            const auto folder = self->saveLocation();
            self->alertManager->createAndShowAlertWithThread (
                "CONVERTING...",
                [&store, folder] (kelvane::gui::AlertWithThread* alert) { store.convertLegacyPatches (alert, folder); },
                [self]
                {
                    if (self == nullptr)
                        return;
                    self->rebuildAfterScan();
                    self->launchInvalidPatchesDialogue();
                });
        },
        { "Yes", "No" });
    return true;
}

// With maxNames 2, files A, B and C give "A, B, ...", while A and B alone give "A, B, ". The dots
// therefore appear only when a name was really left out.
juce::String PatchLibrary::nameList (const std::vector<juce::File>& files, size_t maxNames)
{
    juce::String list;
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (i == maxNames)
            return list + "...";
        list << files[i].getFileNameWithoutExtension() << ", ";
    }
    return list;
}

void PatchLibrary::launchInvalidPatchesDialogue()
{
    if (mdlManager == nullptr || ! alertManager)
        return;

    // Each notice names up to 11 files of its own.
    constexpr size_t maxNames = 11;

    const auto& duplicates = mdlManager->duplicatePatches;
    if (! duplicates.empty())
        alertManager->createAndShowAlertWithButtons (
            "WARNING",
            juce::String ((int) duplicates.size())
                + " patch(es) with identical Name and Collection detected.\nOnly one version of these patches will be "
                  "available. Consider renaming the patches or saving them into unique collections.\n\n"
                + withoutLastSeparator (nameList (duplicates, maxNames)),
            {}, { "Close" });

    // A copy, which the callback takes along: the answer comes later, when another scan may have
    // refilled the manager's list. The files moved are then the ones the user was asked about.
    const auto invalid = mdlManager->invalidPatches;
    if (invalid.empty())
        return;

    auto* library = mdlManager;
    const juce::WeakReference<MDL_Manager> weakLibrary (library);
    const juce::Component::SafePointer<PatchLibrary> self (this);
    alertManager->createAndShowAlertWithButtons (
        "WARNING",
        juce::String ((int) invalid.size()) + " invalid patch(es) detected.\nWould you like to move these files to trash?\n\n"
            + nameList (invalid, maxNames),
        [weakLibrary, invalid, self] (kelvane::gui::AlertWithButtons*, juce::TextButton* button)
        {
            // The manager is needed to move the files and the panel only to report on them, so the
            // two are checked separately and the move still happens if the panel has closed.
            if (button == nullptr || button->getButtonText() != "Yes" || weakLibrary.get() == nullptr)
                return;
            // Invalid files have no node in the library, so removePatchArray would skip them.
            // Only files that really lie in the preset folders go.
            // The factory folder's files are every user's: they stay.
            juce::StringArray kept, factory;
            // The tests run in order and stop early: a file outside the preset folders never
            // reaches moveToTrash. It ends up in kept, together with the files whose move failed.
            for (const auto& file : invalid)
                if (weakLibrary->isFactoryPreset (file))
                    factory.add (file.getFullPathName());
                else if (! weakLibrary->isReallyInsidePresetFolders (file) || ! weakLibrary->getFileActions().moveToTrash (file))
                    kept.add (file.getFullPathName());

            if (self == nullptr || ! self->alertManager)
                return;
            if (! kept.isEmpty())
                self->alertManager->createAndShowAlertWithButtons (
                    "ERROR", "These files could not be moved to the trash:\n" + kept.joinIntoString ("\n"), nullptr,
                    { "Close" });
            if (! factory.isEmpty())
                self->alertManager->createAndShowAlertWithButtons (
                    "WARNING", "These factory patch files are kept as they are:\n" + factory.joinIntoString ("\n"), nullptr,
                    { "Close" });
        },
        { "Yes", "No" });
}

//==============================================================================
void PatchLibrary::setProgramChangeVisible (bool shouldBeVisible)
{
    // Keeps the header, list, button, row mode and column count in step. resized is called
    // directly because the panel's own size has not changed, so JUCE would not lay it out again.
    programChangeVisible = shouldBeVisible;
    programChangeHeader.setVisible (shouldBeVisible);
    programChangeList.setVisible (shouldBeVisible);
    clearSlotsButton.setVisible (shouldBeVisible);
    patchList.programChangeMode = shouldBeVisible;
    patchList.updateContent(); // the rows follow the mode
    columnCount = shouldBeVisible ? 6.0f : 5.0f;
    resized();
}

// Takes the mode from the button's toggle state, so the filter flag and the caption cannot differ
// after a call.
void PatchLibrary::setAndOrButtonText (juce::TextButton& button, bool& andMode)
{
    andMode = button.getToggleState();
    const juce::String text = andMode ? "AND" : "OR";
    if (button.getButtonText() != text)
    {
        button.setButtonText (text);
        button.repaint();
    }
}

// button, andMode and column are captured by reference in the click handler, so they must live as
// long as the button does, as members of the panel do. The state key is copied.
void PatchLibrary::initAndOrButton (juce::TextButton& button, bool& andMode, const juce::Identifier& stateKey,
                                    PatchLibrary_List& column)
{
    addAndMakeVisible (button);
    button.setClickingTogglesState (true);
    // Anything but "and", including a missing entry, starts in OR mode.
    button.setToggleState (perUserChild (Identifiers::andOrStateID)[stateKey].toString() == "and",
                           juce::dontSendNotification);
    setAndOrButtonText (button, andMode);

    button.onClick = [this, &button, &andMode, stateKey, &column]
    {
        setAndOrButtonText (button, andMode);
        perUserChild (Identifiers::andOrStateID).setProperty (stateKey, andMode ? "and" : "or", nullptr);

        // The column again with the new mode, the same rows selected.
        const auto rows = column.getSelectedRows();
        // Selecting row 0 alone clears the other rows, so selecting them again counts as a change
        // and runs the filter stages in the new mode. The rows were copied beforehand because this
        // call would lose them.
        column.selectRow (0, false, true);
        for (int i = 0; i < rows.size(); ++i)
            column.selectRow (rows[i], false, false);
    };
}

void PatchLibrary::initSortTypesPopup()
{
    sortPopup.owner = this;
    const char* names[] { "A - Z", "Z - A", "Favourites", "Alpha Patches" };
    // The ids start at 1 because JUCE uses 0 for a dismissed menu. They are stored in the per-user
    // state and passed to sortPatchData, so an entry has to keep its number. The action only
    // writes the state; perUserStateChanged does the sorting.
    for (int id = 1; id <= 4; ++id)
    {
        juce::PopupMenu::Item item (names[id - 1]);
        item.itemID = id;
        item.action = [this, id] { perUserChild (Identifiers::patchSortStateID).setProperty (BrowserStateTree::idID, id, nullptr); };
        sortPopup.menu.addItem (std::move (item));
    }
}

void PatchLibrary::askToClearSlots()
{
    if (! alertManager)
        return;

    juce::Component::SafePointer<PatchLibrary> safeThis (this);
    alertManager->createAndShowAlertWithButtons (
        "WARNING", "Clear all Program Change assignments?\nThis action cannot be undone.",
        [safeThis] (kelvane::gui::AlertWithButtons*, juce::TextButton* button)
        {
            if (safeThis == nullptr || button == nullptr || button->getButtonText() != "Clear")
                return;
            // The rows are cleared first and the list is updated and repainted once, after the
            // loop.
            for (int row = 0; row < numProgramSlots; ++row)
                safeThis->programChangeList.clearRow (row);
            safeThis->programChangeList.updateContent();
            safeThis->programChangeList.repaint();
        },
        { "Clear", "Cancel" });
}

//==============================================================================
void PatchLibrary::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    const auto id = juce::ResizableWindow::backgroundColourId;
    // Asking a JUCE look-and-feel for a colour it does not have triggers an assertion in debug
    // builds, hence the test and the black fallback.
    g.setColour (lf.isColourSpecified (id) ? lf.findColour (id) : juce::Colours::black);
    g.fillRect (-1, -1, juce::jmax (-1, getWidth()) + 2, juce::jmax (-1, getHeight()) + 2);
}

void PatchLibrary::WhiteBorder::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colours::white);
    // The line is centred on its x, so in a width of 185 it covers 182 to 184. As the border has
    // the timbre list's bounds, this marks off the filter columns from the patch list.
    g.drawLine (w - 2.0f, 0.0f, w - 2.0f, h, 2.0f);
}

// Lays out the columns by shares of the width, then places the toolbar buttons over the headers
// with a second run from the left that uses the same widths.
void PatchLibrary::resized()
{
    const auto W = getWidth(), H = getHeight();
    const double f = 1.0 / (double) columnCount;
    // The 0.015 taken from each of the four filter columns makes up the 0.06 given to the patch
    // column. With five columns that is 4 * 0.185 + 0.26 = 1, so the row is filled exactly, apart
    // from rounding down.
    const double c = (f - 0.015) * W;
    const double p = (f + 0.06) * W;
    const int wc = (int) c, wp = (int) p, wg = (int) (f * W);
    const int h = juce::jmin (H, (int) (0.1 * H));

    // Headers and lists share their x and width; later columns get what is left.
    int left = juce::jmax (W, 0), x = 0;
    const auto place = [&] (juce::Component& header, juce::Component& list, int width)
    {
        const auto w = juce::jmin (left, width);
        header.setBounds (x, 0, w, h);
        list.setBounds (x, h, w, H - h);
        x += w;
        left -= w;
    };
    place (collectionHeader, collectionList, wc);
    place (categoryHeader, categoryList, wc);
    place (typeHeader, typeList, wc);
    place (timbreHeader, timbreList, wc);
    place (patchHeader, patchList, wp);
    if (programChangeVisible)
        place (programChangeHeader, programChangeList, wg);

    whiteBorder.setBounds (timbreList.getBounds());

    // The toolbar over the header row, cut in slices from the left.
    const int m = (int) (0.03 * H);
    // With a height of 600 the header is 60, the margin 18 and the buttons 24 high.
    const int b = juce::jmax (0, h - 2 * m);
    const int pad = (int) (c / 12.0), third = (int) (c / 3.0), twoThirds = (int) (2.0 * (c / 3.0));
    int remaining = juce::jmax (W, 0), sliceX = 0;
    const auto slice = [&] (int size)
    {
        const auto w = juce::jmin (remaining, size);
        const auto at = sliceX;
        sliceX += w;
        remaining -= w;
        return std::pair<int, int> { at, w };
    };
    const auto putButton = [&] (juce::Component& button, int size, int inset)
    {
        const auto [at, w] = slice (size);
        juce::ignoreUnused (w);
        button.setBounds (at + inset, m, juce::jmax (0, size - 2 * inset), b);
    };

    // The slices follow the columns: three thirds for the collection header, one whole empty slice
    // for the category header, then two thirds empty and a button in the last third for types and
    // for timbres. A changed slice shifts every button after it.
    putButton (collectionMenuButton, third, pad);
    slice (third);
    putButton (refreshButton, third, pad);
    slice (wc);
    slice (twoThirds);
    putButton (typeAndOrButton, third, pad);
    slice (twoThirds);
    putButton (timbreAndOrButton, third, pad);
    // Four fifths of the patch header stay free for its search bar, and the sort button takes the
    // last fifth.
    slice ((int) (4.0 * (p / 5.0)));
    const int fifth = (int) (p / 5.0);
    putButton (sortButton, fifth, (int) (p / 20.0));

    if (programChangeVisible)
    {
        // Set from the right edge and not from the running slice: at a width of 1200 it is 54 wide
        // and starts at 1146.
        const auto w = juce::jmin (remaining, fifth);
        clearSlotsButton.setBounds (juce::jmax (W, 0) - w, m, w, b);
    }
}

} // namespace kelvane::zbr

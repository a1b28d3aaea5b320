/*
 * Keeps one column's rows as children of a value tree and copies the list box's selection into
 * each row's "selected" property, through which listeners on the tree learn of a click. Filling
 * the tree ends in update, which tells the list box the new row count and sorts. A selection
 * change is first saved as row numbers in the GUI state and then written to the tree. The
 * collection column differs by its order, its row components and its menu, whose entries act on
 * the first selected row. Row 0 is expected to be the "ALL" row throughout.
 */
#include "browser/library/PatchLibrary_List.h"

#include "browser/library/PatchLibrary_Collection_ListRowComponent.h"

#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

PatchLibrary_List::PatchLibrary_List (const juce::Identifier& itemTreeType, std::shared_ptr<juce::ValueTree>& guiState,
                                      const juce::Identifier& key, PatchManager& store, MDL_Manager* library,
                                      kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts)
    : juce::ListBox ({}, nullptr),
      itemTree (itemTreeType),
      stateKey (key),
      guiProperties (guiState),
      patchManager (store),
      alertManager (std::move (alerts)),
      mdlManager (library)
{
    setModel (this);
    setWantsKeyboardFocus (true);
    setHasFocusOutline (true);

    if (mdlManager != nullptr)
        mdlManager->addListener (this);

    popup.owner = this;

    // The menu depends on the state key, while the collection order, the mark and the row
    // components depend on the tree's type (isCollectionList), so a collection column needs both
    // to match.
    if (stateKey == Identifiers::CollectionListboxID)
        initListPopup();
}

PatchLibrary_List::~PatchLibrary_List()
{
    // The list is its own model, so it is detached while the object is still whole; the list box
    // base would otherwise hold a model that is already partly destroyed.
    setModel (nullptr);
    if (mdlManager != nullptr)
        mdlManager->removeListener (this);
    popup.menu.setLookAndFeel (nullptr);
}

//==============================================================================
void PatchLibrary_List::setDataList (juce::Array<juce::String> values)
{
    for (int i = itemTree.getNumChildren(); --i >= 0;)
        itemTree.removeChild (i, nullptr);
    // Updating with no rows makes the list box drop its old selection. If row 0 stayed selected,
    // the selectRow (0) at the end would be no change, selectedRowsChanged would not run and the
    // new "ALL" row would keep "selected" false.
    update();

    const auto append = [this] (const juce::String& text)
    {
        juce::ValueTree item (Identifiers::PatchLibraryListItemID);
        item.setProperty (Identifiers::ListDataID, text, nullptr);
        item.setProperty (Identifiers::selectedID, false, nullptr);
        itemTree.appendChild (item, nullptr);
    };

    append (Identifiers::noFilterID.toString());
    for (const auto& value : values)
        append (value);

    // The list box must know the new row count before a row can be selected, and the rows must be
    // in their final order before row 0 is picked.
    update();
    selectRow (0, false, true);
}

// Adds one unselected row and sorts again. A text that is already listed is not added twice, so a
// caller can pass the same value for many presets.
void PatchLibrary_List::setData (juce::String value)
{
    juce::ValueTree item (Identifiers::PatchLibraryListItemID);
    item.setProperty (Identifiers::ListDataID, value, nullptr);
    item.setProperty (Identifiers::selectedID, false, nullptr);

    if (! itemTree.getChildWithProperty (Identifiers::ListDataID, value).isValid())
        itemTree.appendChild (item, nullptr);

    update();
}

// Rows can move in the sort, so a row number taken before this call may stand for a different text
// after it.
void PatchLibrary_List::update()
{
    if (lookAndFeel != nullptr)
        setRowHeight (juce::jmax (1, lookAndFeel->getListRowHeight()));
    updateContent();
    sortData (sortType);
    repaint();
}

// Outside the collection column, 1 sorts with aToZ, 2 with zToA, and another value leaves the rows
// as they are; the value is remembered for the next update. The collection column ignores the
// argument and returns before storing it.
void PatchLibrary_List::sortData (int sortId)
{
    if (itemTree.getNumChildren() == 0)
        return;

    if (isCollectionList())
    {
        const auto order = patchManager.getFactoryCollectionOrder();
        for (auto item : itemTree)
        {
            // A collection at place 2 of the factory order gets 2 as its sort key. One that is not
            // in that order is left without a new key.
            const auto index = order.indexOf (item[Identifiers::ListDataID].toString());
            if (index >= 0)
                item.setProperty (Identifiers::colOrderID, index, nullptr);
        }

        itemTree.sort (collectionOrder, nullptr, false);

        // "ALL" is moved to the front after the sort, wherever the comparator put it: B, ALL, A
        // becomes ALL, B, A. The tests on row 0 rely on this.
        const auto all = itemTree.getChildWithProperty (Identifiers::ListDataID, Identifiers::noFilterID.toString());
        if (all.isValid())
            itemTree.moveChild (itemTree.indexOf (all), 0, nullptr);
        return;
    }

    sortType = sortId;
    if (sortId == 2)
        itemTree.sort (zToA, nullptr, false);
    else if (sortId == 1)
        itemTree.sort (aToZ, nullptr, false);
}

//==============================================================================
void PatchLibrary_List::writeStateToGuiProps()
{
    // An empty selection is not saved, so the passing moment without rows in setDataList leaves
    // the last saved selection in place.
    if (suppressStateWrite || getNumSelectedRows() == 0 || guiProperties == nullptr)
        return;

    guiProperties->setProperty (stateKey, getSelectedRowsAsInts(), nullptr);
}

void PatchLibrary_List::setChildSelected (int row, bool isSelected, bool)
{
    // A row outside the tree gives an invalid item and is ignored. Listeners hear of the property
    // only when its value really changes.
    auto item = itemTree.getChild (row);
    if (item.isValid())
        item.setProperty (Identifiers::selectedID, isSelected, nullptr);
}

// The row numbers come in ascending order whatever the order of the clicks: rows 5 and then 2 give
// 2, 5.
juce::Array<juce::var> PatchLibrary_List::getSelectedRowsAsInts() const
{
    juce::Array<juce::var> rows;
    const auto selection = getSelectedRows();
    for (int i = 0; i < selection.size(); ++i)
        rows.add (selection[i]);
    return rows;
}

//==============================================================================
void PatchLibrary_List::setMultipleSelectionEnabled (bool shouldBeEnabled)
{
    // Kept here as well because selectPrev and selectNext test it before they extend a selection.
    multipleSelection = shouldBeEnabled;
    juce::ListBox::setMultipleSelectionEnabled (shouldBeEnabled);
}

void PatchLibrary_List::lookAndFeelApplied()
{
    if (lookAndFeel != nullptr)
        setRowHeight (juce::jmax (1, lookAndFeel->getListRowHeight()));
    updateContent();
}

void PatchLibrary_List::resized()
{
    juce::ListBox::resized();
    // The scroll bar follows the column's width: 5 pixels at a width of 200.
    getViewport()->setScrollBarThickness (juce::roundToInt ((float) getWidth() * 0.025f));
}

void PatchLibrary_List::parentHierarchyChanged()
{
    juce::ListBox::parentHierarchyChanged();
}

int PatchLibrary_List::getNumRows()
{
    return itemTree.getNumChildren();
}

void PatchLibrary_List::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (lookAndFeel == nullptr)
        return;

    const auto item = itemTree.getChild (row);
    const auto text = item[Identifiers::ListDataID].toString();

    // While no collection filter is set, the current preset's collection is marked.
    const auto mark = isCollectionList() && isRowSelected (0) && item.isValid()
                      && item[Identifiers::ListDataID] == localMdlNode[Identifiers::collectionID];

    lookAndFeel->drawListboxRow (row, g, width, height, text, rowIsSelected, mark);
}

void PatchLibrary_List::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    // A modifier click on the only selected row can leave nothing selected, so the column falls
    // back to "ALL". This comes before the menu test, which then finds "ALL" and keeps the menu
    // shut.
    if ((e.mods.isShiftDown() || e.mods.isCommandDown()) && getNumSelectedRows() == 0)
        selectRow (0, false, true);

    if (popupEnabled && (e.mods.isRightButtonDown() || e.mods.isCommandDown())
        && firstSelectedText() != Identifiers::noFilterID.toString())
        popup.showPopupMenu ([] (int) {});
}

// lastRow is -1 when nothing is left selected; the saved state then stays as it was and every
// row's property goes false.
void PatchLibrary_List::selectedRowsChanged (int lastRow)
{
    if (lastRow != 0)
    {
        // With "ALL" selected and row 3 added, 0 and 3 are saved first. Dropping row 0 then calls
        // this method again from inside, which saves 3 alone, before the outer call goes on to the
        // loops.
        writeStateToGuiProps();

        // A filter row chosen after "ALL" drops "ALL" (this runs again for that).
        if (lastRow > 0 && isRowSelected (0))
            deselectRow (0);
    }
    else
    {
        repaint();
        writeStateToGuiProps();
    }

    // Every row goes false first, then every selected row true again, so a row
    // that stays selected tells the panel twice and its presets come back: the
    // panel's OR filter drops a preset with any tag let go, even one that a
    // row still selected also carries, and "ALL" let go empties the column.
    for (int row = 0; row < itemTree.getNumChildren(); ++row)
        setChildSelected (row, false);
    for (int row = 0; row < itemTree.getNumChildren(); ++row)
        if (isRowSelected (row))
            setChildSelected (row, true);
}

// A negative columnPosition blocks the left key, a positive one the right key, and 0 allows both.
// A blocked key still counts as handled, so it does not travel on to the parent.
bool PatchLibrary_List::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::upKey))
        selectPrev (false);
    else if (key.isKeyCode (juce::KeyPress::downKey))
        selectNext (false);
    else if (key.isKeyCode (juce::KeyPress::leftKey))
    {
        if (columnPosition >= 0)
            moveFocusToSibling (-1);
    }
    else if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        if (columnPosition <= 0)
            moveFocusToSibling (1);
    }
    else
        return false;

    return true;
}

// Neighbours are found by the order of the parent's child components, not by their place on
// screen, so that order must match the columns from left to right. The focus stays put when no
// showing list is found.
void PatchLibrary_List::moveFocusToSibling (int offset)
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // The columns' headers lie between the lists; a header would hand the focus
    // to its search field, which only the patch header lays out, so the keys
    // go on to the next list that shows.
    for (int i = parent->getIndexOfChildComponent (this) + offset; i >= 0 && i < parent->getNumChildComponents(); i += offset)
        if (auto* list = dynamic_cast<juce::ListBox*> (parent->getChildComponent (i)); list != nullptr && list->isShowing())
        {
            list->grabKeyboardFocus();
            return;
        }
}

// With nothing selected c is -1 and the plain step lands on row 0, as it does from row 0 itself.
// Extending from row 4 adds rows 3 to 4 to the selection.
void PatchLibrary_List::selectPrev (bool extend)
{
    const auto c = getLastRowSelected();

    if (! extend)
    {
        selectRow (juce::jmax (c - 1, 0), false, true);
        return;
    }

    const auto target = c - 1;
    if (! multipleSelection || target == c || getNumRows() == 0)
        return;

    const auto last = getNumRows() - 1;
    const auto from = juce::jlimit (0, last, target), to = juce::jlimit (0, last, c);
    selectRangeOfRows (from, to, false);
    selectRow (from, false, false);
}

void PatchLibrary_List::selectNext (bool extend)
{
    const auto c = getLastRowSelected();

    if (! extend)
    {
        // From the last row the step stays there. In an empty list the target is -1, which the
        // list box takes as no row.
        selectRow (juce::jmin (c + 1, getNumRows() - 1), false, true);
        return;
    }

    const auto target = c + 1;
    if (! multipleSelection || target == c || getNumRows() == 0)
        return;

    const auto last = getNumRows() - 1;
    const auto from = juce::jlimit (0, last, c), to = juce::jlimit (0, last, target);
    selectRangeOfRows (from, to, false);
    selectRow (to, false, false);
}

void PatchLibrary_List::nodeSelected (juce::ValueTree& node)
{
    // A node that is being deselected is ignored, so the last selected one stays remembered for
    // the mark drawn in paintListBoxItem.
    if (! (bool) node[Identifiers::selectedID])
        return;

    setLocalMdlNode (node);
    if (isCollectionList())
        update();
}

void PatchLibrary_List::setLocalMdlNode (juce::ValueTree& node)
{
    localMdlNode = node;
}

//==============================================================================
void PatchLibrary_List::initListPopup()
{
    popupEnabled = true;

    // The actions run after the menu closed, when the list may be gone.
    const juce::Component::SafePointer<PatchLibrary_List> self (this);
    // Each entry carries its own action, which is why the callbacks given to showPopupMenu are
    // empty. The IDs start at 1 because the popup menu uses 0 for a menu closed without a choice.
    const auto addEntry = [this] (int id, const char* text, std::function<void()> action)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.action = std::move (action);
        popup.menu.addItem (std::move (item));
    };

    addEntry (1, "Export", [self]
    {
        if (self != nullptr && self->exportCollectionCallback)
            self->exportCollectionCallback (self->firstSelectedText());
    });
    addEntry (2, "Rename", [self]
    {
        if (self != nullptr)
            self->askForCollectionName (self->firstSelectedText());
    });
    addEntry (3, "Delete", [self]
    {
        if (self == nullptr || self->mdlManager == nullptr)
            return;

        // No question is asked here, so what was kept or refused is said afterwards.
        const auto collection = self->firstSelectedText();
        // The name and the library pointer are taken before the deletion, as the selection may
        // differ afterwards. The list is checked again before its alert manager is used, in case
        // it went away during the call.
        auto* library = self->mdlManager;
        library->deleteCollection (collection);

        if (const auto report = library->describeCollectionDeleted (collection); report.title.isNotEmpty() && self != nullptr
                                                                               && self->alertManager)
            self->alertManager->createAndShowAlertWithButtons (report.title, report.message, nullptr, { "Close" });
    });
}

void PatchLibrary_List::askForCollectionName (const juce::String& oldName)
{
    if (! alertManager)
        return;

    const juce::Component::SafePointer<PatchLibrary_List> self (this);
    // The old name is captured when the question opens, so a selection change while it is showing
    // does not alter which collection is renamed.
    alertManager->createAndShowAlertWithTextbox (
        "RENAME COLLECTION", "Enter a new name",
        [self, oldName] (kelvane::gui::AlertWithButtons* alert, juce::TextButton* button)
        {
            // The test compares the button's text, so it must match the "Confirm" label in the
            // button list below.
            if (self == nullptr || button == nullptr || button->getButtonText() != "Confirm")
                return;

            const auto* withText = dynamic_cast<kelvane::gui::AlertWithTextbox*> (alert);
            const auto typed = withText != nullptr ? withText->textEditor.getText() : juce::String();

            // A collection needs a name: an empty identifier is invalid, and its
            // presets would turn invalid at the next rescan.
            if (typed.trim().isEmpty() || oldName.isEmpty())
            {
                self->alertManager->createAndShowAlertWithButtons ("WARNING", "Invalid collection name.", {}, { "Close" });
                return;
            }

            if (self->renameCollectionCallback)
                self->renameCollectionCallback (juce::Identifier (typed), juce::Identifier (oldName));
        },
        { "Confirm", "Cancel" });
}

// The list box hands over ownership of existing with this call, so it must be either returned for
// further use or deleted here.
juce::Component* PatchLibrary_List::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // Only the collection column carries row components (its "more" button).
    if (! isCollectionList() || row >= itemTree.getNumChildren())
    {
        delete existing;
        return nullptr;
    }

    if (auto* rowComponent = dynamic_cast<PatchLibrary_Collection_ListRowComponent*> (existing))
    {
        rowComponent->update (row);
        return rowComponent;
    }

    delete existing;
    // The row component keeps references to this list and to the icon array, so both must outlive
    // it.
    return new PatchLibrary_Collection_ListRowComponent (*this, row, patchManager.rowIcons);
}

// Of several selected rows the topmost counts: with rows 2 and 5 it is row 2. Without a selection
// the row is -1, the child is invalid and the text is empty.
juce::String PatchLibrary_List::firstSelectedText() const
{
    return itemTree.getChild (getSelectedRow (0))[Identifiers::ListDataID].toString();
}

bool PatchLibrary_List::isCollectionList() const
{
    return itemTree.hasType (Identifiers::CollectionVT_ID);
}

} // namespace kelvane::zbr

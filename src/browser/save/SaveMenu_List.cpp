/*
 * Keeps a column of tags and its selection in step while rows are rebuilt, sorted, clicked or
 * stepped through by key. The list box knows selected rows only by index, so setDataList records
 * their texts, replaces the row nodes and sorts them, and updatePaintedRows must follow to find
 * those texts again. Selection changes arrive in selectedRowsChanged, which applies the rules and
 * copies the result outwards. Adding or removing a child of listVT calls update, whose
 * updateContent can drop selected rows and re-enter that handler in the middle of a loop.
 */
#include "browser/save/SaveMenu_List.h"

#include "browser/LookAndFeel.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

namespace
{
// Serves both as the number of indexed keys read, suffixes 0 to 9, and as the selection limit.
constexpr int maxTags = 10;
} // namespace

SaveMenu_List::SaveMenu_List (juce::Identifier treeType, PatchManager& store, MDL_Manager* /*library*/,
                              std::shared_ptr<juce::ValueTree>& guiState, juce::Identifier stateKey)
    : juce::ListBox ({}, nullptr),
      patchManager (store),
      guiProperties (guiState),
      listboxStateID (stateKey),
      listVT (treeType)
{
    setModel (this);
    setWantsKeyboardFocus (true);
    // A plain focus container: the arrow keys' focus moves still climb to the
    // dialogue's own traverser.
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    setHasFocusOutline (true);
    listVT.addListener (this);
}

SaveMenu_List::~SaveMenu_List()
{
    listVT.removeListener (this);
    // The list box base is destroyed after the members and the model base, so it must let go of
    // the model while they still exist.
    setModel (nullptr);
}

juce::String SaveMenu_List::textOf (int row) const
{
    return listVT.getChild (row).getProperty (Identifiers::ListDataID).toString();
}

void SaveMenu_List::setRowSelected (int row, bool isSelected)
{
    listVT.getChild (row).setProperty (Identifiers::selectedID, isSelected, nullptr);
}

void SaveMenu_List::applyRowHeight()
{
    if (lookAndFeel != nullptr)
        setRowHeight (juce::jmax (1, lookAndFeel->getListRowHeight()));
}

void SaveMenu_List::update()
{
    applyRowHeight();
    updateContent();
    repaint();
}

void SaveMenu_List::lookAndFeelApplied()
{
    applyRowHeight();
}

void SaveMenu_List::resized()
{
    juce::ListBox::resized();
    // 2.5 % of the width: a list 240 pixels wide gets a 6 pixel bar.
    getViewport()->setScrollBarThickness (juce::roundToInt ((float) getWidth() * 0.025f));
}

int SaveMenu_List::getNumRows()
{
    return listVT.getNumChildren();
}

void SaveMenu_List::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (lookAndFeel == nullptr)
        return;

    const auto text = row < 1 ? Identifiers::noTagID.toString() : textOf (row);
    lookAndFeel->drawListboxRow (row, g, width, height, text, rowIsSelected, false);
}

void SaveMenu_List::setDataList (const juce::ValueTree& data, juce::String key, bool indexed)
{
    selectedNames.clear();
    for (int i = 0; i < getNumSelectedRows(); ++i)
        selectedNames.add (textOf (getSelectedRow (i)));

    // Each removal of a selected row re-runs the selection handler, which would
    // shrink the record to the lowest tag; keep all of them.
    const auto recorded = selectedNames;
    for (int i = listVT.getNumChildren(); --i >= 0;)
        listVT.removeChild (i, nullptr);
    selectedNames = recorded;
    update();

    juce::ValueTree noTag (Identifiers::SaveMenuListItemID);
    noTag.setProperty (Identifiers::ListDataID, Identifiers::noTagID.toString(), nullptr);
    listVT.addChild (noTag, 0, nullptr);

    // A missing key reads as empty text and is skipped, so a patch using three of the ten keys
    // adds at most three rows. With "NO TAG" already in place, a patch value of that text adds no
    // second one.
    const auto addValue = [this] (const juce::var& value)
    {
        if (value.toString().isEmpty())
            return;
        for (const auto& row : listVT)
            if (row.getProperty (Identifiers::ListDataID) == value)
                return;

        juce::ValueTree row (Identifiers::SaveMenuListItemID);
        row.setProperty (Identifiers::ListDataID, value, nullptr);
        listVT.appendChild (row, nullptr);
    };

    for (const auto& patch : data)
    {
        if (! indexed)
            addValue (patch.getProperty (key));
        else
            for (int i = 0; i < maxTags; ++i)
                addValue (patch.getProperty (key + juce::String (i)));
    }

    sortData();
    update();
}

void SaveMenu_List::sortData()
{
    // Holds the nodes, not their indices: a tag selected at row 3 may be at row 5 after the sort,
    // and indexOf finds it there.
    juce::Array<juce::ValueTree> selectedRows;
    for (int i = 0; i < getNumSelectedRows(); ++i)
        selectedRows.add (listVT.getChild (getSelectedRow (i)));
    const auto lastRow = listVT.getChild (getLastRowSelected());

    if (listVT.hasType (Identifiers::EditCollectionID))
    {
        const auto order = patchManager.getFactoryCollectionOrder();
        if (! order.isEmpty())
            for (auto row : listVT)
                if (const int rank = order.indexOf (row.getProperty (Identifiers::ListDataID).toString()); rank >= 0)
                    row.setProperty (Identifiers::colOrderID, rank, nullptr);

        listVT.sort (collectionOrder, nullptr, false);
    }
    else
    {
        listVT.sort (aToZ, nullptr, false);
    }

    for (int i = 0; i < listVT.getNumChildren(); ++i)
    {
        if (textOf (i) == Identifiers::noTagID.toString())
        {
            // Painting and selectedRowsChanged treat index 0 as "NO TAG" without reading its text,
            // so it must return to the front.
            listVT.moveChild (i, 0, nullptr);
            break;
        }
    }

    if (selectedRows.isEmpty())
        return;

    // The highlighted rows follow their tags, the row selected last selected last.
    const juce::ScopedValueSetter<bool> carrying (carryingSelection, true);
    // Unmuted, the handler would answer the empty selection by selecting "NO TAG" and clearing the
    // other rows' flags.
    deselectAllRows();
    for (const auto& row : selectedRows)
        if (row != lastRow)
            selectRow (listVT.indexOf (row), true, false);
    if (lastRow.isValid())
        selectRow (listVT.indexOf (lastRow), true, false);
    // The key stores row numbers, which the sort may have changed while the handler was muted; the
    // flags moved with their nodes.
    writeState();
}

void SaveMenu_List::updatePaintedRows()
{
    // A copy, because selectRow runs the handler, which rewrites selectedNames during this loop.
    const auto names = selectedNames;
    bool first = true;

    for (const auto& name : names)
    {
        if (name.isEmpty())
            continue;

        // A text no longer listed leaves first true: with A gone from A, B, C, B replaces the
        // selection and C joins it.
        for (int i = 0; i < listVT.getNumChildren(); ++i)
        {
            if (textOf (i) == name)
            {
                // The first found replaces the selection, the others join it.
                selectRow (i, false, first);
                first = false;
                break;
            }
        }
    }
}

void SaveMenu_List::setToValue (int row, bool deselectOthers)
{
    selectRow (row, false, deselectOthers);

    // selectRow makes no callback when the row is already the only one selected, so the flag is
    // written here too. That silence also ends the recursion from selectedRowsChanged through row
    // 0.
    if (row >= 0 && row < listVT.getNumChildren())
        setRowSelected (row, true);
}

juce::Array<juce::var> SaveMenu_List::getSelectedRowsAsInts() const
{
    juce::Array<juce::var> rows;
    for (int i = 0; i < getNumSelectedRows(); ++i)
        rows.add (getSelectedRow (i));
    return rows;
}

void SaveMenu_List::writeState()
{
    // An empty selection is not written, so the key keeps the last rows stored.
    if (getNumSelectedRows() > 0 && guiProperties != nullptr)
        guiProperties->setProperty (listboxStateID, getSelectedRowsAsInts(), nullptr);
}

void SaveMenu_List::selectedRowsChanged (int lastSelected)
{
    if (carryingSelection)
        return;

    writeState();

    // -1 means nothing is left selected, 0 that "NO TAG" was picked; both end with row 0 alone.
    if (lastSelected <= 0)
    {
        for (int i = 1; i < listVT.getNumChildren(); ++i)
            setRowSelected (i, false);
        setToValue (0, true);
        return;
    }

    if (isRowSelected (0))
    {
        deselectRow (0);
        // The nested run has mirrored the remaining rows; a row deselected since
        // (the limit) is handled there too.
    }

    if (limitSelection && getNumSelectedRows() > maxTags)
    {
        // Picking an eleventh row takes that row off again. The nested run mirrors the remaining
        // ten, or trims further if a range overshot by more.
        deselectRow (getLastRowSelected());
        return;
    }

    // Flags go off before others come on: moving from row 2 to row 5, a listener hears 2 cleared
    // before 5 is set.
    for (int i = 0; i < listVT.getNumChildren(); ++i)
        if (! isRowSelected (i))
            setRowSelected (i, false);
    for (int i = 0; i < listVT.getNumChildren(); ++i)
        if (isRowSelected (i))
            setRowSelected (i, true);

    selectedNames.clear();
    for (int i = 0; i < getNumSelectedRows(); ++i)
        selectedNames.add (textOf (getSelectedRow (i)));
}

void SaveMenu_List::listBoxItemClicked (int, const juce::MouseEvent& e)
{
    // Set here rather than in selectedRowsChanged, which also runs for selections made from code.
    chosenByUser = true;

    if (e.mods.isCommandDown() && getNumSelectedRows() == 0)
        setToValue (0, true);
}

bool SaveMenu_List::keyPressed (const juce::KeyPress& key)
{
    // With -1, both the up and the down key land on row 0.
    const int last = getLastRowSelected(); // -1 unless still selected
    const int n = getNumRows();

    if (key.isKeyCode (juce::KeyPress::upKey))
    {
        chosenByUser = true;
        selectRow (juce::jmax (0, last - 1));
    }
    else if (key.isKeyCode (juce::KeyPress::downKey))
    {
        chosenByUser = true;
        selectRow (juce::jmin (last + 1, n - 1));
    }
    else if (key.isKeyCode (juce::KeyPress::leftKey))
    {
        // In the first column the key does nothing but still counts as handled, so it does not
        // travel on to the parent.
        if (listPosition >= 0)
            moveKeyboardFocusToSibling (false);
    }
    else if (key.isKeyCode (juce::KeyPress::rightKey))
    {
        if (listPosition <= 0)
            moveKeyboardFocusToSibling (true);
    }
    else
        return false;

    return true;
}

} // namespace kelvane::zbr

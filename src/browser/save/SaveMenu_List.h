#pragma once

#include "browser/GUI_Base.h"
#include "browser/ListboxSorter.h"
#include "presets/MDL_Manager.h"
#include "presets/PatchManager.h"

#include <memory>

namespace kelvane::zbr
{

/** One tag column of the save dialogue: a list box that is its own model, its
    rows the "SaveMenuListItem" children of listVT with row 0 always "NO TAG".
    It mirrors the selection into each row's "selected" (the dialogue listens),
    into its key of the GUI-state tree and into selectedNames. "NO TAG" is
    exclusive; with limitSelection at most ten rows may be selected, one per tag
    key a preset has. A rebuild keeps every selected tag that still exists, and
    a sort moves the selection with the rows.

    Message thread; its selection handlers run nested inside list operations. */
class SaveMenu_List : public GUI_Base,
                      public juce::ListBox,
                      private juce::ListBoxModel,
                      public juce::ValueTree::Listener
{
public:
    /** The metadata library is accepted for symmetry with the library panel and not read. */
    SaveMenu_List (juce::Identifier treeType, PatchManager& store, MDL_Manager* library,
                   std::shared_ptr<juce::ValueTree>& guiState, juce::Identifier stateKey);
    ~SaveMenu_List() override;

    using GUI_Base::lookAndFeel;

    /** Rebuilds the rows from the "Patch" children of data: "NO TAG", then each
        distinct non-empty value of key (or of key0 .. key9 when indexed), sorted.
        Leaves no row selected; updatePaintedRows brings the selection back. */
    void setDataList (const juce::ValueTree& data, juce::String key, bool indexed);
    /** Alphabetical ("ALL" first), or for the collection list the factory order
        first; "NO TAG" always row 0. Selected rows stay selected. */
    void sortData();
    /** Selects again, by their texts, the rows recorded in selectedNames. */
    void updatePaintedRows();
    /** Selects a row from code and marks it "selected"; deselectOthers makes it
        the only one (a one-row list always replaces its selection). */
    void setToValue (int row, bool deselectOthers);
    /** The selected rows, ascending, as ints. */
    juce::Array<juce::var> getSelectedRowsAsInts() const;

    void lookAndFeelApplied() override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    /** -1 first column, 0 inner, 1 last: limits the left and right keys. */
    int listPosition = 0;
    PatchManager& patchManager;
    std::shared_ptr<juce::ValueTree> guiProperties;
    juce::Identifier listboxStateID;
    bool limitSelection = false;
    juce::ValueTree listVT;
    juce::StringArray selectedNames;
    /** Set when the user picked rows (a click, the arrow keys, a tag added);
        only the owner clears it. Selections made from code leave it as it is. */
    bool chosenByUser = false;

    int getNumRows() override;
    /** "NO TAG" for row 0 whatever it holds; nothing without a look-and-feel. */
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    /** A Command-click that left nothing selected falls back to "NO TAG". */
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    /** Keeps "NO TAG" exclusive and the limit of ten, then mirrors the selection. */
    void selectedRowsChanged (int lastSelected) override;

    /** Row height from the look-and-feel, content, repaint: after the rows changed. */
    void update();

private:
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { update(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { update(); }

    void applyRowHeight();
    void writeState();
    juce::String textOf (int row) const;
    void setRowSelected (int row, bool isSelected);

    ListboxSorter::AtoZ aToZ;
    ListboxSorter::Collection collectionOrder;
    /** Set while a sort puts the selection back on the moved rows. */
    bool carryingSelection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveMenu_List)
};

} // namespace kelvane::zbr

#pragma once

#include "browser/GUI_Base.h"
#include "browser/ListboxSorter.h"
#include "browser/TransformablePopup.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/MDL_Manager.h"
#include "presets/PatchManager.h"

#include <functional>
#include <memory>

namespace kelvane::zbr
{

/** One column of the library panel: a list box that is its own model, its
    rows the "PatchLibraryListItem" children of its item tree, row 0 of a
    filter list being "ALL" (no filter). It mirrors the selection into the
    items' "selected" (the panel filters on those changes) and into its key of
    the GUI-state tree, keeps itself sorted, moves with the arrow keys and, in
    the collection column, offers "Export", "Rename" and "Delete".

    Message thread. */
class PatchLibrary_List : public GUI_Base,
                          public juce::ListBox,
                          public juce::ListBoxModel,
                          public MDL_Manager::Listener
{
public:
    PatchLibrary_List (const juce::Identifier& itemTreeType, std::shared_ptr<juce::ValueTree>& guiState,
                       const juce::Identifier& stateKey, PatchManager& store, MDL_Manager* library,
                       kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts);
    ~PatchLibrary_List() override;

    using GUI_Base::lookAndFeel;

    /** "ALL" and the values, in that order, sorted; row 0 selected alone. */
    void setDataList (juce::Array<juce::String> values);
    /** Appends the value unless an item holds it already (case-sensitive). */
    void setData (juce::String value);

    /** Writes the selected rows into the GUI state, unless suppressed or none. */
    void writeStateToGuiProps();
    void setChildSelected (int row, bool isSelected, bool unused = false);
    /** As the list box's; the extending keys read it. */
    void setMultipleSelectionEnabled (bool shouldBeEnabled);
    /** The selected rows, ascending, as ints. */
    juce::Array<juce::var> getSelectedRowsAsInts() const;

    void lookAndFeelApplied() override;
    void resized() override;
    void parentHierarchyChanged() override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    /** 1 A to Z, 2 Z to A; the collection list sorts by the factory order instead. */
    virtual void sortData (int sortId);
    /** Row height from the look-and-feel, content, sort, repaint. */
    virtual void update();
    bool keyPressed (const juce::KeyPress&) override;
    /** The row before (after) the last selected one, alone or added to the
        selection; no wrap-around. */
    virtual void selectPrev (bool extend);
    virtual void selectNext (bool extend);
    void nodeSelected (juce::ValueTree& node) override;
    virtual void setLocalMdlNode (juce::ValueTree& node);
    /** The collection column's menu: "Export", "Rename", "Delete". */
    virtual void initListPopup();
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;

    juce::ValueTree itemTree;
    juce::Identifier stateKey;
    std::shared_ptr<juce::ValueTree> guiProperties;
    PatchManager& patchManager;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    MDL_Manager* mdlManager = nullptr;
    int sortType = 1;
    /** -1 first column, 0 inner, 1 last: limits the left and right keys. */
    int columnPosition = 0;
    TransformablePopup popup;
    bool popupEnabled = false;
    /** Set by the panel while it restores saved selections. */
    bool suppressStateWrite = false;
    juce::ValueTree localMdlNode;
    std::function<void (juce::String)> exportCollectionCallback;
    /** (new name, old name). */
    std::function<void (juce::Identifier, juce::Identifier)> renameCollectionCallback;
    std::function<void (juce::String, juce::String)> renamePatchCallback;

protected:
    /** "ListData" of the first selected row; empty when none. */
    juce::String firstSelectedText() const;
    bool isCollectionList() const;
    void askForCollectionName (const juce::String& oldName);

    ListboxSorter::AtoZ aToZ;
    ListboxSorter::ZtoA zToA;
    ListboxSorter::Collection collectionOrder;

private:
    void moveFocusToSibling (int offset);

    bool multipleSelection = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchLibrary_List)
};

} // namespace kelvane::zbr

#pragma once

#include "browser/library/PatchLibrary_List.h"

namespace kelvane::zbr
{

/** The library's last column: one row per preset that passes the filters and
    the search. Selecting a row asks the metadata library to select its node,
    which makes the store load the preset; the selected row follows the
    current preset. Previous and next wrap around. Message thread. */
class PatchLibrary_PatchList : public PatchLibrary_List, public juce::ValueTree::Listener
{
public:
    PatchLibrary_PatchList (std::shared_ptr<juce::ValueTree>& guiState, PatchManager& store, MDL_Manager* library,
                            kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts);
    ~PatchLibrary_PatchList() override;

    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    /** Content and row height; the selection follows the current preset. No sort. */
    void update() override;
    bool keyPressed (const juce::KeyPress&) override;
    /** The preset before (after) the current one, wrapping around; the argument has no effect. */
    void selectPrev (bool extend) override;
    void selectNext (bool extend) override;
    void nodeSelected (juce::ValueTree& node) override;
    void setLocalMdlNode (juce::ValueTree& node) override;
    /** "Delete Patch", "Show Patch File", "Rename Patch". */
    void initListPopup() override;
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void paintOverChildren (juce::Graphics&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    /** Keeps the heart and the alpha mark of a row on screen in step with its item. */
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    /** 1 A to Z, 2 Z to A, 3 favourites first, 4 alpha order; then the
        current preset's row is selected again, without loading it. */
    void sortPatchData (int sortId);
    /** Selects the current preset's row, loading nothing, and scrolls it into view. */
    void syncSelectedRowToCurrentPatch();
    /** Scrolls the least that shows the whole row, with the row height and list
        height as they are now. */
    void showRow (int row);
    /** As the base's; a new height scrolls the current preset's row into view again. */
    void resized() override;
    /** Clears every row's "multidrag" and the anchor, and repaints the rows. */
    void setAllMultiDragFalse();
    /** Copies of the rows gathered for a drag, in the order the list shows. */
    juce::ValueTree getSortedMultiDragChildren();

    /** False, having said so in an alert and asked for the lists to be built
        again (onPresetGone), when the row's preset file is gone: another
        instance of the program deleted or renamed it since the list was built.
        Nothing is selected or loaded then. */
    bool presetStillExists (const juce::String& path);

    /** The text of the alert for a row whose preset file is gone. */
    static juce::String describePresetGone (const juce::String& path);

    int multiDragAnchor = -1;
    std::function<void()> doubleClickCallback;
    /** Builds the lists again from the library (the panel's rebuild after a removal). */
    std::function<void()> onPresetGone;
    juce::Random random;
    bool programChangeMode = false;
    bool syncing = false;

private:
    juce::String pathOf (int row) const;
    int heightShown = 0;
    juce::String firstSelectedPath() const;
    void selectNeighbour (int step);
    void askForPatchName (int row);

    ListboxSorter::Fav favourites;
    ListboxSorter::Alpha alphaOrder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchLibrary_PatchList)
};

} // namespace kelvane::zbr

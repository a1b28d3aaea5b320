#pragma once

#include "browser/GUI_Base.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/PatchManager.h"

#include <functional>
#include <vector>

namespace kelvane::zbr
{

class ProgramChangeComponent_ListRowComponent;

/** The 128 program-change slots of the store's browser state, one row each:
    row r is slot r + 1, recalled by program number r. Drops onto the slots
    come with the list rows. Message thread. */
class ProgramChange_List : public GUI_Base, public juce::ListBox, public juce::ListBoxModel
{
public:
    ProgramChange_List (PatchManager& store, kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts);
    ~ProgramChange_List() override;

    using GUI_Base::lookAndFeel;

    void lookAndFeelApplied() override;
    void resized() override;
    /** Always 128. */
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;

    /** Frees the slot: a new "Empty" slot takes the old one's place. */
    void clearRow (int row);
    /** Whether the slot exists and holds a preset. */
    bool testForRowOverwritten (int row) const;

    /** A preset dragged from the patch list ("ProgramChange") goes into the
        slot. The name and path are taken at the drop, so a confirmation
        answered later still assigns the preset that was dropped. */
    void assignToSlot (const juce::DragAndDropTarget::SourceDetails&, int row);
    /** The gathered presets ("ProgramChangeMulti"), in the list's order, go
        into consecutive slots from the row on; those past the last slot are
        left out. The gathering is cleared afterwards. */
    void assignToMultipleSlots (const juce::DragAndDropTarget::SourceDetails&, int row);
    /** A filled slot dragged onto another ("Reorder") moves there. */
    void reorderSlots (const juce::DragAndDropTarget::SourceDetails&, int row);
    /** Row number and popup item height of a row component. */
    void refreshRowComponent (ProgramChangeComponent_ListRowComponent&, int row);

    std::shared_ptr<juce::ValueTree> props;
    juce::ValueTree slots;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    PatchManager& patchManager;
    juce::AffineTransform transform;
    int dropRow = -1;
    juce::DragAndDropTarget::SourceDetails lastDrop { {}, nullptr, {} };

private:
    struct DroppedPatch
    {
        juce::String name, path;
    };

    void refresh();
    /** Runs the write at once, or after the user's "OK" while overwrites are to be confirmed. */
    void confirmOverwriteThen (std::function<void()> write);
    void writeSlots (int firstRow, const std::vector<DroppedPatch>& patches);
    void noteDrop (const juce::DragAndDropTarget::SourceDetails&, int row);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramChange_List)
};

} // namespace kelvane::zbr

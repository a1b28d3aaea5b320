/*
 * Keeps the program-change slots, children of a value tree in the store's per-user state, and
 * shows them as list rows. A drop reaches one of the assign or reorder methods, which copies what
 * it needs from the source row, packs the write into a function and tests whether a filled slot
 * would be lost. That function then runs at once or after the user's answer, so the write may come
 * much later than the drop. Writes end in refresh, which renews the visible rows from the tree.
 */
#include "browser/library/ProgramChange_List.h"

#include "browser/LookAndFeel.h"
#include "browser/library/PatchLibrary_PatchList.h"
#include "browser/library/PatchLibrary_Patch_ListRowComponent.h"
#include "browser/library/ProgramChangeComponent_ListRowComponent.h"
#include "presets/BrowserStateTree.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

ProgramChange_List::ProgramChange_List (PatchManager& store,
                                        kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts)
    : juce::ListBox ({}, nullptr),
      props (store.getPerUserState()),
      alertManager (std::move (alerts)),
      patchManager (store)
{
    if (props != nullptr)
        slots = props->getChildWithName (Identifiers::programChangeID);
    // Comes after the slots are found, because a list box that gets its model may ask for rows at
    // once.
    setModel (this);
}

ProgramChange_List::~ProgramChange_List()
{
    // Detaches the model first: the members and the model base are destroyed before the list box
    // base, which would otherwise still point at them.
    setModel (nullptr);
}

void ProgramChange_List::lookAndFeelApplied()
{
    refresh();
}

void ProgramChange_List::refresh()
{
    if (lookAndFeel != nullptr)
        setRowHeight (juce::jmax (1, lookAndFeel->getListRowHeight()));
    updateContent();
    repaint();
}

void ProgramChange_List::resized()
{
    juce::ListBox::resized();
    getViewport()->setScrollBarThickness (juce::roundToInt ((float) getWidth() * 0.025f));
}

int ProgramChange_List::getNumRows()
{
    // Fixed at the number of MIDI program numbers, 0 to 127, even when the tree holds fewer slots;
    // such rows get empty texts and no row component.
    return 128;
}

void ProgramChange_List::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    if (lookAndFeel == nullptr)
        return;

    const auto slot = slots.getChild (row);
    const auto patch = slot.isValid() ? slot[Identifiers::assignedPatchID].toString() : juce::String();
    const auto name = slot.isValid() ? slot.getType().toString() : juce::String();
    lookAndFeel->drawProgChangeListboxRow (row, g, width, height, patch, name, rowIsSelected);
}

juce::Component* ProgramChange_List::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (! slots.isValid() || row >= slots.getNumChildren())
    {
        // The list box hands over the old component and takes what is returned, so a component
        // that is not returned must be deleted here.
        delete existing;
        return nullptr;
    }

    auto* rowComponent = dynamic_cast<ProgramChangeComponent_ListRowComponent*> (existing);
    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new ProgramChangeComponent_ListRowComponent (*this);
    }

    refreshRowComponent (*rowComponent, row);
    return rowComponent;
}

void ProgramChange_List::refreshRowComponent (ProgramChangeComponent_ListRowComponent& rowComponent, int row)
{
    rowComponent.rowNumber = row;

    // Runs a sample height of 50 through the transform, so the popup scales with the list. At
    // identity and a font scale of 1.5 the item height is 75; a vertical scale of 2 makes it 150.
    auto x = 50.0f, y = 50.0f;
    transform.transformPoint (x, y);
    if (lookAndFeel != nullptr)
        y *= lookAndFeel->fontScale;
    rowComponent.popup.itemHeight = y;
}

void ProgramChange_List::clearRow (int row)
{
    if (! slots.isValid() || row < 0 || row >= slots.getNumChildren())
        return;

    // Removing and adding at the same index keeps the other slots in place. The new slot is named
    // by its position, so row 4 becomes Slot5.
    slots.removeChild (row, nullptr);

    juce::ValueTree empty ("Slot" + juce::String (row + 1));
    empty.setProperty (Identifiers::assignedPatchID, "Empty", nullptr);
    empty.setProperty (Identifiers::pathID, juce::String(), nullptr);
    slots.addChild (empty, row, nullptr);

    refresh();
}

bool ProgramChange_List::testForRowOverwritten (int row) const
{
    const auto slot = slots.getChild (row);
    return slot.isValid() && slot[Identifiers::assignedPatchID].toString() != "Empty";
}

//==============================================================================
void ProgramChange_List::noteDrop (const juce::DragAndDropTarget::SourceDetails& details, int row)
{
    dropRow = row;
    lastDrop = details;
}

void ProgramChange_List::confirmOverwriteThen (std::function<void()> write)
{
    const auto confirmation = props != nullptr ? props->getChildWithName (Identifiers::progChangeOverwriteStateID)
                                               : juce::ValueTree();
    // A missing state child reads as false, so the write then runs without a question.
    if (! (bool) confirmation[BrowserStateTree::stateID] || ! alertManager)
    {
        write();
        return;
    }

    const juce::Component::SafePointer<ProgramChange_List> self (this);
    alertManager->createAndShowAlertWithButtons (
        "WARNING",
        "The current drag operation will overwrite pre-existing slots. Do you want to continue?\n"
        "Press OK & Hide to to not show this message again when this plugin is reopened.",
        [self, write] (kelvane::gui::AlertWithButtons*, juce::TextButton* button)
        {
            if (self == nullptr || button == nullptr)
                return;

            const auto text = button->getButtonText();
            if (text == "OK & Hide" && self->props != nullptr)
                self->props->getChildWithName (Identifiers::progChangeOverwriteStateID)
                    .setProperty (BrowserStateTree::stateID, false, nullptr);

            // Cancel matches neither text and leaves the slots as they were.
            if (text == "OK" || text == "OK & Hide")
                write();
        },
        { "OK", "OK & Hide", "Cancel" });
}

void ProgramChange_List::writeSlots (int firstRow, const std::vector<DroppedPatch>& patches)
{
    for (size_t i = 0; i < patches.size(); ++i)
    {
        // Stops at the end of the tree: with 128 slots, four patches from row 126 on fill rows 126
        // and 127 and the other two are dropped.
        auto slot = slots.getChild (firstRow + (int) i);
        if (! slot.isValid())
            break;
        slot.setProperty (Identifiers::assignedPatchID, patches[i].name, nullptr);
        slot.setProperty (Identifiers::pathID, patches[i].path, nullptr);
    }
    refresh();
}

void ProgramChange_List::assignToSlot (const juce::DragAndDropTarget::SourceDetails& details, int row)
{
    noteDrop (details, row);

    const auto* source = dynamic_cast<PatchLibrary_Patch_ListRowComponent*> (details.sourceComponent.get());
    if (source == nullptr || ! slots.getChild (row).isValid())
        return;

    const DroppedPatch patch { source->item[Identifiers::ListDataID].toString(),
                               source->item[Identifiers::pathID].toString() };
    if (patch.path.isEmpty())
        return;

    const juce::Component::SafePointer<ProgramChange_List> self (this);
    const auto write = [self, row, patch]
    {
        if (self != nullptr)
            self->writeSlots (row, { patch });
    };

    if (testForRowOverwritten (row))
        confirmOverwriteThen (write);
    else
        write();
}

void ProgramChange_List::assignToMultipleSlots (const juce::DragAndDropTarget::SourceDetails& details, int row)
{
    noteDrop (details, row);

    auto* source = dynamic_cast<PatchLibrary_Patch_ListRowComponent*> (details.sourceComponent.get());
    if (source == nullptr)
        return;

    std::vector<DroppedPatch> patches;
    for (const auto& item : source->owner.getSortedMultiDragChildren())
        if (item[Identifiers::pathID].toString().isNotEmpty())
            patches.push_back ({ item[Identifiers::ListDataID].toString(), item[Identifiers::pathID].toString() });

    const juce::Component::SafePointer<ProgramChange_List> self (this);
    const juce::Component::SafePointer<PatchLibrary_PatchList> patchList (&source->owner);
    const auto write = [self, patchList, row, patches]
    {
        if (self != nullptr)
            self->writeSlots (row, patches);
        // Part of the write, so the gathering stays when the user cancels.
        if (patchList != nullptr)
            patchList->setAllMultiDragFalse();
    };

    // One filled slot in the range is enough for a single question about the whole drop. Three
    // patches on row 10 test rows 10 to 12; rows past the last slot count as free.
    bool overwrites = false;
    for (int i = 0; i < (int) patches.size() && ! overwrites; ++i)
        overwrites = testForRowOverwritten (row + i);

    if (overwrites)
        confirmOverwriteThen (write);
    else
        write();
}

void ProgramChange_List::reorderSlots (const juce::DragAndDropTarget::SourceDetails& details, int row)
{
    noteDrop (details, row);

    const auto* source = dynamic_cast<ProgramChangeComponent_ListRowComponent*> (details.sourceComponent.get());
    if (source == nullptr)
        return;

    // Taken as a number now, because row components are reused for other rows and may be gone when
    // the move runs.
    const auto from = source->rowNumber;
    const juce::Component::SafePointer<ProgramChange_List> self (this);
    const auto move = [self, from, row]
    {
        // Dropping a slot on itself must change nothing, since clearing the origin would empty
        // that same slot.
        if (self == nullptr || from == row)
            return;

        // Copies the properties and not the child itself, so both slots keep their names: moving
        // row 2 to row 6 leaves Slot7 with the preset, and clearRow puts an empty Slot3 at row 2.
        auto target = self->slots.getChild (row);
        const auto origin = self->slots.getChild (from);
        if (origin.isValid())
            target.copyPropertiesFrom (origin, nullptr);
        else
            target.removeAllProperties (nullptr);
        self->clearRow (from);
    };

    if (testForRowOverwritten (row))
        confirmOverwriteThen (move);
    else
        move();
}

} // namespace kelvane::zbr

/*
 * Passes mouse and drag events on one program-change row to the owning list, which holds the slots
 * and does the writing. The row keeps no slot data of its own: it knows its row number, which the
 * list sets through refreshRowComponent, and reads the slot afresh when a drag starts. A drop is
 * sorted by the drag's description string into one of the list's assign or reorder calls. The
 * hover flag is shared by drags and the popup menu and decides the tint that paint asks for.
 */
#include "browser/library/ProgramChangeComponent_ListRowComponent.h"

#include "browser/LookAndFeel.h"
#include "browser/library/PatchLibrary_Patch_ListRowComponent.h"
#include "browser/library/ProgramChange_List.h"
#include "presets/Identifiers.h"

namespace kelvane::zbr
{

ProgramChangeComponent_ListRowComponent::ProgramChangeComponent_ListRowComponent (ProgramChange_List& list)
    : owner (list)
{
    initPopup();
}

ProgramChangeComponent_ListRowComponent::~ProgramChangeComponent_ListRowComponent() = default;

void ProgramChangeComponent_ListRowComponent::initPopup()
{
    popup.owner = &owner;
    // The entry runs after the menu closed, when the row may be gone.
    const juce::Component::SafePointer<ProgramChangeComponent_ListRowComponent> self (this);
    juce::PopupMenu::Item clear ("Clear");
    clear.itemID = 1;
    clear.action = [self]
    {
        if (self != nullptr)
            self->owner.clearRow (self->rowNumber);
    };
    popup.menu.addItem (std::move (clear));
}

void ProgramChangeComponent_ListRowComponent::mouseDown (const juce::MouseEvent& e)
{
    // Sets the popup's item height again before the menu can open, so a transform or font scale
    // changed since the last refresh counts.
    owner.refreshRowComponent (*this, rowNumber);

    if (! (e.mods.isRightButtonDown() || e.mods.isCommandDown()))
        return;

    isHovered = true;
    const juce::Component::SafePointer<ProgramChangeComponent_ListRowComponent> self (this);
    popup.showPopupMenu ([self] (int)
    {
        if (self == nullptr)
            return;
        self->isHovered = false;
        self->repaint();
    });
    repaint();
}

void ProgramChangeComponent_ListRowComponent::mouseDrag (const juce::MouseEvent&)
{
    const auto slot = owner.slots.getChild (rowNumber);
    const auto name = slot[Identifiers::assignedPatchID].toString();
    // An empty slot has nothing to move. Drag events repeat while the mouse moves, and
    // startRowDrag ignores those that come during a running drag.
    if (! slot.isValid() || name == "Empty")
        return;

    startRowDrag (*this, dragDescription, name);
}

void ProgramChangeComponent_ListRowComponent::paint (juce::Graphics& g)
{
    if (owner.lookAndFeel != nullptr)
        owner.lookAndFeel->drawProgChangeListboxComponent (g, isHovered, { 0, 0, getWidth(), getHeight() });
}

bool ProgramChangeComponent_ListRowComponent::isInterestedInDragSource (const SourceDetails& details)
{
    const auto description = details.description.toString();
    return description == "ProgramChange" || description == "ProgramChangeMulti" || description == "Reorder";
}

void ProgramChangeComponent_ListRowComponent::itemDragEnter (const SourceDetails&)
{
    isHovered = true;
    repaint();
}

void ProgramChangeComponent_ListRowComponent::itemDragExit (const SourceDetails&)
{
    isHovered = false;
    repaint();
}

void ProgramChangeComponent_ListRowComponent::itemDropped (const SourceDetails& details)
{
    const auto description = details.description.toString();

    if (description == "ProgramChange")
        owner.assignToSlot (details, rowNumber);
    else if (description == "ProgramChangeMulti")
        owner.assignToMultipleSlots (details, rowNumber);
    else if (description == "Reorder")
        owner.reorderSlots (details, rowNumber);

    // Removes the tint in the drop itself, even when the list is still waiting for the user to
    // confirm an overwrite.
    isHovered = false;
    repaint();
}

} // namespace kelvane::zbr

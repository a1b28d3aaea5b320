#include "browser/library/ProgramChange_List.h"

#include "browser/LookAndFeel.h"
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
    setModel (this);
}

ProgramChange_List::~ProgramChange_List()
{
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

juce::Component* ProgramChange_List::refreshComponentForRow (int, bool, juce::Component* existing)
{
    // Row components (drops, the "Clear" popup) come with the list rows; until then rows are painted.
    delete existing;
    return nullptr;
}

void ProgramChange_List::clearRow (int row)
{
    if (! slots.isValid() || row < 0 || row >= slots.getNumChildren())
        return;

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

} // namespace kelvane::zbr

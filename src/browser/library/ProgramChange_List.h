#pragma once

#include "browser/GUI_Base.h"
#include "guikit/AlertManager.h"
#include "guikit/SharedPointerHandle.h"
#include "presets/PatchManager.h"

namespace kelvane::zbr
{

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

    std::shared_ptr<juce::ValueTree> props;
    juce::ValueTree slots;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alertManager;
    PatchManager& patchManager;
    juce::AffineTransform transform;
    int dropRow = -1;

private:
    void refresh();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramChange_List)
};

} // namespace kelvane::zbr

// The program-change slots: 128 rows, and a cleared slot replaced by a fresh "Empty" one.
#include "presets/PresetTestSupport.h"

#include "browser/library/ProgramChange_List.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
struct ChildChanges final : public juce::ValueTree::Listener
{
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override { added.add (child.getType().toString()); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int index) override
    {
        removed.add (child.getType().toString() + "@" + juce::String (index));
    }
    juce::StringArray added, removed;
};

TEST (ProgramChangeList, ClearingASlotReplacesItWithAnEmptyOne)
{
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    Lumetra_PatchManager store (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    juce::Component owner;
    ProgramChange_List list (store, kelvane::SharedPointerHandle<kelvane::gui::AlertManager> (
                                        std::make_shared<kelvane::gui::AlertManager> (&owner)));

    ASSERT_TRUE (list.slots.isValid());
    EXPECT_EQ (list.getNumRows(), 128);
    for (int row = 0; row < 128; ++row)
        ASSERT_FALSE (list.testForRowOverwritten (row)) << row;

    auto slot = list.slots.getChild (4);
    slot.setProperty (Identifiers::assignedPatchID, "Deep Sub", nullptr);
    slot.setProperty (Identifiers::pathID, "/presets/Deep Sub.xml", nullptr);
    EXPECT_TRUE (list.testForRowOverwritten (4));

    ChildChanges changes;
    list.slots.addListener (&changes);
    list.clearRow (4);
    list.slots.removeListener (&changes);

    EXPECT_EQ (changes.removed, juce::StringArray ("Slot5@4"));
    EXPECT_EQ (changes.added, juce::StringArray ("Slot5"));
    ASSERT_EQ (list.slots.getNumChildren(), 128);
    const auto fresh = list.slots.getChild (4);
    EXPECT_EQ (fresh.getType().toString(), "Slot5");
    EXPECT_EQ (fresh[Identifiers::assignedPatchID].toString(), "Empty");
    EXPECT_EQ (fresh[Identifiers::pathID].toString(), "");
    EXPECT_FALSE (list.testForRowOverwritten (4));
    EXPECT_FALSE (slot.getParent().isValid()); // the old slot left the table

    // Rows without a slot are never filled, and clearing them does nothing.
    EXPECT_FALSE (list.testForRowOverwritten (128));
    EXPECT_FALSE (list.testForRowOverwritten (-1));
    list.clearRow (200);
    EXPECT_EQ (list.slots.getNumChildren(), 128);
}
} // namespace

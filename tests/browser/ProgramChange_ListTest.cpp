// The program-change slots: 128 rows, a cleared slot replaced by a fresh "Empty"
// one, and the drops that fill and move them.
#include "BrowserTestSupport.h"
#include "presets/PresetTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/library/PatchLibrary_PatchList.h"
#include "browser/library/PatchLibrary_Patch_ListRowComponent.h"
#include "browser/library/ProgramChangeComponent_ListRowComponent.h"
#include "browser/library/ProgramChange_List.h"
#include "guikit/AlertComponentBase.h"
#include "presets/BrowserStateTree.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "../views/RepaintCounter.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Checks the table of slots from two sides. The first test edits the slots tree directly and uses
// this listener to see that clearing swaps a child and does not edit it. The later tests build a
// patch list and a slot list over one store and hand made-up drag details to a slot row's drop
// handler. A drop that would overwrite a filled slot stops at an alert and changes nothing until a
// button's callback runs, unless a flag in the per-user state has switched the question off.
// Results are read from the slots tree, the number of alerts and that flag.
struct ChildChanges final : public juce::ValueTree::Listener
{
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child) override { added.add (child.getType().toString()); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int index) override
    {
        // Records the type name with the index the child had, so removing the fifth slot gives
        // "Slot5@4".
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
    // In a fresh table no slot counts as filled.
    for (int row = 0; row < 128; ++row)
        ASSERT_FALSE (list.testForRowOverwritten (row)) << row;

    // Slot names count from one and child indices from zero, so child 4 is "Slot5".
    auto slot = list.slots.getChild (4);
    slot.setProperty (Identifiers::assignedPatchID, "Deep Sub", nullptr);
    slot.setProperty (Identifiers::pathID, "/presets/Deep Sub.xml", nullptr);
    EXPECT_TRUE (list.testForRowOverwritten (4));

    ChildChanges changes;
    // Listeners belong to the ValueTree object they were added through, so adding and removing
    // both use list.slots and not a copy of it.
    list.slots.addListener (&changes);
    list.clearRow (4);
    list.slots.removeListener (&changes);

    // One removal and one addition under the same name: the node is replaced, and the tree's other
    // children cause no events.
    EXPECT_EQ (changes.removed, juce::StringArray ("Slot5@4"));
    EXPECT_EQ (changes.added, juce::StringArray ("Slot5"));
    ASSERT_EQ (list.slots.getNumChildren(), 128);
    // Fetched again, because the variable slot still refers to the node that was taken out.
    const auto fresh = list.slots.getChild (4);
    EXPECT_EQ (fresh.getType().toString(), "Slot5");
    EXPECT_EQ (fresh[Identifiers::assignedPatchID].toString(), "Empty");
    EXPECT_EQ (fresh[Identifiers::pathID].toString(), "");
    EXPECT_FALSE (list.testForRowOverwritten (4));
    EXPECT_FALSE (slot.getParent().isValid()); // the old slot left the table

    // Rows without a slot are never filled, and clearing them does nothing.
    EXPECT_FALSE (list.testForRowOverwritten (128));
    EXPECT_FALSE (list.testForRowOverwritten (-1));
    // The count is checked afterwards because a replacement made without a bounds check would add
    // a 129th child.
    list.clearRow (200);
    EXPECT_EQ (list.slots.getNumChildren(), 128);
}
} // namespace

// Drops onto the slots, driven through the real row components of both lists.
namespace
{
using LoadRecorder = test::LoadCounter;

// Presets P0 to P5 are in the patch list sorted A to Z, so row n shows Pn until a test sorts
// again. The slot list starts with its slots empty, and both lists share one alert manager, where
// the tests look for the overwrite question.
class Drops : public ::testing::Test
{
protected:
    Drops()
    {
        for (int i = 0; i < 6; ++i)
            test::writePreset (home.factory().getChildFile ("P" + juce::String (i) + ".xml"),
                               test::fullMetadata ("P" + std::to_string (i)));
        store = std::make_unique<LoadRecorder> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        gui = getGUIProperties (store->guiState);
        patches = std::make_unique<PatchLibrary_PatchList> (gui, *store, store->metadataLibrary.get(), alerts);
        patches->setSize (300, 400);
        patches->setVisible (true); // a hidden list box leaves its rows alone
        for (int i = 0; i < 6; ++i)
        {
            juce::ValueTree item (Identifiers::PatchLibraryListItemID);
            item.setProperty (Identifiers::ListDataID, "P" + juce::String (i), nullptr);
            item.setProperty (Identifiers::pathID, pathOf (i), nullptr);
            patches->itemTree.appendChild (item, nullptr);
        }
        patches->programChangeMode = true;
        patches->sortPatchData (1);
        patches->updateContent();

        slotList = std::make_unique<ProgramChange_List> (*store, alerts);
        // A list box makes components only for the rows in view. Giving it the height of all 128
        // rows lets slotRow reach any slot, such as 125, without scrolling.
        slotList->setSize (300, 128 * slotList->getRowHeight());
        slotList->setVisible (true);
        slotList->updateContent();
    }

    ~Drops() override
    {
        // Both lists go before the store, the gui state and the alert manager they were built
        // with.
        slotList = nullptr;
        patches = nullptr;
    }

    juce::String pathOf (int i) const { return home.factory().getChildFile ("P" + juce::String (i) + ".xml").getFullPathName(); }

    PatchLibrary_Patch_ListRowComponent& patchRow (int r)
    {
        // The list box owns the component and may show another row in it later. A missing row
        // throws, because a function that returns a reference cannot use ASSERT, and the exception
        // fails the test.
        auto* row = dynamic_cast<PatchLibrary_Patch_ListRowComponent*> (patches->getComponentForRowNumber (r));
        if (row == nullptr)
            throw std::runtime_error ("no patch row");
        return *row;
    }

    ProgramChangeComponent_ListRowComponent& slotRow (int r)
    {
        auto* row = dynamic_cast<ProgramChangeComponent_ListRowComponent*> (slotList->getComponentForRowNumber (r));
        if (row == nullptr)
            throw std::runtime_error ("no slot row");
        return *row;
    }

    void drop (const char* description, juce::Component& source, int onRow)
    {
        // Calls the drop handler directly, without first asking isInterestedInDragSource, so a
        // test can also send it a description that the row would decline. What is dropped follows
        // from the source row component; the position is left at the origin.
        slotRow (onRow).itemDropped ({ description, &source, {} });
    }

    juce::String slot (int row) const
    {
        // Joins name, preset and file name, as in "Slot1:P3:P3.xml"; an empty slot reads
        // "Slot2:Empty:". Only the file name is shown, so a test that cares about the folder
        // compares pathID itself.
        const auto child = slotList->slots.getChild (row);
        return child.getType().toString() + ":" + child[Identifiers::assignedPatchID].toString() + ":"
               + juce::File (child[Identifiers::pathID].toString()).getFileName();
    }

    void fill (int row, int preset)
    {
        // The local tree shares its node with the table, so the properties land in the real slot.
        // No drop is involved, hence no question.
        auto child = slotList->slots.getChild (row);
        child.setProperty (Identifiers::assignedPatchID, "P" + juce::String (preset), nullptr);
        child.setProperty (Identifiers::pathID, pathOf (preset), nullptr);
    }

    juce::ValueTree confirmation() const
    {
        // Returns a handle to the stored node, so setting stateID on the result changes the user's
        // state itself.
        return store->getPerUserState()->getChildWithName (Identifiers::progChangeOverwriteStateID);
    }

    int alertCount() const { return alerts->getAlerts().size(); }

    void press (const juce::String& text)
    {
        // Takes the newest alert. With no alert, or one of another kind, the cast gives null; the
        // ASSERT then leaves only this helper, and the calling test goes on.
        auto* alert = dynamic_cast<kelvane::gui::AlertWithButtons*> (alerts->getAlerts().getLast());
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->title, "WARNING");
        EXPECT_EQ (alert->message, "The current drag operation will overwrite pre-existing slots. Do you want to "
                                   "continue?\nPress OK & Hide to to not show this message again when this plugin "
                                   "is reopened.");
        juce::StringArray texts;
        for (auto* button : alert->buttons)
            texts.add (button->getButtonText());
        EXPECT_EQ (texts, juce::StringArray ({ "OK", "OK & Hide", "Cancel" }));
        for (auto* button : alert->buttons)
            if (button->getButtonText() == text)
                alert->callback (alert, button);
    }

    void gather (std::initializer_list<int> rows)
    {
        // Sets the flag that a drag of several rows collects by; the order of the numbers given
        // here leaves no trace.
        for (auto r : rows)
            patches->itemTree.getChild (r).setProperty (Identifiers::multidragID, true, nullptr);
    }

    test::ScopedPresetHome home;
    test::TreeStateHost host;
    std::unique_ptr<LoadRecorder> store;
    std::shared_ptr<juce::ValueTree> gui;
    juce::Component alertOwner;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts {
        std::make_shared<kelvane::gui::AlertManager> (&alertOwner)
    };
    std::unique_ptr<PatchLibrary_PatchList> patches;
    std::unique_ptr<ProgramChange_List> slotList;
};

TEST_F (Drops, APresetOnAnEmptyTableFillsTheSlotAndItsProgramChangeLoadsIt)
{
    // The question is switched on from the start, so the missing alert below is due to the slot
    // being empty.
    ASSERT_TRUE ((bool) confirmation()[BrowserStateTree::stateID]);
    drop ("ProgramChange", patchRow (3), 0);

    EXPECT_EQ (alertCount(), 0);
    EXPECT_EQ (slot (0), "Slot1:P3:P3.xml");
    EXPECT_EQ (slotList->slots.getChild (0)[Identifiers::pathID].toString(), pathOf (3));
    EXPECT_EQ (slot (1), "Slot2:Empty:");

    // Takes the index from zero: 0 loads what "Slot1" holds.
    store->loadProgramChangeSlot (0);
    EXPECT_EQ (store->loads, juce::StringArray (pathOf (3)));
}

TEST_F (Drops, OverwritingAFilledSlotAsksFirst)
{
    struct Case { const char* button; const char* slotAfter; bool stateAfter; };
    // Slot 4 holds P1 and P2 is dropped on it. Cancel keeps P1, both OK buttons write P2, and "OK
    // & Hide" also turns the question off. That case has to stay last, because the drop after the
    // loop relies on the flag it leaves behind.
    const Case cases[] = {
        { "Cancel", "Slot5:P1:P1.xml", true },
        { "OK", "Slot5:P2:P2.xml", true },
        { "OK & Hide", "Slot5:P2:P2.xml", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        confirmation().setProperty (BrowserStateTree::stateID, true, nullptr);
        // Filled again each time, since the OK case leaves P2 in the slot.
        fill (4, 1);
        const auto before = alertCount();
        drop ("ProgramChange", patchRow (2), 4);
        // Compared with the count before the drop, so alerts from earlier cases do not matter.
        ASSERT_EQ (alertCount(), before + 1);
        EXPECT_EQ (slot (4), "Slot5:P1:P1.xml") << "nothing before the answer";
        press (c.button);
        EXPECT_EQ (slot (4), c.slotAfter);
        EXPECT_EQ ((bool) confirmation()[BrowserStateTree::stateID], c.stateAfter);
    }

    // Hidden: the next overwrite goes through at once.
    const auto before = alertCount();
    drop ("ProgramChange", patchRow (5), 4);
    EXPECT_EQ (alertCount(), before);
    EXPECT_EQ (slot (4), "Slot5:P5:P5.xml");
}

TEST_F (Drops, AGatheredDropFillsConsecutiveSlotsUpToTheLast)
{
    // Flagged out of order, but the slots are filled in list order: P1, P2 and P4 go to 125, 126
    // and 127. P5 finds no slot left and is dropped from the drag without an alert.
    gather ({ 4, 1, 2, 5 });
    // The rows draw their outlines from the flags: the list must draw them again.
    auto& repaints = test::countRepaints (*patches);
    auto& dragged = patchRow (2);
    const auto before = repaints.repaints;
    drop ("ProgramChangeMulti", dragged, 125);
    EXPECT_GT (repaints.repaints, before) << "the gathered rows keep their outlines on screen";

    EXPECT_EQ (alertCount(), 0);
    EXPECT_EQ (slot (125), "Slot126:P1:P1.xml");
    EXPECT_EQ (slot (126), "Slot127:P2:P2.xml");
    EXPECT_EQ (slot (127), "Slot128:P4:P4.xml");
    EXPECT_EQ (slot (124), "Slot125:Empty:");
    // The flags go for every row, also for P5, which got no slot.
    for (const auto& item : patches->itemTree)
        EXPECT_FALSE ((bool) item[Identifiers::multidragID]);
}

TEST_F (Drops, AGatheredDropOverTwoFilledSlotsAsksOnce)
{
    // Three presets dropped on slot 10 cover 10 to 12, of which the last two are filled. That asks
    // one question for the whole drop, and even the empty slot 10 has to wait for the answer.
    fill (11, 0);
    fill (12, 0);
    gather ({ 1, 2, 3 });
    drop ("ProgramChangeMulti", patchRow (1), 10);

    ASSERT_EQ (alertCount(), 1);
    EXPECT_EQ (slot (10), "Slot11:Empty:");
    press ("Cancel");
    EXPECT_EQ (slot (10), "Slot11:Empty:");
    EXPECT_TRUE ((bool) patches->itemTree.getChild (1)[Identifiers::multidragID]) << "kept after Cancel";

    // Works without gathering again because Cancel left the flags set.
    drop ("ProgramChangeMulti", patchRow (1), 10);
    // The count is 2 because the cancelled alert is still in the list at this point.
    ASSERT_EQ (alertCount(), 2);
    press ("OK");
    EXPECT_EQ (slot (10), "Slot11:P1:P1.xml");
    EXPECT_EQ (slot (11), "Slot12:P2:P2.xml");
    EXPECT_EQ (slot (12), "Slot13:P3:P3.xml");
    EXPECT_FALSE ((bool) patches->itemTree.getChild (1)[Identifiers::multidragID]);
}

TEST_F (Drops, AFilledSlotMovesToAnother)
{
    // With the question off no alert can hold up a drop, not even the second one, whose target is
    // filled.
    confirmation().setProperty (BrowserStateTree::stateID, false, nullptr);
    fill (2, 3);
    drop ("Reorder", slotRow (2), 6);
    EXPECT_EQ (slot (6), "Slot7:P3:P3.xml");
    EXPECT_EQ (slot (2), "Slot3:Empty:");
    EXPECT_EQ (slotList->slots.getChild (2)[Identifiers::pathID].toString(), "");

    // Writing the target and then clearing the source would lose the preset when both are the same
    // slot.
    drop ("Reorder", slotRow (6), 6);
    EXPECT_EQ (slot (6), "Slot7:P3:P3.xml") << "onto itself: nothing";
}

TEST_F (Drops, OnlyTheThreeDescriptionsAreTaken)
{
    struct Case { const char* description; bool taken; };
    for (const auto& c : { Case { "ProgramChange", true }, Case { "ProgramChangeMulti", true }, Case { "Reorder", true },
                           Case { "/home/user/P1.xml", false }, Case { "", false } })
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (slotRow (0).isInterestedInDragSource ({ c.description, &patchRow (1), {} }), c.taken);
    }

    // This reaches the handler although the row has just declined the description, so the handler
    // has to check it too.
    drop ("/home/user/P1.xml", patchRow (1), 0);
    EXPECT_EQ (slot (0), "Slot1:Empty:");

    // A preset without a file is not assigned.
    patches->itemTree.getChild (1).removeProperty (Identifiers::pathID, nullptr);
    drop ("ProgramChange", patchRow (1), 0);
    EXPECT_EQ (slot (0), "Slot1:Empty:");
}

TEST_F (Drops, APendingDropAssignsThePresetDroppedEvenAfterTheListChanged)
{
    // The slot is filled so that the drop has to wait for an answer, which leaves time to change
    // the list.
    fill (0, 5);
    drop ("ProgramChange", patchRow (0), 0); // P0
    ASSERT_EQ (alertCount(), 1);

    // Meanwhile the list is re-sorted: the same row component now shows P5.
    auto& source = patchRow (0);
    patches->sortPatchData (2);
    patches->updateContent();
    // The test means something only if the list box reuses the component. Reading the preset from
    // the source row when OK is pressed would then assign P5 in place of P0.
    ASSERT_EQ (&patchRow (0), &source);
    ASSERT_EQ (source.item[Identifiers::ListDataID].toString(), "P5");

    press ("OK");
    EXPECT_EQ (slot (0), "Slot1:P0:P0.xml");
}
TEST_F (Drops, ASlotRowsMenuClearsItsSlotAndFollowsTheScale)
{
    fill (3, 1);
    slotList->transform = juce::AffineTransform::scale (1.5f);
    // Refreshes the rows so that they take over the new transform; the item height of 75 at scale
    // 1.5 is 50 at scale 1.
    slotList->updateContent();
    auto& row = slotRow (3);
    EXPECT_FLOAT_EQ (row.popup.itemHeight, 75.0f);

    row.itemDragEnter ({ "ProgramChange", &patchRow (0), {} });
    EXPECT_TRUE (row.isHovered);
    row.itemDragExit ({ "ProgramChange", &patchRow (0), {} });
    EXPECT_FALSE (row.isHovered);

    juce::StringArray entries;
    for (juce::PopupMenu::MenuItemIterator it (row.popup.menu); it.next();)
    {
        entries.add (it.getItem().text);
        if (it.getItem().text == "Clear")
            it.getItem().action();
    }
    EXPECT_EQ (entries, juce::StringArray ("Clear"));
    EXPECT_EQ (slot (3), "Slot4:Empty:");
}
} // namespace

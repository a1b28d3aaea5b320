// A filter column of the library panel: selection mirrored into items and the
// GUI state, clicks with modifiers, keys, sorting and the collection menu.
#include "presets/PresetTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/library/PatchLibrary_List.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Builds a patch store on a temporary preset home and drives single filter columns against it,
// comparing two records of each selection: the flag on every item of the list's tree and the row
// array under the list's key in the GUI tree. Tests create a list with makeList, fill it through
// setDataList, act on it with click, keys or direct selection, then read back through
// selectedItems and stateOf. Row 0 is "ALL", so the values passed in start at row 1.
class FilterList : public ::testing::Test
{
protected:
    // Lists made in one test are handed the same store, GUI tree and alert manager, and differ by
    // their key. They also take a raw pointer into the store, so the store must outlive them; it
    // does, because lists are locals of the test body and the fixture is destroyed later.
    std::unique_ptr<PatchLibrary_List> makeList (const juce::Identifier& type, const juce::Identifier& key)
    {
        auto list = std::make_unique<PatchLibrary_List> (type, gui, key, store, store.metadataLibrary.get(), alerts);
        // JUCE flips or extends a selection with modifiers only in this mode; without it a Ctrl
        // click would replace the selection.
        list->setMultipleSelectionEnabled (true);
        list->setSize (200, 400);
        return list;
    }

    juce::var stateOf (const juce::Identifier& key) const { return gui->getProperty (key); }

    // Wraps the rows in a var because the GUI state holds them as an array. Two such vars compare
    // by elements and order, so { 3, 5 } does not equal { 5, 3 }.
    static juce::var rows (std::initializer_list<int> numbers)
    {
        juce::Array<juce::var> list;
        for (auto n : numbers)
            list.add (n);
        return list;
    }

    // Reads the flags on the items rather than asking the list box, so a selection that was not
    // mirrored shows up as a failure. The result is in ascending row order, whatever order the
    // rows were clicked in.
    static juce::Array<int> selectedItems (const PatchLibrary_List& list)
    {
        juce::Array<int> selected;
        for (int i = 0; i < list.itemTree.getNumChildren(); ++i)
            if ((bool) list.itemTree.getChild (i)[Identifiers::selectedID])
                selected.add (i);
        return selected;
    }

    /** A click as JUCE's row component delivers it: the selection first, then the model. */
    static void click (PatchLibrary_List& list, int row, int mods)
    {
        // The button flag is added to make this a left press. On Windows and Linux, Ctrl is JUCE's
        // command modifier, which toggles the clicked row and leaves the others to the list's own
        // rules.
        const juce::ModifierKeys keys (mods | juce::ModifierKeys::leftButtonModifier);
        list.selectRowsBasedOnModifierKeys (row, keys, false);
        list.listBoxItemClicked (row, test::mouseEventOn (list, keys));
    }

    test::ScopedPresetHome home;
    test::TreeStateHost host;
    // Members are built in declaration order: the store needs the home and the host's tree state,
    // and the GUI tree below is taken from the store.
    Lumetra_PatchManager store { host.treeState, Paths::getBrowserPropertiesFile(), home.factory() };
    std::shared_ptr<juce::ValueTree> gui = getGUIProperties (store.guiState);
    // Declared before the manager that receives its address, so it is destroyed after the
    // fixture's handle to that manager.
    juce::Component alertOwner;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts {
        std::make_shared<kelvane::gui::AlertManager> (&alertOwner)
    };
};

TEST_F (FilterList, AFreshListHoldsOnlyAllSelected)
{
    auto list = makeList (Identifiers::CategoryVT_ID, Identifiers::CategoryListboxID);
    // Row 4 cannot exist in a list that holds just "ALL". Filling the list must replace this stale
    // state with row 0.
    gui->setProperty (Identifiers::CategoryListboxID, rows ({ 4 }), nullptr);

    list->setDataList ({});
    ASSERT_EQ (list->getNumRows(), 1);
    EXPECT_EQ (list->itemTree.getChild (0)[Identifiers::ListDataID].toString(), "ALL");
    // Array<int> (0) is an array with the single element 0, not an empty one.
    EXPECT_EQ (selectedItems (*list), juce::Array<int> (0));
    EXPECT_EQ (stateOf (Identifiers::CategoryListboxID), rows ({ 0 }));
}

TEST_F (FilterList, CtrlClicksFollowTheSelectionRules)
{
    auto list = makeList (Identifiers::TypeVT_ID, Identifiers::TypeListboxID);
    list->setDataList ({ "a", "b", "c", "d", "e", "f", "g", "h" });

    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    struct Step
    {
        int row, mods;
        // An initializer_list does not own its elements. The steps are written inside the play
        // call, which keeps them alive until it returns; storing them for later would leave them
        // dangling.
        std::initializer_list<int> selected;
    };
    const auto play = [&] (std::initializer_list<Step> steps)
    {
        // Each sequence starts from "ALL" alone, so what the previous one left selected has no
        // influence.
        list->selectRow (0, false, true);
        for (const auto& s : steps)
        {
            SCOPED_TRACE (juce::String (s.row) + (s.mods != 0 ? " with Ctrl" : ""));
            click (*list, s.row, s.mods);
            juce::Array<int> expected (s.selected);
            EXPECT_EQ (selectedItems (*list), expected);
            EXPECT_EQ (stateOf (Identifiers::TypeListboxID), rows (s.selected));
        }
    };

    // Ctrl can add "ALL" to rows 3 and 5, but the next row added pushes it out: { 0, 3, 5 } plus
    // row 7 gives { 3, 5, 7 }.
    play ({ { 3, 0, { 3 } }, { 5, ctrl, { 3, 5 } }, { 0, ctrl, { 0, 3, 5 } }, { 7, ctrl, { 3, 5, 7 } } });
    // Deselecting a row while "ALL" was chosen last keeps "ALL".
    play ({ { 3, 0, { 3 } }, { 5, ctrl, { 3, 5 } }, { 0, ctrl, { 0, 3, 5 } }, { 3, ctrl, { 0, 5 } } });
    // Deselecting the only row falls back to "ALL".
    play ({ { 3, 0, { 3 } }, { 3, ctrl, { 0 } } });
}

TEST_F (FilterList, SuppressedListsMirrorItemsButKeepTheGuiState)
{
    auto list = makeList (Identifiers::TimbreVT_ID, Identifiers::TimbreListboxID);
    list->setDataList ({ "Bright", "Dark", "Warm" });

    // With the flag set, the click on row 2 reaches the items while the state keeps the { 0 } from
    // filling the list.
    list->suppressStateWrite = true;
    click (*list, 2, 0);
    EXPECT_EQ (selectedItems (*list), juce::Array<int> (2));
    EXPECT_EQ (stateOf (Identifiers::TimbreListboxID), rows ({ 0 }));

    list->suppressStateWrite = false;
    // Writing is checked after a new click, so the test does not say whether clearing the flag
    // alone would store the selection.
    click (*list, 3, 0);
    EXPECT_EQ (stateOf (Identifiers::TimbreListboxID), rows ({ 3 }));
}

TEST_F (FilterList, ArrowKeysStopAtTheEnds)
{
    auto list = makeList (Identifiers::CategoryVT_ID, Identifiers::CategoryListboxID);
    list->setDataList ({ "Bass", "Keys", "Pads" });

    struct Key
    {
        int code, selectedAfter;
    };
    // The steps build on each other from row 0. Three values make rows 0 to 3, so the first up
    // stays at 0 and the fourth down stays at 3.
    for (const auto k : { Key { juce::KeyPress::upKey, 0 }, Key { juce::KeyPress::downKey, 1 },
                          Key { juce::KeyPress::downKey, 2 }, Key { juce::KeyPress::downKey, 3 },
                          Key { juce::KeyPress::downKey, 3 }, Key { juce::KeyPress::upKey, 2 } })
    {
        // The key counts as handled even at an end, where the selection does not move.
        EXPECT_TRUE (list->keyPressed (juce::KeyPress (k.code)));
        EXPECT_EQ (selectedItems (*list), juce::Array<int> (k.selectedAfter));
    }

    // Left and right are consumed even where they lead nowhere; other keys are not.
    list->columnPosition = -1;
    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    list->columnPosition = 1;
    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_FALSE (list->keyPressed (juce::KeyPress ('a')));

    // Extending adds the neighbour to the selection.
    list->selectRow (1, false, true);
    // The selection was reset to row 1 first; extending from row 2, where the arrow keys ended,
    // would give { 2, 3 } instead.
    list->selectNext (true);
    EXPECT_EQ (selectedItems (*list), juce::Array<int> (1, 2));
}

TEST_F (FilterList, ValuesAreSortedUnderAllAndAddedOnce)
{
    auto list = makeList (Identifiers::CategoryVT_ID, Identifiers::CategoryListboxID);
    list->setDataList ({ "beta", "Alpha", "10 pads", "2 pads" });

    const auto texts = [&]
    {
        juce::StringArray names;
        for (const auto& item : list->itemTree)
            names.add (item[Identifiers::ListDataID].toString());
        return names;
    };
    // Digits compare as numbers, so 2 comes before 10, and case is ignored, so "Alpha" precedes
    // "beta".
    EXPECT_EQ (texts(), juce::StringArray ("ALL", "2 pads", "10 pads", "Alpha", "beta"));

    // A value already present adds no row, so the count stays at "ALL" plus four.
    list->setData ("beta");
    EXPECT_EQ (list->getNumRows(), 5);
    list->setData ("all"); // the test is case-sensitive
    EXPECT_EQ (list->getNumRows(), 6);

    // The argument 2 reverses the values, yet "ALL" keeps the top row.
    list->sortData (2);
    EXPECT_EQ (texts(), juce::StringArray ("ALL", "beta", "Alpha", "all", "10 pads", "2 pads"));

    // The collection column sorts by name under "ALL" when the store names no order.
    auto collections = makeList (Identifiers::CollectionVT_ID, Identifiers::CollectionListboxID);
    collections->setDataList ({ "User", "Factory", "Bass" });
    juce::StringArray names;
    for (const auto& item : collections->itemTree)
        names.add (item[Identifiers::ListDataID].toString());
    EXPECT_EQ (names, juce::StringArray ("ALL", "Bass", "Factory", "User"));
}

TEST_F (FilterList, RenamingACollectionToABlankNameIsRefused)
{
    auto list = makeList (Identifiers::CollectionVT_ID, Identifiers::CollectionListboxID);
    list->setDataList ({ "Pads" });
    // Row 1 is "Pads", the name expected below as the old one. The callback just records the call,
    // so the row keeps that name for every case.
    list->selectRow (1, false, true);

    juce::Array<std::pair<juce::String, juce::String>> renames;
    list->renameCollectionCallback = [&] (juce::Identifier newName, juce::Identifier oldName)
    { renames.add ({ newName.toString(), oldName.toString() }); };

    struct Case
    {
        const char* typed;
        const char* button;
        bool renamed, warned;
    };
    // The last case pairs a valid name with "Cancel", showing that the button alone can stop the
    // rename, without a warning.
    for (const auto c : { Case { "Strings", "Confirm", true, false }, Case { "   ", "Confirm", false, true },
                          Case { "", "Confirm", false, true }, Case { "Strings", "Cancel", false, false } })
    {
        SCOPED_TRACE (juce::String (c.typed) + " " + c.button);
        renames.clear();
        // Warnings from earlier cases are not closed here, so the check below is relative to this
        // count.
        const auto alertsBefore = alerts->getAlerts().size();

        // The "Rename" entry's action.
        juce::PopupMenu::MenuItemIterator it (list->popup.menu);
        juce::StringArray entries;
        // Copied out because getItem refers to the entry the iterator currently stands on. Calling
        // the action directly avoids opening the menu.
        std::function<void()> rename;
        while (it.next())
        {
            entries.add (it.getItem().text);
            if (it.getItem().text == "Rename")
                rename = it.getItem().action;
        }
        EXPECT_EQ (entries, juce::StringArray ("Export", "Rename", "Delete"));
        ASSERT_TRUE (rename);
        rename();

        auto* alert = dynamic_cast<kelvane::gui::AlertWithTextbox*> (alerts->getAlerts().getLast());
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->title, "RENAME COLLECTION");
        EXPECT_EQ (alert->message, "Enter a new name");
        alert->textEditor.setText (c.typed);
        // triggerClick posts a message instead of clicking at once, so the alert and its buttons
        // survive this loop.
        for (auto* button : alert->buttons)
            if (button->getButtonText() == c.button)
                button->triggerClick();
        // Delivers the click. The rename alert is removed by it, so the alert pointer must not be
        // used after this.
        test::pumpMessages();

        EXPECT_EQ (renames.size(), c.renamed ? 1 : 0);
        if (c.renamed)
        {
            EXPECT_EQ (renames[0].first, "Strings");
            EXPECT_EQ (renames[0].second, "Pads");
        }

        // The rename alert is gone; a refusal leaves one warning in its place.
        ASSERT_EQ (alerts->getAlerts().size(), alertsBefore + (c.warned ? 1 : 0));
        if (c.warned)
        {
            auto* warning = dynamic_cast<kelvane::gui::AlertWithButtons*> (alerts->getAlerts().getLast());
            ASSERT_NE (warning, nullptr);
            EXPECT_EQ (warning->title, "WARNING");
            EXPECT_EQ (warning->message, "Invalid collection name.");
            ASSERT_EQ (warning->buttons.size(), 1);
            EXPECT_EQ (warning->buttons[0]->getButtonText(), "Close");
        }
    }
}
} // namespace

// A tag column of the save dialogue: rows rebuilt from the library, sorting,
// "NO TAG" exclusivity, the limit of ten tags, keys and the GUI state.
#include "presets/PresetTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/save/SaveMenu_List.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/DesktopWindows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kelvane::zbr;

namespace
{
using Props = std::map<std::string, std::string>;

// Builds a library tree on its own, apart from the store's, so a test decides exactly which tags a
// list is offered.
juce::ValueTree library (const std::vector<Props>& patches)
{
    juce::ValueTree lib ("MD_LIB");
    for (const auto& props : patches)
    {
        juce::ValueTree patch ("Patch");
        for (const auto& [key, value] : props)
            patch.setProperty (juce::Identifier (key), juce::String (value), nullptr);
        lib.appendChild (patch, nullptr);
    }
    return lib;
}

/** A library whose presets carry these type tags, one preset per tag. */
juce::ValueTree typeLibrary (const std::vector<std::string>& tags)
{
    std::vector<Props> patches;
    for (const auto& tag : tags)
        patches.push_back ({ { "types0", tag } });
    return library (patches);
}

// The result follows the order of the children in listVT and includes the NO TAG row, so a tag's
// index here is also its row number.
std::vector<std::string> rowTexts (const SaveMenu_List& list)
{
    std::vector<std::string> texts;
    for (const auto& row : list.listVT)
        texts.push_back (row[Identifiers::ListDataID].toString().toStdString());
    return texts;
}

// This is the selection as the list box holds it. The list also marks rows in its tree, and the
// tests compare the two because they are separate records.
std::vector<int> listBoxSelection (const SaveMenu_List& list)
{
    std::vector<int> rows;
    for (int i = 0; i < list.getNumSelectedRows(); ++i)
        rows.push_back (list.getSelectedRow (i));
    return rows;
}

// Reads the marks stored on the rows themselves. A row without the property counts as unmarked.
std::vector<int> markedRows (const SaveMenu_List& list)
{
    std::vector<int> rows;
    for (int i = 0; i < list.listVT.getNumChildren(); ++i)
        if ((bool) list.listVT.getChild (i)[Identifiers::selectedID])
            rows.push_back (i);
    return rows;
}

class TagList : public ::testing::Test
{
protected:
    // The list is returned without data, so a test calls setDataList before it selects anything.
    // limitSelection and the two list box settings are switched together: with severalRows a click
    // toggles its row, otherwise it replaces the selection.
    std::unique_ptr<SaveMenu_List> makeList (const juce::Identifier& type, const juce::Identifier& key,
                                             bool severalRows)
    {
        auto list = std::make_unique<SaveMenu_List> (type, store, store.metadataLibrary.get(), gui, key);
        list->limitSelection = severalRows;
        list->setMultipleSelectionEnabled (severalRows);
        list->setClickingTogglesRowSelection (severalRows);
        list->setSize (200, 400);
        return list;
    }

    std::unique_ptr<SaveMenu_List> typeList()
    {
        return makeList (Identifiers::EditTypeID, Identifiers::EditTypeListboxID, true);
    }

    /** A click as JUCE's row component delivers it: the selection first, then the model. */
    static void click (SaveMenu_List& list, int row, int mods = 0)
    {
        // With toggling on, the first call flips the clicked row without a modifier key.
        // listBoxItemClicked then runs on the changed selection and can correct it, so the two
        // calls must stay in this order.
        const juce::ModifierKeys keys (mods | juce::ModifierKeys::leftButtonModifier);
        list.selectRowsBasedOnModifierKeys (row, keys, false);
        list.listBoxItemClicked (row, test::mouseEventOn (list, keys));
    }

    // A key that was never written, or that holds no array, gives an empty result.
    std::vector<int> stateOf (const juce::Identifier& key) const
    {
        std::vector<int> rows;
        if (const auto* array = gui->getProperty (key).getArray())
            for (const auto& v : *array)
                rows.push_back ((int) v);
        return rows;
    }

    // Each member is built from those above it: the store needs the host and the folder, and gui
    // needs the store. A list made in a test is destroyed before any of them.
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    Lumetra_PatchManager store { host.treeState, Paths::getBrowserPropertiesFile(), home.factory() };
    std::shared_ptr<juce::ValueTree> gui = getGUIProperties (store.guiState);
};

// The collection flag chooses which kind of list is built. With indexed set, key is a prefix
// completed by a number, as in types0; otherwise it is the whole property name.
struct RebuildCase
{
    const char* what;
    std::vector<Props> patches;
    bool collection;
    const char* key;
    bool indexed;
    std::vector<std::string> rows;
};

TEST_F (TagList, RebuildOffersEachDistinctTagSortedAfterNoTag)
{
    // In the third case the empty types0 is skipped, types3 is found beyond the gap, and types10
    // lies past the last index read. NO TAG is the first row throughout. In a type list ALL
    // follows it, ahead of 808, while in a collection list ALL takes its place by name, between
    // 808 and Zed.
    const RebuildCase cases[] = {
        { "empty library", {}, false, "category", false, { "NO TAG" } },
        { "one collection twice", { { { "collection", "Pads" } }, { { "collection", "Pads" } } }, true,
          "collection", false, { "NO TAG", "Pads" } },
        { "gaps and index ten", { { { "types0", "" }, { "types3", "Lead" }, { "types10", "Never" } } }, false,
          "types", true, { "NO TAG", "Lead" } },
        { "ALL and digits before NO TAG", { { { "types0", "Bass" }, { "types1", "808" }, { "types2", "ALL" } } },
          false, "types", true, { "NO TAG", "ALL", "808", "Bass" } },
        { "a collection named ALL sorts by name",
          { { { "collection", "Zed" } }, { { "collection", "ALL" } }, { { "collection", "808" } } }, true,
          "collection", false, { "NO TAG", "808", "ALL", "Zed" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto list = c.collection ? makeList (Identifiers::EditCollectionID, Identifiers::EditCollectionListboxID, false)
                                 : makeList (Identifiers::EditTypeID, Identifiers::EditTypeListboxID, true);
        list->setDataList (library (c.patches), c.key, c.indexed);
        EXPECT_EQ (rowTexts (*list), c.rows);
        // A rebuild with nothing to restore selects no row at all, not even NO TAG.
        EXPECT_EQ (list->getNumSelectedRows(), 0);
    }
}

TEST_F (TagList, TextsDifferingInCaseAreTwoRows)
{
    auto list = makeList (Identifiers::EditCategoryID, Identifiers::EditCategoryListboxID, false);
    list->setDataList (library ({ { { "category", "Bass" } }, { { "category", "bass" } } }), "category", false);

    auto rows = rowTexts (*list);
    // The size is asserted first because the lines below index into the rows. The two spellings
    // sort as equals, so their order is not fixed and they are sorted here before the comparison.
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_EQ (rows[0], "NO TAG");
    std::sort (rows.begin() + 1, rows.end());
    EXPECT_EQ (rows, (std::vector<std::string> { "NO TAG", "Bass", "bass" }));
}

// Clicks are row numbers applied in order, and selected is what remains after the last one.
struct ClickCase
{
    const char* what;
    std::vector<int> clicks;
    std::vector<int> selected;
};

TEST_F (TagList, ClicksKeepNoTagExclusiveAndTenTagsAtMost)
{
    // When row 2 is clicked twice, the second click would leave nothing selected, so the list
    // returns to NO TAG. With rows 1 to 10 selected, the click on row 11 is undone and the ten
    // stay as they were.
    const ClickCase cases[] = {
        { "three types, then NO TAG", { 1, 2, 3, 0 }, { 0 } },
        { "a type while NO TAG is selected", { 0, 2 }, { 2 } },
        { "the only type toggled off", { 2, 2 }, { 0 } },
        { "an eleventh type is refused", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto list = typeList();
        list->setDataList (typeLibrary ({ "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k" }), "types", true);
        // The GUI state is shared by all the cases, so each one starts from NO TAG alone rather
        // than from rows that an earlier case stored.
        list->setToValue (0, true);

        for (int row : c.clicks)
            click (*list, row);

        // The selection lives in three places: the list box, the marks on the rows and the GUI
        // state. A click has to leave all three the same.
        EXPECT_EQ (listBoxSelection (*list), c.selected);
        EXPECT_EQ (markedRows (*list), c.selected);
        EXPECT_EQ (stateOf (Identifiers::EditTypeListboxID), c.selected);
    }
}

TEST_F (TagList, OneRowListsReplaceTheirSelectionEvenWhenAskedToAdd)
{
    auto list = makeList (Identifiers::EditCollectionID, Identifiers::EditCollectionListboxID, false);
    list->setDataList (library ({ { { "collection", "A" } }, { { "collection", "B" } } }), "collection", false);

    // The second argument says whether the earlier selection is dropped. The call with false asks
    // to add row 2, but a one-row list drops row 1 anyway.
    list->setToValue (1, true);
    list->setToValue (2, false);

    EXPECT_EQ (listBoxSelection (*list), std::vector<int> { 2 });
    EXPECT_EQ (markedRows (*list), std::vector<int> { 2 });
}

TEST_F (TagList, ARowOutsideTheListFallsBackToNoTag)
{
    auto list = typeList();
    list->setDataList (typeLibrary ({ "a", "b" }), "types", true);
    list->setToValue (2, true);

    // The list has rows 0 to 2. Row 7 does not leave the earlier selection of row 2 in place, but
    // moves it to NO TAG.
    list->setToValue (7, true);

    EXPECT_EQ (listBoxSelection (*list), std::vector<int> { 0 });
    EXPECT_EQ (markedRows (*list), std::vector<int> { 0 });
}

TEST_F (TagList, ARebuildRestoresEveryTagThatStillExists)
{
    auto list = typeList();
    list->setDataList (typeLibrary ({ "Bass", "Keys", "Lead" }), "types", true);
    // Bass is row 1 and Lead row 3. Once Arp has been added they are rows 2 and 4, so a correct
    // restore goes by the tag's text and not by its old number.
    click (*list, 1);
    click (*list, 3);

    list->setDataList (typeLibrary ({ "Bass", "Keys", "Lead", "Arp" }), "types", true);
    list->updatePaintedRows();
    EXPECT_EQ (rowTexts (*list), (std::vector<std::string> { "NO TAG", "Arp", "Bass", "Keys", "Lead" }));
    EXPECT_EQ (listBoxSelection (*list), (std::vector<int> { 2, 4 }));
    EXPECT_EQ (markedRows (*list), (std::vector<int> { 2, 4 }));

    // Neither selected tag exists any longer, and Keys was never selected. The list is then left
    // without a selection and does not fall back to NO TAG.
    list->setDataList (typeLibrary ({ "Keys" }), "types", true);
    list->updatePaintedRows();
    EXPECT_EQ (list->getNumSelectedRows(), 0);
}

TEST_F (TagList, ASortMovesTheSelectionWithTheRows)
{
    auto list = typeList();
    list->setDataList (typeLibrary ({ "Keys", "Zed" }), "types", true);
    click (*list, 2); // "Zed"

    // The row is put straight into the tree at the end, out of order and without a selection mark,
    // so the sort has something to move.
    juce::ValueTree row (Identifiers::SaveMenuListItemID);
    row.setProperty (Identifiers::ListDataID, "Arp", nullptr);
    list->listVT.appendChild (row, nullptr);
    list->sortData();

    // Arp lands at row 1 and pushes Zed from row 2 to row 3. The list box, the marks and the
    // stored state all have to follow it.
    EXPECT_EQ (rowTexts (*list), (std::vector<std::string> { "NO TAG", "Arp", "Keys", "Zed" }));
    EXPECT_EQ (listBoxSelection (*list), std::vector<int> { 3 });
    EXPECT_EQ (markedRows (*list), std::vector<int> { 3 });
    EXPECT_EQ (stateOf (Identifiers::EditTypeListboxID), std::vector<int> { 3 });
}

TEST_F (TagList, ArrowKeysStayInsideTheListAndAtTheEdges)
{
    struct Case
    {
        const char* what;
        int start; // -1: nothing selected
        int key;
        int selected;
    };
    // At an edge the selection stays where it is, and with nothing selected both keys go to row 0.
    const Case cases[] = {
        { "up on the first row", 0, juce::KeyPress::upKey, 0 },
        { "down on the last row", 2, juce::KeyPress::downKey, 2 },
        { "down in the middle", 1, juce::KeyPress::downKey, 2 },
        { "up with nothing selected", -1, juce::KeyPress::upKey, 0 },
        { "down with nothing selected", -1, juce::KeyPress::downKey, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto list = makeList (Identifiers::EditCategoryID, Identifiers::EditCategoryListboxID, false);
        list->setDataList (library ({ { { "category", "A" } }, { { "category", "B" } } }), "category", false);
        if (c.start >= 0)
            list->setToValue (c.start, true);

        // The key counts as handled even when the selection cannot move, so it is not passed on at
        // the edges.
        EXPECT_TRUE (list->keyPressed (juce::KeyPress (c.key)));
        EXPECT_EQ (listBoxSelection (*list), std::vector<int> { c.selected });
    }
}

TEST_F (TagList, SideKeysAreConsumedOtherKeysGoToTheParent)
{
    auto list = makeList (Identifiers::EditCollectionID, Identifiers::EditCollectionListboxID, false);
    list->listPosition = -1;
    list->setDataList (library ({ { { "collection", "A" } } }), "collection", false);
    list->setToValue (1, true);

    // The left key is consumed without changing the selection. Return and delete report false,
    // which lets JUCE offer them to the parent component.
    EXPECT_TRUE (list->keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_FALSE (list->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_FALSE (list->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_EQ (listBoxSelection (*list), std::vector<int> { 1 });
}

TEST_F (TagList, ScrollBarThicknessFollowsTheWidthRoundingHalvesToEven)
{
    // The thickness is a fortieth of the width. 260 gives 6.5 and becomes 6, 300 gives 7.5 and
    // becomes 8, and 340 gives 8.5 and becomes 8. Rounding halves upwards would give 7 and 9 for
    // the first and the last of these.
    const std::pair<int, int> cases[] = { { 200, 5 }, { 260, 6 }, { 300, 8 }, { 340, 8 } };
    auto list = typeList();

    for (const auto& [width, thickness] : cases)
    {
        // One list is resized again and again, so the thickness must be worked out on each resize
        // and not only at construction.
        list->setSize (width, 400);
        EXPECT_EQ (list->getViewport()->getScrollBarThickness(), thickness) << "width " << width;
    }
}

} // namespace

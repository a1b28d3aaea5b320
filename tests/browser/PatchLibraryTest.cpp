// The library panel over a small library: the column cascade, AND against
// OR, the search, its layout, restoring saved selections and the buttons.
#include "BrowserTestSupport.h"
#include "presets/PresetTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/library/PatchLibrary.h"
#include "presets/BrowserStateTree.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/DesktopWindows.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <iterator>
#include <typeinfo>

using namespace kelvane::zbr;

namespace
{
/** Gaps, repeats, a tag in slot 10, tags that differ only in case and a
    category spelled "ALL". */
struct Preset
{
    const char *name, *collection, *category, *types, *timbres, *author, *notes;
};
// The expected strings of the tests are worked out from this table, so a changed word here moves
// many of them. "Wide" is the eleventh entry of its list and so lands in slot 10; Bolt is the one
// name with an "o"; Aria is the one preset with both "Soft" and "Warm".
const Preset presets[] {
    { "Aria", "Pads", "Pad", "Warm, ,Soft", "Bright", "Ann", "lush strings" },
    { "Bolt", "Keys", "Lead", "Soft", "dark", "Bob", "" },
    { "Calm", "Pads", "ALL", "Warm, Warm", "Soft", "Cid", "quiet" },
    { "Deep", "Keys", "Bass", "t0,t1,t2,t3,t4,t5,t6,t7,t8,t9,Wide", "Dark", "Ann", "" },
};

using LibraryLoadRecorder = test::LoadCounter;

class Library : public ::testing::Test
{
protected:
    Library()
    {
        // The files have to exist before the store is made, since nothing in this constructor asks
        // for a rescan afterwards.
        for (const auto& p : presets)
            test::writePreset (presetFile (p.name),
                               { { "name", p.name }, { "author", p.author }, { "collection", p.collection },
                                 { "notes", p.notes }, { "category", p.category }, { "types", p.types },
                                 { "timbres", p.timbres }, { "favourite", "0" }, { "instrument", "Lumetra FM" } });
        store = std::make_unique<LibraryLoadRecorder> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        gui = getGUIProperties (store->guiState);
        build();
    }

    // Lets the panel go while the store, the GUI tree and the alerts it works on still exist.
    ~Library() override { panel = nullptr; }

    void build()
    {
        // Assigning the new panel directly would build it before the old one is destroyed, and for
        // a moment two panels would work on the same state.
        panel = nullptr;
        panel = std::make_unique<PatchLibrary> (store->directories, *store, gui, alerts);
        // The coordinates in the layout test are worked out for this size.
        panel->setSize (1000, 500);
        // Delivers the messages the new panel has posted, so that a test reads its settled state.
        test::pumpMessages();
    }

    /** A new panel over the default GUI state and OR in both tag columns. */
    void fresh()
    {
        // The panel goes first because it works on the state replaced below. Clearing guiState
        // keeps the selections and the search text of the case before out of the next one.
        panel = nullptr;
        store->guiState = nullptr;
        gui = getGUIProperties (store->guiState);
        // The AND/OR choice is kept in the per-user state and not in the GUI tree, so it has to be
        // put back separately.
        auto andOr = store->getPerUserState()->getChildWithName (Identifiers::andOrStateID);
        andOr.setProperty (BrowserStateTree::typeAndFilterStateID, "or", nullptr);
        andOr.setProperty (BrowserStateTree::timbreAndFilterStateID, "or", nullptr);
        build();
    }

    juce::File presetFile (const char* name) const { return home.factory().getChildFile (juce::String (name) + ".xml"); }

    /** A column's rows, the selected ones marked with "*". */
    static juce::String rows (const PatchLibrary_List& list)
    {
        // Takes the text from the tree and the selection from the list box by the same index, so
        // rows with equal text stay apart: "ALL*,ALL,Bass" has the first of two selected.
        juce::StringArray texts;
        for (int row = 0; row < list.itemTree.getNumChildren(); ++row)
            texts.add (list.itemTree.getChild (row)[Identifiers::ListDataID].toString() + (list.isRowSelected (row) ? "*" : ""));
        return texts.joinIntoString (",");
    }

    juce::String patches() const { return rows (panel->patchList); }

    /** Selects the row with this text (the n-th such row), alone or added. */
    static void pick (PatchLibrary_List& list, const juce::String& text, bool extend = false, int nth = 0)
    {
        // The count runs down just on rows whose text matches, because the left side of && is
        // tested first. With nth 1 the first "ALL" is passed over and the second one taken.
        for (int row = 0; row < list.itemTree.getNumChildren(); ++row)
            if (list.itemTree.getChild (row)[Identifiers::ListDataID].toString() == text && nth-- == 0)
            {
                // The last argument clears the other rows, so it is the opposite of extend.
                // Picking a row that is already the single selected one changes nothing in the
                // list box.
                list.selectRow (row, false, ! extend);
                return;
            }
        ADD_FAILURE() << "no row " << text;
    }

    static void unpick (PatchLibrary_List& list, const juce::String& text)
    {
        // Finds the first row with the text; for "ALL" in the category column that is the top row,
        // not the category of the same name.
        const auto item = list.itemTree.getChildWithProperty (Identifiers::ListDataID, text);
        list.deselectRow (list.itemTree.indexOf (item));
    }

    void search (const juce::String& text, int field = 1)
    {
        // The field is stored before the text is set, so the search that the text sets off already
        // looks in the right field.
        store->getPerUserState()->getChildWithName (Identifiers::searchBarStateID)
            .setProperty (BrowserStateTree::idID, field, nullptr);
        panel->patchHeader.searchBar.setText (text, true);
        test::pumpMessages();
    }

    kelvane::gui::AlertWithButtons* newestAlert() const
    {
        // Gives null when the last alert is of another kind, which press() and the tests check
        // before using it.
        return dynamic_cast<kelvane::gui::AlertWithButtons*> (alerts->getAlerts().getLast());
    }

    void press (const juce::String& text)
    {
        auto* alert = newestAlert();
        ASSERT_NE (alert, nullptr);
        for (auto* button : alert->buttons)
            if (button->getButtonText() == text)
                alert->callback (alert, button);
    }

    // Members are destroyed from the bottom up, so the preset folders outlive the store and the
    // panel that use them.
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    std::unique_ptr<LibraryLoadRecorder> store;
    std::shared_ptr<juce::ValueTree> gui;
    // Stands before the alerts because their manager is handed its address.
    juce::Component alertOwner;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts {
        std::make_shared<kelvane::gui::AlertManager> (&alertOwner)
    };
    std::unique_ptr<PatchLibrary> panel;
};

TEST_F (Library, StartsWithAllSelectedEverywhere)
{
    EXPECT_EQ (rows (panel->collectionList), "ALL*,Keys,Pads");
    // The second "ALL" is the category of Calm. It is a row of its own below the fixed one, and it
    // is not selected.
    EXPECT_EQ (rows (panel->categoryList), "ALL*,ALL,Bass,Lead,Pad");
    // The order ignores case: "t0" stands between "Soft" and "Warm", where a plain character order
    // would put it after "Wide". "Warm" is listed once although Calm has it twice and Aria has it
    // too.
    EXPECT_EQ (rows (panel->typeList), "ALL*,Soft,t0,t1,t2,t3,t4,t5,t6,t7,t8,t9,Warm,Wide");
    // Sorting ignores case but telling tags apart does not, so "Dark" and "dark" are two rows.
    EXPECT_EQ (rows (panel->timbreList), "ALL*,Bright,Dark,dark,Soft");
    EXPECT_EQ (patches(), "Aria,Bolt,Calm,Deep");
}

TEST_F (Library, ClicksCascadeToTheRight)
{
    struct Click
    {
        const char* column;
        const char* text;
        bool extend;
        int nth;
    };
    struct Case
    {
        const char* what;
        std::vector<Click> clicks;
        bool typeAnd;
        // A null column is not compared; the patch rows are given in every case.
        const char *categories, *types, *timbres, *patchRows;
    };
    // In the first case "Pads" leaves Aria and Calm, and the columns to its right list what those
    // two have: the categories "Pad" and "ALL", the types "Soft" and "Warm", the timbres "Bright"
    // and "Soft". The category picked with nth 1 is Calm's own "ALL", and it still lets all four
    // presets through.
    const Case cases[] {
        { "a collection resets the columns to its right", { { "col", "Pads", false, 0 } }, false,
          "ALL*,ALL,Pad", "ALL*,Soft,Warm", "ALL*,Bright,Soft", "Aria,Calm" },
        { "a tag after a gap", { { "type", "Soft", false, 0 } }, false, nullptr, nullptr, "ALL*,Bright,dark",
          "Aria,Bolt" },
        { "a tag in slot 10", { { "type", "Wide", false, 0 } }, false, nullptr, nullptr, "ALL*,Dark", "Deep" },
        { "two tags with OR", { { "type", "Soft", false, 0 }, { "type", "Warm", true, 0 } }, false, nullptr,
          "ALL,Soft*,t0,t1,t2,t3,t4,t5,t6,t7,t8,t9,Warm*,Wide", nullptr, "Aria,Bolt,Calm" },
        { "two tags with AND", { { "type", "Soft", false, 0 }, { "type", "Warm", true, 0 } }, true, nullptr, nullptr,
          "ALL*,Bright", "Aria" },
        { "a tag listed twice is one preset", { { "type", "Warm", false, 0 } }, true, nullptr, nullptr, nullptr,
          "Aria,Calm" },
        { "tags are case-sensitive", { { "tim", "dark", false, 0 } }, false, nullptr, nullptr, nullptr, "Bolt" },
        { "a category spelled ALL filters nothing", { { "cat", "ALL", false, 1 } }, false, nullptr, nullptr, nullptr,
          "Aria,Bolt,Calm,Deep" },
        { "ALL with a collection lists each preset once", { { "col", "Pads", false, 0 }, { "col", "ALL", true, 0 } },
          false, "ALL*,ALL,Bass,Lead,Pad", nullptr, nullptr, "Aria,Bolt,Calm,Deep" },
        { "ALL after a collection brings every preset back", { { "col", "Pads", false, 0 }, { "col", "ALL", false, 0 } },
          false, nullptr, nullptr, nullptr, "Aria,Bolt,Calm,Deep" },
        { "a tag above the one it replaces", { { "type", "Warm", false, 0 }, { "type", "Soft", false, 0 } }, false,
          nullptr, nullptr, nullptr, "Aria,Bolt" },
        { "category then type narrow together",
          { { "col", "Keys", false, 0 }, { "cat", "Lead", false, 0 }, { "type", "Soft", false, 0 } }, false, nullptr,
          "ALL,Soft*", "ALL*,dark", "Bolt" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fresh();
        if (c.typeAnd)
        {
            // fresh() has stored "or", so one click gives AND. triggerClick() posts a message, and
            // it has to be pumped through before the rows are picked, or the picks would still be
            // handled as OR.
            panel->typeAndOrButton.triggerClick();
            test::pumpMessages();
        }
        for (const auto& click : c.clicks)
        {
            // Names other than "col", "cat" and "type" fall through to the timbre column.
            auto& list = juce::String (click.column) == "col"    ? panel->collectionList
                         : juce::String (click.column) == "cat"  ? panel->categoryList
                         : juce::String (click.column) == "type" ? panel->typeList
                                                                 : panel->timbreList;
            pick (list, click.text, click.extend, click.nth);
        }
        if (c.categories != nullptr)
        {
            EXPECT_EQ (rows (panel->categoryList), c.categories);
        }
        if (c.types != nullptr)
        {
            EXPECT_EQ (rows (panel->typeList), c.types);
        }
        if (c.timbres != nullptr)
        {
            EXPECT_EQ (rows (panel->timbreList), c.timbres);
        }
        EXPECT_EQ (patches(), c.patchRows);
    }
}

/** The fixture's tags of one kind ("types" or "timbres"), as the preset file lists them. */
juce::StringArray tagsOf (const Preset& p, const juce::String& kind)
{
    // The order of the steps matters: "Warm, ,Soft" splits into "Warm", " " and "Soft", and the
    // blank entry is empty, and so removed, just after trimming. A repeated tag stays twice, which
    // does no harm where the list is only searched.
    auto tags = juce::StringArray::fromTokens (kind == "types" ? p.types : p.timbres, ",", "");
    tags.trim();
    tags.removeEmptyStrings();
    return tags;
}

/** What a column shows of a preset: its collection, or its tags. */
juce::StringArray valuesOf (const Preset& p, const juce::String& column)
{
    return column == "col" ? juce::StringArray (p.collection) : tagsOf (p, column == "type" ? "types" : "timbres");
}

/** The presets the patch list must show with these rows of one column selected,
    from the fixture alone: "ALL" stands for every preset; OR takes a preset
    with any selected value, AND one with every selected tag ("ALL" is none). */
juce::StringArray presetsPassing (const juce::String& column, const juce::StringArray& selected, bool andMode)
{
    juce::StringArray names;
    for (const auto& p : presets)
    {
        const auto values = valuesOf (p, column);
        bool passes = false;
        // AND starts from true and each selected tag can turn it false; OR starts from false and
        // each value can turn it true. So with nothing selected AND would pass every preset and OR
        // none. The comparison minds case, which keeps "dark" apart from "Dark".
        if (andMode)
        {
            passes = true;
            for (const auto& tag : selected)
                passes = passes && (tag == "ALL" || values.contains (tag));
        }
        else
        {
            for (const auto& value : selected)
                passes = passes || value == "ALL" || values.contains (value);
        }
        if (passes)
            names.add (p.name);
    }
    // Sorted by the same rule as the listed names in the test below, so that the two arrays
    // compare by content and not by the order shown.
    names.sort (false);
    return names;
}

TEST_F (Library, ClickSequencesListThePresetsOfTheSelectedRows)
{
    // A click as the list box's row delivers it: on a row not yet selected the
    // selection changes at the press, on a selected one at the release (so that
    // a selection can be dragged), then the model hears of the click.
    const auto click = [] (PatchLibrary_List& list, const juce::String& text, int mods)
    {
        // Takes the first row with the text, so "ALL" means the fixed row at the top.
        const auto row = list.itemTree.indexOf (list.itemTree.getChildWithProperty (Identifiers::ListDataID, text));
        ASSERT_GE (row, 0) << text;
        const juce::ModifierKeys keys (mods | juce::ModifierKeys::leftButtonModifier);
        // The last argument says whether this is the release of the button. For a selected row it
        // has to be true: a plain click on "Soft" beside "Warm" then leaves "Soft" alone, while
        // with false both would stay selected.
        list.selectRowsBasedOnModifierKeys (row, keys, list.isRowSelected (row));
        list.listBoxItemClicked (row, test::mouseEventOn (list, keys));
    };

    constexpr int plain = 0, ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    struct Click
    {
        const char* text;
        int mods;
    };
    struct Sequence
    {
        const char* column;
        bool andMode;
        std::vector<Click> clicks;
        // Listed from the top row down and not in the order of the clicks, because the test
        // collects the selection that way: "Pads" then "Keys" gives "Keys", "Pads".
        std::vector<const char*> selectedAfter;
    };
    // The second sequence lets "Soft" go and keeps "Warm", so Aria and Calm must remain; Aria has
    // both tags and would be lost if every preset with "Soft" were taken out. Adding a row by Ctrl
    // while "ALL" is selected drops "ALL", but letting the other row go leaves it.
    const Sequence sequences[] {
        // A row kept selected while another is let go keeps its presets, those
        // carrying both included.
        { "type", false, { { "Soft", plain }, { "Warm", ctrl }, { "Soft", plain } }, { "Soft" } },
        { "type", false, { { "Soft", plain }, { "Warm", ctrl }, { "Soft", ctrl } }, { "Warm" } },
        { "type", false, { { "Soft", plain }, { "Warm", ctrl } }, { "Soft", "Warm" } },
        { "tim", false, { { "Soft", plain }, { "Bright", ctrl }, { "Soft", plain } }, { "Soft" } },
        // "ALL" among the selected rows, then a row added or let go.
        { "type", false, { { "Warm", plain }, { "ALL", ctrl } }, { "ALL", "Warm" } },
        { "type", false, { { "Warm", plain }, { "ALL", ctrl }, { "Soft", ctrl } }, { "Soft", "Warm" } },
        { "type", false, { { "Warm", plain }, { "ALL", ctrl }, { "Warm", ctrl } }, { "ALL" } },
        { "col", false, { { "Pads", plain }, { "ALL", ctrl }, { "Keys", ctrl } }, { "Keys", "Pads" } },
        { "col", false, { { "Pads", plain }, { "ALL", ctrl }, { "Pads", ctrl } }, { "ALL" } },
        { "col", false, { { "Pads", plain }, { "Keys", ctrl }, { "Pads", plain } }, { "Pads" } },
        // A range with Shift: every row from Soft to Warm.
        { "type", false, { { "Soft", plain }, { "Warm", shift } },
          { "Soft", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9", "Warm" } },
        // AND: only presets with every selected tag; "ALL" is no tag.
        { "type", true, { { "Soft", plain }, { "Warm", ctrl } }, { "Soft", "Warm" } },
        { "type", true, { { "Soft", plain }, { "Warm", ctrl }, { "Soft", plain } }, { "Soft" } },
        { "type", true, { { "Soft", plain }, { "Warm", ctrl }, { "Soft", ctrl } }, { "Warm" } },
        { "type", true, { { "Warm", plain }, { "ALL", ctrl } }, { "ALL", "Warm" } },
        { "type", true, { { "Warm", plain }, { "ALL", ctrl }, { "Soft", ctrl } }, { "Soft", "Warm" } },
        { "type", true, { { "Warm", plain }, { "ALL", ctrl }, { "Warm", ctrl } }, { "ALL" } },
        { "tim", true, { { "Soft", plain }, { "Bright", ctrl } }, { "Bright", "Soft" } },
    };

    for (const auto& sequence : sequences)
    {
        juce::StringArray what;
        for (const auto& c : sequence.clicks)
            what.add (juce::String (c.mods == ctrl ? "ctrl " : c.mods == shift ? "shift " : "") + c.text);
        SCOPED_TRACE (juce::String (sequence.column) + (sequence.andMode ? " AND: " : " OR: ") + what.joinIntoString (", "));

        fresh();
        const juce::String column (sequence.column);
        auto& list = column == "col" ? panel->collectionList : column == "type" ? panel->typeList : panel->timbreList;
        // Used with the two tag columns; a collection sequence keeps andMode false, since the
        // choice below would press the timbre button for it.
        if (sequence.andMode)
        {
            (column == "type" ? panel->typeAndOrButton : panel->timbreAndOrButton).triggerClick();
            test::pumpMessages();
        }

        for (const auto& c : sequence.clicks)
            click (list, c.text, c.mods);

        juce::StringArray selected;
        for (int row = 0; row < list.getNumRows(); ++row)
            if (list.isRowSelected (row))
                selected.add (list.itemTree.getChild (row)[Identifiers::ListDataID].toString());
        juce::StringArray expectedSelection;
        for (const auto* text : sequence.selectedAfter)
            expectedSelection.add (text);
        // Has to hold before the presets are compared, because the expected presets are worked out
        // from this selection. A wrong selection would otherwise be checked against its own
        // result.
        ASSERT_EQ (selected, expectedSelection);

        // The marks of selected patches are stripped, as this test is about which presets are
        // listed.
        auto listed = juce::StringArray::fromTokens (patches().removeCharacters ("*"), ",", "");
        listed.removeEmptyStrings();
        listed.sort (false);
        EXPECT_EQ (listed, presetsPassing (column, selected, sequence.andMode));
    }
}

TEST_F (Library, ATildeSearchStaysOnTheWholeLibraryAcrossColumnClicks)
{
    struct Step
    {
        const char* column;
        const char* text;
        const char* found;
    };
    // "o" occurs in the name Bolt alone, so any other result means the search looked somewhere
    // else.
    search ("~o", 1);
    ASSERT_EQ (patches().removeCharacters ("*"), "Bolt");
    // Bolt is in "Keys" with the type "Soft" and the timbre "dark". The clicks on "Pads", "Warm"
    // and the timbre "Soft" would therefore each hide it if the columns narrowed this search.
    for (const auto step : { Step { "col", "Pads", "Bolt" }, Step { "type", "Warm", "Bolt" }, Step { "tim", "Soft", "Bolt" },
                             Step { "col", "Keys", "Bolt" } })
    {
        SCOPED_TRACE (juce::String (step.column) + " " + step.text);
        auto& list = juce::String (step.column) == "col"    ? panel->collectionList
                     : juce::String (step.column) == "type" ? panel->typeList
                                                            : panel->timbreList;
        pick (list, step.text);
        EXPECT_EQ (patches().removeCharacters ("*"), step.found);
        EXPECT_EQ (panel->patchHeader.searchBar.getText(), "~o");
    }

    // Without the "~" the columns narrow the search again.
    search ("o", 1);
    // "Pads" holds Aria and Calm, neither with an "o", so the list becomes empty.
    pick (panel->collectionList, "Pads");
    EXPECT_EQ (patches().removeCharacters ("*"), "");
}

TEST_F (Library, LeftAndRightMoveTheKeyboardFocusFromListToList)
{
    panel->setBounds (0, 0, 1000, 500);
    // A component can take the keyboard focus just while it is showing on the desktop, so this
    // test gives the panel a window of its own.
    panel->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    panel->setVisible (true);
    panel->toFront (true);
    ASSERT_TRUE (test::pumpUntil ([this] { return panel->isShowing(); }));

    PatchLibrary_List* const lists[] { &panel->collectionList, &panel->categoryList, &panel->typeList,
                                       &panel->timbreList, &panel->patchList };
    const auto focused = [&]
    {
        // With false the list itself has to hold the focus; focus on one of its child components
        // does not count. The result is -1 when it is on none of the five.
        for (size_t i = 0; i < std::size (lists); ++i)
            if (lists[i]->hasKeyboardFocus (false))
                return (int) i;
        return -1;
    };
    const auto press = [&] (int key, int expectedList)
    {
        // Asked anew for each key, so the key goes to whatever the key before it left in focus,
        // and a wrong hand-over shows at the next step.
        auto* before = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (before, nullptr);
        EXPECT_TRUE (before->keyPressed (juce::KeyPress (key)));
        // The focus may arrive some messages later, so the check pumps until it does or the time
        // is up.
        const bool reached = test::pumpUntil ([&] { return focused() == expectedList; }, 10000);
        const auto* now = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_TRUE (reached) << "focus on list " << focused() << " of 0 to 4, "
                              << (now != nullptr ? typeid (*now).name() : "nothing");
    };

    // Asked again while waiting: a window opened later may hold the display's focus.
    ASSERT_TRUE (test::pumpUntil ([&] {
        if (focused() != 1)
            panel->categoryList.grabKeyboardFocus();
        return focused() == 1;
    }));

    // To the right up to the patch list, past each column's header; the last list keeps it.
    press (juce::KeyPress::rightKey, 2);
    press (juce::KeyPress::rightKey, 3);
    press (juce::KeyPress::rightKey, 4);
    press (juce::KeyPress::rightKey, 4);
    // And back to the first, which keeps it too.
    for (const int expected : { 3, 2, 1, 0, 0 })
        press (juce::KeyPress::leftKey, expected);

    // The list reached takes the up and down keys.
    press (juce::KeyPress::rightKey, 1);
    // The way back ended on list 0, so two steps to the right reach the type column.
    press (juce::KeyPress::rightKey, 2);
    EXPECT_TRUE (panel->typeList.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    // Down moves the selection from "ALL" to the row below it and does not add to it. The text is
    // cut before ",t0" because the rows after "Soft" do not matter here.
    EXPECT_EQ (rows (panel->typeList).upToFirstOccurrenceOf (",t0", false, false), "ALL,Soft*");
    EXPECT_FALSE (panel->patchHeader.searchBar.hasKeyboardFocus (false));

    // Takes the window down again while the panel and its lists still exist.
    panel->removeFromDesktop();
}

TEST_F (Library, AllAmongSelectedTagsIsNoTagInAndMode)
{
    panel->typeAndOrButton.triggerClick();
    test::pumpMessages();
    pick (panel->typeList, "Soft");
    pick (panel->typeList, "Warm", true);
    // Leaves "ALL", "Soft" and "Warm" selected together; taking "Warm" out then leaves "ALL"
    // beside one real tag. If "ALL" counted as a tag no preset would pass, but "Soft" alone gives
    // Aria and Bolt.
    pick (panel->typeList, "ALL", true);
    unpick (panel->typeList, "Warm");
    EXPECT_EQ (rows (panel->typeList).upToFirstOccurrenceOf (",W", false, false), "ALL*,Soft*,t0,t1,t2,t3,t4,t5,t6,t7,t8,t9");
    EXPECT_EQ (patches(), "Aria,Bolt");
}

TEST_F (Library, AndOrButtonsRecomputeAndPersist)
{
    pick (panel->typeList, "Soft");
    pick (panel->typeList, "Warm", true);
    // A ValueTree is a handle to shared data, so this one shows what the buttons store later
    // without being fetched again.
    auto andOr = store->getPerUserState()->getChildWithName (Identifiers::andOrStateID);

    panel->typeAndOrButton.triggerClick();
    test::pumpMessages();
    EXPECT_EQ (panel->typeAndOrButton.getButtonText(), "AND");
    EXPECT_EQ (andOr[BrowserStateTree::typeAndFilterStateID].toString(), "and");
    // The first ten characters are exactly "ALL,Soft*,", enough to see that the selection
    // outlasted the change of mode.
    EXPECT_EQ (rows (panel->typeList).fromFirstOccurrenceOf ("ALL", true, false).substring (0, 10), "ALL,Soft*,");
    EXPECT_EQ (patches(), "Aria");

    panel->typeAndOrButton.triggerClick();
    test::pumpMessages();
    EXPECT_EQ (panel->typeAndOrButton.getButtonText(), "OR");
    EXPECT_EQ (andOr[BrowserStateTree::typeAndFilterStateID].toString(), "or");
    // Back to OR the list is worked out from both selected rows: "Soft" brings Aria and Bolt,
    // "Warm" adds Calm.
    EXPECT_EQ (patches(), "Aria,Bolt,Calm");

    // A panel built again starts in the stored mode.
    panel->timbreAndOrButton.triggerClick();
    // The click is a posted message, so it has to be handled before build() replaces the panel.
    test::pumpMessages();
    build();
    EXPECT_TRUE (panel->timbreAndMode);
    EXPECT_EQ (panel->timbreAndOrButton.getButtonText(), "AND");
    // The type button was pressed twice and is back at OR, so the two columns are seen to keep
    // separate modes.
    EXPECT_FALSE (panel->typeAndMode);
}

TEST_F (Library, SearchesTheChosenFieldIgnoringCase)
{
    struct Case
    {
        const char* collection;
        const char* text;
        int field;
        const char* found;
    };
    // Field 1 searches names, 2 authors and 3 notes. "ann" finds Aria and Deep by author but
    // nothing with field 7, which falls back to names, where "b" finds Bolt.
    const Case cases[] {
        { "ALL", "", 1, "Aria,Bolt,Calm,Deep" },
        { "ALL", "AR", 1, "Aria" },
        { "ALL", "ann", 2, "Aria,Deep" },
        { "ALL", "QUIET", 3, "Calm" },
        { "ALL", "ann", 7, "" }, // any other field id searches names
        { "ALL", "b", 7, "Bolt" },
        { "Pads", "bolt", 1, "" },
        { "Pads", "~bolt", 1, "Bolt" },        // the whole library, "~" dropped
        { "Pads", "~", 1, "Aria,Bolt,Calm,Deep" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.collection) + " " + c.text + " " + juce::String (c.field));
        // One panel serves all the cases, so each sets its collection, text and field anew. While
        // this row is picked, the text of the case before still applies.
        pick (panel->collectionList, c.collection);
        search (c.text, c.field);
        EXPECT_EQ (patches().removeCharacters ("*"), c.found);
        // The text is stored as typed, with its "~" and its case, although the search itself drops
        // both.
        EXPECT_EQ ((*gui)[Identifiers::SearchBarTextID].toString(), c.text);
    }

    // The options menu: a chosen field is stored, a dismissed menu changes nothing.
    auto searchState = store->getPerUserState()->getChildWithName (Identifiers::searchBarStateID);
    panel->patchHeader.searchBar.onSearchOptionChanged (2);
    EXPECT_EQ ((int) searchState[BrowserStateTree::idID], 2);
    // A JUCE popup menu reports 0 when it is dismissed without a choice, so 0 must not replace the
    // stored field.
    panel->patchHeader.searchBar.onSearchOptionChanged (0);
    EXPECT_EQ ((int) searchState[BrowserStateTree::idID], 2);
    EXPECT_EQ (panel->patchHeader.searchBar.optionsMenu.tickedItemId, 2);
}

TEST_F (Library, SortMenuStoresAndTicksTheChoice)
{
    juce::StringArray texts;
    // Runs the action of the second item directly, so no menu window has to open.
    for (juce::PopupMenu::MenuItemIterator it (panel->sortPopup.menu); it.next();)
    {
        texts.add (it.getItem().text + "=" + juce::String (it.getItem().itemID));
        if (it.getItem().itemID == 2)
            it.getItem().action();
    }
    // The numbers matter as much as the texts, because the number is what is stored as the sort
    // order.
    EXPECT_EQ (texts.joinIntoString ("|"), "A - Z=1|Z - A=2|Favourites=3|Alpha Patches=4");
    EXPECT_EQ ((int) store->getPerUserState()->getChildWithName (Identifiers::patchSortStateID)[BrowserStateTree::idID], 2);
    EXPECT_EQ (panel->sortPopup.tickedItemId, 2);
    EXPECT_EQ (patches(), "Deep,Calm,Bolt,Aria");

    build(); // the stored order applies at once
    EXPECT_EQ (patches(), "Deep,Calm,Bolt,Aria");
}

TEST_F (Library, LaysOutFiveOrSixColumns)
{
    struct Case
    {
        bool programChange;
        std::vector<int> headerX, headerW;
        juce::Rectangle<int> collectionMenu, refresh, typeAndOr, timbreAndOr, sort, clearSlots;
    };
    // Each x is the sum of the widths before it: four times 151 is 604, and 604 and 226 make 830.
    // With five columns four times 185 is 740, and the last 260 fill the width of 1000.
    const Case cases[] {
        { true, { 0, 151, 302, 453, 604, 830 }, { 151, 151, 151, 151, 226, 166 }, { 12, 15, 26, 20 }, { 112, 15, 26, 20 },
          { 414, 15, 26, 20 }, { 565, 15, 26, 20 }, { 795, 15, 23, 20 }, { 955, 15, 45, 20 } },
        { false, { 0, 185, 370, 555, 740 }, { 185, 185, 185, 185, 260 }, { 15, 15, 31, 20 }, { 137, 15, 31, 20 },
          { 506, 15, 31, 20 }, { 690, 15, 31, 20 }, { 957, 15, 26, 20 }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.programChange ? "six" : "five");
        panel->setProgramChangeVisible (c.programChange);
        // In the same order as headerX and headerW, which are matched to it by index.
        const ListHeader* headers[] { &panel->collectionHeader, &panel->categoryHeader, &panel->typeHeader,
                                      &panel->timbreHeader, &panel->patchHeader, &panel->programChangeHeader };
        // Runs over the expected values and not over the headers, so with five columns the sixth
        // header is left unchecked.
        for (size_t i = 0; i < c.headerX.size(); ++i)
        {
            EXPECT_EQ (headers[i]->getBounds(), juce::Rectangle<int> (c.headerX[i], 0, c.headerW[i], 50)) << i;
        }
        // The list fills what its header of 50 leaves of the height of 500.
        EXPECT_EQ (panel->patchList.getBounds(), juce::Rectangle<int> (c.headerX[4], 50, c.headerW[4], 450));
        EXPECT_EQ (panel->whiteBorder.getBounds(), panel->timbreList.getBounds());
        EXPECT_EQ (panel->programChangeList.isVisible(), c.programChange);
        EXPECT_EQ (panel->patchList.programChangeMode, c.programChange);
        EXPECT_EQ (panel->collectionMenuButton.getBounds(), c.collectionMenu);
        EXPECT_EQ (panel->refreshButton.getBounds(), c.refresh);
        EXPECT_EQ (panel->typeAndOrButton.getBounds(), c.typeAndOr);
        EXPECT_EQ (panel->timbreAndOrButton.getBounds(), c.timbreAndOr);
        EXPECT_EQ (panel->sortButton.getBounds(), c.sort);
        EXPECT_EQ (panel->clearSlotsButton.isVisible(), c.programChange);
        // With five columns the button is hidden and its expected rectangle is just an empty
        // filler.
        if (c.programChange)
        {
            EXPECT_EQ (panel->clearSlotsButton.getBounds(), c.clearSlots);
        }
    }

}

TEST_F (Library, RestoresSavedSelectionsAndSearch)
{
    // The saved values are row numbers, and they count in the narrowed column. Type rows 1 and 2
    // are "Soft" and "Warm" because "Pads" is restored first; in the full column row 2 would be
    // "t0".
    gui->setProperty (Identifiers::CollectionListboxID, juce::Array<juce::var> { 1, 2 }, nullptr);
    gui->setProperty (Identifiers::TypeListboxID, juce::Array<juce::var> { 1, 2 }, nullptr);
    gui->setProperty (Identifiers::SearchBarTextID, "a", nullptr);
    build();
    // Of the saved collection rows 1 and 2 the panel ends up with the second alone, while both
    // saved type rows are selected.
    EXPECT_EQ (rows (panel->collectionList), "ALL,Keys,Pads*");
    EXPECT_EQ (rows (panel->typeList), "ALL,Soft*,Warm*");
    EXPECT_EQ (patches(), "Aria,Calm");
    EXPECT_EQ (panel->patchHeader.searchBar.getText(), "a");

    // Restoring writes nothing back.
    EXPECT_EQ ((*gui)[Identifiers::CollectionListboxID], juce::var (juce::Array<juce::var> { 1, 2 }));
}

TEST_F (Library, ASecondPanelOverTheSameTreeKeepsSearchAndSelections)
{
    pick (panel->collectionList, "Keys");
    pick (panel->typeList, "Soft");
    search ("bo");
    EXPECT_EQ (patches().removeCharacters ("*"), "Bolt");

    // Built while the first panel still exists and shares the GUI tree. Setting up its columns
    // must not put starting values over the selections and the text stored there.
    auto second = std::make_unique<PatchLibrary> (store->directories, *store, gui, alerts);
    test::pumpMessages();
    EXPECT_EQ (rows (second->collectionList), "ALL,Keys*,Pads");
    // Narrowed by "Keys" to the types of Bolt and Deep, so "Warm" is missing, and "Soft" is still
    // the selected row.
    EXPECT_EQ (rows (second->typeList), "ALL,Soft*,t0,t1,t2,t3,t4,t5,t6,t7,t8,t9,Wide");
    EXPECT_EQ (rows (second->patchList).removeCharacters ("*"), "Bolt");
    EXPECT_EQ (second->patchHeader.searchBar.getText(), "bo");
}

TEST_F (Library, ClearAllSlotsAsksFirst)
{
    auto slots = store->getPerUserState()->getChildWithName (Identifiers::programChangeID);
    // Counts the slots whose value differs from the empty marker. It reads the live tree at each
    // call, so it serves before and after the answer.
    const auto assigned = [&]
    {
        int n = 0;
        for (const auto& slot : slots)
            n += slot[Identifiers::assignedPatchID].toString() != BrowserStateTree::emptySlot ? 1 : 0;
        return n;
    };
    // The first slot, one in the middle and the last, so that clearing has to cover the whole
    // range.
    for (int row : { 0, 64, 127 })
        slots.getChild (row).setProperty (Identifiers::assignedPatchID, presetFile ("Aria").getFullPathName(), nullptr);

    panel->setProgramChangeVisible (true);
    panel->clearSlotsButton.triggerClick();
    test::pumpMessages();
    ASSERT_NE (newestAlert(), nullptr);
    EXPECT_EQ (newestAlert()->title, "WARNING");
    EXPECT_EQ (newestAlert()->message, "Clear all Program Change assignments?\nThis action cannot be undone.");
    EXPECT_EQ (newestAlert()->buttonTexts, juce::StringArray ("Clear", "Cancel"));
    press ("Cancel");
    EXPECT_EQ (assigned(), 3);

    panel->clearSlotsButton.triggerClick();
    test::pumpMessages();
    press ("Clear");
    EXPECT_EQ (assigned(), 0);
    // Clearing resets the values and leaves the 128 slot nodes in place.
    EXPECT_EQ (slots.getNumChildren(), 128);
}

TEST_F (Library, ARemovedPresetKeepsTheSelections)
{
    pick (panel->collectionList, "Pads");
    pick (panel->typeList, "Warm");
    ASSERT_EQ (patches(), "Aria,Calm");

    ASSERT_TRUE (store->metadataLibrary->removePatch (presetFile ("Calm").getFullPathName(), true, false));
    EXPECT_EQ (rows (panel->collectionList), "ALL,Keys,Pads*");
    // The type rows are rebuilt from Aria, the one preset left in "Pads". It has "Warm" as well,
    // so the selected row still exists.
    EXPECT_EQ (rows (panel->typeList), "ALL,Soft,Warm*");
    EXPECT_EQ (patches(), "Aria");
}

TEST_F (Library, ARemovedPresetKeepsTheRelativeScrollPosition)
{
    // Forty more presets make the list longer than its view; with the four of the fixture that is
    // the 44 rows checked below.
    for (int i = 0; i < 40; ++i)
        test::writePreset (presetFile (("Long " + juce::String (i).paddedLeft ('0', 2)).toRawUTF8()),
                           test::fullMetadata (("Long " + juce::String (i).paddedLeft ('0', 2)).toStdString()));
    panel = nullptr;
    store = std::make_unique<LibraryLoadRecorder> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    // Left empty: there is no test for legacy files in this scan.
    std::function<bool (juce::File)> noLegacy;
    auto workList = store->directories; // the scan uses its work list up
    store->metadataLibrary->rescanFromPatchFiles (nullptr, workList, noLegacy);
    gui = getGUIProperties (store->guiState);
    build();
    ASSERT_EQ (panel->patchList.getNumRows(), 44);

    auto& view = *panel->patchList.getViewport();
    // Worked out at each call, because the content gets shorter when a row goes.
    const auto range = [&view] { return view.getViewedComponent()->getHeight() - view.getViewHeight(); };
    // Makes sure there is something to scroll, so that the division below is not by zero and the
    // position is far enough from both ends.
    ASSERT_GT (range(), 100);
    view.setViewPosition (0, range() / 2);
    // Taken from the position the view really has, since halving a whole number may round.
    const double fraction = (double) view.getViewPositionY() / range();

    ASSERT_TRUE (store->metadataLibrary->removePatch (presetFile ("Long 07").getFullPathName(), true, false));
    ASSERT_EQ (panel->patchList.getNumRows(), 43);
    // With 43 rows the range is smaller, so keeping the same fraction means a slightly smaller
    // pixel position, not the old one.
    EXPECT_EQ (view.getViewPositionY(), juce::roundToInt (fraction * range()));
}

TEST_F (Library, RowFlagsReachTheCallbacksOnlyWhenSet)
{
    // A handle to the row's own node in the list, so setting a property on it is what the panel
    // hears.
    auto row = panel->patchList.itemTree.getChild (0);
    row.setProperty (Identifiers::favID, "1", nullptr); // nothing installed: nothing happens

    juce::StringArray heard;
    panel->onFavouriteChanged = [&] (bool on, juce::ValueTree& r) { heard.add ("fav " + juce::String ((int) on) + " " + r[Identifiers::ListDataID].toString()); };
    panel->onAlphaChanged = [&] (int rank, juce::ValueTree&) { heard.add ("alpha " + juce::String (rank)); };
    // A ValueTree reports a property when its value changes; going from "1" to "0" is such a
    // change.
    row.setProperty (Identifiers::favID, "0", nullptr);
    row.setProperty (Identifiers::alphaID, 3, nullptr);
    // Removing the rank is reported too, with -1 standing for no rank.
    row.removeProperty (Identifiers::alphaID, nullptr);
    // Comparing the whole text also proves that the first change, made before the callbacks were
    // set, was not delivered later.
    EXPECT_EQ (heard.joinIntoString ("|"), "fav 0 Aria|alpha 3|alpha -1");
}

} // namespace

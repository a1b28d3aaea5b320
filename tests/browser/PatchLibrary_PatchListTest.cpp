// The patch column: clicks load presets, previous and next wrap around, and
// the selected row follows the current preset through sorts.
#include "BrowserTestSupport.h"
#include "presets/PresetTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/library/PatchLibrary_PatchList.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
using LoadRecorder = test::LoadCounter;

// Drives a patch list whose rows are put into its itemTree by hand, over a store that records each
// load. The tests act on the list as a user would and read the result in three places:
// store->loads for what was loaded, the tree for the row order and the list box for the selection.
// The file path ties these together, since a row's pathID, the library's selection and the load
// record all use the same full path. The fixture's steps build on each other: files, store, list,
// then rows.
class PatchList : public ::testing::Test
{
protected:
    PatchList()
    {
        // Written before the store is built, so the files are there when the store is given the
        // factory folder.
        for (const auto* name : { "Gamma", "Alpha", "Beta" })
            test::writePreset (home.factory().getChildFile (juce::String (name) + ".xml"), test::fullMetadata (name));
        store = std::make_unique<LoadRecorder> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        gui = getGUIProperties (store->guiState);
        list = std::make_unique<PatchLibrary_PatchList> (gui, *store, store->metadataLibrary.get(), alerts);
        list->setSize (300, 400);
        fill ({ "Alpha", "Beta", "Gamma" });
    }

    // The list goes first, while the store, the gui state and the alert manager it was built with
    // still exist.
    ~PatchList() override { list = nullptr; }

    /** Rows for the named presets of the library, sorted A to Z. */
    void fill (std::initializer_list<const char*> names)
    {
        list->itemTree.removeAllChildren (nullptr);
        for (const auto* name : names)
        {
            juce::ValueTree item (Identifiers::PatchLibraryListItemID);
            item.setProperty (Identifiers::ListDataID, name, nullptr);
            item.setProperty (Identifiers::pathID, pathOf (name), nullptr);
            list->itemTree.appendChild (item, nullptr);
        }
        list->update();
        // Order 1 is A to Z and order 2 the reverse, as the sort test shows with "Gamma" in row 0.
        list->sortPatchData (1);
    }

    juce::String pathOf (const char* name) const
    {
        return home.factory().getChildFile (juce::String (name) + ".xml").getFullPathName();
    }

    juce::String rowName (int row) const
    {
        // A row past the end gives an invalid tree and so an empty string, which fails a name
        // comparison instead of crashing.
        return list->itemTree.getChild (row)[Identifiers::ListDataID].toString();
    }

    void makeCurrent (const char* name)
    {
        // Goes through the library, not through a click on a row. The load record is emptied
        // afterwards, so a test sees only the loads its own action causes.
        store->metadataLibrary->selectPatch (pathOf (name), true);
        store->loads.clear();
    }

    // Members are destroyed in reverse order, so the preset folder outlives the store, and
    // alertOwner outlives the manager that is given its address.
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    std::unique_ptr<LoadRecorder> store;
    std::shared_ptr<juce::ValueTree> gui;
    juce::Component alertOwner;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts {
        std::make_shared<kelvane::gui::AlertManager> (&alertOwner)
    };
    std::unique_ptr<PatchLibrary_PatchList> list;
};

TEST_F (PatchList, AClickLoadsOnceAndADoubleClickLoadsAgainAndCallsBack)
{
    ASSERT_EQ (list->getNumRows(), 3);
    list->selectRow (1, false, true);
    EXPECT_EQ (store->loads, juce::StringArray (pathOf ("Beta")));
    // The selection is also kept in the gui state, as an array of row numbers; here it has the
    // single entry 1.
    EXPECT_EQ (gui->getProperty (Identifiers::PatchListboxID), juce::var (juce::Array<juce::var> { 1 }));

    int closed = 0;
    list->doubleClickCallback = [&] { ++closed; };
    const juce::Point<float> at (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    // Built by hand, as no real mouse is involved; the 2 near the end is the number of clicks.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                              list.get(), list.get(), now, at, now, 2, false);
    list->listBoxItemDoubleClicked (1, e);
    // The first entry comes from selecting the row, the second from the double click, which loads
    // again although the row is already selected.
    EXPECT_EQ (store->loads, juce::StringArray (pathOf ("Beta"), pathOf ("Beta")));
    EXPECT_EQ (closed, 1);

    // In the program-change view a double click loads nothing.
    list->programChangeMode = true;
    list->listBoxItemDoubleClicked (1, e);
    EXPECT_EQ (store->loads.size(), 2);
    // The callback is held back in this mode too, so the count stays at 1.
    EXPECT_EQ (closed, 1);
}

TEST_F (PatchList, PreviousAndNextWrapAround)
{
    struct Case
    {
        std::initializer_list<const char*> rows;
        const char* current;
        bool next;
        const char* loaded; // nullptr: nothing
    };
    // With three rows, next from index 2 (Gamma) wraps to 0, and previous from index 0 (Alpha)
    // wraps to 2. An empty list has no row to step to and must load nothing.
    const Case cases[] {
        { { "Alpha", "Beta", "Gamma" }, "Beta", true, "Gamma" },
        { { "Alpha", "Beta", "Gamma" }, "Gamma", true, "Alpha" },
        { { "Alpha", "Beta", "Gamma" }, "Alpha", false, "Gamma" },
        { { "Alpha", "Beta", "Gamma" }, "Beta", false, "Alpha" },
        // The current preset filtered out: first for next, last for previous.
        { { "Alpha", "Gamma" }, "Beta", true, "Alpha" },
        { { "Alpha", "Gamma" }, "Beta", false, "Gamma" },
        { {}, "Beta", true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + (c.next ? " next" : " previous"));
        fill (c.rows);
        // Set after the rows are filled, so that in the filtered cases the current preset "Beta"
        // matches no row.
        makeCurrent (c.current);
        if (c.next)
            list->selectNext (false);
        else
            list->selectPrev (false);

        if (c.loaded == nullptr)
            EXPECT_TRUE (store->loads.isEmpty());
        else
            EXPECT_EQ (store->loads, juce::StringArray (pathOf (c.loaded)));
    }
}

TEST_F (PatchList, ASortKeepsTheCurrentRowWithoutLoading)
{
    makeCurrent ("Alpha");
    ASSERT_TRUE (list->isRowSelected (0));

    // Reversing the order moves Alpha from row 0 to row 2. The selection has to move with it,
    // leaving exactly one selected row, and selecting row 2 again must not count as a click that
    // loads.
    list->sortPatchData (2);
    EXPECT_EQ (rowName (0), "Gamma");
    EXPECT_TRUE (list->isRowSelected (2));
    EXPECT_EQ (list->getNumSelectedRows(), 1);
    EXPECT_TRUE (store->loads.isEmpty());

    // An unknown order stores the id and reorders nothing.
    list->sortPatchData (5);
    EXPECT_EQ (list->sortType, 5);
    EXPECT_EQ (rowName (0), "Gamma");
    EXPECT_TRUE (list->isRowSelected (2));
}

TEST_F (PatchList, TheCurrentRowShowsWhenTheListIsLaidOutLaterOrItsRowsGrow)
{
    // A browser built shut: the list has no height yet when the current preset's
    // row is scrolled to, then the font scale makes the rows taller, then the
    // browser is laid out.
    struct Case
    {
        const char* what;
        int heightAtFirst, rowHeightAtFirst, rowHeightLater, heightLater, currentRow;
        bool updated; // the list's update runs between (a new font scale)
    };
    // Each case puts the row somewhere else than where it was first scrolled to. In "a lower list"
    // row 29 spans 1044 to 1080; a 400 high view that just reaches it starts at 680, and cut to
    // 120 it would end at 800, above the row.
    const Case cases[] {
        { "scrolled to before the list had a height", 0, 40, 40, 400, 20, false },
        { "laid out after the rows grew", 0, 22, 40, 400, 20, true },
        { "rows grown, list shut", 400, 22, 40, 400, 25, true },
        { "rows shrunk", 400, 47, 22, 400, 28, true },
        { "a lower list", 400, 36, 36, 120, 29, false },
        { "the first row", 0, 22, 40, 400, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        list->itemTree.removeAllChildren (nullptr);
        // Far from the end, where the list box's own clamping would hide a wrong position.
        for (int i = 0; i < 80; ++i)
        {
            juce::ValueTree item (Identifiers::PatchLibraryListItemID);
            // Padded to two digits so that the names sort like the numbers, P02 before P10.
            item.setProperty (Identifiers::ListDataID, "P" + juce::String (i).paddedLeft ('0', 2), nullptr);
            item.setProperty (Identifiers::pathID, "/presets/P" + juce::String (i) + ".xml", nullptr);
            list->itemTree.appendChild (item, nullptr);
        }
        list->setVisible (false);
        list->setSize (300, c.heightAtFirst);
        list->setRowHeight (c.rowHeightAtFirst);
        // All cases share one list, so the scroll position left by the case before is reset.
        list->getViewport()->setViewPosition (0, 0);
        // The list box takes its row count from here; without it the new rows could not be
        // selected.
        list->updateContent();

        // The list is told of the selection directly, because no files are written for these
        // paths. The path has to be spelled as in the row's pathID, without the padding.
        juce::ValueTree current (Identifiers::MdlChildID);
        current.setProperty (Identifiers::pathID, "/presets/P" + juce::String (c.currentRow) + ".xml", nullptr);
        current.setProperty (Identifiers::selectedID, true, nullptr);
        list->nodeSelected (current);

        list->setRowHeight (c.rowHeightLater);
        if (c.updated)
            list->update();
        list->setSize (300, c.heightLater);
        list->setVisible (true);

        ASSERT_TRUE (list->isRowSelected (c.currentRow));
        const auto& view = *list->getViewport();
        // Row 20 at 40 pixels spans 800 to 840, so a view 400 high shows it whole when it starts
        // anywhere from 440 to 800.
        const auto top = c.currentRow * c.rowHeightLater;
        EXPECT_GE (top, view.getViewPositionY());
        EXPECT_LE (top + c.rowHeightLater, view.getViewPositionY() + view.getMaximumVisibleHeight())
            << "view from " << view.getViewPositionY() << ", " << view.getMaximumVisibleHeight() << " high";
    }
}

TEST_F (PatchList, GatheredRowsComeInTheShownOrder)
{
    EXPECT_EQ (list->getSortedMultiDragChildren().getNumChildren(), 0);

    // Flagged in the order 2, 0, so the result cannot simply follow the order of flagging.
    for (int row : { 2, 0 })
        list->itemTree.getChild (row).setProperty (Identifiers::multidragID, true, nullptr);
    // Only the stored order is changed and the rows stay A to Z, so gathering has to sort by
    // sortType itself to give Gamma before Alpha.
    list->sortType = 2;
    const auto gathered = list->getSortedMultiDragChildren();
    ASSERT_EQ (gathered.getNumChildren(), 2);
    EXPECT_EQ (gathered.getType(), Identifiers::multidragVT_ID);
    EXPECT_EQ (gathered.getChild (0)[Identifiers::ListDataID].toString(), "Gamma");
    EXPECT_EQ (gathered.getChild (1)[Identifiers::ListDataID].toString(), "Alpha");

    list->setAllMultiDragFalse();
    EXPECT_EQ (list->getSortedMultiDragChildren().getNumChildren(), 0);
}

TEST_F (PatchList, RenamingKeepsTheFileInItsFolder)
{
    juce::Array<std::pair<juce::String, juce::String>> renames;
    // Records the two paths in place of a real rename; the new path comes first.
    list->renamePatchCallback = [&] (juce::String newPath, juce::String oldPath) { renames.add ({ newPath, oldPath }); };
    list->selectRow (0, false, true); // "Alpha"

    juce::StringArray entries;
    std::function<void()> rename;
    for (juce::PopupMenu::MenuItemIterator it (list->popup.menu); it.next();)
    {
        entries.add (it.getItem().text);
        if (it.getItem().text == "Rename Patch")
            rename = it.getItem().action;
    }
    EXPECT_EQ (entries, juce::StringArray ("Delete Patch", "Show Patch File", "Rename Patch"));
    ASSERT_TRUE (rename);

    // A folder named like the preset must not move the file.
    const auto folder = home.folder().getChildFile ("Alpha");
    const auto oldPath = folder.getChildFile ("Alpha.xml").getFullPathName();
    // Changed after the menu was read but before its action runs, so the action has to use the
    // path the row holds at that moment.
    list->itemTree.getChild (0).setProperty (Identifiers::pathID, oldPath, nullptr);
    rename();
    auto* alert = dynamic_cast<kelvane::gui::AlertWithTextbox*> (alerts->getAlerts().getLast());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->title, "RENAME PATCH");
    // Replacing the name throughout the path would turn Alpha/Alpha.xml into
    // Alphabet/Alphabet.xml; only the file name may change.
    alert->textEditor.setText ("Alphabet");
    for (auto* button : alert->buttons)
        if (button->getButtonText() == "Confirm")
            button->triggerClick();
    // triggerClick only posts the click, so the rename callback runs once messages are pumped.
    test::pumpMessages();

    ASSERT_EQ (renames.size(), 1);
    EXPECT_EQ (renames[0].second, oldPath);
    EXPECT_EQ (renames[0].first, folder.getChildFile ("Alphabet.xml").getFullPathName());
}
} // namespace

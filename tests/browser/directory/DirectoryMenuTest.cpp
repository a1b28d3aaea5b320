// The directory menu inside the product frame: its folder rules, reset, the
// row menu, opening and closing (with or without a rescan), the offer to add a
// save folder, font size and the list surviving a new processor. Choosers,
// reveals and the trash go to recording desktop services.
#include "browser/directory/FrameWithDesktop.h"

#include "browser/directory/DirectoryMenu_ListRowComponent.h"
#include "processor/KestroTestAudioProcessor.h"

using namespace kelvane::zbr;

namespace
{
using DirectoryMenus = test::FrameWithDesktop;

// Each case refills the folder list, selects a row, runs one button's handler, answers the chooser
// if one is expected, then compares the paths and the number of alerts.
TEST_F (DirectoryMenus, FolderRules)
{
    enum Button { add, remove, edit };
    // A selected of -1 means no row, and a null chosen means that no chooser may open. The paths
    // are relative to the test's home folder.
    struct Case
    {
        const char* what;
        std::vector<const char*> before; // folders under the home; "-" an empty entry
        int selected;
        Button button;
        const char* chosen;
        std::vector<const char*> after;
        bool warned;
    };

    // Rows 0 and 1 have fixed roles, factory and user, so removing one empties it instead of
    // moving the others up; from row 2 on, the list shrinks. Adding a listed folder again is
    // ignored silently, but overlapping one, or editing a row to a listed folder, warns. EDIT
    // leaves the replaced row out of the overlap check: row 2 may go from x/y/e1 to x, but row 0
    // may not become x while row 2 holds x/e1.
    const std::vector<Case> cases {
        { "missing factory row, selected: add replaces it", { "p/gone", "p/usr" }, 0, add, "p/new", { "p/new", "p/usr" }, false },
        { "present factory row, selected: add appends", { "p/fac", "p/usr" }, 0, add, "p/new", { "p/fac", "p/usr", "p/new" }, false },
        { "remove row 0 leaves an empty factory row", { "p/fac", "p/usr" }, 0, remove, nullptr, { "-", "p/usr" }, false },
        { "remove row 1 leaves an empty user row", { "p/fac", "p/usr" }, 1, remove, nullptr, { "p/fac", "-" }, false },
        { "remove row 3 shortens the list", { "p/fac", "p/usr", "p/e1", "p/e2" }, 3, remove, nullptr, { "p/fac", "p/usr", "p/e1" }, false },
        { "a subfolder of the user folder", { "p/fac", "p/usr" }, -1, add, "p/usr/sub", { "p/fac", "p/usr" }, true },
        { "the user folder again", { "p/fac", "p/usr" }, -1, add, "p/usr", { "p/fac", "p/usr" }, false },
        { "the user folder in other letters", { "p/fac", "p/usr" }, -1, add, "p/USR", { "p/fac", "p/usr" }, false },
        { "a parent of the user folder", { "p/fac", "q/usr" }, -1, add, "q", { "p/fac", "q/usr" }, true },
        { "EDIT without a selection opens nothing", { "p/fac", "p/usr" }, -1, edit, nullptr, { "p/fac", "p/usr" }, false },
        { "EDIT replaces the selected row", { "p/fac", "p/usr", "p/e1" }, 2, edit, "p/e2", { "p/fac", "p/usr", "p/e2" }, false },
        { "EDIT to the folder around the row it replaces", { "p/fac", "p/usr", "x/y/e1" }, 2, edit, "x", { "p/fac", "p/usr", "x" }, false },
        { "EDIT to the folder around another row", { "p/fac", "p/usr", "x/e1" }, 0, edit, "x", { "p/fac", "p/usr", "x/e1" }, true },
        { "EDIT to a listed folder", { "p/fac", "p/usr", "p/e1" }, 2, edit, "p/usr", { "p/fac", "p/usr", "p/e1" }, true },
    };

    // Passing false to folder() gives the path without creating the folder, so building the
    // expected list does not change what is on disk.
    const auto toFiles = [this] (const std::vector<const char*>& names)
    {
        juce::StringArray list;
        for (const auto* name : names)
            list.add (juce::String (name) == "-" ? juce::String() : folder (name, false).getFullPathName());
        return list;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        store->directories.clear();
        // A name containing "gone" is listed but not created, which makes its row a missing one.
        for (const auto* name : c.before)
            store->directories.add (juce::String (name).contains ("gone") ? folder (name, false) : folder (name));
        // The store was changed behind the list's back, so the list must be updated before rows
        // are selected. Deselecting first keeps the previous case's selection out of this one.
        menu().directoryList.update();
        menu().directoryList.deselectAllRows();
        if (c.selected >= 0)
            menu().directoryList.selectRow (c.selected);
        EXPECT_EQ (menu().removeButton.isEnabled(), c.selected >= 0);
        EXPECT_EQ (menu().editButton.isEnabled(), c.selected >= 0);

        // Warnings are measured against this count, so alerts from earlier cases do not matter.
        const int alertsBefore = alertCount();
        auto& button = c.button == add ? (juce::Button&) menu().addButton
                                       : c.button == remove ? (juce::Button&) menu().removeButton : menu().editButton;
        // The handler is called directly and so runs even when the button is disabled. That is how
        // EDIT without a selection tests the handler's own check.
        button.onClick();

        if (c.chosen != nullptr)
        {
            // The chooser stays pending in the recording desktop until answerChoice() runs, so
            // exactly one must be waiting here. The chosen folder is created just before it is
            // handed over.
            ASSERT_EQ (desktop->choices.size(), 1u);
            EXPECT_TRUE (desktop->choices[0].folder);
            EXPECT_EQ (desktop->choices[0].initialLocation, desktop->getSpecialFolder (kelvane::gui::PlatformServices::Folder::userDesktop));
            desktop->answerChoice (folder (c.chosen));
        }
        // Covers both paths: an answered chooser is gone, and a case without a chosen folder never
        // opened one.
        EXPECT_TRUE (desktop->choices.empty());

        EXPECT_EQ (paths(), toFiles (c.after));
        EXPECT_EQ (alertCount(), alertsBefore + (c.warned ? 1 : 0));
        if (c.warned)
        {
            EXPECT_EQ (lastAlert()->title, "WARNING");
            EXPECT_EQ (lastAlert()->message, "This directory already exists in the list or as a subfolder in a existing "
                                             "directory\nCannot add it to the Directory list again.");
            // The warning must be closed and gone before the next case presses a button.
            press ("Close");
            waitForAlertsToGo();
        }

        for (int row = 0; row < store->directories.size(); ++row)
            EXPECT_EQ (menu().directoryList.isRowMissing (row), ! store->directories[row].isDirectory());
    }
}

TEST_F (DirectoryMenus, RowTextsNameEachRow)
{
    // The last folder is only a path, never created, so row 3 is missing while the other rows
    // exist.
    store->directories = { folder ("f"), folder ("u"), folder ("a"), folder ("b", false) };
    menu().directoryList.update();

    EXPECT_EQ (menu().directoryList.getRowText (0), "Factory Directory|  " + folder ("f").getFullPathName());
    EXPECT_EQ (menu().directoryList.getRowText (1), "User Directory|  " + folder ("u").getFullPathName());
    // Extra folders are numbered from 1 after the two fixed rows: row 3 is extra number 3 - 1 = 2.
    EXPECT_EQ (menu().directoryList.getRowText (3), "Extra Directory 2|  " + folder ("b", false).getFullPathName());
    EXPECT_TRUE (menu().directoryList.isRowMissing (3));
    EXPECT_FALSE (menu().directoryList.isRowMissing (2));

    // The menu-dots button sits on the selected row only.
    frame->patchLibrary.collectionMenuButton.onClick();
    // Two selections in turn show that the button moves: after row 2 is selected, row 1 must have
    // lost it.
    for (const int selected : { 1, 2 })
    {
        menu().directoryList.selectRow (selected);
        for (int row = 0; row < 4; ++row)
        {
            // A JUCE list box keeps components only for rows in view, so the result can be null,
            // and the menu had to be opened before this loop.
            auto* rowComponent = dynamic_cast<DirectoryMenu_ListRowComponent*> (menu().directoryList.getComponentForRowNumber (row));
            ASSERT_NE (rowComponent, nullptr) << row;
            EXPECT_EQ (rowComponent->menuButton.isVisible(), row == selected) << row;
        }
    }
}

TEST_F (DirectoryMenus, ResetAsksFirst)
{
    struct Case
    {
        const char* answer;
        std::vector<juce::File> before, after;
    };
    // Made once and used on both sides of the cases, since reset must leave everything from row 2
    // on as it was.
    const auto extra = folder ("e1");
    // "Yes" overwrites rows 0 and 1 with the default folders and keeps the rest. A list of one
    // folder grows to two, because both fixed rows are filled in. "No" changes nothing.
    const std::vector<Case> cases {
        { "No", { folder ("a"), folder ("b"), extra }, { folder ("a"), folder ("b"), extra } },
        { "Yes", { folder ("a"), folder ("b"), extra },
          { store->getFactoryPatchDirectory(), store->getUserPatchDirectory(), extra } },
        { "Yes", { folder ("a") }, { store->getFactoryPatchDirectory(), store->getUserPatchDirectory() } },
    };

    for (const auto& c : cases)
    {
        store->directories = juce::Array<juce::File> (c.before.data(), (int) c.before.size());
        menu().resetButton.onClick();
        // The question does not block: onClick() returns with the alert open, and the reset
        // happens only once press() answers it.
        ASSERT_NE (lastAlert(), nullptr);
        EXPECT_EQ (lastAlert()->title, "WARNING");
        EXPECT_EQ (lastAlert()->message, "This will reset the Factory and User Directory back to their default "
                                         "locations.\nDo you want to continue?");
        press (c.answer);
        waitForAlertsToGo();
        EXPECT_EQ (store->directories, juce::Array<juce::File> (c.after.data(), (int) c.after.size())) << c.answer;
    }
}

TEST_F (DirectoryMenus, RowMenuCountsNestedPresetsAndShowsTheFolder)
{
    const auto root = folder ("count");
    // create() also makes the parent folders. The files stay empty, so the count below goes by
    // their names and not by their contents: three .xml files at three depths count, notes.txt
    // does not.
    for (const auto* name : { "a.xml", "sub/b.xml", "sub/deeper/c.xml", "sub/notes.txt" })
        ASSERT_TRUE (root.getChildFile (name).create());
    store->directories.add (root);
    store->directories.add (folder ("count-missing", false));
    menu().directoryList.update();

    // Both folders were appended, so the existing one is second from the end and the missing one
    // last, however many rows came before.
    menu().directoryList.selectRow (store->directories.size() - 2);
    menu().directoryList.countSelectedFiles();
    ASSERT_NE (lastAlert(), nullptr);
    EXPECT_EQ (lastAlert()->title, "Compatible Files Found");
    EXPECT_EQ (lastAlert()->message, "3");
    press ("Close");
    waitForAlertsToGo();

    menu().directoryList.showSelectedFolder();
    ASSERT_EQ (desktop->revealed.size(), 1u);
    EXPECT_EQ (desktop->revealed[0], root);

    // A missing folder is not revealed.
    menu().directoryList.selectRow (store->directories.size() - 1);
    menu().directoryList.showSelectedFolder();
    // Still 1, the reveal of the first folder, because the desktop's record is not cleared in
    // between.
    EXPECT_EQ (desktop->revealed.size(), 1u);
}

TEST_F (DirectoryMenus, OpenAndCloseRescanOnlyWhenTheListChanged)
{
    const auto a = folder ("a"), b = folder ("b");
    // The cases address these two as rows 2 and 3, so the list must already hold two folders
    // before them.
    store->directories.addArray ({ a, b });

    struct Case
    {
        const char* what;
        std::function<void (juce::Array<juce::File>&)> change;
        bool rescans;
    };
    // Changes add up: the list is not restored between cases, so each is judged against the list
    // as it was when the menu opened. Letter case is ignored in that comparison and a folder added
    // and removed leaves no trace, but order counts, so a swap rescans.
    const std::vector<Case> cases {
        { "nothing", [] (auto&) {}, false },
        { "letter case only", [] (auto& list) { list.set (2, juce::File (list[2].getFullPathName().toUpperCase())); }, false },
        { "added then removed", [this] (auto& list) { list.add (folder ("c")); list.removeLast(); }, false },
        { "two extra folders swapped", [] (auto& list) { list.swap (2, 3); }, true },
        { "one folder more", [this] (auto& list) { list.add (folder ("d")); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        frame->patchLibrary.collectionMenuButton.onClick();
        EXPECT_TRUE (menu().isVisible());
        EXPECT_TRUE ((bool) frame->guiProps->getProperty (Identifiers::DirectoryMenuVisibleID));

        // The store's list is edited directly, past the menu's own buttons, so the menu can notice
        // the change only by comparing lists.
        c.change (store->directories);
        menu().closeButton.onClick();
        EXPECT_FALSE (menu().isVisible());
        EXPECT_FALSE ((bool) frame->guiProps->getProperty (Identifiers::DirectoryMenuVisibleID));
        // Must be read before waitForAlertsToGo(), which lets a rescan finish; the next case then
        // starts with none running.
        EXPECT_EQ (isRescanning(), c.rescans);
        waitForAlertsToGo();
    }
}

// Follows the menu's visible flag through both views: opening sets it, and only some ways of
// leaving clear it.
TEST_F (DirectoryMenus, OpenedFromTheSaveDialogueItLiesAboveIt)
{
    frame->showSaveMenu();
    frame->saveMenu.directoryButton.onClick();
    EXPECT_TRUE (menu().isVisible());
    EXPECT_TRUE (frame->saveMenu.isVisible());
    EXPECT_TRUE ((bool) frame->guiProps->getProperty (Identifiers::SaveMenuVisibleID));
    const auto& children = frame->getChildren();
    // JUCE paints children in order, so a higher index lies in front.
    EXPECT_GT (children.indexOf (&menu()), children.indexOf (&frame->saveMenu));

    // The save folder chosen here shows at once in the menu.
    menu().changeSavingDirectoryButton.onClick();
    ASSERT_EQ (desktop->choices.size(), 1u);
    EXPECT_EQ (desktop->choices[0].title, "Select a directory to save your patch...");
    desktop->answerChoice (folder ("saves"));
    EXPECT_EQ (menu().saveLocationLabel.getText(), "Save Location: " + folder ("saves").getFullPathName());

    // Back to the save view; switching views hides and restores the menu by its flag.
    menu().closeButton.onClick();
    EXPECT_FALSE (menu().isVisible());
    EXPECT_TRUE (frame->saveMenu.isVisible());
    frame->patchLibrary.collectionMenuButton.onClick();
    // The save view hides the menu but leaves its flag set, so showLoadMenu (false) brings it
    // back. showLoadMenu (true) hides it and clears the flag as well.
    frame->showSaveMenu();
    EXPECT_FALSE (menu().isVisible());
    frame->showLoadMenu (false);
    EXPECT_TRUE (menu().isVisible());
    frame->showLoadMenu (true);
    EXPECT_FALSE (menu().isVisible());
    EXPECT_FALSE ((bool) frame->guiProps->getProperty (Identifiers::DirectoryMenuVisibleID));
}

TEST_F (DirectoryMenus, ARescanFindsTheNewFolderAndRefillsTheCollections)
{
    const auto extra = folder ("extra");
    // The preset has to be on disk before the menu closes, because closing starts the rescan that
    // must find it.
    test::writePreset (extra.getChildFile ("Bell.xml"), metadata ("Bell", "Chimes"));

    frame->patchLibrary.collectionMenuButton.onClick();
    auto& collections = menu().importExportMenu.collectionList;
    // Taken after opening, since the collection list is filled when the menu is shown.
    const int before = collections.getNumRows();
    // Adds the folder without a chooser. Nothing is scanned yet; closing sees that the list
    // differs and starts the rescan.
    menu().addDirectory (extra);
    menu().closeButton.onClick();
    waitForAlertsToGo();

    EXPECT_EQ (collections.getNumRows(), before + 1);
    EXPECT_EQ (collections.getRowText (collections.getNumRows() - 1), "Chimes");
    EXPECT_TRUE (store->metadataLibrary->findNode (extra.getChildFile ("Bell.xml").getFullPathName()).isValid());
}

TEST_F (DirectoryMenus, SaveAsIntoAnOutsideFolderOffersToAddIt)
{
    const auto outside = folder ("elsewhere");
    // Runs a whole Save As with the given file as the chooser's answer. The ASSERT macros leave
    // only this lambda when they fail, not the test, so the checks after a call still run.
    const auto saveAs = [this] (const juce::File& file)
    {
        // Set anew for each save, so that one save's folder does not become the starting point of
        // the next.
        frame->setSaveLocation (store->getUserPatchDirectory().getFullPathName());
        auto tree = frame->getSaveTree();
        tree.setProperty (Identifiers::nameID, file.getFileNameWithoutExtension(), nullptr);
        tree.setProperty (Identifiers::collectionID, "Mine", nullptr);
        tree.setProperty (Identifiers::authorID, "Zoe", nullptr);
        tree.setProperty (Identifiers::instrumentID, "Lumetra FM", nullptr);
        frame->showSaveMenu();
        frame->doSaveAs();
        ASSERT_EQ (desktop->choices.size(), 1u);
        desktop->answerChoice (file);
        // The save goes on through the message loop after the answer, so messages must run before
        // the file is looked for.
        test::pumpMessages();
        ASSERT_TRUE (file.existsAsFile());
    };

    // Into a preset folder, or a folder inside one: no question.
    saveAs (store->getUserPatchDirectory().getChildFile ("sub/Inside.xml"));
    EXPECT_EQ (alertCount(), 0);

    // "No" has to come first: after "Yes" the folder is listed, and a further save into it would
    // raise no question.
    for (const auto* answer : { "No", "Yes" })
    {
        SCOPED_TRACE (answer);
        const bool yes = juce::String (answer) == "Yes";
        saveAs (outside.getChildFile ("Saved " + juce::String (answer) + ".xml"));
        ASSERT_NE (lastAlert(), nullptr);
        EXPECT_EQ (lastAlert()->title, "WARNING");
        EXPECT_EQ (lastAlert()->message, "Could not find the directory for your newly saved patch. Would you like to add "
                                         "this directory now?\n This process will rescan all patches.");
        press (answer);
        // The folder is listed and the rescan running as soon as the answer is given, so both are
        // checked before waiting.
        EXPECT_EQ (store->directories.contains (outside), yes);
        EXPECT_EQ (isRescanning(), yes);
        waitForAlertsToGo();
        EXPECT_FALSE (frame->saveMenu.isVisible());
        EXPECT_FALSE (menu().isVisible());
    }

    // The rescan found both presets of the folder it added.
    for (const auto* name : { "Saved No.xml", "Saved Yes.xml" })
        EXPECT_TRUE (store->metadataLibrary->findNode (outside.getChildFile (name).getFullPathName()).isValid()) << name;
}

TEST_F (DirectoryMenus, FontSizeAndTransformReachTheMenuLists)
{
    frame->setFontSize (1.5f);
    // Read after setFontSize(), because the row height depends on the font size; both lists use
    // rows twice as high.
    const int row = frame->lookAndFeel->getListRowHeight();
    EXPECT_EQ (menu().directoryList.getRowHeight(), 2 * row);
    EXPECT_EQ (menu().importExportMenu.collectionList.getRowHeight(), 2 * row);

    frame->setFontSize (1.2f);
    frame->transformChanged (juce::AffineTransform::scale (0.5f));
    // The popup has its own item height, and this checks that the frame passes its new scale on to
    // it.
    EXPECT_FLOAT_EQ (menu().directoryList.popup.itemHeight, 30.0f);
}

TEST_F (DirectoryMenus, StartsShownOnlyInTheAddCollectionView)
{
    struct Case
    {
        bool addCollection, save, shown;
    };
    // The save flag wins: with both flags set the menu starts hidden.
    for (const auto& c : { Case { true, false, true }, Case { true, true, false }, Case { false, false, false } })
    {
        // The old frame goes before the flags change, so it can neither react to them nor write
        // its own state over them. The new one picks them up in its constructor.
        frame.reset();
        store->guiState->setProperty (Identifiers::DirectoryMenuVisibleID, c.addCollection, nullptr);
        store->guiState->setProperty (Identifiers::SaveMenuVisibleID, c.save, nullptr);
        frame = std::make_unique<Lumetra_PatchBrowser> (*store);
        EXPECT_EQ (menu().isVisible(), c.shown) << c.addCollection << c.save;
        // The collection list is filled only when the menu is shown; a hidden menu starts with no
        // rows.
        EXPECT_EQ (menu().importExportMenu.collectionList.getNumRows(), c.shown ? 1 : 0);
    }

    // Above the library and the bar, below the logo.
    const auto& children = frame->getChildren();
    // Checked on the last frame of the loop, whose menu is hidden, so the stacking order does not
    // depend on visibility.
    EXPECT_GT (children.indexOf (&menu()), children.indexOf (&frame->bottomBar));
    EXPECT_LT (children.indexOf (&menu()), children.indexOf (&frame->logo));
}

// Needs no frame, so it uses a plain TEST with its own preset home, which is declared first and
// outlives both processors.
TEST (DirectoryMenuState, TheFolderListSurvivesANewProcessor)
{
    test::ScopedPresetHome home;
    home.factory().createDirectory();
    const auto extra = home.folder().getChildFile ("extra");
    extra.createDirectory();

    // Each call builds a separate processor with its own patch manager on the same factory folder,
    // so a folder list can pass from one to the next only through what was stored outside them.
    const auto makeProcessor = [&home]
    {
        KestroTestAudioProcessor::Options options;
        options.makePatchManager = lumetra::makePatchManager (home.factory());
        return std::make_unique<KestroTestAudioProcessor> (std::move (options));
    };

    {
        // The block ends the first processor's life before the second is made. Inside it the
        // processor is declared first, so the menu, which refers to its store, is destroyed before
        // it.
        auto processor = makeProcessor();
        auto& store = *processor->getPatchManager();
        std::shared_ptr<juce::ValueTree> gui = store.guiState;
        DirectoryMenu menu (store, store.directories, gui, store.metadataLibrary.get(), {}, {});
        menu.addDirectory (extra);
    }

    // The new processor gets no hint of the extra folder, so finding it in the list means it was
    // saved and read back.
    const auto processor = makeProcessor();
    EXPECT_TRUE (processor->getPatchManager()->directories.contains (extra));
}
} // namespace

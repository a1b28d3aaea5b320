// The collection import and export panel inside the product frame: exports
// (extension, selection, missing presets, failed and refused writes), every
// import report, the import report's rescan, delete and its confirmation, and
// the layout's reference sizes.
#include "browser/directory/FrameWithDesktop.h"

#include "presets/KV_GzipHandler.h"

#include <algorithm>

using namespace kelvane::zbr;

namespace
{
using Folder = kelvane::gui::PlatformServices::Folder;

// Opens the frame on three factory presets in two collections, Pads with Aria and Bolt, Keys with
// Cole. The helpers click rows of the panel's list and read or write collection files, while the
// recording desktop holds back a chooser until the test answers it.
class Collections : public test::FrameWithDesktop
{
public:
    Collections() : FrameWithDesktop ({ { "Aria", "Pads" }, { "Bolt", "Pads" }, { "Cole", "Keys" } })
    {
        // Calls the handler directly, so it has run before the test body starts; gtest builds a
        // new fixture for each test.
        frame->patchLibrary.collectionMenuButton.onClick();
    }

    ImportExportMenu& panel() { return menu().importExportMenu; }

    // Asks the recording services, the same object the library was given, so the tests look where
    // the panel's choosers start.
    juce::File desktopFolder() const { return desktop->getSpecialFolder (Folder::userDesktop); }

    /** Clicks the row of that collection, as the mouse would. */
    void clickCollection (const juce::String& name)
    {
        auto& list = panel().collectionList;
        for (int row = 0; row < list.getNumRows(); ++row)
            if (list.getRowText (row) == name)
            {
                // Selecting the row and reporting the click are separate steps, and the panel
                // depends on both: export needs a selected row, while delete still knows the
                // clicked collection after the selection is cleared.
                list.selectRow (row);
                const auto now = juce::Time::getCurrentTime();
                // A single click without a drag, at the list's origin. The row is passed to the
                // handler separately, so the position does not have to match it.
                const juce::MouseEvent click { juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                               juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                               &list, &list, now, {}, now, 1, false };
                list.listBoxItemClicked (row, click);
                return;
            }
        // FAIL() returns from this helper only; the calling test carries on with whatever was
        // selected before.
        FAIL() << "no row " << name;
    }

    juce::StringArray rows()
    {
        juce::StringArray names;
        for (int row = 0; row < panel().collectionList.getNumRows(); ++row)
            names.add (panel().collectionList.getRowText (row));
        return names;
    }

    /** The names of the presets a collection file holds, sorted. */
    static juce::String presetsIn (const juce::File& file)
    {
        juce::StringArray names;
        for (const auto& patch : KV_GzipHandler::getValueTreeFromFile (file))
            names.add (patch.getChildWithName ("metadata")["name"].toString());
        // Sorting makes the result independent of the order in the file, so Bolt followed by Aria
        // still reads "Aria,Bolt".
        names.sort (false);
        return names.joinIntoString (",");
    }

    // Builds a collection file by hand: a root with the collection's name and instrument, and one
    // patch child per preset. File name, collection name and instrument are separate arguments, so
    // a test can make just one of them unacceptable to the import.
    juce::File writeCollectionFile (const juce::String& fileName, const juce::String& name,
                                    const juce::String& instrument, std::vector<const char*> presets)
    {
        juce::ValueTree tree (MDL_Manager::FileID);
        tree.setProperty ("name", name, nullptr);
        tree.setProperty ("instrument", instrument, nullptr);
        for (const auto* preset : presets)
        {
            juce::ValueTree patch ("patch");
            juce::ValueTree meta ("metadata");
            // Gives the preset the file's own collection name, so that presets imported from a
            // file named "Fresh" belong to Fresh.
            for (const auto& [key, value] : metadata (preset, name.toStdString()))
                meta.setProperty (juce::Identifier (key), juce::String (value), nullptr);
            patch.appendChild (meta, nullptr);
            patch.appendChild (juce::ValueTree ("parameter_data").setProperty ("data", "AAAA", nullptr), nullptr);
            tree.appendChild (patch, nullptr);
        }
        const auto file = home.folder().getChildFile ("in").getChildFile (fileName);
        file.getParentDirectory().createDirectory();
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void.
        EXPECT_TRUE (KV_GzipHandler::writeValueTreeToFile (tree, file));
        return file;
    }
};

TEST_F (Collections, EachCollectionListedOnce)
{
    // Three presets give two rows, since Aria and Bolt share Pads. The comparison also fixes the
    // order, Pads before Keys.
    EXPECT_EQ (rows(), juce::StringArray ({ "Pads", "Keys" }));
}

// Runs the table through one frame, so the order of the cases counts: the one that deletes
// Bolt.xml comes after the one that expects both presets of Pads, and the cases after it write no
// file.
TEST_F (Collections, Export)
{
    struct Case
    {
        const char* what;
        const char* collection; // clicked in the list, or nullptr
        bool fromLibrary;
        // Called when the chooser is already open, so what it changes on disk happens between the
        // click on export and the writing of the file.
        std::function<juce::File (Collections&)> chosen; // nullptr: no chooser expected
        const char* written;                              // file expected under the desktop, or nullptr
        juce::StringArray presets;
        const char* error; // the "ERROR" message, or nullptr
    };

    const std::vector<Case> cases {
        { "a typed extension is replaced", "Pads", false,
          [] (Collections& t) { return t.desktopFolder().getChildFile ("Mine.txt"); }, "Mine.lmfmCol", { "Aria", "Bolt" }, nullptr },
        { "no row selected", nullptr, false, nullptr, nullptr, {}, "Please select a collection from the list." },
        { "from the library without a row", nullptr, true,
          [] (Collections& t) { return t.desktopFolder().getChildFile ("Keys.lmfmCol"); }, "Keys.lmfmCol", { "Cole" }, nullptr },
        { "a preset missing on disk is left out", "Pads", false,
          [] (Collections& t)
          {
              // Deleted after the list was filled, so the export meets a preset that the library
              // still knows but cannot find on disk.
              t.home.factory().getChildFile ("Bolt.xml").deleteFile();
              return t.desktopFolder().getChildFile ("Less");
          }, "Less.lmfmCol", { "Aria" }, nullptr },
        { "a folder that cannot be written", "Pads", false,
          [] (Collections& t)
          {
              // A file where the folder should be.
              const auto blocker = t.home.folder().getChildFile ("blocker");
              // A path below a regular file cannot be created, so the write fails whatever rights
              // the user running the test has.
              blocker.replaceWithText ("x");
              return blocker.getChildFile ("Out.lmfmCol");
          }, nullptr, {},
          "Could not write the collection file:\n{home}/blocker/Out.lmfmCol" },
        { "cancelled", "Pads", false, [] (Collections&) { return juce::File(); }, nullptr, {}, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts with an empty desktop, so that a single file found afterwards can only come from
        // this case.
        desktopFolder().deleteRecursively();
        desktopFolder().createDirectory();
        // Refilling the list drops the selection. The "no row selected" case relies on it, because
        // the case before it clicked Pads.
        panel().populateList();
        const int alertsBefore = alertCount();

        if (c.fromLibrary)
            frame->patchLibrary.collectionList.exportCollectionCallback ("Keys");
        else
        {
            if (c.collection != nullptr)
                clickCollection (c.collection);
            panel().exportButton.onClick();
        }

        // An answered choice leaves the recorded list, so the count is 1 again in the next case
        // rather than growing.
        ASSERT_EQ (desktop->choices.size(), c.chosen != nullptr ? 1u : 0u);
        if (c.chosen != nullptr)
        {
            const auto& choice = desktop->choices[0];
            EXPECT_TRUE (choice.forSaving);
            EXPECT_EQ (choice.title, "Export your collection: " + juce::String (c.fromLibrary ? "Keys" : c.collection));
            // The suggested name has no extension: for Pads the chooser starts at "Pads" on the
            // desktop, and the export adds the extension afterwards.
            EXPECT_EQ (choice.initialLocation, desktopFolder().getChildFile (c.fromLibrary ? "Keys" : c.collection));
            desktop->answerChoice (c.chosen (*this));
        }

        const auto files = desktopFolder().findChildFiles (juce::File::findFiles, false);
        if (c.written != nullptr)
        {
            ASSERT_EQ (files.size(), 1);
            EXPECT_EQ (files[0].getFileName(), c.written);
            EXPECT_EQ (presetsIn (files[0]), c.presets.joinIntoString (","));
            // The name stored in the file follows the chosen file name, not the collection: Pads
            // saved as Mine.txt is written to Mine.lmfmCol and carries the name "Mine".
            EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (files[0])["name"].toString(),
                       files[0].getFileNameWithoutExtension());
        }
        else
        {
            EXPECT_TRUE (files.isEmpty());
        }

        // A cancelled chooser and a successful export both stay silent; only the cases with an
        // error text add an alert.
        EXPECT_EQ (alertCount(), alertsBefore + (c.error != nullptr ? 1 : 0));
        if (c.error != nullptr && lastAlert() != nullptr)
        {
            EXPECT_EQ (lastAlert()->title, "ERROR");
            // The home folder's path is not known to the table, so "{home}" stands in for it and
            // is filled in here.
            EXPECT_EQ (lastAlert()->message, juce::String (c.error).replace ("{home}", home.folder().getFullPathName()));
            press ("Close");
            waitForAlertsToGo();
        }
    }
}

TEST_F (Collections, ExportNeverReplacesAFileTheChooserDidNotWarnAbout)
{
    desktopFolder().createDirectory();
    const auto existing = desktopFolder().getChildFile ("Mine.lmfmCol");
    ASSERT_TRUE (existing.replaceWithText ("someone else's"));

    clickCollection ("Pads");
    panel().exportButton.onClick();
    // Mine.txt becomes Mine.lmfmCol, a name the chooser never saw, so the user was not asked about
    // replacing it and the export has to refuse.
    desktop->answerChoice (desktopFolder().getChildFile ("Mine.txt"));
    ASSERT_NE (lastAlert(), nullptr);
    EXPECT_EQ (lastAlert()->title, "ERROR");
    EXPECT_EQ (lastAlert()->message, "A file with that name already exists.");
    EXPECT_EQ (existing.loadFileAsString(), "someone else's");
    press ("Close");
    waitForAlertsToGo();

    // Chosen under its own name, the chooser asked already: it is replaced.
    panel().exportButton.onClick();
    // Pads is still selected from the click before the refusal, so this second export needs no new
    // click.
    desktop->answerChoice (existing);
    EXPECT_EQ (presetsIn (existing), "Aria,Bolt");
    EXPECT_EQ (alertCount(), 0);
}

// Imports one file per case and compares the alert with the report for the expected flag. The
// cases share one store, and the last one repairs what the one before it broke.
TEST_F (Collections, ImportReportsEveryResult)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (Collections&)> file;
        MDL_Manager::ErrorFlag expected;
        int imported;
    };

    const std::vector<Case> cases {
        { "not a collection file", [] (Collections& t)
          {
              const auto f = t.home.folder().getChildFile ("in/plain.lmfmCol");
              // create() also makes the missing parent folder "in", which replaceWithText() would
              // not do.
              f.create();
              f.replaceWithText ("<patch/>");
              return f;
          }, MDL_Manager::unreadableFile, 0 },
        { "another instrument", [] (Collections& t) { return t.writeCollectionFile ("a.lmfmCol", "Fresh", "Other Synth", { "New" }); },
          MDL_Manager::wrongInstrument, 0 },
        { "an existing collection", [] (Collections& t) { return t.writeCollectionFile ("b.lmfmCol", "Pads", "Lumetra FM", { "New" }); },
          MDL_Manager::collectionExists, 0 },
        { "no user folder", [] (Collections& t)
          {
              // Entry 1 of the directories is the user folder; an empty file there leaves the
              // import nowhere to write.
              t.store->directories.set (1, juce::File());
              return t.writeCollectionFile ("c.lmfmCol", "Fresh", "Lumetra FM", { "New" });
          }, MDL_Manager::noUserDirectory, 0 },
        { "success", [] (Collections& t)
          {
              // Puts back the user folder that the previous case emptied. Without it this import
              // would end in noUserDirectory as well.
              t.store->directories.set (1, t.store->getUserPatchDirectory());
              return t.writeCollectionFile ("d.lmfmCol", "Fresh", "Lumetra FM", { "New", "Newer" });
          }, MDL_Manager::noError, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Has to run before the import starts, since some cases also change the store's
        // directories here.
        const auto file = c.file (*this);
        panel().importButton.onClick();
        ASSERT_EQ (desktop->choices.size(), 1u);
        EXPECT_EQ (desktop->choices[0].title, "Import a collection");
        EXPECT_EQ (desktop->choices[0].patterns, "*.lmfmCol");
        EXPECT_EQ (desktop->choices[0].initialLocation, desktopFolder());
        EXPECT_FALSE (desktop->choices[0].forSaving);
        desktop->answerChoice (file);

        // The progress alert is expected as soon as the choice is answered, before the message
        // loop runs again.
        ASSERT_FALSE (frame->getAlertManager().getAlerts().isEmpty());
        EXPECT_EQ (frame->getAlertManager().getAlerts().getLast()->title, "IMPORTING...");
        // lastAlert() stays null while the progress alert is the newest, because that one is not
        // an AlertWithButtons; the wait therefore ends at the report.
        ASSERT_TRUE (test::pumpUntil ([this] { return lastAlert() != nullptr; }));

        // The expected text comes from the same function that words the reports, so this checks
        // that the right result and counts reach the alert, not the wording.
        const auto report = MDL_Manager::describeImport (c.expected, c.imported, 0, 0,
                                                         KV_GzipHandler::getValueTreeFromFile (file), file);
        EXPECT_EQ (lastAlert()->title, report.title);
        EXPECT_EQ (lastAlert()->message, report.message);
        ASSERT_EQ (lastAlert()->buttons.size(), 1);
        EXPECT_EQ (lastAlert()->buttons[0]->getButtonText(), "Close");
        EXPECT_EQ (panel().importResult, 0 + (int) c.expected);

        press ("Close");
        // Only the success report rescans, which lists the new collection.
        EXPECT_EQ (isRescanning(), c.expected == MDL_Manager::noError);
        waitForAlertsToGo();
    }

    // The test does not refill the list itself, so Fresh can only be listed through the rescan
    // that followed the success report.
    EXPECT_TRUE (rows().contains ("Fresh"));
    EXPECT_TRUE (store->getUserPatchDirectory().getChildFile ("Newer.xml").existsAsFile());

    // A result the library never gives keeps a message of its own.
    panel().importResult = ImportExportMenu::unexpectedImportFailure;
    // Goes straight to the last step of an import, with the result set by hand and no chooser or
    // file involved.
    panel().finishImport();
    ASSERT_NE (lastAlert(), nullptr);
    EXPECT_EQ (lastAlert()->title, "ERROR");
    EXPECT_EQ (lastAlert()->message,
               "There was a problem importing the file.\nPlease try again and contact support if the problem persists.");
}

TEST_F (Collections, DeleteActsOnTheLastClickedCollectionAndKeepsFactoryPresets)
{
    // One preset of Pads is the user's; Aria and Bolt, and all of Keys, are factory presets.
    const auto dawn = test::writePreset (store->getUserPatchDirectory().getChildFile ("Dawn.xml"), metadata ("Dawn", "Pads"));
    // Dawn.xml was written after the store was built, so the library has to scan again before the
    // refilled list and the delete can take it into account.
    store->metadataLibrary->rescanFromPatchFiles (nullptr, store->scanWorkList, store->legacyPatchTest);
    panel().populateList();

    clickCollection ("Pads");
    // A press on the list itself rather than on a row clears the selection. Delete must still act
    // on Pads, the collection clicked last.
    panel().collectionList.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                                        juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                        &panel().collectionList, &panel().collectionList, juce::Time::getCurrentTime(),
                                        {}, juce::Time::getCurrentTime(), 1, false });
    EXPECT_EQ (panel().collectionList.getNumSelectedRows(), 0);

    // Cancel comes first: it must move nothing and leave Pads as the target, so that the second
    // round shows the same warning.
    for (const auto* answer : { "Cancel", "Delete" })
    {
        SCOPED_TRACE (answer);
        panel().deleteButton.onClick();
        ASSERT_NE (lastAlert(), nullptr);
        EXPECT_EQ (lastAlert()->title, "WARNING");
        EXPECT_EQ (lastAlert()->message, "Move the collection 'Pads' to the trash?\n"
                                         "Its factory patches are kept; only your own patches of it go.\n"
                                         "This action cannot be undone.");
        press (answer);

        // What was kept is said afterwards, as the collection list's Delete says it.
        if (juce::String (answer) == "Delete")
        {
            // The confirmation has both Cancel and Delete, the notice a single button, so the
            // count keeps the wait from stopping at a confirmation that is still on its way out.
            ASSERT_TRUE (test::pumpUntil ([this] { return lastAlert() != nullptr && lastAlert()->buttons.size() == 1; }));
            EXPECT_EQ (lastAlert()->title, "WARNING");
            // The two kept patches are Aria and Bolt; Dawn is the user's and is not counted.
            EXPECT_EQ (lastAlert()->message, "The factory patches of the collection 'Pads' are kept: 2 factory patches stay in place.");
            press ("Close");
        }

        waitForAlertsToGo();
    }

    // One entry after both rounds: Cancel added nothing, and Delete took Dawn but neither of the
    // factory presets.
    EXPECT_EQ (desktop->trashed, std::vector<juce::File> { dawn });
    for (const auto* name : { "Aria.xml", "Bolt.xml", "Cole.xml" })
        EXPECT_TRUE (home.factory().getChildFile (name).existsAsFile()) << name;
    EXPECT_EQ (rows(), juce::StringArray ({ "Pads", "Keys" })) << "the factory presets are still listed";

    // Nothing selected since the list was refilled: Delete asks nothing.
    panel().deleteButton.onClick();
    EXPECT_EQ (alertCount(), 0);

    // A collection of factory presets only: nothing to delete, and the notice says so.
    clickCollection ("Keys");
    panel().deleteButton.onClick();
    ASSERT_NE (lastAlert(), nullptr);
    EXPECT_EQ (lastAlert()->message, "The collection 'Keys' holds factory patches only.\n"
                                     "Factory patches are kept: nothing is moved to the trash.");
    ASSERT_EQ (lastAlert()->buttons.size(), 1);
    press ("Close");
    waitForAlertsToGo();
    // Still just Dawn from before, so the attempt on Keys moved nothing.
    EXPECT_EQ (desktop->trashed.size(), 1u);
    EXPECT_TRUE (home.factory().getChildFile ("Cole.xml").existsAsFile());
}

TEST_F (Collections, LayoutWaitsForARealSize)
{
    // The frame's menu is laid out at the frame's size already; a fresh menu is not.
    struct Case
    {
        int firstWidth, firstHeight;
    };
    // Covers a menu with no size at all and one with only a width or only a height. None of these
    // may fix the proportions; the layout at 1000 by 500 must come out the same after each.
    for (const auto& c : { Case { 0, 0 }, Case { 1000, 0 }, Case { 0, 500 } })
    {
        DirectoryMenu fresh (*store, store->directories, frame->guiProps, store->metadataLibrary.get(), {}, {});
        fresh.setSize (c.firstWidth, c.firstHeight);
        fresh.importExportMenu.resized(); // a layout at this size even where JUCE saw no change
        fresh.setSize (1000, 500);

        auto& ie = fresh.importExportMenu;
        // The panel takes the right 300 of 1000, beside the 700 of the directory side. Down its
        // height of 500, the header's 50, the list's 400 and the footer's 50 fill it exactly.
        EXPECT_EQ (ie.getBounds(), juce::Rectangle<int> (700, 0, 300, 500));
        EXPECT_EQ (ie.titleHeader.getBounds(), juce::Rectangle<int> (0, 0, 300, 50));
        EXPECT_EQ (ie.footerHeader.getBounds(), juce::Rectangle<int> (0, 450, 300, 50));
        EXPECT_EQ (ie.collectionList.getBounds(), juce::Rectangle<int> (0, 50, 300, 400));
        // Three buttons of 60 with four gaps of 30 fill the width of 300. They are centred in the
        // footer: (50 - 36) / 2 = 7, and 450 + 7 = 457.
        EXPECT_EQ (ie.exportButton.getBounds(), juce::Rectangle<int> (30, 457, 60, 36));
        EXPECT_EQ (ie.importButton.getBounds(), juce::Rectangle<int> (120, 457, 60, 36));
        EXPECT_EQ (ie.deleteButton.getBounds(), juce::Rectangle<int> (210, 457, 60, 36));

        // Later sizes keep the first real proportions.
        fresh.setSize (2000, 1000);
        // The footer keeps its height of 50 although the menu is twice as tall, so the button sits
        // at 957 with its size and left edge unchanged. A footer of a tenth of the new height
        // would be 100.
        EXPECT_EQ (ie.exportButton.getBounds(), juce::Rectangle<int> (30, 1000 - 50 + 7, 60, 36));
    }
}

// Checks a menu whose first size is already a real one. At a height of 400 the header and footer
// are 40 each, where a height of 500 gives 50, so they follow the first height.
TEST_F (Collections, DirectoryMenuLayout)
{
    DirectoryMenu fresh (*store, store->directories, frame->guiProps, store->metadataLibrary.get(), {}, {});
    fresh.setSize (1000, 400);
    // The table points into fresh, which therefore has to outlive it. The vertical positions
    // follow from centring: (40 - 20) / 2 = 10 in the header, and 360 + (40 - 16) / 2 = 372 in the
    // footer.
    const std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> expected {
        { &fresh.border, { 0, 0, 700, 400 } },           { &fresh.titleHeader, { 0, 0, 700, 40 } },
        { &fresh.closeButton, { 10, 10, 50, 20 } },      { &fresh.addButton, { 150, 10, 50, 20 } },
        { &fresh.removeButton, { 200, 10, 50, 20 } },    { &fresh.resetButton, { 450, 10, 50, 20 } },
        { &fresh.editButton, { 525, 10, 50, 20 } },      { &fresh.directoryList, { 0, 40, 700, 320 } },
        { &fresh.footerHeader, { 0, 360, 700, 40 } },    { &fresh.changeSavingDirectoryButton, { 10, 372, 50, 16 } },
        { &fresh.saveLocationLabel, { 60, 360, 640, 40 } }, { &fresh.importExportMenu, { 700, 0, 300, 400 } },
    };
    // EXPECT lets the loop go on after a mismatch, and the name and ID tell which component was
    // off.
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << " " << component->getComponentID();

    EXPECT_EQ (fresh.saveLocationLabel.getText(), "Save Location: " + store->getUserPatchDirectory().getFullPathName());
}
} // namespace

// The factory folder is read-only to every browser action, on single presets
// and on collections; its presets' hearts and ranks live on the user's side; a
// rename cut short by the editor's closing still reaches the cache; another
// instance's saves reach the lists when the browser is shown.
#include "BrowserTestSupport.h"

#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"
#include "presets/PresetFile.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <thread>

using namespace kelvane::zbr;

namespace
{
// Drives the browser's menus, buttons and callbacks against a factory folder and a user folder,
// and checks that the factory files stay as they were while the user's own presets change. Most
// tests act through the lists, let messages or jobs run, and then compare up to four views of a
// preset: its file, its library node, its list row and its entry in the cache file. Alerts are
// compared as text, so what the user is told counts as much as what happens. Hearts and ranks of
// factory presets are followed through rescans and restarts. This helper gives the collection as
// the file on disk has it, or a marker when it cannot be read.
juce::String collectionWritten (const juce::File& file)
{
    const auto xml = lumetra::PresetFile::readXml (file);
    const auto* metadata = xml != nullptr ? xml->getChildByName ("metadata") : nullptr;
    return metadata != nullptr ? metadata->getStringAttribute ("collection") : "(unreadable)";
}

// Every test starts with an open browser over two factory presets and two of the user's. They
// share the "Factory" collection across both folders, so an action on that collection meets both
// kinds.
class FactoryFolder : public ::testing::Test, public test::FrameFixture
{
protected:
    FactoryFolder()
    {
        // The order matters: presets added before usePresetsOfTheUser() go to the factory folder,
        // those after it to the user's. Own is therefore a user file although its collection is
        // called "Factory".
        factoryAria = addPreset ("Aria", "Factory");
        factoryBolt = addPreset ("Bolt", "Factory");
        usePresetsOfTheUser();
        own = addPreset ("Own", "Factory");
        dawn = addPreset ("Dawn", "Pads");
        // Opened last, so that the library finds all four presets when it starts.
        open();
    }

    void selectCollection (const juce::String& name)
    {
        auto& list = frame->patchLibrary.collectionList;
        list.selectRow (list.itemTree.indexOf (list.itemTree.getChildWithProperty (Identifiers::ListDataID, name)));
    }

    /** Runs the collection list's popup entry of that text. */
    void chooseFromCollectionMenu (const juce::String& text)
    {
        // Only entries directly in this menu are visited, not those of submenus. A text that
        // matches nothing runs nothing, so a mistyped one shows up only in the checks that follow.
        for (juce::PopupMenu::MenuItemIterator it (frame->patchLibrary.collectionList.popup.menu); it.next();)
            if (it.getItem().text == text && it.getItem().action)
                it.getItem().action();
        // Lets work that the action posted to the message thread finish before the caller looks at
        // the result.
        test::pumpMessages();
    }

    /** Every entry under the folder (hidden ones too: a temporary left behind
        counts) with its mode and content: what a checksum of the folder sees. */
    static juce::StringPairArray snapshot (const juce::File& folder)
    {
        juce::StringPairArray entries;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        {
            // Zeroed first, so a failing lstat gives mode 0 and not leftover memory. lstat
            // describes a link itself instead of its target, and its mode holds the file type as
            // well as the permissions.
            struct stat info {};
            ::lstat (entry.getFile().getFullPathName().toRawUTF8(), &info);
            entries.set (entry.getFile().getFullPathName(),
                         juce::String::toHexString ((int) info.st_mode) + " "
                             + (entry.isDirectory() ? juce::String ("(folder)") : entry.getFile().loadFileAsString()));
        }
        return entries;
    }

    // Looks in the rows shown now, not in the library: a preset outside the selected collection
    // gives an invalid tree. Setting a property on the result stands for the user's click on that
    // row.
    juce::ValueTree itemOf (const juce::File& file) const
    {
        return frame->patchLibrary.patchList.itemTree.getChildWithProperty (Identifiers::pathID, file.getFullPathName());
    }

    void selectPatchRow (const juce::File& file)
    {
        auto& list = frame->patchLibrary.patchList;
        list.selectRow (list.itemTree.indexOf (itemOf (file)));
        // The selection has to reach the rest of the browser before a menu entry acts on it.
        test::pumpMessages();
    }

    /** Runs the patch list's popup entry of that text on the selected row. */
    void chooseFromPatchMenu (const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (frame->patchLibrary.patchList.popup.menu); it.next();)
            if (it.getItem().text == text && it.getItem().action)
                it.getItem().action();
        test::pumpMessages();
    }

    /** Closes every alert, whichever button it offers for that. */
    void closeAlerts()
    {
        // Each press closes one alert, and the loop ends when neither button is found. "Cancel" is
        // needed for the quick-save question, which has no "Close".
        while (press ("Close") || press ("Cancel"))
        {
        }
    }

    // Builds the text in the form alertTexts() gives: kind, message and buttons, separated by
    // bars. For Aria and "deleted" it begins "WARNING|The factory patch 'Aria' cannot be deleted"
    // and ends with the file's path and "|Close".
    static juce::String keptNotice (const juce::String& name, const juce::File& file, const juce::String& action)
    {
        return "WARNING|The factory patch '" + name + "' cannot be " + action + ": factory patches are kept as they are.\n"
               + file.getFullPathName() + "|Close";
    }

    juce::String cachedCollectionOf (const juce::File& file) const
    {
        // Read from disk each time, so it shows what a later start would find and not what the
        // running library holds. A preset missing from the cache gives an empty string.
        return KV_GzipHandler::getValueTreeFromFile (library().cacheFile)
            .getChildWithProperty (Identifiers::pathID, file.getFullPathName())[Identifiers::collectionID].toString();
    }

    juce::File factoryAria, factoryBolt, own, dawn;
};
} // namespace

TEST_F (FactoryFolder, DeletingACollectionFromTheListKeepsFactoryPresetsAndSaysSo)
{
    const auto ariaBefore = factoryAria.loadFileAsString();
    selectCollection ("Factory");

    chooseFromCollectionMenu ("Delete");

    // The collection holds three presets, but only the user's one may go to the trash; the other
    // two are the "2 factory patches" of the alert.
    EXPECT_EQ (desktop->trashed, std::vector<juce::File> { own });
    EXPECT_EQ (factoryAria.loadFileAsString(), ariaBefore);
    EXPECT_TRUE (factoryBolt.existsAsFile());
    EXPECT_EQ (alertTexts(), juce::StringArray ("WARNING|The factory patches of the collection 'Factory' are kept: "
                                                "2 factory patches stay in place.|Close"));
    EXPECT_TRUE (library().findNode (factoryAria.getFullPathName()).isValid());
    EXPECT_FALSE (library().findNode (own.getFullPathName()).isValid());

    // A collection of the user's only goes without a word.
    ASSERT_TRUE (press ("Close"));
    selectCollection ("Pads");
    chooseFromCollectionMenu ("Delete");
    // The list of trashed files is not cleared in between, so Own from the first delete is still
    // in front.
    EXPECT_EQ (desktop->trashed, (std::vector<juce::File> { own, dawn }));
    EXPECT_TRUE (alertTexts().isEmpty());
}

TEST_F (FactoryFolder, RenamingACollectionLeavesItsFactoryPresetsAsTheyAre)
{
    const auto ariaBefore = factoryAria.loadFileAsString();

    // The new name comes first, then the old one. The files are rewritten by a job, so nothing can
    // be checked before waitForJobs().
    frame->patchLibrary.collectionList.renameCollectionCallback ("Mine", "Factory");
    ASSERT_TRUE (waitForJobs());

    EXPECT_EQ (collectionWritten (own), "Mine");
    EXPECT_EQ (cachedCollectionOf (own), "Mine");
    EXPECT_EQ (factoryAria.loadFileAsString(), ariaBefore);
    EXPECT_EQ (library().findNode (factoryBolt.getFullPathName())[Identifiers::collectionID].toString(), "Factory");
    EXPECT_EQ (alertTexts(), juce::StringArray ("WARNING|The factory patches of the collection 'Factory' are kept under "
                                                "their collection: only your own patches were renamed.|Close"));
}

TEST_F (FactoryFolder, ARenameCutShortByTheEditorClosingStillReachesTheCache)
{
    frame->patchLibrary.collectionList.renameCollectionCallback ("Night", "Pads");

    // The worker rewrites the file; the message thread is not run meanwhile, so
    // the alert's finish cannot have come before the editor closes.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) (20000 * test::waitScale);
    // Polls the file and only yields. Pumping messages here would let the alert finish normally,
    // and the early close would no longer be what is tested.
    while (collectionWritten (dawn) != "Night" && juce::Time::getMillisecondCounter() < end)
        std::this_thread::yield();
    ASSERT_EQ (collectionWritten (dawn), "Night");
    // Proves the gap the test needs: the file has the new name while the cache still has the old
    // one.
    EXPECT_EQ (cachedCollectionOf (dawn), "Pads");

    // The editor closes: the alert and its worker go with the frame.
    frame = nullptr;
    // The library outlives the frame, so what the closing leaves to the message thread can still
    // run and reach the cache.
    test::pumpMessages();

    EXPECT_EQ (cachedCollectionOf (dawn), "Night") << "the cache says what the file says";
    EXPECT_EQ (library().findNode (dawn.getFullPathName())[Identifiers::collectionID].toString(), collectionWritten (dawn));
}

TEST_F (FactoryFolder, AnotherInstancesSaveReachesTheListsWhenTheBrowserIsShown)
{
    // A second instance (another plug-in in the same session) saves a preset.
    {
        test::TreeStateHost otherHost;
        // Uses the same properties file and factory folder as the first instance, so the two meet
        // only through what is on disk. The block ends its life before the lists are looked at.
        Lumetra_PatchManager other (otherHost.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        auto metadata = PatchManager::createTemplateMetadata();
        metadata.setProperty (Identifiers::nameID, "Zed", nullptr);
        metadata.setProperty (Identifiers::collectionID, "Pads", nullptr);
        ASSERT_TRUE (other.savePatch (metadata, other.getUserPatchDirectory().getFullPathName(), false));
        // Writes the second instance's library out, next to the preset file that savePatch has
        // made.
        ASSERT_TRUE (other.metadataLibrary->writeToFile());
    }

    const auto zed = Paths::getUserPresetsFolder().getChildFile ("Zed.xml").getFullPathName();
    const auto listed = [this, &zed]
    {
        return frame->patchLibrary.patchList.itemTree.getChildWithProperty (Identifiers::pathID, zed).isValid();
    };
    // Nothing has told this browser yet. Without this check the test would also pass if the row
    // had been there before the browser was shown again.
    EXPECT_FALSE (listed());

    // Hidden first, because making a visible component visible again changes nothing and would set
    // nothing off.
    frame->setVisible (false);
    frame->setVisible (true);

    EXPECT_TRUE (library().findNode (zed).isValid());
    EXPECT_TRUE (listed());
    EXPECT_TRUE (alertTexts().isEmpty());
}

TEST_F (FactoryFolder, ImportedPresetsThatCouldNotBeWrittenAreNamed)
{
    // Set by hand in place of a real failed import; importFinished has to pick it up from the
    // library.
    library().failedWrites = { own.getSiblingFile ("Lost.xml") };

    // The counts are imported, invalid and duplicate, as the first alert repeats them: 1, 1 and 0.
    frame->directoryMenu.importExportMenu.importFinished (1, 1, 0);

    // Two alerts in this order: the result of the import, then the files that were lost.
    juce::StringArray expected;
    expected.add ("SUCCESS|Imported 1 patch.\n1 invalid patches found.\n0 duplicate patches found.\nInvalid and Duplicate "
                  "patches have not been imported.|Close");
    expected.add ("ERROR|These imported patch files could not be written:\n" + own.getSiblingFile ("Lost.xml").getFullPathName()
                  + "|Close");
    EXPECT_EQ (alertTexts(), expected);
}

TEST_F (FactoryFolder, EveryBrowserActionLeavesTheFactoryFolderAsItWas)
{
    // Makes a preset the loaded one, as if the user had opened it: its path and metadata in the
    // store, and its name and collection in the save view's fields. The save actions below read
    // these.
    const auto makeCurrent = [this] (const juce::File& file, const juce::String& name)
    {
        store->currentPatchPath = file.getFullPathName();
        store->currentPatch = juce::ValueTree ("patch");
        store->currentPatch.appendChild (juce::ValueTree ("metadata").setProperty ("name", name, nullptr), nullptr);
        auto dialogue = frame->getSaveTree();
        dialogue.setProperty (Identifiers::nameID, name, nullptr);
        dialogue.setProperty (Identifiers::collectionID, "Factory", nullptr);
    };

    // One browser action with the alerts it must raise. An empty list means that it must stay
    // silent.
    struct Case
    {
        const char* what;
        std::function<void()> act;
        juce::StringArray alerts;
        // Optional: rows without a check of their own leave this empty, and the loop tests for
        // that before calling it.
        std::function<void()> check = {};
    };
    // The rows run in order on one browser, so later ones see what earlier ones did. Deleting the
    // collection takes Own away, which is why the save-as row that needs Own comes before it.
    const Case cases[] {
        { "Delete Patch", [&] { selectPatchRow (factoryAria); chooseFromPatchMenu ("Delete Patch"); },
          juce::StringArray (keptNotice ("Aria", factoryAria, "deleted")),
          [&] { EXPECT_TRUE (library().findNode (factoryAria.getFullPathName()).isValid()); } },
        { "Rename Patch, before a name is asked for", [&] { selectPatchRow (factoryAria); chooseFromPatchMenu ("Rename Patch"); },
          juce::StringArray (keptNotice ("Aria", factoryAria, "renamed")) },
        { "a rename asked for all the same",
          [&] { frame->patchLibrary.patchList.renamePatchCallback (factoryAria.getSiblingFile ("Solo.xml").getFullPathName(),
                                                                   factoryAria.getFullPathName()); },
          juce::StringArray (keptNotice ("Aria", factoryAria, "renamed")),
          [&] { EXPECT_FALSE (library().findNode (factoryAria.getSiblingFile ("Solo.xml").getFullPathName()).isValid()); } },
        { "a heart", [&] { itemOf (factoryAria).setProperty (Identifiers::favID, true, nullptr); test::pumpMessages(); }, {},
          [&] { EXPECT_TRUE ((bool) library().findNode (factoryAria.getFullPathName())[Identifiers::favID]); } },
        { "an alpha rank", [&] { itemOf (factoryBolt).setProperty (Identifiers::alphaID, 7, nullptr); test::pumpMessages(); }, {},
          [&] { EXPECT_EQ ((int) library().findNode (factoryBolt.getFullPathName())[Identifiers::alphaID], 7); } },
        { "quick save",
          [&] { makeCurrent (factoryAria, "Aria"); frame->doQuickSave(); test::pumpMessages(); },
          juce::StringArray ("WARNING|The factory patch 'Aria' cannot be replaced: factory patches are kept as they are.\n"
                             "Save your changes as a new patch of your own instead?|Save As,Cancel"),
          [&]
          {
              // The offer opens the save view, where the preset gets a name of its own.
              ASSERT_TRUE (press ("Save As"));
              EXPECT_TRUE ((bool) (*frame->getGUIProperties())[Identifiers::SaveMenuVisibleID]);
              // The save view alone opens: no file chooser may have been asked for yet.
              EXPECT_TRUE (desktop->choices.empty());
          } },
        { "save-as into the factory folder",
          [&]
          {
              // The loaded preset is the user's own, so the refusal can only come from the folder
              // chosen for saving.
              makeCurrent (own, "Own");
              frame->setSaveLocation (home.factory().getFullPathName());
              frame->getSaveTree().setProperty (Identifiers::nameID, "New", nullptr);
              frame->doSaveAs();
              desktop->answerChoice (home.factory().getChildFile ("New.xml"));
              test::pumpMessages();
          },
          juce::StringArray ("WARNING|The factory folder is kept as it is: no patch is saved there.\n" + home.factory().getFullPathName()
                             + "\nPlease choose another folder.|Close") },
        { "deleting the collection", [&] { selectCollection ("Factory"); chooseFromCollectionMenu ("Delete"); },
          juce::StringArray ("WARNING|The factory patches of the collection 'Factory' are kept: 2 factory patches stay in place.|Close") },
        { "renaming the collection",
          [&] { frame->patchLibrary.collectionList.renameCollectionCallback ("Mine", "Factory"); ASSERT_TRUE (waitForJobs()); },
          juce::StringArray ("WARNING|The factory patches of the collection 'Factory' are kept under their collection: only your "
                             "own patches were renamed.|Close") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken anew for each row, so a difference points at the action named in the trace.
        const auto before = snapshot (home.factory());
        desktop->trashed.clear();

        c.act();

        // Compared before the row's own check runs, because the quick-save check answers the alert
        // by pressing "Save As".
        EXPECT_EQ (alertTexts(), c.alerts);
        if (c.check)
            c.check();
        EXPECT_EQ (snapshot (home.factory()), before);
        // The user's own files may be trashed on the way; only paths inside the factory folder
        // count as a failure.
        for (const auto& file : desktop->trashed)
            EXPECT_FALSE (file.isAChildOf (home.factory())) << file.getFullPathName();
        // Leaves no alert behind that would be counted among those of the next row.
        closeAlerts();
    }
}

TEST_F (FactoryFolder, InvalidFactoryFilesStayWhenTheOthersGoToTheTrash)
{
    const auto bad = home.factory().getChildFile ("Bad.xml");
    // The last argument makes the file one that the scan reports as invalid. One such file goes in
    // each folder, so that a single "Yes" covers both.
    test::writePreset (bad, test::fullMetadata ("Bad"), false);
    const auto ownBad = Paths::getUserPresetsFolder().getChildFile ("Own Bad.xml");
    test::writePreset (ownBad, test::fullMetadata ("Own Bad"), false);
    frame->patchLibrary.refreshButton.onClick();
    ASSERT_TRUE (waitForJobs());
    // Taken after the invalid file was put there, which would otherwise count as a change.
    const auto before = snapshot (home.factory());

    ASSERT_TRUE (press ("Yes"));

    EXPECT_EQ (desktop->trashed, std::vector<juce::File> { ownBad });
    EXPECT_EQ (snapshot (home.factory()), before);
    EXPECT_EQ (alertTexts(), juce::StringArray ("WARNING|These factory patch files are kept as they are:\n" + bad.getFullPathName()
                                                + "|Close"));
}

TEST_F (FactoryFolder, HeartsAndRanksOfFactoryPresetsAreTheUsersAndOutliveRescansAndRestarts)
{
    // A factory preset with a rank of its own, and the folder as an installation
    // leaves it: no user may write it (as root the files could be written, so
    // the folder's contents are compared as well).
    auto metadata = test::fullMetadata ("Celi");
    // The rank is in the factory file itself, so the test can also take away a mark that the file
    // still states.
    metadata.push_back ({ "collection", "Factory" });
    metadata.push_back ({ "alpha", "2" });
    const auto celi = test::writePreset (home.factory().getChildFile ("Celi.xml"), metadata);
    // Celi was written after the browser opened; the rescan brings it into the library and the
    // lists before it is marked.
    frame->patchLibrary.refreshButton.onClick();
    ASSERT_TRUE (waitForJobs());
    for (const auto& file : { factoryAria, factoryBolt, celi })
        ASSERT_TRUE (file.setReadOnly (true));
    ::chmod (home.factory().getFullPathName().toRawUTF8(), 0555);
    // Modes are part of the snapshot, so it has to follow the calls that make the files read-only.
    const auto before = snapshot (home.factory());

    itemOf (factoryAria).setProperty (Identifiers::favID, true, nullptr);
    itemOf (factoryBolt).setProperty (Identifiers::alphaID, 3, nullptr);
    // Removing a rank is a mark too: it has to be remembered, or the next scan would bring the
    // file's 2 back.
    itemOf (celi).removeProperty (Identifiers::alphaID, nullptr);
    test::pumpMessages();
    EXPECT_TRUE (alertTexts().isEmpty());

    // Looks everything up again on each call, because a rescan or restart may replace the nodes
    // and rows.
    const auto expectMarked = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        const auto aria = library().findNode (factoryAria.getFullPathName());
        const auto bolt = library().findNode (factoryBolt.getFullPathName());
        const auto celiNode = library().findNode (celi.getFullPathName());
        EXPECT_TRUE ((bool) aria[Identifiers::favID]);
        EXPECT_EQ ((int) bolt[Identifiers::alphaID], 3);
        // Asks whether the property exists, since a missing rank and a rank of 0 both read as 0.
        EXPECT_FALSE (celiNode.hasProperty (Identifiers::alphaID));
        // The rows show it.
        EXPECT_TRUE ((bool) itemOf (factoryAria)[Identifiers::favID]);
        EXPECT_EQ ((int) itemOf (factoryBolt)[Identifiers::alphaID], 3);
        EXPECT_FALSE (itemOf (celi).hasProperty (Identifiers::alphaID));
        EXPECT_FALSE ((bool) itemOf (factoryBolt)[Identifiers::favID]);
    };
    expectMarked ("at once");

    frame->patchLibrary.refreshButton.onClick();
    ASSERT_TRUE (waitForJobs());
    expectMarked ("after a rescan");

    const auto restart = [this]
    {
        // The frame goes before the store it works on; open() then builds both again from what is
        // on disk.
        frame = nullptr;
        store = nullptr;
        open();
    };
    restart();
    expectMarked ("after a restart");

    // Without the cache the library has to be built from the preset files, which do not hold the
    // user's marks. What survives this restart must come from factoryMarks.
    ASSERT_TRUE (library().cacheFile.deleteFile());
    restart();
    expectMarked ("after a restart without the library's cache");

    // Back to what the factory file says: the user's mark goes.
    itemOf (factoryAria).setProperty (Identifiers::favID, false, nullptr);
    test::pumpMessages();
    restart();
    EXPECT_FALSE ((bool) library().findNode (factoryAria.getFullPathName())[Identifiers::favID]);
    // A mark that says the same as the factory file is dropped, not stored as false. Bolt's
    // differs from its file and stays.
    EXPECT_EQ (library().factoryMarks.find ("Aria.xml"), nullptr);
    EXPECT_NE (library().factoryMarks.find ("Bolt.xml"), nullptr);

    EXPECT_EQ (snapshot (home.factory()), before);
    EXPECT_TRUE (alertTexts().isEmpty());
    ::chmod (home.factory().getFullPathName().toRawUTF8(), 0755);
}

TEST_F (FactoryFolder, AMarkThatCannotBeKeptIsSaidAndTheRowGoesBack)
{
    // The marks' file cannot be made: a folder stands in its place.
    const auto marks = library().factoryMarks.getFile();
    // A folder of that name makes the write fail for root as well, which a read-only mode would
    // not.
    ASSERT_TRUE (marks.createDirectory());

    itemOf (factoryAria).setProperty (Identifiers::favID, true, nullptr);
    test::pumpMessages();

    EXPECT_EQ (alertTexts(), juce::StringArray ("ERROR|The marks of factory patches could not be written:\n" + marks.getFullPathName()
                                                + "|Close"));
    // The row was changed before the write was tried, so it has to be set back; row and library
    // may not show a mark that would be gone after a restart.
    EXPECT_FALSE ((bool) itemOf (factoryAria)[Identifiers::favID]);
    EXPECT_FALSE ((bool) library().findNode (factoryAria.getFullPathName())[Identifiers::favID]);
}

TEST_F (FactoryFolder, ADeleteThatKeepsEveryFileLeavesTheInformationPanelAsItWas)
{
    // The user's own preset of "Factory" goes first: the collection then holds factory presets only.
    selectCollection ("Factory");
    chooseFromCollectionMenu ("Delete");
    closeAlerts();
    ASSERT_FALSE (library().findNode (own.getFullPathName()).isValid());

    struct Case
    {
        const char* what;
        std::function<void()> act;
        // Whether the action removes any preset, which decides if the panel is to be emptied.
        bool removes;
    };
    // The second row selects nothing itself: it acts on Aria, which the loop has just selected.
    // The removing row comes last, as it uses up the only preset in "Pads".
    const Case cases[] {
        { "the factory collection", [&] { selectCollection ("Factory"); chooseFromCollectionMenu ("Delete"); }, false },
        { "a factory preset", [&] { chooseFromPatchMenu ("Delete Patch"); }, false },
        { "a collection of the user's", [&] { selectCollection ("Pads"); chooseFromCollectionMenu ("Delete"); }, true },
    };

    auto& panel = frame->metadataDisplay;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Leaves the collection chosen by the previous row, so that Aria is among the patches
        // shown and can be selected.
        frame->patchLibrary.collectionList.selectRow (0);
        selectPatchRow (factoryAria);
        ASSERT_EQ (panel.nameLabel.getText(), "Aria");
        const auto author = panel.authorLabel.getText();
        // An empty author would look the same whether the panel was kept or cleared.
        ASSERT_TRUE (author.isNotEmpty());

        c.act();

        // Aria itself is never deleted here, yet the panel is cleared when other presets go, and
        // left alone when every file is kept.
        EXPECT_EQ (panel.nameLabel.getText(), c.removes ? juce::String() : juce::String ("Aria"));
        EXPECT_EQ (panel.authorLabel.getText(), c.removes ? juce::String() : author);
        EXPECT_EQ (library().findNode (factoryAria.getFullPathName()).isValid(), true);
        closeAlerts();
    }
    // Shows that the last row really removed something, so its empty panel follows from a delete
    // that took place.
    EXPECT_FALSE (library().findNode (dawn.getFullPathName()).isValid());
}

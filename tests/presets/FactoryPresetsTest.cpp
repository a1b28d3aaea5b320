// The store never writes over, renames or trashes a factory preset; the user's
// marks of factory presets live in a file of their own, shared by instances and
// kept across a moved factory folder; a preset folder that cannot be read is said once.
#include "PresetTestSupport.h"

#include "support/ReadFaults.h"

#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"
#include "presets/PatchManager.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using kelvane::zbr::Identifiers;
using kelvane::zbr::PatchManager;

namespace
{
using test::CapturedLog;

/** Every file under the folder with its content. */
juce::StringPairArray contentsOf (const juce::File& folder)
{
    // Paths are the keys and folders count as entries, so comparing two results shows a changed
    // byte, a renamed or added file, and an added or removed empty folder.
    juce::StringPairArray contents;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        contents.set (entry.getFile().getFullPathName(), entry.isDirectory() ? "(folder)" : entry.getFile().loadFileAsString());
    return contents;
}

// Starts from the store's own template and sets just the name and collection. The name matters for
// the overwrite case below: savePatch gets a folder there, not a file, and "Aria" is what leads it
// to Aria.xml.
juce::ValueTree factoryMetadata (const juce::String& name)
{
    auto metadata = PatchManager::createTemplateMetadata();
    metadata.setProperty (Identifiers::nameID, name, nullptr);
    metadata.setProperty (Identifiers::collectionID, "Pads", nullptr);
    return metadata;
}

// Gives each test a fresh home with two factory presets, Aria at the top and Bolt in the
// sub-folder Keys, so that marks are tried on a nested path too. A test that needs a restart or a
// second instance destroys the store or makes another with makeStore; the marks then have to
// travel through the disk.
class FactoryPresets : public ::testing::Test
{
protected:
    FactoryPresets()
    {
        // Both presets must be on disk before the store is made, because the tests look them up in
        // its library without asking for a rescan.
        aria = test::writePreset (home.factory().getChildFile ("Aria.xml"), test::fullMetadata ("Aria"));
        bolt = test::writePreset (home.factory().getChildFile ("Keys/Bolt.xml"), test::fullMetadata ("Bolt"));
        store = makeStore (home.factory());
    }

    // Stores made here share one state file, one home and one host, so two alive at once stand for
    // two instances. The recording actions go in straight after construction, so that a removal
    // asked for by a test shows up in desktop->trashed.
    std::unique_ptr<PatchManager> makeStore (const juce::File& factory)
    {
        auto made = std::make_unique<PatchManager> (host.treeState, home.folder().getChildFile ("state.kelvane"), factory);
        made->metadataLibrary->setFileActions (desktop);
        return made;
    }

    /** Sets the preset's heart as the browser does. */
    static lumetra::PresetFile::Rewrite setHeart (PatchManager& owner, const juce::File& file, bool favourite)
    {
        // Uses the same call as a rename, and the changed property decides the outcome: a heart on
        // a factory preset gives written, a new name gives readOnly. The lambda takes the tree by
        // value, yet its change reaches the caller, since copies of a ValueTree share the same
        // data.
        return owner.rewritePatchMetadata (file.getFullPathName(), [favourite] (juce::ValueTree metadata)
                                           { metadata.setProperty (Identifiers::favID, favourite, nullptr); });
    }

    static bool heartOf (PatchManager& owner, const juce::File& file)
    {
        // Reads the library's node in memory, not the disk. A path that is not listed gives an
        // invalid tree, whose empty property converts to false, so false means "no heart" or "not
        // listed".
        return (bool) owner.metadataLibrary->findNode (file.getFullPathName())[Identifiers::favID];
    }

    // The order of these members matters: home is built first because desktop takes its folder
    // from it, and store comes last so that it is destroyed first, while the host, the actions and
    // the home still exist.
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    std::shared_ptr<test::RecordingFileActions> desktop = std::make_shared<test::RecordingFileActions> (home.folder().getChildFile ("desktop"));
    juce::File aria, bolt;
    std::unique_ptr<PatchManager> store;
};
} // namespace

// Each refused action is checked from three sides: its own result, the bytes and names in the
// factory folder, and the name the library holds in memory. A refusal that left the disk alone but
// changed the listed node would still fail.
TEST_F (FactoryPresets, TheStoreNeverReplacesRenamesOrTrashesOne)
{
    using Rewrite = lumetra::PresetFile::Rewrite;
    auto& library = *store->metadataLibrary;

    struct Case
    {
        const char* what;
        std::function<bool()> act; // true when it did what it was asked
        juce::String said = {};    // what lastSaveError says, when the action is a save
    };
    const Case cases[] {
        { "a quick save", [&] { return store->savePatchInPlace (factoryMetadata ("Aria"), aria.getFullPathName()); },
          "factory presets are not replaced" },
        { "an overwrite", [&] { return store->savePatch (factoryMetadata ("Aria"), home.factory().getFullPathName(), true); },
          "factory presets are not replaced" },
        { "a removal to the trash",
          [&]
          {
              // The removal reports failure, but also has to name the preset as kept, leave its
              // node in the library and hand nothing to the trash. These checks sit inside the
              // action because they apply to this case alone.
              const auto removed = library.removePatch (aria.getFullPathName(), true, true);
              EXPECT_EQ (library.keptFactoryPresets, std::vector<juce::File> { aria });
              EXPECT_TRUE (library.findNode (aria.getFullPathName()).isValid());
              EXPECT_TRUE (desktop->trashed.empty());
              return removed;
          } },
        { "a new name in the metadata",
          [&]
          {
              // Turns the three-way result into the table's true or false: anything but readOnly
              // counts as done. A notWritten would therefore fail the case, since the rename has
              // to be refused as such and not merely go wrong on the way to the disk.
              return store->rewritePatchMetadata (aria.getFullPathName(), [] (juce::ValueTree metadata)
                                                  { metadata.setProperty (Identifiers::nameID, "Solo", nullptr); })
                     != Rewrite::readOnly;
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Taken anew for each case, so a change made by one action is not reported again under the
        // next one's name.
        const auto before = contentsOf (home.factory());

        EXPECT_FALSE (c.act());

        // The removal and the rename leave this text empty and skip the check, as they are not
        // saves. For the overwrite, the target must be Aria.xml itself although the call named
        // just its folder.
        if (c.said.isNotEmpty())
        {
            EXPECT_EQ (store->lastSaveError, c.said);
            EXPECT_EQ (store->lastSaveTarget, aria);
        }
        EXPECT_EQ (contentsOf (home.factory()), before);
        EXPECT_EQ (library.findNode (aria.getFullPathName())[Identifiers::nameID].toString(), "Aria");
    }

    // A heart is kept all the same, on the user's side.
    const auto before = contentsOf (home.factory());
    // The counterpart to the refused rename: the same file and the same call, but a heart is
    // accepted. The factory folder must still compare equal afterwards, and the marks file must
    // exist somewhere outside it, at whatever depth.
    EXPECT_EQ (setHeart (*store, aria, true), Rewrite::written);
    EXPECT_EQ (contentsOf (home.factory()), before);
    EXPECT_TRUE (heartOf (*store, aria));
    EXPECT_TRUE (library.factoryMarks.getFile().existsAsFile());
    EXPECT_FALSE (library.factoryMarks.getFile().isAChildOf (home.factory()));
}

// The other store is opened before either heart is set, so what it read at its start lacks Aria's
// mark. If saving Bolt's mark wrote out just what that instance knew, Aria's would be lost; the
// save has to keep what the file holds by then.
TEST_F (FactoryPresets, MarksOfTwoInstancesAreBothKept)
{
    auto other = makeStore (home.factory());

    ASSERT_EQ (setHeart (*store, aria, true), lumetra::PresetFile::Rewrite::written);
    ASSERT_EQ (setHeart (*other, bolt, true), lumetra::PresetFile::Rewrite::written);

    // Both stores go before the cache is deleted, so neither can write it again. The new store
    // then has to take the hearts from elsewhere than the cache, which is what the marks file is
    // for.
    store = nullptr;
    other = nullptr;
    ASSERT_TRUE (kelvane::zbr::Paths::getMetadataLibraryFile().deleteFile());
    store = makeStore (home.factory());
    EXPECT_TRUE (heartOf (*store, aria));
    EXPECT_TRUE (heartOf (*store, bolt)) << "in a sub-folder, marked by the other instance";
}

// The reverse of the test above: keeping both sides' marks must not bring back one that was
// removed. The first store still remembers Aria's heart as set when it reloads, and the file,
// where the other store has cleared it, has to win.
TEST_F (FactoryPresets, AMarkAnotherInstanceTookAwayStaysAway)
{
    ASSERT_EQ (setHeart (*store, aria, true), lumetra::PresetFile::Rewrite::written);
    // Opened after the heart was saved, so the check on the next line proves that it came over
    // through the disk before it is taken away.
    auto other = makeStore (home.factory());
    ASSERT_TRUE (heartOf (*other, aria));

    ASSERT_EQ (setHeart (*other, aria, false), lumetra::PresetFile::Rewrite::written);
    ASSERT_TRUE (store->metadataLibrary->populateVTFromFile());

    EXPECT_FALSE (heartOf (*store, aria)) << "this instance's old mark is not laid over the other's change";
}

// Marks are kept by path relative to the factory folder, as marks.find ("Aria.xml") further down
// shows. Bolt is therefore "Keys/Bolt.xml" under the old folder and the moved one alike, and its
// heart is found again.
TEST_F (FactoryPresets, MarksFollowAMovedFactoryFolder)
{
    ASSERT_EQ (setHeart (*store, bolt, true), lumetra::PresetFile::Rewrite::written);
    store = nullptr;

    // The same presets under another path (a new installation, another prefix).
    const auto moved = home.folder().getChildFile ("moved-factory");
    ASSERT_TRUE (home.factory().moveFileTo (moved));
    // The cache and the state file both go, so the store on the moved folder cannot lean on what
    // the earlier one left in them.
    ASSERT_TRUE (kelvane::zbr::Paths::getMetadataLibraryFile().deleteFile());
    home.folder().getChildFile ("state.kelvane").deleteFile();
    store = makeStore (moved);

    EXPECT_TRUE (heartOf (*store, moved.getChildFile ("Keys/Bolt.xml")));
    // Aria was never marked; this catches marks being given to the wrong preset after the move.
    EXPECT_FALSE (heartOf (*store, moved.getChildFile ("Aria.xml")));
}

// Content that can be read but not decoded is moved to a ".bad" file beside it, byte for byte. The
// old hearts are gone from the library, but the next one set must produce a marks file that
// decodes again.
TEST_F (FactoryPresets, ADamagedMarksFileIsSetAsideAndTheMarksStartAgain)
{
    ASSERT_EQ (setHeart (*store, aria, true), lumetra::PresetFile::Rewrite::written);
    // A copy of the path, not a reference, because the store that owns the marks is destroyed on
    // the next line.
    const auto marks = store->metadataLibrary->factoryMarks.getFile();
    store = nullptr;
    ASSERT_TRUE (marks.replaceWithText ("not a value tree"));
    ASSERT_TRUE (kelvane::zbr::Paths::getMetadataLibraryFile().deleteFile());

    store = makeStore (home.factory());

    EXPECT_FALSE (heartOf (*store, aria));
    EXPECT_EQ (marks.getSiblingFile (marks.getFileName() + ".bad").loadFileAsString(), "not a value tree");
    EXPECT_EQ (setHeart (*store, bolt, true), lumetra::PresetFile::Rewrite::written);
    EXPECT_TRUE (KV_GzipHandler::getValueTreeFromFile (marks).hasType (kelvane::zbr::FactoryMarks::fileTypeID));
}

// Differs from the damaged file above: when reading itself fails, nothing is known about the
// content, which may be whole. Setting it aside or writing a new file would lose the user's marks,
// so the heart is refused and the bytes must stay the same.
TEST_F (FactoryPresets, AMarksFileThatCannotBeReadIsLeftAsItIs)
{
    ASSERT_EQ (setHeart (*store, aria, true), lumetra::PresetFile::Rewrite::written);
    const auto marks = store->metadataLibrary->factoryMarks.getFile();
    juce::MemoryBlock before;
    ASSERT_TRUE (marks.loadFileAsData (before));
    store = nullptr;

    struct Case
    {
        const char* what;
        // shared_ptr<void> lets the cases return different things through one type and still runs
        // the right clean-up, because the deleter is stored when the pointer is made.
        std::function<std::shared_ptr<void>()> fail; // the failure, for as long as it is held
    };
    std::vector<Case> cases {
        { "open refused", [&] { return std::make_shared<test::ReadFaults> (juce::StringArray (marks.getFileName())); } },
        { "read failing",
          [&] { return std::make_shared<test::ReadFaults> (juce::StringArray (marks.getFileName()), test::ReadFaults::Step::read, EIO); } },
    };
    // Root reads any file, whatever its mode.
    if (::geteuid() != 0)
        cases.push_back ({ "mode 000", [&]
                           {
                               ::chmod (marks.getFullPathName().toRawUTF8(), 0);
                               // The pointer is null on purpose: a shared_ptr runs its deleter
                               // even then, unlike a unique_ptr, so the mode goes back to 0644
                               // when the holder goes out of scope.
                               return std::shared_ptr<void> (nullptr, [&] (void*) { ::chmod (marks.getFullPathName().toRawUTF8(), 0644); });
                           } });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        {
            // Held before the store is made and until after it is destroyed, so opening, marking
            // and closing all meet the failure. A write on closing would show up in the comparison
            // below, which needs the failure lifted to read the file.
            const auto failing = c.fail();
            store = makeStore (home.factory());
            EXPECT_EQ (setHeart (*store, bolt, true), lumetra::PresetFile::Rewrite::notWritten);
            // The target reported is the marks file, not Bolt.xml, since that is the file that
            // could not be written. The heart must not appear in memory either, or the browser
            // would show one that was never stored.
            EXPECT_EQ (store->lastRewriteTarget, marks);
            EXPECT_FALSE (heartOf (*store, bolt));
            store = nullptr;
        }

        juce::MemoryBlock after;
        ASSERT_TRUE (marks.loadFileAsData (after));
        EXPECT_EQ (after, before) << "neither replaced nor set aside";
        EXPECT_FALSE (marks.getSiblingFile (marks.getFileName() + ".bad").exists());
    }
}

// A mark is an entry that differs from what the preset's own file says. Setting the heart and
// taking it off again brings back the file's own value, so the entry is removed rather than stored
// as "false", and the saved tree ends with 0 children.
TEST_F (FactoryPresets, AMarkLikeTheFilesOwnIsNotKept)
{
    auto& marks = store->metadataLibrary->factoryMarks;
    ASSERT_EQ (setHeart (*store, aria, true), lumetra::PresetFile::Rewrite::written);
    ASSERT_NE (marks.find ("Aria.xml"), nullptr);

    ASSERT_EQ (setHeart (*store, aria, false), lumetra::PresetFile::Rewrite::written);

    EXPECT_EQ (marks.find ("Aria.xml"), nullptr);
    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (marks.getFile()).getNumChildren(), 0);
    EXPECT_FALSE (heartOf (*store, aria));
}

// The folder is met three times, when the store is made, in the rescan and in the search for
// unlisted presets, yet the message may appear just once. It carries the system's reason, so the
// two cases expect different texts.
TEST (PresetFolders, OneThatCannotBeReadIsSaidOnceWithTheReason)
{
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
        const char* reason;
    };
    std::vector<Case> cases { { "a file where the folder should be",
                                [&] { const auto f = home.folder().getChildFile ("file-factory"); f.replaceWithText ("x"); return f; },
                                "Not a directory" } };
    // Root reads any folder, whatever its mode.
    if (::geteuid() != 0)
        cases.push_back ({ "a folder of mode 000",
                           [&]
                           {
                               const auto f = home.folder().getChildFile ("closed-factory");
                               f.createDirectory();
                               ::chmod (f.getFullPathName().toRawUTF8(), 0);
                               return f;
                           },
                           "Permission denied" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = c.make();
        // Must exist before the store, because the message may already come while the store is
        // being made.
        CapturedLog log;
        {
            // A state file named after the case keeps the second case from starting with what the
            // first one saved.
            PatchManager store (host.treeState, home.folder().getChildFile (juce::String (c.what) + ".kelvane"), folder);
            // Left empty: the scans take a test for legacy patches, and none is wanted here.
            std::function<bool (juce::File)> noLegacy;
            store.metadataLibrary->rescanFromPatchFiles (nullptr, store.scanWorkList, noLegacy);
            store.metadataLibrary->addUnlistedPresets (noLegacy);
        }
        EXPECT_EQ (log.count ("the preset folder " + folder.getFullPathName() + " cannot be read (" + c.reason
                              + "); its presets are not listed"),
                   1);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }
}

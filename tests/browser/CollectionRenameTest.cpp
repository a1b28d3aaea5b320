// Renaming a collection: the job that rewrites the preset files, and the
// frame's rename behind its progress alert.
#include "BrowserTestSupport.h"

#include "browser/frame/CollectionRename.h"
#include "presets/Identifiers.h"
#include "presets/PresetFile.h"

#include "support/WriteFaults.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Tests that a collection rename keeps the preset files and the library in step. The job works in
// two phases: rewriteFiles changes the files and leaves the library alone, then applyTo brings the
// library up to date and returns the paths that could not be written. Three tests run the job
// directly in that order; the last goes through the frame, where the lists, the selection and the
// library file have to follow too. The helper here reads from disk, so its answer can be held
// against collectionOf, which asks the library.
juce::String collectionInFile (const juce::File& file)
{
    const auto xml = lumetra::PresetFile::readXml (file);
    const auto* metadata = xml != nullptr ? xml->getChildByName ("metadata") : nullptr;
    // Without readable metadata a marker comes back instead of an empty string, so a broken file
    // cannot pass for a preset without a collection.
    return metadata != nullptr ? metadata->getStringAttribute ("collection") : "(unreadable)";
}

class RenameCollection : public ::testing::Test, public test::FrameFixture
{
protected:
    RenameCollection()
    {
        usePresetsOfTheUser();
        addPreset ("Aria", "Pads");
        // Bolt's collection differs from the others only in case, and Calm below lies in a file
        // not named after it. These two catch a job that ignores case or derives the file from the
        // preset's name.
        addPreset ("Bolt", "pads");
        addPreset ("Calm", "Pads", "Calm (2)");
        addPreset ("Deep", "Keys");
        addPreset ("Echo", "Pads");
    }

    juce::String collectionOf (const juce::String& fileName) const
    {
        return library().findNode (presetFile (fileName).getFullPathName())[Identifiers::collectionID].toString();
    }
};

/** A listener that fails when the library changes off the message thread. */
struct MessageThreadOnly final : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        // Counted so that a test can tell a watcher that saw proper changes from one that was
        // never called.
        ++changes;
    }
    int changes = 0;
};
} // namespace

TEST_F (RenameCollection, JobRewritesExactlyTheCollectionsFilesUnderTheirOwnNames)
{
    open();
    // Copies of a ValueTree share their data, so applying the job to this one changes the library
    // itself.
    auto tree = library().library;
    // The new name comes first, the old one second. Deep is in "Keys" already, so the rename
    // merges two collections.
    CollectionRename job (tree, "Keys", "Pads");
    const auto lowerCase = presetFile ("Bolt").loadFileAsString();

    job.rewriteFiles ({}, {});
    EXPECT_EQ (collectionOf ("Aria"), "Pads"); // the library waits for applyTo
    const auto notWritten = job.applyTo (tree);

    EXPECT_TRUE (notWritten.isEmpty());
    for (const auto* name : { "Aria", "Calm (2)", "Echo", "Deep" })
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (collectionInFile (presetFile (name)), "Keys");
        EXPECT_EQ (collectionOf (name), "Keys");
    }
    EXPECT_EQ (presetFile ("Bolt").loadFileAsString(), lowerCase);
    EXPECT_EQ (collectionOf ("Bolt"), "pads");
    // Calm's preset lives in "Calm (2).xml"; a file written under the preset's name would turn up
    // here.
    EXPECT_FALSE (presetFile ("Calm").exists());
}

TEST_F (RenameCollection, JobStoppedHalfWayLeavesTheRestAsTheyWere)
{
    open();
    auto tree = library().library;
    // Taken before the job runs, because it follows the order of the library's nodes and the old
    // collections are gone afterwards.
    juce::StringArray order, original;
    for (const auto& node : tree)
    {
        order.add (juce::File (node[Identifiers::pathID].toString()).getFileNameWithoutExtension());
        original.add (node[Identifiers::collectionID].toString());
    }
    CollectionRename job (tree, "Keys", "Pads");
    std::vector<double> progress;

    int asked = 0;
    job.rewriteFiles ([&] { return ++asked == 3; }, [&] (double share) { progress.push_back (share); });
    job.applyTo (tree);

    // Shares count all five presets, not just those in "Pads": 1/5 and 2/5. The third question is
    // answered with a stop, so no third share is reported.
    EXPECT_EQ (progress, (std::vector<double> { 0.2, 0.4 }));
    for (int i = 0; i < order.size(); ++i)
    {
        SCOPED_TRACE (order[i]);
        const auto expected = original[i] == "Pads" && i < 3 ? juce::String ("Keys") : original[i];
        EXPECT_EQ (collectionInFile (presetFile (order[i])), expected);
        EXPECT_EQ (collectionOf (order[i]), expected);
    }
}

TEST_F (RenameCollection, FilesThatCannotBeWrittenKeepTheirPresetsAndAreNamed)
{
    const test::WriteFaults full ({ "Echo.xml" });
    open();
    auto tree = library().library;
    const auto before = presetFile ("Echo").loadFileAsString();
    CollectionRename job (tree, "Keys", "Pads");

    job.rewriteFiles ({}, {});
    const auto notWritten = job.applyTo (tree);

    EXPECT_EQ (notWritten, juce::StringArray (presetFile ("Echo").getFullPathName()));
    EXPECT_EQ (presetFile ("Echo").loadFileAsString(), before);
    // The library has to agree with the unchanged file, so a failed write leaves this node at its
    // old collection while Aria's moves on.
    EXPECT_EQ (collectionOf ("Echo"), "Pads");
    EXPECT_EQ (collectionOf ("Aria"), "Keys");
}

TEST_F (RenameCollection, FrameRenamesBehindItsAlertOnTheMessageThreadWithoutLoading)
{
    const test::WriteFaults full ({ "Echo.xml" });
    open();
    library().selectPatch (presetFile ("Aria").getFullPathName(), true);
    MessageThreadOnly watcher;
    library().library.addListener (&watcher);
    auto& collections = frame->patchLibrary.collectionList;
    // A row's number is the index of its item in itemTree, so the item is looked up by name first.
    collections.selectRow (collections.itemTree.indexOf (collections.itemTree.getChildWithProperty (Identifiers::ListDataID, "Pads")));
    const auto loadsBefore = store->loads.size();

    frame->patchLibrary.collectionList.renameCollectionCallback ("80s", "Pads");
    ASSERT_EQ (frame->getAlertManager().getAlerts().size(), 1);
    EXPECT_EQ (frame->getAlertManager().getAlerts()[0]->title, "RENAMING...");
    ASSERT_TRUE (waitForJobs());
    // The watcher is a local and the library is reloaded further down, so it is taken off as soon
    // as the rename is done.
    library().library.removeListener (&watcher);

    EXPECT_GT (watcher.changes, 0);
    EXPECT_EQ (store->loads.size(), loadsBefore);
    EXPECT_EQ (collectionOf ("Aria"), "80s");
    EXPECT_EQ (collectionInFile (presetFile ("Calm (2)")), "80s");
    EXPECT_EQ (collectionOf ("Echo"), "Pads");
    EXPECT_EQ (alertTexts(), juce::StringArray ("ERROR|The patch file could not be written:\n"
                                                + presetFile ("Echo").getFullPathName() + "|Close"));

    // Looked up again by the new name, since the rename may have moved the row. The selection has
    // to follow the collection there.
    const auto renamed = collections.itemTree.indexOf (collections.itemTree.getChildWithProperty (Identifiers::ListDataID, "80s"));
    ASSERT_GE (renamed, 0);
    EXPECT_TRUE (collections.isRowSelected (renamed));
    EXPECT_EQ (frame->renameColData.oldName, "Pads");
    auto& patches = frame->patchLibrary.patchList;
    ASSERT_EQ (patches.getNumSelectedRows(), 1);
    EXPECT_EQ (patches.itemTree.getChild (patches.getSelectedRow())[Identifiers::pathID].toString(),
               presetFile ("Aria").getFullPathName());

    // The library file holds the new collection too.
    ASSERT_TRUE (library().populateVTFromFile());
    EXPECT_EQ (collectionOf ("Aria"), "80s");
}

/*
 * Exercises exporting presets to a collection file and importing them again, using real files in a
 * scoped temporary home. Free helper functions build metadata, patch trees and collection trees;
 * the fixture writes those trees to disk and runs the import against one shared library and three
 * shared counters. Most import tests follow the same path: set up the user folder, rescan if the
 * library should know those presets, write a collection file, import it, then check the returned
 * flag, the counters and the folder. The remaining tests call the static naming and reporting
 * functions directly, or feed hand-built byte streams to the reader.
 */
#include "PresetTestSupport.h"

#include "guikit/AlertWithThread.h"
#include "presets/KV_GzipHandler.h"
#include "presets/MDL_Manager.h"
#include "presets/PresetFile.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using kelvane::zbr::MDL_Manager;
using Metadata = std::vector<std::pair<std::string, std::string>>;

// Starts from the full metadata set and overwrites the value under "collection" in place, so the
// other fields and their order stay as the support code made them.
Metadata metadataOf (const std::string& name, const std::string& collection)
{
    auto metadata = test::fullMetadata (name);

    for (auto& [key, value] : metadata)
        if (key == "collection")
            value = collection;

    return metadata;
}

/** A "patch" tree as a collection file holds it. */
juce::ValueTree patchTree (const Metadata& metadata)
{
    juce::ValueTree patch ("patch");
    juce::ValueTree meta ("metadata");

    for (const auto& [key, value] : metadata)
        meta.setProperty (juce::Identifier (key), juce::String (value), nullptr);

    patch.appendChild (meta, nullptr);
    // setProperty returns the tree it was called on, which lets the child be built and appended in
    // one expression.
    patch.appendChild (juce::ValueTree ("parameter_data").setProperty ("data", "AAAA", nullptr), nullptr);
    return patch;
}

// The default instrument is the one an export writes, so an import refuses a tree for its
// instrument only when a test passes another name.
juce::ValueTree collectionTree (const juce::String& name, const std::vector<juce::ValueTree>& patches,
                                const juce::String& instrument = "Lumetra FM")
{
    juce::ValueTree tree (MDL_Manager::FileID);
    tree.setProperty ("name", name, nullptr);
    tree.setProperty ("instrument", instrument, nullptr);

    for (const auto& patch : patches)
        tree.appendChild (patch, nullptr);

    return tree;
}

/** Compresses raw tree-stream bytes the way collection files are stored. */
void writeCompressed (const juce::File& file, const juce::MemoryBlock& raw)
{
    juce::MemoryOutputStream packed;

    {
        // The inner block ends the compressor's life before the bytes are read. Its destructor
        // flushes the last compressed data into the output, and without that the file would be cut
        // short.
        juce::GZIPCompressorOutputStream zip (packed, 9);
        zip.write (raw.getData(), raw.getSize());
    }

    // A fatal assertion needs a void function, and it leaves only this helper: the calling test
    // carries on after a failed write.
    ASSERT_TRUE (file.replaceWithData (packed.getData(), packed.getDataSize()));
}

/** The head of a collection tree's stream: type and its two properties. */
void writeCollectionHead (juce::MemoryOutputStream& out)
{
    // Follows the order in which JUCE streams a ValueTree: type, property count, then name and
    // value pairs. The child count comes next in that format, so the caller has to write it
    // straight after this head.
    out.writeString ("KELVANE_COLLECTION");
    out.writeCompressedInt (2);
    out.writeString ("name");
    juce::var ("Crafted").writeToStream (out);
    out.writeString ("instrument");
    juce::var ("Lumetra FM").writeToStream (out);
}

// Gives a snapshot that can be compared before and after an import. Relative path and size show
// files that were added, removed or resized, and sorting is needed because the folder search
// promises no order.
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        names.add (file.getRelativePathFrom (folder) + ":" + juce::String (file.getSize()));

    names.sort (false);
    return names;
}

// Fixture holding a library over a factory and a user folder. The library receives the addresses
// of the undo manager and the directory array, so it is declared after them: members are destroyed
// in reverse order and the library goes first.
class Collections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The positions matter: index 0 is the factory folder and index 1 the user folder, which
        // user() relies on.
        directories.add (home.factory());
        directories.add (home.folder().getChildFile ("user"));
        directories.getReference (0).createDirectory();
        directories.getReference (1).createDirectory();
        // The library gets a pointer to the array, not a copy, so a test that later removes an
        // entry changes what the library sees.
        library.directories = &directories;
        library.wildcard = "*.xml";
    }

    // Looks the folder up at the time of the call. Once entry 1 has been removed, the JUCE array
    // returns a default File here.
    juce::File user() const { return directories[1]; }

    // Fills the library from the files now in the folders. A test that expects a library duplicate
    // or an existing collection has to call this after writing its presets and before importing.
    void rescan() { library.rescanFromPatchFiles (nullptr, workList, legacyTest); }

    // The three counters are not reset here, so several imports in one test add up. With the
    // default null alert there is no thread for the import to signal.
    MDL_Manager::ErrorFlag import (const juce::File& file, kelvane::gui::AlertWithThread* alert = nullptr)
    {
        return library.importCollectionFile (alert, file, imported, invalid, duplicates);
    }

    // Uses a non-fatal check because the function returns a value. Calls that leave out the file
    // name share one path, so a test that needs two collection files at once must name one of them
    // itself.
    juce::File writeCollection (const juce::ValueTree& tree, const juce::String& fileName = "In.lmfmCol")
    {
        const auto file = home.folder().getChildFile ("files").getChildFile (fileName);
        EXPECT_TRUE (KV_GzipHandler::writeValueTreeToFile (tree, file));
        return file;
    }

    // Declared first because the library's initializer below takes its cache path from this home.
    test::ScopedPresetHome home;
    juce::UndoManager undo;
    juce::Array<juce::File> directories, workList;
    std::function<bool (juce::File)> legacyTest;
    MDL_Manager library { &undo, home.folder().getChildFile ("cache").getChildFile ("ZBR_md_lib.kelvane") };
    int imported = 0, invalid = 0, duplicates = 0;
};
} // namespace

TEST_F (Collections, ExportThenImportIntoAnEmptyLibraryGivesTheSameFiles)
{
    const auto a = test::writePreset (user().getChildFile ("Alpha.xml"), metadataOf ("Alpha", "Pads"));
    const auto b = test::writePreset (user().getChildFile ("Beta.xml"), metadataOf ("Beta", "Pads"));
    // The presets are read into trees now because the files are deleted before the import. The
    // order matches the two files in the comparison at the end.
    const auto original = std::vector<juce::ValueTree> { juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (a)),
                                                         juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (b)) };

    // "Gone.xml" was never written. The export passes over it and still succeeds, which is why two
    // children are expected from three paths.
    library.exportPaths = { a.getFullPathName(), user().getChildFile ("Gone.xml").getFullPathName(), b.getFullPathName() };
    const auto file = home.folder().getChildFile ("files").getChildFile ("Pads.lmfmCol");
    ASSERT_TRUE (library.writeExportFile (file));

    const auto written = KV_GzipHandler::getValueTreeFromFile (file);
    EXPECT_TRUE (written.hasType (MDL_Manager::FileID));
    // The collection name comes from the export file's name without its extension: "Pads.lmfmCol"
    // gives "Pads".
    EXPECT_EQ (written["name"].toString(), "Pads");
    EXPECT_EQ (written["instrument"].toString(), "Lumetra FM");
    ASSERT_EQ (written.getNumChildren(), 2);
    EXPECT_EQ (written.getChild (0).getChildWithName ("metadata")["types"].toString(), "Warm, Wide");

    // A fresh installation: the presets are gone from the (unscanned) library and folder.
    a.deleteFile();
    b.deleteFile();
    // No rescan has run, so the library knows neither the collection "Pads" nor its presets, and
    // nothing can be refused or counted as a duplicate.
    ASSERT_EQ (import (file), MDL_Manager::noError);
    EXPECT_EQ (imported, 2);
    EXPECT_EQ (invalid + duplicates, 0);

    for (int i = 0; i < 2; ++i)
    {
        // The imported files are found under the old paths because the import names each file
        // after the preset: "Alpha" becomes "Alpha.xml" again.
        const auto back = juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (i == 0 ? a : b));
        EXPECT_TRUE (back.isEquivalentTo (original[(size_t) i])) << back.toXmlString();
    }
}

TEST_F (Collections, ExportToAnUnwritablePlaceFails)
{
    // A plain file stands where the export would need a folder, so no file can be created beneath
    // it.
    const auto blocker = home.folder().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (library.writeExportFile (blocker.getChildFile ("Pads.lmfmCol")));
}

TEST_F (Collections, FileNameIsTheCollectionsNameEachPresetKeepsItsOwn)
{
    const auto a = test::writePreset (user().getChildFile ("Alpha.xml"), metadataOf ("Alpha", "Pads"));
    rescan();
    library.exportPaths = { a.getFullPathName() };
    const auto file = home.folder().getChildFile ("files").getChildFile ("Gift.lmfmCol");
    ASSERT_TRUE (library.writeExportFile (file));
    // The collection is called "Gift" after its file, while the preset inside keeps "Pads" in its
    // own metadata. The import checks the first against the library's collections and the second
    // when it looks for duplicates.
    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (file)["name"].toString(), "Gift");

    // "Gift" is no collection of the library, so the file is taken; "Alpha" of "Pads" is a duplicate.
    EXPECT_EQ (import (file), MDL_Manager::noError);
    EXPECT_EQ (duplicates, 1);
    EXPECT_EQ (imported, 0);

    // Exported under its own collection's name while the library holds it: refused.
    const auto same = home.folder().getChildFile ("files").getChildFile ("Pads.lmfmCol");
    // The export paths are still set from above, so the content is the same as in "Gift.lmfmCol"
    // and just the file name, and with it the collection name, differs.
    ASSERT_TRUE (library.writeExportFile (same));
    EXPECT_EQ (import (same), MDL_Manager::collectionExists);
}

TEST_F (Collections, PresetsAreCountedInvalidDuplicateOrImported)
{
    test::writePreset (user().getChildFile ("Lib.xml"), metadataOf ("Lib", "Keys"));
    test::writePreset (directories[0].getChildFile ("Fac.xml"), metadataOf ("Fac", "Factory"));
    rescan();

    // In order: an empty collection name is invalid, "Lib" and "Fac" match scanned presets, the
    // first "Fresh" is imported, the second repeats it, and "Other" is imported although its
    // collection differs from the file's. That makes 2 imported, 1 invalid and 3 duplicates.
    // "Shared" itself is unknown to the library, so the file as a whole is accepted.
    const auto file = writeCollection (collectionTree (
        "Shared", { patchTree (metadataOf ("NoCollection", "")), patchTree (metadataOf ("Lib", "Keys")),
                    patchTree (metadataOf ("Fac", "Factory")), patchTree (metadataOf ("Fresh", "Shared")),
                    patchTree (metadataOf ("Fresh", "Shared")), patchTree (metadataOf ("Other", "Elsewhere")) }));

    // Starting from different non-zero values shows that the import adds to the counters: a reset
    // would give 2, 1 and 3 instead of 3, 3 and 6.
    imported = 1, invalid = 2, duplicates = 3; // only ever added to
    ASSERT_EQ (import (file), MDL_Manager::noError);
    EXPECT_EQ (imported, 1 + 2);
    EXPECT_EQ (invalid, 2 + 1);
    // The library's "Lib" and factory "Fac", and the file's own second "Fresh".
    EXPECT_EQ (duplicates, 3 + 3);
    EXPECT_TRUE (user().getChildFile ("Fresh.xml").existsAsFile());
    EXPECT_TRUE (user().getChildFile ("Other.xml").existsAsFile());
    // The repeated "Fresh" has the same name and the same collection, so it is dropped as a
    // duplicate and does not get a numbered file.
    EXPECT_FALSE (user().getChildFile ("Fresh (2).xml").exists());
    // The library itself is unchanged until the next rescan.
    EXPECT_EQ (library.library.getNumChildren(), 2);
}

TEST_F (Collections, RefusalsWriteNothingAndAskTheThreadToStop)
{
    test::writePreset (user().getChildFile ("Lib.xml"), metadataOf ("Lib", "Keys"));
    rescan();
    // A preset that could be imported by itself, so a refusal below comes from the file or its
    // header and not from the patch.
    const auto good = std::vector<juce::ValueTree> { patchTree (metadataOf ("New", "Keys2")) };

    struct Case
    {
        const char* what;
        // A function and not a finished file, because the last three cases write to the same
        // default path. Built up front, they would overwrite one another before the loop ran.
        std::function<juce::File()> make;
        MDL_Manager::ErrorFlag expected;
    };

    const std::vector<Case> cases {
        { "missing file", [&] { return home.folder().getChildFile ("nothing.lmfmCol"); }, MDL_Manager::unreadableFile },
        { "not compressed", [&] {
              const auto f = home.folder().getChildFile ("plain.lmfmCol");
              f.replaceWithText ("<patch/>");
              return f;
          }, MDL_Manager::unreadableFile },
        { "wrong root", [&] {
              auto tree = collectionTree ("Keys2", good);
              juce::ValueTree other ("SOMETHING_ELSE");
              // Copies the name, instrument and patches, so the root type is the one thing that
              // differs from a valid collection.
              other.copyPropertiesAndChildrenFrom (tree, nullptr);
              return writeCollection (other);
          }, MDL_Manager::unreadableFile },
        { "other instrument", [&] { return writeCollection (collectionTree ("Keys2", good, "Other Synth")); },
          MDL_Manager::wrongInstrument },
        { "existing collection", [&] { return writeCollection (collectionTree ("Keys", good)); },
          MDL_Manager::collectionExists },
    };

    for (const auto& c : cases)
    {
        const auto before = listing (user());
        // A new alert for each case: the exit flag stays set once signalled, and a shared one
        // would let later cases pass without a signal of their own.
        kelvane::gui::AlertWithThread alert;
        EXPECT_EQ (import (c.make(), &alert), c.expected) << c.what;
        EXPECT_TRUE (alert.threadShouldExit()) << c.what;
        EXPECT_EQ (listing (user()), before) << c.what;
        // The counters run on through the loop, so zero here also confirms that no earlier case
        // counted anything.
        EXPECT_EQ (imported + invalid + duplicates, 0) << c.what;
    }

    const auto file = writeCollection (collectionTree ("Keys2", good));
    // The file is written first and the folder removed after it, so the import meets a valid
    // collection with nowhere to put it. The check below shows that the import does not create the
    // folder again.
    user().deleteRecursively();
    kelvane::gui::AlertWithThread alert;
    EXPECT_EQ (import (file, &alert), MDL_Manager::noUserDirectory);
    EXPECT_TRUE (alert.threadShouldExit());
    EXPECT_FALSE (user().exists());

    // Here the entry itself is missing from the array, not just the folder on disk. The call also
    // takes the refusal path with a null alert.
    directories.remove (1);
    EXPECT_EQ (import (file), MDL_Manager::noUserDirectory);
}

TEST_F (Collections, AStopReturnsNoErrorWithTheCountsSoFar)
{
    const auto file = writeCollection (collectionTree ("Keys2", { patchTree (metadataOf ("New", "Keys2")) }));

    kelvane::gui::AlertWithThread stopped;
    // The thread is never started; signalling merely sets the flag, which the import sees before
    // it handles its first patch.
    stopped.signalThreadShouldExit();
    EXPECT_EQ (import (file, &stopped), MDL_Manager::noError);
    EXPECT_EQ (imported + invalid + duplicates, 0);
    EXPECT_FALSE (user().getChildFile ("New.xml").exists());

    // Stopped from outside while the worker runs: whatever it counted is on disk.
    std::vector<juce::ValueTree> many;

    // The names "P0" to "P399" are all different, so no patch is a duplicate. The large number
    // makes it likely that the stop arrives midway, but the checks also hold if the worker
    // finishes first.
    for (int i = 0; i < 400; ++i)
        many.push_back (patchTree (metadataOf ("P" + std::to_string (i), "Many")));

    const auto big = writeCollection (collectionTree ("Many", many), "Many.lmfmCol");
    // Written on the worker thread and read on the test thread. The plain counters are also
    // changed by the worker, so they are read only after it has ended.
    std::atomic<int> result { -1 };
    kelvane::gui::AlertWithThread alert ({}, [&] (kelvane::gui::AlertWithThread* a) { result = import (big, a); });
    alert.startThread();

    // Waiting for two files lets the worker get well into its list before the stop. The second
    // condition ends the loop if the thread finishes without reaching that number.
    while (user().getNumberOfChildFiles (juce::File::findFiles) < 2 && alert.isThreadRunning())
        juce::Thread::sleep (1);

    alert.signalThreadShouldExit();
    ASSERT_TRUE (alert.waitForThreadToExit (10000 * test::waitScale));
    EXPECT_EQ (result.load(), MDL_Manager::noError);
    EXPECT_GE (imported, 1);
    // The stop may fall between any two patches, so no fixed number can be expected; what must
    // hold is that the counter and the files on disk agree.
    EXPECT_EQ (imported, user().getNumberOfChildFiles (juce::File::findFiles, "P*.xml"));
}

TEST_F (Collections, UntrustedNamesNeverLeaveTheUserFolder)
{
    const auto keep = test::writePreset (user().getChildFile ("Keep.xml"), metadataOf ("Keep", "Theirs"));
    // Kept as text so that the existing preset can be compared after an import that brings another
    // "Keep".
    const auto keepBytes = keep.loadFileAsString();
    const auto outside = home.folder().getChildFile ("evil.xml");

    std::vector<juce::ValueTree> patches;

    // Each of these preset names is counted as invalid, because it has a separator, is a parent
    // reference or is empty. That accounts for the 5 expected below.
    for (const auto* bad : { "../../evil", "/abs/evil", "a/b", "..", "" })
        patches.push_back (patchTree (metadataOf (bad, "Crafted")));

    patches.push_back (patchTree (metadataOf ("Good", "Crafted")));
    // Same name as the existing preset but a different collection, so it is no duplicate.
    // "Keep.xml" is taken, and the new preset goes to "Keep (2).xml".
    patches.push_back (patchTree (metadataOf ("Keep", "Crafted")));

    ASSERT_EQ (import (writeCollection (collectionTree ("Crafted", patches))), MDL_Manager::noError);
    EXPECT_EQ (invalid, 5);
    EXPECT_EQ (imported, 2);
    EXPECT_TRUE (user().getChildFile ("Good.xml").existsAsFile());
    EXPECT_EQ (keep.loadFileAsString(), keepBytes);
    const auto second = lumetra::PresetFile::readXml (user().getChildFile ("Keep (2).xml"));
    ASSERT_NE (second, nullptr) << listing (user()).joinIntoString (", ");
    EXPECT_EQ (second->getChildByName ("metadata")->getStringAttribute ("collection"), "Crafted");
    EXPECT_FALSE (outside.exists());
    // The three entries are "Keep.xml", "Good.xml" and "Keep (2).xml". Folders are counted too, so
    // a subfolder made from "a/b" would show up here.
    EXPECT_EQ (user().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
}

TEST (CollectionTargets, OnlyPlainNamesDirectlyInsideTheFolder)
{
    // createTempFile only picks an unused path and creates nothing, so the folder has to be made
    // separately.
    const auto folder = juce::File::createTempFile ("targets");
    ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        juce::String name;
        bool accepted;
    };

    // The length limit is 200 and counts UTF-8 bytes: 200 times "a" passes and 201 does not, while
    // 101 two-byte characters make 202 bytes and are refused. In the accented name the literal is
    // split before "code" because a hex escape would otherwise swallow the "c" as another digit.
    const std::vector<Case> cases {
        { "Bass", true }, { "Bass lead 2", true }, { juce::String (juce::CharPointer_UTF8 ("\xc3\x9cn\xc3\xaf" "code")), true }, { juce::String::repeatedString ("a", 200), true },
        { juce::String::repeatedString ("a", 201), false }, { juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 101), false },
        { "", false }, { ".", false }, { "..", false }, { "../x", false }, { "/abs", false }, { "a\\b", false },
        { "~", false }, { "~evil", false }, { "tab\there", false }, { "line\nbreak", false }, { "del\x7f", false },
        { "q?", false },
    };

    for (const auto& c : cases)
    {
        const auto target = MDL_Manager::importTargetFor (folder, c.name);
        // A default File is how the function reports a refused name.
        EXPECT_EQ (target != juce::File(), c.accepted) << c.name;

        if (c.accepted)
        {
            EXPECT_EQ (target.getParentDirectory(), folder) << c.name;
            EXPECT_EQ (target.getFileName(), c.name + ".xml");
        }
    }

    ASSERT_TRUE (folder.getChildFile ("Bass.xml").replaceWithText ("x"));
    // Numbering starts at 2, since the plain name counts as the first.
    EXPECT_EQ (MDL_Manager::importTargetFor (folder, "Bass").getFileName(), "Bass (2).xml");
    folder.deleteRecursively();
}

TEST_F (Collections, StreamsBeyondTheReadersBoundsAreUnreadable)
{
    struct Case
    {
        const char* what;
        // Continues the stream directly after the head, so the first thing a body writes is the
        // root's child count.
        std::function<void (juce::MemoryOutputStream&)> body;
    };

    // Each stream claims more than it should hold. The first announces 2147483647 children and
    // then ends.
    const std::vector<Case> cases {
        { "child count 2^31-1", [] (juce::MemoryOutputStream& out) { out.writeCompressedInt (0x7fffffff); } },
        { "400000 nested children", [] (juce::MemoryOutputStream& out) {
              out.writeCompressedInt (1);

              // Each level is a type, no properties and one child, about 5 bytes, so 2 MB describe
              // a tree 400000 deep. The bytes are really there, which means a check of counts
              // against the remaining length does not catch it; the depth needs a bound of its
              // own.
              for (int i = 0; i < 400000; ++i)
              {
                  out.writeString ("c");
                  out.writeCompressedInt (0);
                  out.writeCompressedInt (1);
              }
          } },
        { "array of 2^31-1 items", [] (juce::MemoryOutputStream& out) {
              out.writeCompressedInt (1);
              out.writeString ("patch");
              out.writeCompressedInt (1);
              out.writeString ("list");
              // The byte length of the value that follows: 1 for the type marker and 5 for the
              // compressed count, which is a length byte plus 4 data bytes. The length is
              // therefore correct, and just the item count is impossible.
              out.writeCompressedInt (6);
              out.writeByte (7); // array
              out.writeCompressedInt (0x7fffffff);
              // The child count of "patch", which completes the node.
              out.writeCompressedInt (0);
          } },
    };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream raw;
        writeCollectionHead (raw);
        c.body (raw);
        const auto file = home.folder().getChildFile ("crafted.lmfmCol");
        writeCompressed (file, raw.getMemoryBlock());

        // Refused by the reader's own rules (a count the bytes left cannot hold, a
        // tree nested past the bound), not by running out of memory on the claim.
        auto failure = KV_GzipHandler::ReadFailure::none;
        EXPECT_FALSE (KV_GzipHandler::getValueTreeFromFile (file, failure).isValid()) << c.what;
        EXPECT_EQ (failure, KV_GzipHandler::ReadFailure::damaged) << c.what;

        const auto before = listing (user());
        // The import turns the reader's failure into its own flag and leaves the user folder as it
        // was.
        EXPECT_EQ (import (file), MDL_Manager::unreadableFile) << c.what;
        EXPECT_EQ (listing (user()), before) << c.what;
    }
}

TEST (CollectionReport, TextsFollowResultCountersAndFile)
{
    using M = MDL_Manager;
    // Carries an instrument other than the default, so the expected message shows that the text is
    // taken from the file's tree.
    const auto tree = collectionTree ("Pads", {}, "Other Synth");
    const juce::File none;
    // With no valid tree to give a name, the report falls back on the file's own name for this
    // extension.
    const juce::File cpt2 ("/tmp/Old Pads.cpt2");

    struct Case
    {
        M::ErrorFlag result;
        int imported, invalid, duplicates;
        juce::ValueTree fileTree;
        juce::File file;
        const char* title;
        juce::String message;
    };

    const juce::String tail = "\nTo avoid overwriting patches, please rename or remove the existing collection and try importing again.";

    // An error flag gives an error text only if there is something to name: a valid tree, or for
    // an existing collection a ".cpt2" file. Otherwise the counters decide, so wrongInstrument
    // with 2 imported and no tree reads as a success. With nothing imported the title is
    // "WARNING". One non-zero invalid or duplicate count brings in both lines, as in "3 invalid"
    // next to "0 duplicate".
    const std::vector<Case> cases {
        { M::unreadableFile, 0, 0, 0, {}, none, "ERROR", "The imported file is corrupted and cannot be read." },
        { M::noUserDirectory, 0, 0, 0, {}, none, "ERROR",
          "Could not place the imported patches in User Directory.\nPlease add a valid User Directory location and re-attempt the import." },
        { M::wrongInstrument, 0, 0, 0, tree, none, "ERROR", "The imported file belongs to a different instrument: Other Synth" },
        { M::collectionExists, 0, 0, 0, tree, none, "ERROR", "A collection already exists with the name: Pads" + tail },
        { M::collectionExists, 0, 0, 0, {}, cpt2, "ERROR", "A collection already exists with the name: Old Pads" + tail },
        { M::collectionExists, 0, 0, 0, {}, juce::File ("/tmp/Old Pads.lmfmCol"), "WARNING", "No valid patches found.\n" },
        { M::wrongInstrument, 2, 0, 0, {}, cpt2, "SUCCESS", "Imported 2 patches.\n" },
        { M::noError, 0, 0, 0, {}, none, "WARNING", "No valid patches found.\n" },
        { M::noError, 12, 0, 0, {}, none, "SUCCESS", "Imported 12 patches.\n" },
        { M::noError, 1, 3, 0, {}, none, "SUCCESS",
          "Imported 1 patch.\n3 invalid patches found.\n0 duplicate patches found.\nInvalid and Duplicate patches have not been imported." },
        { M::noError, 0, 0, 2, {}, none, "WARNING",
          "No valid patches found.\n0 invalid patches found.\n2 duplicate patches found.\nInvalid and Duplicate patches have not been imported." },
    };

    for (const auto& c : cases)
    {
        const auto report = M::describeImport (c.result, c.imported, c.invalid, c.duplicates, c.fileTree, c.file);
        EXPECT_EQ (report.title, c.title) << c.message;
        EXPECT_EQ (report.message, c.message);
    }
}

TEST_F (Collections, AnEmptyCollectionFindsNothing)
{
    // A collection without patches is accepted and not treated as unreadable; the report then
    // warns because nothing was imported.
    ASSERT_EQ (import (writeCollection (collectionTree ("Empty", {}))), MDL_Manager::noError);
    EXPECT_EQ (imported + invalid + duplicates, 0);
    EXPECT_EQ (MDL_Manager::describeImport (MDL_Manager::noError, imported, invalid, duplicates, {}, {}).message,
               "No valid patches found.\n");
}

TEST (CollectionTargets, FreeNamesTakeTheNextNumberAndRememberHowFarEachNameGot)
{
    using kelvane::zbr::FreeFileNames;

    struct Case
    {
        const char* what;
        std::vector<juce::String> existing;  // files in the folder first
        // The highest number a name may get, with the plain name counting as 1.
        int maxNumber;
        std::vector<juce::String> asked;
        std::vector<juce::String> given;     // file names, "" for none
        bool ranOut;                         // after the last
    };

    // Names given out are remembered though no file is written for them. With "Bass", "Bass (2)"
    // and "Bass (4)" on disk, three requests give 3, 5 and 6. Once "A (2)" has been handed out as
    // a name of its own, the second "A" skips to 3. A maximum of 3 allows "X", "X (2)" and "X
    // (3)", and the fourth request gets nothing. Unusable names also get nothing, but do not count
    // as running out.
    const std::vector<Case> cases {
        { "one name three times", {}, 9999, { "Same", "Same", "Same" }, { "Same.xml", "Same (2).xml", "Same (3).xml" }, false },
        { "past the files there", { "Bass.xml", "Bass (2).xml", "Bass (4).xml" }, 9999, { "Bass", "Bass", "Bass" },
          { "Bass (3).xml", "Bass (5).xml", "Bass (6).xml" }, false },
        { "a name that looks numbered", {}, 9999, { "A (2)", "A", "A" }, { "A (2).xml", "A.xml", "A (3).xml" }, false },
        { "every number taken", {}, 3, { "X", "X", "X", "X" }, { "X.xml", "X (2).xml", "X (3).xml", "" }, true },
        { "names that are no file names", {}, 9999, { "", "..", "a/b", "tab\there" }, { "", "", "", "" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = juce::File::createTempFile ("free-names");
        ASSERT_TRUE (folder.createDirectory());

        for (const auto& name : c.existing)
            ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));

        FreeFileNames names (folder, c.maxNumber);
        std::vector<juce::String> given;

        for (const auto& name : c.asked)
        {
            const auto target = names.next (name);
            EXPECT_TRUE (target == juce::File() || target.getParentDirectory() == folder);
            // Reduced to the bare file name, with an empty string for no target, because the
            // temporary folder's path differs from run to run.
            given.push_back (target == juce::File() ? juce::String() : target.getFileName());
        }

        EXPECT_EQ (given, c.given);
        EXPECT_EQ (names.ranOutOfNumbers(), c.ranOut);
        folder.deleteRecursively();
    }
}

TEST (CollectionTargets, ManyPresetsOfOneNameCostOneLookEach)
{
    // Asked afresh for each preset, the 10,000th name of one kind looks at 10,000
    // names first: 50 million in all for a collection of that many.
    using kelvane::zbr::FreeFileNames;
    const auto folder = juce::File::createTempFile ("free-names");
    ASSERT_TRUE (folder.createDirectory());

    // Half the numbers taken already by files of an earlier import.
    for (int k = 1; k <= 2000; ++k)
        ASSERT_TRUE (folder.getChildFile (k == 1 ? juce::String ("Same.xml") : "Same (" + juce::String (k) + ").xml").replaceWithText ("x"));

    FreeFileNames names (folder);
    int given = 0;

    // Asks more often than there are free numbers, so the last requests fail. This needs a default
    // maximum below 14000, that is 2000 taken plus 12000 requests; a higher one would call for a
    // longer loop.
    for (int k = 0; k < 12000; ++k)
        given += names.next ("Same") != juce::File() ? 1 : 0;

    EXPECT_EQ (given, FreeFileNames::defaultMaxNumber - 2000);
    EXPECT_TRUE (names.ranOutOfNumbers());
    // The total covers the 2000 taken numbers and those given out. Requests made after the numbers
    // ran out add no further looks.
    EXPECT_EQ (names.getProbeCount(), FreeFileNames::defaultMaxNumber); // each number looked at once
    folder.deleteRecursively();
}

/*
 * Tests the preset library that MDL_Manager keeps: a tree with one node per preset file, a
 * compressed cache of it on disk, and lists of the files left out. A typical test writes real
 * preset files into a factory and a user folder, scans them or loads the cache, changes something,
 * and then compares the tree, the cache, what a listener heard and what the recording trash
 * received. Several tests put a second manager on the same cache, or replace the writer's file
 * system calls, to fix the moment at which two writers meet. Selecting and removing work on nodes
 * already in the library, so such tests scan first.
 */
#include "PresetTestSupport.h"

#include "guikit/AlertWithThread.h"
#include "engine/KV_DurableWriter.h"
#include "presets/KV_GzipHandler.h"
#include "presets/MDL_Manager.h"
#include "presets/PatchManager.h"
#include "presets/PresetFile.h"
#include "support/AllocationGuard.h"
#include "support/CaseNames.h"
#include "support/MessagePump.h"
#include "support/Sanitizers.h"
#include "support/WriteFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <unistd.h>

namespace
{
using kelvane::zbr::MDL_Manager;

/** What the library told its listeners. */
struct Heard final : MDL_Manager::Listener
{
    // Keeps paths in the order heard, repeats included, so a test can tell a second selection of
    // the same preset from none.
    void nodeSelected (juce::ValueTree& node) override { selected.add (node["path"].toString()); }
    void nodeAdded (juce::ValueTree& node) override { added.add (node["path"].toString()); }
    // Only counted: a batch of removals is announced once, so what matters is how often this is
    // called.
    void nodeRemoved (juce::ValueTree&) override { ++removed; }

    juce::StringArray selected, added;
    int removed = 0;
};

// Turns the properties into a sorted map of texts. Comparisons then ignore property order and
// value kind and, on failure, print the whole set.
std::map<juce::String, juce::String> propertiesOf (const juce::ValueTree& tree)
{
    std::map<juce::String, juce::String> out;

    for (int i = 0; i < tree.getNumProperties(); ++i)
        out[tree.getPropertyName (i).toString()] = tree[tree.getPropertyName (i)].toString();

    return out;
}

// Sets up a manager over two real folders, with a recording trash and a listener. Member order
// matters here: home comes first because the others take their paths from it, and undo comes
// before library, which is given its address.
class Library : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Index 0 is the factory folder and index 1 the user's. Tests and the preset helper refer
        // to the folders by these numbers.
        directories.add (home.factory());
        directories.add (home.folder().getChildFile ("user"));
        directories.getReference (1).createDirectory();
        // The manager gets a pointer, not a copy, so folders that a test adds to the array later
        // are seen by the next scan.
        library.directories = &directories;
        library.wildcard = "*.xml";
        library.setFileActions (trash);
        library.addListener (&heard);
    }

    // heard is declared after library and is therefore destroyed before it, so it has to be taken
    // off the listener list first.
    void TearDown() override { library.removeListener (&heard); }

    // Writes a complete preset and returns its file. The file name and the preset's own name are
    // separate arguments, which lets a test make two files that hold the same preset.
    juce::File preset (const juce::String& name, const std::string& presetName, int folder = 0)
    {
        return test::writePreset (directories[folder].getChildFile (name), test::fullMetadata (presetName));
    }

    // Without an alert the scan is done and its result in place when this returns. On an alert's
    // own thread the result arrives later, when the message thread runs.
    void rescan (kelvane::gui::AlertWithThread* alert = nullptr)
    {
        library.rescanFromPatchFiles (alert, workList, legacyTest);
    }

    // Returns the paths in the library's own order. Tests that cannot foresee the scan order sort
    // the result before comparing.
    juce::StringArray libraryPaths() const
    {
        juce::StringArray paths;

        for (const auto& node : library.library)
            paths.add (node["path"].toString());

        return paths;
    }

    test::ScopedPresetHome home;
    juce::UndoManager undo;
    juce::Array<juce::File> directories, workList;
    // Left empty, it means that no file is taken for a legacy preset.
    std::function<bool (juce::File)> legacyTest;
    std::shared_ptr<test::RecordingFileActions> trash = std::make_shared<test::RecordingFileActions>();
    // The cache lies in a folder beside the two scanned ones, so a scan never comes across it.
    MDL_Manager library { &undo, home.folder().getChildFile ("cache").getChildFile ("ZBR_md_lib.kelvane") };
    Heard heard;
};
} // namespace

TEST (MetadataLists, ConvertListNumbersItemsInOrder)
{
    const struct
    {
        const char* text;
        std::map<juce::String, juce::String> expected;
    } cases[] = {
        { "Bright,Deep,", { { "timbres0", "Bright" }, { "timbres1", "Deep" } } },
        { "a, ,b", { { "timbres0", "a" }, { "timbres2", "b" } } },     // a blank keeps its number
        { "a,,b", { { "timbres0", "a" }, { "timbres1", "b" } } },      // an empty piece takes none
        { "  x , y ,z,  ", { { "timbres0", "x" }, { "timbres1", "y" }, { "timbres2", "z" } } },
        { "", {} },
        { " , ", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::ValueTree node ("Patch");
        // The comma list is set as a property first, because convertList has to remove it: none of
        // the expected maps contains "timbres", not even the one for an empty list.
        node.setProperty ("timbres", c.text, nullptr);
        MDL_Manager::convertList (node, c.text, "timbres");
        EXPECT_EQ (propertiesOf (node), c.expected);
    }
}

TEST (MetadataLists, NodeCopiesMetadataAndExpandsTags)
{
    juce::ValueTree patch ("patch");
    juce::ValueTree metadata ("metadata");
    metadata.setProperty ("name", "Glass", nullptr).setProperty ("alpha", "3", nullptr);
    metadata.setProperty ("types", "Keys,Bell", nullptr).setProperty ("timbres", "", nullptr);
    patch.appendChild (metadata, nullptr);

    const auto node = MDL_Manager::parsePatchMetadata (patch, "/p/Glass.xml");
    // The node's type starts with a capital letter, unlike the "patch" root it is made from.
    EXPECT_EQ (node.getType().toString(), "Patch");
    // "alpha" is no known key and is copied all the same. Both tag lists disappear: "types"
    // becomes types0 and types1, while the empty "timbres" leaves nothing behind.
    EXPECT_EQ (propertiesOf (node), (std::map<juce::String, juce::String> {
                                        { "name", "Glass" }, { "alpha", "3" }, { "path", "/p/Glass.xml" }, { "types0", "Keys" }, { "types1", "Bell" } }));

    // Without "metadata" only the path is left.
    EXPECT_EQ (propertiesOf (MDL_Manager::parsePatchMetadata (juce::ValueTree ("patch"), "/x.xml")),
               (std::map<juce::String, juce::String> { { "path", "/x.xml" } }));
}

TEST (MetadataLists, ValidityTestsInOrder)
{
    // Makes the barest patch that passes: all the keys are there but only the collection has text.
    // It is a new tree at each call, so what one case removes is not missing in the next.
    const auto full = [] {
        juce::ValueTree patch ("patch");
        juce::ValueTree metadata ("metadata");

        for (const char* key : { "name", "author", "collection", "notes", "category", "favourite", "instrument", "types", "timbres" })
            metadata.setProperty (key, "", nullptr);

        metadata.setProperty ("collection", "Pads", nullptr);
        patch.appendChild (metadata, nullptr);
        patch.appendChild (juce::ValueTree ("parameter_data"), nullptr);
        return patch;
    };

    const auto without = [&] (const char* key) {
        auto patch = full();
        // getChildWithName returns a handle to the child inside patch, so removing the property
        // there changes patch itself.
        patch.getChildWithName ("metadata").removeProperty (key, nullptr);
        return patch;
    };

    const auto missingChild = [&] (const char* type) {
        auto patch = full();
        patch.removeChild (patch.getChildWithName (type), nullptr);
        return patch;
    };

    auto emptyCollection = full();
    emptyCollection.getChildWithName ("metadata").setProperty ("collection", "", nullptr);

    const auto existing = juce::File::createTempFile (".xml");
    // createTempFile only picks an unused name, so the file has to be written before it can count
    // as existing.
    existing.replaceWithText ("x");
    const auto missing = existing.getSiblingFile ("no-such-preset.xml");

    // The number before a case is the place of the rule it breaks. Each case breaks one rule only
    // and keeps the others, so a rule that is dropped leaves its case accepted.
    const struct
    {
        const char* what;
        juce::ValueTree patch;
        juce::File file;
        bool invalid;
    } cases[] = {
        { "all keys, only collection filled", full(), existing, false },
        { "no file name skips the file test", full(), juce::File(), false },
        { "1 invalid tree", juce::ValueTree(), juce::File(), true },
        { "2 no metadata", missingChild ("metadata"), juce::File(), true },
        { "3 no parameter_data", missingChild ("parameter_data"), juce::File(), true },
        { "4 no name", without ("name"), juce::File(), true },
        { "4 no author", without ("author"), juce::File(), true },
        { "4 no collection", without ("collection"), juce::File(), true },
        { "5 empty collection", emptyCollection, juce::File(), true },
        { "6 no notes", without ("notes"), juce::File(), true },
        { "6 no category", without ("category"), juce::File(), true },
        { "6 no favourite", without ("favourite"), juce::File(), true },
        { "6 no instrument", without ("instrument"), juce::File(), true },
        { "6 no types", without ("types"), juce::File(), true },
        { "6 no timbres", without ("timbres"), juce::File(), true },
        { "7 named file missing", full(), missing, true },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (MDL_Manager::testForInvalidPatch (c.patch, c.file), c.invalid);
    }

    existing.deleteFile();
}

TEST (MetadataLists, NameCheck)
{
    // The empty name passes because this test looks only for forbidden characters.
    // isUsableFileName, in the next test, is the stricter one and refuses it.
    EXPECT_TRUE (MDL_Manager::validatePatchNameString (""));
    EXPECT_TRUE (MDL_Manager::validatePatchNameString ("Warm Pad 2"));

    for (const char* bad : { "a/b", "why?", "a\\b", "c:d", "st*r", "q\"q", "<x", "x>", "p|p" })
        EXPECT_FALSE (MDL_Manager::validatePatchNameString (bad)) << bad;
}

TEST (MetadataLists, AFileNameFromAPresetNameIsOneRule)
{
    // Whoever makes a file name of a preset's name (a save, an import, a rename) asks
    // the same question; a save and an import here, the rename in the browser's tests.
    const struct
    {
        // The length limit counts bytes in UTF-8, not characters: 200 letters "n" pass and 201 do
        // not, while 101 two-byte letters are refused although they are only 101 characters.
        juce::String name;
        bool usable;
    } cases[] = {
        { "Warm Pad 2", true },
        { juce::String::repeatedString ("n", 200), true },
        { juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9"), true },
        { "", false },
        { ".", false },
        { "..", false },
        { "a/b", false },
        { "a\\b", false },
        { "c:d", false },
        { "why?", false },
        { "tab\there", false },
        { "del\x7f", false },
        { juce::String::repeatedString ("n", 201), false },
        { juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xa9"), 101), false }, // 202 bytes
    };

    const auto folder = juce::File::createTempFile ("names");
    // The temp path is only a name until this call makes it a folder; saves and import targets
    // below go there.
    ASSERT_TRUE (folder.createDirectory());
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    kelvane::zbr::PatchManager store (host.treeState, home.folder().getChildFile ("state.kelvane"), home.factory());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.substring (0, 20));
        EXPECT_EQ (MDL_Manager::isUsableFileName (c.name), c.usable);
        // An unusable name gives an empty File, which is how importTargetFor says that there is no
        // target.
        EXPECT_EQ (MDL_Manager::importTargetFor (folder, c.name) != juce::File(), c.usable);

        auto metadata = kelvane::zbr::PatchManager::createTemplateMetadata();
        metadata.setProperty ("name", c.name, nullptr).setProperty ("collection", "User", nullptr);
        // The result must agree with isUsableFileName for each name, so that saving and importing
        // cannot drift apart in what they accept.
        EXPECT_EQ (store.savePatch (metadata, folder.getFullPathName(), false), c.usable);

        if (! c.usable)
        {
            EXPECT_TRUE (store.lastSaveError.contains ("cannot be a file name")) << "said, not an earlier save's failure";
            // No file name could be made, so the folder is what gets reported as the target.
            EXPECT_EQ (store.lastSaveTarget, folder);
        }
    }

    // This folder lies outside the preset home, so the test has to remove it itself.
    folder.deleteRecursively();
}

TEST_F (Library, RescanSortsFilesIntoLibraryAndLists)
{
    const auto good = preset ("Good.xml", "Good");
    const auto nested = preset ("sub/Nested.xml", "Nested", 1);
    const auto noParameters = test::writePreset (directories[0].getChildFile ("NoParams.xml"), test::fullMetadata ("NoParams"), false);
    auto otherInstrument = test::fullMetadata ("Other");
    // The instrument is compared exactly, blanks included. Such a file belongs to some other
    // instrument: it enters neither the library nor the list of invalid presets.
    otherInstrument.back().second = "Lumetra FM "; // one blank too many
    test::writePreset (directories[0].getChildFile ("Other.xml"), otherInstrument);
    // XML without metadata is not seen as a broken preset but as something else, so it is passed
    // over without being listed; the count of two invalid files below depends on it.
    directories[0].getChildFile ("NoMetadata.xml").replaceWithText ("<patch><parameter_data/></patch>");
    const auto truncated = directories[0].getChildFile ("Truncated.xml");
    truncated.replaceWithText ("<patch><metadata name=\"T\"");
    directories[0].getChildFile ("Root.xml").replaceWithText ("<preset><metadata name=\"R\"/></preset>");
    // A hidden file and one with another ending do not take part in the scan, although their
    // content is a good preset.
    preset (".Hidden.xml", "Hidden");
    preset ("Good.txt", "Text");

    // Two files with equal name and collection: one enters, the other is a duplicate.
    const auto twinA = preset ("TwinA.xml", "Twin");
    // The twins lie in different folders, so duplicates have to be found across the whole scan and
    // not just within one folder.
    const auto twinB = preset ("TwinB.xml", "Twin", 1);

    rescan();

    const auto paths = libraryPaths();
    // Good, Nested and one of the two twins.
    EXPECT_EQ (paths.size(), 3);
    EXPECT_TRUE (paths.contains (good.getFullPathName()));
    EXPECT_TRUE (paths.contains (nested.getFullPathName()));
    // The two truth values must differ, so exactly one twin is listed. Which of them it is stays
    // open.
    EXPECT_NE (paths.contains (twinA.getFullPathName()), paths.contains (twinB.getFullPathName()));
    ASSERT_EQ (library.duplicatePatches.size(), 1u);
    EXPECT_TRUE (library.duplicatePatches[0] == twinA || library.duplicatePatches[0] == twinB);
    EXPECT_FALSE (paths.contains (library.duplicatePatches[0].getFullPathName()));
    // A file that is not XML is named with the invalid ones; XML that is no preset is passed over.
    ASSERT_EQ (library.invalidPatches.size(), 2u);
    EXPECT_NE (std::find (library.invalidPatches.begin(), library.invalidPatches.end(), noParameters), library.invalidPatches.end());
    EXPECT_NE (std::find (library.invalidPatches.begin(), library.invalidPatches.end(), truncated), library.invalidPatches.end());
    EXPECT_TRUE (library.legacyPatches.empty());

    const auto node = library.findNode (good.getFullPathName());
    EXPECT_EQ (node["types0"].toString(), "Warm");
    EXPECT_EQ (node["types1"].toString(), "Wide");
    EXPECT_EQ (node["timbres0"].toString(), "Soft");
    // The node carries the numbered tags in place of the comma list, and a scan leaves nothing
    // selected.
    EXPECT_FALSE (node.hasProperty ("types"));
    EXPECT_FALSE (node.hasProperty ("selected"));

    // The cache holds the same library.
    EXPECT_TRUE (KV_GzipHandler::getValueTreeFromFile (library.cacheFile).isEquivalentTo (library.library));
}

TEST_F (Library, RescanSkipsMissingFoldersAndEmptiesItsLists)
{
    preset ("A.xml", "A");
    legacyTest = [] (juce::File f) { return f.getFileName() == "A.xml"; };
    rescan();
    // A legacy preset goes to its own list and stays out of the library, even though the file
    // would pass as a normal preset.
    EXPECT_EQ (library.legacyPatches.size(), 1u);
    EXPECT_EQ (library.library.getNumChildren(), 0);

    legacyTest = {};
    // An empty File and a folder that does not exist must both be stepped over. They come after
    // the good folders, and the preset found there must still be listed.
    directories.add (juce::File());
    directories.add (home.folder().getChildFile ("gone"));
    rescan();
    // The rescan starts its lists afresh; otherwise A.xml would still be reported as legacy here.
    EXPECT_TRUE (library.legacyPatches.empty());
    EXPECT_EQ (library.library.getNumChildren(), 1);
}

namespace
{
/** Links made inside the home (link path and target text, relative ones as "ln -s"
    makes them), and the presets the library must then hold, relative to the home.
    Every case starts with factory/A.xml, user/U.xml and the unscanned linked/L.xml. */
struct LinkCase
{
    const char* what;
    // The first text is the link, relative to the home. The second is stored in the link as it
    // stands and is resolved from the folder the link lies in: "../linked" in "factory/more" leads
    // to "linked" in the home.
    std::vector<std::pair<const char*, const char*>> links;
    std::vector<const char*> expected;
};

// Joins the Library fixture with a table row as parameter, so each link layout runs as a test of
// its own with fresh folders.
class RescanLinks : public Library, public ::testing::WithParamInterface<LinkCase> {};
} // namespace

TEST_P (RescanLinks, FollowsLinksButListsNoPresetTwice)
{
    preset ("A.xml", "A");
    preset ("U.xml", "U", 1);
    // This preset lies in neither scanned folder, so it can enter the library only through a link.
    test::writePreset (home.folder().getChildFile ("linked/L.xml"), test::fullMetadata ("L"));

    for (const auto& [link, target] : GetParam().links)
    {
        const auto file = home.folder().getChildFile (link);
        // Some links lie in folders that do not exist yet, such as "factory/sub".
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // symlink does not look at its target, which is what makes the dangling case possible.
        ASSERT_EQ (::symlink (target, file.getFullPathName().toRawUTF8()), 0) << link;
    }

    rescan();

    juce::StringArray expected;

    for (const auto* path : GetParam().expected)
        expected.add (home.folder().getChildFile (path).getFullPathName());

    auto paths = libraryPaths();
    // Both lists are sorted, with case respected, so that the order in which a folder is read
    // plays no part.
    paths.sort (false);
    expected.sort (false);
    EXPECT_EQ (paths, expected);
    // The text after << is evaluated only when the check fails, that is when the list has an
    // element, so front() is never called on an empty list.
    EXPECT_TRUE (library.duplicatePatches.empty()) << library.duplicatePatches.front().getFullPathName();
}

// The loops test that the scan ends at all; the links between folders test that one real file
// gives one entry. Where two links lead to the same folder, the path under the factory folder is
// expected, since that folder is scanned first. A file reached by its own path and by a link keeps
// its own path.
INSTANTIATE_TEST_SUITE_P (
    Table, RescanLinks,
    ::testing::Values (
        LinkCase { "link to a folder outside", { { "factory/more", "../linked" } }, { "factory/A.xml", "user/U.xml", "factory/more/L.xml" } },
        LinkCase { "link back to its own folder", { { "factory/sub/loop", ".." } }, { "factory/A.xml", "user/U.xml" } },
        LinkCase { "link to the folder above both", { { "user/cycle", ".." } }, { "factory/A.xml", "user/U.xml" } },
        LinkCase { "link two folders up", { { "user/deep/up", "../.." } }, { "factory/A.xml", "user/U.xml" } },
        LinkCase { "link into the other scanned folder", { { "user/factory", "../factory" } }, { "factory/A.xml", "user/U.xml" } },
        LinkCase { "file link into the other scanned folder", { { "user/A.xml", "../factory/A.xml" } }, { "factory/A.xml", "user/U.xml" } },
        LinkCase { "two links to one outside folder", { { "factory/more", "../linked" }, { "user/again", "../linked" } },
                   { "factory/A.xml", "user/U.xml", "factory/more/L.xml" } },
        LinkCase { "outside folder that links to itself", { { "factory/more", "../linked" }, { "linked/self", "." } },
                   { "factory/A.xml", "user/U.xml", "factory/more/L.xml" } },
        LinkCase { "dangling link", { { "user/gone", "../nowhere" }, { "user/gone.xml", "../nowhere.xml" } }, { "factory/A.xml", "user/U.xml" } }),
    (test::NamedBy<&LinkCase::what>()));

TEST_F (Library, StoppedRescanKeepsWhatItScannedAndWritesTheCache)
{
    for (auto name : { "A", "B", "C" })
        preset (juce::String (name) + ".xml", name);

    // Lies in the second folder, which the stopped scan must not reach.
    preset ("D.xml", "D", 1);

    kelvane::gui::AlertWithThread alert;
    int seen = 0;

    // The stop request arrives while the second file is being read.
    legacyTest = [&] (juce::File) {
        // Sets the stop flag from inside the scan, so the moment is the same on every run. The
        // alert's thread is never started; the scan runs on the test's own thread and only looks
        // at the flag.
        if (++seen == 2)
            alert.signalThreadShouldExit();
        return false;
    };

    rescan (&alert);

    EXPECT_EQ (seen, 2);
    // The file being read when the request came is finished and kept; the third is not begun.
    EXPECT_EQ (library.library.getNumChildren(), 2);
    // Two of four files are done, since D in the second folder counts towards the total from the
    // start.
    EXPECT_DOUBLE_EQ (alert.getProgress(), 0.5);
    const auto cached = KV_GzipHandler::getValueTreeFromFile (library.cacheFile);
    // The cache is written after a stop too, and holds the same two presets as the library.
    EXPECT_EQ (cached.getNumChildren(), 2);
    EXPECT_FALSE (libraryPaths().contains (directories[1].getChildFile ("D.xml").getFullPathName()));
}

TEST_F (Library, WorkerRescanIsSwappedInOnTheMessageThread)
{
    const auto old = preset ("Old.xml", "Old");
    rescan();
    ASSERT_EQ (library.library.getNumChildren(), 1);
    preset ("New.xml", "New");

    kelvane::gui::AlertWithThread alert;
    // The scan runs on the alert's thread and gets the alert itself, to which it reports its
    // progress.
    alert.work = [this] (kelvane::gui::AlertWithThread* a) { rescan (a); };
    alert.startThread();
    // The worker has finished here, but the test has not yet run any messages, so its result can
    // only be waiting.
    ASSERT_TRUE (alert.waitForThreadToExit (10000 * test::waitScale));

    // Until the message thread runs, selections still find the old library.
    EXPECT_EQ (library.library.getNumChildren(), 1);
    library.selectPatch (old.getFullPathName(), true);
    EXPECT_EQ (heard.selected, juce::StringArray (old.getFullPathName()));

    // Pumps messages until the new library is in, but at most 100 times, so a swap that never
    // happens fails the check below instead of hanging the test.
    for (int i = 0; i < 100 && library.library.getNumChildren() == 1; ++i)
        test::pumpMessages();

    EXPECT_EQ (library.library.getNumChildren(), 2);
    EXPECT_DOUBLE_EQ (alert.getProgress(), 1.0);
    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (library.cacheFile).getNumChildren(), 2);
}

TEST_F (Library, SelectionIsOneNodeAndOneTransaction)
{
    const auto a = preset ("A.xml", "A").getFullPathName();
    const auto b = preset ("B.xml", "B").getFullPathName();
    rescan();

    library.selectPatch (a, true);
    library.selectPatch (a, true); // again: deselected and selected, heard again
    // Choosing the selected preset again must be heard, or clicking it a second time would load
    // nothing.
    EXPECT_EQ (heard.selected, juce::StringArray (a, a));

    library.selectPatch (b, false);
    EXPECT_EQ (heard.selected.size(), 2); // not heard by the library
    // Leaving out the notification affects the listener only: the mark still moves from A to B.
    EXPECT_TRUE ((bool) library.findNode (b)["selected"]);
    EXPECT_FALSE ((bool) library.findNode (a)["selected"]);

    // Undoing the last selection gives the previous node back, heard as a selection.
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE ((bool) library.findNode (a)["selected"]);
    EXPECT_FALSE ((bool) library.findNode (b)["selected"]);
    // The third entry comes from the undo. The silent selection of B is not in the list, but
    // undoing it is announced.
    EXPECT_EQ (heard.selected.size(), 3);

    // A path the library does not hold still clears the old selection, so that no node stays
    // marked for a preset that is not the current one.
    library.selectPatch ("/not/in/library.xml", true);
    for (const auto& node : library.library)
        EXPECT_FALSE ((bool) node["selected"]);

    // Only "selected" turning true is a selection; other properties that read as true are not.
    for (const auto& [property, value] : { std::pair<const char*, const char*> { "favourite", "1" },
                                           { "collection", "80s" },
                                           { "collection", "1 Keys" },
                                           { "alpha", "yes" },
                                           { "alpha", "3" } })
    {
        // JUCE reads a text as true when it starts with a number other than 0 or says "yes" or
        // "true". "80s" therefore counts as true, and a listener that looked only at the new value
        // would take it for a selection.
        library.findNode (b).setProperty (property, value, nullptr);
        EXPECT_EQ (heard.selected.size(), 3) << property << " " << value;
    }
}

TEST_F (Library, SelectionWithoutNotifyStillReachesOtherTreeListeners)
{
    const auto a = preset ("A.xml", "A").getFullPathName();
    rescan();

    // A plain tree listener, as a view might attach to the library. It does not go through
    // MDL_Manager's own listener list, which is what the silent selection leaves out.
    struct Counter final : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } other;

    library.library.addListener (&other);
    library.selectPatch (a, false);
    library.library.removeListener (&other);
    // Exactly one change: nothing was selected before, so there is no other node to unmark.
    EXPECT_EQ (other.changes, 1);
    EXPECT_TRUE (heard.selected.isEmpty());
}

TEST_F (Library, AddingAPresetSelectsItWithoutTests)
{
    auto noParameters = test::writePreset (directories[1].getChildFile ("Saved.xml"), test::fullMetadata ("Saved"), false);
    // Unlike a rescan, this adds the file without checking it for validity, so the incomplete
    // preset enters. It is announced as added and as selected.
    library.scanAndAddPatch (noParameters);
    EXPECT_EQ (heard.added, juce::StringArray (noParameters.getFullPathName()));
    EXPECT_EQ (heard.selected, juce::StringArray (noParameters.getFullPathName()));
    // Adding changes memory only; the caller has to write the cache.
    EXPECT_FALSE (library.cacheFile.exists());

    auto notAPreset = directories[1].getChildFile ("Notes.xml");
    notAPreset.replaceWithText ("<notes/>");
    library.scanAndAddPatch (notAPreset);
    // Skipping the validity tests does not mean taking any XML: a file with another root adds no
    // node.
    EXPECT_EQ (library.library.getNumChildren(), 1);
}

TEST_F (Library, CacheNeverHoldsSelectionAndDropsStaleNodes)
{
    const auto a = preset ("A.xml", "A");
    const auto b = preset ("B.xml", "B");
    rescan();
    library.selectPatch (a.getFullPathName(), true);
    // Written while A is selected, which is when the mark could slip into the cache.
    ASSERT_TRUE (library.writeToFile());

    auto cached = KV_GzipHandler::getValueTreeFromFile (library.cacheFile);
    ASSERT_EQ (cached.getNumChildren(), 2);
    for (const auto& node : cached)
        EXPECT_FALSE (node.hasProperty ("selected"));

    b.deleteFile();
    // Loading drops the node whose file is gone and writes the shortened library back, so the next
    // start does not meet it again.
    library.populateVTFromFile();
    EXPECT_EQ (libraryPaths(), juce::StringArray (a.getFullPathName()));
    EXPECT_EQ (library.staleCount, 0);
    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (library.cacheFile).getNumChildren(), 1); // rewritten
}

TEST_F (Library, ACacheThatMetAMemoryLimitIsNoDamage)
{
    // The test depends on making an allocation fail, which not every build allows; there it is
    // skipped rather than passed.
    if (! test::ScopedAllocationLimit::isAvailable())
        GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";

    const auto a = preset ("A.xml", "A");
    rescan();
    auto cached = KV_GzipHandler::getValueTreeFromFile (library.cacheFile);
    // The notes alone take 8 MiB, twice the 4 MiB allowed below, so the read is bound to fail
    // although the file is whole.
    cached.getChild (0).setProperty ("notes", juce::String::repeatedString ("x", 8 << 20), nullptr);
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (cached, library.cacheFile));

    {
        // The limit holds for this block only; writing the cache before it and the rescan after it
        // need normal memory.
        const test::ScopedAllocationLimit tight (4 << 20);
        EXPECT_FALSE (library.populateVTFromFile());
    }

    // The name ending in ".bad" is for damaged caches. Running out of memory says nothing about
    // the file, so it must stay in its place.
    EXPECT_FALSE (library.cacheFile.getSiblingFile ("ZBR_md_lib.kelvane.bad").exists()) << "a whole cache is not set aside";
    EXPECT_TRUE (library.cacheFile.existsAsFile());

    // The store then scans the presets again, as for a missing cache.
    rescan();
    EXPECT_EQ (libraryPaths(), juce::StringArray (a.getFullPathName()));
    EXPECT_TRUE (library.populateVTFromFile());
}

TEST_F (Library, CachedPathsOutsideThePresetFoldersAreDropped)
{
    const auto inside = preset ("In.xml", "In");
    const auto outside = test::writePreset (home.folder().getChildFile ("elsewhere/Out.xml"), test::fullMetadata ("Out"));
    const auto notXml = directories[0].getChildFile ("notes.txt");
    notXml.replaceWithText ("x");

    juce::ValueTree crafted ("MD_LIB");
    // Only the first path may survive. The others are a preset outside the folders, a file with
    // the wrong ending, a path that leaves the folder through "..", a relative path, the folder
    // itself and an empty text. The one with ".." begins with the folder's own path, so comparing
    // the start of the text would let it through.
    for (const auto& path : { inside.getFullPathName(), outside.getFullPathName(), notXml.getFullPathName(),
                              directories[0].getFullPathName() + "/../elsewhere/Out.xml", juce::String ("In.xml"),
                              directories[0].getFullPathName(), juce::String() })
        crafted.appendChild (juce::ValueTree ("Patch").setProperty ("path", path, nullptr).setProperty ("selected", true, nullptr), nullptr);

    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (crafted, library.cacheFile));
    library.populateVTFromFile();

    EXPECT_EQ (libraryPaths(), juce::StringArray (inside.getFullPathName()));
    // All the crafted nodes were marked as selected; the mark must be gone even from the one that
    // is kept.
    EXPECT_FALSE (library.findNode (inside.getFullPathName()).hasProperty ("selected"));

    // A crafted cache naming an outside file, loaded without the check, still trashes nothing.
    library.library.appendChild (juce::ValueTree ("Patch").setProperty ("path", outside.getFullPathName(), nullptr)
                                                          .setProperty ("collection", "Elsewhere", nullptr), nullptr);
    // Deletion checks the path by itself and does not rely on the check made at loading: the file
    // is left alone, its node stays and the path is listed as a failed removal.
    library.deleteCollection ("Elsewhere");
    EXPECT_TRUE (trash->trashed.empty());
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_TRUE (library.findNode (outside.getFullPathName()).isValid());
    ASSERT_EQ (library.failedRemovals.size(), 1u);
    EXPECT_EQ (library.failedRemovals[0], outside);
}

TEST_F (Library, RemovingPresets)
{
    // The user's presets: the factory folder's are never trashed.
    const auto a = preset ("A.xml", "A", 1);
    const auto b = preset ("B.xml", "B", 1);
    const auto gone = preset ("Gone.xml", "Gone", 1);
    rescan();
    // Deleted behind the library's back, after the scan has listed it.
    gone.deleteFile();

    // A preset whose file is gone keeps its node; nothing is heard.
    EXPECT_FALSE (library.removePatch (gone.getFullPathName(), true, true));
    EXPECT_TRUE (library.findNode (gone.getFullPathName()).isValid());
    EXPECT_EQ (heard.removed, 0);

    // The trash refuses: file and node stay, and the failure is reported.
    trash->trashResult = false;
    EXPECT_FALSE (library.removePatch (a.getFullPathName(), true, true));
    EXPECT_TRUE (library.findNode (a.getFullPathName()).isValid());
    // Holds the failures of the latest removal only; the successful one below empties it again.
    ASSERT_EQ (library.failedRemovals.size(), 1u);
    EXPECT_EQ (heard.removed, 0);

    trash->trashResult = true;
    EXPECT_TRUE (library.removePatch (a.getFullPathName(), true, true));
    EXPECT_FALSE (library.findNode (a.getFullPathName()).isValid());
    EXPECT_TRUE (library.failedRemovals.empty());
    EXPECT_EQ (heard.removed, 1);

    // Without the trash, the file stays where it is.
    EXPECT_TRUE (library.removePatch (b.getFullPathName(), false, false));
    // Still 1: with the last argument false the node goes without the listener being told.
    EXPECT_EQ (heard.removed, 1);
    // A appears twice because the refused attempt is recorded as well. B is missing, since its
    // removal did not go through the trash.
    EXPECT_EQ (trash->trashed, (std::vector<juce::File> { a, a }));
}

TEST_F (Library, BatchRemovalsAreHeardOnce)
{
    std::vector<juce::File> pads;
    for (auto name : { "A", "B", "C" })
        pads.push_back (preset (juce::String (name) + ".xml", name, 1));

    auto other = test::fullMetadata ("Lead");
    other[2].second = "pads"; // another collection: names compare exactly
    const auto lead = test::writePreset (directories[1].getChildFile ("Lead.xml"), other);
    rescan();

    // A batch that removes nothing is not heard: the views keep what they show.
    library.removePatchArray ({}, true, true);
    // The same must hold for an empty batch and for one in which each removal fails, as the next
    // step shows.
    EXPECT_EQ (heard.removed, 0);
    trash->trashResult = false;
    library.deleteCollection ("Pads");
    EXPECT_EQ (heard.removed, 0);
    // All four nodes are kept, because a node may go only once its file has.
    EXPECT_EQ (libraryPaths().size(), 4);
    trash->trashResult = true;
    // Forgets the refused attempts, so that the count of three below covers the second try alone.
    trash->trashed.clear();

    library.deleteCollection ("Pads");
    // Three presets went with one call to the listener, so a view rebuilds itself once.
    EXPECT_EQ (heard.removed, 1);
    EXPECT_EQ (libraryPaths(), juce::StringArray (lead.getFullPathName()));
    EXPECT_EQ (trash->trashed.size(), 3u);
}

TEST_F (Library, AnotherInstancesWriteRightAfterOursIsNotTakenForOurs)
{
    const auto a = preset ("A.xml", "A").getFullPathName();
    rescan();

    // A second manager on the same cache file and folders takes the part of another running
    // instance. It has its own library tree and its own idea of what the cache last held.
    MDL_Manager other { &undo, library.cacheFile };
    other.directories = &directories;
    other.wildcard = "*.xml";
    ASSERT_TRUE (other.populateVTFromFile());
    auto added = preset ("Theirs.xml", "Theirs", 1);

    /** The other instance saves a preset and writes the cache the moment this one's
        cache is renamed into place, before its write has returned. */
    struct RightAfter final : KV_DurableWriter::FileSystem
    {
        std::function<void()> then;
        int openFolder (const char* path) override
        {
            // Empties then before running it. The other instance's write comes through this same
            // function, and without the exchange it would start itself again without end.
            if (auto run = std::exchange (then, nullptr))
                run();
            return FileSystem::openFolder (path);
        }
    } rightAfter;

    rightAfter.then = [&]
    {
        other.scanAndAddPatch (added);
        ASSERT_TRUE (other.writeToFile());
    };

    library.findNode (a).setProperty ("favourite", "1", nullptr);
    {
        const KV_DurableWriter::ScopedFileSystem scoped (rightAfter);
        ASSERT_TRUE (library.writeToFile());
    }
    // An empty then proves that the hook has run; otherwise the checks below would pass judgement
    // on a race that never took place.
    ASSERT_EQ (rightAfter.then, nullptr) << "the other instance wrote";

    // Its cache is not the one this instance wrote: what it added is taken in.
    EXPECT_TRUE (library.takeChangesFromOtherInstances());
    EXPECT_TRUE (library.findNode (added.getFullPathName()).isValid());
    ASSERT_TRUE (library.writeToFile());
    // A and the preset added by the other instance: writing again must not drop what was taken in.
    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (library.cacheFile).getNumChildren(), 2);
}

TEST_F (Library, TwoInstancesSharingTheCacheKeepEachOthersFavourites)
{
    // A second instance (another plug-in in the host, or the program) over the same
    // cache: each writes its whole library, and neither may undo the other's marks.
    const auto a = preset ("A.xml", "A").getFullPathName();
    const auto b = preset ("B.xml", "B").getFullPathName();
    rescan();

    MDL_Manager other { &undo, library.cacheFile };
    other.directories = &directories;
    other.wildcard = "*.xml";
    ASSERT_TRUE (other.populateVTFromFile());

    const auto mark = [] (MDL_Manager& m, const juce::String& path, const char* value)
    {
        // Marks the node in memory and then writes the whole library. The preset file itself is
        // not touched, which the rescan at the end relies on.
        m.findNode (path).setProperty ("favourite", value, nullptr);
        ASSERT_TRUE (m.writeToFile());
    };

    // Reads the favourites from disk each time, so the checks see what a third instance would
    // load.
    const auto cachedFavourites = [this]
    {
        std::map<juce::String, juce::String> out;

        for (const auto& node : KV_GzipHandler::getValueTreeFromFile (library.cacheFile))
            out[node["path"].toString()] = node["favourite"].toString();

        return out;
    };

    // An instance's write may carry only its own changes. In the fourth step the second still
    // holds A as "1" from its last write, but it did not set that itself since, so the "0" the
    // first wrote in the third step must stand.
    const struct
    {
        const char* what;
        MDL_Manager* writer;
        juce::String path;
        const char* value; // nullptr: a write that changes no favourite
        const char* cachedA;
        const char* cachedB;
    } steps[] = {
        { "the first marks A", &library, a, "1", "1", "0" },
        { "the second marks B, knowing nothing of A", &other, b, "1", "1", "1" },
        { "the first unmarks A", &library, a, "0", "0", "1" },
        { "the second writes again, holding A as marked", &other, {}, nullptr, "0", "1" },
        { "the first writes again, holding B as unmarked", &library, {}, nullptr, "0", "1" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);

        if (step.value != nullptr)
            mark (*step.writer, step.path, step.value);
        else
            ASSERT_TRUE (step.writer->writeToFile());

        const auto cached = cachedFavourites();
        EXPECT_EQ (cached.at (a), step.cachedA);
        EXPECT_EQ (cached.at (b), step.cachedB);

        // The writer's own library now agrees with what it wrote.
        EXPECT_EQ (step.writer->findNode (a)["favourite"].toString(), step.cachedA);
        EXPECT_EQ (step.writer->findNode (b)["favourite"].toString(), step.cachedB);
    }

    // A rescan reads the preset files, which stand over the cache.
    rescan();
    // B was marked in the cache only and its file still says "0", so the mark is gone after the
    // rescan.
    EXPECT_EQ (cachedFavourites().at (b), "0");
}

namespace
{
// Lets a check list its expected paths in place. The order is kept, so callers give the paths in
// the order of the list they compare with.
juce::StringArray pathsOf (std::initializer_list<juce::String> paths)
{
    juce::StringArray list;
    for (const auto& path : paths)
        list.add (path);
    return list;
}
} // namespace

TEST_F (Library, AnotherInstancesAdditionsAndRemovalsReachTheCacheAndThisLibrary)
{
    // Two instances over one cache: each adds a preset the other has not seen;
    // the other removes one. Each write takes the other's changes first.
    const auto a = preset ("A.xml", "A", 1).getFullPathName();
    const auto b = preset ("B.xml", "B", 1).getFullPathName();
    rescan();

    MDL_Manager other { &undo, library.cacheFile };
    other.directories = &directories;
    other.wildcard = "*.xml";
    ASSERT_TRUE (other.populateVTFromFile());

    const auto cachedPaths = [this]
    {
        juce::StringArray paths;
        for (const auto& node : KV_GzipHandler::getValueTreeFromFile (library.cacheFile))
            paths.add (node["path"].toString());
        // Sorted with case respected, because the merged order depends on who wrote last.
        paths.sort (false);
        return paths;
    };

    // This one saves C; the other, knowing nothing of it, saves D.
    auto c = preset ("C.xml", "C", 1);
    library.scanAndAddPatch (c);
    ASSERT_TRUE (library.writeToFile());
    auto d = preset ("D.xml", "D", 1);
    other.scanAndAddPatch (d);
    ASSERT_TRUE (other.writeToFile());
    // Neither write may lose a preset: the second instance never saw C being added, yet C must
    // survive its write.
    EXPECT_EQ (cachedPaths(), pathsOf ({ a, b, c.getFullPathName(), d.getFullPathName() }));
    EXPECT_TRUE (other.findNode (c.getFullPathName()).isValid()) << "taken in by the writer";

    // This one learns of D without writing: what a browser being shown does.
    EXPECT_TRUE (library.takeChangesFromOtherInstances());
    EXPECT_TRUE (library.findNode (d.getFullPathName()).isValid());
    // The first call also notes which state of the cache it has seen, so an unchanged cache is not
    // taken in twice.
    EXPECT_FALSE (library.takeChangesFromOtherInstances()) << "nothing new since";

    // The other deletes B (its file goes); this one's next write does not bring it back.
    ASSERT_TRUE (juce::File (b).deleteFile());
    other.removePatchArray ({}, false, false);
    // Removes the node directly, as the file is already gone and neither trash nor listener
    // matters here.
    other.library.removeChild (other.findNode (b), nullptr);
    ASSERT_TRUE (other.writeToFile());
    // This instance still has B when it writes. It has to see that B was in the cache before and
    // is not now, which makes it a removal by the other and not a preset the other lacks.
    ASSERT_TRUE (library.writeToFile());
    EXPECT_EQ (cachedPaths(), pathsOf ({ a, c.getFullPathName(), d.getFullPathName() }));
    EXPECT_FALSE (library.findNode (b).isValid());

    // A preset this one removed itself (its file still there) is not taken back.
    library.library.removeChild (library.findNode (a), nullptr);
    // The cache on disk still lists A and the file exists, so A looks like something the other
    // instance added. That this instance knew A and dropped it is what decides.
    ASSERT_TRUE (library.writeToFile());
    EXPECT_FALSE (cachedPaths().contains (a));
}

TEST_F (Library, PresetFilesTheCacheDoesNotKnowAreListedAgain)
{
    const auto a = preset ("A.xml", "A", 1);
    rescan();

    // Saved since by another instance, or while the cache could not be written.
    const auto unlisted = preset ("New.xml", "New", 1);
    const auto invalid = test::writePreset (directories[1].getChildFile ("Broken.xml"), test::fullMetadata ("Broken"), false);
    // Carries the name and collection of A, so it is a duplicate of a preset that is already
    // listed.
    const auto twin = test::writePreset (directories[1].getChildFile ("Twin.xml"), test::fullMetadata ("A"));
    auto otherInstrument = test::fullMetadata ("Other");
    otherInstrument.back().second = "Another Synth";
    test::writePreset (directories[0].getChildFile ("Other.xml"), otherInstrument);

    // Both a legacy preset and a file that is no XML: the rescan lists neither.
    const auto legacy = preset ("Old.xml", "Old", 1);
    ASSERT_TRUE (directories[1].getChildFile ("Text.xml").replaceWithText ("just words"));
    legacyTest = [] (juce::File f) { return f.getFileName() == "Old.xml"; };

    // Loads the old cache, which knows A alone; the files written since are not looked for here.
    ASSERT_TRUE (library.populateVTFromFile());
    EXPECT_EQ (libraryPaths(), juce::StringArray (a.getFullPathName()));
    // One file of five is added: the broken one, the twin, the one for another instrument and the
    // legacy one are all refused, and the text file is no preset to begin with.
    EXPECT_EQ (library.addUnlistedPresets (legacyTest), 1);
    EXPECT_EQ (libraryPaths(), pathsOf ({ a.getFullPathName(), unlisted.getFullPathName() }));
    EXPECT_EQ (library.findNode (unlisted.getFullPathName())["types0"].toString(), "Warm") << "a node as a rescan builds it";
    // A second pass finds nothing, since what the first one added is now known.
    EXPECT_EQ (library.addUnlistedPresets (legacyTest), 0);
    EXPECT_EQ (heard.added.size(), 0) << "tells no listener";

    // What it lists is what a rescan lists from the same files (but the twin, of
    // which a rescan keeps whichever it meets first).
    auto listed = libraryPaths();
    listed.sort (false);
    // With the twin still there the rescan might keep it in place of A, and the two lists would
    // differ for no good reason.
    ASSERT_TRUE (twin.deleteFile());
    rescan();
    auto scanned = libraryPaths();
    scanned.sort (false);
    EXPECT_EQ (listed, scanned);
    EXPECT_EQ (library.legacyPatches, std::vector<juce::File> { legacy });
}

TEST_F (Library, ACacheThatCannotBeWrittenKeepsWhatChangedInMemory)
{
    // No cache was ever written: loading one back would empty the library.
    const auto a = preset ("A.xml", "A", 1);
    const auto b = preset ("B.xml", "B", 1);
    {
        // Makes writes by the library fail as long as the block lasts, so the scan ends with a
        // library in memory and no cache.
        const test::WriteFaults full;
        rescan();
        EXPECT_FALSE (library.cacheFile.existsAsFile());

        // A save, and a removal whose file is gone.
        auto c = preset ("C.xml", "C", 1);
        library.scanAndAddPatch (c);
        // The node of B is now stale. Removing it must work without the detour over the cache,
        // which cannot be written.
        ASSERT_TRUE (b.deleteFile());
        // The result reports the failed write; the library in memory must have been brought up to
        // date nevertheless.
        EXPECT_FALSE (library.storeAndReload());
    }

    auto paths = libraryPaths();
    paths.sort (false);
    EXPECT_EQ (paths, pathsOf ({ a.getFullPathName(), directories[1].getChildFile ("C.xml").getFullPathName() }))
        << "B's file is gone, C stays";

    // Once writing works again, the same call stores what was kept in memory.
    EXPECT_TRUE (library.storeAndReload());
    EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (library.cacheFile).getNumChildren(), 2);
}

TEST_F (Library, CollectionDeletionKeepsFactoryPresetsAndNothingOutsideMoves)
{
    // Pads: two factory presets, one of the user's, one reached through a linked
    // folder in the user's folder (the file really lies elsewhere).
    const auto factoryA = preset ("A.xml", "A");
    const auto factoryB = preset ("B.xml", "B");
    const auto own = preset ("Own.xml", "Own", 1);
    const auto elsewhere = test::writePreset (home.folder().getChildFile ("shared/Far.xml"), test::fullMetadata ("Far"));
    // The link is stored as a relative text and resolves from the user folder to "shared" in the
    // home.
    ASSERT_EQ (::symlink ("../shared", directories[1].getChildFile ("linked").getFullPathName().toRawUTF8()), 0);
    rescan();
    const auto viaLink = directories[1].getChildFile ("linked/Far.xml");
    ASSERT_TRUE (library.findNode (viaLink.getFullPathName()).isValid());

    const auto files = library.countCollectionFiles ("Pads");
    EXPECT_EQ (files.factory, 2);
    // Counted by the path in the library: the linked preset lies under the user folder there and
    // counts as the user's, although its file is elsewhere.
    EXPECT_EQ (files.user, 2);
    EXPECT_EQ (MDL_Manager::describeCollectionDelete ("Pads", files).message,
               "Move the collection 'Pads' to the trash?\nIts factory patches are kept; only your own patches of it go.\n"
               "This action cannot be undone.");

    library.deleteCollection ("Pads");

    // The linked file is not even offered to the trash: the recording would show an attempt that
    // failed.
    EXPECT_EQ (trash->trashed, std::vector<juce::File> { own });
    EXPECT_EQ (library.keptFactoryPresets.size(), 2u);
    EXPECT_TRUE (elsewhere.existsAsFile()) << "the link is followed for listing, never for moving";
    ASSERT_EQ (library.failedRemovals, std::vector<juce::File> { viaLink });
    const auto report = library.describeCollectionDeleted ("Pads");
    // A removal that failed outranks factory presets that were kept: with both present the report
    // is an error. Further down, with only kept presets left, it is a warning.
    EXPECT_EQ (report.title, "ERROR");
    EXPECT_TRUE (report.message.contains ("'Pads'") && report.message.contains (viaLink.getFullPathName()));

    auto paths = libraryPaths();
    paths.sort (false);
    // A node goes only with its file, so the factory presets and the linked one are still listed.
    EXPECT_EQ (paths, pathsOf ({ factoryA.getFullPathName(), factoryB.getFullPathName(), viaLink.getFullPathName() }));

    // With the link's preset gone from the list, what is left is factory only.
    library.library.removeChild (library.findNode (viaLink.getFullPathName()), nullptr);
    const auto factoryOnly = library.countCollectionFiles ("Pads");
    EXPECT_EQ (MDL_Manager::describeCollectionDelete ("Pads", factoryOnly).message,
               "The collection 'Pads' holds factory patches only.\nFactory patches are kept: nothing is moved to the trash.");
    library.deleteCollection ("Pads");
    // Still the one file from the first deletion: a collection of factory presets sends nothing to
    // the trash.
    EXPECT_EQ (trash->trashed.size(), 1u);
    EXPECT_EQ (library.describeCollectionDeleted ("Pads").title, "WARNING");
    EXPECT_TRUE (library.describeCollectionDeleted ("Pads").message.contains ("'Pads' are kept"));
}

TEST_F (Library, AnImportNeverWritesOverAFileAndNamesWhatItCouldNotWrite)
{
    // A collection file is a tree of this type with a name, an instrument and whole presets as
    // children; it is written with the same compressed writer as the cache.
    juce::ValueTree collection (MDL_Manager::FileID);
    collection.setProperty ("name", "Gift", nullptr);
    collection.setProperty ("instrument", "Lumetra FM", nullptr);
    for (const auto* name : { "One", "Two" })
    {
        // The source files lie outside the scanned folders, so the import cannot find them there
        // already and call them duplicates.
        auto xml = lumetra::PresetFile::readXml (test::writePreset (home.folder().getChildFile (juce::String ("src/") + name + ".xml"),
                                                                    test::fullMetadata (name)));
        auto tree = juce::ValueTree::fromXml (*xml);
        // The presets are given the name of the collection they travel in, in place of the one
        // they were written with.
        tree.getChildWithName ("metadata").setProperty ("collection", "Gift", nullptr);
        collection.appendChild (tree, nullptr);
    }
    const auto file = home.folder().getChildFile ("gift.lmfmCol");
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (collection, file));

    int imported = 0, invalid = 0, duplicates = 0;
    {
        // Only writes of a file with this name fail, so the import meets one good and one failing
        // write in the same run.
        const test::WriteFaults full ({ "Two.xml" });
        // One preset that cannot be written is no failure of the whole import: the call still
        // returns noError and the details are in the counters and failedWrites.
        EXPECT_EQ (library.importCollectionFile (nullptr, file, imported, invalid, duplicates), MDL_Manager::noError);
    }

    EXPECT_EQ (imported, 1);
    // The preset itself is sound; one that could not be written is counted here too, so that the
    // numbers add up to the two in the file.
    EXPECT_EQ (invalid, 1);
    EXPECT_EQ (library.failedWrites, std::vector<juce::File> { directories[1].getChildFile ("Two.xml") });
    EXPECT_TRUE (directories[1].getChildFile ("One.xml").existsAsFile());
    EXPECT_FALSE (directories[1].getChildFile ("Two.xml").exists());
}

TEST_F (Library, AnImportWhoseFreeNameAnotherWriterTakesGoesOnToTheNext)
{
    juce::ValueTree collection (MDL_Manager::FileID);
    collection.setProperty ("name", "Gift", nullptr);
    collection.setProperty ("instrument", "Lumetra FM", nullptr);
    auto tree = juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (
        test::writePreset (home.folder().getChildFile ("src/One.xml"), test::fullMetadata ("One"))));
    tree.getChildWithName ("metadata").setProperty ("collection", "Gift", nullptr);
    collection.appendChild (tree, nullptr);
    const auto file = home.folder().getChildFile ("gift.lmfmCol");
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (collection, file));

    /** Another instance saves into each free name just before the import's file lands there. */
    struct Racing final : KV_DurableWriter::FileSystem
    {
        // Called at the last step, when the finished file is to take its name. The importer chose
        // that name while it was free, so only a rename that refuses to replace can notice the
        // newcomer.
        int renameNoReplace (const char* from, const char* to) override
        {
            // Takes the name on the first takes calls and lets later ones through. With takes = 2,
            // One.xml and One (2).xml are lost and the third call lands in One (3).xml.
            if (taken++ < takes)
                juce::File (juce::CharPointer_UTF8 (to)).replaceWithText ("another writer's preset");
            return FileSystem::renameNoReplace (from, to);
        }
        int takes = 0, taken = 0;
    };

    const struct
    {
        const char* what;
        int takes;
        const char* landsIn;
    } cases[] = {
        { "one name taken meanwhile", 1, "One (2).xml" },
        { "two names taken", 2, "One (3).xml" },
        { "a dozen names taken, one after the other", 12, "One (13).xml" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears the user folder, because files left by the case before would shift the numbers in
        // the names.
        for (const auto& f : directories[1].findChildFiles (juce::File::findFiles, false, "*"))
            f.deleteFile();

        // A new object per case starts its count of taken names at zero.
        Racing racing;
        racing.takes = c.takes;
        int imported = 0, invalid = 0, duplicates = 0;
        {
            const KV_DurableWriter::ScopedFileSystem scoped (racing);
            EXPECT_EQ (library.importCollectionFile (nullptr, file, imported, invalid, duplicates), MDL_Manager::noError);
        }

        EXPECT_EQ (imported, 1);
        // Names that were taken must not count as invalid presets: the import found another place
        // for the one it had.
        EXPECT_EQ (invalid, 0);
        EXPECT_TRUE (library.failedWrites.empty()) << "a name taken is no failed write";
        EXPECT_EQ (directories[1].getChildFile ("One.xml").loadFileAsString(), "another writer's preset") << "never written over";
        const auto landed = lumetra::PresetFile::readXml (directories[1].getChildFile (c.landsIn));
        ASSERT_NE (landed, nullptr);
        // Reads the file that landed, to be sure it is the imported preset and not one of the
        // other writer's texts.
        EXPECT_EQ (landed->getChildByName ("metadata")->getStringAttribute ("collection"), "Gift");
    }
}


// The library reads back the cache it wrote, also past the caps of every other file
// (90,000 presets make more than a million trees and values): the next start takes
// the cache, with no rescan.
TEST_F (Library, ItsOwnCacheReadsBackPastTheCapsOfOtherFiles)
{
    // Spread over four files, the 90,000 names come to 22,500 links for each, well below that
    // limit.
    constexpr int presets = 90000, files = 4; // a file system takes some 65,000 names for one file
    juce::Array<juce::File> sources;
    for (int k = 0; k < files; ++k)
        sources.add (preset ("One" + juce::String (k) + ".xml", "One" + std::to_string (k), 1));
    auto tree = juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (sources[0]));

    for (int i = 0; i < presets; ++i)
    {
        // A few files under many names: only the paths must exist.
        const auto path = directories[1].getChildFile ("P" + juce::String (i) + ".xml");
        // Loading drops nodes whose file does not exist, so each path has to be real. A hard link
        // is a real file name without the cost of writing another preset.
        ASSERT_EQ (::link (sources[i % files].getFullPathName().toRawUTF8(), path.getFullPathName().toRawUTF8()), 0);
        auto node = MDL_Manager::parsePatchMetadata (tree, path.getFullPathName());
        // Gives each node its own name; all of them are made from one and the same preset.
        node.setProperty ("name", "P" + juce::String (i), nullptr);
        library.library.appendChild (node, nullptr);
    }

    ASSERT_TRUE (library.writeToFile());
    auto failure = KV_GzipHandler::ReadFailure::none;
    // Proves that the library is large enough for the test to mean something: read with the
    // default limits, the same file must be refused.
    EXPECT_FALSE (KV_GzipHandler::getValueTreeFromFile (library.cacheFile, failure).isValid()) << "past the general caps";

    EXPECT_TRUE (library.populateVTFromFile());
    EXPECT_EQ (library.library.getNumChildren(), presets);
    // None of the 90,000 paths may be taken for stale, which would also cause the cache to be
    // rewritten.
    EXPECT_EQ (library.staleCount, 0);
    EXPECT_TRUE (library.invalidPatches.empty());
}

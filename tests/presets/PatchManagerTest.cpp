/*
 * Starts the preset store in a scratch home and checks what it reads from and writes to disk:
 * folders, browser state, library cache, preset files and the program-change slot table. Tests
 * prepare files first and then call make(), because a store takes in the saved state and the cache
 * while it is being built. Stores made in one test share the same files, so a second make() plays
 * the part of the next program start. Loads that the store asks for are recorded instead of
 * carried out, and the tests compare the recorded paths. The expected browser-state layout is
 * spelled out by hand, so a change of key, order or default value shows up here.
 */
#include "PresetTestSupport.h"

#include "presets/BrowserStateTree.h"
#include "presets/KV_GzipHandler.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/PresetFile.h"
#include "processor/KestroTestAudioProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace
{
using kelvane::zbr::PatchManager;

/** The product store, recording the loads that selections ask for. */
class LoadRecorder final : public Lumetra_PatchManager
{
public:
    using Lumetra_PatchManager::Lumetra_PatchManager;
    // Reports success without opening the file, so a test can name presets freely and then compare
    // which paths were asked for, and in what order.
    bool handlePatchLoad (juce::String path) override { loads.add (path); return true; }
    juce::StringArray loads;
};

// The count is a plain int with no lock, which is enough as long as announcements arrive on the
// message thread. CurrentPatchChangesAreAnnounced checks just that.
struct ChangeCounter final : PatchManager::Listener
{
    void patchChanged (PatchManager*) override { ++changes; }
    int changes = 0;
};

class Store : public ::testing::Test
{
protected:
    // Each call builds a new store over the same state file and factory folder. Whatever a test
    // wants the store to find must be on disk before the call. The factory folder is passed in, so
    // it does not come from the environment variable here.
    std::unique_ptr<LoadRecorder> make()
    {
        return std::make_unique<LoadRecorder> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    }

    /** Writes a browser-state file whose "ZBR_Props" holds these children. */
    static void writeBrowserState (std::initializer_list<juce::ValueTree> children)
    {
        // A ValueTree node can have only one parent, so callers pass loose trees; a subtree of
        // another tree has to be copied first.
        juce::ValueTree props ("ZBR_Props");

        for (const auto& child : children)
            props.appendChild (child, nullptr);

        // The children sit one level down, below "ZBR_Props", which is also where
        // ProcessorGetsTheProductStore finds them in a file the program wrote.
        juce::ValueTree root ("BrowserProperties");
        root.appendChild (props, nullptr);
        // A fatal assertion returns from this helper only. The calling test is marked as failed
        // but runs on.
        ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (root, Paths::getBrowserPropertiesFile()));
    }

    // Keeps the order of the children, so comparing with defaultChildren checks their positions as
    // well as their names.
    static juce::StringArray typesOf (const juce::ValueTree& tree)
    {
        juce::StringArray types;

        for (const auto& child : tree)
            types.add (child.getType().toString());

        return types;
    }

    // Declared before the host, so the scratch home is set up first and torn down last.
    test::ScopedPresetHome home;
    test::TreeStateHost host;
};

// The order is part of the expected layout: tests below reach children by position, such as 0 for
// the slots and 4 for the sort state. The names must match the stored keys letter for letter,
// "QsConfimationState" included.
const juce::StringArray defaultChildren { "ProgChangeSlots", "AndOrStates", "QsConfimationState", "ProgChangeOverwriteState",
                                          "PatchSortState", "SearchBarState", "LastDirectorySaved" };
} // namespace

TEST_F (Store, FirstStartUsesTheDefaultFoldersAndState)
{
    // No state file has been written at this point, so everything checked below comes from the
    // defaults.
    const auto store = make();
    const auto user = Paths::getUserPresetsFolder();

    EXPECT_EQ (user, home.folder().getChildFile (".local/share/Kelvane/Lumetra FM/Presets"));
    EXPECT_TRUE (user.isDirectory());
    EXPECT_EQ (store->directories, (juce::Array<juce::File> { home.factory(), user }));
    EXPECT_EQ (store->getPathToInitPatch(), home.factory().getFullPathName() + "/Init.xml");
    EXPECT_EQ (Paths::getMetadataLibraryFile(), home.folder().getChildFile (".config/Kelvane/Lumetra FM/ZBR_md_lib.kelvane"));
    EXPECT_TRUE (Paths::getMetadataLibraryFile().existsAsFile()); // the first rescan wrote it

    const auto& state = *store->browserState;
    EXPECT_EQ (typesOf (state), defaultChildren);
    const auto slots = state.getChild (0);
    // There is one slot for each MIDI program number. The child index is the number counted from 0
    // and the name counts from 1, so program 0 is "Slot1" and program 127 is "Slot128".
    ASSERT_EQ (slots.getNumChildren(), 128);
    EXPECT_EQ (slots.getChild (0).getType().toString(), "Slot1");
    EXPECT_EQ (slots.getChild (127).getType().toString(), "Slot128");

    for (const auto& slot : slots)
    {
        EXPECT_EQ (slot["assigned_patch"].toString(), "Empty");
        // A missing property also reads as an empty string, so only hasProperty can show that a
        // free slot still carries its "path" key. The next check fixes the property order, which
        // shows in the bytes written to disk.
        EXPECT_TRUE (slot.hasProperty ("path"));
        EXPECT_EQ (slot.getPropertyName (0).toString(), "assigned_patch");
    }

    EXPECT_EQ (state.getChildWithName ("AndOrStates")["typeAndFilterState"].toString(), "or");
    EXPECT_TRUE ((bool) state.getChildWithName ("QsConfimationState")["state"]);
    EXPECT_EQ ((int) state.getChildWithName ("PatchSortState")["id"], 4);
    EXPECT_EQ ((int) state.getChildWithName ("SearchBarState")["id"], 1);
    EXPECT_EQ (state.getChildWithName ("LastDirectorySaved")["state"].toString(), user.getFullPathName());
    EXPECT_FALSE (store->currentPatch.isValid());
    EXPECT_EQ (store->guiState, nullptr);
}

TEST_F (Store, FactoryFolderIsTheMachinesUnlessTheVariableNamesAnAbsolutePath)
{
    // The suite runs with the variable set; each case sets it as it needs and the
    // suite's value comes back at the end.
    const char* suiteValue = std::getenv (Paths::factoryPresetsVariable);
    // The text is copied because a later setenv may invalidate the pointer that getenv returned.
    // Afterwards suiteValue is only compared with null, which tells a variable that was unset from
    // one that was set but empty.
    const std::string saved = suiteValue != nullptr ? suiteValue : "";
    const auto own = home.folder().getChildFile ("own factory");
    const auto ownPath = own.getFullPathName().toStdString();
    const juce::File machines ("/opt/Kelvane/Lumetra FM/Patches");

    const struct
    {
        const char* what;
        // An absent value and an empty string are separate cases, since a variable can be set to
        // nothing. Both must lead to the machine's folder.
        std::optional<std::string> value; // none: unset
        juce::File expected;
    } cases[] = {
        { "unset", std::nullopt, machines },
        { "empty", "", machines },
        { "relative", "presets/factory", machines },
        { "absolute", ownPath, own },
        { "absolute with a trailing slash", ownPath + "/", own },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.value.has_value())
            setenv (Paths::factoryPresetsVariable, c.value->c_str(), 1);
        else
            unsetenv (Paths::factoryPresetsVariable);

        // The checks in this loop are EXPECTs on purpose: a fatal assertion would return before
        // the suite's value is put back, and later tests would run with this case's variable.
        EXPECT_EQ (Paths::getPathToPresetsFolder(), c.expected);

        // The store the program makes reads it when it is made.
        auto store = lumetra::makePatchManager() (host.treeState, Paths::getBrowserPropertiesFile());
        EXPECT_EQ (store->getFactoryPatchDirectory(), c.expected);
        EXPECT_EQ (store->directories.getFirst(), c.expected);
        EXPECT_EQ (store->getPathToInitPatch(), c.expected.getFullPathName() + "/Init.xml");
    }

    if (suiteValue != nullptr)
        setenv (Paths::factoryPresetsVariable, saved.c_str(), 1);
    else
        unsetenv (Paths::factoryPresetsVariable);
}

TEST_F (Store, SavedFolderListReplacesTheDefaults)
{
    // Folders that are there: a missing factory or user place takes the current folder.
    const auto a = home.folder().getChildFile ("srv/presets/a"), b = home.folder().getChildFile ("srv/presets/b");
    ASSERT_TRUE (a.createDirectory());
    ASSERT_TRUE (b.createDirectory());
    juce::ValueTree list ("GlobalDirectoryList");
    list.setProperty ("Dir0", a.getFullPathName(), nullptr).setProperty ("Dir1", b.getFullPathName(), nullptr);
    writeBrowserState ({ list });
    // The saved list stands alone: neither the factory nor the user folder of this home is added
    // to it.
    EXPECT_EQ (make()->directories, (juce::Array<juce::File> { a, b }));

    // A valid file without the list leaves no folder at all.
    writeBrowserState ({ juce::ValueTree ("PatchSortState").setProperty ("id", 2, nullptr) });
    EXPECT_TRUE (make()->directories.isEmpty());
}

TEST_F (Store, SavedStateIsMergedChildByChild)
{
    // "PatchSortState" is a child the defaults know, with an id other than the default 4; "Bogus"
    // is one they don't know. Together they show what merging keeps and what it drops.
    writeBrowserState ({ juce::ValueTree ("PatchSortState").setProperty ("id", 2, nullptr),
                         juce::ValueTree ("Bogus").setProperty ("x", 1, nullptr) });
    const auto store = make();

    // Saved children come first and the defaults that were not saved follow in their usual order.
    // Here the sort state moves from position 4 to 0, the slots go from 0 to 1, and the search bar
    // and last directory stay at 5 and 6.
    auto expected = defaultChildren;
    expected.move (4, 0);
    EXPECT_EQ (typesOf (*store->browserState), expected);
    EXPECT_EQ ((int) store->browserState->getChild (0)["id"], 2);

    // What the defaults lack is not kept, so the next save loses it.
    auto& saved = *store->getPerUserState();
    EXPECT_FALSE (saved.getChildWithName ("Bogus").isValid());
}

// Reading a state moves the saved children over and builds the free slots only when
// no saved list replaces them: the result must be what the defaults with a merged
// copy of the saved children give, for every shape of saved state.
TEST_F (Store, ReadStateIsTheDefaultsWithTheSavedChildrenMerged)
{
    // The names are given freely, so a case can hold a list that is short, starts at a later slot
    // or has no slots at all. Each slot gets an assigned patch, which sets it apart from a free
    // one.
    const auto slots = [] (std::initializer_list<const char*> names)
    {
        juce::ValueTree list ("ProgChangeSlots");

        for (const auto* name : names)
            list.appendChild (juce::ValueTree (name).setProperty ("assigned_patch", "Bells", nullptr).setProperty ("path", "/p/Bells.xml", nullptr), nullptr);

        return list;
    };
    const auto sort = juce::ValueTree ("PatchSortState").setProperty ("id", 2, nullptr);

    const struct
    {
        const char* what;
        bool file;
        // The children in saved order. Order matters to the merge, so some cases put the slot list
        // after another child or give it twice.
        std::vector<juce::ValueTree> saved;
    } cases[] = {
        { "no file", false, {} },
        { "nothing saved", true, {} },
        { "a short slot list", true, { slots ({ "Slot1", "Slot2" }) } },
        { "a slot list after another child", true, { sort, slots ({ "Slot9" }) } },
        { "two slot lists", true, { slots ({ "Slot1" }), sort, slots ({ "Slot3", "Slot4", "Slot5" }) } },
        { "an empty slot list and an unknown child", true, { juce::ValueTree ("Bogus"), slots ({}) } },
        { "no slot list", true, { sort } },
    };

    const auto factory = home.factory();
    const auto user = Paths::getUserPresetsFolder();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree props ("ZBR_Props");

        // The sort tree is the same node in three of the cases, and a node cannot hang below two
        // parents, so each case gets copies.
        for (const auto& child : c.saved)
            props.appendChild (child.createCopy(), nullptr);

        juce::ValueTree root ("BrowserProperties");
        root.appendChild (props, nullptr);
        const auto file = Paths::getBrowserPropertiesFile();
        // Removes what the case before left behind, so "no file" holds wherever it stands in the
        // table.
        file.deleteFile();

        if (c.file)
        {
            ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (root, file));
        }

        // The plain way to the result: full defaults, free slots included, with the saved children
        // merged in afterwards. Both quicker routes below are held against it.
        auto expected = kelvane::zbr::BrowserStateTree::makeDefaults (user);

        if (c.file)
            kelvane::zbr::BrowserStateTree::merge (expected, props);

        // One route goes through the file and the other starts from a tree in memory, where an
        // invalid tree stands for a missing file. The tree is handed over as a copy because
        // reading may move children out of what it is given.
        const auto fromFile = kelvane::zbr::BrowserStateTree::read (file, factory, user);
        const auto fromTree = kelvane::zbr::BrowserStateTree::fromSaved (c.file ? root.createCopy() : juce::ValueTree(), factory, user);

        EXPECT_TRUE (fromFile.state.isEquivalentTo (expected)) << fromFile.state.toXmlString() << expected.toXmlString();
        EXPECT_TRUE (fromTree.state.isEquivalentTo (expected));
        EXPECT_EQ (fromFile.directories, fromTree.directories);
        EXPECT_EQ (fromFile.state.getChildWithName ("ProgChangeSlots").getNumChildren(),
                   expected.getChildWithName ("ProgChangeSlots").getNumChildren());
    }
}

// The defaults are copied from a tree built once: every call must give the same
// bytes as building them edit by edit, whatever the folder, and a copy of its own,
// however the previous one was edited.
TEST (BrowserStateDefaults, EachCallGivesTheSameLayoutAsAFreshTreeOfItsOwn)
{
    // Builds the layout by hand without using BrowserStateTree, so the two can disagree.
    // Properties are set in the expected order, since the comparison is made on bytes.
    const auto built = [] (const juce::String& folder, bool withFreeSlots)
    {
        juce::ValueTree slots ("ProgChangeSlots");

        // The flag is part of the loop condition: without free slots the loop body never runs, but
        // "ProgChangeSlots" stays as an empty child, so the other children keep positions 1 to 6.
        for (int i = 1; withFreeSlots && i <= 128; ++i)
            slots.appendChild (juce::ValueTree ("Slot" + juce::String (i)).setProperty ("assigned_patch", "Empty", nullptr).setProperty ("path", "", nullptr), nullptr);

        juce::ValueTree props ("ZBR_Props");
        props.appendChild (slots, nullptr);
        props.appendChild (juce::ValueTree ("AndOrStates").setProperty ("typeAndFilterState", "or", nullptr).setProperty ("timbreAndFilterState", "or", nullptr), nullptr);
        props.appendChild (juce::ValueTree ("QsConfimationState").setProperty ("state", true, nullptr), nullptr);
        props.appendChild (juce::ValueTree ("ProgChangeOverwriteState").setProperty ("state", true, nullptr), nullptr);
        props.appendChild (juce::ValueTree ("PatchSortState").setProperty ("id", 4, nullptr), nullptr);
        props.appendChild (juce::ValueTree ("SearchBarState").setProperty ("id", 1, nullptr), nullptr);
        props.appendChild (juce::ValueTree ("LastDirectorySaved").setProperty ("state", folder, nullptr), nullptr);
        return props;
    };

    // The written bytes depend on the order of the properties, which isEquivalentTo does not
    // compare, so this is the stricter check.
    const auto bytesOf = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    };

    // Each case edits what it got before the next call, deep in the slots too.
    const struct
    {
        // Ends up as the "LastDirectorySaved" value. Folders come back in the table: the fourth
        // case repeats the first and the sixth repeats the second, so an edit leaking from an
        // earlier result into a later one would be seen.
        const char* folder;
        bool withFreeSlots;
    } cases[] = {
        { "/home/a/.local/share/Kelvane/Lumetra FM/Presets", true },
        { "/srv/other presets", true },
        { "/srv/other presets", false },
        { "/home/a/.local/share/Kelvane/Lumetra FM/Presets", true },
        { "/", false },
        { "/srv/other presets", true },
    };

    // Invalid until the first case has run, so the first inequality check below passes trivially
    // and the later ones carry the meaning.
    juce::ValueTree previous;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.folder) + (c.withFreeSlots ? " with free slots" : " without"));
        const juce::File folder (c.folder);
        auto defaults = kelvane::zbr::BrowserStateTree::makeDefaults (folder, c.withFreeSlots);

        EXPECT_EQ (bytesOf (defaults), bytesOf (built (folder.getFullPathName(), c.withFreeSlots)));
        // ValueTree compares by node, not by content, so this asks whether the call returned a
        // tree of its own.
        EXPECT_NE (defaults, previous);

        if (c.withFreeSlots)
        {
            // Index 4 is "Slot5". The edits change a property, add a child and drop the last slot,
            // at index 127, so sharing at any of these depths would spoil the next result.
            auto slot = defaults.getChild (0).getChild (4);
            slot.setProperty ("assigned_patch", "Bells", nullptr).setProperty ("path", "/p/Bells.xml", nullptr);
            slot.appendChild (juce::ValueTree ("Stray"), nullptr);
            defaults.getChild (0).removeChild (127, nullptr);
        }

        defaults.getChild (1).setProperty ("typeAndFilterState", "and", nullptr);
        defaults.getChild (6).setProperty ("state", "/elsewhere", nullptr);
        // Has to come after the edit of child 6: once child 3 is gone, "LastDirectorySaved" is at
        // index 5.
        defaults.removeChild (3, nullptr);
        defaults.setProperty ("Stray", 1, nullptr);
        // Holding the tree keeps its node alive, so the next call cannot be given the same address
        // by chance.
        previous = defaults;
    }

    // One more call after the last round of edits. It leaves the flag out, which also shows that
    // free slots are the default.
    EXPECT_EQ (bytesOf (kelvane::zbr::BrowserStateTree::makeDefaults (juce::File ("/srv/other presets"))),
               bytesOf (built ("/srv/other presets", true)));
}

TEST_F (Store, PerUserStateCarriesTheFolderListOnce)
{
    const auto store = make();
    store->directories.add (home.folder().getChildFile ("extra"));

    // Called twice on purpose: if the list were appended on each call without replacing the old
    // one, the count below would be 2.
    store->getPerUserState();
    auto& state = store->getPerUserState();
    // The state returned is the live tree and not a copy, so edits made through it change the
    // store.
    ASSERT_EQ (state.get(), store->browserState.get());

    int lists = 0;
    for (const auto& child : *state)
        lists += child.hasType ("GlobalDirectoryList") ? 1 : 0;

    EXPECT_EQ (lists, 1);
    const auto list = state->getChild (state->getNumChildren() - 1);
    ASSERT_TRUE (list.hasType ("GlobalDirectoryList"));
    // The factory and user folders plus the added one give "Dir0", "Dir1" and "Dir2", and no
    // further property.
    ASSERT_EQ (list.getNumProperties(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (list["Dir" + juce::String (i)].toString(), store->directories[i].getFullPathName());
}

TEST_F (Store, CurrentPatchChangesAreAnnounced)
{
    const auto store = make();
    ChangeCounter counter;
    store->addListener (&counter);
    store->addListener (&counter); // once only

    // The type is deliberately not "patch": the store must give the current preset that type while
    // keeping the children.
    juce::ValueTree given ("other");
    given.appendChild (juce::ValueTree ("metadata").setProperty ("name", "Bells", nullptr), nullptr);
    // The same tree is set twice and counted twice, so listeners hear of each call even when
    // nothing differs. Registering the counter twice must not double this to 4.
    store->setCurrentPatch (given);
    store->setCurrentPatch (given);
    EXPECT_EQ (counter.changes, 2);
    EXPECT_TRUE (store->currentPatch.hasType ("patch"));
    EXPECT_EQ (store->currentPatch.getChildWithName ("metadata")["name"].toString(), "Bells");

    // From another thread the change arrives later, on the message thread.
    std::thread worker ([&] { store->setCurrentPatch (given); });
    // After the join the worker's call has returned, yet the count is still 2, because the
    // announcement waits in the message queue. It is delivered on this thread by pumpMessages,
    // which makes it 3.
    worker.join();
    EXPECT_EQ (counter.changes, 2);
    test::pumpMessages();
    EXPECT_EQ (counter.changes, 3);
    // The counter is declared after the store and so is destroyed before it; without this the
    // store would be left holding a dangling listener.
    store->removeListener (&counter);
}

TEST_F (Store, TemplatesHoldTheNineKeys)
{
    const auto store = make();
    const auto patch = store->createPatchTemplate();
    ASSERT_EQ (patch.getNumChildren(), 2);
    EXPECT_TRUE (patch.getChild (1).hasType ("parameter_data"));

    const auto metadata = patch.getChild (0);
    ASSERT_TRUE (metadata.hasType ("metadata"));
    juce::StringArray keys;
    for (int i = 0; i < metadata.getNumProperties(); ++i)
        keys.add (metadata.getPropertyName (i).toString());

    // The order is compared too, not just the set of keys.
    EXPECT_EQ (keys, juce::StringArray ({ "name", "author", "collection", "notes", "category", "types", "timbres", "favourite", "instrument" }));
    EXPECT_EQ (metadata["favourite"].toString(), "0");
    EXPECT_EQ (metadata["instrument"].toString(), "Lumetra FM");
    // An absent property would read as void, so this shows that the name is there as text even in
    // a blank template.
    EXPECT_TRUE (metadata["name"].isString());
}

TEST_F (Store, DefaultPresetIsTheFirstWithAlphaOne)
{
    // The cache is written by hand because the test needs to choose each preset's "alpha". The
    // preset files are written as well, since a start drops cache entries whose file is gone.
    juce::ValueTree cache ("MD_LIB");
    juce::StringArray paths;

    for (auto [name, alpha] : { std::pair { "A", "2" }, { "B", "1" }, { "C", "1" } })
    {
        const auto file = test::writePreset (home.factory().getChildFile (juce::String (name) + ".xml"), test::fullMetadata (name));
        paths.add (file.getFullPathName());
        cache.appendChild (juce::ValueTree ("Patch").setProperty ("path", file.getFullPathName(), nullptr).setProperty ("alpha", alpha, nullptr), nullptr);
    }

    // Must be on disk before make(), which reads it while starting.
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (cache, Paths::getMetadataLibraryFile()));
    const auto store = make();
    ASSERT_EQ (store->libraryTree.getNumChildren(), 3); // from the cache, in its order

    store->loadDefaultPatch();
    // A has alpha 2, B and C have 1. The first match in library order is B, at index 1, and C is
    // not loaded after it.
    EXPECT_EQ (store->loads, juce::StringArray (paths[1]));

    // (A value that reads as false: any other change of a node counts as a selection.)
    store->libraryTree.getChild (1).setProperty ("alpha", 0, nullptr);
    // Now only A has a non-zero alpha, and its 2 does not count as a default.
    store->libraryTree.getChild (2).setProperty ("alpha", 0, nullptr);
    store->loadDefaultPatch();
    EXPECT_EQ (store->loads.size(), 1); // no default: nothing loads
}

TEST_F (Store, UndecodableLibraryCacheIsSetAsideAndThePresetsAreScannedAgain)
{
    juce::StringArray presets { test::writePreset (home.factory().getChildFile ("A.xml"), test::fullMetadata ("A")).getFullPathName(),
                                test::writePreset (Paths::getUserPresetsFolder().getChildFile ("U.xml"), test::fullMetadata ("U")).getFullPathName() };
    // Sorted here and in libraryPaths, so the checks do not depend on the order in which a scan
    // finds the files.
    presets.sort (false);
    const auto cacheFile = Paths::getMetadataLibraryFile();
    const auto badFile = cacheFile.getSiblingFile ("ZBR_md_lib.kelvane.bad");

    juce::MemoryBlock goodCache;
    make().reset(); // the first start writes a good cache
    ASSERT_TRUE (cacheFile.loadFileAsData (goodCache));

    juce::MemoryBlock randomBytes (4096);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random (53).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    juce::MemoryBlock otherTree;
    const auto scratch = home.folder().getChildFile ("other.kelvane");
    // This file decodes without error, but its root is "BrowserProperties" and not the library's
    // "MD_LIB", so it tests the check on content and not the decoding.
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (juce::ValueTree ("BrowserProperties").setProperty ("x", 1, nullptr), scratch));
    ASSERT_TRUE (scratch.loadFileAsData (otherTree));

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
    } cases[] = {
        { "random bytes", randomBytes },
        { "an empty file", {} },
        { "a cache cut short", juce::MemoryBlock (goodCache.getData(), goodCache.getSize() / 2) },
        { "a well-formed tree that is no library", otherTree },
    };

    const auto libraryPaths = [] (const PatchManager& store)
    {
        juce::StringArray paths;

        for (const auto& node : store.libraryTree)
            paths.add (node["path"].toString());

        paths.sort (false);
        return paths;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared before each case, so the file found afterwards was set aside by this case and
        // not by an earlier one.
        badFile.deleteFile();
        // (JUCE deletes the file when asked to write no bytes.)
        ASSERT_TRUE (c.bytes.isEmpty() ? cacheFile.deleteFile() && cacheFile.create().wasOk()
                                       : cacheFile.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // The temporary store lives until the end of this statement, so it is closed before the
        // files are looked at.
        EXPECT_EQ (libraryPaths (*make()), presets);

        // The damaged file is kept as it was, and a good cache stands in its place.
        juce::MemoryBlock kept;
        EXPECT_TRUE (badFile.existsAsFile());
        badFile.loadFileAsData (kept);
        EXPECT_EQ (kept, c.bytes);
        // Two nodes, one for the factory preset and one for the user's: the start has replaced the
        // damaged file with a full cache.
        EXPECT_EQ (KV_GzipHandler::getValueTreeFromFile (cacheFile).getNumChildren(), presets.size());

        // The next start reads that cache: nothing vanishes, nothing is set aside again.
        badFile.deleteFile();
        EXPECT_EQ (libraryPaths (*make()), presets);
        EXPECT_FALSE (badFile.exists());
    }
}

TEST_F (Store, AStartListsEveryPresetFileWhateverTheCacheSays)
{
    const auto a = test::writePreset (home.factory().getChildFile ("A.xml"), test::fullMetadata ("A"));
    // Closing the store at once leaves a cache that lists exactly A, which the changes below then
    // make out of date in both directions.
    make().reset(); // the cache knows A
    const auto cacheFile = Paths::getMetadataLibraryFile();
    ASSERT_EQ (KV_GzipHandler::getValueTreeFromFile (cacheFile).getNumChildren(), 1);

    // Saved while the cache could not be written, or by another instance whose
    // cache write lost the race; and A's file deleted by hand.
    const auto saved = test::writePreset (Paths::getUserPresetsFolder().getChildFile ("Saved.xml"), test::fullMetadata ("Saved"));
    ASSERT_TRUE (a.deleteFile());

    // A program-change slot still names the preset the cache lost.
    auto slots = kelvane::zbr::BrowserStateTree::makeDefaults (Paths::getUserPresetsFolder()).getChildWithName ("ProgChangeSlots").createCopy();
    slots.getChild (0).setProperty ("assigned_patch", "Saved", nullptr).setProperty ("path", saved.getFullPathName(), nullptr);
    // The folder list has to be included: a state file without one leaves the store with no
    // folders, and nothing would be scanned.
    writeBrowserState ({ slots, kelvane::zbr::BrowserStateTree::makeDirectoryList ({ home.factory(), Paths::getUserPresetsFolder() }) });

    const auto store = make();
    EXPECT_TRUE (store->metadataLibrary->findNode (saved.getFullPathName()).isValid());
    EXPECT_FALSE (store->metadataLibrary->findNode (a.getFullPathName()).isValid());

    // One entry again, as before, but a different one: A has been dropped and Saved has been
    // added, on disk as well as in memory.
    const auto cached = KV_GzipHandler::getValueTreeFromFile (cacheFile);
    EXPECT_EQ (cached.getNumChildren(), 1);
    EXPECT_EQ (cached.getChild (0)["path"].toString(), saved.getFullPathName()) << "the cache is written again";

    store->loadProgramChangeSlot (0);
    EXPECT_EQ (store->loads, juce::StringArray (saved.getFullPathName())) << "its slot recalls it again";
}

TEST_F (Store, RowIconsAreRendered)
{
    const auto store = make();

    for (size_t i = 0; i < store->rowIcons.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& icon = store->rowIcons[i];
        // The icon at index 4 is larger than the others, 75 pixels a side against 50.
        const int side = i == 4 ? 75 : 50;
        ASSERT_TRUE (icon.isValid());
        EXPECT_EQ (icon.getWidth(), side);
        EXPECT_EQ (icon.getHeight(), side);

        // Drawn in black inside the middle half; the border stays clear.
        int inked = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                if (icon.getPixelAt (x, y).getAlpha() > 0)
                {
                    ++inked;
                    // In whole numbers, a side of 50 allows ink from 11 to 37 on both axes, and a
                    // side of 75 allows it from 17 to 56. The lower limit has one pixel of slack.
                    EXPECT_TRUE (x >= side / 4 - 1 && x <= side * 3 / 4 && y >= side / 4 - 1 && y <= side * 3 / 4) << x << "," << y;
                }

        // A blank icon would pass the check on the border, as no pixel would be tested at all.
        EXPECT_GT (inked, 0);
    }
}

TEST_F (Store, MetadataRewriteReachesFileLibraryAndCurrentPresetOrNothing)
{
    // The user's presets: a factory preset's file is never rewritten.
    const auto file = test::writePreset (Paths::getUserPresetsFolder().getChildFile ("Aria.xml"), test::fullMetadata ("Aria"));
    const auto bare = Paths::getUserPresetsFolder().getChildFile ("Bare.xml");
    // A preset with parameter data but no metadata child, for the case where the edit finds
    // nothing to work on.
    ASSERT_TRUE (bare.replaceWithText ("<patch><parameter_data data=\"AAAA\"/></patch>"));
    const auto store = make();
    // The path and the tree are both set by hand, because the recorder's loads open nothing. This
    // makes Aria the current preset, so the rewrite has a third place to reach besides the file
    // and the library.
    store->currentPatchPath = file.getFullPathName();
    store->setCurrentPatch (juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (file)));
    // The tree is taken by value, but a ValueTree is a handle to a shared node, so the edit still
    // reaches the caller's metadata.
    const auto setAuthor = [] (juce::ValueTree metadata) { metadata.setProperty ("author", "Zed", nullptr); };
    const auto author = [&store] (const juce::File& f)
    {
        return store->metadataLibrary->findNode (f.getFullPathName())["author"].toString();
    };

    using Rewrite = lumetra::PresetFile::Rewrite;
    ASSERT_EQ (store->rewritePatchMetadata (file.getFullPathName(), setAuthor), Rewrite::written);
    EXPECT_TRUE (file.loadFileAsString().contains ("author=\"Zed\""));
    EXPECT_EQ (author (file), "Zed");
    EXPECT_EQ (store->currentPatch.getChildWithName ("metadata")["author"].toString(), "Zed");
    EXPECT_EQ (juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (file)).getChildWithName ("parameter_data")["data"].toString(),
               "AAAA") << "the rest of the file is kept";

    // Without metadata the edit has nothing to change; the file is still whole.
    EXPECT_EQ (store->rewritePatchMetadata (bare.getFullPathName(), setAuthor), Rewrite::written);
    EXPECT_TRUE (lumetra::PresetFile::readXml (bare) != nullptr);

    struct Case { const char* what; juce::String path; };
    const Case refused[] = {
        { "no path", {} },
        { "a relative path", "factory/Aria.xml" },
        { "no file", home.factory().getChildFile ("Gone.xml").getFullPathName() },
        { "a folder", home.factory().getFullPathName() },
    };
    // A different edit from setAuthor, whose result is already in the file. If a refused rewrite
    // touched Aria or the current preset anyway, the word "changed" would give it away.
    const auto setNotes = [] (juce::ValueTree metadata) { metadata.setProperty ("notes", "changed", nullptr); };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (store->rewritePatchMetadata (c.path, setNotes), Rewrite::unreadable);
    }
    EXPECT_FALSE (file.loadFileAsString().contains ("changed"));
    EXPECT_NE (store->currentPatch.getChildWithName ("metadata")["notes"].toString(), "changed");
}

TEST_F (Store, ProcessorGetsTheProductStore)
{
    KestroTestAudioProcessor::Options options;
    options.patchLines = std::vector<std::string> {};
    options.standalone = false;
    options.makePatchManager = lumetra::makePatchManager (home.factory());
    auto processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));

    // The processor hands out the base type; the cast shows that the factory function from the
    // options built the product's own store.
    auto* store = dynamic_cast<Lumetra_PatchManager*> (processor->getPatchManager());
    ASSERT_NE (store, nullptr);
    EXPECT_EQ (store->processor, processor.get());
    EXPECT_EQ (store->listeners.size(), 1);
    EXPECT_EQ (store->directories[0], home.factory());

    // The saved file is read back from disk, so this covers the whole way from the store's folder
    // array to the "Dir" properties.
    processor->writeBrowserPropertiesToFile();
    const auto saved = KV_GzipHandler::getValueTreeFromFile (Paths::getBrowserPropertiesFile());
    const auto list = saved.getChildWithName ("ZBR_Props").getChildWithName ("GlobalDirectoryList");
    EXPECT_EQ (list["Dir0"].toString(), home.factory().getFullPathName());
    EXPECT_EQ (list["Dir1"].toString(), Paths::getUserPresetsFolder().getFullPathName());
}

TEST_F (Store, SlotTableIsRebuiltOnlyForEditsThatCanChangeIt)
{
    const auto store = make();
    // A reference, so that the last edit in the table assigns to the store's own ValueTree. With a
    // copy of the handle it would redirect only the copy, and the store would notice nothing.
    auto& state = *store->browserState;
    // Copied because the loop below replaces the children of the live state.
    const auto defaults = state.getChildWithName ("ProgChangeSlots").createCopy();
    ASSERT_EQ (defaults.getNumChildren(), 128);

    // Taking over a saved state rebuilds the table twice (old slots out, new slots
    // in), however many other children the state holds: work linear in its size.
    for (const int others : { 10, 2000 })
    {
        juce::ValueTree saved ("ZBR_Props");
        auto slots = defaults.createCopy();
        slots.getChild (3).setProperty ("assigned_patch", "Three", nullptr);
        saved.appendChild (slots, nullptr);

        for (int i = 0; i < others; ++i)
            saved.appendChild (juce::ValueTree ("SearchBarState").setProperty ("text", i, nullptr), nullptr);

        // Counts are taken as differences, since starting the store and the earlier rounds have
        // already published tables.
        const int before = store->getNumSlotTablePublishes();
        // Drops the old children and adds copies of the new ones one by one. Only the slot list
        // leaving and the slot list arriving may count, so the result is 2 with 10 other children
        // and with 2000.
        state.copyPropertiesAndChildrenFrom (saved, nullptr);
        EXPECT_EQ (store->getNumSlotTablePublishes() - before, 2) << others;
        EXPECT_TRUE (store->isProgramSlotAssigned (3)) << others;
        EXPECT_FALSE (store->isProgramSlotAssigned (4)) << others;
    }

    struct Edit
    {
        // The edits run in order on one state, each starting from what the one before left, so a
        // new row can change what later rows should expect.
        const char* what;
        std::function<void()> apply;
        int rebuilds;
        // Where there is no slot list the slot reads as assigned, hence true after the list is
        // removed and after the state is replaced. After shortening, index 7 holds what was at
        // index 8, which is free.
        bool slot7Assigned;
    };

    // Looked up afresh at each use, because the edits move the slot list from position 0 to 5,
    // take it out and put it back.
    auto slots = [&] { return state.getChildWithName ("ProgChangeSlots"); };
    // Keeps the slot list alive between the edit that removes it and the one that adds it back.
    juce::ValueTree removed;

    const Edit edits[] = {
        { "another child's property", [&] { state.getChild (1).setProperty ("text", "x", nullptr); }, 0, false },
        { "a child added elsewhere", [&] { state.getChild (1).appendChild (juce::ValueTree ("Deep"), nullptr); }, 0, false },
        { "a slot assigned", [&] { slots().getChild (7).setProperty ("assigned_patch", "Seven", nullptr); }, 1, true },
        { "a slot freed", [&] { slots().getChild (7).setProperty ("assigned_patch", "Empty", nullptr); }, 1, false },
        { "below a slot", [&] { slots().getChild (7).appendChild (juce::ValueTree ("Note"), nullptr); }, 0, false },
        { "the slot list shortened", [&] { slots().removeChild (0, nullptr); }, 1, false },
        { "the slots tree moved", [&] { state.moveChild (0, 5, nullptr); }, 1, false },
        { "the slots tree removed", [&] { removed = slots(); state.removeChild (removed, nullptr); }, 1, true },
        { "the slots tree added back", [&] { state.appendChild (removed, nullptr); }, 1, false },
        { "the state replaced", [&] { state = juce::ValueTree ("ZBR_Props"); }, 1, true },
    };

    for (const auto& edit : edits)
    {
        const int before = store->getNumSlotTablePublishes();
        edit.apply();
        EXPECT_EQ (store->getNumSlotTablePublishes() - before, edit.rebuilds) << edit.what;
        EXPECT_EQ (store->isProgramSlotAssigned (7), edit.slot7Assigned) << edit.what;
    }
}

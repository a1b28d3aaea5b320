// The folders follow the home: a browser state written in one home, read after the
// home (or the data folder, or the factory folder) moved or was copied, lists every
// preset at its new place and none of another home's, a preset saved then is
// listed at the next start, and program-change slots follow too.
#include "PresetTestSupport.h"

#include "presets/BrowserStateTree.h"
#include "presets/KV_GzipHandler.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "processor/KestroTestAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>

namespace
{
using ID = kelvane::zbr::Identifiers;

/** What one run of the program saw. */
struct Run
{
    std::set<juce::String> listed;
    juce::Array<juce::File> folders;
    juce::String saveFolder;
    juce::File saved;
    /** What a rescan (the browser's refresh) lists after the save. */
    std::set<juce::String> listedAfterRescan;
};

using Edit = std::function<void (kelvane::zbr::PatchManager&)>;

/** One run of the program over this factory folder, as a user's would go: the store
    starts, a preset is saved (when named) into the save folder as the save dialogue
    offers it, the library is scanned again, edit (when given) does what the user
    does next, and the browser state is written as at exit. */
Run runProgram (const juce::File& factory, const juce::String& save = {}, const Edit& edit = {})
{
    KestroTestAudioProcessor::Options options;
    options.patchLines = std::vector<std::string> { "- pfloat 0.25 0 10 0 Float" };
    options.standalone = false;
    options.makePatchManager = lumetra::makePatchManager (factory);
    KestroTestAudioProcessor processor (std::move (options));
    auto& store = *processor.getPatchManager();

    Run run;
    for (const auto& node : store.libraryTree)
        run.listed.insert (node[ID::pathID].toString());
    run.folders = store.directories;
    run.saveFolder = store.browserState->getChildWithName (ID::lastDirectorySavedID)["state"].toString();

    if (save.isNotEmpty())
    {
        auto metadata = kelvane::zbr::PatchManager::createTemplateMetadata();
        metadata.setProperty (ID::nameID, save, nullptr);
        metadata.setProperty (ID::collectionID, "Kept", nullptr);
        EXPECT_TRUE (store.savePatch (metadata, run.saveFolder, false)) << store.lastSaveError;
        EXPECT_TRUE (store.metadataLibrary->writeToFile());
        run.saved = store.lastSaveTarget;
    }

    store.metadataLibrary->rescanFromPatchFiles (nullptr, store.scanWorkList, store.legacyPatchTest);
    for (const auto& node : store.libraryTree)
        run.listedAfterRescan.insert (node[ID::pathID].toString());

    if (edit)
        edit (store);

    processor.writeBrowserPropertiesToFile();
    return run;
}

/** The paths of the preset files directly inside these folders. */
std::set<juce::String> presetsIn (std::initializer_list<juce::File> folders)
{
    std::set<juce::String> paths;
    for (const auto& folder : folders)
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.xml"))
            paths.insert (file.getFullPathName());
    return paths;
}

/** Restores LUMETRA_FACTORY_PRESETS as it was when made. */
struct KeptFactoryVariable
{
    KeptFactoryVariable()
    {
        const char* value = std::getenv (Paths::factoryPresetsVariable);
        wasSet = value != nullptr;
        kept = wasSet ? value : "";
    }

    ~KeptFactoryVariable()
    {
        if (wasSet)
            setenv (Paths::factoryPresetsVariable, kept.c_str(), 1);
        else
            unsetenv (Paths::factoryPresetsVariable);
    }

    bool wasSet = false;
    std::string kept;
};

void setVariable (const char* name, const juce::File& folder)
{
    setenv (name, folder.getFullPathName().toRawUTF8(), 1);
}
} // namespace

TEST (MovedHome, EveryPresetIsListedAtItsNewPlaceAndANewSaveAtTheNextStart)
{
    struct Case
    {
        const char* what;
        /** Points the environment at the first place; returns the factory folder. */
        std::function<juce::File (const juce::File& base)> first;
        /** Moves everything to the second place and points the environment there. */
        std::function<juce::File (const juce::File& base)> move;
    };

    const auto moveFolder = [] (const juce::File& from, const juce::File& to) { ASSERT_TRUE (from.moveFileTo (to)); };

    const Case cases[] = {
        { "the home renamed",
          [] (const juce::File& base) { setVariable ("HOME", base.getChildFile ("ann")); return base.getChildFile ("ann/factory"); },
          [&] (const juce::File& base)
          {
              moveFolder (base.getChildFile ("ann"), base.getChildFile ("bea"));
              setVariable ("HOME", base.getChildFile ("bea"));
              return base.getChildFile ("bea/factory");
          } },
        { "XDG_DATA_HOME changed",
          [] (const juce::File& base)
          {
              setVariable ("HOME", base.getChildFile ("ann"));
              setVariable ("XDG_DATA_HOME", base.getChildFile ("data-old"));
              return base.getChildFile ("factory");
          },
          [&] (const juce::File& base)
          {
              moveFolder (base.getChildFile ("data-old"), base.getChildFile ("data-new"));
              setVariable ("XDG_DATA_HOME", base.getChildFile ("data-new"));
              return base.getChildFile ("factory");
          } },
        { "the factory folder moved",
          [] (const juce::File& base)
          {
              setVariable ("HOME", base.getChildFile ("ann"));
              setVariable (Paths::factoryPresetsVariable, base.getChildFile ("opt-old"));
              return base.getChildFile ("opt-old");
          },
          [&] (const juce::File& base)
          {
              moveFolder (base.getChildFile ("opt-old"), base.getChildFile ("opt-new"));
              setVariable (Paths::factoryPresetsVariable, base.getChildFile ("opt-new"));
              return base.getChildFile ("opt-new");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::ScopedPresetHome home;
        const char* factoryBefore = std::getenv (Paths::factoryPresetsVariable);
        const std::string keptFactoryVariable = factoryBefore != nullptr ? factoryBefore : "";
        const auto base = home.folder();

        auto factory = c.first (base);
        test::writePreset (factory.getChildFile ("Init.xml"), test::fullMetadata ("Init"));
        test::writePreset (Paths::getUserPresetsFolder().getChildFile ("Mine.xml"), test::fullMetadata ("Mine"));
        const auto first = runProgram (factory, "Keep1");
        EXPECT_EQ (first.listed.size(), 2u);
        ASSERT_TRUE (first.saved.existsAsFile());

        factory = c.move (base);
        const auto user = Paths::getUserPresetsFolder();
        const auto second = runProgram (factory, "Keep2");

        const std::set<juce::String> movedPresets { factory.getChildFile ("Init.xml").getFullPathName(),
                                                    user.getChildFile ("Mine.xml").getFullPathName(),
                                                    user.getChildFile ("Keep1.xml").getFullPathName() };
        EXPECT_EQ (second.listed, movedPresets) << "every preset at its new place";
        ASSERT_GE (second.folders.size(), 2);
        EXPECT_EQ (second.folders[0], factory);
        EXPECT_EQ (second.folders[1], user);
        EXPECT_EQ (second.saveFolder, user.getFullPathName()) << "the save folder follows";
        EXPECT_EQ (second.saved, user.getChildFile ("Keep2.xml"));

        auto expected = movedPresets;
        expected.insert (user.getChildFile ("Keep2.xml").getFullPathName());
        EXPECT_EQ (runProgram (factory).listed, expected) << "the preset saved after the move is listed at the next start";

        if (keptFactoryVariable.empty())
            unsetenv (Paths::factoryPresetsVariable);
        else
            setenv (Paths::factoryPresetsVariable, keptFactoryVariable.c_str(), 1);
    }
}

// Only the factory and user places take the current folders: a folder the user added
// stays in the list while it is missing (a drive may come back), said once a start,
// and a list the user emptied stays empty.
TEST (MovedHome, ExtraFoldersStayAndAnEmptyListStaysEmpty)
{
    test::ScopedPresetHome home;
    const auto factory = home.factory();
    const auto user = Paths::getUserPresetsFolder();
    const auto drive = home.folder().getChildFile ("drive/Presets");
    const auto subfolder = home.folder().getChildFile ("old/Presets/Pads");

    struct Case
    {
        const char* what;
        bool withList;
        juce::Array<juce::File> stored;
        juce::String lastSaved;
        juce::Array<juce::File> expected;
        juce::String expectedLastSaved;
    };

    const Case cases[] = {
        { "a missing extra folder", true, { factory, user, drive }, user.getFullPathName(), { factory, user, drive }, user.getFullPathName() },
        { "a save folder inside an old user folder", true, { factory, home.folder().getChildFile ("old/Presets") },
          subfolder.getFullPathName(), { factory, user }, user.getChildFile ("Pads").getFullPathName() },
        { "no folder list", false, {}, user.getFullPathName(), {}, user.getFullPathName() },
        { "an empty folder list", true, {}, user.getFullPathName(), {}, user.getFullPathName() },
    };

    user.getChildFile ("Pads").createDirectory();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::ValueTree props ("ZBR_Props");
        if (c.withList)
            props.appendChild (kelvane::zbr::BrowserStateTree::makeDirectoryList (c.stored), nullptr);
        props.appendChild (juce::ValueTree (ID::lastDirectorySavedID).setProperty ("state", c.lastSaved, nullptr), nullptr);
        juce::ValueTree root ("BrowserProperties");
        root.appendChild (props, nullptr);

        auto saved = kelvane::zbr::BrowserStateTree::fromSaved (root, factory, user);
        kelvane::zbr::BrowserStateTree::followMovedFolders (saved, factory, user);

        EXPECT_EQ (saved.directories, c.expected);
        EXPECT_EQ (saved.state.getChildWithName (ID::lastDirectorySavedID)["state"].toString(), c.expectedLastSaved);
    }
}

// The default places follow the current defaults at every start while the old
// folders are still there: nothing of the first place is listed, written into or
// trashed from the second, and what the second saves is listed after a rescan.
TEST (MovedHome, TheDefaultFoldersFollowWhileTheOldOnesAreStillThere)
{
    struct Case
    {
        const char* what;
        /** Points the environment at the first place; returns the factory folder. */
        std::function<juce::File (const juce::File& base)> first;
        /** Points it at the second, the first left where it is; returns the factory folder. */
        std::function<juce::File (const juce::File& base)> second;
    };

    // Where an installation puts its factory presets, when the variable names none.
    const auto installed = [] (const juce::File& base)
    {
        unsetenv (Paths::factoryPresetsVariable);
        return base.getChildFile ("opt").getChildFile (Paths::factoryPresetsPlace);
    };
    const auto named = [] (const juce::File& base, const char* folder)
    {
        setVariable (Paths::factoryPresetsVariable, base.getChildFile (folder));
        return base.getChildFile (folder);
    };
    const auto inHome = [] (const juce::File& base, const char* home)
    {
        setVariable ("HOME", base.getChildFile (home));
        return base.getChildFile ("factory");
    };

    const Case cases[] = {
        { "a copied home", [&] (const juce::File& base) { return inHome (base, "ann"); },
          [&] (const juce::File& base)
          {
              EXPECT_TRUE (base.getChildFile ("ann").copyDirectoryTo (base.getChildFile ("cat")));
              return inHome (base, "cat");
          } },
        { "a new XDG_DATA_HOME",
          [&] (const juce::File& base)
          {
              setVariable ("XDG_DATA_HOME", base.getChildFile ("data-old"));
              return inHome (base, "ann");
          },
          [&] (const juce::File& base)
          {
              setVariable ("XDG_DATA_HOME", base.getChildFile ("data-new"));
              return inHome (base, "ann");
          } },
        { "LUMETRA_FACTORY_PRESETS set", installed, [&] (const juce::File& base) { return named (base, "f1"); } },
        { "LUMETRA_FACTORY_PRESETS changed", [&] (const juce::File& base) { return named (base, "f1"); },
          [&] (const juce::File& base) { return named (base, "f2"); } },
        { "LUMETRA_FACTORY_PRESETS unset", [&] (const juce::File& base) { return named (base, "f1"); }, installed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::ScopedPresetHome home;
        const KeptFactoryVariable kept;
        const auto base = home.folder();
        setVariable ("HOME", base.getChildFile ("ann"));

        // Each factory folder's preset has a name of its own.
        const auto withPreset = [] (const juce::File& factory)
        {
            test::writePreset (factory.getChildFile ("Init.xml"), test::fullMetadata (factory.getFullPathName().toStdString()));
            return factory;
        };

        const auto firstFactory = withPreset (c.first (base));
        const auto firstUser = Paths::getUserPresetsFolder();
        test::writePreset (firstUser.getChildFile ("Mine.xml"), test::fullMetadata ("Mine"));
        ASSERT_TRUE (runProgram (firstFactory, "Keep1").saved.existsAsFile());

        const auto factory = withPreset (c.second (base));
        const auto user = Paths::getUserPresetsFolder();
        const auto own = presetsIn ({ factory, user });
        const auto copiedKeep = user.getChildFile ("Keep1.xml");
        const bool copied = user != firstUser && copiedKeep.existsAsFile();

        // In a copied home the copy of a preset is deleted, as from its row.
        const auto second = runProgram (factory, "Keep2", [&] (kelvane::zbr::PatchManager& store)
        {
            if (copied)
            {
                EXPECT_TRUE (store.metadataLibrary->removePatch (copiedKeep.getFullPathName(), true, true));
            }
        });

        EXPECT_EQ (second.listed, own) << "only its own presets";
        ASSERT_GE (second.folders.size(), 2);
        EXPECT_EQ (second.folders[0], factory);
        EXPECT_EQ (second.folders[1], user);
        EXPECT_EQ (second.saveFolder, user.getFullPathName());
        EXPECT_EQ (second.saved, user.getChildFile ("Keep2.xml")) << "saved into its own folder";

        auto afterSave = own;
        afterSave.insert (user.getChildFile ("Keep2.xml").getFullPathName());
        EXPECT_EQ (second.listedAfterRescan, afterSave) << "the new save is listed after a rescan";

        if (user != firstUser)
        {
            EXPECT_FALSE (firstUser.getChildFile ("Keep2.xml").exists()) << "nothing written into the first place";
        }

        if (copied)
        {
            EXPECT_FALSE (copiedKeep.exists());
            EXPECT_TRUE (firstUser.getChildFile ("Keep1.xml").existsAsFile()) << "the original's file stays";
            afterSave.erase (copiedKeep.getFullPathName());
        }

        EXPECT_EQ (runProgram (factory).listed, afterSave) << "at the next start";
    }
}

// A row and a save folder the user chose (and an added folder) stay as stored in a
// copied home, even inside the original home: only the defaults follow.
TEST (MovedHome, FoldersTheUserChoseStayInACopiedHome)
{
    test::ScopedPresetHome home;
    const auto base = home.folder();
    const auto factory = home.factory();
    setVariable ("HOME", base.getChildFile ("ann"));
    const auto chosen = base.getChildFile ("ann/My presets");
    const auto extra = base.getChildFile ("ann/Extra");
    const auto saveHere = base.getChildFile ("ann/Save here");

    for (const auto& folder : { chosen, extra, saveHere })
        ASSERT_TRUE (folder.createDirectory());

    runProgram (factory, {}, [&] (kelvane::zbr::PatchManager& store)
    {
        store.directories.set (1, chosen);
        store.directories.add (extra);
        store.browserState->getChildWithName (ID::lastDirectorySavedID).setProperty ("state", saveHere.getFullPathName(), nullptr);
    });

    ASSERT_TRUE (base.getChildFile ("ann").copyDirectoryTo (base.getChildFile ("cat")));
    setVariable ("HOME", base.getChildFile ("cat"));
    const auto second = runProgram (factory);

    EXPECT_EQ (second.folders, (juce::Array<juce::File> { factory, chosen, extra }));
    EXPECT_EQ (second.saveFolder, saveHere.getFullPathName());
}

// Which places hold the default: the file says so; a file written before it said
// so holds it where a default lies, under any home or data folder.
TEST (MovedHome, APlaceHoldsTheDefaultWhenMarkedOrWhereADefaultLies)
{
    test::ScopedPresetHome home;
    const auto base = home.folder();
    const auto factory = home.factory();
    const auto user = Paths::getUserPresetsFolder();
    const auto otherFactory = base.getChildFile ("old-opt").getChildFile (Paths::factoryPresetsPlace);
    const auto otherUser = base.getChildFile ("ann/.local/share").getChildFile (Paths::userPresetsPlace);
    const auto chosenFactory = base.getChildFile ("mine/factory");
    const auto chosenUser = base.getChildFile ("mine/presets");
    const auto goneFactory = base.getChildFile ("gone/factory");
    const auto goneUser = base.getChildFile ("gone/presets");

    for (const auto& folder : { factory, user.getChildFile ("Pads"), otherFactory, otherUser, chosenFactory, chosenUser })
        ASSERT_TRUE (folder.createDirectory());

    struct Case
    {
        const char* what;
        bool marked;
        juce::File factoryRow, userRow, saveFolder;
        /** The defaults the file was written under (marked files only). */
        juce::File factoryThen, userThen;
        juce::File expectedFactory, expectedUser, expectedSave;
    };

    const Case cases[] = {
        { "marked defaults of another place", true, otherFactory, otherUser, otherUser, otherFactory, otherUser, factory, user, user },
        { "marked choices", true, chosenFactory, chosenUser, chosenUser, otherFactory, otherUser, chosenFactory, chosenUser, chosenUser },
        { "marked choices that are gone", true, goneFactory, goneUser, goneUser, otherFactory, otherUser, factory, user, user },
        { "unmarked, where another home's defaults lie", false, otherFactory, otherUser, otherUser, {}, {}, factory, user, user },
        { "unmarked choices", false, chosenFactory, chosenUser, chosenUser, {}, {}, chosenFactory, chosenUser, chosenUser },
        { "unmarked, gone", false, goneFactory, goneUser, goneUser.getChildFile ("Pads"), {}, {}, factory, user, user.getChildFile ("Pads") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::Array<juce::File> rows { c.factoryRow, c.userRow };
        juce::ValueTree props ("ZBR_Props");
        props.appendChild (c.marked ? kelvane::zbr::BrowserStateTree::makeDirectoryList (rows, c.factoryThen, c.userThen)
                                    : kelvane::zbr::BrowserStateTree::makeDirectoryList (rows),
                           nullptr);
        props.appendChild (juce::ValueTree (ID::lastDirectorySavedID).setProperty ("state", c.saveFolder.getFullPathName(), nullptr), nullptr);
        if (c.marked)
            kelvane::zbr::BrowserStateTree::markDefaultSaveFolder (props, c.userThen);
        juce::ValueTree root ("BrowserProperties");
        root.appendChild (props, nullptr);

        auto saved = kelvane::zbr::BrowserStateTree::fromSaved (root, factory, user);
        kelvane::zbr::BrowserStateTree::followMovedFolders (saved, factory, user);

        EXPECT_EQ (saved.directories, (juce::Array<juce::File> { c.expectedFactory, c.expectedUser }));
        EXPECT_EQ (saved.state.getChildWithName (ID::lastDirectorySavedID)["state"].toString(), c.expectedSave.getFullPathName());
    }
}

// A slot whose preset lay in a folder that followed the home names it at its new
// place and loads it; a slot whose preset is not there is said once and loads nothing.
TEST (MovedHome, AProgramChangeSlotFollowsTheHomeAndAMissingOneIsSaidOnce)
{
    test::ScopedPresetHome home;
    const auto base = home.folder();
    const auto factory = home.factory();
    setVariable ("HOME", base.getChildFile ("ann"));
    const auto gone = base.getChildFile ("ann/Gone.xml");

    const auto first = runProgram (factory, "Slotty", [&] (kelvane::zbr::PatchManager& store)
    {
        auto slots = store.browserState->getChildWithName (ID::programChangeID);
        slots.getChild (0).setProperty (ID::assignedPatchID, "Slotty", nullptr).setProperty (ID::pathID, store.lastSaveTarget.getFullPathName(), nullptr);
        slots.getChild (1).setProperty (ID::assignedPatchID, "Gone", nullptr).setProperty (ID::pathID, gone.getFullPathName(), nullptr);
    });
    ASSERT_TRUE (first.saved.existsAsFile());

    ASSERT_TRUE (base.getChildFile ("ann").moveFileTo (base.getChildFile ("bea")));
    setVariable ("HOME", base.getChildFile ("bea"));
    const auto moved = Paths::getUserPresetsFolder().getChildFile ("Slotty.xml");

    runProgram (factory, {}, [&] (kelvane::zbr::PatchManager& store)
    {
        const auto slots = store.browserState->getChildWithName (ID::programChangeID);
        EXPECT_EQ (slots.getChild (0)[ID::pathID].toString(), moved.getFullPathName());
        EXPECT_EQ (slots.getChild (1)[ID::pathID].toString(), gone.getFullPathName()) << "not inside a folder that moved";

        store.loadProgramChangeSlot (0);
        EXPECT_EQ (store.currentPatchPath, moved.getFullPathName()) << "the slot loads its preset";

        const test::CapturedLog log;
        store.loadProgramChangeSlot (1);
        store.loadProgramChangeSlot (1);
        EXPECT_EQ (log.count ("program change 1: slot 2 names " + gone.getFullPathName() + ", which does not exist; nothing is loaded"), 1);
        EXPECT_EQ (store.currentPatchPath, moved.getFullPathName()) << "nothing else loaded";
    });
}

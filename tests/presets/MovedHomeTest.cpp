// The folders follow the home: a browser state written in one home, read after the
// home (or the data folder, or the factory folder) moved, lists every preset at
// its new place, and a preset saved then is listed at the next start.
#include "PresetTestSupport.h"

#include "presets/BrowserStateTree.h"
#include "presets/KV_GzipHandler.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "processor/KestroTestAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>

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
};

/** One run of the program over this factory folder, as a user's would go: the store
    starts, a preset is saved (when named) into the save folder as the save dialogue
    offers it, and the browser state is written as at exit. */
Run runProgram (const juce::File& factory, const juce::String& save = {})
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

    processor.writeBrowserPropertiesToFile();
    return run;
}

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

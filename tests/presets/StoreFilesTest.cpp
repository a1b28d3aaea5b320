// What the store's writes keep of the files they replace, and how a save-as meets
// another writer that takes its free name first.
#include "PresetTestSupport.h"

#include "engine/KV_DurableWriter.h"
#include "presets/KV_DurablePropertiesFile.h"
#include "presets/Paths.h"
#include "presets/PatchManager.h"
#include "presets/PresetFile.h"
#include "processor/UserSettings.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace
{
using kelvane::zbr::PatchManager;

// Keeps the nine permission bits and drops the file type. A failed stat gives 0, which never
// equals the 0600 expected below, so a missing file fails the check.
mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 0777 : 0;
}

juce::ValueTree metadataNamed (const juce::String& name, const juce::String& collection = "Pads")
{
    auto metadata = PatchManager::createTemplateMetadata();
    metadata.setProperty ("name", name, nullptr);
    metadata.setProperty ("collection", collection, nullptr);
    return metadata;
}
} // namespace

// A file the user made private stays private when the program writes it again.
TEST (StoreFiles, AReplacedFileKeepsItsMode)
{
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    PatchManager store (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    const auto user = store.getUserPatchDirectory();
    const auto preset = user.getChildFile ("Private.xml");

    struct Case
    {
        const char* what;
        juce::File file;
        // makeFirst brings the file into being and writeAgain replaces it. An empty makeFirst
        // relies on the file being there already, from an earlier case or from the store's own
        // work.
        std::function<void()> makeFirst, writeAgain;
    };

    // Outlives the cases because one lambda creates the settings and the other changes and writes
    // the same object.
    std::unique_ptr<UserSettings> settings;
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay turns off JUCE's timed saving, so the file is written when save() is
    // called.
    options.millisecondsBeforeSaving = -1;
    const auto settingsFile = Paths::getSettingsFolder().getChildFile ("Lumetra FM.xml");

    // The order matters: the first case makes Private.xml, and the next two write over that same
    // file.
    const Case cases[] = {
        { "a preset, quick saved", preset, [&] { ASSERT_TRUE (store.savePatch (metadataNamed ("Private"), user.getFullPathName(), false)); },
          [&] { ASSERT_TRUE (store.savePatchInPlace (metadataNamed ("Private"), preset.getFullPathName())); } },
        { "a preset, saved over", preset, [] {}, [&] { ASSERT_TRUE (store.savePatch (metadataNamed ("Private"), user.getFullPathName(), true)); } },
        { "a preset, its heart set", preset, [] {},
          [&] { EXPECT_EQ (store.rewritePatchMetadata (preset.getFullPathName(), [] (juce::ValueTree m) { m.setProperty ("favourite", "1", nullptr); }),
                           lumetra::PresetFile::Rewrite::written); } },
        { "the user settings", UserSettings::getFileOnDisk(), [&] { settings = std::make_unique<UserSettings>(); ASSERT_TRUE (settings->writeToFile()); },
          [&] { settings->getTree().setProperty ("darkMode", false, nullptr); ASSERT_TRUE (settings->writeToFile()); } },
        { "a settings file", settingsFile,
          [&] { KV_DurablePropertiesFile file (settingsFile, options); file.setValue ("colour", "red"); ASSERT_TRUE (file.save()); },
          [&] { KV_DurablePropertiesFile file (settingsFile, options); file.setValue ("colour", "blue"); ASSERT_TRUE (file.save()); } },
        { "the library cache", Paths::getMetadataLibraryFile(), [] {}, [&] { ASSERT_TRUE (store.metadataLibrary->writeToFile()); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.makeFirst();
        // An ASSERT inside makeFirst leaves only that lambda, not the test, so the file is checked
        // again here before its identity and mode are used.
        ASSERT_TRUE (c.file.existsAsFile());
        const auto before = FileIdentity::ofPath (c.file);
        // Set after the file was made, so that only a write that carries the old mode over can
        // pass. A file newly created with 0666 under a umask of 022, for example, would come out
        // as 0644.
        ASSERT_EQ (::chmod (c.file.getFullPathName().toRawUTF8(), 0600), 0);

        c.writeAgain();

        EXPECT_EQ (modeOf (c.file), (mode_t) 0600);
        // Writing into the old file would keep its mode without any effort; the changed inode
        // shows that the mode was copied to a new file.
        EXPECT_NE (FileIdentity::ofPath (c.file).inode, before.inode) << "a new file took its place";
    }
}

// Another instance saving at the same moment takes the free name between the look
// and the write: the preset goes on to the next free name, as many times as it takes.
TEST (StoreFiles, ASaveAsWhoseFreeNameAnotherWriterTakesTakesTheNext)
{
    /** Another writer puts a preset at each name just before this one's lands there. */
    struct Racing final : KV_DurableWriter::FileSystem
    {
        // Puts the rival's file at the target and then makes the real call, which finds the name
        // taken and fails. With takes at 1, the first call loses Same.xml; on the second, taken is
        // 1, nothing is planted, and the preset lands in Same (2).xml.
        int renameNoReplace (const char* from, const char* to) override
        {
            if (taken++ < takes)
                test::writePreset (juce::File (juce::CharPointer_UTF8 (to)), test::fullMetadata ("theirs"));
            return FileSystem::renameNoReplace (from, to);
        }
        int takes = 0, taken = 0;
    };

    // Each lost name moves the preset one number on, and numbering starts at (2) after the plain
    // name, so n names taken end in number n + 1: 12 give Same (13).xml.
    const struct
    {
        const char* what;
        int takes;
        const char* landsIn;
    } cases[] = {
        { "the plain name taken meanwhile", 1, "Same (2).xml" },
        { "the next one taken too", 2, "Same (3).xml" },
        { "a dozen taken, one after the other", 12, "Same (13).xml" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        test::ScopedPresetHome home;
        test::TreeStateHost host;
        PatchManager store (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        const auto user = store.getUserPatchDirectory();
        // Made anew for each case, so taken starts from 0.
        Racing racing;
        racing.takes = c.takes;
        // The count is kept across the process, so the test compares it with its value before the
        // save and not with zero.
        const auto failuresBefore = KV_DurableWriter::getNumFailures();
        bool saved = false;

        {
            // Installed after the store is built and removed before the checks, so only the
            // renames of this one save use up the planted names.
            const KV_DurableWriter::ScopedFileSystem scoped (racing);
            saved = store.savePatch (metadataNamed ("Same", "Mine"), user.getFullPathName(), false);
        }

        ASSERT_TRUE (saved) << store.lastSaveError;
        const auto landed = user.getChildFile (c.landsIn);
        // The target reported, the current preset and the library must all follow the preset to
        // the name it finally got, not the one first tried.
        EXPECT_EQ (store.lastSaveTarget, landed);
        EXPECT_EQ (store.currentPatchPath, landed.getFullPathName());
        EXPECT_TRUE (store.metadataLibrary->findNode (landed.getFullPathName()).isValid()) << "listed";
        const auto xml = lumetra::PresetFile::readXml (landed);
        ASSERT_NE (xml, nullptr);
        // "Mine" is the collection this save passed in, which identifies the file as its own
        // preset.
        EXPECT_EQ (xml->getChildByName ("metadata")->getStringAttribute ("collection"), "Mine");
        EXPECT_EQ (KV_DurableWriter::getNumFailures(), failuresBefore) << "a name taken is no failed write";
        EXPECT_EQ (lumetra::PresetFile::readXml (user.getChildFile ("Same.xml"))->getChildByName ("metadata")->getStringAttribute ("name"),
                   "theirs") << "the other writer's preset is left alone";
        // The pattern finds names beginning with a dot, so a temporary left by one of the lost
        // attempts would be counted.
        EXPECT_EQ (user.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary is left";
    }
}

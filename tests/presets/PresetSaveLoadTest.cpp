/*
 * Runs presets through a real processor and its patch manager, then checks parameter values, files
 * on disk, library nodes and listener counts. The fixture builds a processor over a temporary
 * home, so a typical test sets parameters, saves, disturbs the values, loads, and compares. Other
 * tests write preset files by hand or inject write faults to pin down what happens when data or
 * disk fail. The last part covers program changes, audition notes, host state, and the checks made
 * on XML text before it is parsed. Many tests build on their own earlier saves, because a save
 * also changes which preset is current.
 */
#include "PresetTestSupport.h"

#include "engine/SimpleObjectController.h"
#include "presets/KV_DurablePropertiesFile.h"
#include "presets/KV_GzipHandler.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/MDL_Manager.h"
#include "presets/Paths.h"
#include "presets/ParameterBlock.h"
#include "presets/PresetFile.h"
#include "processor/KestroTestAudioProcessor.h"
#include "support/AllocationGuard.h"
#include "support/MessagePump.h"
#include "support/WriteFaults.h"
#include "guikit/LinuxPlatformServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
using kelvane::zbr::PatchManager;
namespace Block = lumetra::ParameterBlock;

/** Declared parameters of every type, and one local parameter. */
std::vector<std::string> everyTypePatch()
{
    // The first number on each line is the default that later tests expect back when a preset has
    // no record for the parameter: pfloat 0.25, pint 1, psync 0.5, pmacro 2. Changing one here
    // breaks those tests. With eight declared lines and one local line, a saved block holds nine
    // records.
    return {
        "- pfloat 0.25 0 10 0 Float",
        "- pint 1 0 10 1 Int",
        "- pwhole 0 0 10 2 Whole",
        "- pfollow 0 0 10 3 Follower",
        "- pinternal 0 0 10 4 Internal",
        "- psync 0.5 0 1 5 Sync",
        "- pmacro 2 0 100 6 Macro",
        "- pspare 0 0 1 7 Spare",
        "l l_fxlfo 0 0 1 0",
    };
}

// Counts the manager's callbacks, so a test can tell a new save from an overwrite and can prove
// that a refused load was never announced. The counts run on for the whole test, so checks compare
// either with a running total or with a value taken beforehand.
struct Recorder final : Lumetra_PatchManager::Listener
{
    void prePatchChange (PatchManager*) override { ++loads; }
    void patchOverwritten (PatchManager*) override { ++overwritten; }
    void patchSaved (PatchManager*) override { ++saved; }
    int loads = 0, overwritten = 0, saved = 0;
};

// Gives the exact bit pattern, because comparing floats with == would let 0.0 pass for -0.0. The
// copy through memcpy avoids the undefined behaviour of reading a float through an integer
// pointer.
uint32_t bitsOf (float v)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &v, sizeof (bits));
    return bits;
}

class PresetFiles : public ::testing::Test
{
protected:
    void SetUp() override { makeProcessor (everyTypePatch()); }

    void TearDown() override
    {
        // The recorder is declared after the processor and so is destroyed before it.
        // Unregistering here keeps the manager from holding a pointer to a dead listener while the
        // processor goes down.
        if (store != nullptr)
            store->removeListener (&recorder);
    }

    void makeProcessor (std::vector<std::string> lines)
    {
        // On a second call the recorder has to leave the old manager first, since assigning the
        // new processor below destroys the old one. The raw store pointer is then fetched again
        // from the new processor, and any reference to a parameter or controller taken before the
        // call is stale.
        if (store != nullptr)
            store->removeListener (&recorder);

        KestroTestAudioProcessor::Options options;
        options.patchLines = std::move (lines);
        options.standalone = false;
        options.makePatchManager = lumetra::makePatchManager (home.factory());
        processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
        store = processor->getPatchManager();
        store->addListener (&recorder);
    }

    SimpleObjectController& controller() { return processor->getController(); }
    KFParameter& param (const std::string& name) { return *controller().getDeclaredByName().at (name); }

    juce::ValueTree metadata (const juce::String& name)
    {
        // Starts from the manager's template, which already has the other standard keys. Setting a
        // property that exists keeps its position, so the key order in the file comes from the
        // template and not from the order of these calls.
        auto meta = PatchManager::createTemplateMetadata();
        meta.setProperty ("name", name, nullptr);
        meta.setProperty ("author", "Me", nullptr);
        meta.setProperty ("collection", "User", nullptr);
        meta.setProperty ("category", "Keys", nullptr);
        return meta;
    }

    juce::File userFolder() const { return Paths::getUserPresetsFolder(); }

    bool save (const juce::String& name, bool overwrite = false)
    {
        // With overwrite left false this is a save-as: an existing file of that name stays and the
        // preset goes to the next free one, such as "Bass (2).xml". Tests that want to replace a
        // file must pass true.
        return store->savePatch (metadata (name), userFolder().getFullPathName(), overwrite);
    }

    juce::ValueTree savedMetadata (const juce::String& name)
    {
        // Reads the file back from disk, so the result shows what was written and not what the
        // manager holds in memory. The name is the file's name without its extension, which can
        // differ from the preset's name. A file that does not parse gives an invalid tree, whose
        // properties read as empty.
        const auto xml = juce::XmlDocument::parse (userFolder().getChildFile (name + ".xml"));
        return xml != nullptr ? juce::ValueTree::fromXml (*xml).getChildWithName ("metadata") : juce::ValueTree();
    }

    /** A preset file with this block text. */
    juce::File writeWithData (const juce::String& fileName, const juce::String& data, const juce::String& root = "patch")
    {
        // Builds the XML without the manager, so the block text may be malformed in ways a save
        // would not produce. The metadata name is fixed to "Meta Name" so that a test can tell it
        // from the name inside the block. An existing file is replaced, which lets a loop reuse
        // one file name.
        juce::ValueTree patch (root);
        auto meta = metadata ("Meta Name");
        patch.appendChild (meta, nullptr);
        juce::ValueTree parameters ("parameter_data");
        parameters.setProperty ("data", data, nullptr);
        patch.appendChild (parameters, nullptr);
        const auto file = userFolder().getChildFile (fileName);
        file.replaceWithText (patch.createXml()->toString());
        return file;
    }

    // Declared first so that it is destroyed last: the processor is built with a factory taken
    // from this home, and the preset files live under it.
    test::ScopedPresetHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    PatchManager* store = nullptr;
    Recorder recorder;
};

TEST_F (PresetFiles, SaveSetOthersLoadIsBitIdentical)
{
    // Values such as 3.3 and 0.1 have no exact binary form, so a detour through short decimal text
    // would show up in the bit comparison. The 3.7 given to three of the types shows which of them
    // drop the fraction.
    const std::pair<const char*, float> chosen[] = {
        { "pfloat", 3.3f }, { "pint", 3.7f }, { "pwhole", 3.7f }, { "pfollow", 7.125f },
        { "pinternal", 0.1f }, { "psync", 0.9f }, { "pmacro", 3.7f }, { "pspare", 0.3f },
    };

    for (const auto& [name, value] : chosen)
        param (name).setValue (value);

    // Whole-number types keep their integer part.
    EXPECT_EQ (param ("pint").getValue(), 3.0f);
    EXPECT_EQ (param ("pwhole").getValue(), 3.0f);
    EXPECT_EQ (param ("pmacro").getValue(), 3.0f);

    // The reference is what each parameter reports after being set, not the number passed in,
    // since pint turns 3.7 into 3.0 and a load can only bring back the 3.0.
    std::map<std::string, uint32_t> before;

    for (const auto& [name, value] : chosen)
        before[name] = bitsOf (param (name).getValue());

    ASSERT_TRUE (save ("Sound"));
    const auto file = userFolder().getChildFile ("Sound.xml");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (store->currentPatchPath, file.getFullPathName());
    EXPECT_EQ (recorder.saved, 1);
    EXPECT_EQ (recorder.overwritten, 0);
    EXPECT_TRUE (store->metadataLibrary->findNode (file.getFullPathName()).isValid());

    // Moves the parameters off their saved values; otherwise a load that applied nothing would
    // pass. For example pfloat goes from 3.3 to 4.3 and must come back as 3.3.
    for (const auto& [name, value] : chosen)
        param (name).setValue (value + 1.0f);

    ASSERT_TRUE (store->handlePatchLoad (file.getFullPathName()));

    for (const auto& [name, value] : chosen)
        EXPECT_EQ (bitsOf (param (name).getValue()), before[name]) << name;

    EXPECT_EQ (controller().getPatchName(), "Sound");
}

TEST_F (PresetFiles, FileIsJucesDefaultXmlWithMetadataInOrder)
{
    // The ampersand must be escaped inside the XML yet stay as it is in the file name. The two
    // macro labels are set in reverse order to show that extra keys keep the order of insertion
    // and are not sorted, and the empty label must be missing from the file.
    auto meta = metadata ("Sound & Co");
    meta.setProperty ("macro_label2", "Width", nullptr);
    meta.setProperty ("macro_label1", "Drive", nullptr);
    meta.setProperty ("empty_label", "", nullptr);
    ASSERT_TRUE (store->savePatch (meta, userFolder().getFullPathName(), false));

    const auto text = userFolder().getChildFile ("Sound & Co.xml").loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<patch>\r\n  <metadata name=\"Sound &amp; Co\""));

    const auto saved = savedMetadata ("Sound & Co");
    juce::StringArray keys;

    for (int i = 0; i < saved.getNumProperties(); ++i)
        keys.add (saved.getPropertyName (i).toString());

    EXPECT_EQ (keys.joinIntoString (","), "name,author,collection,notes,category,types,timbres,favourite,instrument,macro_label2,macro_label1");
    EXPECT_EQ (saved["instrument"].toString(), "Lumetra FM");
}

TEST_F (PresetFiles, BlockOfTheBuiltInPatch)
{
    // Swaps the small patch from SetUp for the built-in one before anything is saved.
    makeProcessor (SimpleObjectController::builtInPatch());
    ASSERT_EQ (controller().getDeclaredParameters().size(), 130u);
    ASSERT_TRUE (save ("Built In"));

    const auto xml = juce::XmlDocument::parse (userFolder().getChildFile ("Built In.xml"));
    ASSERT_NE (xml, nullptr);
    const auto data = xml->getChildByName ("parameter_data")->getStringAttribute ("data");
    // The text is the block's size in bytes, a dot, then six bits per character. The size is 72 +
    // 68 * (130 + 21) = 10340. Those bytes need 10340 * 8 / 6 = 13786.7 characters, rounded up to
    // 13787, and the prefix "10340." adds the other 6.
    EXPECT_TRUE (data.startsWith ("10340."));
    EXPECT_EQ (data.length(), 6 + 13787);

    juce::MemoryBlock block;
    ASSERT_TRUE (Block::fromText (data, block));
    EXPECT_EQ (*Block::readDeclaredCount (block), 130u);
    EXPECT_EQ (*Block::readLocalCount (block), 21u);
}

TEST_F (PresetFiles, TagsAreFoldedIntoLists)
{
    // One set of numbered tag keys and the two comma-ended lists that the saved file should hold
    // in their place.
    struct Case
    {
        std::vector<std::pair<const char*, const char*>> tags;
        const char* types;
        const char* timbres;
    };

    // The first case leaves a gap between types0 and types2, which must not end the list early.
    // The last one marks the limit of the folding: timbres9 goes into the list, while timbres10
    // stays a property of its own.
    const Case cases[] = {
        { { { "types0", "Bass" }, { "types2", "Lead" } }, "Bass,Lead,", "" },
        { {}, "", "" },
        { { { "timbres9", "Warm" }, { "timbres10", "Cold" } }, "", "Warm," },
    };

    for (const auto& c : cases)
    {
        auto meta = metadata ("Tags");

        for (const auto& [key, value] : c.tags)
            meta.setProperty (key, value, nullptr);

        // Overwriting keeps each pass in the same Tags.xml. A save-as would put the second pass
        // into "Tags (2).xml" and the check below would read the first pass again.
        ASSERT_TRUE (store->savePatch (meta, userFolder().getFullPathName(), true));
        const auto saved = savedMetadata ("Tags");
        EXPECT_EQ (saved["types"].toString(), c.types);
        EXPECT_EQ (saved["timbres"].toString(), c.timbres);
        EXPECT_FALSE (saved.hasProperty ("types0"));
    }

    // The file still holds the last case here, so this shows that the tag left out of the list was
    // not lost.
    EXPECT_EQ (savedMetadata ("Tags")["timbres10"].toString(), "Cold");
}

TEST_F (PresetFiles, AlphaIsKeptOnlyOnOverwrite)
{
    // The order matters. The first pass creates the file as a new preset and drops alpha; the
    // second replaces that same file and keeps it. The other way round, the save-as would go to a
    // numbered file while savedMetadata went on reading the first.
    for (const bool overwrite : { false, true })
    {
        auto meta = metadata ("Factory Order");
        meta.setProperty ("alpha", "3", nullptr);
        ASSERT_TRUE (store->savePatch (meta, userFolder().getFullPathName(), overwrite));
        EXPECT_EQ (savedMetadata ("Factory Order").hasProperty ("alpha"), overwrite);
    }
}

TEST_F (PresetFiles, SameFileIsDecidedAsTheFileSystemDoes)
{
    ASSERT_TRUE (save ("Bass"));
    const auto bass = userFolder().getChildFile ("Bass.xml").getFullPathName();

    // Another letter case is another file on Linux: a new preset, no overwrite.
    ASSERT_TRUE (save ("bass"));
    EXPECT_EQ (recorder.overwritten, 0);
    EXPECT_TRUE (userFolder().getChildFile ("bass.xml").existsAsFile());
    EXPECT_TRUE (juce::File (bass).existsAsFile());

    // The lower-case preset is the current one after the last save, so Bass is loaded again before
    // it is overwritten. The path comparison after the save then shows that the exact spelling was
    // hit.
    ASSERT_TRUE (store->handlePatchLoad (bass));
    ASSERT_TRUE (save ("Bass", true));
    EXPECT_EQ (recorder.overwritten, 1);
    EXPECT_EQ (store->currentPatchPath, bass);

    // An overwrite has to replace the library's node for the path, not add a second one beside it.
    int nodes = 0;

    for (const auto& node : store->libraryTree)
        nodes += node["path"].toString() == bass ? 1 : 0;

    EXPECT_EQ (nodes, 1);
}

TEST_F (PresetFiles, SaveAsNeverReplacesAFileAndEachPathHasOneNode)
{
    // Save-as under a name whose file exists, the current preset's own or another
    // preset's whatever its collection: the file stays, the new preset takes the
    // next free name.
    ASSERT_TRUE (save ("Other"));
    const auto other = userFolder().getChildFile ("Other.xml");
    const auto otherText = other.loadFileAsString();
    ASSERT_TRUE (save ("Current"));

    // Same name but another collection: the file name alone decides the clash, so this still has
    // to become "Other (2).xml".
    auto keys = metadata ("Other");
    keys.setProperty ("collection", "Keys", nullptr);
    ASSERT_TRUE (store->savePatch (keys, userFolder().getFullPathName(), false));
    const auto second = userFolder().getChildFile ("Other (2).xml");
    EXPECT_EQ (store->currentPatchPath, second.getFullPathName());
    EXPECT_EQ (other.loadFileAsString(), otherText);
    EXPECT_EQ (recorder.overwritten, 0);

    // Makes "Other (2).xml" the current preset, then saves under the name Other once more. Both
    // existing names are taken, so the result is number three.
    ASSERT_TRUE (store->handlePatchLoad (second.getFullPathName()));
    ASSERT_TRUE (store->savePatch (keys, userFolder().getFullPathName(), false));
    EXPECT_TRUE (userFolder().getChildFile ("Other (3).xml").existsAsFile()) << "not even the current preset's file";

    for (const auto& file : { other, second, userFolder().getChildFile ("Other (3).xml") })
    {
        int nodes = 0;

        for (const auto& node : store->libraryTree)
            nodes += node["path"].toString() == file.getFullPathName() ? 1 : 0;

        EXPECT_EQ (nodes, 1) << file.getFileName();
    }
}

TEST_F (PresetFiles, QuickSaveWritesTheCurrentPresetsOwnFile)
{
    // "Bass (2).xml" holds the preset Bass (an import beside another Bass).
    ASSERT_TRUE (save ("Bass"));
    const auto bass = userFolder().getChildFile ("Bass.xml");
    const auto bassText = bass.loadFileAsString();
    // A second save-as of the same name creates "Bass (2).xml", whose metadata still says Bass.
    // File name and preset name now differ, and a quick save that worked out its target from the
    // name would hit the wrong file.
    ASSERT_TRUE (save ("Bass"));
    const auto own = userFolder().getChildFile ("Bass (2).xml");
    ASSERT_EQ (store->currentPatchPath, own.getFullPathName());

    param ("pfloat").setValue (7.0f);
    auto meta = metadata ("Bass");
    meta.setProperty ("alpha", "2", nullptr);
    ASSERT_TRUE (store->savePatchInPlace (meta, own.getFullPathName()));

    EXPECT_EQ (bass.loadFileAsString(), bassText) << "the other preset is not touched";
    EXPECT_EQ (store->currentPatchPath, own.getFullPathName());
    EXPECT_EQ (recorder.overwritten, 1);
    EXPECT_EQ (savedMetadata ("Bass (2)")["alpha"].toString(), "2") << "an overwrite keeps alpha";
    // Loading replaces the live value with the file's, so getting 7.0 back proves that the quick
    // save reached the disk.
    ASSERT_TRUE (store->handlePatchLoad (own.getFullPathName()));
    EXPECT_EQ (param ("pfloat").getValue(), 7.0f);

    // A relative path or a refused name writes nothing.
    EXPECT_FALSE (store->savePatchInPlace (meta, "Bass (2).xml"));
    EXPECT_FALSE (store->savePatchInPlace (metadata ("a/b"), own.getFullPathName()));
}

TEST_F (PresetFiles, AnOverwriteKeepsTheOldVersionFirst)
{
    ASSERT_TRUE (save ("Keep"));
    const auto file = userFolder().getChildFile ("Keep.xml");
    const auto backup = userFolder().getChildFile ("Keep.xml.bak");
    auto trash = std::make_shared<test::RecordingFileActions>();
    // Replaces the desktop's trash with a recorder whose answer each case chooses, so the fallback
    // to a .bak file can be provoked.
    store->metadataLibrary->setFileActions (trash);

    // One combination of what the trash and the backup file allow, and whether the overwrite may
    // then go ahead.
    struct Case
    {
        const char* what;
        bool trashTakesIt;
        bool backupWritable;
        bool saved;
    };

    // The cases step down the fallbacks: a trash copy is enough, without one a .bak beside the
    // file will do, and with neither the overwrite must be refused so that the old version is not
    // lost.
    const Case cases[] = {
        { "a copy in the trash", true, true, true },
        { "the trash refuses: kept beside it", false, true, true },
        { "neither: not saved", false, false, false },
    };

    float value = 1.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Clears what the previous case left, since the second case creates a backup that would
        // otherwise be taken for the third one's.
        backup.deleteFile();
        trash->copiedToTrash.clear();
        trash->trashResult = c.trashTakesIt;
        const auto before = file.loadFileAsString();
        // A new value in each pass (2, 3, 4) makes the new file text differ from the old, which
        // the comparison of the two below relies on.
        param ("pfloat").setValue (value += 1.0f);

        bool saved = false;
        {
            // The fault lasts as long as this object, so the inner block limits it to the save.
            // When the backup should succeed, the fault is given a name that no file here has and
            // so strikes nothing.
            const test::WriteFaults noBackup (c.backupWritable ? juce::StringArray ("no such file") : juce::StringArray ("Keep.xml.bak"),
                                              test::WriteFaults::Step::create);
            saved = save ("Keep", true);
        }

        EXPECT_EQ (saved, c.saved);
        // The copy is asked for in every case, even where the trash then refuses it. It is a copy
        // and not a move, so the preset's path is never empty during the overwrite.
        EXPECT_EQ (trash->copiedToTrash, std::vector<juce::File> { file });
        EXPECT_TRUE (trash->trashed.empty()) << "the file itself never leaves its place";
        // A backup appears just where the trash refused and the .bak could be created, which is
        // the second case.
        EXPECT_EQ (backup.existsAsFile(), ! c.trashTakesIt && c.backupWritable);
        EXPECT_EQ (backup.existsAsFile() ? backup.loadFileAsString() : before, before);
        EXPECT_EQ (file.loadFileAsString() == before, ! c.saved);
        EXPECT_EQ (store->lastSaveError.isNotEmpty(), ! c.saved);
    }
}

TEST_F (PresetFiles, AnOverwriteLeavesACopyOfTheOldFileInTheDesktopsTrash)
{
    ASSERT_TRUE (save ("Keep"));
    const auto file = userFolder().getChildFile ("Keep.xml");
    const auto before = file.loadFileAsString();
    param ("pfloat").setValue (3.0f);
    ASSERT_TRUE (save ("Keep", true));

    // No recorder is installed here, so the copy goes to the trash folder below the test's home.
    // The matching info file must name the original's full path in its encoded form.
    const auto copy = home.folder().getChildFile (".local/share/Trash/files/Keep.xml");
    EXPECT_EQ (copy.loadFileAsString(), before);
    EXPECT_NE (file.loadFileAsString(), before);
    EXPECT_TRUE (home.folder().getChildFile (".local/share/Trash/info/Keep.xml.trashinfo").loadFileAsString()
                     .contains ("Path=" + kelvane::gui::LinuxPlatformServices::encodeTrashInfoPath (file.getFullPathName())));
}

TEST_F (PresetFiles, RefusedNamesChangeNothing)
{
    // An empty name, a path separator, a character that is refused, and a name of 201 characters.
    // Each must fail before any file is created, as the empty folder after the loop confirms.
    for (const auto& name : { juce::String(), juce::String ("a/b"), juce::String ("what?"), juce::String::repeatedString ("n", 201) })
    {
        EXPECT_FALSE (save (name)) << name;
        EXPECT_EQ (recorder.saved, 0);
    }

    EXPECT_TRUE (userFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (PresetFiles, FailedWriteKeepsTheOldFile)
{
    param ("pfloat").setValue (1.0f);
    ASSERT_TRUE (save ("Keep"));
    const auto file = userFolder().getChildFile ("Keep.xml");
    const auto before = file.loadFileAsString();

    // The disk is full: the write fails before anything moves.
    const test::WriteFaults full ({ "Keep.xml" });
    param ("pfloat").setValue (2.0f);

    EXPECT_FALSE (save ("Keep", true));
    EXPECT_EQ (file.loadFileAsString(), before);
    // Still 1 from the first save: a failed write is not announced as saved, and the library keeps
    // its node for the file that is still there.
    EXPECT_EQ (recorder.saved, 1);
    EXPECT_TRUE (store->metadataLibrary->findNode (file.getFullPathName()).isValid());
}

TEST_F (PresetFiles, AFolderThatWillNotSyncLeavesEverySaveDoneAndSaidSo)
{
    // The file is whole at its target: every save path reports it written and goes on
    // as after any write (the library follows, nothing is retried or left half done).
    ASSERT_TRUE (save ("Edited"));
    const auto edited = userFolder().getChildFile ("Edited.xml");
    auto* library = store->metadataLibrary.get();

    // Packs a copy of the saved preset into a collection file, with its own name and collection so
    // that the import has a new preset to write as Given.xml.
    juce::ValueTree collection (kelvane::zbr::MDL_Manager::FileID);
    collection.setProperty ("name", "Gift", nullptr);
    collection.setProperty ("instrument", "Lumetra FM", nullptr);
    auto gift = juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (edited));
    gift.getChildWithName ("metadata").setProperty ("name", "Given", nullptr).setProperty ("collection", "Gift", nullptr);
    collection.appendChild (gift, nullptr);
    const auto collectionFile = home.folder().getChildFile ("gift.lmfmCol");
    ASSERT_TRUE (KV_GzipHandler::writeValueTreeToFile (collection, collectionFile));

    const auto settings = Paths::getSettingsFolder().getChildFile ("unsynced.xml");
    KV_DurablePropertiesFile properties (settings, {});
    properties.setValue ("colour", "green");

    // One way of writing a file, and a check that the work following the write was done as well.
    struct Case
    {
        const char* what;
        std::function<bool()> write;
        std::function<bool()> done;
    };

    // The cases share state and must run in this order. The overwrite needs the Fresh.xml of the
    // case before it, and its count of exactly 1 holds because the quick save, which also counts
    // as an overwrite, comes later.
    const Case cases[] = {
        { "a new preset", [&] { return save ("Fresh"); },
          [&] { return library->findNode (userFolder().getChildFile ("Fresh.xml").getFullPathName()).isValid(); } },
        { "an overwrite", [&] { return save ("Fresh", true); }, [&] { return recorder.overwritten == 1; } },
        { "a quick save", [&] { return store->savePatchInPlace (metadata ("Edited"), edited.getFullPathName()); },
          [&] { return store->currentPatchPath == edited.getFullPathName(); } },
        { "a metadata rewrite", [&]
          { return store->rewritePatchMetadata (edited.getFullPathName(), [] (juce::ValueTree m) { m.setProperty ("author", "Zed", nullptr); })
                   == lumetra::PresetFile::Rewrite::written; },
          [&] { return library->findNode (edited.getFullPathName())["author"].toString() == "Zed"; } },
        { "an import", [&]
          {
              int imported = 0, invalid = 0, duplicates = 0;
              library->importCollectionFile (nullptr, collectionFile, imported, invalid, duplicates);
              return imported == 1 && invalid == 0 && library->failedWrites.empty();
          },
          [&] { return userFolder().getChildFile ("Given.xml").existsAsFile(); } },
        { "the library cache", [&] { return library->writeToFile(); }, [&] { return library->cacheFile.existsAsFile(); } },
        { "a settings file", [&] { return properties.save(); }, [&] { return settings.loadFileAsString().contains ("green"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The counter belongs to the writer class and not to this test, so it is compared with its
        // earlier value instead of with zero.
        const auto failuresBefore = KV_DurableWriter::getNumFailures();
        bool written = false;
        {
            // An empty name list with the folder-sync step makes syncs fail for whichever folder
            // is written to. The count checked below guards against a case that passes merely
            // because it never reached a sync.
            const test::WriteFaults unsynced ({}, test::WriteFaults::Step::syncFolder, EIO);
            written = c.write();
            EXPECT_GT (unsynced.getNumFailed(), 0) << "a folder sync was made to fail";
        }

        EXPECT_TRUE (written);
        EXPECT_TRUE (c.done());
        EXPECT_EQ (KV_DurableWriter::getNumFailures(), failuresBefore) << "nothing failed";
    }
}

TEST_F (PresetFiles, RecordsApplyByNameAndDefaultsFillTheRest)
{
    // Both are moved off their defaults, and neither has a record in the block below, so the load
    // has to set them back itself.
    param ("pint").setValue (9.0f);
    param ("pmacro").setValue (50.0f);

    // Three records, N1 = 2: the third does not apply, though N2 and list 2 follow.
    auto block = Block::encode ("Block Name", { { "pfloat", 4.0f }, { "nosuch", 1.0f }, { "psync", 0.75f } }, { { "l_fxlfo", 1.0f } });
    // N1 takes bytes 64 to 67 with the highest byte first, so the last one turns 00 00 00 03 into
    // 00 00 00 02. The unknown name still uses up the second place, which leaves psync as the
    // third record, outside the count.
    static_cast<uint8_t*> (block.getData())[67] = 2;
    // The root element has a different name on purpose: the load must go by the children and not
    // by the root's tag.
    const auto file = writeWithData ("Records.xml", Block::toText (block), "notpatch");

    ASSERT_TRUE (store->handlePatchLoad (file.getFullPathName()));
    EXPECT_EQ (param ("pfloat").getValue(), 4.0f);
    EXPECT_EQ (param ("psync").getValue(), 0.5f);  // beyond N1: default
    EXPECT_EQ (param ("pint").getValue(), 1.0f);   // no record: default
    EXPECT_EQ (param ("pmacro").getValue(), 2.0f);
    EXPECT_EQ (controller().getListenerByName().at ("l_fxlfo")->getValue(), 0.0f); // list 2 not applied
    // The two names come from different places: the metadata sets the patch name, and the name
    // stored in the block becomes the previous one.
    EXPECT_EQ (controller().getPatchName(), "Meta Name");
    EXPECT_EQ (controller().getPreviousPatchName(), "Block Name");
    EXPECT_EQ (store->currentPatchPath, file.getFullPathName());
}

TEST_F (PresetFiles, CraftedDataLeavesDefaults)
{
    auto overflow = Block::encode ("n", { { "pfloat", 5.0f } }, {});
    // Sets all four bytes of N1, claiming far more records than the single one that is there.
    std::memset (static_cast<uint8_t*> (overflow.getData()) + 64, 0xff, 4);

    struct Case
    {
        const char* what;
        juce::String data;
        float pfloat;
    };

    // The first three texts cannot be turned into a block, so pfloat falls back to 0.25. In the
    // last the block is intact but for its count: the one real record applies, giving 5.0, and
    // reading must stop at the end of the data.
    const Case cases[] = {
        { "negative size", "-5.", 0.25f },
        { "huge size", "99999999999.AAAA", 0.25f },
        { "short text", Block::toText (Block::encode ("n", { { "pfloat", 5.0f } }, {})).dropLastCharacters (2), 0.25f },
        { "N1 of 0xFFFFFFFF", Block::toText (overflow), 5.0f },
    };

    for (const auto& c : cases)
    {
        // 9.0 is neither the default nor the record's value, so a load that left the parameters
        // alone would be noticed. Bad block data does not make the load fail; the metadata still
        // names the patch.
        param ("pfloat").setValue (9.0f);
        const auto file = writeWithData ("Crafted.xml", c.data);
        EXPECT_TRUE (store->handlePatchLoad (file.getFullPathName())) << c.what;
        EXPECT_EQ (param ("pfloat").getValue(), c.pfloat) << c.what;
        EXPECT_EQ (controller().getPatchName(), "Meta Name") << c.what;
    }
}

TEST_F (PresetFiles, UnreadableFilesChangeNothing)
{
    param ("pfloat").setValue (6.0f);
    ASSERT_TRUE (save ("Good"));
    // The state to be kept. Each bad path below must return false before listeners hear of a load,
    // so the load count stays the same as well as the path and the value.
    const auto current = store->currentPatchPath;
    const int loads = recorder.loads;

    const auto truncated = userFolder().getChildFile ("Truncated.xml");
    const auto whole = userFolder().getChildFile ("Good.xml").loadFileAsString();
    truncated.replaceWithText (whole.substring (0, whole.length() / 2));

    const auto deep = userFolder().getChildFile ("Deep.xml");
    // Well-formed, but 40 levels deep, past the 32 that the structure check accepts.
    deep.replaceWithText (juce::String::repeatedString ("<a>", 40) + juce::String::repeatedString ("</a>", 40));

    const auto large = userFolder().getChildFile ("Large.xml");
    // Also well-formed, and refused for its size: the attribute alone is 10 characters longer than
    // 1 MiB.
    large.replaceWithText ("<patch note=\"" + juce::String::repeatedString ("x", (1 << 20) + 10) + "\"/>");

    for (const auto& path : { truncated.getFullPathName(), deep.getFullPathName(), large.getFullPathName(),
                              userFolder().getFullPathName(), userFolder().getChildFile ("Missing.xml").getFullPathName(), juce::String() })
    {
        EXPECT_FALSE (store->handlePatchLoad (path)) << path;
        EXPECT_EQ (param ("pfloat").getValue(), 6.0f);
        EXPECT_EQ (store->currentPatchPath, current);
        EXPECT_EQ (recorder.loads, loads);
    }
}

TEST_F (PresetFiles, ProgramChangeLoadsTheSlotsPreset)
{
    ASSERT_TRUE (save ("First"));
    ASSERT_TRUE (save ("Last"));
    ASSERT_TRUE (save ("Other"));
    // A ValueTree is a handle to shared data, so writing to a slot through this copy changes the
    // manager's own tree and triggers the published flags checked below.
    auto slots = store->browserState->getChildWithName ("ProgChangeSlots");

    auto assign = [&] (int index, const juce::String& name)
    {
        auto slot = slots.getChild (index);
        slot.setProperty ("assigned_patch", name, nullptr);
        slot.setProperty ("path", userFolder().getChildFile (name + ".xml").getFullPathName(), nullptr);
    };

    EXPECT_FALSE (store->isProgramSlotAssigned (0));
    assign (0, "First");
    assign (127, "Last");
    // Published as the slots change, for the audio thread.
    EXPECT_TRUE (store->isProgramSlotAssigned (0));
    EXPECT_TRUE (store->isProgramSlotAssigned (127));
    EXPECT_FALSE (store->isProgramSlotAssigned (5));

    struct Case
    {
        int program;
        const char* expectedName;
        int newLoads;
    };

    // Each case starts from the preset the one before it left current, so the order counts. Other
    // was saved last, which makes the first change to First a real load. An unassigned or
    // non-existent slot keeps the current preset.
    const Case cases[] = {
        { 0, "First", 1 },
        { 0, "First", 0 },   // the same program again: already current
        { 127, "Last", 1 },
        { 5, "Last", 0 },    // "Empty"
        { 200, "Last", 0 },  // no such slot
    };

    for (const auto& c : cases)
    {
        const int before = recorder.loads;
        store->loadProgramChangeSlot (c.program);
        EXPECT_EQ (recorder.loads - before, c.newLoads) << c.program;
        EXPECT_EQ (store->currentPatchPath, userFolder().getChildFile (juce::String (c.expectedName) + ".xml").getFullPathName()) << c.program;
    }
}

TEST_F (PresetFiles, ProgramChangeThroughTheProcessor)
{
    ASSERT_TRUE (save ("First"));
    ASSERT_TRUE (save ("Other"));
    auto slot = store->browserState->getChildWithName ("ProgChangeSlots").getChild (3);
    slot.setProperty ("assigned_patch", "First", nullptr);
    slot.setProperty ("path", userFolder().getChildFile ("First.xml").getFullPathName(), nullptr);

    processor->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    // Program numbers count from 0, so program 3 on channel 1 selects the child at index 3 set up
    // above.
    midi.addEvent (juce::MidiMessage::programChange (1, 3), 0);
    processor->processBlock (buffer, midi);
    // The block is processed first and the message-thread work is run by hand after it; only then
    // is the current path compared.
    processor->runMessageThreadWork();

    EXPECT_EQ (store->currentPatchPath, userFolder().getChildFile ("First.xml").getFullPathName());
}

TEST_F (PresetFiles, AuditionNotesReachTheBlockWithoutLocking)
{
    ASSERT_TRUE (save ("A"));
    const auto path = userFolder().getChildFile ("A.xml").getFullPathName();
    auto& audition = store->audition;
    audition.isActive = true;

    juce::MidiBuffer midi;
    // Reserves room up front, because adding events to a full buffer would allocate and trip the
    // guard in drain. Clearing a MidiBuffer keeps its storage, so once is enough.
    midi.ensureSize (1024);

    // Stands in for one audio block of 64 samples: takes the queued notes under the allocation
    // guard and writes them as text, "on note channel velocity" or "off note channel".
    auto drain = [&]
    {
        midi.clear();
        EXPECT_NO_ALLOCATION (store->injectAuditionNotes (midi, 64));
        juce::StringArray seen;

        for (const auto event : midi)
        {
            const auto m = event.getMessage();
            seen.add ((m.isNoteOn() ? "on " : "off ") + juce::String (m.getNoteNumber()) + " " + juce::String (m.getChannel())
                      + (m.isNoteOn() ? " " + juce::String (m.getVelocity()) : juce::String()));
        }

        return seen.joinIntoString (",");
    };

    // Discards anything queued so far, so the next drain shows the two loads alone.
    drain();
    ASSERT_TRUE (store->handlePatchLoad (path));
    ASSERT_TRUE (store->handlePatchLoad (path));
    // Both loads happen before a drain. The second must end the first one's note before starting
    // its own, which gives on, off, on, so no note is left hanging.
    EXPECT_EQ (drain(), "on 60 1 64,off 60 1,on 60 1 64");
    EXPECT_TRUE (audition.isNoteOn.load());
    EXPECT_TRUE (audition.isTimerRunning());
    EXPECT_TRUE (audition.keyboardState.isNoteOn (1, 60));

    // Calls the timer's handler directly instead of waiting for it. It must queue exactly one
    // note-off and stop the timer, so the drain after next is empty.
    audition.timerCallback();
    EXPECT_EQ (drain(), "off 60 1");
    EXPECT_FALSE (audition.isNoteOn.load());
    EXPECT_FALSE (audition.isTimerRunning());
    EXPECT_EQ (drain(), "");

    audition.isActive = false;
    ASSERT_TRUE (store->handlePatchLoad (path));
    EXPECT_EQ (drain(), "");
}

TEST (AuditionSwitchOff, EndsASoundingNoteThroughTheQueueOnly)
{
    // Whether a note is sounding at the switch-off, and the events that should then come out of
    // the queue.
    struct Case { bool noteSounding; const char* drained; };
    for (const auto& c : { Case { true, "off 60" }, Case { false, "" } })
    {
        SCOPED_TRACE (c.noteSounding);
        kelvane::zbr::AuditionProcessor audition;
        audition.isActive = true;
        juce::MidiBuffer midi;

        if (c.noteSounding)
        {
            // Starts a note, then drains and clears its note-on, so that what remains to be seen
            // comes from switchOff alone. Without a sounding note, switchOff must not send a stray
            // note-off.
            audition.playAfterLoad();
            audition.drainInto (midi);
            midi.clear();
        }

        audition.switchOff();
        audition.drainInto (midi);

        juce::StringArray seen;
        for (const auto event : midi)
        {
            const auto m = event.getMessage();
            seen.add ((m.isNoteOn() ? "on " : "off ") + juce::String (m.getNoteNumber()));
        }

        EXPECT_EQ (seen.joinIntoString (","), c.drained);
        EXPECT_FALSE (audition.isActive.load());
        EXPECT_FALSE (audition.isNoteOn.load());
        EXPECT_FALSE (audition.isTimerRunning());
        EXPECT_FALSE (audition.keyboardState.isNoteOn (1, 60));
    }
}

TEST_F (PresetFiles, HostStateRoundTrip)
{
    param ("pfloat").setValue (7.5f);
    ASSERT_TRUE (save ("Hosted"));
    const auto file = userFolder().getChildFile ("Hosted.xml");
    param ("pfloat").setValue (8.5f); // an edit after the save: the state's block carries it

    juce::MemoryBlock state;
    processor->getStateInformation (state);

    // Moves both the value and the current preset away, so the restore has to bring back each of
    // them. It must give 8.5 from the state's block and not the 7.5 in Hosted.xml.
    param ("pfloat").setValue (1.0f);
    ASSERT_TRUE (save ("Elsewhere"));

    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (param ("pfloat").getValue(), 8.5f);
    EXPECT_EQ (store->currentPatchPath, file.getFullPathName());
    EXPECT_EQ (store->currentPatch.getChildWithName ("metadata")["name"].toString(), "Hosted");
    EXPECT_TRUE (store->metadataLibrary->findNode (file.getFullPathName())["selected"]);

    // The file is gone: the parameters still come back, the path does not.
    ASSERT_TRUE (file.deleteFile());
    // Makes another preset current first, so the empty path afterwards is the restore's doing and
    // not something left over.
    ASSERT_TRUE (save ("Elsewhere", true));
    processor->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (param ("pfloat").getValue(), 8.5f);
    EXPECT_EQ (store->currentPatchPath, "");
}

TEST_F (PresetFiles, HostStateBeforeAnyPresetHasOnlyTheBlock)
{
    juce::ValueTree state ("Lumetra");
    store->appendStateInformation (state);
    ASSERT_EQ (state.getNumChildren(), 1);
    EXPECT_TRUE (state.getChild (0).hasType ("parameter_data"));
    // The block's size stands at the front of its text: 72 + 68 * 9 = 684 bytes for the eight
    // declared parameters and the local one.
    EXPECT_TRUE (state.getChild (0)["data"].toString().startsWith (juce::String (72 + 68 * 9) + "."));
}

TEST (PresetFileReader, StructureCheck)
{
    struct Case
    {
        juce::String text;
        bool accepted;
    };

    // Each opening tag has a ">" inside its quoted attribute. A scan that ended the tag there
    // would misjudge the structure, so the depth limit is tested together with quoting.
    const auto nested = [] (int levels) { return juce::String::repeatedString ("<a x=\"b>\">", levels) + juce::String::repeatedString ("</a>", levels); };

    // Depth is limited, not the number of elements: 32 levels pass and 33 do not, while 100
    // siblings are fine. Tags inside comments and CDATA do not count as levels. Processing
    // instructions are accepted ahead of the root but not within it, and a document type
    // declaration is refused.
    const Case cases[] = {
        { nested (32), true },
        { nested (33), false },
        { juce::String::repeatedString ("<a/>", 100), true },
        { "<?xml version=\"1.0\"?><!-- <a><a><a> --><r><![CDATA[<a><a>]]></r>", true },
        { juce::String::repeatedString ("<a>", 1000), false },
        // JUCE's parser never returns from this one.
        { "<patch><?pi?>x</patch>", false },
        { "<patch><a b<?pi?>\r\nc/></patch>", false },
        { "<patch><a b='<?pi?>x\"/></patch>", false },
        { "<!DOCTYPE p [<!ENTITY e \"x\">]><patch>&e;</patch>", false },
        { "<?xml version=\"1.0\"?>\r\n<?other?><patch/>", true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lumetra::PresetFile::isStructureAcceptable (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()), c.accepted) << c.text.substring (0, 40);
}

TEST (PresetFileReader, BytesPassTheCheckedXmlEntryToo)
{
    // Past its own structure check a preset is read like every XML from outside:
    // well-formed UTF-8 only, and none of the texts JUCE's parser mishandles.
    const struct
    {
        const char* what;
        // A std::string and not a C string, because two cases contain NUL bytes. Those pass their
        // length explicitly (19 and 10), since building from the bare literal would stop at the
        // first NUL.
        std::string bytes;
        bool read;
    } cases[] = {
        { "plain", "<patch name=\"A\"/>", true },
        { "UTF-8 byte-order mark", "\xef\xbb\xbf<patch name=\"\xc3\xa9\"/>", true },
        { "invalid UTF-8 in a value", "<patch name=\"\xc3\"/>", false },
        { "overlong form", "<patch name=\"\xc0\xaf\"/>", false },
        { "NUL inside", std::string ("<patch name=\"a\0b\"/>", 19), false },
        { "cut-off character reference", "<patch>&#XA", false },
        { "UTF-16 text", std::string ("\xff\xfe<\0p\0/\0>\0", 10), false },
        // Read into a tree, JUCE would allocate the claimed size and throw.
        { "block attribute of a negative size", "<patch><parameter_data base64:data=\"-5.AAAA\"/></patch>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (lumetra::PresetFile::parseXml (c.bytes.data(), c.bytes.size()) != nullptr, c.read);

        // The same bytes go through a file as well, so reading from disk and parsing from memory
        // are held to the same verdict.
        const auto file = juce::File::createTempFile (".xml");
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        EXPECT_EQ (lumetra::PresetFile::readXml (file) != nullptr, c.read);
        file.deleteFile();
    }
}
} // namespace

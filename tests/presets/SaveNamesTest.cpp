// Every preset reported saved is listed after a rescan: a save or import that takes
// the next free file name gives the preset that name too, a name the scan would
// pass over is refused, and a preset saved without a collection goes to "User".
#include "PresetTestSupport.h"

#include "presets/KV_GzipHandler.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/MDL_Manager.h"
#include "presets/Paths.h"
#include "processor/KestroTestAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace
{
using kelvane::zbr::MDL_Manager;
using kelvane::zbr::PatchManager;
using ID = kelvane::zbr::Identifiers;

/** A program in a fresh HOME, saving and importing as the browser and patchrun do. */
struct Program
{
    // The store exists only through the processor: the options carry its maker, are moved into the
    // processor, and the pointer is fetched afterwards. The maker gets the factory folder of this
    // fixture's home, so home must already be constructed here.
    Program()
    {
        KestroTestAudioProcessor::Options options;
        options.patchLines = std::vector<std::string> { "- pfloat 0.25 0 10 0 Float" };
        options.standalone = false;
        options.makePatchManager = lumetra::makePatchManager (home.factory());
        processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
        store = processor->getPatchManager();
    }

    juce::File user() const { return Paths::getUserPresetsFolder(); }
    MDL_Manager& library() { return *store->metadataLibrary; }

    // Returns the store's own claim of success, which the tests then hold against the files and a
    // rescan. The false asks for a save-as that never writes over a file: a taken name moves on to
    // the next free one.
    bool save (const juce::String& name, const juce::String& collection = "Pads")
    {
        auto metadata = PatchManager::createTemplateMetadata();
        metadata.setProperty (ID::nameID, name, nullptr);
        metadata.setProperty (ID::collectionID, collection, nullptr);
        return store->savePatch (metadata, user().getFullPathName(), false);
    }

    // Lists the presets again from their files, with the store's own work list and legacy test.
    // What a save merely put into the library in memory does not count after this.
    void rescan() { library().rescanFromPatchFiles (nullptr, store->scanWorkList, store->legacyPatchTest); }

    /** Imports a collection "Gift" of one preset "Same", as the import panel does. */
    MDL_Manager::ErrorFlag importGift()
    {
        // A collection file is one gzipped tree: the root holds the collection's name and
        // instrument, and each child is a preset's whole tree.
        juce::ValueTree collection (MDL_Manager::FileID);
        collection.setProperty (ID::nameID, "Gift", nullptr).setProperty (ID::instrumentID, "Lumetra FM", nullptr);
        // The preset is written as an ordinary XML file first and parsed back, so the child has
        // the shape of a real preset file.
        auto patch = juce::ValueTree::fromXml (*juce::parseXML (test::writePreset (home.folder().getChildFile ("gift.xml"),
                                                                                   metadataOf ("Same", "Gift"))));
        collection.appendChild (patch, nullptr);
        const auto file = home.folder().getChildFile ("Gift.lmfmCol");
        EXPECT_TRUE (KV_GzipHandler::writeValueTreeToFile (collection, file));
        int imported = 0, invalid = 0, duplicates = 0;
        // The count is checked on each call, so the second import of the same file must also bring
        // its preset in and not pass it over as a duplicate.
        const auto result = library().importCollectionFile (nullptr, file, imported, invalid, duplicates);
        EXPECT_EQ (imported, 1);
        return result;
    }

    /** The user folder's preset files, each with the name the library lists it under. */
    std::map<juce::String, juce::String> listedInUserFolder()
    {
        // Presets listed from other folders are left out, and a file the library does not list has
        // no entry. Comparing the whole map therefore catches a missing preset, an extra one and a
        // wrong name alike.
        std::map<juce::String, juce::String> listed;
        for (const auto& node : store->libraryTree)
            if (const juce::File file (node[ID::pathID].toString()); file.isAChildOf (user()))
                listed[file.getFileName()] = node[ID::nameID].toString();
        return listed;
    }

    static std::vector<std::pair<std::string, std::string>> metadataOf (const std::string& name, const std::string& collection)
    {
        // Changes the value in a copy of the full metadata, leaving the other fields and their
        // order as they were.
        auto metadata = test::fullMetadata (name);
        for (auto& [key, value] : metadata)
            if (key == "collection")
                value = collection;
        return metadata;
    }

    // Declared first so that it is made before the processor and destroyed after it; the
    // processor's files live in this home.
    test::ScopedPresetHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    // Not owned; it is valid only while the processor lives.
    PatchManager* store = nullptr;
};
} // namespace

TEST (SaveNames, APresetGivenTheNextFreeFileNameCarriesItAndIsListedAfterARescan)
{
    struct Case
    {
        const char* what;
        std::function<void (Program&)> act;
        std::map<juce::String, juce::String> expected; // file name to preset name, after a rescan
    };

    const Case cases[] = {
        { "save-as of one name twice in a collection",
          [] (Program& p)
          {
              // The first save takes Same.xml. The second finds that taken and gets Same (2).xml,
              // and the preset inside must be named "Same (2)" as well, or two presets of one
              // collection would share a name.
              EXPECT_TRUE (p.save ("Same"));
              EXPECT_TRUE (p.save ("Same"));
          },
          { { "Same.xml", "Same" }, { "Same (2).xml", "Same (2)" } } },
        { "save-as beside a file holding another preset",
          [] (Program& p)
          {
              // Here only the file name clashes: Same.xml holds a preset called "Other", so no
              // preset named "Same" is listed. The new preset still takes the number of its file.
              test::writePreset (p.user().getChildFile ("Same.xml"), Program::metadataOf ("Other", "Pads"));
              p.rescan();
              EXPECT_TRUE (p.save ("Same"));
          },
          { { "Same.xml", "Other" }, { "Same (2).xml", "Same (2)" } } },
        { "save-as of a name listed from another folder",
          [] (Program& p)
          {
              // The reverse clash: the user folder has no Same.xml, but "Same" in "Pads" is
              // already listed from Kept.xml elsewhere. The save must skip the free plain file
              // name and go to Same (2).xml. Kept.xml is not in the expected map because it lies
              // outside the user folder.
              const auto elsewhere = p.home.folder().getChildFile ("elsewhere");
              test::writePreset (elsewhere.getChildFile ("Kept.xml"), Program::metadataOf ("Same", "Pads"));
              p.store->directories.add (elsewhere);
              p.rescan();
              EXPECT_TRUE (p.save ("Same"));
          },
          { { "Same (2).xml", "Same (2)" } } },
        { "an import beside a file of that name",
          [] (Program& p)
          {
              // The existing preset is in "Pads" and the imported one in "Gift", so the two clash
              // by file name alone.
              test::writePreset (p.user().getChildFile ("Same.xml"), Program::metadataOf ("Same", "Pads"));
              p.rescan();
              EXPECT_EQ (p.importGift(), MDL_Manager::noError);
          },
          { { "Same.xml", "Same" }, { "Same (2).xml", "Same (2)" } } },
        { "a collection imported twice in one run",
          [] (Program& p)
          {
              // No rescan comes between the two imports, so the second has to notice what the
              // first has just written.
              EXPECT_EQ (p.importGift(), MDL_Manager::noError);
              EXPECT_EQ (p.importGift(), MDL_Manager::noError);
          },
          { { "Same.xml", "Same" }, { "Same (2).xml", "Same (2)" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new home for each case, so that no file or listed name carries over into the next
        // one's numbering.
        Program program;
        c.act (program);
        program.rescan();

        EXPECT_EQ (program.listedInUserFolder(), c.expected);
        // The message is evaluated only when the check fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE (program.library().duplicatePatches.empty()) << program.library().duplicatePatches.front().getFullPathName();
        EXPECT_TRUE (program.library().invalidPatches.empty());
    }
}

// Looks right after the save, with no rescan, at the three places that hold the new name or path:
// the store's current path, the current preset in memory and the library's node. If one kept
// "Same", it would disagree with the file until the next scan.
TEST (SaveNames, APresetTakesTheNameItsFileWasGivenAtOnce)
{
    Program program;
    ASSERT_TRUE (program.save ("Same"));
    ASSERT_TRUE (program.save ("Same"));

    const auto second = program.user().getChildFile ("Same (2).xml");
    EXPECT_EQ (program.store->currentPatchPath, second.getFullPathName());
    EXPECT_EQ (program.store->currentPatch.getChildWithName (ID::metaDataID)[ID::nameID].toString(), "Same (2)");
    EXPECT_EQ (program.library().findNode (second.getFullPathName())[ID::nameID].toString(), "Same (2)");
}

// A name beginning with "." would make a hidden file, which no scan lists: it is
// refused with the name rule's warning, by saves and imports alike.
TEST (SaveNames, ANameBeginningWithADotIsRefused)
{
    Program program;

    // A dot before ordinary text, then the two names that stand for folders themselves.
    for (const auto* name : { ".dotname", ".", ".." })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (MDL_Manager::isUsableFileName (name));
        EXPECT_TRUE (MDL_Manager::describeUnusableName (name).contains ("begins with \".\""));
        EXPECT_FALSE (program.save (name));
    }

    // Only a leading dot is refused; one inside the name is fine.
    EXPECT_TRUE (MDL_Manager::isUsableFileName ("dot.name"));
    // The search does not ask JUCE to skip hidden files, so a .dotname.xml written in spite of the
    // refusal would show up here.
    EXPECT_TRUE (program.user().findChildFiles (juce::File::findFiles, false, "*").isEmpty()) << "no file written";
}

TEST (SaveNames, APresetSavedWithoutACollectionGoesToUserAndIsListed)
{
    Program program;
    // The braces replace the helper's default "Pads" with an empty collection.
    ASSERT_TRUE (program.save ("Loose", {}));

    // Read from the file before the rescan, which shows that the save itself wrote "User" and that
    // it was not filled in by the scan.
    const auto xml = juce::parseXML (program.user().getChildFile ("Loose.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("metadata")->getStringAttribute ("collection"), "User");

    program.rescan();
    EXPECT_EQ (program.listedInUserFolder(), (std::map<juce::String, juce::String> { { "Loose.xml", "Loose" } }));
    EXPECT_TRUE (program.library().invalidPatches.empty());
}

// The factory folder is read-only to the browser's collection deletes and
// renames; a rename cut short by the editor's closing still reaches the cache;
// another instance's saves reach the lists when the browser is shown.
#include "BrowserTestSupport.h"

#include "presets/Identifiers.h"
#include "presets/KV_GzipHandler.h"
#include "presets/PresetFile.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kelvane::zbr;

namespace
{
juce::String collectionWritten (const juce::File& file)
{
    const auto xml = lumetra::PresetFile::readXml (file);
    const auto* metadata = xml != nullptr ? xml->getChildByName ("metadata") : nullptr;
    return metadata != nullptr ? metadata->getStringAttribute ("collection") : "(unreadable)";
}

class FactoryFolder : public ::testing::Test, public test::FrameFixture
{
protected:
    FactoryFolder()
    {
        factoryAria = addPreset ("Aria", "Factory");
        factoryBolt = addPreset ("Bolt", "Factory");
        usePresetsOfTheUser();
        own = addPreset ("Own", "Factory");
        dawn = addPreset ("Dawn", "Pads");
        open();
    }

    void selectCollection (const juce::String& name)
    {
        auto& list = frame->patchLibrary.collectionList;
        list.selectRow (list.itemTree.indexOf (list.itemTree.getChildWithProperty (Identifiers::ListDataID, name)));
    }

    /** Runs the collection list's popup entry of that text. */
    void chooseFromCollectionMenu (const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (frame->patchLibrary.collectionList.popup.menu); it.next();)
            if (it.getItem().text == text && it.getItem().action)
                it.getItem().action();
        test::pumpMessages();
    }

    juce::String cachedCollectionOf (const juce::File& file) const
    {
        return KV_GzipHandler::getValueTreeFromFile (library().cacheFile)
            .getChildWithProperty (Identifiers::pathID, file.getFullPathName())[Identifiers::collectionID].toString();
    }

    juce::File factoryAria, factoryBolt, own, dawn;
};
} // namespace

TEST_F (FactoryFolder, DeletingACollectionFromTheListKeepsFactoryPresetsAndSaysSo)
{
    const auto ariaBefore = factoryAria.loadFileAsString();
    selectCollection ("Factory");

    chooseFromCollectionMenu ("Delete");

    EXPECT_EQ (desktop->trashed, std::vector<juce::File> { own });
    EXPECT_EQ (factoryAria.loadFileAsString(), ariaBefore);
    EXPECT_TRUE (factoryBolt.existsAsFile());
    EXPECT_EQ (alertTexts(), juce::StringArray ("WARNING|The factory patches of the collection 'Factory' are kept: "
                                                "2 factory patches stay in place.|Close"));
    EXPECT_TRUE (library().findNode (factoryAria.getFullPathName()).isValid());
    EXPECT_FALSE (library().findNode (own.getFullPathName()).isValid());

    // A collection of the user's only goes without a word.
    ASSERT_TRUE (press ("Close"));
    selectCollection ("Pads");
    chooseFromCollectionMenu ("Delete");
    EXPECT_EQ (desktop->trashed, (std::vector<juce::File> { own, dawn }));
    EXPECT_TRUE (alertTexts().isEmpty());
}

TEST_F (FactoryFolder, RenamingACollectionLeavesItsFactoryPresetsAsTheyAre)
{
    const auto ariaBefore = factoryAria.loadFileAsString();

    frame->patchLibrary.collectionList.renameCollectionCallback ("Mine", "Factory");
    ASSERT_TRUE (waitForJobs());

    EXPECT_EQ (collectionWritten (own), "Mine");
    EXPECT_EQ (cachedCollectionOf (own), "Mine");
    EXPECT_EQ (factoryAria.loadFileAsString(), ariaBefore);
    EXPECT_EQ (library().findNode (factoryBolt.getFullPathName())[Identifiers::collectionID].toString(), "Factory");
    EXPECT_EQ (alertTexts(), juce::StringArray ("WARNING|The factory patches of the collection 'Factory' are kept under "
                                                "their collection: only your own patches were renamed.|Close"));
}

TEST_F (FactoryFolder, ARenameCutShortByTheEditorClosingStillReachesTheCache)
{
    frame->patchLibrary.collectionList.renameCollectionCallback ("Night", "Pads");

    // The worker rewrites the file; the message thread is not run meanwhile, so
    // the alert's finish cannot have come before the editor closes.
    const auto end = juce::Time::getMillisecondCounter() + 20000;
    while (collectionWritten (dawn) != "Night" && juce::Time::getMillisecondCounter() < end)
        std::this_thread::yield();
    ASSERT_EQ (collectionWritten (dawn), "Night");
    EXPECT_EQ (cachedCollectionOf (dawn), "Pads");

    // The editor closes: the alert and its worker go with the frame.
    frame = nullptr;
    test::pumpMessages();

    EXPECT_EQ (cachedCollectionOf (dawn), "Night") << "the cache says what the file says";
    EXPECT_EQ (library().findNode (dawn.getFullPathName())[Identifiers::collectionID].toString(), collectionWritten (dawn));
}

TEST_F (FactoryFolder, AnotherInstancesSaveReachesTheListsWhenTheBrowserIsShown)
{
    // A second instance (another plug-in in the same session) saves a preset.
    {
        test::TreeStateHost otherHost;
        Lumetra_PatchManager other (otherHost.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        auto metadata = PatchManager::createTemplateMetadata();
        metadata.setProperty (Identifiers::nameID, "Zed", nullptr);
        metadata.setProperty (Identifiers::collectionID, "Pads", nullptr);
        ASSERT_TRUE (other.savePatch (metadata, other.getUserPatchDirectory().getFullPathName(), false));
        ASSERT_TRUE (other.metadataLibrary->writeToFile());
    }

    const auto zed = Paths::getUserPresetsFolder().getChildFile ("Zed.xml").getFullPathName();
    const auto listed = [this, &zed]
    {
        return frame->patchLibrary.patchList.itemTree.getChildWithProperty (Identifiers::pathID, zed).isValid();
    };
    EXPECT_FALSE (listed());

    frame->setVisible (false);
    frame->setVisible (true);

    EXPECT_TRUE (library().findNode (zed).isValid());
    EXPECT_TRUE (listed());
    EXPECT_TRUE (alertTexts().isEmpty());
}

TEST_F (FactoryFolder, ImportedPresetsThatCouldNotBeWrittenAreNamed)
{
    library().failedWrites = { own.getSiblingFile ("Lost.xml") };

    frame->directoryMenu.importExportMenu.importFinished (1, 1, 0);

    juce::StringArray expected;
    expected.add ("SUCCESS|Imported 1 patch.\n1 invalid patches found.\n0 duplicate patches found.\nInvalid and Duplicate "
                  "patches have not been imported.|Close");
    expected.add ("ERROR|These imported patch files could not be written:\n" + own.getSiblingFile ("Lost.xml").getFullPathName()
                  + "|Close");
    EXPECT_EQ (alertTexts(), expected);
}

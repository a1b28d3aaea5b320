// Renaming a preset from the patch list: the file, the library and the load
// follow; refusals change nothing on disk or in the library.
#include "BrowserTestSupport.h"

#include "presets/Identifiers.h"
#include "presets/PresetFile.h"

#include "support/WriteFaults.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Reads the name back from disk. A file that cannot be parsed or has no metadata gives a marker
// text, so it cannot be mistaken for a preset with an empty name. The metadata pointer belongs to
// xml, which must stay alive until the text is taken.
juce::String nameInFile (const juce::File& file)
{
    const auto xml = lumetra::PresetFile::readXml (file);
    const auto* metadata = xml != nullptr ? xml->getChildByName ("metadata") : nullptr;
    return metadata != nullptr ? metadata->getStringAttribute ("name") : "(unreadable)";
}

/** Every file under the folder with its content, to show that nothing changed. */
juce::StringPairArray contentsOf (const juce::File& folder)
{
    // The keys are full paths, so a moved, added or deleted entry shows up as well as an edited
    // one. Folders are listed too, which reveals a stray empty folder.
    juce::StringPairArray contents;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles))
        contents.set (entry.getFile().getFullPathName(), entry.isDirectory() ? "(folder)" : entry.getFile().loadFileAsString());
    return contents;
}

// Two presets belong to Pads and two to Keys, but their files share one folder. That lets the
// tests tell a name taken within a collection from a file name taken on disk.
class RenamePatch : public ::testing::Test, public test::FrameFixture
{
protected:
    RenamePatch()
    {
        // The user's presets: factory presets keep their names.
        usePresetsOfTheUser();
        addPreset ("Bass One", "Pads");
        addPreset ("Lead", "Pads");
        // The preset is called "Bass Two" but its file is "Keys Bass.xml", so name and file name
        // can be told apart.
        addPreset ("Bass Two", "Keys", "Keys Bass");
        addPreset ("Sub", "Keys");
        open();
    }

    /** As the patch list asks: the typed name in the old file's folder. */
    void rename (const juce::String& fileName, const juce::String& typed)
    {
        // The callback takes the new path first and the old one second. The typed text goes into
        // the path unchecked, so "" arrives as "/.xml" and "../x" as a path out of the folder;
        // refusing them is left to the code under test.
        const auto oldFile = presetFile (fileName);
        frame->patchLibrary.patchList.renamePatchCallback (
            oldFile.getParentDirectory().getFullPathName() + "/" + typed + ".xml", oldFile.getFullPathName());
        test::pumpMessages();
    }

    // The lookup goes by full path, so after a rename the old file name must give an invalid node.
    juce::ValueTree nodeOf (const juce::String& fileName) const
    {
        return library().findNode (presetFile (fileName).getFullPathName());
    }
};
} // namespace

TEST_F (RenamePatch, FileLibraryAndLoadFollowTheNewName)
{
    // Keys already has a preset named "Bass Two". Names need to be unique only within a
    // collection, and that preset's file is called otherwise, so this rename goes through.
    rename ("Bass One", "Bass Two");

    EXPECT_TRUE (alerts().isEmpty());
    EXPECT_FALSE (presetFile ("Bass One").exists());
    EXPECT_EQ (nameInFile (presetFile ("Bass Two")), "Bass Two");
    const auto node = nodeOf ("Bass Two");
    ASSERT_TRUE (node.isValid());
    EXPECT_EQ (node[Identifiers::nameID].toString(), "Bass Two");
    EXPECT_EQ (node[Identifiers::collectionID].toString(), "Pads");
    EXPECT_FALSE (nodeOf ("Bass One").isValid());
    EXPECT_EQ (store->currentPatchPath, presetFile ("Bass Two").getFullPathName());
    EXPECT_EQ (store->loads.size(), 1);

    // The cache agrees.
    ASSERT_TRUE (library().populateVTFromFile());
    // The library has just been filled again from its file, so this lookup shows what the rename
    // stored there and not what was left in memory.
    EXPECT_EQ (nodeOf ("Bass Two")[Identifiers::nameID].toString(), "Bass Two");
}

TEST_F (RenamePatch, AFileNamedOtherwiseThanItsPresetTakesTheTypedName)
{
    // The preset is found by its file, not by its name "Bass Two". The typed name replaces both
    // the file name and the stored name, while the collection stays.
    rename ("Keys Bass", "Round");

    EXPECT_FALSE (presetFile ("Keys Bass").exists());
    EXPECT_EQ (nameInFile (presetFile ("Round")), "Round");
    EXPECT_EQ (nodeOf ("Round")[Identifiers::collectionID].toString(), "Keys");
}

TEST_F (RenamePatch, RefusalsChangeNothing)
{
    // The characters no preset name holds are named first; the rest of the
    // file-name rule still holds.
    const auto badNameWarning = "WARNING|Use of invalid character detected in patch name. Please edit your patch name.|Close";
    const auto fileNameWarning = "WARNING|This patch name cannot be a file name: it is empty, begins with \".\", holds a control "
                                 "character or is longer than 200 bytes. Please edit your patch name.|Close";
    struct Case { const char* fileName; juce::String typed; juce::String alert; };
    // The rows also fix the order of the checks: "..?" breaks both name rules and gets the
    // character warning. Renaming "Lead" to itself counts as a taken name. "Sub" finds no "Bass
    // One" in its own collection Keys, so only the check for an existing file stops it.
    const Case cases[] {
        { "Lead", "tab\there", fileNameWarning },
        { "Lead", juce::String::repeatedString ("n", 201), fileNameWarning },
        { "Lead", "a?b", badNameWarning },
        { "Lead", "../x", badNameWarning },
        { "Lead", "..", fileNameWarning },
        { "Lead", ".", fileNameWarning },
        { "Lead", ".dotname", fileNameWarning },
        { "Lead", "", fileNameWarning }, // ".xml": no name before the extension
        { "Lead", "a:b", badNameWarning },
        { "Lead", "a\\b", badNameWarning },
        { "Lead", "st*r", badNameWarning },
        { "Lead", "q\"q", badNameWarning },
        { "Lead", "<x>", badNameWarning },
        { "Lead", "p|p", badNameWarning },
        { "Lead", "..?", badNameWarning },
        { "Lead", "Lead", "WARNING|A patch with name 'Lead' already exists in the Collection 'Pads'.\nPlease choose another name|Close" },
        { "Lead", "Bass One", "WARNING|A patch with name 'Bass One' already exists in the Collection 'Pads'.\nPlease choose another name|Close" },
        // Another collection's file of that name.
        { "Sub", "Bass One", "WARNING|A patch file with this name already exists in this folder.\nPlease choose another name|Close" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileName) + " -> " + c.typed);
        const auto disk = contentsOf (home.folder());
        // A ValueTree is a handle to shared data. Without the deep copy, before would change along
        // with the node and the comparison below would prove nothing.
        const auto before = nodeOf (c.fileName).createCopy();

        rename (c.fileName, c.typed);

        EXPECT_EQ (alertTexts(), juce::StringArray (c.alert));
        EXPECT_EQ (contentsOf (home.folder()), disk);
        EXPECT_TRUE (nodeOf (c.fileName).isEquivalentTo (before));
        EXPECT_TRUE (store->loads.isEmpty());
        // Closes the alert so that the next row finds only its own.
        press ("Close");
    }
}

TEST_F (RenamePatch, AFailedWriteIsReportedAndChangesNothing)
{
    const auto target = presetFile ("Warm");
    const auto before = presetFile ("Lead").loadFileAsString();

    {
        // The fault applies to the target's file name and ends with this block, so the checks
        // below run with writing back to normal.
        const test::WriteFaults full (juce::StringArray (target.getFileName()));
        rename ("Lead", "Warm");
    }

    EXPECT_EQ (alertTexts(), juce::StringArray ("ERROR|The patch file could not be written:\n" + target.getFullPathName() + "|Close"));
    // The old file is compared by its whole content, so a new name written into it before the
    // failure would be noticed too.
    EXPECT_EQ (presetFile ("Lead").loadFileAsString(), before);
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (nodeOf ("Lead")[Identifiers::nameID].toString(), "Lead");
    EXPECT_TRUE (store->loads.isEmpty());
}

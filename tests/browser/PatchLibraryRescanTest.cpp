// Rescanning the preset folders from the library panel: the columns follow
// the files, and legacy, duplicate and invalid files are reported.
#include "BrowserTestSupport.h"

#include "presets/Identifiers.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
class Rescan : public ::testing::Test, public test::FrameFixture
{
protected:
    /** Files without a parameter block, which the scan finds invalid. */
    void addInvalid (int count)
    {
        for (int i = 1; i <= count; ++i)
        {
            // Two digits keep the numeric order when names are sorted as text: Bad02 comes before
            // Bad10.
            const auto name = "Bad" + juce::String (i).paddedLeft ('0', 2);
            test::writePreset (presetFile (name), test::fullMetadata (name.toStdString()), false);
        }
    }

    /** Presets whose name and collection an earlier one already has. */
    void addDuplicates (int count)
    {
        // The first Twin is the one the others repeat and is not counted itself, so a count of 2
        // writes three files and the scan reports two. With a count of 0 it is an ordinary valid
        // preset.
        addPreset ("Twin", "Pads", "Twin");
        for (int i = 1; i <= count; ++i)
            addPreset ("Twin", "Pads", "Twin copy " + juce::String (i));
    }

    void rescan()
    {
        // Calls the handler directly, without a mouse or a button message. The scan goes on in
        // jobs, so alerts and library are read after the wait. The assertion in the next line ends
        // this helper, not the test that called it.
        frame->patchLibrary.refreshButton.onClick();
        ASSERT_TRUE (waitForJobs());
    }

    /** The message's name list, after its blank line. */
    static juce::String namesIn (const juce::String& message) { return message.fromFirstOccurrenceOf ("\n\n", false, false); }

    /** The names shown, each followed by ", ", or "..." for those left out; the
        duplicates notice ends a list it shows whole with the last name itself. */
    static juce::String expectedNames (const std::vector<juce::File>& files, size_t shown, bool lastSeparator = true)
    {
        juce::StringArray names;
        for (size_t i = 0; i < std::min (shown, files.size()); ++i)
            names.add (files[i].getFileNameWithoutExtension());
        // Twelve files with 11 shown give eleven names and ", ..."; exactly eleven files do not
        // come in here. With 0 shown there is no name to separate, so the dots stand alone.
        if (files.size() > shown)
            return names.joinIntoString (", ") + (names.isEmpty() ? "..." : ", ...");
        // Three invalid files give "Bad01, Bad02, Bad03, " with the separator at the end; the same
        // list without lastSeparator ends in "Bad03". An empty list stays empty either way.
        return names.joinIntoString (", ") + (lastSeparator && ! names.isEmpty() ? ", " : "");
    }
};
} // namespace

TEST_F (Rescan, FindsPresetsAddedSinceAndRebuildsTheColumns)
{
    addPreset ("Aria", "Pads");
    open();
    const auto saveDialogueHasKeys = [this]
    { return frame->saveMenu.collectionList.listVT.getChildWithProperty (Identifiers::ListDataID, "Keys").isValid(); };
    // Makes sure the later check can fail: "Keys" must be absent before the rescan for its
    // presence afterwards to mean something.
    ASSERT_FALSE (saveDialogueHasKeys());
    // Written after open(), so the rescan is what has to find it.
    addPreset ("Bolt", "Keys");

    rescan();

    const auto& collections = frame->patchLibrary.collectionList;
    EXPECT_TRUE (collections.itemTree.getChildWithProperty (Identifiers::ListDataID, "Keys").isValid());
    // Row 0 is the "ALL" row. It stays selected after the columns are rebuilt, which is why both
    // presets are listed.
    EXPECT_TRUE (collections.isRowSelected (0));
    EXPECT_EQ (frame->patchLibrary.patchList.getNumRows(), 2);
    EXPECT_TRUE (saveDialogueHasKeys());
    EXPECT_TRUE (alerts().isEmpty());
    EXPECT_TRUE (desktop->trashed.empty());
}

TEST_F (Rescan, ReportsInvalidAndDuplicateFilesWithTheirNames)
{
    struct Case { int invalid, duplicates; };
    // The counts sit on both sides of the eleven names a message shows: 11 are listed whole, 12
    // and 13 end in dots. The pair 2 and 13 raises both messages at once.
    for (const auto c : { Case { 12, 0 }, Case { 3, 0 }, Case { 11, 0 }, Case { 0, 2 }, Case { 2, 13 }, Case { 0, 11 } })
    {
        SCOPED_TRACE (juce::String (c.invalid) + " invalid, " + juce::String (c.duplicates) + " duplicates");
        // The frame goes before the store because its library panel works on the store.
        frame = nullptr;
        store = nullptr;
        // Without this the files of the case before would still be there and add to the counts.
        home.factory().deleteRecursively();
        addPreset ("Aria", "Pads");
        addInvalid (c.invalid);
        addDuplicates (c.duplicates);
        open();

        rescan();

        const auto shown = alerts();
        // The messages are indexed below, so a wrong count has to end the test here. For 2 invalid
        // and 13 duplicates it is 2, for 3 and 0 it is 1.
        ASSERT_EQ (shown.size(), (c.invalid > 0 ? 1 : 0) + (c.duplicates > 0 ? 1 : 0));
        // Moves on with each message checked: when both are present, the duplicates notice is
        // first and the invalid question second.
        int next = 0;
        if (c.duplicates > 0)
        {
            const auto* notice = shown[next++];
            EXPECT_EQ (notice->title, "WARNING");
            EXPECT_TRUE (notice->message.startsWith (
                juce::String (c.duplicates) + " patch(es) with identical Name and Collection detected.\nOnly one version "
                "of these patches will be available. Consider renaming the patches or saving them into unique "
                "collections.\n\n"));
            // The expected names come from the library's own list, so the check does not depend on
            // which of the twins the scan took as the original.
            EXPECT_EQ (namesIn (notice->message), expectedNames (library().duplicatePatches, 11, false));
            EXPECT_FALSE (notice->message.endsWith (",")) << notice->message;
            EXPECT_FALSE (notice->message.endsWith (", ")) << notice->message;
            EXPECT_EQ (notice->buttonTexts, juce::StringArray ("Close"));
        }
        if (c.invalid > 0)
        {
            const auto* question = shown[next++];
            EXPECT_EQ (question->title, "WARNING");
            EXPECT_TRUE (question->message.startsWith (
                juce::String (c.invalid) + " invalid patch(es) detected.\nWould you like to move these files to trash?\n\n"));
            EXPECT_EQ (namesIn (question->message), expectedNames (library().invalidPatches, 11));
            EXPECT_EQ (question->buttonTexts, juce::StringArray ("Yes", "No"));
        }
    }
}

TEST_F (Rescan, NameListsEndWithTheirSeparatorOrAnEllipsis)
{
    // The last name has two dots to show that just the final extension is dropped.
    const std::vector<juce::File> files { juce::File ("/p/One.xml"), juce::File ("/p/Two.xml"), juce::File ("/p/a.b.xml") };
    EXPECT_EQ (PatchLibrary::nameList (files, 11), "One, Two, a.b, ");
    EXPECT_EQ (PatchLibrary::nameList (files, 2), "One, Two, ...");
    EXPECT_EQ (PatchLibrary::nameList (files, 0), "...");
    EXPECT_EQ (PatchLibrary::nameList ({}, 0), "");
}

TEST_F (Rescan, YesTrashesTheInvalidFilesInListOrderNoKeepsThem)
{
    for (const auto* answer : { "No", "Yes" })
    {
        SCOPED_TRACE (answer);
        frame = nullptr;
        store = nullptr;
        desktop->trashed.clear();
        // The user's files: the factory folder's are kept whatever the answer.
        usePresetsOfTheUser();
        // Removes what the pass before wrote, so that both answers start from one valid and three
        // invalid files.
        presetFolder.deleteRecursively();
        addPreset ("Aria", "Pads");
        addInvalid (3);
        open();
        rescan();
        // A copy taken before the answer; the checks below compare the library's list after the
        // answer with it.
        const auto invalid = library().invalidPatches;
        const auto before = library().library.getNumChildren();

        ASSERT_TRUE (press (answer));

        // Comparing vectors also compares their order, so the files must reach the trash in the
        // order of the list.
        EXPECT_EQ (desktop->trashed, juce::String (answer) == "Yes" ? invalid : std::vector<juce::File>());
        // Neither answer changes the library: the list of invalid files and the number of nodes
        // stay as the scan left them, even after "Yes".
        EXPECT_EQ (library().invalidPatches, invalid);
        EXPECT_EQ (library().library.getNumChildren(), before);
        EXPECT_TRUE (alerts().isEmpty());
    }
}

TEST_F (Rescan, InvalidFilesTheTrashRefusesAreNamed)
{
    usePresetsOfTheUser();
    addPreset ("Aria", "Pads");
    addInvalid (2);
    open();
    rescan();
    const auto invalid = library().invalidPatches;
    // Set before the answer, so each move is refused. The attempts are still recorded, which is
    // why both files appear in trashed below.
    desktop->trashResult = false;

    ASSERT_TRUE (press ("Yes"));

    EXPECT_EQ (desktop->trashed, invalid);
    ASSERT_EQ (alerts().size(), 1);
    EXPECT_EQ (alerts()[0]->title, "ERROR");
    // Here the files are named by full path, one on each line and with no line break after the
    // last, unlike the short name lists of the question.
    EXPECT_EQ (alerts()[0]->message, "These files could not be moved to the trash:\n" + invalid[0].getFullPathName() + "\n"
                                         + invalid[1].getFullPathName());
}

TEST_F (Rescan, LegacyFilesAreAskedAboutBeforeInvalidOnes)
{
    addPreset ("Aria", "Pads");
    addPreset ("Old", "Pads", "Legacy Old");
    addInvalid (1);
    open();
    // Goes by the file name alone, so "Legacy Old" counts as legacy although addPreset wrote it
    // like the others. It is set after open(), in time for the rescan.
    store->legacyPatchTest = [] (juce::File file) { return file.getFileName().startsWith ("Legacy"); };

    rescan();
    // Comparing the whole list also shows that the question about the invalid file is not up yet;
    // it waits for this answer.
    ASSERT_EQ (alertTexts(), juce::StringArray (
        "WARNING|1 legacy patches/banks detected.\n Would you like to convert them to be compatible with this "
        "instrument?\n(These will be saved into your default save location).|Yes,No"));

    ASSERT_TRUE (press ("Yes"));
    // The answer starts more jobs, and the invalid question is there once they have finished.
    ASSERT_TRUE (waitForJobs());
    const auto shown = alerts();
    ASSERT_EQ (shown.size(), 1);
    EXPECT_TRUE (shown[0]->message.startsWith ("1 invalid patch(es) detected."));
}

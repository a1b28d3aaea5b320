/*
 * Checks how files reach the desktop's trash, by a move that takes the file away or by a copy that
 * leaves it in place. A trashed file is a pair: its bytes under "files" and a ".trashinfo" of the
 * same name under "info" that records the original path, percent-encoded. Actions made without an
 * argument use .local/share/Trash in the test's home, while the failure tests pass a folder of
 * their own in which "files" is a plain file. After a failure the source must still be there and
 * no info may remain.
 */
#include "PresetTestSupport.h"

#include "presets/FreedesktopFileActions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using kelvane::zbr::FreedesktopFileActions;

// Two files with one name come from different folders, so the second has to become "Warm
// Pad%.2.xml", with the number before the extension. The trash does not exist at first, so the
// move has to create it. The percent sign stays as it is in the file name but must turn into %25
// in the info.
TEST (FreedesktopTrash, MovesFilesWithInfoAndKeepsNamesApart)
{
    test::ScopedPresetHome home;
    const auto trash = home.folder().getChildFile (".local/share/Trash");
    ASSERT_FALSE (trash.exists());

    const auto first = home.folder().getChildFile ("presets/Warm Pad%.xml");
    const auto second = home.folder().getChildFile ("other/Warm Pad%.xml");
    // create() also makes the missing parent folder.
    first.create();
    first.replaceWithText ("one");
    second.create();
    second.replaceWithText ("two");

    FreedesktopFileActions actions;
    ASSERT_TRUE (actions.moveToTrash (first));
    ASSERT_TRUE (actions.moveToTrash (second));

    EXPECT_FALSE (first.exists());
    EXPECT_FALSE (second.exists());
    EXPECT_EQ (trash.getChildFile ("files/Warm Pad%.xml").loadFileAsString(), "one");
    EXPECT_EQ (trash.getChildFile ("files/Warm Pad%.2.xml").loadFileAsString(), "two");

    juce::StringArray info;
    trash.getChildFile ("info/Warm Pad%.xml.trashinfo").readLines (info);
    ASSERT_GE (info.size(), 3);
    EXPECT_EQ (info[0], "[Trash Info]");
    // Only spaces are replaced in the home's own path, so this expects a home without other
    // characters that need encoding.
    EXPECT_EQ (info[1], "Path=" + home.folder().getFullPathName().replace (" ", "%20") + "/presets/Warm%20Pad%25.xml");
    EXPECT_TRUE (info[2].startsWith ("DeletionDate=20"));
    // The clock's value cannot be known, so the length stands in for the format: 13 characters of
    // key and 19 of date and time, 32 in all, with no fraction or time zone.
    EXPECT_EQ (info[2].length(), juce::String ("DeletionDate=2026-12-16T11:00:00").length());
    EXPECT_TRUE (trash.getChildFile ("info/Warm Pad%.2.xml.trashinfo").existsAsFile());

    struct stat st {};
    ASSERT_EQ (::stat (trash.getFullPathName().toRawUTF8(), &st), 0);
    // The mask drops the file type bits; 0700 leaves the trash to its owner alone.
    EXPECT_EQ (st.st_mode & 0777, 0700u);
}

TEST (FreedesktopTrash, AFileThatCannotMoveStaysAndLeavesNoInfo)
{
    test::ScopedPresetHome home;
    FreedesktopFileActions actions;
    EXPECT_FALSE (actions.moveToTrash (home.folder().getChildFile ("missing.xml")));

    // A trash whose "files" is a plain file cannot take anything.
    const auto trash = home.folder().getChildFile ("trash");
    trash.createDirectory();
    trash.getChildFile ("files").replaceWithText ("in the way");
    const auto preset = home.folder().getChildFile ("A.xml");
    preset.replaceWithText ("a");

    FreedesktopFileActions blocked (trash);
    EXPECT_FALSE (blocked.moveToTrash (preset));
    EXPECT_TRUE (preset.existsAsFile());
    EXPECT_FALSE (trash.getChildFile ("info").getChildFile ("A.xml.trashinfo").exists());
}

TEST (FreedesktopTrash, PathsArePercentEncoded)
{
    // Slashes, letters, digits and "-", "_", ".", "~" pass unchanged, while the rest is encoded
    // byte by byte: Ü is two bytes in UTF-8 and gives %C3%9C. CharPointer_UTF8 is needed because a
    // plain char text is taken as ASCII.
    EXPECT_EQ (FreedesktopFileActions::encodeTrashInfoPath (juce::String (juce::CharPointer_UTF8 ("/a b/c-d_e.f~/\xc3\x9c?#"))),
               "/a%20b/c-d_e.f~/%C3%9C%3F%23");
}

// The same path is copied twice with a change between, so each copy has to hold the bytes of its
// own moment: "first" in Keep.xml, "second" in Keep.2.xml.
TEST (FreedesktopTrash, ACopyKeepsTheFileInPlaceAndTheOldBytesInTheTrash)
{
    test::ScopedPresetHome home;
    const auto trash = home.folder().getChildFile (".local/share/Trash");
    const auto preset = home.folder().getChildFile ("presets/Keep.xml");
    preset.create();
    preset.replaceWithText ("first");

    FreedesktopFileActions actions;
    ASSERT_TRUE (actions.copyToTrash (preset));
    ASSERT_TRUE (preset.replaceWithText ("second"));
    ASSERT_TRUE (actions.copyToTrash (preset));

    // The file never left; each copy has its own name and info, as a move would.
    EXPECT_EQ (preset.loadFileAsString(), "second");
    EXPECT_EQ (trash.getChildFile ("files/Keep.xml").loadFileAsString(), "first");
    EXPECT_EQ (trash.getChildFile ("files/Keep.2.xml").loadFileAsString(), "second");
    EXPECT_TRUE (trash.getChildFile ("info/Keep.xml.trashinfo").loadFileAsString()
                     .contains ("Path=" + FreedesktopFileActions::encodeTrashInfoPath (preset.getFullPathName())));
    EXPECT_TRUE (trash.getChildFile ("info/Keep.2.xml.trashinfo").existsAsFile());

    // Replacing the file afterwards (a save's rename) leaves the copies as they were.
    ASSERT_TRUE (preset.deleteFile());
    EXPECT_EQ (trash.getChildFile ("files/Keep.2.xml").loadFileAsString(), "second");

    // Nothing to copy, or no trash to copy into: false, and no info left behind.
    EXPECT_FALSE (actions.copyToTrash (preset));
    const auto blockedTrash = home.folder().getChildFile ("blocked");
    blockedTrash.createDirectory();
    blockedTrash.getChildFile ("files").replaceWithText ("in the way");
    const auto other = home.folder().getChildFile ("Other.xml");
    other.replaceWithText ("x");
    FreedesktopFileActions blocked (blockedTrash);
    EXPECT_FALSE (blocked.copyToTrash (other));
    EXPECT_FALSE (blockedTrash.getChildFile ("info/Other.xml.trashinfo").exists());
}

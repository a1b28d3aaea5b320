// Quick save, save-as and the "Save" button of the browser frame, and the
// patch's save request through the overlay link.
#include "BrowserTestSupport.h"

#include "browser/frame/BrowserOverlayLink.h"
#include "presets/BrowserStateTree.h"
#include "presets/Identifiers.h"
#include "presets/PresetFile.h"

#include "support/WriteFaults.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Returns an empty text when the key is missing, and the marker only when the file cannot be read
// or has no metadata.
juce::String metadataInFile (const juce::File& file, const char* key)
{
    const auto xml = lumetra::PresetFile::readXml (file);
    const auto* metadata = xml != nullptr ? xml->getChildByName ("metadata") : nullptr;
    return metadata != nullptr ? metadata->getStringAttribute (key) : "(unreadable)";
}

// Alerts are compared as one text of kind, message and buttons joined by "|". A change to the
// wording or the buttons in the browser has to be repeated here.
const juce::String badNameWarning = "WARNING|Use of invalid character detected in patch name. Please edit your patch name.|Close";
const juce::String fileNameWarning = "WARNING|This patch name cannot be a file name: it is empty, begins with \".\", holds a "
                                     "control character or is longer than 200 bytes. Please edit your patch name.|Close";

juce::String takenNameWarning (const juce::String& name, const juce::String& collection)
{
    return "WARNING|A patch with name '" + name + "' already exists in the Collection '" + collection
           + "'.\nPlease choose another name|Close";
}

// The presets on disk carry the author "Ann" while the dialogue is filled with "Zoe". The author
// found in a file therefore tells whether a save has reached it, and most tests here rely on that.
class Save : public ::testing::Test, public test::FrameFixture
{
protected:
    Save()
    {
        // The user's presets: the factory folder's are never written over.
        usePresetsOfTheUser();
        addPreset ("Lead", "Pads");
        addPreset ("Bass", "Pads");
        // "Other.xml" holds a second preset named "Bass", in Keys, while "Bass.xml" holds the one
        // in Pads. The tests use the pair to tell a preset's name from its file.
        addPreset ("Bass", "Keys", "Other");
        open();
        makeCurrent ("Lead");
    }

    /** The store's current preset is this file, and the dialogue holds it. */
    void makeCurrent (const juce::String& fileName)
    {
        // Path, patch tree and dialogue are set together from the same file, so a quick save
        // straight after this finds matching names. A test that wants a mismatch has to change the
        // dialogue afterwards, since this call overwrites it.
        const auto file = presetFile (fileName);
        store->currentPatchPath = file.getFullPathName();
        store->currentPatch = juce::ValueTree ("patch");
        store->currentPatch.appendChild (juce::ValueTree ("metadata").setProperty ("name", metadataInFile (file, "name"), nullptr), nullptr);
        setDialogue (metadataInFile (file, "name"), metadataInFile (file, "collection"));
    }

    void setDialogue (const juce::String& name, const juce::String& collection)
    {
        // The tree is a handle to the frame's own data, so setting properties on this local copy
        // fills the dialogue itself. The author is put back to "Zoe" on each call, so a test that
        // needs another author sets it afterwards.
        auto tree = frame->getSaveTree();
        tree.setProperty (Identifiers::nameID, name, nullptr);
        tree.setProperty (Identifiers::collectionID, collection, nullptr);
        tree.setProperty (Identifiers::authorID, "Zoe", nullptr);
        tree.setProperty (Identifiers::instrumentID, "Lumetra FM", nullptr);
    }

    void askBeforeQuickSave (bool ask)
    {
        // The child is created if it does not exist yet, so this works on a fresh per-user state
        // as well.
        store->getPerUserState()->getOrCreateChildWithName (Identifiers::qsConfirmationStateID, nullptr)
            .setProperty (BrowserStateTree::stateID, ask, nullptr);
    }

    /** Every preset file's author, to show what was written. */
    juce::StringPairArray authors() const
    {
        // Looks at the preset folder itself and not at folders inside it. Reading every file shows
        // a write to the wrong preset as well as a new file.
        juce::StringPairArray found;
        for (const auto& file : presetFolder.findChildFiles (juce::File::findFiles, false, "*.xml"))
            found.set (file.getFileName(), metadataInFile (file, "author"));
        return found;
    }
};
} // namespace

TEST_F (Save, QuickSaveRefusesWhatIsNotTheCurrentPreset)
{
    struct Case { const char* current; const char* name; const char* collection; juce::String alert; };
    // The first row differs only in case, so the comparison is case-sensitive. In the second the
    // empty name is shown as a blank between the quotes. In the third the current file is
    // "Other.xml" from Keys, but the dialogue moves it to Pads, where "Bass.xml" already has that
    // name.
    const Case cases[] {
        { "Lead", "lead", "Pads",
          "WARNING|Could not overwrite file.\nThe current patch 'Lead' does not match 'lead'\nIf you want to create a new "
          "patch, press Save without the Ctrl key.|Close" },
        { "Lead", "", "Pads",
          "WARNING|Could not overwrite file.\nThe current patch 'Lead' does not match ' '\nIf you want to create a new "
          "patch, press Save without the Ctrl key.|Close" },
        // The names match, but another file holds that name in that collection.
        { "Other", "Bass", "Pads", takenNameWarning ("Bass", "Pads") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " as '" + c.name + "'");
        // This has to come before setDialogue, because it fills the dialogue from the file and
        // would undo the row's values.
        makeCurrent (c.current);
        setDialogue (c.name, c.collection);
        const auto before = authors();

        frame->doQuickSave();

        EXPECT_EQ (alertTexts(), juce::StringArray (c.alert));
        // The authors of all presets must be as before, so neither the current file nor the one it
        // clashes with was written.
        EXPECT_EQ (authors(), before);
        press ("Close");
    }
}

TEST_F (Save, QuickSaveAsksUntilHidden)
{
    // With the question switched on, nothing may be written until a button is pressed. Each round
    // that saves uses a new author, "Zoe", "Max" and then "Ivy", so the file shows which save
    // reached it.
    askBeforeQuickSave (true);
    const auto question = "WARNING|This action will overwrite the currently selected patch. Do you want to continue?\n"
                          "Select OK & Hide to not show this message again when this plugin is reopened.|OK,OK & Hide,Cancel";

    frame->doQuickSave();
    ASSERT_EQ (alertTexts(), juce::StringArray (question));
    ASSERT_TRUE (press ("Cancel"));
    // The dialogue already says "Zoe", so the old author proves that Cancel wrote nothing.
    EXPECT_EQ (metadataInFile (presetFile ("Lead"), "author"), "Ann");

    frame->doQuickSave();
    ASSERT_TRUE (press ("OK"));
    EXPECT_EQ (metadataInFile (presetFile ("Lead"), "author"), "Zoe");

    setDialogue ("Lead", "Pads");
    // Has to follow setDialogue, which would set the author back to "Zoe".
    frame->getSaveTree().setProperty (Identifiers::authorID, "Max", nullptr);
    frame->doQuickSave();
    ASSERT_TRUE (press ("OK & Hide"));
    EXPECT_EQ (metadataInFile (presetFile ("Lead"), "author"), "Max");

    // Asked no more.
    frame->getSaveTree().setProperty (Identifiers::authorID, "Ivy", nullptr);
    frame->doQuickSave();
    EXPECT_TRUE (alertTexts().isEmpty());
    EXPECT_EQ (metadataInFile (presetFile ("Lead"), "author"), "Ivy");
    // "OK & Hide" must store the answer in the per-user state, the same flag that
    // askBeforeQuickSave sets, and not merely remember it in the frame.
    EXPECT_FALSE ((bool) store->getPerUserState()->getChildWithName (Identifiers::qsConfirmationStateID)[BrowserStateTree::stateID]);
    // Each overwrite keeps a copy of the old version in the trash; the file itself never leaves.
    EXPECT_EQ (desktop->copiedToTrash, std::vector<juce::File> (3, presetFile ("Lead")));
    // The three copies listed above belong to the three saves that went through; the cancelled one
    // made none.
    EXPECT_TRUE (desktop->trashed.empty());
}

TEST_F (Save, QuickSaveWithoutACurrentFileIsASaveAs)
{
    // No path, a path to a file that does not exist, and a path to a folder: none of them names a
    // file that could be overwritten.
    for (const auto& path : { juce::String(), presetFile ("Gone").getFullPathName(), presetFolder.getFullPathName() })
    {
        SCOPED_TRACE (path);
        store->currentPatchPath = path;
        setDialogue ("New", "Pads");
        frame->doQuickSave();
        EXPECT_TRUE (alertTexts().isEmpty());
        ASSERT_EQ (desktop->choices.size(), 1u);
        EXPECT_EQ (desktop->choices[0].title, "Save Patch");
        // An empty answer stands for a cancelled chooser. It also takes the request off the list,
        // so the next round again expects exactly one.
        desktop->answerChoice ({});
    }
}

TEST_F (Save, TheLinkQuickSavesOnlyWithTheCommandKey)
{
    askBeforeQuickSave (false);
    juce::ValueTree properties ("BrowserProperties");
    BrowserOverlayLink link (*frame, properties);
    // The frame starts hidden, so its visibility afterwards tells whether the link saved silently
    // or opened the browser.
    frame->setVisible (false);

    // The link asks this function for the modifier keys, so the test can replace it and does not
    // depend on the real keyboard.
    link.currentModifiers = [] { return juce::ModifierKeys (juce::ModifierKeys::commandModifier); };
    link.savePatchBrowser();
    EXPECT_EQ (metadataInFile (presetFile ("Lead"), "author"), "Zoe");
    EXPECT_FALSE (frame->isVisible());

    frame->getSaveTree().setProperty (Identifiers::authorID, "Max", nullptr);
    link.currentModifiers = [] { return juce::ModifierKeys(); };
    link.savePatchBrowser();
    // The dialogue now says "Max", but the file still has the author of the quick save: without
    // the key the link shows the frame and writes nothing.
    EXPECT_EQ (metadataInFile (presetFile ("Lead"), "author"), "Zoe");
    EXPECT_TRUE (frame->isVisible());
}

TEST_F (Save, TheSaveButtonQuickSavesInItsAlternateState)
{
    askBeforeQuickSave (false);
    // The state is set directly and the click handler is called by hand, so no mouse or modifier
    // event is involved.
    frame->bottomBar.saveButton.altState = true;
    frame->bottomBar.saveButton.onClick();
    EXPECT_EQ (metadataInFile (presetFile ("Lead"), "author"), "Zoe");
    EXPECT_TRUE (desktop->choices.empty());

    frame->bottomBar.saveButton.altState = false;
    // The name has to be a new one here. The current preset's own name would be refused before any
    // chooser opens.
    setDialogue ("New", "Pads");
    frame->bottomBar.saveButton.onClick();
    EXPECT_EQ (desktop->choices.size(), 1u);
}

TEST_F (Save, SaveAsRefusesBeforeTheChooser)
{
    struct Case { juce::String location, name, collection, alert; };
    const auto folder = presetFolder.getFullPathName();
    // The rows follow the order of the checks: the location, then the forbidden characters, then
    // the file-name rule, then the names in use. "..?" breaks two rules and gets the earlier
    // warning, and 201 letters are one byte over the limit. "Lead" is the current preset itself,
    // so its message points to quick save instead of calling the name taken.
    const Case cases[] {
        { "", "New", "Pads", "WARNING|Invalid save location!|Close" },
        { folder + "/missing", "New", "Pads", "WARNING|Invalid save location!|Close" },
        // Every character no preset name holds, named before the file-name rule.
        { folder, "a/b", "Pads", badNameWarning },
        { folder, "a?b", "Pads", badNameWarning },
        { folder, "a\\b", "Pads", badNameWarning },
        { folder, "c:d", "Pads", badNameWarning },
        { folder, "st*r", "Pads", badNameWarning },
        { folder, "q\"q", "Pads", badNameWarning },
        { folder, "<x", "Pads", badNameWarning },
        { folder, "x>", "Pads", badNameWarning },
        { folder, "p|p", "Pads", badNameWarning },
        { folder, "..?", "Pads", badNameWarning },
        // Then the file-name rule; an empty name is the chooser's to give.
        { folder, "..", "Pads", fileNameWarning },
        { folder, ".", "Pads", fileNameWarning },
        { folder, ".dotname", "Pads", fileNameWarning },
        { folder, "tab\there", "Pads", fileNameWarning },
        { folder, juce::String::repeatedString ("n", 201), "Pads", fileNameWarning },
        { folder, "Bass", "Pads", takenNameWarning ("Bass", "Pads") },
        { folder, "Lead", "Pads",
          "WARNING|This patch already exists. To overwrite a patch, please Ctrl-click on the save button/icon to Quick "
          "Save|Close" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.location + " " + c.name);
        frame->setSaveLocation (c.location);
        setDialogue (c.name, c.collection);

        frame->doSaveAs();

        EXPECT_EQ (alertTexts(), juce::StringArray (c.alert));
        // No chooser may have been opened, so the user is not asked for a file that would be
        // refused anyway.
        EXPECT_TRUE (desktop->choices.empty());
        press ("Close");
    }
}

TEST_F (Save, SaveAsWritesTheNameTypedInTheChooser)
{
    // The folder chosen later differs from the save location set below, so the test can see the
    // location follow the user's choice.
    const auto folder = presetFolder.getChildFile ("mine");
    folder.createDirectory();
    frame->setSaveLocation (presetFolder.getFullPathName());
    setDialogue ("New", "Pads");
    // The save view is marked as open, so that the check for false at the end shows that the save
    // closed it.
    frame->getGUIProperties()->setProperty (Identifiers::SaveMenuVisibleID, true, nullptr);
    juce::String savedInto;
    frame->onSavedAs = [&] (const juce::String& location) { savedInto = location; };

    frame->doSaveAs();
    ASSERT_EQ (desktop->choices.size(), 1u);
    // This refers to the entry inside the desktop's list, which answering takes away, so the
    // fields have to be read before answerChoice.
    const auto& choice = desktop->choices[0];
    EXPECT_EQ (choice.title, "Save Patch");
    // The suggested file is the dialogue's name in the save location, without an extension; the
    // pattern supplies "*.xml".
    EXPECT_EQ (choice.initialLocation, presetFolder.getChildFile ("New"));
    EXPECT_EQ (choice.patterns, "*.xml");
    EXPECT_TRUE (choice.forSaving);

    desktop->answerChoice (folder.getChildFile ("Other Name.xml"));
    test::pumpMessages();

    const auto written = folder.getChildFile ("Other Name.xml");
    // The name typed in the chooser wins over the dialogue's "New", both in the file and in the
    // save tree.
    EXPECT_EQ (metadataInFile (written, "name"), "Other Name");
    EXPECT_EQ (frame->getSaveTree()[Identifiers::nameID].toString(), "Other Name");
    EXPECT_EQ (frame->getSaveLocation(), folder.getFullPathName());
    EXPECT_EQ (savedInto, folder.getFullPathName());
    EXPECT_EQ (store->currentPatchPath, written.getFullPathName());
    EXPECT_FALSE ((bool) (*frame->getGUIProperties())[Identifiers::SaveMenuVisibleID]);
    EXPECT_TRUE (alertTexts().isEmpty());
}

TEST_F (Save, TheChoosersAnswerIsCheckedAgainOrCancelled)
{
    const auto folder = presetFolder.getFullPathName();
    struct Case { const char* answer; juce::String alert; };
    // The user can type anything in the chooser, so the name checks have to run again on the
    // answer. "...xml" without its extension is "..", which the file-name rule refuses. The null
    // row stands for cancelling and expects no alert.
    const Case cases[] { { "Bass.xml", takenNameWarning ("Bass", "Pads") }, { "a?b.xml", badNameWarning },
                         { "tab\there.xml", fileNameWarning }, { "...xml", fileNameWarning }, { nullptr, {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer != nullptr ? c.answer : "cancel");
        frame->setSaveLocation (folder);
        setDialogue ("New", "Pads");
        const auto disk = authors();
        bool saved = false;
        frame->onPatchSaved = [&] { saved = true; };

        frame->doSaveAs();
        ASSERT_EQ (desktop->choices.size(), 1u);
        // An empty file is how the chooser reports that it was cancelled.
        desktop->answerChoice (c.answer != nullptr ? presetFolder.getChildFile (c.answer) : juce::File());
        test::pumpMessages();

        EXPECT_EQ (alertTexts(), c.alert.isEmpty() ? juce::StringArray() : juce::StringArray (c.alert));
        EXPECT_EQ (authors(), disk);
        EXPECT_FALSE (saved);
        // A refused answer must not find its way into the dialogue, which keeps the name it had
        // before the chooser opened.
        EXPECT_EQ (frame->getSaveTree()[Identifiers::nameID].toString(), "New");
        press ("Close");
    }
}

TEST_F (Save, AFailedWriteIsReportedAndNothingRebuilt)
{
    frame->setSaveLocation (presetFolder.getFullPathName());
    setDialogue ("New", "Pads");
    // The fault matches the file by name and lasts to the end of the test, so no later attempt
    // could write the file either.
    const test::WriteFaults full ({ "New.xml" });
    auto& collections = frame->patchLibrary.collectionList;
    // A selection other than the first row is made beforehand, and it must still be there after
    // the failed save.
    collections.selectRow (2);
    frame->getGUIProperties()->setProperty (Identifiers::SaveMenuVisibleID, true, nullptr);
    bool saved = false;
    frame->onPatchSaved = [&] { saved = true; };

    frame->doSaveAs();
    desktop->answerChoice (presetFile ("New"));
    test::pumpMessages();

    EXPECT_EQ (alertTexts(), juce::StringArray ("ERROR|Could not save the patch:\n" + presetFile ("New").getFullPathName()
                                                + "\n(No space left on device)|Close"));
    EXPECT_FALSE (saved);
    EXPECT_FALSE (presetFile ("New").exists());
    EXPECT_TRUE (collections.isRowSelected (2));
    EXPECT_FALSE (collections.isRowSelected (0));
    // The save view stays open after the failure, so what the user entered is still in front of
    // them.
    EXPECT_TRUE ((bool) (*frame->getGUIProperties())[Identifiers::SaveMenuVisibleID]);
}

TEST_F (Save, SaveAsNeverReplacesAnotherPresetsFile)
{
    // "Bass.xml" holds Pads/Bass; the dialogue now holds Bass of another collection,
    // as the current preset or another one.
    for (const auto* current : { "Bass", "Lead" })
    {
        SCOPED_TRACE (current);
        makeCurrent (current);
        setDialogue ("Bass", juce::String ("Strings ") + current);
        frame->setSaveLocation (presetFolder.getFullPathName());
        // Taken anew in each round, because the round before has added a file.
        const auto before = authors();

        frame->doSaveAs();
        ASSERT_TRUE (desktop->answerChoice (presetFile ("Bass")));
        test::pumpMessages();

        EXPECT_TRUE (alertTexts().isEmpty()) << alertTexts().joinIntoString ("\n");
        EXPECT_EQ (authors()["Bass.xml"], before["Bass.xml"]) << "the file is not replaced";
        EXPECT_EQ (metadataInFile (presetFile ("Bass"), "collection"), "Pads");
        const auto written = juce::File (store->currentPatchPath);
        // The save goes to a numbered file next to the chosen one. The first round makes "Bass
        // (2).xml", and the second finds that taken and makes "Bass (3).xml".
        EXPECT_TRUE (written.getFileName().startsWith ("Bass (")) << written.getFileName();
        EXPECT_EQ (metadataInFile (written, "collection"), juce::String ("Strings ") + current);
        // The library must list both the untouched preset and the new one, each under its own
        // path.
        EXPECT_TRUE (library().findNode (presetFile ("Bass").getFullPathName()).isValid());
        EXPECT_TRUE (library().findNode (written.getFullPathName()).isValid());
    }

    EXPECT_TRUE (presetFile ("Bass (2)").existsAsFile());
    EXPECT_TRUE (presetFile ("Bass (3)").existsAsFile());
    EXPECT_TRUE (desktop->copiedToTrash.empty() && desktop->trashed.empty()) << "nothing was replaced";
}

TEST_F (Save, QuickSaveWritesTheCurrentPresetsOwnFile)
{
    // "Other.xml" holds Keys/Bass; "Bass.xml" holds Pads/Bass, another preset.
    askBeforeQuickSave (false);
    // The current preset's name is "Bass" while its file is "Other.xml". A save that built the
    // file name from the preset's name would hit the other preset.
    makeCurrent ("Other");
    const auto before = authors();

    frame->doQuickSave();

    EXPECT_TRUE (alertTexts().isEmpty()) << alertTexts().joinIntoString ("\n");
    EXPECT_EQ (metadataInFile (presetFile ("Other"), "author"), "Zoe");
    EXPECT_EQ (authors()["Bass.xml"], before["Bass.xml"]);
    EXPECT_FALSE (presetFile ("Bass (2)").exists());
    EXPECT_EQ (store->currentPatchPath, presetFile ("Other").getFullPathName());
    EXPECT_EQ (desktop->copiedToTrash, std::vector<juce::File> { presetFile ("Other") }) << "its old version, and no other file";
    EXPECT_TRUE (desktop->trashed.empty());

    int nodes = 0;
    for (const auto& node : library().library)
        nodes += node[Identifiers::nameID].toString() == "Bass" ? 1 : 0;
    // The two are the one from Pads and the one from Keys. A third would mean that the quick save
    // added a node instead of updating the existing one.
    EXPECT_EQ (nodes, 2) << "the library lists each Bass once";
}

TEST_F (Save, ACacheThatCannotBeWrittenIsSaidAndThePresetStaysListed)
{
    askBeforeQuickSave (false);
    frame->setSaveLocation (presetFolder.getFullPathName());
    setDialogue ("Fresh", "Pads");

    {
        // Only the library's own file is made to fail, so the preset is written normally and the
        // error comes from the step after it. The block ends the fault before the checks.
        const test::WriteFaults full ({ Paths::getMetadataLibraryFile().getFileName() });
        frame->doSaveAs();
        ASSERT_TRUE (desktop->answerChoice (presetFile ("Fresh")));
        test::pumpMessages();
    }

    EXPECT_TRUE (presetFile ("Fresh").existsAsFile());
    EXPECT_EQ (alertTexts(), juce::StringArray ("ERROR|The patch library file could not be written:\n"
                                                + Paths::getMetadataLibraryFile().getFullPathName()
                                                + "\nThe patches are listed again at the next start.|Close"));
    // The old library file knows nothing of "Fresh", so a library that had been filled again from
    // it would have lost the node.
    EXPECT_TRUE (library().findNode (presetFile ("Fresh").getFullPathName()).isValid()) << "not read back from the old cache";
}

namespace
{
/** The user's keys into a field: Command+A, then each character of text. */
void typeOver (juce::TextEditor& field, const juce::String& text)
{
    // Goes through key presses instead of setText, so the field takes the text as the user's own
    // input. Selecting everything first makes the new characters replace the old text.
    field.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
    for (auto c : text)
        field.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}
} // namespace

TEST_F (Save, WhatIsTypedOrPickedInTheOpenSaveViewOutlivesWhatFollowsASave)
{
    juce::ValueTree properties ("BrowserProperties");
    BrowserOverlayLink link (*frame, properties);
    auto& dialogue = frame->saveMenu;
    const auto saved = presetFile ("My Bass");

    // Save-as "My Bass", then the save view again at once.
    frame->setSaveLocation (presetFolder.getFullPathName());
    // The view is open during the save and opened again right after it, which sets up the case of
    // interest: messages that follow the save arrive while the user is already typing.
    frame->showSaveMenu();
    setDialogue ("My Bass", "Pads");
    frame->doSaveAs();
    ASSERT_TRUE (desktop->answerChoice (saved));
    test::pumpMessages();
    ASSERT_EQ (store->currentPatchPath, saved.getFullPathName());
    frame->showSaveMenu();
    ASSERT_EQ (dialogue.nameBar.getText(), "My Bass");

    // The user types a name and adds a type tag no preset has.
    typeOver (dialogue.nameBar, "a?b");
    // The second argument asks for a change message, which JUCE delivers later, so messages are
    // pumped before the tag is added.
    dialogue.typeTagEntry.textBar.setText ("Grit", true);
    test::pumpMessages();
    dialogue.addTag (dialogue.typeTagEntry, dialogue.typeList);
    test::pumpMessages();
    ASSERT_EQ (dialogue.workingTree[Identifiers::nameID].toString(), "a?b");
    // Collects types0 to types9 and drops the empty ones, so the comparison does not depend on
    // which slots the tags occupy. The working tree is read anew at each call.
    const auto types = [&dialogue]
    {
        juce::StringArray tags;
        for (int i = 0; i < 10; ++i)
            tags.add (dialogue.workingTree["types" + juce::String (i)].toString());
        tags.removeEmptyStrings();
        return tags;
    };
    // A snapshot taken before any update; the check below makes sure that it holds the new tag, so
    // later comparisons are not between two empty lists.
    const auto picked = types();
    ASSERT_TRUE (picked.contains ("Grit"));

    struct Case
    {
        const char* what;
        std::function<void()> arrive;
    };
    // Each update is stored as a function so that it runs only at its turn. The effects add up:
    // the later rows start from what the earlier ones left. The ASSERT in the rescan row leaves
    // only its own function, so the checks in the loop still run.
    const Case updates[] {
        { "the patch names its preset again after its message", [&] { link.setPatchName ("My Bass"); } },
        { "the saved preset selected again", [&] { library().selectPatch (saved.getFullPathName(), true); } },
        { "a rescan", [&] { frame->patchLibrary.refreshFromPatchFiles(); ASSERT_TRUE (waitForJobs()); } },
        { "another preset removed", [&] { library().removePatch (presetFile ("Other").getFullPathName(), true, true); } },
        { "another preset selected", [&] { library().selectPatch (presetFile ("Lead").getFullPathName(), true); } },
    };
    for (const auto& update : updates)
    {
        SCOPED_TRACE (update.what);
        update.arrive();
        test::pumpMessages();
        EXPECT_EQ (dialogue.nameBar.getText(), "a?b");
        EXPECT_EQ (dialogue.workingTree[Identifiers::nameID].toString(), "a?b");
        EXPECT_EQ (types(), picked);
    }
    // Confirms that the removal really took place, as otherwise that row would have tested
    // nothing.
    ASSERT_FALSE (library().findNode (presetFile ("Other").getFullPathName()).isValid());

    // A field the user left alone follows the preset selected last.
    EXPECT_EQ (dialogue.authorBar.getText(), "Ann");

    // Fields the user emptied with "Clear Boxes" stay empty.
    frame->bottomBar.clearBoxesButton.onClick();
    // The library selects a preset with a name and an author, and the link then names it as well,
    // so both routes try to fill the emptied boxes. Being empty must not be taken for being
    // untouched.
    library().selectPatch (saved.getFullPathName(), true);
    link.setPatchName ("My Bass");
    test::pumpMessages();
    EXPECT_EQ (dialogue.nameBar.getText(), "");
    EXPECT_EQ (dialogue.authorBar.getText(), "");
    EXPECT_EQ (dialogue.workingTree[Identifiers::nameID].toString(), "");

    // Closed and opened again, the view follows the selected preset once more.
    frame->showLoadMenu (false);
    frame->showSaveMenu();
    library().selectPatch (saved.getFullPathName(), true);
    test::pumpMessages();
    EXPECT_EQ (dialogue.nameBar.getText(), "My Bass");
    EXPECT_EQ (dialogue.workingTree[Identifiers::nameID].toString(), "My Bass");
    // The link reaches the name field at once, without messages being pumped, now that nothing
    // typed by the user stands in its way.
    link.setPatchName ("Lead");
    EXPECT_EQ (dialogue.nameBar.getText(), "Lead");
}

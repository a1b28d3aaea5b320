// Two instances of the instrument in one process, as a host holds them: each its
// own processor, editor and browser, over the same preset folders and library
// cache. What one instance's browser does must change that instance only; the
// other's lists follow, and a row whose preset has gone says so.

#include "EditorTestSupport.h"

#include "../processor/ProcessorTestSupport.h"
#include "browser/library/PatchLibrary.h"
#include "guikit/AlertComponentBase.h"
#include "guikit/AlertWithThread.h"
#include "guikit/RecordingPlatformServices.h"
#include "presets/Identifiers.h"
#include "presets/Paths.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using ID = kelvane::zbr::Identifiers;

/** The desktop's trash, as far as the store sees it: the file goes. */
class TrashThatDeletes final : public kelvane::gui::RecordingPlatformServices
{
public:
    // Calls the base first so the call is recorded in trashed, which the tests read, then returns
    // the result of the real deletion. juce::File::deleteFile also returns true for a file that
    // was already gone.
    bool moveToTrash (const juce::File& file) override
    {
        RecordingPlatformServices::moveToTrash (file);
        return file.deleteFile();
    }
};

/** What an instance plays and keeps: its preset's file and record, and every host parameter. */
struct Sound
{
    juce::String path, record;
    std::map<juce::String, float> parameters;

    // Exact comparison, floats included: the sounds compared are two snapshots of one instance, so
    // even the smallest parameter change counts as a difference.
    bool operator== (const Sound& other) const
    {
        return path == other.path && record == other.record && parameters == other.parameters;
    }
};

// GoogleTest finds this by argument-dependent lookup when an EXPECT_EQ on two sounds fails.
// Parameters are not printed, so sounds that differ only in a parameter print alike.
void PrintTo (const Sound& sound, std::ostream* out)
{
    *out << sound.path << " " << sound.record;
}

struct Instance
{
    Instance()
    {
        processor = test::makeEditorProcessor ({});
        // Set before the editor exists, so that no browser action can run with other file actions.
        // The trash member is ready here because default member initialisers run before the
        // constructor body.
        processor->getPatchManager()->metadataLibrary->setFileActions (trash);
        editor = test::makeEditor (*processor);
        editor->getOverlay().setBrowserVisible (true);
        test::pumpMessages();
    }

    ~Instance()
    {
        // The editor was made from a reference to the processor, so it has to go first.
        editor.reset();
        processor.reset();
    }

    kelvane::zbr::PatchManager& store() { return *processor->getPatchManager(); }
    // Relies on the constructor having made the browser visible; the pointer is dereferenced
    // unchecked.
    Lumetra_PatchBrowser& browser() { return *editor->getOverlay().getBrowser(); }
    kelvane::zbr::PatchLibrary_PatchList& list() { return browser().patchLibrary.patchList; }

    Sound sound()
    {
        Sound s { store().currentPatchPath, {}, {} };
        // With no metadata child the record stays empty, which still compares equal to another
        // snapshot without one.
        if (const auto metadata = store().currentPatch.getChildWithName (ID::metaDataID); metadata.isValid())
            s.record = metadata.toXmlString();
        // The map is keyed by name, cut to 100 characters, so parameters sharing a name would
        // leave only the last one's value.
        for (auto* parameter : processor->getParameters())
            s.parameters[parameter->getName (100)] = parameter->getValue();
        return s;
    }

    /** The patch list's rows, by the name each shows. */
    juce::StringArray rows()
    {
        juce::StringArray names;
        for (const auto& item : list().itemTree)
            names.add (item[ID::ListDataID].toString());
        return names;
    }

    /** A click on the row of that name, as the list box hands it on. */
    void click (const juce::String& name)
    {
        // The index among the names serves as the row number, so rows() must keep the tree's
        // order. A missing name gives -1, and the assertion then leaves only this method: the
        // calling test runs on with the failure recorded.
        const auto row = rows().indexOf (name);
        ASSERT_GE (row, 0) << name.toStdString() << " is not listed";
        list().selectRow (row);
        test::pumpMessages();
    }

    /** The refresh button, and the rescan it starts run to its end. */
    void refresh()
    {
        // triggerClick only posts the click, so messages must be pumped once before busy() can see
        // the rescan's alert.
        browser().patchLibrary.refreshButton.triggerClick();
        test::pumpMessages();
        const auto busy = [this]
        {
            for (auto* alert : browser().getAlertManager().getAlerts())
                if (dynamic_cast<kelvane::gui::AlertWithThread*> (alert) != nullptr)
                    return true;
            return false;
        };
        // Waits at most 6000 rounds of 5 ms, about 30 seconds plus pumping. Messages are pumped
        // each round because the alert can only go away on this thread.
        for (int i = 0; i < 6000 && busy(); ++i)
        {
            juce::Thread::sleep (5);
            test::pumpMessages();
        }
        test::pumpMessages();
        ASSERT_FALSE (busy()) << "the rescan did not end";
    }

    // Runs the menu item's action directly without opening the menu. It acts on whatever row is
    // already selected, so a click, save or rename must come before it; without an item of that
    // name nothing happens.
    void deleteSelectedRow()
    {
        for (juce::PopupMenu::MenuItemIterator it (list().popup.menu); it.next();)
            if (it.getItem().text == "Delete Patch")
                it.getItem().action();
        test::pumpMessages();
    }

    /** "TITLE|MESSAGE" of each alert shown. */
    juce::StringArray alerts()
    {
        juce::StringArray texts;
        // Alerts the manager still holds but no longer shows are skipped.
        for (auto* alert : browser().getAlertManager().getAlerts())
            if (auto* withButtons = dynamic_cast<kelvane::gui::AlertWithButtons*> (alert); withButtons != nullptr && withButtons->isVisible())
                texts.add (withButtons->title + "|" + withButtons->message);
        return texts;
    }

    std::shared_ptr<TrashThatDeletes> trash = std::make_shared<TrashThatDeletes>();
    std::unique_ptr<KestroTestAudioProcessor> processor;
    std::unique_ptr<KestroTestAudioProcessorEditor> editor;
};

// Has the same "TITLE|MESSAGE" shape as Instance::alerts(). Comparing against a list of just this
// text also requires that no second alert is shown.
juce::String goneAlert (const juce::File& file)
{
    return "WARNING|This patch no longer exists:\n" + file.getFullPathName() + "\nThe patch list has been updated.";
}

class Instances : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Stops before anything is written if the preset folder lies outside the home directory. A
        // fatal failure here also keeps the test body from running.
        ASSERT_TRUE (userFolder.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
        const auto factory = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("factory");
        factory.createDirectory();
        for (const auto& file : juce::File (test::factoryPresetsFolder()).findChildFiles (juce::File::findFiles, false, "*.xml"))
            file.copyFileTo (factory.getChildFile (file.getFileName()));
        userFolder.createDirectory();
    }

    /** Saves the current sound of the instance as "name" in "Classic", through its browser. */
    void save (Instance& instance, const juce::String& name)
    {
        // Name and collection go into the tree before saveActions, which is itself given only the
        // folder. The tests then expect the file directly in userFolder, as "QA Five.xml" for the
        // name "QA Five".
        auto tree = instance.browser().getSaveTree();
        tree.setProperty (ID::nameID, name, nullptr);
        tree.setProperty (ID::collectionID, "Classic", nullptr);
        ASSERT_TRUE (instance.browser().saveActions (userFolder.getFullPathName(), false));
        test::pumpMessages();
    }

    // Declared before userFolder, so it is set up when the preset path is worked out. The
    // instances are locals of the test bodies and are gone before it is torn down.
    test::ScopedSettingsHome home;
    const juce::File userFolder = kelvane::zbr::Paths::getUserPresetsFolder();
};
} // namespace

TEST_F (Instances, WhatOneSavesRenamesOrDeletesShowsInTheOthersListsAndChangesOnlyItsOwnSound)
{
    Instance one, two;
    // The two start on different presets, so a load leaking from one to the other would show in
    // the sound.
    one.click ("Barroom Upright");
    two.click ("Cello Solo");
    const auto saved = userFolder.getChildFile ("QA Five.xml");

    // A null listed or unlisted name means that check is skipped for the step.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        const char* listed;   // in the other's list afterwards
        const char* unlisted;
        juce::String oneOn;   // the preset the acting instance is on afterwards
    };
    // The steps build on each other and must run in this order: "QA Five" is saved, becomes "QA
    // Six", and that row, still selected, is deleted. The rename takes the new path first and the
    // old one second. After the delete the acting instance stays on the path of the removed file.
    const Step steps[] {
        { "save", [&] { save (one, "QA Five"); }, "QA Five", nullptr, saved.getFullPathName() },
        { "rename", [&] { one.browser().renamePatch (userFolder.getChildFile ("QA Six.xml").getFullPathName(), saved.getFullPathName()); test::pumpMessages(); },
          "QA Six", "QA Five", userFolder.getChildFile ("QA Six.xml").getFullPathName() },
        { "delete", [&] { one.deleteSelectedRow(); }, nullptr, "QA Six", userFolder.getChildFile ("QA Six.xml").getFullPathName() },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Taken anew for each step, so a failure points to the step that changed the sound.
        const auto twoBefore = two.sound();
        step.act();

        EXPECT_TRUE (one.alerts().isEmpty()) << one.alerts().joinIntoString ("\n");
        EXPECT_EQ (one.store().currentPatchPath, step.oneOn);
        if (step.listed != nullptr)
        {
            EXPECT_TRUE (two.rows().contains (step.listed)) << two.rows().joinIntoString (", ");
        }
        if (step.unlisted != nullptr)
        {
            EXPECT_FALSE (two.rows().contains (step.unlisted)) << two.rows().joinIntoString (", ");
        }
        EXPECT_EQ (two.sound(), twoBefore);
        EXPECT_TRUE (two.alerts().isEmpty()) << two.alerts().joinIntoString ("\n");
    }
    EXPECT_FALSE (userFolder.getChildFile ("QA Six.xml").existsAsFile());
}

TEST_F (Instances, AStaleRowLoadsNothingInEitherInstanceSaysSoAndIsDropped)
{
    Instance one, two;
    one.click ("Barroom Upright");
    save (one, "QA Five");
    two.refresh();
    ASSERT_TRUE (two.rows().contains ("QA Five"));

    // Gone without a word to the library (another program, a file manager).
    const auto file = userFolder.getChildFile ("QA Five.xml");
    // Deletes on disk directly, bypassing both instances, so the second one still lists the row
    // when it is clicked.
    ASSERT_TRUE (file.deleteFile());
    const auto oneBefore = one.sound(), twoBefore = two.sound();

    two.click ("QA Five");

    EXPECT_EQ (two.alerts(), juce::StringArray (goneAlert (file)));
    EXPECT_FALSE (two.rows().contains ("QA Five")) << "the list was not rebuilt";
    EXPECT_EQ (two.sound(), twoBefore);
    EXPECT_EQ (one.sound(), oneBefore);
    EXPECT_TRUE (one.alerts().isEmpty());
}

TEST_F (Instances, DeletePatchOnARowWhosePresetIsGoneSaysSo)
{
    Instance one, two;
    one.click ("Barroom Upright");
    save (one, "QA Five");
    two.refresh();
    two.click ("QA Five");
    const auto file = userFolder.getChildFile ("QA Five.xml");
    // Confirms the preset loaded while its file existed; the later checks need this instance to be
    // playing the preset that vanishes.
    ASSERT_EQ (two.store().currentPatchPath, file.getFullPathName());
    ASSERT_TRUE (file.deleteFile());
    const auto oneBefore = one.sound(), twoBefore = two.sound();

    two.deleteSelectedRow();

    EXPECT_EQ (two.alerts(), juce::StringArray (goneAlert (file)));
    // The missing file is noticed before the trash is asked for anything.
    EXPECT_TRUE (two.trash->trashed.empty());
    EXPECT_FALSE (two.rows().contains ("QA Five"));
    // The sound stays as it was, including the path of the preset that no longer exists.
    EXPECT_EQ (two.sound(), twoBefore);
    EXPECT_EQ (one.sound(), oneBefore);
}

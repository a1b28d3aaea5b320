// The browser frame over a small library: both layouts, its operations (init
// preset, font size, UI transform), the bar's callbacks, a second frame over
// the same store, the product's alert manager and drawing, the overlay link.
#include "presets/PresetTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/Lumetra_PatchBrowserLookAndFeel.h"
#include "browser/frame/BrowserOverlayLink.h"
#include "browser/library/PatchLibrary_Patch_ListRowComponent.h"
#include "guikit/AlertComponentBase.h"
#include "presets/PresetFile.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/MessagePump.h"

#include "support/WriteFaults.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
using Frame = PatchBrowser;

/** The product store, recording loads instead of making them. */
class LoadRecorder final : public Lumetra_PatchManager
{
public:
    using Lumetra_PatchManager::Lumetra_PatchManager;
    // Stands in for a real load: it stores the path, starts the audition as a load would, and
    // reports success so that callers go on as after a good load. The preset file isn't read and
    // currentPatch isn't touched, so a test that needs the preset's tree has to put it there
    // itself.
    bool handlePatchLoad (juce::String path) override
    {
        currentPatchPath = path;
        audition.playAfterLoad();
        return true;
    }
};

// Writes a handful of presets to disk and opens a store over them. The store outlives any frame a
// test makes as a local, and several frames can be made over it one after another, which is how
// the tests check what is kept in the store and not in the frame.
class Browser : public ::testing::Test
{
protected:
    /** The presets in the factory folder, or with inUserFolder in the user's. */
    explicit Browser (std::initializer_list<const char*> names = { "Aria", "Bolt", "Init" }, bool inUserFolder = false)
        : presetFolder (inUserFolder ? Paths::getUserPresetsFolder() : home.factory())
    {
        // The files are written before the store is made over the folders. All presets share one
        // collection, category, type and timbre, so row 1 of a filter list is that single value,
        // and only the name and path tell two presets apart.
        for (const auto* name : names)
            test::writePreset (presetFolder.getChildFile (juce::String (name) + ".xml"),
                               { { "name", name }, { "author", "Ann" }, { "collection", "Pads" }, { "category", "Pad" },
                                 { "types", "Warm" }, { "timbres", "Soft" }, { "notes", "" }, { "favourite", "0" }, { "instrument", "Lumetra FM" } });
        store = std::make_unique<LoadRecorder> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    }

    // The full path is what the tests compare and search by, as both currentPatchPath and the path
    // property of the library's items hold it.
    juce::String pathOf (const char* name) const
    {
        return presetFolder.getChildFile (juce::String (name) + ".xml").getFullPathName();
    }

    // Builds the event by hand, since no real mouse is involved. The click count of 2 makes it a
    // double click; event and mouse-down share one time and position, and the drag flag is false.
    static juce::MouseEvent doubleClickOn (juce::Component& component)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, {}, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, {}, now, 2, false };
    }

    // Takes the pending notes out of the processor and lists them in order, such as "on 60,off
    // 60". Anything that is not a note-on is written as "off". Since draining empties the queue, a
    // second call shows just what came after the first.
    static juce::String drained (AuditionProcessor& audition)
    {
        juce::MidiBuffer midi;
        audition.drainInto (midi);
        juce::StringArray seen;
        for (const auto event : midi)
            seen.add ((event.getMessage().isNoteOn() ? "on " : "off ") + juce::String (event.getMessage().getNoteNumber()));
        return seen.joinIntoString (",");
    }

    // The order of these members matters. The home comes first because presetFolder is taken from
    // it, and the tree state host comes before the store that is built on it. Destruction runs the
    // other way, so the store goes while its host and folders still exist.
    test::ScopedPresetHome home;
    juce::File presetFolder;
    test::TreeStateHost host;
    std::unique_ptr<LoadRecorder> store;
};

// A library without Init, for the failing init load, and with just two rows, so that a random pick
// that avoids the selected row has a single possible result.
class TwoPresets : public Browser
{
protected:
    TwoPresets() : Browser ({ "Aria", "Bolt" }) {}
};

using Bounds = std::vector<std::pair<juce::Component*, juce::Rectangle<int>>>;

// Compares each component's bounds, which are relative to its parent. EXPECT lets the loop go on
// after a mismatch, so one run reports every panel that is out of place, by name.
void expectBounds (const Bounds& expected)
{
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();
}
} // namespace

// At 1000 x 500 the bands fill the height, 100 + 350 + 50 = 500, and the top band fills the width:
// 150 for the logo's area, 350 for the macros and 500 for the metadata. The border covers the
// whole frame.
TEST_F (Browser, TemplateLayout)
{
    Frame frame (*store);
    test::pumpMessages();
    frame.setSize (1000, 500);
    expectBounds ({ { &frame.macroSection, { 150, 0, 350, 100 } }, { &frame.metadataDisplay, { 500, 0, 500, 100 } },
                    { &frame.patchLibrary, { 0, 100, 1000, 350 } }, { &frame.bottomBar, { 0, 450, 1000, 50 } },
                    { &frame.logo, { 25, 0, 100, 50 } }, { &frame.border, { 0, 0, 1000, 500 } } });

    // A frame smaller than its own parts must not give a child a negative size. Positions are not
    // checked here.
    frame.setSize (7, 3);
    for (auto* child : frame.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0) << child->getName();
}

// The product keeps a margin of 10, so the content runs from 10 to 990 across and ends at 490
// down: the library takes 260 to 370 and the bar 370 to 490. The save menu has the library's
// bounds because the two views take turns in one place. The macro section ends at 960, which
// leaves the metadata display no width, and the border is left empty.
TEST_F (Browser, ProductLayoutAndItsPanelsInStackingOrder)
{
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    frame.setSize (1000, 500);
    expectBounds ({ { &frame.patchLibrary, { 10, 260, 980, 110 } }, { &frame.saveMenu, { 10, 260, 980, 110 } },
                    { &frame.bottomBar, { 10, 370, 980, 120 } },
                    { &frame.logo, { 70, 70, 200, 130 } }, { &frame.macroSection, { 360, 30, 600, 210 } },
                    { &frame.metadataDisplay, { 1010, 30, 0, 210 } }, { &frame.border, { 0, 0, 0, 0 } } });

    frame.setSize (15, 12); // below 20 x 20: everything clamps to 0
    // Moving each rectangle to 0, 0 drops its position, so only the size is compared with the
    // empty rectangle. The casts give the list a single element type.
    for (auto* child : { (juce::Component*) &frame.patchLibrary, (juce::Component*) &frame.bottomBar, (juce::Component*) &frame.logo,
                         (juce::Component*) &frame.macroSection, (juce::Component*) &frame.metadataDisplay })
        EXPECT_EQ (child->getBounds().withPosition (0, 0), juce::Rectangle<int>()) << child->getName();

    // Bottom to top; the macro section is never shown, the audition block is off the bar.
    const juce::Array<juce::Component*> panels { &frame.metadataDisplay, &frame.patchLibrary, &frame.bottomBar,
                                                 &frame.saveMenu, &frame.logo, &frame.border };
    // JUCE keeps children from back to front, so their order is the stacking order. Children
    // outside the expected list are skipped, which lets the frame hold others without breaking the
    // test.
    juce::Array<juce::Component*> order;
    for (auto* child : frame.getChildren())
        if (panels.contains (child))
            order.add (child);
    EXPECT_EQ (order, panels);
    // The layout above still gives the macro section its bounds, although it has no parent and so
    // is never drawn. Code that positions it must not rely on a parent.
    EXPECT_EQ (frame.macroSection.getParentComponent(), nullptr);
    EXPECT_EQ (frame.bottomBar.audition.getParentComponent(), nullptr);
    EXPECT_TRUE (frame.logo.getImage().isValid());
    EXPECT_EQ (frame.logo.getName(), "kvLogo");
}

// The preset is made current before the frame exists, so no change message can tell the frame
// about it: the frame has to pick it up from the store when it is built. The information panel,
// macro names and save dialogue must all follow.
TEST_F (Browser, StartsOnTheCurrentPreset)
{
    ASSERT_TRUE (store->handlePatchLoad (pathOf ("Bolt")));
    // The recorder keeps only the path, so the tree is made by hand. Macro labels count from 1 and
    // knobs from 0: macro_label3 names knobs[2], while knobs[0], without a label in the tree,
    // shows its default "Macro 1".
    store->currentPatch = juce::ValueTree ("patch");
    store->currentPatch.appendChild (juce::ValueTree ("metadata").setProperty ("name", "Bolt", nullptr)
                                         .setProperty ("macro_label3", "Drive", nullptr), nullptr);

    Lumetra_PatchBrowser frame (*store);

    test::pumpMessages();
    EXPECT_EQ (frame.metadataDisplay.nameLabel.getText(), "Bolt");
    EXPECT_EQ (frame.macroSection.knobs[2].label.getText(), "Drive");
    EXPECT_EQ (frame.macroSection.knobs[0].label.getText(), "Macro 1");
    EXPECT_EQ (frame.saveMenu.nameBar.getText(), "Bolt");
    EXPECT_EQ (frame.saveMenu.workingTree["path"].toString(), pathOf ("Bolt"));
    EXPECT_TRUE (frame.saveMenu.resetListsOnPatchSelected);
}

TEST_F (Browser, TheInformationPanelEmptiedByARemovalShowsTheCurrentPresetAfterTheListsAreRebuilt)
{
    ASSERT_TRUE (store->handlePatchLoad (pathOf ("Bolt")));
    store->currentPatch = juce::ValueTree ("patch");
    store->currentPatch.appendChild (juce::ValueTree ("metadata").setProperty ("name", "Bolt", nullptr)
                                         .setProperty ("author", "Ann", nullptr).setProperty ("category", "Pad", nullptr),
                                     nullptr);
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    ASSERT_EQ (frame.metadataDisplay.nameLabel.getText(), "Bolt");

    // A batch that removes nothing (a collection whose factory presets all
    // stay) is not reported, and the panel keeps the preset; any removal the
    // library reports empties it, whichever preset went.
    store->metadataLibrary->removePatchArray ({}, true, false);
    EXPECT_EQ (frame.metadataDisplay.nameLabel.getText(), "Bolt");
    // Aria goes while the panel shows Bolt, which proves that the panel doesn't compare the
    // removed path with its own preset before it empties.
    store->metadataLibrary->removePatchArray ({ pathOf ("Aria") }, true, false);
    EXPECT_EQ (frame.metadataDisplay.nameLabel.getText(), "");

    // The rebuild after a rescan selects the current preset again in the lists; the panel shows it too.
    ASSERT_TRUE (frame.patchLibrary.onLibraryRebuilt);
    // The callback is run directly in place of a rescan. The panel was emptied just before, so the
    // text it shows afterwards can only come from the current preset in the store; the first tag
    // is its category.
    frame.patchLibrary.onLibraryRebuilt();
    EXPECT_EQ (frame.metadataDisplay.nameLabel.getText(), "Bolt");
    EXPECT_EQ (frame.metadataDisplay.authorLabel.getText(), "Ann");
    EXPECT_EQ (frame.metadataDisplay.tagLabels[0].getText(), "Pad");
}

// The plain frame hands its alerts to the parent it is added to, while the product frame remains
// the owner of its own. The parent is declared first, so it outlives both frames.
TEST_F (Browser, ProductAlertManagerStaysWithTheFrame)
{
    juce::Component parent;
    {
        Frame frame (*store);
        test::pumpMessages();
        parent.addChildComponent (frame);
        EXPECT_EQ (frame.alertManager->getOwner(), &parent);
        parent.removeChildComponent (&frame);
    }

    Lumetra_PatchBrowser frame (*store);

    test::pumpMessages();
    // Taken from the library panel and not from the frame, so that the cast proves the panel too
    // works with the product's alert manager.
    auto copy = frame.patchLibrary.alertManager; // the panels' copies see the swap
    ASSERT_NE (dynamic_cast<Lumetra_AlertManager*> (copy.get()), nullptr);
    parent.addChildComponent (frame);
    EXPECT_EQ (frame.getAlertManager().getOwner(), &frame);
    parent.removeChildComponent (&frame);
}

// Every choice is first moved away from its default, as a reset that did nothing would otherwise
// pass. Loading Init must then put the library's filters and the dialogue's lists back to row 0
// and empty the dialogue's author.
TEST_F (Browser, LoadInitPatchSelectsAllAndLoads)
{
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    frame.setSize (1000, 500);
    auto& library = frame.patchLibrary;
    library.collectionList.selectRow (1);
    library.categoryList.selectRow (1);

    auto& dialogue = frame.saveMenu;
    dialogue.typeList.setToValue (1, true);
    dialogue.authorBar.setText ("Ann", true);
    // A rank left over from an earlier preset must be gone afterwards. The check asks for the
    // property to be absent, not zero, whereas the favourite flag must be present as "0".
    dialogue.workingTree.setProperty (Identifiers::alphaID, 4, nullptr);

    EXPECT_TRUE (frame.loadInitPatch());
    test::pumpMessages();
    EXPECT_EQ (store->currentPatchPath, pathOf ("Init"));
    for (auto* list : { &library.collectionList, &library.categoryList, &library.typeList, &library.timbreList })
    {
        // Both checks are needed: the lists can hold several selected rows, so row 0 being
        // selected doesn't by itself rule out a leftover such as row 1.
        EXPECT_EQ (list->getNumSelectedRows(), 1);
        EXPECT_TRUE (list->isRowSelected (0));
    }
    for (auto* list : { &dialogue.collectionList, &dialogue.categoryList, &dialogue.typeList, &dialogue.timbreList })
    {
        EXPECT_EQ (list->getNumSelectedRows(), 1);
        EXPECT_TRUE (list->isRowSelected (0));
    }
    EXPECT_TRUE (dialogue.authorBar.isEmpty());
    EXPECT_EQ (dialogue.workingTree["author"].toString(), "");
    EXPECT_FALSE (dialogue.workingTree.hasProperty (Identifiers::alphaID));
    EXPECT_EQ (dialogue.workingTree[Identifiers::favID].toString(), "0");
    EXPECT_TRUE (frame.getAlertManager().getAlerts().isEmpty());
}

// With no Init preset the call must fail without side effects: it returns false, the current path
// stays on Aria, and the user gets a warning with a single Close button.
TEST_F (TwoPresets, LoadInitPatchWithoutInitWarns)
{
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    store->currentPatchPath = pathOf ("Aria");

    EXPECT_FALSE (frame.loadInitPatch());
    EXPECT_EQ (store->currentPatchPath, pathOf ("Aria"));
    // The cast gives null when the alert is of another kind, and the assertion below stops the
    // test before the pointer is used.
    auto* alert = dynamic_cast<kelvane::gui::AlertWithButtons*> (frame.getAlertManager().getAlerts().getLast());
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->title, "WARNING");
    ASSERT_EQ (alert->buttons.size(), 1);
    EXPECT_EQ (alert->buttons[0]->getButtonText(), "Close");
}

// A new font size has to travel from the frame's look and feel to list rows and text boxes in both
// the library and the dialogue. The second half checks popups owned by different panels, since one
// that is not reached would keep its old item height.
TEST_F (Browser, FontSizeAndTransformReachListsAndMenus)
{
    Frame frame (*store);
    test::pumpMessages();
    frame.setSize (1000, 500);

    frame.setFontSize (1.5f);
    EXPECT_FLOAT_EQ (frame.defaultLookAndFeel.fontScale, 1.5f);
    // The row height is held at 1 or more in the program change list, so the expected value is
    // clamped in the same way.
    EXPECT_EQ (frame.patchLibrary.programChangeList.getRowHeight(), juce::jmax (1, frame.defaultLookAndFeel.getListRowHeight()));
    EXPECT_EQ (frame.saveMenu.timbreList.getRowHeight(), frame.defaultLookAndFeel.getListRowHeight());
    EXPECT_FLOAT_EQ (frame.saveMenu.notesBar.getFont().getHeight(), frame.defaultLookAndFeel.getRegularFont().getHeight());

    frame.setFontSize (1.2f);
    frame.transformChanged (juce::AffineTransform::scale (0.5f));
    for (auto* popup : { &frame.patchLibrary.collectionList.popup, &frame.patchLibrary.patchList.popup,
                         &frame.patchLibrary.patchHeader.searchBar.optionsMenu, &frame.bottomBar.audition.noteButton.popup,
                         &frame.saveMenu.authorAutoFill.popup })
        EXPECT_FLOAT_EQ (popup->itemHeight, 30.0f);
    // mat11 is the vertical scale of the transform, so 0.5 shows that the program change list
    // received the frame's half-size scaling.
    EXPECT_EQ (frame.patchLibrary.programChangeList.transform.mat11, 0.5f);
}

namespace
{
// Reads the bar's mode from its buttons. The save button is tested first and decides alone; "add
// collection" is the name for the case where neither save nor random is visible.
juce::String barMode (const BottomBar& bar)
{
    return bar.saveButton.isVisible() ? "save" : bar.randomButton.isVisible() ? "load" : "add collection";
}
} // namespace

// The view is kept in the GUI properties, so a frame must open in the stored view and must write
// each switch back. Each case checks the dialogue, the stored flags and the bar together, as they
// must not disagree.
TEST_F (Browser, SaveViewFollowsTheStoredStateAndTheSwitches)
{
    struct Case
    {
        const char* what;
        bool saveVisible, directoryVisible;
        // The argument of showLoadMenu says whether to close the directory menu. Starting from an
        // open menu, false leaves it open and the bar offers "add collection", while true closes
        // it and the bar is in "load" mode. showSaveMenu leaves the directory flag alone.
        int action; // 0 none, 1 showSaveMenu, 2 showLoadMenu (false), 3 showLoadMenu (true)
        bool dialogueShown;
        const char* mode;
        bool directoryAfter;
    };
    const Case cases[] = {
        { "stored save view", true, true, 0, true, "save", true },
        { "stored load view", false, false, 0, false, "load", false },
        { "load to save", false, false, 1, true, "save", false },
        { "save to load, directory menu open", true, true, 2, false, "add collection", true },
        { "save to load, directory menu closed", true, true, 3, false, "load", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both flags are written before the frame is built, because it reads them as it starts.
        // The cases share one store, so each must set both or it would inherit what the case
        // before left behind.
        auto gui = kelvane::zbr::getGUIProperties (store->guiState);
        gui->setProperty (Identifiers::SaveMenuVisibleID, c.saveVisible, nullptr);
        gui->setProperty (Identifiers::DirectoryMenuVisibleID, c.directoryVisible, nullptr);
        Lumetra_PatchBrowser frame (*store);

        if (c.action == 1)
            frame.showSaveMenu();
        else if (c.action >= 2)
            frame.showLoadMenu (c.action == 3);

        EXPECT_EQ (frame.saveMenu.isVisible(), c.dialogueShown);
        EXPECT_EQ ((bool) (*gui)[Identifiers::SaveMenuVisibleID], c.dialogueShown);
        EXPECT_EQ ((bool) (*gui)[Identifiers::DirectoryMenuVisibleID], c.directoryAfter);
        EXPECT_EQ (barMode (frame.bottomBar), c.mode);
    }
}

TEST_F (Browser, ClearBoxesEmptiesTheDialoguesFields)
{
    Lumetra_PatchBrowser frame (*store);
    frame.saveMenu.notesBar.setText ("notes", true);
    frame.saveMenu.nameBar.setText ("Name", true);
    test::pumpMessages();

    // Calling onClick runs the button's handler at once, without a mouse event; the pump
    // afterwards lets queued updates arrive before the fields are read.
    frame.bottomBar.clearBoxesButton.onClick();
    test::pumpMessages();
    EXPECT_TRUE (frame.saveMenu.nameBar.isEmpty());
    EXPECT_EQ (frame.saveMenu.workingTree["notes"].toString(), "");
}

TEST_F (Browser, DoubleClickLoadsAndPressesClose)
{
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    frame.setVisible (true);
    auto& list = frame.patchLibrary.patchList;
    // The row is found by path, so the test doesn't depend on how the list is sorted. If the
    // preset is missing, the search gives an invalid tree and an index of -1, which the next line
    // catches.
    const int row = list.itemTree.indexOf (list.itemTree.getChildWithProperty (Identifiers::pathID, pathOf ("Bolt")));
    ASSERT_GE (row, 0);

    list.selectRow (row);
    // One double click has to do two things: load the preset and act as the close button, which
    // hides the frame. That is why the frame is made visible first.
    list.listBoxItemDoubleClicked (row, doubleClickOn (list));
    test::pumpMessages();
    EXPECT_EQ (store->currentPatchPath, pathOf ("Bolt"));
    EXPECT_FALSE (frame.isVisible());
}

TEST_F (TwoPresets, RandomAvoidsTheSelectedRow)
{
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    auto& list = frame.patchLibrary.patchList;
    ASSERT_EQ (list.getNumRows(), 2);
    const auto second = list.itemTree.getChild (1)[Identifiers::pathID].toString();

    // One correct pick could be luck. A picker that ignored the selection would choose the second
    // of two rows half the time, so twenty rounds would pass by chance about once in a million
    // runs. Row 0 is selected anew each round, which keeps the second row the only valid answer.
    for (int i = 0; i < 20; ++i)
    {
        list.selectRow (0);
        frame.bottomBar.randomButton.onClick();
        ASSERT_EQ (store->currentPatchPath, second);
    }

    // Prev and Next wrap around the list.
    list.selectRow (0);
    // Back from row 0 leads to the last row, 1, and forward from row 1 leads to row 0 again, so
    // each button is tested at the end where it has to wrap.
    frame.bottomBar.prevButton.onClick();
    EXPECT_TRUE (list.isRowSelected (1));
    frame.bottomBar.nextButton.onClick();
    EXPECT_TRUE (list.isRowSelected (0));
}

TEST_F (Browser, ProgChangeTogglesTheSlotsAndStoresIt)
{
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    frame.setSize (1000, 800);
    auto& library = frame.patchLibrary;
    auto& gui = *frame.getGUIProperties();

    struct Step { bool slots; float columns; };
    // The first click turns the slots on and the second turns them off. The slots take a column of
    // their own, so the count goes from 5 to 6 and back; the panel, the patch list's mode and the
    // stored property must change with it.
    for (const auto& step : { Step { true, 6.0f }, Step { false, 5.0f } })
    {
        frame.bottomBar.progChangeButton.onClick();
        EXPECT_EQ (library.programChangeVisible, step.slots);
        EXPECT_EQ (library.programChangeList.isVisible(), step.slots);
        EXPECT_EQ (library.patchList.programChangeMode, step.slots);
        EXPECT_EQ (library.columnCount, step.columns);
        EXPECT_EQ ((bool) gui[Identifiers::ShowProgramChangeID], step.slots);
    }
}

// Nothing passes from the first frame to the second except the store, so whatever the second one
// shows must have been saved there. The inner scope destroys the first frame before the second is
// built.
TEST_F (Browser, ASecondFrameKeepsSearchSelectionsAndView)
{
    {
        Lumetra_PatchBrowser first (*store);
        test::pumpMessages();
        first.setSize (1000, 800);
        first.patchLibrary.collectionList.selectRow (1);
        first.patchLibrary.patchHeader.searchBar.setText ("Ar", true);
        first.bottomBar.progChangeButton.onClick();
        // Pending changes are delivered while the first frame still exists; its destruction would
        // otherwise come before they are handled.
        test::pumpMessages();
    }

    Lumetra_PatchBrowser second (*store);

    test::pumpMessages();
    second.setSize (1000, 800);
    test::pumpMessages();
    EXPECT_TRUE (second.patchLibrary.collectionList.isRowSelected (1));
    EXPECT_EQ (second.patchLibrary.patchHeader.searchBar.getText(), "Ar");
    EXPECT_TRUE (second.patchLibrary.programChangeVisible);
}

TEST_F (Browser, DestroyingTheFrameEndsTheAuditionNote)
{
    auto frame = std::make_unique<Lumetra_PatchBrowser> (*store);
    // Setting the property is enough to switch the audition on, and it works at once: the next
    // line reads the flag without pumping messages.
    frame->getGUIProperties()->setProperty (Identifiers::AuditionModeActive, true, nullptr);
    ASSERT_TRUE (store->audition.isActive.load());
    ASSERT_TRUE (store->handlePatchLoad (pathOf ("Aria")));
    EXPECT_EQ (drained (store->audition), "on 60");

    // The note is sounding at this point, as its note-on has been drained and no note-off has
    // come. Destroying the frame must release it, or the note would hang, and must also stop the
    // timer and clear the active flag in the store's audition, which lives on.
    frame = nullptr;
    EXPECT_EQ (drained (store->audition), "off 60");
    EXPECT_FALSE (store->audition.isActive.load());
    EXPECT_FALSE (store->audition.isTimerRunning());
}

TEST_F (Browser, ProductPaintsAnAccentRimAndPanelSeparators)
{
    // Declared before the frame so that it is destroyed after it, since components only hold a
    // pointer to their look and feel. Red is used for the accent so that it can't be confused with
    // the black gap or the background.
    Lumetra_PatchBrowserLookAndFeel lf;
    lf.accentColour = juce::Colours::red;
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    // The frame has a look-and-feel pointer of its own besides the one JUCE keeps, so both are
    // set, and the recursive call passes it on to the children.
    frame.GUI_Base::lookAndFeel = &lf;
    frame.setLookAndFeel (&lf);
    frame.applyLookAndFeelRecursively (&frame);
    frame.setSize (1000, 500);

    const auto image = frame.createComponentSnapshot (frame.getLocalBounds(), false);
    const int y = 250;
    // The samples cross the left edge at half height: x = 2 is on the rim and x = 7 in the black
    // gap before the content at 10. Alpha is forced to 1 because only the rim's colour is of
    // interest. The point 12, 255 lies inside the margin but just above the library at 260, so it
    // shows the plain background.
    EXPECT_EQ (image.getPixelAt (2, y).withAlpha (1.0f), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (7, y), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (12, 255), lf.findColour (juce::ResizableWindow::backgroundColourId));
    // Each separator is expected on the top pixel row of its panel, so the rows are read from the
    // panels and not written as numbers.
    EXPECT_EQ (image.getPixelAt (500, frame.patchLibrary.getY()), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (500, frame.bottomBar.getY()), juce::Colours::red);
    frame.setLookAndFeel (nullptr);
}

// Whenever the link shows or hides the frame, the BrowserVisible property has to change with it.
// The test goes through each way of closing in turn: a second open request, the close button and
// the init button.
TEST_F (Browser, OverlayLinkShowsHidesClosesAndClears)
{
    juce::ValueTree properties ("BrowserProperties");
    Lumetra_PatchBrowser frame (*store);
    test::pumpMessages();
    BrowserOverlayLink link (frame, properties);
    link.installActions();
    frame.setVisible (false);
    // A property that was never set reads as an empty var and converts to false.
    const auto visible = [&] { return (bool) properties[Lumetra_PatchBrowser::StateNodes::BrowserVisible]; };

    link.openPatchBrowser();
    EXPECT_TRUE (frame.isVisible());
    EXPECT_TRUE (visible());
    link.openPatchBrowser();
    EXPECT_FALSE (frame.isVisible());
    EXPECT_FALSE (visible());

    link.openPatchBrowser();
    frame.bottomBar.closeButton.onClick();
    EXPECT_FALSE (frame.isVisible());
    EXPECT_FALSE (visible());

    link.openPatchBrowser();
    frame.bottomBar.initPatchButton.onClick();
    EXPECT_EQ (store->currentPatchPath, pathOf ("Init"));
    EXPECT_FALSE (frame.isVisible());
    EXPECT_FALSE (visible());

    frame.metadataDisplay.setDisplay (juce::ValueTree ("Patch").setProperty ("name", "Aria", nullptr));
    auto& dialogue = frame.saveMenu;
    dialogue.typeList.setToValue (1, true);
    dialogue.authorBar.setText ("Ann", true);
    dialogue.nameBar.setText ("Keep", true);
    test::pumpMessages();
    // A new batch empties the information panel and resets the dialogue's lists, author and notes,
    // but keeps the typed name. "Keep" is entered beforehand to prove that last point.
    link.clearBrowserForNewBatch();
    test::pumpMessages();
    EXPECT_EQ (frame.metadataDisplay.nameLabel.getText(), "");
    for (auto* list : { &dialogue.collectionList, &dialogue.categoryList, &dialogue.typeList, &dialogue.timbreList })
        EXPECT_TRUE (list->isRowSelected (0) && list->getNumSelectedRows() == 1);
    EXPECT_TRUE (dialogue.authorBar.isEmpty());
    EXPECT_EQ (dialogue.workingTree["author"].toString(), "");
    EXPECT_EQ (dialogue.workingTree["notes"].toString(), "");
    EXPECT_EQ (dialogue.nameBar.getText(), "Keep");

    // The name goes into both the working tree and the text box, and at once, as no messages are
    // pumped before the checks.
    link.setPatchName ("Fresh");
    EXPECT_EQ (dialogue.workingTree["name"].toString(), "Fresh");
    EXPECT_EQ (dialogue.nameBar.getText(), "Fresh");
}

TEST_F (Browser, OverlayLinkOpenAndSaveAcrossTheThreeViews)
{
    enum View { hidden, load, save };
    struct Case
    {
        View from;
        bool saveRequest;
        View to;
    };
    // All six pairs of three views and two requests. Asking for the view that is already showing
    // hides the browser; asking for the other one, or asking while it is hidden, brings up the
    // requested view.
    const Case cases[] = {
        { hidden, false, load }, { load, false, hidden }, { save, false, load },
        { hidden, true, save },  { load, true, save },    { save, true, hidden },
    };

    juce::ValueTree properties ("BrowserProperties");
    Lumetra_PatchBrowser frame (*store);
    BrowserOverlayLink link (frame, properties);
    // The link gets its modifier keys from this function, so fixing it to none keeps a key held
    // down on the test machine from changing the outcome.
    link.currentModifiers = [] { return juce::ModifierKeys(); };
    // Hidden is tested first because isVisible on the save menu reports only its own flag, which
    // can remain true inside a hidden frame.
    const auto viewOf = [&]
    { return ! frame.isVisible() ? hidden : frame.saveMenu.isVisible() ? save : load; };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.from) + (c.saveRequest ? " save" : " open"));
        // Puts the browser in the starting view directly, so a case doesn't depend on how the one
        // before ended. A hidden browser is left with the load view inside, so a save request
        // there must switch the view as well as show the frame.
        link.setBrowserVisible (c.from != hidden);
        if (c.from == save)
            frame.showSaveMenu();
        else
            frame.showLoadMenu (false);

        if (c.saveRequest)
            link.savePatchBrowser();
        else
            link.openPatchBrowser();

        EXPECT_EQ (viewOf(), c.to);
        EXPECT_EQ ((bool) properties[Lumetra_PatchBrowser::StateNodes::BrowserVisible], c.to != hidden);
    }
}

namespace
{
/** A frame over the library, sized so the patch list has its row components. */
class Hearts : public Browser
{
protected:
    // The user's presets, whose marks live in their own files.
    Hearts() : Browser ({ "Aria", "Bolt", "Init" }, true)
    {
        // A JUCE list box makes components only for rows in view, so the frame is given a size and
        // the messages are pumped before any test asks for a row.
        frame = std::make_unique<Lumetra_PatchBrowser> (*store);
        frame->setSize (1200, 800);
        test::pumpMessages();
        // Bolt is the current preset, its tree loaded as the store holds it.
        EXPECT_TRUE (store->handlePatchLoad (pathOf ("Bolt")));
        // The recorder stored only the path, so the tree is read from the file and set here. The
        // heart tests rely on it to see the current preset's flag change.
        store->setCurrentPatch (juce::ValueTree::fromXml (*lumetra::PresetFile::readXml (juce::File (pathOf ("Bolt")))));
    }

    ~Hearts() override { frame = nullptr; }

    // Finds the row anew at each call, because a list may reuse or replace its row components when
    // it updates. It throws when there is none: it returns a reference, and a gtest assertion
    // can't be used in a function that returns a value.
    PatchLibrary_Patch_ListRowComponent& rowOf (const char* name)
    {
        auto& list = frame->patchLibrary.patchList;
        const auto row = list.itemTree.indexOf (list.itemTree.getChildWithProperty (Identifiers::pathID, pathOf (name)));
        auto* component = dynamic_cast<PatchLibrary_Patch_ListRowComponent*> (list.getComponentForRowNumber (row));
        if (component == nullptr)
            throw std::runtime_error ("no row component");
        return *component;
    }

    void clickHeart (const char* name)
    {
        // triggerClick posts the click as a message instead of running it, so nothing has happened
        // until the messages are pumped.
        rowOf (name).favouriteButton.triggerClick();
        test::pumpMessages();
    }

    juce::ValueTree libraryNode (const char* name) const { return store->metadataLibrary->findNode (pathOf (name)); }

    juce::String fileText (const char* name) const { return juce::File (pathOf (name)).loadFileAsString(); }

    std::unique_ptr<Lumetra_PatchBrowser> frame;
};
} // namespace

TEST_F (Hearts, AHeartClickRewritesTheFileAndEveryCopy)
{
    // Copying a ValueTree copies a reference to the same node, so this is the dialogue's live
    // tree. It is pointed at Aria while Bolt is clicked, to show that only a dialogue holding the
    // same path follows the flag.
    auto dialogueCopy = frame->saveMenu.workingTree;
    dialogueCopy.setProperty (Identifiers::pathID, pathOf ("Aria"), nullptr);
    dialogueCopy.setProperty (Identifiers::favID, "0", nullptr);

    // The first click sets the mark and the second takes it away. After each, the file, the
    // library, the filtered list, the store's preset and the row must all agree.
    for (const auto* expected : { "1", "0" })
    {
        SCOPED_TRACE (expected);
        clickHeart ("Bolt");

        const auto text = fileText ("Bolt");
        EXPECT_TRUE (text.contains (juce::String ("favourite=\"") + expected + "\"")) << text;
        // The rewritten file keeps Windows line ends. Taking out every \r\n pair must leave no \n
        // behind, which rules out a mixture.
        EXPECT_TRUE (text.contains ("\r\n"));
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));
        EXPECT_EQ (libraryNode ("Bolt")[Identifiers::favID].toString(), expected);
        EXPECT_EQ (frame->patchLibrary.collectionFilter.getChildWithProperty (Identifiers::pathID, pathOf ("Bolt"))
                       [Identifiers::favID].toString(), expected);
        EXPECT_EQ (store->currentPatch.getChildWithName ("metadata")[Identifiers::favID].toString(), expected);
        EXPECT_EQ (rowOf ("Bolt").item[Identifiers::favID].toString(), expected);
        EXPECT_EQ (dialogueCopy[Identifiers::favID].toString(), "0") << "the dialogue holds another preset";
    }

    // Aria is not current: the store's preset keeps its flag; the dialogue holding Aria follows.
    clickHeart ("Aria");
    EXPECT_TRUE (fileText ("Aria").contains ("favourite=\"1\""));
    EXPECT_EQ (dialogueCopy[Identifiers::favID].toString(), "1");
    EXPECT_EQ (store->currentPatch.getChildWithName ("metadata")[Identifiers::favID].toString(), "0");
    EXPECT_TRUE (frame->getAlertManager().getAlerts().isEmpty());

    // The cache holds the flag: a fresh library read from it has it.
    ASSERT_TRUE (store->metadataLibrary->populateVTFromFile());
    EXPECT_EQ (libraryNode ("Aria")[Identifiers::favID].toString(), "1");
}

// The file is written before any copy is changed, or the copies are put back: either way a failed
// write must leave file, library, row and store at "0" and add exactly one alert that names the
// file.
TEST_F (Hearts, AFileThatCannotBeRewrittenChangesNothing)
{
    struct Case { const char* name; bool damaged; const char* message; };
    const Case cases[] = {
        // The disk is full: the write fails, the file stays whole.
        { "Bolt", false, "The patch file could not be written:\n" },
        // A damaged file is not read, so not rewritten; the alert says it could not be read.
        { "Aria", true, "The patch file could not be read:\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const juce::File file (pathOf (c.name));
        // The tag is cut off before it closes, so the XML can't be parsed. The text is remembered
        // after this, so the later comparison shows that the damaged file is left as it is and not
        // replaced.
        if (c.damaged)
            file.replaceWithText ("<patch><metadata name=\"Aria\"");
        const auto before = file.loadFileAsString();
        // Alerts from the first case are still in the list during the second, so the check looks
        // for one more than before, not for a total of one.
        const auto alertsBefore = frame->getAlertManager().getAlerts().size();

        {
            // Writing fails just for this file name and just within this scope. In the damaged
            // case the fault is active too, yet the alert must speak of reading, which shows that
            // reading is tried first.
            const test::WriteFaults full (juce::StringArray (file.getFileName()));
            clickHeart (c.name);
        }

        EXPECT_EQ (file.loadFileAsString(), before);
        EXPECT_EQ (libraryNode (c.name)[Identifiers::favID].toString(), "0");
        EXPECT_FALSE (rowOf (c.name).favouriteButton.getToggleState()) << "the heart went back";
        EXPECT_FALSE ((bool) rowOf (c.name).item[Identifiers::favID]);
        EXPECT_EQ (store->currentPatch.getChildWithName ("metadata")[Identifiers::favID].toString(), "0");

        ASSERT_EQ (frame->getAlertManager().getAlerts().size(), alertsBefore + 1);
        auto* alert = dynamic_cast<kelvane::gui::AlertWithButtons*> (frame->getAlertManager().getAlerts().getLast());
        ASSERT_NE (alert, nullptr);
        EXPECT_EQ (alert->title, "ERROR");
        EXPECT_EQ (alert->message, c.message + file.getFullPathName());
        ASSERT_EQ (alert->buttons.size(), 1);
        EXPECT_EQ (alert->buttons[0]->getButtonText(), "Close");
    }
}

TEST_F (Hearts, AnAlphaRankIsWrittenAndLoadsNothing)
{
    // The item shares its node with the row, so setting the property is a change to the library's
    // own data. That alone must lead to the rewritten file, without a call to the frame.
    auto item = rowOf ("Aria").item;
    item.setProperty (Identifiers::alphaID, 2, nullptr);
    test::pumpMessages();

    EXPECT_TRUE (fileText ("Aria").contains ("alpha=\"2\""));
    EXPECT_EQ (libraryNode ("Aria")[Identifiers::alphaID].toString(), "2");
    EXPECT_TRUE (rowOf ("Aria").alphaMark.isVisible());
    EXPECT_EQ (store->currentPatchPath, pathOf ("Bolt")) << "a rank is no selection";

    // A rank of -1 means none: the attribute and the property are removed instead of being stored
    // as -1. The checks follow without a pump, so this call has to finish its work before it
    // returns.
    frame->setPatchAlphaState (-1, item);
    EXPECT_FALSE (fileText ("Aria").contains ("alpha="));
    EXPECT_FALSE (libraryNode ("Aria").hasProperty (Identifiers::alphaID));
    EXPECT_FALSE (rowOf ("Aria").alphaMark.isVisible());
    EXPECT_EQ (store->currentPatchPath, pathOf ("Bolt"));
}

// The save dialogue: its fields and their limits, the working tree handed from
// one dialogue to the next, layout, focus order, filling from a preset, tags
// added by the user, author suggestions and the save folder.
#include "presets/PresetTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/LookAndFeel.h"
#include "browser/save/SaveMenu.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace kelvane::zbr;

namespace
{
using Props = std::map<std::string, std::string>;

// Reads the list box's own selection and looks up each row's text in listVT. Texts come out in row
// order, not in the order of selection.
std::vector<std::string> selectedTexts (const SaveMenu_List& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.getNumSelectedRows(); ++i)
        texts.push_back (list.listVT.getChild (list.getSelectedRow (i))[Identifiers::ListDataID].toString().toStdString());
    return texts;
}

class SaveDialogue : public ::testing::Test
{
protected:
    // The recording services replace the library's file actions first, and then the library is
    // emptied. Each test thus begins with no presets and sees only the tags it adds itself.
    SaveDialogue()
    {
        store.metadataLibrary->setFileActions (services);
        library().removeAllChildren (nullptr);
    }

    juce::ValueTree& library() { return store.metadataLibrary->library; }

    // The returned tree refers to the same node as the one in the library, so a test that sets a
    // property on it changes the library's preset too. Values are stored as text, numbers
    // included.
    juce::ValueTree addPatch (const Props& props)
    {
        juce::ValueTree patch ("Patch");
        for (const auto& [key, value] : props)
            patch.setProperty (juce::Identifier (key), juce::String (value), nullptr);
        library().appendChild (patch, nullptr);
        return patch;
    }

    /** A user preset and a factory preset, the library panel's usual pair. */
    void addUserAndFactoryPresets()
    {
        // Tests rely on the order and tags of this pair. Warm is child 0 and Pluck child 1, and
        // the type rows become NO TAG, Hard, Soft, Wide, so row 2 is Soft.
        addPatch ({ { "name", "Warm" }, { "collection", "User" }, { "category", "Pad" }, { "author", "Ann" },
                    { "types0", "Soft" }, { "types1", "Wide" }, { "timbres0", "Dark" },
                    { "path", home.folder().getChildFile ("Warm.xml").getFullPathName().toStdString() } });
        addPatch ({ { "name", "Pluck" }, { "collection", "Factory" }, { "category", "Keys" }, { "author", "Fac" },
                    { "types0", "Hard" }, { "alpha", "3" },
                    { "path", home.factory().getChildFile ("Pluck.xml").getFullPathName().toStdString() } });
    }

    // The layout and painting tests depend on this size: four tag columns of 185 take 740 of the
    // width and leave 260 for the right column.
    std::unique_ptr<SaveMenu> makeMenu()
    {
        auto menu = std::make_unique<SaveMenu> (gui, store, alerts);
        menu->setSize (1000, 600);
        return menu;
    }

    // The child is looked up anew on each call. When it is absent the result is an invalid tree,
    // whose properties read as void.
    juce::ValueTree storedInputs() { return gui->getChildWithName (Identifiers::IVT_StateID); }

    int alertCount() const { return alertOwner.getNumChildComponents(); }

    // The declaration order matters, because later members are initialised from earlier ones: the
    // store from the host and the folder, gui from the store, the services from the folder.
    // Destruction runs the other way.
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    Lumetra_PatchManager store { host.treeState, Paths::getBrowserPropertiesFile(), home.factory() };
    std::shared_ptr<juce::ValueTree> gui = getGUIProperties (store.guiState);
    // The services record each folder request and hold it until a test answers, so no dialogue has
    // to be operated. The pointer is kept here because tests read the requests from it.
    std::shared_ptr<kelvane::gui::RecordingPlatformServices> services =
        std::make_shared<kelvane::gui::RecordingPlatformServices> (home.folder());
    // The alert manager keeps a pointer to this component, so it is declared first and destroyed
    // last.
    juce::Component alertOwner;
    std::shared_ptr<kelvane::gui::AlertManager> alertManager = std::make_shared<kelvane::gui::AlertManager> (&alertOwner);
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts { alertManager };
};

TEST_F (SaveDialogue, WithoutStoredInputsTheFieldsAndKeysStayEmpty)
{
    // The stored inputs have to go before the menu is built, since the menu fills its fields from
    // them.
    gui->removeChild (storedInputs(), nullptr);
    auto menu = makeMenu();
    test::pumpMessages();

    for (auto* field : { &menu->nameBar, &menu->authorBar, &menu->notesBar, &menu->macro1Bar })
        EXPECT_TRUE (field->isEmpty());
    // A key that is absent differs from one that holds an empty text. Showing empty fields must
    // not create the keys, even after queued messages have run.
    for (const char* key : { "name", "author", "notes", "macro_label1", "macro_label4" })
        EXPECT_FALSE (menu->workingTree.hasProperty (key)) << key;
}

TEST_F (SaveDialogue, FieldsShowTheirHintsAndCutLongTexts)
{
    auto menu = makeMenu();
    struct Case
    {
        kelvane::zbr::TextBar* field;
        const char* hint;
        int limit;
    };
    const Case cases[] = {
        { &menu->nameBar, " Add Patch Name", 50 },      { &menu->authorBar, " Add Author", 30 },
        { &menu->notesBar, " Add Notes", 200 },         { &menu->macro3Bar, " Add Macro", 15 },
        { &menu->typeTagEntry.textBar, " Add Type Tag", 15 },
    };

    // Each field is given five characters more than its limit, with notification on. The name gets
    // 55 and must keep 50.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hint);
        EXPECT_EQ (c.field->placeholderText, c.hint);
        EXPECT_EQ (c.field->getName(), "textbar");
        c.field->setText (juce::String::repeatedString ("x", c.limit + 5), true);
        test::pumpMessages();
        EXPECT_EQ (c.field->getTotalNumChars(), c.limit);
    }
    // The limit holds for the key as well as for the field, so the uncut text never stays behind
    // in the working tree.
    EXPECT_EQ (menu->workingTree["name"].toString().length(), 50);
}

TEST_F (SaveDialogue, StoredNameIsTextNotHint)
{
    // The fresh GUI state already carries a name and a collection. Untitled is real text that
    // getText returns, whereas the hint appears only in placeholderText.
    auto menu = makeMenu();
    EXPECT_EQ (menu->nameBar.getText(), "Untitled");
    EXPECT_EQ (menu->workingTree["collection"].toString(), "User");
}

TEST_F (SaveDialogue, TheNextDialogueStartsWhereTheLastStopped)
{
    addUserAndFactoryPresets();
    {
        // The first menu lives in its own block, so it is destroyed before the stored inputs are
        // read and before the next menu is built.
        auto menu = makeMenu();
        menu->nameBar.setText ("Bright", true);
        menu->typeList.setToValue (2, false); // "Soft"
        // Two kinds of missing value are set up here. alpha stays present but void, while category
        // is removed altogether, and the stored inputs must keep the two apart.
        menu->workingTree.setProperty (Identifiers::alphaID, juce::var(), nullptr);
        menu->workingTree.removeProperty (Identifiers::categoryID, nullptr);
        test::pumpMessages();
    }

    auto inputs = storedInputs();
    EXPECT_EQ (inputs["name"].toString(), "Bright");
    EXPECT_EQ (inputs["types0"].toString(), "Soft");
    EXPECT_TRUE (inputs.hasProperty (Identifiers::alphaID));
    EXPECT_TRUE (inputs[Identifiers::alphaID].isVoid());
    EXPECT_FALSE (inputs.hasProperty (Identifiers::categoryID));

    // The second menu is given nothing but the shared state, so the name, the selected row and the
    // key it shows can only come from what the first one left.
    auto next = makeMenu();
    EXPECT_EQ (next->nameBar.getText(), "Bright");
    EXPECT_EQ (selectedTexts (next->typeList), std::vector<std::string> { "Soft" });
    EXPECT_EQ (next->workingTree["types0"].toString(), "Soft");
}

TEST_F (SaveDialogue, APresetSelectedDuringConstructionKeepsTheRestoredLists)
{
    addUserAndFactoryPresets();
    // Row 1 is stored before construction, so the menu restores Hard by itself. This is the
    // selection that an early preset must not wipe out.
    gui->setProperty (Identifiers::EditTypeListboxID, juce::Array<juce::var> { 1 }, nullptr); // "Hard"
    auto menu = makeMenu();
    ASSERT_EQ (selectedTexts (menu->typeList), std::vector<std::string> { "Hard" });

    auto untagged = addPatch ({ { "name", "Bare" }, { "path", "/elsewhere/Bare.xml" } });
    // While resetListsOnPatchSelected still has its initial value, selecting a preset without type
    // tags leaves the lists alone. Once the flag is set, the same preset moves the list to NO TAG
    // and empties types0.
    menu->patchSelected (untagged);
    EXPECT_EQ (selectedTexts (menu->typeList), std::vector<std::string> { "Hard" });

    menu->resetListsOnPatchSelected = true;
    menu->patchSelected (untagged);
    EXPECT_EQ (selectedTexts (menu->typeList), std::vector<std::string> { "NO TAG" });
    EXPECT_EQ (menu->workingTree["types0"].toString(), "");
}

TEST_F (SaveDialogue, LayoutFollowsTheSizeAndNeverGoesNegative)
{
    auto menu = makeMenu();
    using R = juce::Rectangle<int>;
    // The numbers follow from 1000 by 600. Columns start at multiples of 185, and a header of 60,
    // a list of 480 and an entry row of 60 add up to the height. The type entry starts at 370 plus
    // 3 and is 185 minus 6 wide. The macro field has empty bounds in this state.
    const std::pair<juce::Component*, R> expected[] = {
        { &menu->collectionHeader, { 0, 0, 185, 60 } },
        { &menu->timbreHeader, { 555, 0, 185, 60 } },
        { &menu->categoryList, { 185, 60, 185, 480 } },
        { &menu->typeTagEntry.textBar, { 373, 540, 179, 54 } },
        { &menu->timbreTagEntry.addButton, { 702, 552, 35, 30 } },
        { &menu->metadataHeader, { 740, 0, 260, 60 } },
        { &menu->authorBar, { 740, 240, 260, 60 } },
        { &menu->notesBar, { 740, 360, 260, 180 } },
        { &menu->authorAutoFill.triangleButton, { 967, 183, 33, 9 } },
        { &menu->whiteBorder, { 555, 60, 185, 480 } },
        { &menu->directoryButton, { 15, 18, 32, 24 } },
        { &menu->refreshButton, { 139, 18, 32, 24 } },
        { &menu->macro2Bar, { 0, 0, 0, 0 } },
    };
    for (const auto& [child, bounds] : expected)
        EXPECT_EQ (child->getBounds(), bounds) << child->getName();

    // isEmpty is also true for a negative width or height, so the two sizes are checked
    // separately.
    menu->setSize (0, 0);
    for (auto* child : menu->getChildren())
        EXPECT_TRUE (child->getBounds().isEmpty() && child->getWidth() >= 0 && child->getHeight() >= 0);
}

TEST_F (SaveDialogue, TabRunsThroughTheVisibleFieldsWithoutWrapping)
{
    auto menu = makeMenu();
    auto traverser = menu->createKeyboardFocusTraverser();

    // The order runs through the four tag entries from left to right and then down the right
    // column. The macro fields are not part of it.
    const std::vector<juce::Component*> order { &menu->collectionTagEntry.textBar, &menu->categoryTagEntry.textBar,
                                                &menu->typeTagEntry.textBar, &menu->timbreTagEntry.textBar,
                                                &menu->nameBar, &menu->authorBar, &menu->notesBar };
    EXPECT_EQ (traverser->getAllComponents (menu.get()), order);
    EXPECT_EQ (traverser->getNextComponent (&menu->authorBar), &menu->notesBar);
    // At either end the traverser returns the component it was given instead of going round to the
    // other end. A component outside the order, such as the type list, gets itself back too.
    EXPECT_EQ (traverser->getNextComponent (&menu->notesBar), &menu->notesBar);
    EXPECT_EQ (traverser->getPreviousComponent (&menu->collectionTagEntry.textBar), &menu->collectionTagEntry.textBar);
    EXPECT_EQ (traverser->getNextComponent (&menu->typeList), &menu->typeList);
    EXPECT_EQ (traverser->getDefaultComponent (menu.get()), nullptr);
}

TEST_F (SaveDialogue, PaintsTwoDarkerPanels)
{
    // The look and feel is declared before the menu, so it is destroyed after it and the menu's
    // pointers stay valid throughout.
    LookAndFeel laf;
    auto menu = makeMenu();
    // GUI_Base has a lookAndFeel pointer of its own beside the one JUCE keeps, so both are set
    // before the snapshot is painted.
    menu->GUI_Base::lookAndFeel = &laf;
    menu->setLookAndFeel (&laf);
    menu->applyLookAndFeelRecursively (menu.get());

    const auto image = menu->createComponentSnapshot (menu->getLocalBounds());
    // The tag entries end at 594, so a point at 597 lies in the strip below them where only the
    // background shows. The notes end at 540, which leaves 580 uncovered in the right column.
    EXPECT_EQ (image.getPixelAt (100, 597).getARGB(), 0xff222222u); // behind the add-tag row
    EXPECT_EQ (image.getPixelAt (900, 580).getARGB(), 0xff222222u); // the right column under the notes
    menu->setLookAndFeel (nullptr);
}

TEST_F (SaveDialogue, SelectingAPresetFillsFieldsKeysAndLists)
{
    addUserAndFactoryPresets();
    auto menu = makeMenu();
    // Without this flag the preset would not change the lists, and the list checks below would
    // fail.
    menu->resetListsOnPatchSelected = true;

    auto warm = library().getChild (0);
    // An alpha of -1 is not taken over: the working tree ends up without the key instead of
    // holding -1.
    warm.setProperty ("alpha", -1, nullptr);
    menu->patchSelected (warm);
    test::pumpMessages();

    EXPECT_EQ (menu->authorBar.getText(), "Ann");
    EXPECT_EQ (menu->workingTree["author"].toString(), "Ann");
    EXPECT_EQ (menu->workingTree["path"].toString(), warm["path"].toString());
    EXPECT_FALSE (menu->workingTree.hasProperty (Identifiers::alphaID));
    EXPECT_EQ (selectedTexts (menu->collectionList), std::vector<std::string> { "User" });
    EXPECT_EQ (selectedTexts (menu->typeList), (std::vector<std::string> { "Soft", "Wide" }));
    EXPECT_EQ (menu->workingTree["types1"].toString(), "Wide");

    // A tag no row carries stays in the keys until the list changes again.
    auto ghost = addPatch ({ { "name", "Ghost" }, { "types0", "Ghost" }, { "path", "/elsewhere/Ghost.xml" } });
    // Ghost joined the library after the menu had built its rows, so its tag has no row and the
    // list goes to NO TAG. The keys come from the preset itself: types0 becomes Ghost and the Wide
    // left by the previous preset is cleared from types1.
    menu->patchSelected (ghost);
    EXPECT_EQ (selectedTexts (menu->typeList), std::vector<std::string> { "NO TAG" });
    EXPECT_EQ (menu->workingTree["types0"].toString(), "Ghost");
    EXPECT_EQ (menu->workingTree["types1"].toString(), "");

    // This preset is recognised by its path, the one the store reports for the init patch. Its
    // name is not shown in the field, and the path key keeps the value from the preset selected
    // before.
    juce::ValueTree init ("Patch");
    init.setProperty ("path", store.getPathToInitPatch(), nullptr);
    init.setProperty ("name", "Init", nullptr);
    menu->patchSelected (init);
    test::pumpMessages();
    EXPECT_TRUE (menu->nameBar.isEmpty());
    EXPECT_EQ (menu->workingTree["path"].toString(), ghost["path"].toString());
    EXPECT_EQ (selectedTexts (menu->typeList), std::vector<std::string> { "NO TAG" });
}

TEST_F (SaveDialogue, ElevenTypesGiveTen)
{
    Props props { { "name", "Many" }, { "path", "/elsewhere/Many.xml" } };
    // The loop writes types0 to types10, one index more than is read.
    for (int i = 0; i <= 10; ++i)
        props["types" + std::to_string (i)] = "t" + std::to_string (i);
    auto node = addPatch (props);
    auto menu = makeMenu();
    menu->resetListsOnPatchSelected = true;

    // The eleven rows are NO TAG and t0 to t9. Had t10 been read as well there would be twelve.
    EXPECT_EQ (menu->typeList.getNumRows(), 11);
    menu->patchSelected (node);
    EXPECT_EQ (menu->typeList.getNumSelectedRows(), 10);
    EXPECT_EQ (menu->workingTree["types9"].toString(), "t9");
    // Selecting the preset must not create an eleventh key either, so the test asks for its
    // absence and not for an empty value.
    EXPECT_FALSE (menu->workingTree.hasProperty ("types10"));
}

TEST_F (SaveDialogue, ListSelectionsBecomeKeys)
{
    addUserAndFactoryPresets();
    // With this third preset the type rows are NO TAG, Arp, Hard, Soft, Wide and the collection
    // rows NO TAG, Factory, Pads, User. The row numbers below depend on that order.
    addPatch ({ { "types0", "Arp" }, { "collection", "Pads" } });
    auto menu = makeMenu();
    auto& tree = menu->workingTree;

    // NO TAG means different things in the two lists: a preset without a collection goes to User,
    // while one without a category gets an empty text. Row 1 is selected first so that there is a
    // category to clear.
    menu->collectionList.setToValue (0, true);
    EXPECT_EQ (tree["collection"].toString(), "User");
    menu->categoryList.setToValue (1, true);
    menu->categoryList.setToValue (0, true);
    EXPECT_EQ (tree["category"].toString(), "");

    menu->collectionList.setToValue (2, true); // "Pads"
    auto pads = menu->collectionList.listVT.getChild (2);
    // Clearing the mark on a row directly is not the same as choosing another row, and the key
    // must keep Pads.
    pads.setProperty (Identifiers::selectedID, false, nullptr);
    EXPECT_EQ (tree["collection"].toString(), "Pads");

    // Passing false adds to the selection. Rows 1, 3 and 4 are Arp, Soft and Wide, which fill
    // types0 to types2, and types3 is present but empty.
    for (int row : { 1, 3, 4 })
        menu->typeList.setToValue (row, false);
    EXPECT_EQ (tree["types0"].toString(), "Arp");
    EXPECT_EQ (tree["types2"].toString(), "Wide");
    EXPECT_TRUE (tree.hasProperty ("types3"));
    EXPECT_EQ (tree["types3"].toString(), "");

    // NO TAG must empty all ten type keys, not just the three that were in use.
    menu->typeList.setToValue (0, true);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (tree["types" + juce::String (i)].toString(), "");
}

TEST_F (SaveDialogue, AddingTags)
{
    addPatch ({ { "category", "Bass" } });
    struct Case
    {
        const char* typed;
        bool warned;
        std::vector<std::string> rows;
        const char* left; // the entry's text afterwards
    };
    // A comma or a blank text raises an alert and stays in the entry for correction. Outer spaces
    // are kept as part of the tag. A tag differing only in case is new, while an exact duplicate
    // adds no row, raises no alert and stays in the entry.
    const Case cases[] = {
        { "a,b", true, { "NO TAG", "Bass" }, "a,b" },
        { "   ", true, { "NO TAG", "Bass" }, "   " },
        { " Sub ", false, { "NO TAG", "Bass", " Sub " }, "" },
        { "bass", false, { "NO TAG", "bass", "Bass" }, "" },
        { "Bass", false, { "NO TAG", "Bass" }, "Bass" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // A new menu is built for each case. Its rows come from the library, which holds only
        // Bass, so a tag added in one case is not a row in the next.
        auto menu = makeMenu();
        // The alert manager is shared by all cases, so each case compares with the count it
        // started from rather than with zero.
        const int alertsBefore = (int) alertManager->getAlerts().size();
        menu->categoryTagEntry.textBar.setText (c.typed, true);
        menu->addTag (menu->categoryTagEntry, menu->categoryList);
        test::pumpMessages();

        EXPECT_EQ ((int) alertManager->getAlerts().size() > alertsBefore, c.warned);
        std::vector<std::string> rows;
        for (const auto& row : menu->categoryList.listVT)
            rows.push_back (row[Identifiers::ListDataID].toString().toStdString());
        auto expected = c.rows;
        // The order of two equal rows is not fixed, so both lists are sorted from the second entry
        // on. NO TAG is left in place because its position is still checked. The comma puts both
        // sorts under the condition.
        if (std::string (c.typed) == "bass") // "bass" and "Bass" sort as equals
            std::sort (rows.begin() + 1, rows.end()), std::sort (expected.begin() + 1, expected.end());
        EXPECT_EQ (rows, expected);
        EXPECT_EQ (menu->categoryTagEntry.textBar.getText(), c.left);
        // An emptied entry is the sign that the tag was accepted. Only then must the new row be
        // selected, the key written and the button disabled again.
        if (c.left[0] == 0)
        {
            EXPECT_EQ (selectedTexts (menu->categoryList), std::vector<std::string> { c.typed });
            EXPECT_EQ (menu->workingTree["category"].toString(), c.typed);
            EXPECT_FALSE (menu->categoryTagEntry.addButton.isEnabled());
        }
    }
}

TEST_F (SaveDialogue, AddButtonFollowsTheEntryAndReturnClicksIt)
{
    auto menu = makeMenu();
    auto& entry = menu->typeTagEntry;
    EXPECT_FALSE (entry.addButton.isEnabled());

    menu->textEditorReturnKeyPressed (entry.textBar); // empty: the disabled button ignores it
    test::pumpMessages();
    // The library is empty here, so the single row is NO TAG. The ignored key press must neither
    // add a row nor raise an alert.
    EXPECT_EQ (menu->typeList.getNumRows(), 1);
    EXPECT_TRUE (alertManager->getAlerts().isEmpty());

    // The button's state is checked only after pumping, so that a queued text change has arrived.
    entry.textBar.setText ("Lead", true);
    test::pumpMessages();
    EXPECT_TRUE (entry.addButton.isEnabled());
    // The return key goes through the button instead of adding the tag directly, and the click it
    // causes is delivered by the message pump.
    menu->textEditorReturnKeyPressed (entry.textBar);
    test::pumpMessages();
    EXPECT_EQ (selectedTexts (menu->typeList), std::vector<std::string> { "Lead" });
    EXPECT_FALSE (entry.addButton.isEnabled());
}

TEST_F (SaveDialogue, AuthorSuggestionsComeFromTheUsersOwnPresets)
{
    addUserAndFactoryPresets();
    // These presets cover the filter: a second Ann must not give a second entry, Bob counts
    // although his collection is not User, and an empty author adds nothing. Fac, from the factory
    // preset, is left out.
    addPatch ({ { "author", "Ann" }, { "collection", "User" },
                { "path", home.factory().getChildFile ("Mine.xml").getFullPathName().toStdString() } });
    addPatch ({ { "author", "Bob" }, { "collection", "Pads" }, { "path", "/elsewhere/Bob.xml" } });
    addPatch ({ { "author", "" }, { "collection", "User" } });
    auto menu = makeMenu();
    auto& fill = menu->authorAutoFill;

    fill.triangleButton.onClick();
    EXPECT_EQ (fill.suggestions, (std::vector<juce::String> { "Ann", "Bob" }));
    EXPECT_EQ (fill.popup.menu.getNumItems(), 2);

    menu->authorBar.setText ("Zoe", true);
    // Menu results count from 1, and 0 stands for a menu closed without a choice. Zoe therefore
    // survives the first call, and 2 picks the second suggestion, Bob.
    menu->applySuggestion (fill, menu->authorBar, 0); // dismissed
    EXPECT_EQ (menu->authorBar.getText(), "Zoe");
    menu->applySuggestion (fill, menu->authorBar, 2);
    test::pumpMessages();
    EXPECT_EQ (menu->workingTree["author"].toString(), "Bob");
    fill.popup.menu.clear();
}

TEST_F (SaveDialogue, NoAuthorsNoMenu)
{
    // The only author belongs to a factory preset, so the suggestions are empty and no popup may
    // open.
    addPatch ({ { "author", "Fac" }, { "collection", "Factory" },
                { "path", home.factory().getChildFile ("F.xml").getFullPathName().toStdString() } });
    auto menu = makeMenu();
    menu->authorAutoFill.triangleButton.onClick();
    EXPECT_TRUE (menu->authorAutoFill.suggestions.empty());
    EXPECT_FALSE (menu->authorAutoFill.popup.isShowingMenu());
}

TEST_F (SaveDialogue, TheChosenFolderIsRememberedAndReported)
{
    auto menu = makeMenu();
    const auto before = menu->saveDirectory;
    juce::String reported;
    menu->onSaveDirectoryChanged = [&] (juce::String path) { reported = path; };
    // The state is read again on each call, so the lambda shows what is stored at that moment.
    const auto lastSaved = [this]
    { return store.getPerUserState()->getChildWithName (Identifiers::lastDirectorySavedID)["state"].toString(); };

    menu->chooseDirectory();
    ASSERT_EQ (services->choices.size(), 1u);
    EXPECT_EQ (services->choices[0].title, "Select a directory to save your patch...");
    EXPECT_TRUE (services->choices[0].folder);
    // An empty answer is a cancelled choice. The folder stays as it was and the callback is not
    // given a path.
    services->answerChoice ({});
    EXPECT_EQ (menu->saveDirectory, before);
    EXPECT_EQ (reported, "");

    const auto chosen = home.folder().getChildFile ("MyPresets");
    // A real answer has to reach three places: the menu's own folder, the per-user state and the
    // callback, the last two as a full path.
    menu->chooseDirectory();
    services->answerChoice (chosen);
    EXPECT_EQ (menu->saveDirectory, chosen);
    EXPECT_EQ (lastSaved(), chosen.getFullPathName());
    EXPECT_EQ (reported, chosen.getFullPathName());
}

TEST_F (SaveDialogue, ARemovedPresetRebuildsListsAndEmptiesFields)
{
    addUserAndFactoryPresets();
    auto menu = makeMenu();
    menu->notesBar.setText ("old notes", true);
    // The local tree keeps the node alive after its removal, so it can still be passed to
    // nodeRemoved. It must leave the library first, because the rebuilt lists are read from there
    // and Keys would otherwise remain.
    auto gone = library().getChild (1);
    library().removeChild (gone, nullptr);

    menu->nodeRemoved (gone);
    test::pumpMessages();
    EXPECT_EQ (menu->categoryList.getNumRows(), 2); // "NO TAG", "Pad"
    EXPECT_TRUE (menu->notesBar.isEmpty());
    EXPECT_EQ (menu->workingTree["notes"].toString(), "");
}

} // namespace

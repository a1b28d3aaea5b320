// The save dialogue's tag lists as the editor builds them, inside the browser
// frame: a frame built again over the GUI state that an earlier frame left
// behind restores every stored row, however many a list holds.
#include "../BrowserTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/frame/Lumetra_PatchBrowser.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kelvane::zbr;

namespace stored_selections
{
using Rows = std::vector<int>;
using Texts = std::vector<std::string>;

// The list box reports its selection in ascending row order, so the result is sorted whatever
// order the rows were stored or selected in.
Rows selectedRows (const SaveMenu_List& list)
{
    Rows rows;
    for (int i = 0; i < list.getNumSelectedRows(); ++i)
        rows.push_back (list.getSelectedRow (i));
    return rows;
}

// Each selected row number is used directly as a child index of listVT, which relies on the list
// box and the tree holding the rows in the same order. A row with no child would give an empty
// text rather than fail.
Texts selectedTags (const SaveMenu_List& list)
{
    Texts texts;
    for (const auto row : selectedRows (list))
        texts.push_back (list.listVT.getChild (row)[Identifiers::ListDataID].toString().toStdString());
    return texts;
}

// This is the array form in which the GUI state holds a list's rows. The order is kept, so a case
// can store rows unsorted.
juce::Array<juce::var> asVar (const Rows& rows)
{
    juce::Array<juce::var> values;
    for (const auto row : rows)
        values.add (row);
    return values;
}

// A property that is missing or is not an array gives an empty result, so a lost state shows up as
// a mismatch with the expected rows.
Rows asRows (const juce::var& stored)
{
    Rows rows;
    if (const auto* values = stored.getArray())
        for (const auto& value : *values)
            rows.push_back ((int) value);
    return rows;
}

/** Rows, after "NO TAG": collections Bass, Keys, Pads; categories Bass, Keys,
    Pad; types Classic, Hard, Layered, Warm; timbres Bell, Bright, Dark, Glassy. */
class StoredSelections : public ::testing::Test
{
protected:
    // The preset files are written in the body and the store is created after them, which is why
    // the store is a pointer. A plain member would be constructed before the body runs, while the
    // folder still lacked these presets.
    StoredSelections()
    {
        const auto write = [this] (const char* name, const char* collection, const char* category, const char* types,
                                   const char* timbres)
        {
            test::writePreset (pathOf (name), { { "name", name }, { "author", "Ann" }, { "collection", collection },
                                                { "category", category }, { "types", types }, { "timbres", timbres },
                                                { "notes", "" }, { "favourite", "0" }, { "instrument", "Lumetra FM" } });
        };
        // Glass is the preset the first test relies on. Its types are rows 1 and 3 and its timbres
        // rows 1, 2 and 4, so both selections have a gap. Bolt and Aria supply the tags in
        // between, such as Hard at row 2.
        write ("Glass", "Keys", "Keys", "Classic, Layered", "Bell, Bright, Glassy");
        write ("Bolt", "Bass", "Bass", "Hard", "Dark");
        write ("Aria", "Pads", "Pad", "Warm", "Bright");
        store = std::make_unique<test::LoadCounter> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    }

    juce::File pathOf (const char* name) const { return home.factory().getChildFile (juce::String (name) + ".xml"); }

    /** The preset the host's state names: current before any frame is built. */
    void makeCurrent (const char* name)
    {
        // The helper returns void because the ASSERT macros need that. The load has to succeed
        // before the same file is parsed again and its tree put in the store as the current
        // preset.
        const auto file = pathOf (name);
        ASSERT_TRUE (store->handlePatchLoad (file.getFullPathName()));
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        store->currentPatch = juce::ValueTree::fromXml (*xml);
    }

    // The properties are looked up in the store's guiState on each call. The store outlives every
    // frame, so this is where one frame's selections wait for the next.
    std::shared_ptr<juce::ValueTree> gui() { return getGUIProperties (store->guiState); }

    // Messages are pumped after the resize, so updates the frame has queued are delivered before a
    // test looks at its lists.
    std::unique_ptr<Lumetra_PatchBrowser> makeFrame()
    {
        auto frame = std::make_unique<Lumetra_PatchBrowser> (*store);
        frame->setSize (1200, 800);
        test::pumpMessages();
        return frame;
    }

    // Members are destroyed in reverse order: the store goes first, then the host whose treeState
    // it was given, then the folder with the presets.
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    std::unique_ptr<test::LoadCounter> store;
};

TEST_F (StoredSelections, AFrameBuiltAgainKeepsEveryTagOfTheCurrentPreset)
{
    // The store and its GUI state are shared by all three passes, while each frame is destroyed at
    // the end of its pass. The second and third frames therefore start from what the one before
    // left.
    makeCurrent ("Glass");

    // As an editor opened, closed and opened again by the host.
    for (const char* which : { "first", "second", "third" })
    {
        SCOPED_TRACE (which);
        auto frame = makeFrame();
        auto& dialogue = frame->saveMenu;

        EXPECT_EQ (selectedTags (dialogue.collectionList), Texts { "Keys" });
        EXPECT_EQ (selectedTags (dialogue.categoryList), Texts { "Keys" });
        EXPECT_EQ (selectedTags (dialogue.typeList), (Texts { "Classic", "Layered" }));
        EXPECT_EQ (selectedTags (dialogue.timbreList), (Texts { "Bell", "Bright", "Glassy" }));
        // The stored rows must match the selected tags: Classic is row 1 and Layered row 3, with
        // Hard between them.
        EXPECT_EQ (asRows ((*gui())[Identifiers::EditTypeListboxID]), (Rows { 1, 3 }));
        EXPECT_EQ (asRows ((*gui())[Identifiers::EditTimbreListboxID]), (Rows { 1, 2, 4 }));
        // The keys are numbered by position in the selection, not by row. Layered at row 3 becomes
        // types1, and types2 stays empty.
        EXPECT_EQ (dialogue.workingTree["types0"].toString(), "Classic");
        EXPECT_EQ (dialogue.workingTree["types1"].toString(), "Layered");
        EXPECT_EQ (dialogue.workingTree["types2"].toString(), "");
        EXPECT_EQ (dialogue.workingTree["timbres2"].toString(), "Glassy");
    }
}

TEST_F (StoredSelections, EachListGetsBackExactlyTheRowsStoredForIt)
{
    // No current preset: what the frame restores is the stored rows alone.
    struct Case
    {
        const char* name;
        Rows collection, category, types, timbres;        // stored
        Rows collectionAfter, categoryAfter;               // a list of one row keeps the last
        Texts typeTexts, timbreTexts;
    };
    // In the case with several rows for the one-row lists, categories stored as 3, 2, 1 end at row
    // 1: the last stored row wins, not the highest. Timbres stored as 3, 1 both survive and read
    // back as Bell, Dark.
    const Case cases[] = {
        { "OneEach", { 2 }, { 3 }, { 3 }, { 4 }, { 2 }, { 3 }, { "Layered" }, { "Glassy" } },
        { "TwoTypesTwoTimbres", { 1 }, { 1 }, { 1, 3 }, { 2, 4 }, { 1 }, { 1 }, { "Classic", "Layered" }, { "Bright", "Glassy" } },
        { "EveryTagOfBoth", { 3 }, { 2 }, { 1, 2, 3, 4 }, { 1, 2, 3, 4 }, { 3 }, { 2 },
          { "Classic", "Hard", "Layered", "Warm" }, { "Bell", "Bright", "Dark", "Glassy" } },
        { "SeveralRowsForTheOneRowLists", { 1, 3 }, { 3, 2, 1 }, { 2, 4 }, { 3, 1 }, { 3 }, { 1 },
          { "Hard", "Warm" }, { "Bell", "Dark" } },
        { "NoTagEverywhere", { 0 }, { 0 }, { 0 }, { 0 }, { 0 }, { 0 }, { "NO TAG" }, { "NO TAG" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const std::pair<const juce::Identifier&, const Rows&> stored[] {
            { Identifiers::EditCollectionListboxID, c.collection },
            { Identifiers::EditCategoryListboxID, c.category },
            { Identifiers::EditTypeListboxID, c.types },
            { Identifiers::EditTimbreListboxID, c.timbres },
        };
        // All four keys are overwritten in each case and before the frame is built, so no row from
        // the previous case can take part in the restore.
        for (const auto& [key, rows] : stored)
            gui()->setProperty (key, asVar (rows), nullptr);

        auto frame = makeFrame();
        auto& dialogue = frame->saveMenu;

        EXPECT_EQ (selectedRows (dialogue.collectionList), c.collectionAfter);
        EXPECT_EQ (selectedRows (dialogue.categoryList), c.categoryAfter);
        EXPECT_EQ (selectedTags (dialogue.typeList), c.typeTexts);
        EXPECT_EQ (selectedTags (dialogue.timbreList), c.timbreTexts);

        // The stored state of the tag lists is what it was, in the stored order's rows.
        Rows types = c.types, timbres = c.timbres;
        // The frame writes rows back in ascending order, so timbres stored as 3, 1 are expected as
        // 1, 3.
        std::sort (types.begin(), types.end());
        std::sort (timbres.begin(), timbres.end());
        EXPECT_EQ (asRows ((*gui())[Identifiers::EditTypeListboxID]), types);
        EXPECT_EQ (asRows ((*gui())[Identifiers::EditTimbreListboxID]), timbres);
        // For the one-row lists the state itself shrinks to the surviving row: collections stored
        // as 1, 3 are left as 3 alone.
        EXPECT_EQ (asRows ((*gui())[Identifiers::EditCollectionListboxID]), c.collectionAfter);
        EXPECT_EQ (asRows ((*gui())[Identifiers::EditCategoryListboxID]), c.categoryAfter);
    }
}
} // namespace stored_selections

// The rows of the collection column and the patch list: icon slots, the "more"
// button, the alpha mark, gathering presets with Command and Shift in the
// program-change mode, and which drag a row would start.
#include "presets/PresetTestSupport.h"

#include "browser/GUIProperties.h"
#include "browser/LookAndFeel.h"
#include "browser/library/PatchLibrary_Collection_ListRowComponent.h"
#include "browser/library/PatchLibrary_PatchList.h"
#include "browser/library/PatchLibrary_Patch_ListRowComponent.h"
#include "presets/Identifiers.h"
#include "presets/Lumetra_PatchManager.h"
#include "presets/Paths.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace kelvane::zbr;

namespace
{
// Builds real list boxes over a store that loads nothing, then drives their row components as a
// user would and reads the result back. The list's itemTree is the shared state: favourite, alpha
// and gathering flags are properties of its children, and the rows are expected to show and write
// them. The fixture creates the store, then the GUI tree from the store's slot, then the list that
// uses both. Tests that change the mode set it on the list and call updateContent before they look
// at the rows.
class NoLoads final : public Lumetra_PatchManager
{
public:
    using Lumetra_PatchManager::Lumetra_PatchManager;
    // The fixture's items name paths such as /presets/P3.xml for which it writes no files, so a
    // load request just records its path and reports success.
    bool handlePatchLoad (juce::String path) override
    {
        currentPatchPath = path;
        return true;
    }
};

// Ten items, P0 to P9, in one patch list. A test gets its own instance, so flags, anchor and mode
// do not carry over to the next.
class Rows : public ::testing::Test
{
protected:
    Rows()
    {
        store = std::make_unique<NoLoads> (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
        // The slot belongs to the store, so the store has to exist first.
        gui = getGUIProperties (store->guiState);
        list = std::make_unique<PatchLibrary_PatchList> (gui, *store, store->metadataLibrary.get(), alerts);
        list->setSize (400, 600);
        list->setVisible (true); // a hidden list box leaves its rows alone
        for (int i = 0; i < 10; ++i)
        {
            juce::ValueTree item (Identifiers::PatchLibraryListItemID);
            item.setProperty (Identifiers::ListDataID, "P" + juce::String (i), nullptr);
            item.setProperty (Identifiers::pathID, "/presets/P" + juce::String (i) + ".xml", nullptr);
            list->itemTree.appendChild (item, nullptr);
        }
        // The items were appended after the list was built; the list box has to count its rows
        // again before it can hand out components for them.
        list->updateContent();
    }

    // The list was given a reference to the store and a raw pointer to its metadata library, so it
    // goes while both are still alive.
    ~Rows() override { list = nullptr; }

    // JUCE returns null for a row without a component on screen. A gtest ASSERT cannot be used in
    // a function that returns a value, so this throws, which gtest reports as a failed test.
    PatchLibrary_Patch_ListRowComponent& row (int r)
    {
        auto* component = dynamic_cast<PatchLibrary_Patch_ListRowComponent*> (list->getComponentForRowNumber (r));
        if (component == nullptr)
            throw std::runtime_error ("no row component");
        return *component;
    }

    // Makes a single, undragged click at the component's origin, with the component as both target
    // and originator. Only the modifiers differ between calls.
    static juce::MouseEvent clickWith (juce::Component& on, juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, mods, juce::MouseInputSource::defaultPressure,
                 0.0f, 0.0f, 0.0f, 0.0f, &on, &on, now, {}, now, 1, false };
    }

    // Lists the flagged rows by index in tree order, for example "0,1,4". An item without the
    // property reads as false and is left out.
    juce::String gathered() const
    {
        juce::StringArray rows;
        for (int i = 0; i < list->itemTree.getNumChildren(); ++i)
            if ((bool) list->itemTree.getChild (i)[Identifiers::multidragID])
                rows.add (juce::String (i));
        return rows.joinIntoString (",");
    }

    // Members are destroyed in reverse order, so the preset home and the tree-state host outlive
    // the store built on them.
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    std::unique_ptr<NoLoads> store;
    std::shared_ptr<juce::ValueTree> gui;
    // Declared before the alert manager, which is given its address.
    juce::Component alertOwner;
    kelvane::SharedPointerHandle<kelvane::gui::AlertManager> alerts {
        std::make_shared<kelvane::gui::AlertManager> (&alertOwner)
    };
    std::unique_ptr<PatchLibrary_PatchList> list;
};

// With 400 pixels the slots end at 384. The "more" button's slot starts at 349 and the button at
// 353, 27 wide; the heart starts at 314 and the alpha mark at 279.
TEST_F (Rows, APatchRowOf400PixelsHasThree35PixelSlotsRightOfItsText)
{
    auto& r = row (0);
    ASSERT_EQ (r.getWidth(), 400);
    // 4 % margin (16 px), then "more", heart and alpha mark, each slot 35 px.
    const auto right = 400 - 16;
    const auto inset = 4; // a tenth of the slot
    EXPECT_EQ (r.menuButton.getX(), right - 35 + inset);
    EXPECT_EQ (r.menuButton.getWidth(), 35 - 2 * inset);
    // The heights are set to 0 and y is taken from the button itself, so this compares x and width
    // alone.
    EXPECT_EQ (r.favouriteButton.getBounds().withHeight (0), juce::Rectangle<int> (right - 70, r.favouriteButton.getY(), 35, 0));
    EXPECT_EQ (r.alphaMark.getX(), right - 105);
    EXPECT_EQ (r.alphaMark.getWidth(), 35);
    EXPECT_GT (r.favouriteButton.getHeight(), 0);
}

TEST_F (Rows, MoreButtonOnTheSelectedRowOnlyAndNeverInProgramChangeMode)
{
    list->selectRow (2);
    EXPECT_TRUE (row (2).menuButton.isVisible());
    EXPECT_FALSE (row (1).menuButton.isVisible());
    EXPECT_FALSE (row (3).menuButton.isVisible());

    // Moving the selection has to refresh two rows, the one that gains the button and the one that
    // loses it.
    list->selectRow (5);
    EXPECT_FALSE (row (2).menuButton.isVisible()) << "the old row lost its button";
    EXPECT_TRUE (row (5).menuButton.isVisible());

    list->programChangeMode = true;
    list->updateContent();
    // Row 5 is still selected here, so the mode wins over the selection.
    for (int r = 0; r < 10; ++r)
        EXPECT_FALSE (row (r).menuButton.isVisible()) << r;
    // Both start as false, so a true can only have come from the call that fills them.
    bool self = false, children = false;
    row (5).getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self) << "the row takes the mouse itself in this mode";
}

TEST_F (Rows, HeartFollowsTheItemAndAClickWritesIt)
{
    auto item = list->itemTree.getChild (3);
    // There is no updateContent before the check: the heart has to follow the item's property by
    // itself.
    item.setProperty (Identifiers::favID, "1", nullptr);
    EXPECT_TRUE (row (3).favouriteButton.getToggleState());

    // A click is posted; the heart flips the item when it runs.
    for (const bool expected : { false, true })
    {
        // The item starts as favourite, so the first click clears it and the second sets it again.
        // Without the pump the posted click would not have run yet.
        row (3).favouriteButton.triggerClick();
        test::pumpMessages();
        EXPECT_EQ ((bool) item[Identifiers::favID], expected);
        EXPECT_EQ (row (3).favouriteButton.getToggleState(), expected);
    }
    EXPECT_FALSE ((bool) list->itemTree.getChild (2)[Identifiers::favID]);
}

// What counts is that the property is there, not its value: "0" shows the mark although it would
// read as false.
TEST_F (Rows, AnyAlphaValueShowsTheMark)
{
    struct AlphaCase { const char* value; bool shown; };
    const AlphaCase cases[] = { { "", false }, { "0", true }, { "3", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        auto item = list->itemTree.getChild (4);
        // An empty string in the table stands for an item without the property, not for one with
        // empty text.
        if (*c.value == 0)
            item.removeProperty (Identifiers::alphaID, nullptr);
        else
            item.setProperty (Identifiers::alphaID, c.value, nullptr);
        // Checked twice: the change alone must update the mark, and a full refresh must not undo
        // it.
        EXPECT_EQ (row (4).alphaMark.isVisible(), c.shown);
        list->updateContent();
        EXPECT_EQ (row (4).alphaMark.isVisible(), c.shown);
    }
}

TEST_F (Rows, CommandAndShiftGatherPresets)
{
    list->programChangeMode = true;
    list->updateContent();
    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
    const auto command = juce::ModifierKeys (juce::ModifierKeys::commandModifier);

    // The steps run on one list, so each expected string builds on the step before it.
    struct Step { int row; juce::ModifierKeys mods; const char* gathered; };
    const Step steps[] = {
        { 4, shift, "0,1,2,3,4" },        // nothing gathered: from the top
        { 9, shift, "0,1,2,3,4,5,6,7,8,9" }, // from the anchor 4
        { 6, command, "0,1,2,3,4,5,7,8,9" }, // Command clears this row only
        { 6, command, "0,1,2,3,4,5,6,7,8,9" },
        { 2, {}, "0,1,2,3,4,5,6,7,8,9" },  // a plain click on a gathered row keeps the group
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.row);
        row (s.row).mouseDown (clickWith (row (s.row), s.mods));
        EXPECT_EQ (gathered(), s.gathered);
        // Every click moves the anchor, even the Command click that clears its row. That is why
        // the second step runs from 4 to 9, while rows 0 to 3 stay gathered from the first.
        EXPECT_EQ (list->multiDragAnchor, s.row);
    }

    list->setAllMultiDragFalse();
    row (7).mouseDown (clickWith (row (7), {}));
    EXPECT_EQ (gathered(), "7");
    // The anchor is 7 and the click lands above it, so a range also runs upwards: 2 to 7.
    row (2).mouseDown (clickWith (row (2), shift));
    EXPECT_EQ (gathered(), "2,3,4,5,6,7");
    row (8).mouseDown (clickWith (row (8), {}));
    EXPECT_EQ (gathered(), "8") << "a plain click on another row starts afresh";
}

TEST_F (Rows, TheDragARowStartsDependsOnTheGathering)
{
    list->programChangeMode = true;
    list->updateContent();
    // A null label means that the row must not start a drag.
    struct Case { std::vector<int> flagged; int dragged; const char* description; const char* label; };
    const Case cases[] = {
        { {}, 3, "ProgramChange", "P3" },
        { { 3 }, 3, "ProgramChange", "P3" },
        { { 1, 3, 5 }, 3, "ProgramChangeMulti", "P3 + 2 more" },
        { { 1, 3, 5 }, 4, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragged);
        // Flags stay on the items between cases, so they are cleared before the next set is
        // written.
        list->setAllMultiDragFalse();
        for (auto r : c.flagged)
            list->itemTree.getChild (r).setProperty (Identifiers::multidragID, true, nullptr);
        // The label counts the others: with 1, 3 and 5 gathered, dragging 3 gives "P3 + 2 more". A
        // group of one is an ordinary drag, and row 4, outside the group, starts none.
        const auto label = row (c.dragged).prepareDrag();
        if (c.label == nullptr)
        {
            EXPECT_FALSE (label.has_value());
            continue;
        }
        ASSERT_TRUE (label.has_value());
        EXPECT_EQ (*label, c.label);
        EXPECT_EQ (row (c.dragged).dragDescription, c.description);
    }
}

TEST_F (Rows, ALongNameStopsWhereTheRowsIconsBegin)
{
    kelvane::zbr::LookAndFeel lf;
    // The list belongs to the fixture and outlives this local, so the pointer is set back to null
    // at the end.
    list->lookAndFeel = &lf;
    list->itemTree.getChild (0).setProperty (Identifiers::ListDataID,
                                             "A Very Long Preset Name That Runs Far Past Every Icon Of Its Row", nullptr);

    struct Case
    {
        int width;
        bool alpha;
    };
    for (const auto c : { Case { 400, false }, Case { 400, true }, Case { 250, false }, Case { 200, true }, Case { 900, false } })
    {
        SCOPED_TRACE (juce::String (c.width) + (c.alpha ? " with alpha" : ""));
        auto item = list->itemTree.getChild (0);
        if (c.alpha)
            item.setProperty (Identifiers::alphaID, 3, nullptr);
        else
            item.removeProperty (Identifiers::alphaID, nullptr);
        list->setSize (c.width, 600);
        list->updateContent();

        // Where the row component put its icons: the alpha mark when it shows, else the heart.
        auto& component = row (0);
        ASSERT_EQ (component.alphaMark.isVisible(), c.alpha);
        // Without the mark the name may run on into its slot: at 400 pixels the limit is 314
        // instead of 279.
        const auto iconsLeft = c.alpha ? component.alphaMark.getX() : component.favouriteButton.getX();

        const auto height = list->getRowHeight();
        juce::Image image (juce::Image::RGB, c.width, height, true);
        {
            juce::Graphics g (image);
            // Paints the list's own part of the row, without the child component, so the icons
            // cannot add white pixels of their own.
            list->paintListBoxItem (0, g, c.width, height, false);
        }

        // The text is the only white there is; the row's fill stays grey.
        int textLeft = 0, textRight = 0;
        for (int x = 0; x < c.width; ++x)
            for (int y = 0; y < height; ++y)
                if (image.getPixelAt (x, y).getBrightness() > 0.9f)
                    ++(x < iconsLeft ? textLeft : textRight);
        // Guards the next check, which a row without any text would pass as well.
        EXPECT_GT (textLeft, 50) << "the name is drawn";
        EXPECT_EQ (textRight, 0) << "text under the icons, which begin at " << iconsLeft;
    }
    list->lookAndFeel = nullptr;
}

TEST_F (Rows, GatheredRowsCarryAWhiteOutlineInProgramChangeMode)
{
    list->programChangeMode = true;
    list->updateContent();
    list->itemTree.getChild (1).setProperty (Identifiers::multidragID, true, nullptr);

    // Renders the row component off screen and reads one pixel at half its height. Row 2, which is
    // not gathered, serves as the comparison.
    const auto corner = [this] (int r)
    {
        auto& component = row (r);
        const auto image = component.createComponentSnapshot (component.getLocalBounds(), false);
        // Middle of the outline's left edge: 3 px in, one of its 2 px.
        return image.getPixelAt (3, image.getHeight() / 2);
    };
    EXPECT_EQ (corner (1), juce::Colours::white);
    EXPECT_NE (corner (2), juce::Colours::white);
}

// The column puts a row of its own ahead of the data: two names are set, yet "Bass" is row 1 and
// "Pads" row 2. Row 0 keeps its button hidden even when it is the selected one.
TEST (CollectionRow, MoreButtonOnTheSelectedCollectionButNeverOnAll)
{
    test::ScopedPresetHome home;
    test::TreeStateHost host;
    NoLoads store (host.treeState, Paths::getBrowserPropertiesFile(), home.factory());
    auto gui = getGUIProperties (store.guiState);
    juce::Component alertOwner;
    PatchLibrary_List column (Identifiers::CollectionVT_ID, gui, Identifiers::CollectionListboxID, store, store.metadataLibrary.get(),
                              kelvane::SharedPointerHandle<kelvane::gui::AlertManager> (
                                  std::make_shared<kelvane::gui::AlertManager> (&alertOwner)));
    column.setSize (300, 400);
    column.setDataList ({ "Bass", "Pads" });

    const auto moreShown = [&column] (int r)
    {
        auto* component = dynamic_cast<PatchLibrary_Collection_ListRowComponent*> (column.getComponentForRowNumber (r));
        if (component == nullptr)
            throw std::runtime_error ("no row component");
        return component->menuButton.isVisible();
    };

    struct Case { int selected; bool all, bass, pads; };
    for (const auto& c : { Case { 0, false, false, false }, Case { 1, false, true, false }, Case { 2, false, false, true } })
    {
        SCOPED_TRACE (c.selected);
        column.selectRow (c.selected);
        EXPECT_EQ (moreShown (0), c.all);
        EXPECT_EQ (moreShown (1), c.bass);
        EXPECT_EQ (moreShown (2), c.pads);
    }
}
} // namespace

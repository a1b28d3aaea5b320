/*
 * Checks the two text buttons: how a label is split, capitalised and placed, how clicks change the
 * object's value, and how that value selects colours, image half or item. Text is measured by the
 * recording graphics, so a test can choose a width and know the layout exactly. The single button
 * switches between 0 and its target value, while the multi button uses the value as an index into
 * a list of items. As with other views, state is set first and the drawing is read afterwards.
 */
#include "ControlViewFixture.h"
#include "objects/control/SimpleTextControls.h"
#include "views/MultiTextButtonUI.h"
#include "views/TextButtonUI.h"

#include <gtest/gtest.h>

namespace
{
using TextButton = test::ControlView<SimpleTextButtonUI, TextButtonUI>;
using MultiText = test::ControlView<SimpleMultiTextButtonUI, MultiTextButtonUI>;

TEST (TextButtonUI, GetUIWritesItsDefaults)
{
    TextButton b ("textbuttonui", 60, 20, "");
    EXPECT_EQ (b.object->getAttribute ("font_name"), "Menlo");
    EXPECT_EQ (b.object->getAttribute ("font_colour_selected"), "C71585");
    EXPECT_EQ (b.object->getAttribute ("label_back_inset"), "0.1");
    EXPECT_EQ (b.object->getAttribute ("text-separation"), "0");
    EXPECT_EQ (b.object->getAttribute ("toggle"), "1");
    // The view keeps the inset as a whole number, so the attribute's 0.1 becomes 0 here.
    EXPECT_EQ (b.view->labelBackInset, 0);
    EXPECT_EQ (b.view->labelFont.name, "Menlo");
    EXPECT_EQ (b.view->labelFont.size, 11);
}

//==============================================================================
struct LayoutCase
{
    const char* name;
    const char* attributes;
    double textWidth; // every text measures this wide and 12 high on the fake
    // In drawing order, top line first. Text that is too wide splits at a space, or else after the
    // larger half of its characters with a hyphen: seven letters give four and three.
    std::vector<std::string> lines;
    // Lower left corner of each line. Across, (40 - 35) / 2 = 2.5, but never below 0. One line
    // sits at (30 - 12) / 2 = 9; two meet at the middle, 15 and 15 - 12 = 3. A separation of 4
    // moves them 2 apart each way, to 17 and 1.
    std::vector<std::vector<double>> positions;
};

void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.name; }

class TextButtonLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P (TextButtonLayout, LaysOutTheLabel)
{
    TextButton b ("textbuttonui", 40, 30, GetParam().attributes);
    // The size must be set before named draws, because the layout decides on wrapping from the
    // measured width.
    b.g.stringSize = { GetParam().textWidth, 12.0 };
    const auto strings = b.named ("drawString");

    std::vector<std::string> lines;
    std::vector<std::vector<double>> positions;

    for (const auto& s : strings)
    {
        lines.push_back (s.text);
        positions.push_back ({ s.numbers[0], s.numbers[1] });
    }

    // Comparing whole lists also catches a missing or an extra line.
    EXPECT_EQ (lines, GetParam().lines);
    EXPECT_EQ (positions, GetParam().positions);
}

// View 40 x 30; the text wraps when wider than 40 - 2 x 4 = 32.
INSTANTIATE_TEST_SUITE_P (Table, TextButtonLayout, ::testing::Values (
    LayoutCase { "PathShowsItsTwoWordBaseNameOnTwoLines", "text=\"presets/warm pad.txt\"", 35.0,
                 { "WARM", "PAD" }, { { 2.5, 15.0 }, { 2.5, 3.0 } } },
    LayoutCase { "NarrowLabelIsOneCentredLine", "text=\"on\"", 20.0, { "ON" }, { { 10.0, 9.0 } } },
    LayoutCase { "LowerCaseKeptWithoutAllCaps", "text=\"on\", text_allcaps=\"0\"", 20.0, { "on" }, { { 10.0, 9.0 } } },
    LayoutCase { "LongWordIsHyphenatedAfterItsFirstHalf", "text=\"envelop\"", 35.0,
                 { "ENVE-", "LOP" }, { { 2.5, 15.0 }, { 2.5, 3.0 } } },
    LayoutCase { "SeparationMovesTheLinesApart", "text=\"a b\", text-separation=\"4\"", 35.0,
                 { "A", "B" }, { { 2.5, 17.0 }, { 2.5, 1.0 } } },
    LayoutCase { "WiderThanTheViewStartsAtTheLeft", "text=\"x\"", 30.0, { "X" }, { { 5.0, 9.0 } } },
    LayoutCase { "LeadingSpaceGivesAnEmptyFirstLine", "text=\" lead\"", 50.0,
                 { "", "LEAD" }, { { 0.0, 15.0 }, { 0.0, 3.0 } } },
    // Capitals for the letters that have them; other scripts stay as typed.
    LayoutCase { "CapitalsLeaveOtherScriptsAsTyped", "text=\"snow \xe2\x98\x83\xe6\x97\xa5\xe6\x9c\xac\"", 20.0,
                 { "SNOW \xe2\x98\x83\xe6\x97\xa5\xe6\x9c\xac" }, { { 10.0, 9.0 } } },
    // Five characters (15 bytes): the first three, a hyphen, the other two.
    LayoutCase { "LongJapaneseWordIsHyphenatedBetweenCharacters",
                 "text=\"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xa7\xe3\x81\x99\"", 35.0,
                 { "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-", "\xe3\x81\xa7\xe3\x81\x99" },
                 { { 2.5, 15.0 }, { 2.5, 3.0 } } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (TextButtonUI, TargetValueFiveAlternatesWithZero)
{
    TextButton b ("textbuttonui", 60, 20, "target-value=\"5\"");
    for (float expected : { 5.0f, 0.0f, 5.0f })
    {
        b.view->onMouseDown ({ 5, 5 }, 1);
        // The press alone must leave the value of the previous round, which is the other one of
        // the pair 0 and 5.
        EXPECT_FLOAT_EQ (b.object->getValue(), expected == 5.0f ? 0.0f : 5.0f); // acts on release
        b.view->onMouseUp ({ 5, 5 });
        EXPECT_FLOAT_EQ (b.object->getValue(), expected);
    }
}

TEST (TextButtonUI, ItsClickIsAHostGestureWithTheNewValue)
{
    TextButton b ("textbuttonui", 60, 20, "parameter=\"gain\", mouse_down=\"1\"");
    test::HostParameter host (b);
    // Binding can change the button's value, so it is set to 0 first; the click then has to give
    // 1.
    b.send (0.0f);
    // Forgets the values sent while setting up, so the last one logged can only come from the
    // click.
    host.log.values.clear();
    b.view->onMouseDown ({ 5, 5 }, 1);
    // With mouse_down set the value changes on the press, before the release that ends the
    // gesture.
    EXPECT_FLOAT_EQ (b.object->getValue(), 1.0f);
    b.view->onMouseUp ({ 5, 5 });
    EXPECT_EQ (host.log.gestures, (std::vector<bool> { true, false }));
    ASSERT_FALSE (host.log.values.empty());
    EXPECT_FLOAT_EQ (host.log.values.back(), 1.0f);
}

TEST (TextButtonUI, TheValueSelectsColoursAndImageHalf)
{
    TextButton b ("textbuttonui", 60, 20, "font_colour=\"00ff00\", font_colour_selected=\"ff0000\"");
    // Two halves in 41 pixels: the odd pixel is dropped, so each is 20 high.
    b.view->bitmap = std::make_unique<CBitmap> ("pair.png", CPoint { 60.0, 41.0 });

    b.draw();
    // The last colour set is the one the label is drawn in; the fourth number is the alpha, which
    // is full.
    EXPECT_EQ (b.g.callsNamed ("setFontColor").back().numbers, (std::vector<double> { 0, 255, 0, 255 }));
    // At 0 the source starts at 20; at 1, below, it starts at 0. The value is not used as a
    // multiple of the height.
    EXPECT_EQ (test::rectOf (b.g.callsNamed ("drawBitmap")[0], 4), (std::vector<double> { 0, 20, 60, 20 }));

    b.send (1.0f);
    b.draw();
    EXPECT_EQ (b.g.callsNamed ("setFontColor").back().numbers, (std::vector<double> { 255, 0, 0, 255 }));
    EXPECT_EQ (test::rectOf (b.g.callsNamed ("drawBitmap")[0], 4), (std::vector<double> { 0, 0, 60, 20 }));
}

TEST (TextButtonUI, LabelBackIsInsetWithASmallerRadius)
{
    TextButton b ("textbuttonui", 60, 20, "label_back=\"1\", label_back_inset=\"2\", round_rect=\"5\", draw_frame=\"0\"");
    const auto rects = b.named ("drawRoundRect");
    ASSERT_EQ (rects.size(), 2u); // body, label back
    // The inset comes off both sides: 60 - 4 = 56 and 20 - 4 = 16. The fifth number is the radius,
    // 4 against the body's 5.
    EXPECT_EQ (rects[1].numbers, (std::vector<double> { 2, 2, 56, 16, 4, kDrawFilled }));
}

//==============================================================================
TEST (MultiTextButtonUI, GetUIWritesItsDefaults)
{
    MultiText b ("multitextbuttonui", 60, 20, "");
    EXPECT_EQ (b.object->getAttribute ("font_name"), "Menlo");
    EXPECT_EQ (b.object->getAttribute ("toggle"), "1");
    EXPECT_EQ (b.view->items, (std::vector<std::string> { "text1", "text2", "text3" }));
}

TEST (MultiTextButtonUI, ThreeItemsStepRoundOnThreeClicks)
{
    MultiText b ("multitextbuttonui", 60, 20, "text=\"a,b,c\"");
    // The value is the index of the item. A click adds 1, and after the last item it returns to 0.
    for (float expected : { 1.0f, 2.0f, 0.0f })
    {
        b.view->onMouseDown ({ 5, 5 }, 1);
        b.view->onMouseUp ({ 5, 5 });
        EXPECT_FLOAT_EQ (b.object->getValue(), expected);
        const auto strings = b.named ("drawString");
        ASSERT_EQ (strings.size(), 1u);
        // Picks the expected letter by the same index, so value and label are checked to move
        // together.
        EXPECT_EQ (strings[0].text, std::string (1, "abc"[(int) expected]));
    }
}

TEST (MultiTextButtonUI, AValueBeyondTheItemsDrawsItemZero)
{
    MultiText b ("multitextbuttonui", 60, 20, "text=\"a,b,c\"");
    // Set directly, because clicks wrap round and could not reach 7.
    b.object->setAttribute ("value", "7");
    const auto strings = b.named ("drawString");
    ASSERT_EQ (strings.size(), 1u);
    EXPECT_EQ (strings[0].text, "a");
    // The label is centred in 60 x 20 with a text measured 10 x 12: (60 - 10) / 2 = 25 and (20 -
    // 12) / 2 = 4.
    EXPECT_EQ (strings[0].numbers, (std::vector<double> { 25, 4, 0 }));
}

TEST (MultiTextButtonUI, NoItemsDrawNoLabel)
{
    MultiText b ("multitextbuttonui", 60, 20, "");
    b.object->setAttribute ("text", "");
    // The view takes its list of items from the attribute on a refresh, so this has to come before
    // the checks.
    b.view->refreshAttributes();
    EXPECT_TRUE (b.view->items.empty());
    // With an empty list there is no item 0 to fall back on, so the label is left out altogether.
    EXPECT_TRUE (b.named ("drawString").empty());
}
} // namespace

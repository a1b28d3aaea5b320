/*
 * Drives the switch, label, number box and option menu views and checks either the value left in
 * the object or the drawing calls the view made. The attribute text given to a fixture configures
 * the object; a test then clicks, drags, scrolls or sets attributes and reads the outcome. named()
 * reports the calls of a fresh paint, so earlier paints do not add to its counts, while
 * g.callsNamed() reads what has been recorded so far. Drawn rectangles count y upwards from the
 * bottom edge, whereas the switch's mouse points count it downwards from the top.
 */
#include "ControlViewFixture.h"
#include "objects/control/SimpleControls.h"
#include "objects/control/SimpleTextControls.h"
#include "views/LabelUI.h"
#include "views/NumberBoxUI.h"
#include "views/OptionMenuUI.h"
#include "views/SwitchUI.h"
#include "views/juceOptionMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
using Switch = test::ControlView<SimpleSwitchUI, SwitchUI>;
using Label = test::ControlView<SimpleLabel, LabelUI>;
using NumberBox = test::ControlView<SimpleNumberBox, NumberBoxUI>;
using OptionMenu = test::ControlView<SimpleOptionMenu, OptionMenuUI>;

// Attributes are held as text, so the number is parsed back. atof yields 0 for text that does not
// start with a number, so unreadable text looks the same as a real zero.
float numberOf (SimpleObject& o, const char* key = "number") { return (float) std::atof (o.getAttribute (key).c_str()); }

//==============================================================================
struct SwitchClick
{
    // Becomes the suffix of the test's name through the lambda at the end of the table, so it must
    // be unique there and hold only characters that gtest accepts in names.
    const char* name;
    double width, height;
    // Press and release lie in opposite halves in each row, so a view that went by the press would
    // give the other value.
    CPoint down, up;
    float expected;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the struct.
// Without it a failing case would be reported as a dump of raw bytes.
void PrintTo (const SwitchClick& c, std::ostream* os) { *os << c.name; }

class SwitchClicks : public ::testing::TestWithParam<SwitchClick> {};

TEST_P (SwitchClicks, PicksThePositionUnderTheMouse)
{
    const auto& c = GetParam();
    Switch s ("switchui", c.width, c.height, "value=\"0\"");
    s.view->onMouseDown (c.down, 1);
    s.view->onMouseUp (c.up);
    EXPECT_FLOAT_EQ (s.object->getValue(), c.expected);
}

// The longer side sets the axis. On 20 x 40 a release at y 35 is in the lower slot of 20, giving
// 0, and y 5 gives 1; on 40 x 20 a release at x 35 is in the second slot, giving 1.
INSTANTIATE_TEST_SUITE_P (Table, SwitchClicks, ::testing::Values (
    SwitchClick { "VerticalLowerHalfIsZero", 20, 40, { 10, 15 }, { 10, 35 }, 0.0f },
    SwitchClick { "VerticalUpperHalfIsOne", 20, 40, { 10, 25 }, { 10, 5 }, 1.0f },
    SwitchClick { "HorizontalUsesTheReleasePoint", 40, 20, { 5, 10 }, { 35, 10 }, 1.0f },
    SwitchClick { "HorizontalReleaseOnTheLeftIsZero", 40, 20, { 35, 10 }, { 5, 10 }, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SwitchUI, BlockFillsTheSlotOfTheValueInTheForeColour)
{
    Switch s ("switchui", 20, 40, "value=\"1\", colour_fore=\"ff0000\", draw_background=\"0\"");
    const auto rects = s.named ("drawRect");
    ASSERT_EQ (rects.size(), 1u);
    // Two positions share the height of 40, so slot 1 covers y 20 to 40, the upper half.
    EXPECT_EQ (test::rectOf (rects[0]), (std::vector<double> { 0, 20, 20, 20 }));
    EXPECT_EQ (s.g.callsNamed ("setFillColor").back().numbers, (std::vector<double> { 255, 0, 0, 255 }));
}

// One lever drawing: how the cap, its colour and the stem must come out for a set of attributes on
// a 20 x 40 switch.
struct LeverCase
{
    const char* name;
    const char* attributes;
    std::vector<double> cap;  // x, y, width, height
    std::vector<double> capColour;
    std::vector<double> stem; // empty: no stem
    double radius;
};

void PrintTo (const LeverCase& c, std::ostream* os) { *os << c.name; }

class SwitchLever : public ::testing::TestWithParam<LeverCase> {};

TEST_P (SwitchLever, DrawsCapAndStem)
{
    const auto& c = GetParam();
    // With the background off the cap is the one drawRect left, and its colour is the first fill
    // colour set. The row's attributes are appended to this shared text, so it has to end in a
    // comma.
    Switch s ("switchui", 20, 40, std::string ("draw_value=\"2\", draw_background=\"0\", ") + c.attributes);
    // The paint has to run before the callsNamed() reads below, which look at what it recorded.
    const auto calls = s.draw();
    const auto rects = s.g.callsNamed ("drawRect");
    ASSERT_EQ (rects.size(), 1u);
    EXPECT_EQ (test::roundedRectOf (rects[0]), c.cap);
    EXPECT_EQ (s.g.callsNamed ("setFillColor").front().numbers, c.capColour);

    const auto stems = s.g.callsNamed ("drawRoundRect");

    // The stem bridges the gap between the cap and the middle. A cap at y 32 leaves room for a
    // stem from 22 to 32, but a cap from 16 to 24 already lies over the middle at 20, so no stem
    // may be drawn.
    if (c.stem.empty())
    {
        EXPECT_TRUE (stems.empty());
    }
    else
    {
        ASSERT_EQ (stems.size(), 1u);
        EXPECT_EQ (test::roundedRectOf (stems[0]), c.stem);
        // The radius follows the four numbers of the rectangle. It arrives as a whole number: a
        // roundness of 3.7 gives 3.
        EXPECT_EQ (stems[0].numbers[4], c.radius);
    }

    // One gradient is expected whether or not there is a stem.
    EXPECT_EQ (s.g.callsNamed ("drawGradientInGraphicsPath").size(), 1u);
}

// 20 x 40: handle width 16 at x 2, cap 8 high, middle 20, drift 4.
INSTANTIATE_TEST_SUITE_P (Table, SwitchLever, ::testing::Values (
    LeverCase { "DownIsDarkCapAtTheBottomAndLightStemSquare", "value=\"0\"",
                { 2, 0, 16, 8 }, { 255, 204, 204, 255 }, { 2, 8, 16, 10 }, 0 },
    LeverCase { "RoundnessRoundsTheStem", "value=\"0\", handle_roundness=\"3.7\"",
                { 2, 0, 16, 8 }, { 255, 204, 204, 255 }, { 2, 8, 16, 10 }, 3 },
    LeverCase { "UpIsLightCapAtTheTravelWithoutRoomForAStem", "value=\"1\"",
                { 2, 16, 16, 8 }, { 85, 0, 0, 255 }, {}, 0 },
    LeverCase { "UpWithAShortHandleHasADarkStemDownToTheRoot", "value=\"1\", handle_height=\"0.2\"",
                { 2, 32, 16, 8 }, { 85, 0, 0, 255 }, { 2, 22, 16, 10 }, 0 },
    LeverCase { "OnePositionRestsAtTheBottom", "value=\"0\", positions=\"1\"",
                { 2, 0, 16, 8 }, { 255, 204, 204, 255 }, { 2, 8, 16, 10 }, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// A single position leaves no steps to divide the travel by. The click must still give 0, and the
// block fills the whole 20 x 40 view as its only slot.
TEST (SwitchUI, OnePositionNeverDividesByZero)
{
    Switch s ("switchui", 20, 40, "positions=\"1\", value=\"0\"");
    s.view->onMouseDown ({ 10, 35 }, 1);
    s.view->onMouseUp ({ 10, 35 });
    EXPECT_FLOAT_EQ (s.object->getValue(), 0.0f);
    // Background and frame are left at their defaults here, so the block is looked up as the last
    // rectangle and not by count.
    const auto rects = s.named ("drawRect");
    EXPECT_EQ (test::rectOf (rects.back()), (std::vector<double> { 0, 0, 20, 40 }));
}

TEST (SwitchUI, ValuePicksItsImageFrame)
{
    // A strip of three 40-high frames; an index beyond the strip keeps to its last frame.
    const std::pair<const char*, double> cases[] = { { "0", 0.0 }, { "1", 40.0 }, { "2", 80.0 }, { "7", 80.0 } };

    for (const auto& [value, top] : cases)
    {
        Switch s ("switchui", 20, 40, std::string ("positions=\"3\", value=\"") + value + "\"");
        // Three positions split the height of 120 into frames of 40, so value 2 starts at 80.
        // Value 7 would start at 280, outside the strip, and is held at 80.
        s.view->bitmap = std::make_unique<CBitmap> ("strip.png", CPoint { 20, 120 });
        const auto images = s.named ("drawBitmap");
        ASSERT_EQ (images.size(), 1u) << value;
        // destination, then source
        EXPECT_EQ (test::rectOf (images[0], 4), (std::vector<double> { 0, top, 20, 40 })) << value;
    }
}

//==============================================================================
TEST (LabelUI, WidensToAWiderTextAndRewritesItsSize)
{
    Label l ("label", 60, 20, "text=\"wide\"");
    // The measured text size is set by hand, so the expected widths do not depend on an installed
    // font.
    l.g.stringSize = { 70.0, 12.0 };
    l.view->refreshAttributes();
    // The text's 70 plus 8 of margin exceeds the 60 the label started with. The height stays at
    // 20.
    EXPECT_EQ (l.view->getHost()->getWidth(), 78);
    EXPECT_EQ (l.view->getHost()->getHeight(), 20);
    // The new width must also reach the object's attribute, or the object and its host would
    // disagree about the size.
    EXPECT_FLOAT_EQ (numberOf (*l.object, "size_width"), 78.0f);
}

TEST (LabelUI, EmptyTextNeverResizesAndDrawsNothingVisible)
{
    Label l ("label", 60, 20, "");
    l.object->setAttribute ("text", "");
    // A text width of zero must leave the host at 60 and not shrink it to the margins.
    l.g.stringSize = { 0.0, 12.0 };
    l.view->refreshAttributes();
    EXPECT_EQ (l.view->getHost()->getWidth(), 60);
    const auto strings = l.named ("drawString");
    ASSERT_EQ (strings.size(), 1u);
    EXPECT_EQ (strings[0].text, "");
}

TEST (LabelUI, ArialNeverSetsTheFont)
{
    Label l ("label", 60, 20, "font_name=\"Arial\"");
    // Drops the calls made while the fixture was set up, so that only those of the refresh below
    // are counted.
    l.g.clear();
    l.view->refreshAttributes();
    EXPECT_TRUE (l.g.callsNamed ("setFont").empty());
    EXPECT_TRUE (l.g.callsNamed ("setFontColor").empty());
}

// A changed colour alone is not passed on by a refresh. It goes out together with the next change
// of font name, and then in its latest value, 445566, not the one the label was built with.
TEST (LabelUI, ForeColourReachesTheSurfaceOnlyWithANewFontName)
{
    Label l ("label", 60, 20, "colour_fore=\"112233\"");
    l.g.clear();
    l.object->setAttribute ("colour_fore", "445566");
    l.view->refreshAttributes();
    EXPECT_TRUE (l.g.callsNamed ("setFontColor").empty());

    l.object->setAttribute ("font_name", "Courier");
    l.view->refreshAttributes();
    const auto colours = l.g.callsNamed ("setFontColor");
    ASSERT_EQ (colours.size(), 1u);
    EXPECT_EQ (colours[0].numbers, (std::vector<double> { 0x44, 0x55, 0x66, 255 }));
    EXPECT_EQ (l.g.callsNamed ("setFont").at (0).text, "Courier");
}

TEST (LabelUI, DrawsTheTextAtItsInsets)
{
    Label l ("label", 60, 20, "text=\"hello\", text_inset_x=\"6\", text_inset_y=\"3\"");
    const auto strings = l.named ("drawString");
    ASSERT_EQ (strings.size(), 1u);
    EXPECT_EQ (strings[0].text, "hello");
    EXPECT_EQ (strings[0].numbers[0], 6.0);
    EXPECT_EQ (strings[0].numbers[1], 3.0);
}

//==============================================================================
struct DragCase
{
    const char* name;
    const char* attributes;
    CPoint down;
    // Added to y for the drag and the release: positive raises the number, negative lowers it. The
    // end point may lie outside the box, as 5 + 50 does in one that is 20 high.
    double up;
    float expected;
};

void PrintTo (const DragCase& c, std::ostream* os) { *os << c.name; }

class NumberBoxDrag : public ::testing::TestWithParam<DragCase> {};

TEST_P (NumberBoxDrag, ChangesTheNumber)
{
    const auto& c = GetParam();
    NumberBox n ("numberbox", 61, 20, c.attributes);
    n.view->onMouseDown (c.down, 1);
    n.view->onMouseDragged ({ c.down.x, c.down.y + c.up });
    n.view->onMouseUp ({ c.down.x, c.down.y + c.up });
    // Compared with a tolerance because the number has passed through float arithmetic and text.
    EXPECT_NEAR (numberOf (*n.object), c.expected, 1e-5);
}

// The box is 61 wide, so x 20 and x 40 fall on either side of its middle. On the left 50 units
// give 0.5, or 0.01 each; on the right they give 0.005, a hundredth of that. In integer mode 12
// units at 0.2 make 2.4, which is cut to 2, even though the press is on the right.
INSTANTIATE_TEST_SUITE_P (Table, NumberBoxDrag, ::testing::Values (
    DragCase { "LeftHalfIsCoarse", "number=\"0\"", { 20, 5 }, 50, 0.5f },
    DragCase { "RightHalfIsFine", "number=\"0\"", { 40, 5 }, 50, 0.005f },
    DragCase { "DownLowers", "number=\"1\"", { 20, 15 }, -10, 0.9f },
    DragCase { "IntegerStepsBySensitivityThenTruncates", "number=\"0\", integer=\"1\", sensitivity=\"0.2\"", { 40, 5 }, 12, 2.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct FormatCase
{
    float value;
    bool integer;
    const char* text;
};

TEST (NumberBoxUI, FormatsItsValue)
{
    // Integer text is cut towards zero and not rounded: -2.7 gives -2, where rounding or flooring
    // would give -3. Other values carry six decimals.
    for (const auto& c : { FormatCase { 45.0f, false, "45.000000" }, FormatCase { 45.0f, true, "45" },
                           FormatCase { -2.7f, true, "-2" }, FormatCase { 0.5f, false, "0.500000" } })
        EXPECT_EQ (NumberBoxUI::formatValue (c.value, c.integer), c.text) << c.value;
}

TEST (NumberBoxUI, DrawsTheNumberCentredOnlyInIntegerMode)
{
    NumberBox n ("numberbox", 61, 20, "number=\"45\", integer=\"1\", text_centre=\"1\"");
    n.g.size = { 61, 20 };
    auto s = n.named ("drawString");
    ASSERT_EQ (s.size(), 1u);
    EXPECT_EQ (s[0].text, "45");
    // 25.5 and 4 are the equal margins around a 10 x 12 text in a 61 x 20 box.
    EXPECT_EQ ((std::vector<double> { s[0].numbers[0], s[0].numbers[1] }), (std::vector<double> { 25.5, 4 }));

    // text_centre stays on; switching integer off is enough to send the text back to the fixed
    // offset of 4, 2.
    n.object->setAttribute ("integer", "0");
    n.view->refreshAttributes();
    s = n.named ("drawString");
    EXPECT_EQ (s[0].text, "45.000000");
    EXPECT_EQ ((std::vector<double> { s[0].numbers[0], s[0].numbers[1] }), (std::vector<double> { 4, 2 }));
}

TEST (NumberBoxUI, WheelOnlyWhenScrollable)
{
    NumberBox still ("numberbox", 61, 20, "number=\"1\"");
    EXPECT_EQ (still.object->getAttribute ("scrollable"), "0");
    EXPECT_FALSE (still.view->onScrollWheel ({ 0, 10 }));
    EXPECT_FLOAT_EQ (numberOf (*still.object), 1.0f);

    NumberBox wheel ("numberbox", 61, 20, "number=\"1\", scrollable=\"1\"");
    EXPECT_TRUE (wheel.view->onScrollWheel ({ 0, 10 }));
    // A positive wheel distance lowers the number: 10 units take off 0.05, half of what a coarse
    // drag over the same distance would change.
    EXPECT_NEAR (numberOf (*wheel.object), 0.95f, 1e-5);
}

TEST (NumberBoxUI, RedDotOnlyWhenBound)
{
    NumberBox loose ("numberbox", 61, 20, "");
    EXPECT_TRUE (loose.named ("drawEllipse").empty());

    NumberBox bound ("numberbox", 61, 20, "parameter=\"gain\"");
    const auto dots = bound.named ("drawEllipse");
    ASSERT_EQ (dots.size(), 1u);
    // The dot ends at x 60 and y 19, one unit inside the right and top edges of the 61 x 20 box.
    EXPECT_EQ (test::rectOf (dots[0]), (std::vector<double> { 57, 16, 3, 3 }));
}

// While an entry is pending, a second double click must not start another. It begins a drag
// instead, and 10 units on the coarse left half raise 1 to 1.1. The pending mark lasts until the
// callback runs.
TEST (NumberBoxUI, DoubleClickMarksATextEntryThatTheCallbackClears)
{
    NumberBox n ("numberbox", 61, 20, "number=\"1\"");
    n.view->onMouseDown ({ 20, 5 }, 2);
    EXPECT_TRUE (n.view->textEntryPending);
    n.view->onMouseDown ({ 20, 5 }, 2); // acts as a single click now
    n.view->onMouseDragged ({ 20, 15 });
    n.view->onMouseUp ({ 20, 15 });
    EXPECT_NEAR (numberOf (*n.object), 1.1f, 1e-5);

    n.view->textFieldCallback ("7");
    EXPECT_FALSE (n.view->textEntryPending);
}

// The view is not tied to one object class: a SimpleNumber must get a NumberBoxUI that formats in
// the same way.
TEST (NumberBoxUI, NumberObjectGetsTheSameView)
{
    test::ControlView<SimpleNumber, NumberBoxUI> n ("number", 61, 20, "number=\"3\", integer=\"1\"");
    ASSERT_NE (n.view, nullptr);
    EXPECT_EQ (n.named ("drawString").at (0).text, "3");
}

//==============================================================================
TEST (OptionMenuUI, ShowsTheSelectedItem)
{
    OptionMenu m ("optionmenu", 60, 20, "");
    EXPECT_EQ (m.object->getAttribute ("options"), "option1,option2,option3");
    EXPECT_EQ (m.named ("drawString").at (0).text, "option1");

    // Menu ids count from 1 and the stored number from 0, so id 3 is stored as 2.
    juceOptionMenu::deliver (m.object, 3); // the third item's id
    EXPECT_FLOAT_EQ (numberOf (*m.object), 2.0f);
    EXPECT_EQ (m.named ("drawString").at (0).text, "option3");
}

// The index is cut to a whole number, so 1.9 picks item 1, and is then held within the list: 7
// gives the last item and -3 the first. An empty list gives empty text, and an empty entry between
// two commas keeps its place, so later items do not shift.
TEST (OptionMenuUI, IndexOutsideTheListShowsTheNearestItem)
{
    const auto items = OptionMenuUI::splitOptions ("a,b,c");
    EXPECT_EQ (OptionMenuUI::itemAt (items, 7.0f), "c");
    EXPECT_EQ (OptionMenuUI::itemAt (items, -3.0f), "a");
    EXPECT_EQ (OptionMenuUI::itemAt (items, 1.9f), "b");
    EXPECT_EQ (OptionMenuUI::itemAt ({}, 0.0f), "");
    EXPECT_EQ (OptionMenuUI::splitOptions ("a,,b"), (std::vector<std::string> { "a", "", "b" }));

    OptionMenu m ("optionmenu", 60, 20, "options=\"x,y\"");
    m.object->setAttribute ("number", "5");
    EXPECT_EQ (m.named ("drawString").at (0).text, "y");
    m.object->setAttribute ("options", "");
    EXPECT_TRUE (m.named ("drawString").empty());
}

// The drag covers 66.5 - 10 = 56.5 units, half of 113, and so adds half of the range of 16: 8
// becomes 16.
TEST (OptionMenuUI, ScrollableDragCoversTheRangeIn113Units)
{
    OptionMenu m ("optionmenu", 60, 20,
                  "scrollable=\"1\", min=\"0\", max=\"16\", number=\"8\", "
                  "options=\"0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\"");
    m.view->onMouseDown ({ 30, 10 }, 1);
    m.view->onMouseDragged ({ 30, 66.5 });
    m.view->onMouseUp ({ 30, 66.5 });
    EXPECT_FLOAT_EQ (numberOf (*m.object), 16.0f);
}

TEST (OptionMenuUI, ChevronsFollowHoverAndTheBoundParameter)
{
    OptionMenu m ("optionmenu", 60, 20, "scrollable=\"1\", parameter=\"gain\"");
    EXPECT_TRUE (m.named ("drawLines").empty());

    m.view->onMouseMoved ({ 5, 5 });
    EXPECT_EQ (m.named ("drawLines").size(), 2u);

    // Sets the parameter itself and not the object's number, because the chevrons of a bound menu
    // go by the parameter. At its maximum there is nothing further up, so that chevron goes.
    m.view->parameter->setValue (m.view->parameter->getMaximum());
    const auto atMaximum = m.named ("drawLines");
    ASSERT_EQ (atMaximum.size(), 1u);
    // Only the down chevron (count, then points): its middle point lies below the centre.
    auto points = atMaximum[0].numbers;

    for (auto& x : points)
        x = std::round (x * 1000.0) / 1000.0; // "dir_ind_sep" is single precision

    EXPECT_EQ (points, (std::vector<double> { 3, 26, 6, 30, 2, 34, 6 }));

    m.view->onMouseExited();
    EXPECT_TRUE (m.named ("drawLines").empty());
}
} // namespace

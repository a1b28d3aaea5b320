/*
 * Builds sliders of given sizes and attributes, then checks where they draw, how mouse and wheel
 * move the object's value, and what the host is told. Geometry, image strips and mouse actions run
 * from tables, where a case pairs attribute text with a check, an action or expected numbers. A
 * test changes state first, then draws through named or draw, and the recorded calls stay in the
 * slider's g for further reading. In view coordinates y grows upwards, so dragging to a larger y
 * raises a vertical slider. Changes go from the view to the object, and on to a bound host
 * parameter.
 */
#include "ControlViewFixture.h"
#include "objects/control/SimpleControls.h"
#include "views/SliderUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using Slider = test::ControlView<SimpleSliderUI, SliderUI>;
using test::rectOf;


TEST (SliderUI, GetUIBuildsTheSliderOnceWithItsDefaults)
{
    Slider s ("sliderui", 156, 30, "number=\"0.5\", sensitivity=\"90\"");
    // Asking for the UI again must return the host the view already has, not build a second one.
    EXPECT_EQ (s.object->getUI(), s.view->getHost());
    // Defaults are written back as attribute text, so they can be read from the object and not
    // just from the view's fields.
    EXPECT_EQ (s.object->getAttribute ("handle_size"), "0.05");
    EXPECT_EQ (s.object->getAttribute ("shadow_colour2"), "00000033");
    EXPECT_EQ (s.object->getAttribute ("dir_ind_sep"), "0.8");
    EXPECT_EQ (s.object->getAttribute ("image_y_squeeze"), "0.0");
    EXPECT_EQ (s.object->getAttribute ("sensitivity"), "90"); // the patch's value wins
    // Stored only: nothing draws with them.
    EXPECT_EQ (s.object->getAttribute ("lines_width"), "1");
    EXPECT_EQ (s.object->getAttribute ("grid_draw"), "0");
    EXPECT_EQ (s.object->getAttribute ("grid_size"), "5");
    EXPECT_EQ (s.object->getAttribute ("grid_thickness"), "1");
    EXPECT_EQ (s.object->getAttribute ("handle_drawgrad"), "0");
    EXPECT_TRUE (s.view->resetOnDoubleClick);
    // The view has to hold the patch's 90 too, not only the object's attribute.
    EXPECT_FLOAT_EQ (s.view->sensitivity, 90.0f);
    EXPECT_EQ (s.view->numLines, 5);
}

//==============================================================================
struct GeometryCase
{
    const char* name;
    double width, height;
    // Attribute text in the patch's own syntax, handed to the slider as it is built.
    const char* attributes;
    // Gets a slider that is built but not yet drawn by the test, so a check has to call draw or
    // named itself before it reads positions or calls.
    std::function<void (Slider&)> check;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures, where
// it would otherwise dump the struct's bytes.
void PrintTo (const GeometryCase& c, std::ostream* os) { *os << c.name; }

class SliderGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P (SliderGeometry, Draws)
{
    // A new slider for each case, so hover, value and recorded calls do not carry over from one to
    // the next.
    Slider s ("sliderui", GetParam().width, GetParam().height, GetParam().attributes);
    GetParam().check (s);
}


// The longer side gives the track, and a square counts as vertical. The inset comes off both ends:
// 156 - 2 x 6 leaves 144. The handle takes its share of that, 0.1 x 144 = 14.4, and travels over
// the remaining 129.6. The lambda at the end turns the case name into the test name, so names must
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (Table, SliderGeometry, ::testing::Values (
    GeometryCase { "WideIsHorizontalHandleAtZero", 156, 30, "inset=\"6\", handle_size=\"0.1\", number=\"0\"", [] (Slider& s)
                   {
                       s.draw();
                       // At value 0 the handle rests on the inset; across the track it fills 30 -
                       // 2 x 6 = 18.
                       EXPECT_NEAR (s.view->handle.x, 6.0, 1e-4);
                       EXPECT_NEAR (s.view->handle.y, 6.0, 1e-4);
                       EXPECT_NEAR (s.view->handle.width, 14.4, 1e-4);
                       EXPECT_NEAR (s.view->handle.height, 18.0, 1e-4);
                   } },
    GeometryCase { "WideHandleAtOneReachesTheRightEdge", 156, 30, "inset=\"6\", handle_size=\"0.1\", number=\"1\"", [] (Slider& s)
                   {
                       s.draw();
                       // 6 of inset, 129.6 of travel and 14.4 of handle make 150, which is the
                       // width less the inset.
                       EXPECT_NEAR (s.view->handle.x + s.view->handle.width, 150.0, 1e-4);
                   } },
    GeometryCase { "TallIsVertical", 30, 156, "inset=\"6\", handle_size=\"0.1\", number=\"1\"", [] (Slider& s)
                   {
                       s.draw();
                       EXPECT_NEAR (s.view->handle.x, 6.0, 1e-4);
                       EXPECT_NEAR (s.view->handle.width, 18.0, 1e-4);
                       EXPECT_NEAR (s.view->handle.height, 14.4, 1e-4);
                       // At value 1 the handle has gone the full travel upwards from the inset, so
                       // its lower edge is at 135.6.
                       EXPECT_NEAR (s.view->handle.y, 6.0 + 129.6, 1e-4);
                   } },
    GeometryCase { "SquareIsVertical", 30, 30, "inset=\"6\", handle_size=\"0.1\", number=\"0\"", [] (Slider& s)
                   {
                       // With equal sides the handle fills the width, 18, and its size is taken
                       // from the height: 0.1 x 18 = 1.8. A horizontal track would swap the two.
                       s.draw();
                       EXPECT_NEAR (s.view->handle.width, 18.0, 1e-4);
                       EXPECT_NEAR (s.view->handle.height, 1.8, 1e-4);
                   } },
    GeometryCase { "ValueBarEndsAtTheHandlesFarEdge", 156, 30,
                   "inset=\"6\", handle_size=\"0.1\", draw_frame=\"0\", number=\"0.5\"", [] (Slider& s)
                   {
                       // The frame is off and would in any case be a drawRect, so these two are
                       // the background and the bar, in the order they are painted.
                       const auto rects = s.named ("drawRoundRect");
                       ASSERT_EQ (rects.size(), 2u); // background, bar
                       EXPECT_EQ (rectOf (rects[0]), (std::vector<double> { 6, 6, 144, 18 }));
                       // Half the travel plus the whole handle, 64.8 + 14.4 = 79.2, so the bar
                       // reaches past the handle and not just up to it.
                       EXPECT_NEAR (rects[1].numbers[2], 129.6 * 0.5 + 14.4, 1e-4);
                   } },
    GeometryCase { "VerticalBarIsTheValuesHeight", 30, 156, "inset=\"6\", draw_frame=\"0\", number=\"0.25\"", [] (Slider& s)
                   {
                       const auto rects = s.named ("drawRoundRect");
                       ASSERT_EQ (rects.size(), 2u);
                       // A vertical bar leaves the handle out of the sum: 0.25 x 144 = 36,
                       // measured from the inset.
                       EXPECT_EQ (rectOf (rects[1]), (std::vector<double> { 6, 6, 18, 36 }));
                   } },
    GeometryCase { "NoLinesCountIsOneLineAtThePadding", 156, 30,
                   "draw_lines=\"1\", num_lines=\"0\", lines_y_padding=\"3\", lines_x_padding=\"2\"", [] (Slider& s)
                   {
                       // A count of 0 still draws one line. It runs from the padding, x = 2, to
                       // 156 - 2 = 154.
                       const auto moves = s.named ("moveTo");
                       ASSERT_EQ (moves.size(), 1u);
                       EXPECT_EQ (moves[0].numbers, (std::vector<double> { 2, 3 }));
                       // callsNamed reads the drawing that named has just made, so the two belong
                       // together in this order.
                       EXPECT_EQ (s.g.callsNamed ("lineTo")[0].numbers, (std::vector<double> { 154, 3 }));
                   } },
    GeometryCase { "OneLineIsOneLineAtThePadding", 156, 30, "draw_lines=\"1\", num_lines=\"1\", lines_y_padding=\"3\"",
                   [] (Slider& s)
                   {
                       const auto moves = s.named ("moveTo");
                       ASSERT_EQ (moves.size(), 1u);
                       EXPECT_EQ (moves[0].numbers[1], 3.0);
                   } },
    GeometryCase { "ThreeLinesSpanThePaddedHeight", 156, 30, "draw_lines=\"1\", num_lines=\"3\", lines_y_padding=\"5\"",
                   [] (Slider& s)
                   {
                       const auto moves = s.named ("moveTo");
                       // The padded height, 30 - 2 x 5 = 20, is divided by the gaps and not by the
                       // lines: 20 / 2 = 10, giving y = 5, 15 and 25.
                       ASSERT_EQ (moves.size(), 3u);
                       EXPECT_EQ (moves[1].numbers[1], 15.0);
                       EXPECT_EQ (moves[2].numbers[1], 25.0);
                   } },
    GeometryCase { "SplitLinesAreTwoSegments", 100, 30,
                   "draw_lines=\"1\", num_lines=\"2\", line_split=\"1\", line_length=\"0.2\", lines_x_padding=\"1\"",
                   [] (Slider& s)
                   {
                       const auto lines = s.named ("lineTo");
                       // Two lines of two segments each. A segment is 0.2 x 100 = 20 long, so the
                       // left one runs from 1 to 21 and the right one from 79 to 99, with the
                       // padding of 1 kept at both ends.
                       ASSERT_EQ (lines.size(), 4u);
                       EXPECT_NEAR (lines[0].numbers[0], 21.0, 1e-4);
                       EXPECT_NEAR (s.g.callsNamed ("moveTo")[1].numbers[0], 79.0, 1e-4);
                       EXPECT_EQ (lines[1].numbers[0], 99.0);
                   } },
    GeometryCase { "ChannelStyleOneDrawsNoChannelAndNoBar", 156, 30,
                   "draw_channel=\"1\", channel_style=\"1\", channel_width=\"0.5\", number=\"0.5\", handle_draw=\"2\"",
                   [] (Slider& s)
                   {
                       s.draw();
                       EXPECT_TRUE (s.g.callsNamed ("drawRoundRect").empty());
                       EXPECT_EQ (s.g.callsNamed ("drawEllipse").size(), 1u); // the handle still
                       EXPECT_EQ (s.g.callsNamed ("drawRect").size(), 1u);    // and the frame
                   } },
    GeometryCase { "CentredBarAtTheMiddleHasNoWidth", 156, 30,
                   "inset=\"6\", draw_channel=\"1\", channel_width=\"0.5\", draw_value=\"2\", number=\"0.5\"", [] (Slider& s)
                   {
                       const auto rects = s.named ("drawRoundRect");
                       ASSERT_EQ (rects.size(), 2u);
                       // The channel is half the inner height, 0.5 x 18 = 9, and centred in the
                       // view: (30 - 9) / 2 = 10.5.
                       EXPECT_EQ (rectOf (rects[0]), (std::vector<double> { 0, 10.5, 144, 9 })); // the channel
                       // In this mode the bar grows from the middle, 144 / 2 = 72, so a value of
                       // 0.5 leaves it with no width.
                       EXPECT_EQ (rects[1].numbers[0], 72.0);
                       EXPECT_EQ (rects[1].numbers[2], 0.0);
                   } },
    GeometryCase { "CentredBarAtAQuarterRunsToTheMiddle", 156, 30,
                   "inset=\"6\", draw_channel=\"1\", channel_width=\"0.5\", draw_value=\"2\", number=\"0.25\"", [] (Slider& s)
                   {
                       const auto rects = s.named ("drawRoundRect");
                       ASSERT_EQ (rects.size(), 2u);
                       // Below the middle the bar starts at the value, 0.25 x 144 = 36, and runs
                       // up to 72. Its width must stay positive on this side too, which is why the
                       // start moves and not the sign.
                       EXPECT_EQ (rects[1].numbers[0], 36.0);
                       EXPECT_EQ (rects[1].numbers[2], 36.0);
                   } },
    GeometryCase { "NoBackgroundNoBar", 156, 30, "draw_background=\"0\", number=\"0.5\"", [] (Slider& s)
                   {
                       // The bar goes with the background: without it nothing is filled, although
                       // the value is 0.5.
                       EXPECT_TRUE (s.named ("drawRoundRect").empty());
                   } },
    GeometryCase { "EllipseHandleIsFilledAndOutlined", 156, 30,
                   "handle_draw=\"2\", handle_size=\"0.1\", number=\"0\", handle_frame_size=\"2\"", [] (Slider& s)
                   {
                       const auto ellipses = s.named ("drawEllipse");
                       ASSERT_EQ (ellipses.size(), 1u);
                       // No inset is set here, so the handle takes its share of the full width:
                       // 0.1 x 156 = 15.6.
                       EXPECT_NEAR (ellipses[0].numbers[2], 15.6, 1e-4);
                       // The first four numbers are the rectangle; the fifth is the drawing style,
                       // so fill and outline come from one call.
                       EXPECT_EQ (ellipses[0].numbers[4], kDrawFilledAndStroked);
                   } },
    GeometryCase { "ShadedHandleTakesTheShineBandOffTheTop", 30, 100,
                   "handle_draw=\"1\", handle_size=\"0.2\", handle_topshine_size=\"3\", shadow_size=\"0.1\", number=\"0\"",
                   [] (Slider& s)
                   {
                       const auto gradients = s.named ("drawGradientInGraphicsPath");
                       ASSERT_EQ (gradients.size(), 2u); // the shadow, the handle
                       EXPECT_EQ (gradients[1].numbers[1], 270.0); // radial, angle, style, stops
                       EXPECT_EQ (s.g.callsNamed ("drawGraphicsPath").size(), 1u); // the shine
                       // The handle starts at 0.2 x 100 = 20 and gives up the 3 of the shine band,
                       // which leaves 17.
                       EXPECT_NEAR (s.view->handle.height, 17.0, 1e-4);
                   } },
    GeometryCase { "HighlightIsThreeFillsAroundTheHandlesMiddle", 30, 100,
                   "handle_draw=\"1\", handle_size=\"0.2\", handle_hl_draw=\"1\", handle_hl_size=\"0.1\", number=\"0\"",
                   [] (Slider& s)
                   {
                       const auto rects = s.named ("addRoundRect");
                       // The indices below depend on this painting order, so a change in it has to
                       // be carried over to them.
                       ASSERT_EQ (rects.size(), 6u); // shadow, shine, handle, then the highlight's three
                       // The highlight is 0.1 x 100 = 10 high and centred in the handle's 20, so
                       // it covers 5 to 15. Its shadow is the same shape one pixel lower.
                       EXPECT_EQ (test::roundedRectOf (rects[4]), (std::vector<double> { 0, 5, 30, 10 }));
                       EXPECT_EQ (test::roundedRectOf (rects[3]), (std::vector<double> { 0, 4, 30, 10 })); // its shadow
                   } },
    GeometryCase { "GlowHandleOnlyOnAHorizontalTrack", 30, 100, "handle_draw=\"3\", number=\"0.5\"", [] (Slider& s)
                   {
                       // The same style on a tall view paints no gradient at all, whatever the
                       // value.
                       EXPECT_TRUE (s.named ("drawGradientInGraphicsPath").empty());
                   } },
    GeometryCase { "GlowHandleSpreadsBothWays", 100, 30, "handle_draw=\"3\", handle_size=\"0.1\", number=\"0.5\"",
                   [] (Slider& s)
                   {
                       const auto gradients = s.named ("drawGradientInGraphicsPath");
                       ASSERT_EQ (gradients.size(), 2u);
                       const auto rects = s.g.callsNamed ("addRect");
                       // Value 0.5 puts the middle at 50. One half covers 50 to 60 and the other
                       // 41 to 51, so they overlap by one pixel and leave no gap between them.
                       EXPECT_EQ (test::roundedRectOf (rects[0]), (std::vector<double> { 50, 0, 10, 30 }));
                       EXPECT_EQ (test::roundedRectOf (rects[1]), (std::vector<double> { 41, 0, 10, 30 }));
                   } },
    GeometryCase { "FrameIsInsetByHalfItsWidth", 156, 30, "draw_frame=\"1\", frame_width=\"3\"", [] (Slider& s)
                   {
                       const auto rects = s.named ("drawRect");
                       ASSERT_EQ (rects.size(), 1u);
                       // Half of 3 is cut to a whole 1, so the frame starts at 1 and loses 2 in
                       // each direction: 154 x 28.
                       EXPECT_EQ (rectOf (rects[0]), (std::vector<double> { 1, 1, 154, 28 }));
                   } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct StripCase
{
    const char* name;
    const char* attributes;
    // Top of the part of the strip that is shown, in the image's own pixels.
    double sourceY;
    // One of nine frames in a strip of 648: 648 / 9 = 72. Only the case without a frame count sets
    // another height.
    double frameHeight = 72.0;
};

void PrintTo (const StripCase& c, std::ostream* os) { *os << c.name; }

class SliderStrip : public ::testing::TestWithParam<StripCase> {};

TEST_P (SliderStrip, ShowsTheFrameOfTheValue)
{
    // The case's text comes after the shared text, so a repeated image_frames there replaces the
    // 9.
    Slider s ("sliderui", 120, 72, std::string ("integer=\"1\", min=\"-4\", max=\"4\", image_frames=\"9\", ") + GetParam().attributes);
    // The bitmap is put in directly, with just a size to work from, so the test does not depend on
    // an image file. It has to be in place before the drawing.
    s.view->bitmap = std::make_unique<CBitmap> ("strip.png", CPoint { 120.0, 648.0 });
    const auto bitmaps = s.named ("drawBitmap");
    ASSERT_EQ (bitmaps.size(), 1u);
    // The source rectangle begins at the fifth number, after the four of the destination.
    EXPECT_EQ (rectOf (bitmaps[0], 4), (std::vector<double> { 0.0, GetParam().sourceY, 120.0, GetParam().frameHeight }));
}

// Nine whole values from -4 to 4 match nine frames, the highest at the top of the strip: the
// source starts at (4 - value) x 72, so 0 gives 288 and -4 gives 576. Flipping reverses the order.
// A frame count of 0 is taken as 1, which shows all 648 pixels as one frame.
INSTANTIATE_TEST_SUITE_P (Table, SliderStrip, ::testing::Values (
    StripCase { "LowestIsTheLastFrame", "number=\"-4\"", 576.0 },
    StripCase { "HighestIsTheFirstFrame", "number=\"4\"", 0.0 },
    StripCase { "MiddleIsFrameFour", "number=\"0\"", 288.0 },
    StripCase { "FlippedLowestIsTheFirstFrame", "number=\"-4\", image_frames_flip=\"1\"", 0.0 },
    StripCase { "FlippedHighestIsTheLastFrame", "number=\"4\", image_frames_flip=\"1\"", 576.0 },
    StripCase { "NoFrameCountIsOneFrame", "number=\"2\", image_frames=\"0\"", 0.0, 648.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SliderUI, SqueezeMovesTheImageUpAndShortensIt)
{
    Slider s ("sliderui", 120, 72, "image_y_squeeze=\"0.1\", inset=\"1\"");
    s.view->bitmap = std::make_unique<CBitmap> ("strip.png", CPoint { 120.0, 72.0 });
    const auto bitmaps = s.named ("drawBitmap");
    ASSERT_EQ (bitmaps.size(), 1u);
    // The inset of 1 leaves a height of 70, and the squeeze is a share of that: 0.1 x 70 = 7. The
    // lower edge rises by 7 and the height loses twice as much, so the image stays centred.
    EXPECT_NEAR (bitmaps[0].numbers[1], 1.0 + 7.0, 1e-4);
    EXPECT_NEAR (bitmaps[0].numbers[3], 70.0 - 14.0, 1e-4);
}

//==============================================================================
/** The end points of the chevron lines drawn (lineTo targets), rounded to
    a thousandth (the separation is computed in single precision). */
std::vector<std::vector<double>> chevronEnds (Slider& s)
{
    std::vector<std::vector<double>> ends;

    // named draws the slider anew, so the ends show its state at the time of the call. The
    // starting point of a chevron is a moveTo and is not collected, which leaves two ends for each
    // one drawn.
    for (const auto& c : s.named ("lineTo"))
        ends.push_back ({ std::round (c.numbers[0] * 1000.0) / 1000.0, std::round (c.numbers[1] * 1000.0) / 1000.0 });

    return ends;
}

TEST (SliderUI, ChevronsShowOnlyWhileHovered)
{
    Slider s ("sliderui", 30, 100, "number=\"0.5\"");
    EXPECT_TRUE (chevronEnds (s).empty());
    s.view->onMouseMoved ({ 5, 5 });
    // halfH 50, sep 40, L 4: up (15, 90) (19, 86); down (15, 10) (19, 14)
    EXPECT_EQ (chevronEnds (s), (std::vector<std::vector<double>> { { 15, 90 }, { 19, 86 }, { 15, 10 }, { 19, 14 } }));
    s.view->onMouseExited();
    EXPECT_TRUE (chevronEnds (s).empty());
}

TEST (SliderUI, ChevronsHideTheDirectionAtTheParametersEnd)
{
    Slider s ("sliderui", 30, 100, "parameter=\"gain\"");
    s.view->onMouseMoved ({ 5, 5 });

    s.send (1.0f);
    // Confirms that the value has reached the parameter; otherwise the check of the chevrons could
    // fail for an unrelated reason.
    ASSERT_EQ (s.controller->getDeclaredByName().at ("gain")->getValue(), 1.0f);
    EXPECT_EQ (chevronEnds (s), (std::vector<std::vector<double>> { { 15, 10 }, { 19, 14 } })); // down only

    s.send (0.0f);
    EXPECT_EQ (chevronEnds (s), (std::vector<std::vector<double>> { { 15, 90 }, { 19, 86 } })); // up only
}

TEST (SliderUI, LearnModeKeepsTheHoverOff)
{
    Slider s ("sliderui", 30, 100, "");
    // Learn mode has to be on before the mouse moves, since the move is what would set hover.
    s.view->toggleMidiLearn (true);
    s.view->onMouseMoved ({ 5, 5 });
    EXPECT_FALSE (s.view->hover);
}

//==============================================================================
struct MouseCase
{
    const char* name;
    const char* attributes;
    // Runs on a slider of 30 x 156, which is vertical unless the attributes say otherwise.
    std::function<void (Slider&)> act;
    // The object's value once act has returned, in its own range and not scaled to 0 to 1.
    float expected;
};

void PrintTo (const MouseCase& c, std::ostream* os) { *os << c.name; }

class SliderMouse : public ::testing::TestWithParam<MouseCase> {};

TEST_P (SliderMouse, MovesTheObject)
{
    Slider s ("sliderui", 30, 156, GetParam().attributes);
    GetParam().act (s);
    // Reads the object and not the view, so the change has to have gone all the way through.
    EXPECT_FLOAT_EQ (s.object->getValue(), GetParam().expected);
}

// A drag adds its distance / 180 x range to the value at the press: 36 pixels on 0 to 10 give 2,
// and 45 down from 0.5 give 0.25. Sensitivity 0 counts as ten pixels for the range, so one pixel
// adds 0.1 and no division by zero arises. A positive wheel delta lowers the value, by 20 / 200 =
// 0.1 here. Integer sliders use just the delta's sign, so -100 and -30 each add 1. A double click
// restores the parameter's default, 0.25.
INSTANTIATE_TEST_SUITE_P (Table, SliderMouse, ::testing::Values (
    MouseCase { "UpBySensitivityCoversTheRange", "number=\"0\"",
                [] (Slider& s) { s.view->onMouseDown ({ 5, 0 }, 1); s.view->onMouseDragged ({ 5, 180 }); }, 1.0f },
    MouseCase { "FurtherIsClampedByTheObject", "number=\"0\"",
                [] (Slider& s)
                {
                    s.view->onMouseDown ({ 5, 0 }, 1);
                    s.view->onMouseDragged ({ 5, 400 });
                    EXPECT_FLOAT_EQ (s.object->getValue(), 1.0f);
                    // The distance is measured from the press at y = 0, not from the last
                    // position: 90 / 180 = 0.5. The pixels dragged beyond the end therefore do not
                    // have to be dragged back first.
                    s.view->onMouseDragged ({ 5, 90 });
                }, 0.5f },
    MouseCase { "HorizontalFollowsX", "number=\"0\", horizontal=\"1\", min=\"0\", max=\"10\"",
                [] (Slider& s) { s.view->onMouseDown ({ 0, 0 }, 1); s.view->onMouseDragged ({ 36, 500 }); }, 2.0f },
    MouseCase { "DownIsLower", "number=\"0.5\"",
                [] (Slider& s) { s.view->onMouseDown ({ 5, 100 }, 1); s.view->onMouseDragged ({ 5, 55 }); }, 0.25f },
    MouseCase { "WheelLowersByAStepOfTheDelta", "number=\"0.5\"",
                [] (Slider& s) { EXPECT_TRUE (s.view->onScrollWheel ({ 0, 20 })); }, 0.4f },
    MouseCase { "IntegerWheelStepsOneWholeNumber", "integer=\"1\", min=\"-4\", max=\"4\", number=\"0\"",
                [] (Slider& s) { s.view->onScrollWheel ({ 0, -100 }); s.view->onScrollWheel ({ 0, -30 }); }, 2.0f },
    MouseCase { "IntegerWheelDownwards", "integer=\"1\", min=\"0\", max=\"8\", number=\"4\"",
                [] (Slider& s) { s.view->onScrollWheel ({ 0, 100 }); }, 3.0f },
    MouseCase { "SensitivityZeroStoresTheValueOnADragWithoutMovement", "number=\"0.5\", sensitivity=\"0\"",
                [] (Slider& s) { s.view->onMouseDown ({ 5, 0 }, 1); s.view->onMouseDragged ({ 5, 0 }); }, 0.5f },
    MouseCase { "SensitivityZeroTakesTenPixelsForTheRange", "number=\"0.5\", sensitivity=\"0\"",
                [] (Slider& s) { s.view->onMouseDown ({ 5, 0 }, 1); s.view->onMouseDragged ({ 5, 1 }); }, 0.6f },
    MouseCase { "DoubleClickResetsToTheParametersDefault", "parameter=\"gain\", number=\"0.9\"",
                [] (Slider& s) { s.send (0.9f); s.view->onMouseDown ({ 5, 5 }, 2); }, 0.25f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SliderUI, ADragIsOneHostGesture)
{
    Slider s ("sliderui", 30, 156, "parameter=\"gain\", number=\"0\"");
    test::HostParameter host (s);
    s.send (0.0f); // binding brought the slider to the parameter's value
    s.view->onMouseDown ({ 5, 0 }, 1);
    s.view->onMouseDragged ({ 5, 90 });
    s.view->onMouseUp ({ 5, 90 });
    // true opens the gesture and false closes it; exactly one pair means the drag did not open a
    // second one.
    EXPECT_EQ (host.log.gestures, (std::vector<bool> { true, false }));
    EXPECT_FLOAT_EQ (host.parameter->getValue(), 0.5f);
}

TEST (SliderUI, AReleaseWithoutABoundHostParameterDoesNothing)
{
    Slider s ("sliderui", 30, 156, "parameter=\"gain\", number=\"0.3\"");
    test::HostParameter host (s);
    // Both tables are emptied after the binding, so the view finds no host parameter when the
    // button goes down and up.
    KestroGraphicsJUCEInterface::of (s.view)->parameters.clear();
    KestroGraphicsJUCEInterface::of (s.view)->hostParameters.clear();
    // Read here and not assumed to be 0.3, because binding can already have moved the slider to
    // the parameter's value.
    const float before = s.object->getValue();

    s.view->onMouseDown ({ 5, 0 }, 1);
    s.view->onMouseUp ({ 5, 0 });
    EXPECT_TRUE (host.log.gestures.empty());
    EXPECT_TRUE (host.log.values.empty());
    EXPECT_FLOAT_EQ (s.object->getValue(), before);
}
} // namespace

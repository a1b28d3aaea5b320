/*
 * Paints two views onto a RecordingGraphics and compares the logged calls, the mouse state and the
 * values passed on with fixed numbers. getUI has to run before getView, since it builds the view,
 * and the recorder is attached before the first paint. Mouse handlers are called directly on the
 * gallery view, while the slider is fed through its patch or object. A change in what is shown is
 * read from a fresh drawRect, which is also the moment a bound parameter takes the slider's
 * number.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/KFParameter.h"
#include "views/DrawingTestUI.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

struct Gallery
{
    Gallery() : patch (test::patchWithObject ("interfacetest"))
    {
        patch->target()->getUI();
        view = dynamic_cast<KestroUITest*> (patch->target()->getView());
        view->drawing = &g;
    }

    // Repaints and returns the numbers of the last fill colour set, which is the box's as long as
    // the box is filled last. Clearing first keeps the colours of earlier paints out of the
    // answer. If a paint sets no fill, size() - 1 wraps to a huge index and at() throws instead of
    // reading past the end.
    std::vector<double> boxFill()
    {
        g.clear();
        view->drawRect ({ 0.0, 0.0, 100.0, 30.0 });
        const auto fills = g.callsNamed ("setFillColor");
        return fills.at (fills.size() - 1).numbers;
    }

    test::Patch patch;
    KestroUITest* view = nullptr;
    test::RecordingGraphics g;
};

TEST (KestroUITest, DefaultsAndGallery)
{
    Gallery gallery;
    EXPECT_EQ (gallery.patch->target()->getAttribute ("colour_back"), "aaa67c");
    EXPECT_EQ (gallery.patch->target()->getAttribute ("number"), "0.0");
    EXPECT_EQ (gallery.patch->target()->getNumInlets(), 0);
    EXPECT_EQ (gallery.patch->target()->getNumOutlets(), 0);

    gallery.view->drawRect ({ 0.0, 0.0, 100.0, 30.0 });
    const auto polygons = gallery.g.callsNamed ("drawPolygon");
    ASSERT_EQ (polygons.size(), 1u);
    EXPECT_EQ (polygons[0].numbers, (std::vector<double> { 5, 30, 5, 40, 2, 45, 20, 37, 25, 30, 5, 1 }));

    const auto arcs = gallery.g.callsNamed ("addArc");
    ASSERT_EQ (arcs.size(), 1u);
    EXPECT_EQ (arcs[0].numbers, (std::vector<double> { 30, 120, 30, 30, 0, 300, 0 }));
    EXPECT_EQ (gallery.g.callsNamed ("addLine").at (0).numbers, (std::vector<double> { 45, 135 }));

    const auto strings = gallery.g.callsNamed ("drawString");
    ASSERT_EQ (strings.size(), 3u);
    EXPECT_EQ (strings[0].text, "sample text");
    EXPECT_EQ (strings[1].text, "BIG");

    const auto bitmaps = gallery.g.callsNamed ("drawBitmap");
    ASSERT_EQ (bitmaps.size(), 2u);
    // The first image is not embedded: its size is 0, so the second's source is empty.
    EXPECT_EQ (std::vector<double> (bitmaps[1].numbers.begin() + 4, bitmaps[1].numbers.begin() + 8),
               (std::vector<double> { 0, 0, 0, 0 }));
}

// A press, a drag to a second point and the box expected after the button is released there.
struct BoxCase
{
    const char* name;
    CPoint press, drag;
    CRect box;
};

void PrintTo (const BoxCase& c, std::ostream* os) { *os << c.name; }

class GalleryBox : public ::testing::TestWithParam<BoxCase> {};

// The release happens at the drag point, and releasePoint must hold it even when the press missed
// the box. The size stays 10 by 14 in each row: a drag shifts the box and never stretches it.
TEST_P (GalleryBox, Drags)
{
    Gallery gallery;
    const auto& c = GetParam();
    gallery.view->onMouseDown (c.press, 1);
    gallery.view->onMouseDragged (c.drag);
    gallery.view->onMouseUp (c.drag);
    EXPECT_EQ (gallery.view->box.x, c.box.x);
    EXPECT_EQ (gallery.view->box.y, c.box.y);
    EXPECT_EQ (gallery.view->box.width, 10.0);
    EXPECT_EQ (gallery.view->box.height, 14.0);
    EXPECT_FALSE (gallery.view->dragging);
    EXPECT_EQ (gallery.view->releasePoint.x, c.drag.x);
}

// The box starts at (5, 5) and measures 10 by 14. Pressing at (8, 10) and dragging to (15, 7) is a
// move of +7, -3, so its origin becomes (12, 2). A press at x = 50 is beyond its right edge. A
// press at y = 5 lies exactly on the bottom edge, which does not count as inside.
INSTANTIATE_TEST_SUITE_P (Table, GalleryBox, ::testing::Values (
    BoxCase { "InsideMovesTheBox", { 8.0, 10.0 }, { 15.0, 7.0 }, { 12.0, 2.0, 10.0, 14.0 } },
    BoxCase { "OutsideMovesNothing", { 50.0, 10.0 }, { 57.0, 7.0 }, { 5.0, 5.0, 10.0, 14.0 } },
    BoxCase { "BottomEdgeIsOutside", { 8.0, 5.0 }, { 15.0, 2.0 }, { 5.0, 5.0, 10.0, 14.0 } }),
    test::PrintedName());

TEST (KestroUITest, HoverLightsTheBoxUntilThePointerLeaves)
{
    Gallery gallery;
    const std::vector<double> green { 0, 255, 0, 255 }, magenta { 255, 0, 255, 255 };
    EXPECT_EQ (gallery.boxFill(), green);
    gallery.view->onMouseMoved ({ 8.0, 10.0 });
    EXPECT_TRUE (gallery.view->hover);
    EXPECT_EQ (gallery.boxFill(), magenta);
    gallery.view->onMouseMoved ({ 60.0, 10.0 });
    EXPECT_FALSE (gallery.view->hover);
    EXPECT_EQ (gallery.boxFill(), green);
    // A second move outside the box, with hover already off, must not turn it on again.
    gallery.view->onMouseMoved ({ 61.0, 10.0 });
    EXPECT_FALSE (gallery.view->hover);
}

//==============================================================================
struct SliderCase
{
    const char* name;
    Attributes attributes;
    float in;
    float sent;
    // Width in pixels of the bar in a view 100 wide, so it reads as a percentage of the range.
    double barWidth;
};

void PrintTo (const SliderCase& c, std::ostream* os) { *os << c.name; }

class Slider : public ::testing::TestWithParam<SliderCase> {};

TEST_P (Slider, ClampsSendsAndShowsABar)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject ("testuislider", c.attributes);
    p->target()->getUI();
    auto* view = dynamic_cast<TestUISliderUI*> (p->target()->getView());
    test::RecordingGraphics g;
    view->drawing = &g;

    p->sendFloat (0, c.in);
    EXPECT_EQ (p->lastFloat (0), c.sent);
    // The attribute holds the clamped number with the six decimals of std::to_string, for example
    // 0.400000 for 0.4.
    EXPECT_EQ (p->target()->getAttribute ("number"), std::to_string (c.sent));

    view->drawRect ({ 0.0, 0.0, 100.0, 30.0 });
    const auto rects = g.callsNamed ("drawRect");
    ASSERT_EQ (rects.size(), 2u);
    EXPECT_NEAR (rects[1].numbers[2], c.barWidth, 1e-4);
    EXPECT_EQ (rects[1].numbers[3], 30.0);
}

// With the limits swapped (2 and 1) the maximum has the last word: 0 is raised to 2, then lowered
// to 1, and (1 - 2) / (1 - 2) fills the whole bar. With equal limits that quotient would be 0 / 0,
// so the expected bar is 0 wide.
INSTANTIATE_TEST_SUITE_P (Table, Slider, ::testing::Values (
    SliderCase { "InRange", {}, 0.4f, 0.4f, 40.0 },
    SliderCase { "AboveTheMaximum", {}, 2.0f, 1.0f, 100.0 },
    SliderCase { "MinimumAboveMaximum", { { "min", "2" }, { "max", "1" } }, 0.0f, 1.0f, 100.0 },
    SliderCase { "EmptyRangeShowsNoBar", { { "min", "1" }, { "max", "1" } }, 5.0f, 1.0f, 0.0 }),
    test::PrintedName());

// The parameter follows the slider's number only when the view paints, whether the number came as
// attribute text or as a float. The value is therefore read on both sides of a paint: 0.25 from
// the declaration, 0.6 after the first one, 0.3 after the second.
TEST (TestUISlider, BoundParameterIsSetAtTheNextPaint)
{
    auto controller = test::loadPatch ({ "- gain 0.250000 0.000000 1.000000 0 Gain",
                                         test::objectLine ("testuislider", { { "parameter", "gain" } }) });
    auto* object = controller->getObjects().at (0);
    object->getUI();
    auto* view = dynamic_cast<TestUISliderUI*> (object->getView());
    ASSERT_NE (view->boundParameter, nullptr);
    EXPECT_NEAR (view->boundParameter->getValue(), 0.25f, 1e-6);
    // A number written as text, as an attribute message writes it, reaches no parameter by itself.
    object->setAttribute ("number", "0.6");

    test::RecordingGraphics g;
    view->drawing = &g;
    view->drawRect ({ 0.0, 0.0, 100.0, 30.0 });
    EXPECT_NEAR (view->boundParameter->getValue(), 0.6f, 1e-6) << "a number from the patch text";

    const float x = 0.3f;
    object->floatvalue (0, &x);
    EXPECT_NEAR (view->boundParameter->getValue(), 0.6f, 1e-6) << "not before the paint";
    view->drawRect ({ 0.0, 0.0, 100.0, 30.0 });
    EXPECT_NEAR (view->boundParameter->getValue(), 0.3f, 1e-6);
}

TEST (TestUISlider, UnknownParameterBindsNoneAndAddsNothing)
{
    auto controller = test::loadPatch ({ "- gain 0.250000 0.000000 1.000000 0 Gain",
                                         test::objectLine ("testuislider", { { "parameter", "nosuch" } }) });
    auto* object = controller->getObjects().at (0);
    // Counted before getUI, because building the view is the step that looks the name up and could
    // add an entry.
    const auto before = controller->getDeclaredByName().size();
    object->getUI();
    auto* view = dynamic_cast<TestUISliderUI*> (object->getView());
    EXPECT_EQ (view->boundParameter, nullptr);
    EXPECT_EQ (controller->getDeclaredByName().size(), before);
    test::RecordingGraphics g;
    view->drawing = &g;
    view->drawRect ({ 0.0, 0.0, 100.0, 30.0 });
    // Painting must also work with no parameter bound, and still draws both rectangles.
    EXPECT_EQ (g.callsNamed ("drawRect").size(), 2u);
}
} // namespace

/*
 * Tests two views through recorded drawing calls: a graph that shows and edits a named array, and
 * a decorative line that is drawn straight or as a fan of curves. Graph loads a patch, connects
 * the view to a recording surface and offers the array's values and the calls of one draw. Drawing
 * tests read heights from those calls, while editing tests send mouse points to the view and read
 * the array back from the controller. Line does the same for the second view but draws once in its
 * constructor, so its tests only inspect the result.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/KestroData.h"
#include "objects/control/SimpleMessage.h"
#include "views/GraphUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

/** A "graph" of the array "arr" (holding the given values) with its view on a fake of 20 x 20. */
struct Graph
{
    Graph (const std::string& arrayLine, const std::string& arrayName, Attributes extra = {})
    {
        std::vector<std::string> lines;

        // An empty line leaves the array undefined, which is how the tests get a graph whose name
        // leads nowhere.
        if (! arrayLine.empty())
            lines.push_back (arrayLine);

        lines.push_back (test::objectLine ("graph " + arrayName, extra));
        controller = test::loadPatch (lines);
        // The graph is object 0 even when an array line precedes it, since the array line adds no
        // object to the list.
        object = dynamic_cast<SimpleGraph*> (controller->getObjects().at (0));
        object->getUI();
        view = dynamic_cast<GraphUI*> (object->getView());
        view->drawing = &g;
        // Attributes are read but nothing is drawn here; a test must call draw() before it looks
        // for lines.
        view->refreshAttributes();
    }

    // Looks the array up on every call and copies it, so edits made through the view show up. An
    // array that is not registered gives an empty vector, which differs from one full of zeros.
    std::vector<double> values() const
    {
        auto* a = controller->findNamedData ("arr");
        return a != nullptr ? std::vector<double> (a->data, a->data + a->size) : std::vector<double> {};
    }

    // The recording is emptied first, so the calls belong to this draw alone.
    std::vector<test::GraphicsCall> draw()
    {
        g.clear();
        view->drawRect ({});
        return g.calls;
    }

    std::unique_ptr<SimpleObjectController> controller;
    SimpleGraph* object = nullptr;
    GraphUI* view = nullptr;
    test::RecordingGraphics g;
};

TEST (GraphUI, GetUIWritesTheDefaultsAndFindsTheArray)
{
    Graph graph ("x arr 0 3 -1 0 1", "arr");
    EXPECT_EQ (graph.object->getAttribute ("range_min"), "-1");
    EXPECT_EQ (graph.object->getAttribute ("colour_frame"), "595959");
    EXPECT_EQ (graph.object->getAttribute ("hide"), "0");
    // A second getUI() returns the host that already exists.
    EXPECT_EQ (graph.object->getUI(), graph.view->getHost());
    // Stops the test here on a failed lookup, because the next line reads through the pointer.
    ASSERT_NE (graph.view->array, nullptr);
    EXPECT_EQ (graph.view->array->size, 3);
}

TEST (GraphUI, UnregisteredArrayDrawsBackgroundAndFrameOnlyAlsoLater)
{
    Graph graph ("", "arr");
    EXPECT_EQ (graph.view->array, nullptr);
    EXPECT_EQ (graph.controller->findNamedData ("arr"), nullptr) << "the lookup adds nothing";
    EXPECT_EQ (graph.g.callsNamed ("drawRect").size(), 0u);
    graph.draw();
    EXPECT_EQ (graph.g.callsNamed ("drawRect").size(), 2u);
    EXPECT_TRUE (graph.g.callsNamed ("moveTo").empty());

    // Both values are 0.5, so a write by the press below would show: y = 0 stands for the range
    // minimum of -1.
    float values[2] = { 0.5f, 0.5f };
    KestroData record;
    record.name = "arr";
    record.data = values;
    record.size = 2;
    record.flag = 1;
    graph.controller->registerNamedData (&record);
    graph.view->refreshAttributes();
    graph.draw();
    EXPECT_TRUE (graph.g.callsNamed ("moveTo").empty()) << "the view looks again only when arg1 changes";
    graph.view->onMouseDown ({ 5.0, 0.0 }, 1);
    EXPECT_EQ (values[0], 0.5f);
    // Locals are destroyed in reverse order, record before graph, so the pointer handed to the
    // controller is taken back while it is still valid.
    graph.controller->unregisterNamedData (&record);
}

// The 20 high view keeps one unit free at both ends, leaving 18 for the range: height = 1 + (v +
// 1) / 2 * 18. So -1 gives 1, 0 gives 10 and 1 gives 19.
TEST (GraphUI, StepsPlaceRangeEndsOneUnitInside)
{
    Graph graph ("x arr 0 3 -1 0 1", "arr");
    graph.draw();
    const auto moves = graph.g.callsNamed ("moveTo");
    const auto lines = graph.g.callsNamed ("lineTo");
    ASSERT_EQ (moves.size(), 3u);
    ASSERT_EQ (lines.size(), 3u);
    // Divided as float and widened afterwards, because the exact comparison below needs the same
    // rounding as the view's own step width.
    const double step = (double) (20.0f / 3.0f);
    EXPECT_EQ (moves[0].numbers, (std::vector<double> { 0.0, 1.0 }));
    EXPECT_EQ (moves[1].numbers, (std::vector<double> { step, 10.0 }));
    EXPECT_EQ (moves[2].numbers[1], 19.0);
    // The right end is compared with a tolerance, since three float steps of 20 / 3 need not add
    // up to exactly 20.
    EXPECT_NEAR (lines[2].numbers[0], 20.0, 1e-5);
}

// Three values need one moveTo for the first and a lineTo for each of the other two, where the
// step mode uses a pair for every value.
TEST (GraphUI, PolylineJoinsTheValues)
{
    Graph graph ("x arr 0 3 -1 0 1", "arr", { { "draw_mode", "1" } });
    graph.draw();
    const auto moves = graph.g.callsNamed ("moveTo");
    const auto lines = graph.g.callsNamed ("lineTo");
    ASSERT_EQ (moves.size(), 1u);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (moves[0].numbers, (std::vector<double> { 0.0, 1.0 }));
    EXPECT_EQ (lines[1].numbers[1], 19.0);
}

//==============================================================================
struct CurveCase
{
    const char* name;
    const char* arrayLine;
    Attributes attributes;
    std::vector<double> heights; // of each step, top to bottom of a 20 x 20 view
};

void PrintTo (const CurveCase& c, std::ostream* os) { *os << c.name; }

class GraphCurve : public ::testing::TestWithParam<CurveCase> {};

// Both modes must place the values at the same heights, so one list of expected heights serves for
// the two of them.
TEST_P (GraphCurve, EveryPointIsANumber)
{
    const auto& c = GetParam();

    for (const char* mode : { "0", "1" })
    {
        SCOPED_TRACE (std::string ("draw_mode ") + mode);
        // Copied inside the loop, so that the second pass does not carry the "draw_mode" of the
        // first.
        auto attributes = c.attributes;
        attributes.push_back ({ "draw_mode", mode });
        Graph graph (c.arrayLine, "arr", attributes);
        graph.draw();

        // Steps draw each value as a line of its own; the polyline starts at the first
        // value and goes on to each of the others.
        std::vector<double> heights;

        // In step mode the lineTo would repeat the height of its moveTo, so it counts for the
        // polyline only.
        for (const auto& call : graph.g.calls)
            if (call.name == "moveTo" || (call.name == "lineTo" && *mode == '1'))
                heights.push_back (call.numbers.at (1));

        // Covers the x coordinates as well, which the comparison of heights does not look at.
        for (const auto& call : graph.g.calls)
            for (double v : call.numbers)
                EXPECT_TRUE (std::isfinite (v)) << call.name;

        EXPECT_EQ (heights, c.heights);
    }
}

// With a range of a single point, values below it go to 1, equal ones to 10 and larger ones to 19.
// Infinite values are held one plot height of 18 beyond the ends: 19 + 18 = 37 and 1 - 18 = -17. A
// NaN value is drawn at the bottom, whereas a NaN range end puts every value in the middle.
INSTANTIATE_TEST_SUITE_P (Table, GraphCurve, ::testing::Values (
    CurveCase { "RangeOfOnePointDrawsAStepThroughTheMiddle", "x arr 0 3 -1 0 1", { { "range_min", "0" }, { "range_max", "0" } },
                { 1.0, 10.0, 19.0 } },
    CurveCase { "RangeOfOnePointAboveEveryValue", "x arr 0 3 -1 0 1", { { "range_min", "5" }, { "range_max", "5" } },
                { 1.0, 1.0, 1.0 } },
    CurveCase { "RangeEndThatIsNotANumberDrawsTheMiddle", "x arr 0 3 -1 0 1", { { "range_min", "nan" } }, { 10.0, 10.0, 10.0 } },
    CurveCase { "ValuesThatAreNotFiniteStayNearTheView", "x arr 0 3 nan inf -inf", {}, { 1.0, 37.0, -17.0 } },
    CurveCase { "OrdinaryRange", "x arr 0 3 -1 0 1", {}, { 1.0, 10.0, 19.0 } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The point would set the second of the four values to 0.5 under the default range, so the zeros
// show that the drag was ignored and that no NaN reached the array.
TEST (GraphUI, ARangeEndThatIsNotANumberWritesNothing)
{
    for (const char* end : { "range_min", "range_max" })
    {
        SCOPED_TRACE (end);
        Graph graph ("x arr 0 4", "arr", { { end, "nan" } });
        graph.view->onMouseDragged ({ 7.0, 15.0 });
        EXPECT_EQ (graph.values(), (std::vector<double> { 0, 0, 0, 0 }));
    }
}

//==============================================================================
struct EditCase
{
    const char* name;
    Attributes attributes;
    CPoint point;
    std::vector<double> expected;
};

void PrintTo (const EditCase& c, std::ostream* os) { *os << c.name; }

class GraphEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P (GraphEdit, Writes)
{
    // The array line gives a size without values, which leaves four zeros to start from. No press
    // comes before the drag: a drag alone has to write.
    Graph graph ("x arr 0 4", "arr", GetParam().attributes);
    graph.view->onMouseDragged (GetParam().point);
    EXPECT_EQ (graph.values(), GetParam().expected);
}

// Each of the four values is 5 units wide, and y runs from the minimum at 0 to the maximum at 20.
// Thus x = 7 selects index 1, and y = 15 gives -1 + 15 / 20 * 2 = 0.5. Points outside are held to
// the nearest element and value. With "integer" on, y = 17 gives 0.7, which is cut to 0.
INSTANTIATE_TEST_SUITE_P (Table, GraphEdit, ::testing::Values (
    EditCase { "PastTheRightEdgeWritesTheLast", {}, { 45.0, 15.0 }, { 0, 0, 0, 0.5 } },
    EditCase { "PastTheLeftEdgeWritesTheFirst", {}, { -5.0, 15.0 }, { 0.5, 0, 0, 0 } },
    EditCase { "AboveWritesTheMaximum", {}, { 7.0, 30.0 }, { 0, 1, 0, 0 } },
    EditCase { "BelowWritesTheMinimum", {}, { 12.0, -30.0 }, { 0, 0, -1, 0 } },
    EditCase { "IntegerTruncates", { { "integer", "1" } }, { 2.0, 17.0 }, { 0, 0, 0, 0 } },
    EditCase { "IntegerKeepsWholeValues", { { "integer", "1" } }, { 2.0, 20.0 }, { 1, 0, 0, 0 } },
    EditCase { "MinimumAboveMaximumWritesTheMinimum", { { "range_min", "3" }, { "range_max", "-1" } }, { 2.0, 10.0 }, { 3, 0, 0, 0 } },
    EditCase { "NotMouseableWritesNothing", { { "mouseable", "0" } }, { 2.0, 20.0 }, { 0, 0, 0, 0 } }),
    test::PrintedName());

TEST (GraphUI, APressWritesAsADragDoes)
{
    Graph graph ("x arr 0 4", "arr");
    graph.view->onMouseDown ({ 2.0, 15.0 }, 1);
    EXPECT_EQ (graph.values(), (std::vector<double> { 0.5, 0, 0, 0 }));
}

// A width of 0 is replaced while the height of 40 stays, and the attribute, the view and its host
// component must agree on the result.
TEST (GraphUI, SizeUpToOneBecomesTwenty)
{
    Graph graph ("", "arr", { { "size_width", "0" }, { "size_height", "40" } });
    // Rewritten as "20", then as six decimals by the resize.
    EXPECT_EQ (graph.object->getFloatAttribute ("size_width"), 20.0f);
    EXPECT_EQ (graph.view->width, 20.0f);
    EXPECT_EQ (graph.view->height, 40.0f);
    EXPECT_EQ (graph.view->getHost()->getWidth(), 20);
}

TEST (GraphUI, HideThenShow)
{
    Graph graph ("", "arr");
    // JUCE components start out invisible, so without this the first check could pass even if
    // "hide" had no effect.
    graph.view->getHost()->setVisible (true);
    graph.object->setAttribute ("hide", "1");
    graph.view->refreshAttributes();
    EXPECT_FALSE (graph.view->getHost()->isVisible());
    graph.object->setAttribute ("hide", "0");
    graph.view->refreshAttributes();
    EXPECT_TRUE (graph.view->getHost()->isVisible());
}

//==============================================================================
/** A "drawline" with its view on a fake of the given size. */
struct Line
{
    // The surface gets its size before init(), and the calls made by init() are cleared, so g
    // holds exactly one draw when the constructor returns.
    Line (double w, double h, Attributes extra)
        : patch (test::patchWithObject ("drawline", extra))
    {
        patch.target()->getUI();
        view = dynamic_cast<DrawLineUI*> (patch.target()->getView());
        view->drawing = &g;
        g.size = { w, h };
        view->init();
        g.clear();
        view->drawRect ({});
    }

    test::Patch patch;
    DrawLineUI* view = nullptr;
    test::RecordingGraphics g;
};

// The two end points, each an x, y pair, expected for a view of w x h.
struct StraightCase
{
    const char* name;
    double w, h;
    std::vector<double> from, to;
};

void PrintTo (const StraightCase& c, std::ostream* os) { *os << c.name; }

class DrawLineStraight : public ::testing::TestWithParam<StraightCase> {};

// The line runs through the middle of the shorter side: a view of 20 x 60 has it at x = 10 from y
// = 0 to y = 60.
TEST_P (DrawLineStraight, RunsAlongTheLongerSide)
{
    const auto& c = GetParam();
    Line line (c.w, c.h, { { "draw_frame", "0" } });
    const auto moves = line.g.callsNamed ("moveTo");
    const auto lines = line.g.callsNamed ("lineTo");
    ASSERT_EQ (moves.size(), 1u);
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (moves[0].numbers, c.from);
    EXPECT_EQ (lines[0].numbers, c.to);
}

INSTANTIATE_TEST_SUITE_P (Table, DrawLineStraight, ::testing::Values (
    StraightCase { "Vertical", 20.0, 60.0, { 10.0, 0.0 }, { 10.0, 60.0 } },
    StraightCase { "Horizontal", 60.0, 20.0, { 0.0, 10.0 }, { 60.0, 10.0 } }),
    test::PrintedName());

// The three curves start on the left edge 33.33 apart, the last at height 1, and share one end
// point. The convergence point 0.5 of a height of 100 puts that end at y = 50.
TEST (DrawLineUI, FanOfThreeMeetsAtTheConvergencePoint)
{
    Line line (100.0, 100.0, { { "type", "1" }, { "number-lines", "3" }, { "line-width", "1" }, { "converge-point", "0.5" } });
    const auto moves = line.g.callsNamed ("moveTo");
    const auto curves = line.g.callsNamed ("addBezierCurve");
    ASSERT_EQ (moves.size(), 3u);
    ASSERT_EQ (curves.size(), 3u);
    const double starts[] = { 67.67, 34.33, 1.0 };

    for (size_t j = 0; j < 3; ++j)
    {
        EXPECT_EQ (moves[j].numbers[0], 0.0);
        // The control points sit halfway across at x = 50, the first at the start's height and the
        // second at the end's. That makes the curve level at both ends.
        EXPECT_NEAR (moves[j].numbers[1], starts[j], 0.01);
        // Leaves horizontally, arrives horizontally at (W, 50).
        EXPECT_EQ (curves[j].numbers[0], 50.0);
        EXPECT_EQ (curves[j].numbers[1], moves[j].numbers[1]);
        EXPECT_EQ (curves[j].numbers[2], 50.0);
        EXPECT_EQ (curves[j].numbers[3], 50.0);
        EXPECT_EQ (curves[j].numbers[4], 100.0);
        EXPECT_EQ (curves[j].numbers[5], 50.0);
    }

    // The lines are drawn as a path each, which allows them to differ in colour.
    EXPECT_EQ (line.g.callsNamed ("drawGraphicsPath").size(), 3u);
}

// Number 1 selects the foreground, 2 the background, and 3 is the value that changes nothing. The
// middle line therefore adds no setFrameColor, leaving two calls from the fan and one from the
// frame.
TEST (DrawLineUI, ColourNumbersPickFrameForeOrBackAndOthersKeepThePrevious)
{
    Line line (100.0, 100.0, { { "type", "1" }, { "number-lines", "3" }, { "number", "1" }, { "number1", "3" }, { "number2", "2" } });
    const auto frames = line.g.callsNamed ("setFrameColor");
    // Line 0 fore, line 1 keeps it, line 2 back; then the frame.
    ASSERT_EQ (frames.size(), 3u);
    EXPECT_EQ (frames[0].numbers, (std::vector<double> { 0x22, 0x22, 0x22, 255 }));
    EXPECT_EQ (frames[1].numbers, (std::vector<double> { 0xee, 0xee, 0xee, 255 }));
    EXPECT_EQ (frames[2].numbers, (std::vector<double> { 0x59, 0x59, 0x59, 255 }));
}
} // namespace

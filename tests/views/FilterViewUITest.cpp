/*
 * Checks a filter curve view by recording the drawing calls it makes and comparing their names and
 * coordinates with values worked out by hand. Filter builds a patch around one object, attaches a
 * RecordingGraphics to its view, and path() turns one draw into the list of calls that make up the
 * curve. The tests on the object itself cover its inlets, its default attributes and writes that
 * arrive from another thread. The drawing tests depend on the fixed order of nine calls, because
 * they pick out corners and control points by index.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/SimpleAsyncRequest.h"
#include "views/FilterViewUI.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

/** A "filterview" 200 x 100 whose view draws on a recording fake. */
struct Filter
{
    // getUI() runs before getView(), and the recording surface is attached before init(), so the
    // first drawing state already lands on it. The surface size matches the size attributes, which
    // lets the expected coordinates be computed from 200 x 100.
    explicit Filter (Attributes extra)
    {
        extra.push_back ({ "size_width", "200" });
        extra.push_back ({ "size_height", "100" });
        // path() keeps what follows the first beginGraphicsPath, so a frame drawn after the curve
        // would be counted as part of it.
        extra.push_back ({ "draw_background", "0" });
        extra.push_back ({ "draw_frame", "0" });
        p = test::patchWithObject ("filterview", extra);
        p->target()->getUI();
        view = dynamic_cast<FilterViewUI*> (p->target()->getView());
        view->drawing = &g;
        g.size = { 200.0, 100.0 };
        view->init();
    }

    /** The path's calls, from beginGraphicsPath on (empty when no curve is drawn). */
    std::vector<test::GraphicsCall> path()
    {
        // Clearing first limits the result to this one draw, so path() can be called repeatedly.
        g.clear();
        view->refreshAttributes();
        view->drawRect ({});
        std::vector<test::GraphicsCall> out;
        bool inPath = false;

        for (const auto& c : g.calls)
        {
            // Latches on the first beginGraphicsPath and stays set, which drops whatever was drawn
            // before the curve.
            inPath = inPath || c.name == "beginGraphicsPath";

            // Colour changes are left out so that the geometry keeps fixed positions: 2 is the
            // line to Q1, 4 the rise, 6 the fall, 7 the line to Q3.
            if (inPath && c.name != "setFrameColor")
                out.push_back (c);
        }

        return out;
    }

    test::Patch p;
    FilterViewUI* view = nullptr;
    test::RecordingGraphics g;
};

std::vector<std::string> namesOf (const std::vector<test::GraphicsCall>& calls)
{
    std::vector<std::string> names;

    for (const auto& c : calls)
        names.push_back (c.name);

    return names;
}

// The size check comes first because the loop indexes both vectors by the length of the first. A
// failed ASSERT leaves this helper only; the calling test goes on. The tolerance of 1e-3 absorbs
// float rounding.
void expectNear (const std::vector<double>& actual, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ (actual.size(), expected.size()) << what;

    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-3) << what << " [" << i << "]";
}

TEST (FilterView, TextsPortsAndDefaults)
{
    Filter f ({});
    auto* o = f.p->target();
    EXPECT_EQ (o->getInlets().size(), 4u);
    EXPECT_EQ (o->getOutlets().size(), 0u);
    EXPECT_EQ (o->getInlets()[0]->description, "cutoff inlet");
    EXPECT_EQ (o->getInlets()[3]->description, "filter display type inlet");
    EXPECT_EQ (o->getAttribute ("display"), "0");

    // Defaults are compared as text, so "0.5" and "0.500000" would count as different.
    for (const auto& [key, value] : Attributes { { "control-point-x", "0" }, { "control-point-y", "0" }, { "peak_start", "0" },
                                                 { "peak_width", "0.5" }, { "slope_width", "0.5" }, { "slope_min", "0.1" },
                                                 { "x_padding", "0" }, { "y_padding", "0" }, { "scale", "1" }, { "cutoff_scale", "1" } })
        EXPECT_EQ (o->getAttribute (key.c_str()), value) << key;
}

TEST (FilterView, InletsWriteTheirAttributes)
{
    Filter f ({});
    const char* keys[] = { "cutoff", "resonance", "level", "display" };

    for (int i = 0; i < 4; ++i)
    {
        // Sends 0.25, 1.25, 2.25 and 3.25 to inlets 0 to 3. The attributes hold six decimals, as
        // std::to_string writes them, and "display" keeps "3.250000" without rounding or limiting.
        f.p->sendFloat (i, 0.25f + (float) i);
        EXPECT_EQ (f.p->target()->getAttribute (keys[i]), std::to_string (0.25f + (float) i)) << keys[i];
    }
}

TEST (FilterView, OffTheMessageThreadWritesOnTheMessageThread)
{
    Filter f ({});
    std::thread audio ([&] { f.p->sendFloat (2, 1.0f); });
    // Joining before the attribute is read rules out a race, and shows that the value is still
    // waiting after the sender has finished. runPending() then performs the write on the test's
    // own thread.
    audio.join();
    EXPECT_NE (f.p->target()->getAttribute ("level"), "1.000000");
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (f.p->target()->getAttribute ("level"), "1.000000");
}

TEST (FilterViewUI, NoCurveWithoutLevelOrForAnUnknownType)
{
    // Three reasons for an empty path: "level" not given, "level" 0 with a valid display type, and
    // display type 3 although the level is 1.
    for (const auto& attributes : std::vector<Attributes> { { { "cutoff", "0.5" } },
                                                            { { "cutoff", "0.5" }, { "level", "0" }, { "display", "1" } },
                                                            { { "cutoff", "0.5" }, { "level", "1" }, { "display", "3" } } })
    {
        Filter f (attributes);
        EXPECT_TRUE (f.path().empty());
    }
}

TEST (FilterViewUI, ThePathStartsAtThePenAndFollowsTheCorners)
{
    // Low-pass, resonance 0, cutoff 0.75: X = 150, flat at 50 to X - pw = 50, no peak, fall to 0 at X + sw = 250.
    Filter f ({ { "cutoff", "0.75" }, { "level", "1" } });
    const auto p = f.path();
    EXPECT_EQ (namesOf (p), (std::vector<std::string> { "beginGraphicsPath", "moveTo", "addLine", "moveTo", "addBezierCurve", "moveTo",
                                                        "addBezierCurve", "addLine", "drawGraphicsPath" }));
    ASSERT_EQ (p.size(), 9u);
    expectNear (p[1].numbers, { 0, 50 }, "Q0");
    expectNear (p[2].numbers, { 50, 50 }, "Q1");
    // A curve's numbers are two control points and the end point. Here both control points sit on
    // Q1 at (50, 50), and the curve ends on the cutoff's vertical at (150, 50).
    expectNear (p[4].numbers, { 50, 50, 50, 50, 150, 50 }, "rise to K");
    expectNear (p[6].numbers, { 250, 50, 250, 0, 250, 0 }, "fall to Q2");
    // Q2 lies at 250, beyond the right edge, yet the last line still ends at the view's width of
    // 200.
    expectNear (p[7].numbers, { 200, 0 }, "Q3");
    EXPECT_EQ (p[8].numbers[0], 0.0) << "stroked";
}

// One row of the table: the attributes that differ from the defaults and the expected numbers. The
// corners q1 and q3 hold one x, y pair each; rise and fall hold two control points and an end
// point, six numbers in all.
struct ShapeCase
{
    const char* name;
    Attributes attributes;
    std::vector<double> q1, rise, fall, q3;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the parameter.
void PrintTo (const ShapeCase& c, std::ostream* os) { *os << c.name; }

class FilterShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P (FilterShape, CornersAndControlPoints)
{
    // Taken as a copy, because GetParam() returns a const reference and "level" still has to be
    // appended. Without a level no curve would be drawn.
    auto attributes = GetParam().attributes;
    attributes.push_back ({ "level", "1" });
    Filter f (attributes);
    const auto p = f.path();
    ASSERT_EQ (p.size(), 9u);
    expectNear (p[2].numbers, GetParam().q1, "Q1");
    expectNear (p[4].numbers, GetParam().rise, "rise");
    expectNear (p[6].numbers, GetParam().fall, "fall");
    expectNear (p[7].numbers, GetParam().q3, "Q3");
}

// The cutoff's vertical X is cutoff times the padded width; Q1 lies the rise width to its left and
// Q2 the fall width to its right. In LowPassPeak that gives 150 - 70 = 80 and 150 + 50 = 200, with
// the peak at 50 * 1.3 = 65. In BandPass it gives 100 - 55 = 45 and 100 + 55 = 155.
INSTANTIATE_TEST_SUITE_P (Table, FilterShape, ::testing::Values (
    // rp = 0.3: peak 30 % above the base 50; rise 0.7 * 200 * 0.5 = 70; fall (1 - 0.5) * 200 * 0.5 = 50.
    ShapeCase { "LowPassPeak", { { "cutoff", "0.75" }, { "resonance", "0.5" }, { "peak_start", "0.2" } },
                { 80, 50 }, { 80, 50, 80, 65, 150, 65 }, { 200, 65, 200, 0, 200, 0 }, { 200, 0 } },
    // "control-point-x" 1: both rise control points on the peak's vertical; "control-point-y" 1 on it too.
    ShapeCase { "ControlPointsOnThePeak", { { "cutoff", "0.75" }, { "control-point-x", "1" }, { "control-point-y", "1" } },
                { 50, 50 }, { 150, 50, 150, 50, 150, 50 }, { 150, 50, 150, 0, 250, 0 }, { 200, 0 } },
    // x_padding 0.1 of 200: w2 = 160, X = 80, pw = sw = 80.
    ShapeCase { "PaddingAsFraction", { { "cutoff", "0.5" }, { "x_padding", "0.1" } },
                { 0, 50 }, { 0, 50, 0, 50, 80, 50 }, { 160, 50, 160, 0, 160, 0 }, { 160, 0 } },
    // x_padding 4 is pixels: w2 = 192.
    ShapeCase { "PaddingInPixels", { { "cutoff", "0.5" }, { "x_padding", "4" } },
                { 0, 50 }, { 0, 50, 0, 50, 96, 50 }, { 192, 50, 192, 0, 192, 0 }, { 192, 0 } },
    // x_padding 1 is the whole width on each side: w2 = -200, X = -100; the fall is "slope_min" wide.
    ShapeCase { "PaddingOneIsAFraction", { { "cutoff", "0.5" }, { "x_padding", "1" } },
                { 0, 50 }, { 0, 50, 0, 50, -100, 50 }, { -99.9, 50, -99.9, 0, -99.9, 0 }, { -200, 0 } },
    // High-pass: starts at the bottom, pass band at level * h2 / 2 = 50 on the right.
    ShapeCase { "HighPass", { { "display", "1" }, { "cutoff", "0.5" } },
                { 0, 0 }, { 0, 0, 0, 50, 100, 50 }, { 200, 50, 200, 50, 200, 50 }, { 200, 50 } },
    // Band-pass, resonance 0.5: peak at level * h2 = 100, skirts at 50; widths (1 - 0.9 * 0.5) * 200 * 0.5 = 55.
    ShapeCase { "BandPass", { { "display", "2" }, { "cutoff", "0.5" }, { "resonance", "0.5" } },
                { 45, 50 }, { 45, 50, 45, 100, 100, 100 }, { 155, 100, 155, 50, 155, 50 }, { 200, 50 } }),
    test::PrintedName());

// The limit keeps the factor 1 - r above zero, so both slopes retain a width of 1 around X = 100:
// they start at 99 and end at 101. An unlimited 5 would turn the widths negative.
TEST (FilterViewUI, ResonanceIsHeldAtPointNineNine)
{
    // Low-pass, resonance 5: r = 0.99; fall (1 - 0.99) * 200 * 0.5 = 1.
    Filter f ({ { "cutoff", "0.5" }, { "resonance", "5" }, { "level", "1" } });
    const auto p = f.path();
    ASSERT_EQ (p.size(), 9u);
    expectNear (p[4].numbers, { 99, 50, 99, 99.5, 100, 99.5 }, "rise: pw = 0.01 * 100, peak 1.99 * 50");
    expectNear (p[6].numbers, { 101, 99.5, 101, 0, 101, 0 }, "fall");
}
} // namespace

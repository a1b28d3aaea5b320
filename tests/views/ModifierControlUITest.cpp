/*
 * Drives the "modifierui" object and its view through a small patch and compares what comes out:
 * numbers on the outlets, the "number" attribute and recorded drawing calls. A number at inlet 0
 * is truncated in integer mode, clamped, written to "number" and sent on outlet 0 if it changes
 * the value. The view sizes its circle from that value, reports hovering on outlet 1 and turns
 * vertical drags into new values for the object. Numbers from another thread are sent at once but
 * written to the attribute later, when the pending requests are run.
 */
#include "ControlViewFixture.h"
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/SimpleAsyncRequest.h"
#include "views/ModifierControlUI.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

/** A "modifierui" in a patch whose outlets are recorded, with its view drawing on a fake. */
struct Modifier
{
    // getUI comes before getView so that there is a view to fetch, and the fake and its size are
    // in place before init. The size attributes match the fake's 40 by 20, which the coordinates
    // expected below rely on.
    explicit Modifier (Attributes extra = {})
    {
        extra.push_back ({ "size_width", "40" });
        extra.push_back ({ "size_height", "20" });
        p = test::patchWithObject ("modifierui", extra);
        p->target()->getUI();
        view = dynamic_cast<ModifierControlUI*> (p->target()->getView());
        // The view keeps a pointer to this fixture's own g, so a fixture must not be copied or
        // moved while its view is in use.
        view->drawing = &g;
        g.size = { 40.0, 20.0 };
        view->init();
    }

    // Clears the record first, so the result holds the ellipses of one fresh draw. The other calls
    // of that draw stay in g, where tests read colours, lines and widths afterwards.
    std::vector<test::GraphicsCall> ellipses()
    {
        g.clear();
        view->drawRect ({});
        return g.callsNamed ("drawEllipse");
    }

    test::Patch p;
    ModifierControlUI* view = nullptr;
    test::RecordingGraphics g;
};

TEST (ModifierControl, TextsPortsAndDefaults)
{
    Modifier m;
    auto* o = m.p->target();
    EXPECT_EQ (o->getInlets()[0]->description, "set value");
    EXPECT_EQ (o->getOutlets()[0]->description, "output value");
    EXPECT_EQ (o->getOutlets()[1]->description, "mouse hover status (1/0)");

    for (const auto& [key, value] : Attributes { { "number", "0.0" }, { "integer", "0" }, { "min", "0" }, { "max", "1" },
                                                 { "inset_back", "1" }, { "inset_fore", "3" }, { "inset_frame", "1" },
                                                 { "mouse_sensitivity", "113" }, { "draw_dir_ind_hov", "0" }, { "dir_ind_sep", "10" },
                                                 { "dir_ind_length", "4" }, { "dir_ind_colour", "222222" },
                                                 { "hover_frame_col", "000000" }, { "hover_fore_col", "cceecc" },
                                                 { "hover_back_col", "ffffff" } })
        EXPECT_EQ (o->getAttribute (key.c_str()), value) << key;
}

// Both sent and number describe the settled value, once as the float on outlet 0 and once as the
// attribute's text with six decimals.
struct ValueCase
{
    const char* name;
    Attributes attributes;
    float in;
    float sent;
    const char* number;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValueCase; otherwise a failure would not show the case by its name.
void PrintTo (const ValueCase& c, std::ostream* os) { *os << c.name; }

class ModifierValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P (ModifierValue, TruncatesClampsWritesAndSends)
{
    Modifier m (GetParam().attributes);
    m.p->sendFloat (0, GetParam().in);
    // Stops the case when nothing was sent, since there would then be no last number to compare.
    ASSERT_EQ (m.p->count (0), 1);
    EXPECT_EQ (m.p->lastFloat (0), GetParam().sent);
    EXPECT_EQ (m.p->target()->getAttribute ("number"), GetParam().number);
}

// Truncation drops the fraction, so 2.7 gives 2 and -2.7 gives -2, not -3. It runs before the
// clamp: 0.7 becomes 0, which the minimum lifts to 0.5. The maximum has the last word: with min 3
// and max 2, 0.1 is raised to 3 and then lowered to 2. Each result differs from the starting
// value, as an unchanged value would not be sent.
INSTANTIATE_TEST_SUITE_P (Table, ModifierValue, ::testing::Values (
    ValueCase { "AboveMaxIsMax", {}, 1.5f, 1.0f, "1.000000" },
    ValueCase { "InRange", {}, 0.25f, 0.25f, "0.250000" },
    ValueCase { "WholeTruncatesTowardZeroUp", { { "integer", "1" }, { "min", "-5" }, { "max", "5" } }, 2.7f, 2.0f, "2.000000" },
    ValueCase { "WholeTruncatesTowardZeroDown", { { "integer", "1" }, { "min", "-5" }, { "max", "5" } }, -2.7f, -2.0f, "-2.000000" },
    ValueCase { "TruncationBeforeTheClamp", { { "integer", "1" }, { "min", "0.5" }, { "max", "5" }, { "number", "1" } }, 0.7f, 0.5f, "0.500000" },
    ValueCase { "MinAboveMaxGivesMax", { { "min", "3" }, { "max", "2" } }, 0.1f, 2.0f, "2.000000" }),
    test::PrintedName());

// The comparison is made on the settled value, not on the raw input, so an input that truncates to
// the current value is dropped too.
TEST (ModifierControl, TheCurrentValueAgainSendsNothing)
{
    Modifier m;
    m.p->sendFloat (0, 0.5f);
    m.p->sendFloat (0, 0.5f);
    EXPECT_EQ (m.p->count (0), 1);

    Modifier whole ({ { "integer", "1" }, { "max", "5" } });
    whole.p->sendFloat (0, 0.9f); // truncates to the current 0
    EXPECT_EQ (whole.p->count (0), 0);
}

// A bang sends without comparing, so the 0.75 from the patch text goes out although no number has
// arrived and nothing has changed.
TEST (ModifierControl, BangSendsTheCurrentValue)
{
    Modifier m (Attributes { { "number", "0.75" } });
    m.p->target()->bang (0);
    ASSERT_EQ (m.p->count (0), 1);
    EXPECT_EQ (m.p->lastFloat (0), 0.75f);
}

TEST (ModifierControl, OffTheMessageThreadTheNumberIsWrittenOnTheMessageThread)
{
    Modifier m;
    // The join makes the checks below run after the send has finished, so a count of 1 shows that
    // the output did not wait for the pending request.
    std::thread audio ([&] { m.p->sendFloat (0, 1.0f); });
    audio.join();
    EXPECT_EQ (m.p->count (0), 1) << "the output stays synchronous";
    EXPECT_NE (m.p->target()->getAttribute ("number"), "1.000000");
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (m.p->target()->getAttribute ("number"), "1.000000");
}

// The 5 passes the object's own maximum of 10, then the listener reduces it to 1. The object's
// value, the listener and "number" must all agree on that 1, so the listener's answer has to be
// taken before anything is stored.
TEST (ModifierControl, TheListenerSettlesTheValueBeforeItIsWrittenAndSent)
{
    // The range allows 5; the bound internal "depth" (0..1) holds it at 1.
    auto c = test::loadPatch ({ "l depth 0 0 1 0", "+ listener=\"depth\", max=\"10\", name=\"modifierui\"," });
    // The "l" line comes first in the text but takes no place in the object list, so the control
    // is at index 0.
    auto* o = dynamic_cast<ModifierControl*> (c->getObjects().at (0));
    ASSERT_NE (o, nullptr);
    ASSERT_NE (o->getListener(), nullptr);
    const float x = 5.0f;
    o->floatvalue (0, &x);
    EXPECT_EQ (o->value, 1.0f);
    EXPECT_EQ (o->getListener()->getValue(), 1.0f);
    EXPECT_EQ (o->getAttribute ("number"), "1.000000");
}

//==============================================================================
TEST (ModifierControlUI, ValueCircleGrowsFromTheCentre)
{
    // 40 x 20 view, "inset_fore" 3: the full circle is 60 wide, centred on (20, 10).
    Modifier m ({ { "draw_background", "0" }, { "draw_frame", "0" } });
    auto at = [&] (float x) {
        m.p->sendFloat (0, x);
        return m.ellipses();
    };

    // The diameter is height x inset x value, 20 x 3 x 0.5 = 30, and the corner lies half of that
    // from the centre: 20 - 15 = 5 and 10 - 15 = -5. The circle may reach beyond the view.
    auto e = at (0.5f);
    ASSERT_EQ (e.size(), 1u) << "no background or frame";
    EXPECT_EQ (test::rectOf (e[0]), (std::vector<double> { 5.0, -5.0, 30.0, 30.0 })) << "1.5 x height wide";
    EXPECT_EQ (e[0].numbers[4], 1.0) << "filled";

    e = at (0.0f);
    EXPECT_EQ (test::rectOf (e[0]), (std::vector<double> { 20.0, 10.0, 0.0, 0.0 })) << "no size at 0";

    e = at (1.0f);
    EXPECT_EQ (test::rectOf (e[0]), (std::vector<double> { -10.0, -20.0, 60.0, 60.0 }));
}

TEST (ModifierControlUI, BackgroundFrameAndHoverColours)
{
    // The hover colours are not given here, so the hovered pass expects their defaults.
    Modifier m ({ { "draw_background", "1" }, { "draw_frame", "1" }, { "frame_width", "2" }, { "inset_back", "0.5" },
                  { "colour_back", "112233" }, { "colour_fore", "445566" }, { "colour_frame", "778899" } });
    m.p->sendFloat (0, 1.0f);

    // The pass without hover has to come first, because nothing in the loop ends the hover again.
    for (bool hover : { false, true })
    {
        SCOPED_TRACE (hover);

        if (hover)
            m.view->onMouseEntered();

        // The shapes come as background, value circle, frame. Each square is centred on (20, 10)
        // with a side of height x inset: 20 x 0.5 = 10 starts at (15, 5), and the default frame
        // inset of 1 gives 20, starting at (10, 0). The fifth number is 1 for filled and 0 for
        // stroked.
        const auto e = m.ellipses();
        ASSERT_EQ (e.size(), 3u);
        EXPECT_EQ (e[0].numbers, (std::vector<double> { 15.0, 5.0, 10.0, 10.0, 1.0 })) << "background square";
        EXPECT_EQ (e[2].numbers, (std::vector<double> { 10.0, 0.0, 20.0, 20.0, 0.0 })) << "frame square, stroked";
        const auto fills = m.g.callsNamed ("setFillColor");
        const auto frames = m.g.callsNamed ("setFrameColor");
        ASSERT_EQ (fills.size(), 2u);
        EXPECT_EQ (fills[0].numbers, hover ? (std::vector<double> { 0xff, 0xff, 0xff, 255 }) : (std::vector<double> { 0x11, 0x22, 0x33, 255 }));
        EXPECT_EQ (fills[1].numbers, hover ? (std::vector<double> { 0xcc, 0xee, 0xcc, 255 }) : (std::vector<double> { 0x44, 0x55, 0x66, 255 }));
        EXPECT_EQ (frames.back().numbers, hover ? (std::vector<double> { 0, 0, 0, 255 }) : (std::vector<double> { 0x77, 0x88, 0x99, 255 }));
        EXPECT_EQ (m.g.callsNamed ("setLineWidth").back().numbers[0], 2.0);
    }
}

// The tips sit half of the half height from the centre, 10 + 0.5 x 10 = 15 and 10 - 5 = 5. Arms of
// 3 start at x 17 and 23, 3 below the upper tip (y 12) and 3 above the lower one (y 8), as y grows
// upwards.
TEST (ModifierControlUI, ArrowheadsOnlyWhileHoveredAndSwitchedOn)
{
    // h 20: a = 10, b = 20; sep 0.5: tips at y 15 and 5; arms of 3.
    Modifier m ({ { "draw_dir_ind_hov", "1" }, { "dir_ind_sep", "0.5" }, { "dir_ind_length", "3" } });
    m.ellipses();
    EXPECT_TRUE (m.g.callsNamed ("lineTo").empty()) << "not hovered";

    // A move alone is enough to count as hovering; no enter event comes before it.
    m.view->onMouseMoved ({ 1.0, 1.0 });
    m.ellipses();
    std::vector<std::vector<double>> lines;

    for (const auto& c : m.g.calls)
        if (c.name == "moveTo" || c.name == "lineTo")
            lines.push_back (c.numbers);

    EXPECT_EQ (lines, (std::vector<std::vector<double>> { { 17, 12 }, { 20, 15 }, { 20, 15 }, { 23, 12 },
                                                          { 17, 8 }, { 20, 5 }, { 20, 5 }, { 23, 8 } }));
    EXPECT_EQ (m.g.callsNamed ("setLineStyle").back().numbers[0], 1.0);
    // The arrowheads set the last frame colour of the draw, here the default "dir_ind_colour".
    EXPECT_EQ (m.g.callsNamed ("setFrameColor").back().numbers, (std::vector<double> { 0x22, 0x22, 0x22, 255 }));
}

TEST (ModifierControlUI, HoverStatusOnOutletOne)
{
    Modifier m;
    m.view->onMouseEntered();
    ASSERT_EQ (m.p->count (1), 1);
    EXPECT_EQ (m.p->lastFloat (1), 1.0f);
    EXPECT_EQ (m.view->hovered, 1.0f);

    // A release inside keeps the hover and sends nothing.
    m.view->onMouseDown ({ 20.0, 10.0 }, 1);
    m.view->onMouseUp ({ 20.0, 10.0 });
    EXPECT_EQ (m.view->hovered, 1.0f);
    EXPECT_EQ (m.p->count (1), 1);

    // A release outside sends 0 and clears it.
    m.view->onMouseDown ({ 20.0, 10.0 }, 1);
    // x 50 lies outside the 40 wide view, so this release ends the hover even though no exit event
    // has come.
    m.view->onMouseUp ({ 50.0, 10.0 });
    EXPECT_EQ (m.view->hovered, 0.0f);
    ASSERT_EQ (m.p->count (1), 2);
    EXPECT_EQ (m.p->lastFloat (1), 0.0f);

    // Leaving sends 0 without looking at the current state, so a second 0 follows the one from the
    // release.
    m.view->onMouseExited();
    EXPECT_EQ (m.p->count (1), 3);
    EXPECT_EQ (m.p->lastFloat (1), 0.0f);
}

TEST (ModifierControlUI, VerticalDragSetsTheValueThroughTheInlet)
{
    // Range 0..10, sensitivity 100: 50 pixels up from 0.2 give 0.7 of the range.
    Modifier m ({ { "max", "10" }, { "mouse_sensitivity", "100" }, { "number", "2" }, { "integer", "1" } });
    m.view->onMouseDown ({ 20.0, 10.0 }, 1);
    m.view->onMouseDragged ({ 20.0, 60.0 });
    // One number so far: the press itself sends nothing, only the drag does.
    ASSERT_EQ (m.p->count (0), 1);
    EXPECT_EQ (m.p->lastFloat (0), 7.0f);
    // 490 pixels above the press would be 0.2 + 4.9 = 5.1 of the range, or 51, far over the
    // maximum of 10.
    m.view->onMouseDragged ({ 20.0, 500.0 });
    EXPECT_EQ (m.p->lastFloat (0), 10.0f) << "clamped by the object";
}

TEST (ModifierControlUI, DragIsAHostGestureOnlyWithAParameter)
{
    {
        test::ControlView<ModifierControl, ModifierControlUI> f ("modifierui", 40, 20, "parameter=\"gain\"");
        test::HostParameter host (f);
        f.view->onMouseDown ({ 20.0, 10.0 }, 1);
        f.view->onMouseDragged ({ 20.0, 30.0 });
        f.view->onMouseUp ({ 20.0, 30.0 });
        // The press opens the gesture and the release closes it, with no further begin or end for
        // the drag between them.
        EXPECT_EQ (host.log.gestures, (std::vector<bool> { true, false }));
        ASSERT_FALSE (host.log.values.empty());
        // The host receives normalised values, so its last one is compared with the parameter's
        // normalised value and not with the object's own.
        EXPECT_NEAR (host.log.values.back(), host.parameter->getNormalisedValue(), 1e-6);
    }
    {
        test::ControlView<ModifierControl, ModifierControlUI> f ("modifierui", 40, 20, "parameter=\"\"");
        test::HostParameter host (f);
        f.view->onMouseDown ({ 20.0, 10.0 }, 1);
        f.view->onMouseDragged ({ 20.0, 30.0 });
        f.view->onMouseUp ({ 20.0, 30.0 });
        EXPECT_TRUE (host.log.gestures.empty()) << "no parameter, no gesture";
        EXPECT_TRUE (host.log.values.empty());
        EXPECT_NE (f.object->value, 0.0f) << "the value still changes";
    }
}
} // namespace

/*
 * Checks the "radiobuttons" and "simplebutton" objects with their views. Numbers and texts go in
 * at inlet 0, and the tests read back outlet 0, the "number" attribute and the recorded drawing
 * calls. The radio object passes values on as they are, while the toggle truncates and clamps them
 * before it sends, stores and shows them. Neither view turns a click into output. Off the message
 * thread the toggle sends at once, but its attribute changes only when the pending requests are
 * run.
 */
#include "PatchHarness.h"
#include "RecordingGraphics.h"
#include "engine/SimpleAsyncRequest.h"
#include "views/RadioToggleUI.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Red, green, blue and alpha as the fake records them; this one is the default "colour_back",
// a2c4c9.
const std::vector<double> backOfToggle { 0xa2, 0xc4, 0xc9, 255 };
const std::vector<double> foreOfToggle { 0x32, 0xa7, 0xff, 255 };

//==============================================================================
TEST (RadioButtons, PassesNumbersAndTextsOnAndBangsTheLast)
{
    auto p = test::patchWithObject ("radiobuttons");
    EXPECT_EQ (p->target()->getInlets()[0]->description, "inlet");
    EXPECT_EQ (p->target()->getOutlets()[0]->description, "selected item number");
    p->sendFloat (0, 2.5f);
    EXPECT_EQ (p->lastFloat (0), 2.5f);
    p->sendString (0, "3");
    EXPECT_EQ (p->lastFloat (0), 3.0f);
    // Text that looks like an attribute command is not treated as one: it has no leading number,
    // so it gives 0 and is sent like the others.
    p->sendString (0, "@colour_back 00ff00");
    EXPECT_EQ (p->lastFloat (0), 0.0f) << "every text becomes a number";
    p->sendFloat (0, 7.0f);
    p->sendBang (0);
    // Two numbers, two texts and one bang make five outputs, one for each input.
    EXPECT_EQ (p->count (0), 5);
    EXPECT_EQ (p->lastFloat (0), 7.0f);
}

TEST (RadioButtons, ViewDrawsBackgroundAndFrameAndIgnoresClicks)
{
    auto p = test::patchWithObject ("radiobuttons", { { "number", "4" } });
    p->target()->getUI();
    auto* view = dynamic_cast<RadioButtonsUI*> (p->target()->getView());
    ASSERT_NE (view, nullptr);
    test::RecordingGraphics g;
    view->drawing = &g;
    view->drawRect ({});
    EXPECT_EQ (g.callsNamed ("drawRect").size(), 2u);
    view->onMouseDown ({ 5.0, 5.0 }, 1);
    view->onMouseUp ({ 5.0, 5.0 });
    // Neither the clicks nor the 4 read from the patch text has sent anything up to here.
    EXPECT_EQ (p->count (0), 0);
    p->sendBang (0);
    EXPECT_EQ (p->lastFloat (0), 4.0f) << "the constructor reads \"number\"";
}

//==============================================================================
struct ToggleCase
{
    const char* name;
    Attributes attributes;
    float in;
    float sent;
    const char* number;
    // True when the settled value should show as on, which adds a second rectangle in the
    // foreground colour.
    bool filled;
};

void PrintTo (const ToggleCase& c, std::ostream* os) { *os << c.name; }

class Toggle : public ::testing::TestWithParam<ToggleCase> {};

TEST_P (Toggle, TruncatesClampsMirrorsAndShows)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject ("simplebutton", c.attributes);
    auto* object = dynamic_cast<ToggleButton*> (p->target());
    object->getUI();
    auto* view = dynamic_cast<ToggleButtonUI*> (object->getView());
    test::RecordingGraphics g;
    view->drawing = &g;

    p->sendFloat (0, c.in);
    // One output is expected even where the value stays 0, as with 0.9 or -3, so the toggle does
    // not drop an unchanged value.
    EXPECT_EQ (p->count (0), 1);
    EXPECT_EQ (p->lastFloat (0), c.sent);
    EXPECT_EQ (object->getAttribute ("number"), c.number);

    view->drawRect ({ 0.0, 0.0, 20.0, 20.0 });
    const auto fills = g.callsNamed ("setFillColor");
    // The background is always filled first and the foreground only when on, so the last fill
    // colour tells the state.
    ASSERT_EQ (fills.size(), c.filled ? 2u : 1u);
    EXPECT_EQ (fills.back().numbers, c.filled ? foreOfToggle : backOfToggle);
    EXPECT_EQ (g.callsNamed ("drawRect").size(), c.filled ? 2u : 1u);
}

// 0.9 is cut to 0, not rounded to 1. With min 2 above max 1 the maximum wins from both sides: 0 is
// raised to 2 and then lowered to 1, and 9 is lowered straight to 1.
INSTANTIATE_TEST_SUITE_P (Table, Toggle, ::testing::Values (
    ToggleCase { "TruncatesBeforeTheClamp", {}, 0.9f, 0.0f, "0.000000", false },
    ToggleCase { "ClampsToTheMaximum", {}, 5.0f, 1.0f, "1.000000", true },
    ToggleCase { "ClampsToTheMinimum", {}, -3.0f, 0.0f, "0.000000", false },
    ToggleCase { "MinimumAboveMaximumGivesTheMaximum", { { "min", "2" }, { "max", "1" } }, 0.0f, 1.0f, "1.000000", true },
    ToggleCase { "MinimumAboveMaximumAlsoFromAbove", { { "min", "2" }, { "max", "1" } }, 9.0f, 1.0f, "1.000000", true }),
    test::PrintedName());

// The button is drawn as on without any number having arrived, so the state comes from the patch
// text alone.
TEST (ToggleButton, DefaultsAndANumberFromThePatchText)
{
    auto p = test::patchWithObject ("simplebutton", { { "number", "1.000000" } });
    auto* object = p->target();
    EXPECT_EQ (object->getAttribute ("colour_back"), "a2c4c9");
    EXPECT_EQ (object->getAttribute ("size_width"), "20");
    EXPECT_EQ (object->getAttribute ("min"), "0");
    object->getUI();
    auto* view = dynamic_cast<ToggleButtonUI*> (object->getView());
    test::RecordingGraphics g;
    view->drawing = &g;
    view->drawRect ({ 0.0, 0.0, 20.0, 20.0 });
    EXPECT_EQ (g.callsNamed ("setFillColor").back().numbers, foreOfToggle);

    view->onMouseDown ({ 5.0, 5.0 }, 1);
    view->onMouseUp ({ 5.0, 5.0 });
    EXPECT_EQ (p->count (0), 0) << "clicks do nothing";
}

TEST (ToggleButton, OffTheMessageThreadSendsAtOnceAndWritesOnTheMessageThread)
{
    auto p = test::patchWithObject ("simplebutton");
    std::thread audio ([&] { p->sendFloat (0, 1.0f); });
    audio.join();
    EXPECT_EQ (p->count (0), 1);
    EXPECT_EQ (p->lastFloat (0), 1.0f);
    // The attribute still holds its default text although 1 has already gone out; until the
    // request runs, the two differ.
    EXPECT_EQ (p->target()->getAttribute ("number"), "0.0") << "not written off the message thread";
    SimpleAsyncRequest::runPending();
    EXPECT_EQ (p->target()->getAttribute ("number"), "1.000000");
}

} // namespace

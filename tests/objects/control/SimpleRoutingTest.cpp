/*
 * Checks the objects that pass messages on: split, join, spigot and switch. Simple cases send into
 * one object and read its recorded outlets; the cases about order and loops load a small wired
 * patch and read what its print objects write to stdout. sendEachKind and expectEachKind work as a
 * pair, so the kinds, their order and the values in one must match the other.
 */
#include "PatchHarness.h"
#include "objects/control/SimpleRouting.h"
#include "views/EmptyViews.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
using Kind = test::Message::Kind;

/** Sends one bang, one number and one text into inlet i. */
void sendEachKind (test::Patch& p, int i)
{
    p->sendBang (i);
    p->sendFloat (i, 2.5f);
    // This text has the form of an attribute message, so the tests also show that it is forwarded
    // as data.
    p->sendString (i, "@hide 1");
}

void expectEachKind (const std::vector<test::Message>& got)
{
    // A failed ASSERT here leaves only this helper; the calling test goes on with its next outlet
    // or inlet.
    ASSERT_EQ (got.size(), 3u);
    EXPECT_EQ (got[0].kind, Kind::Bang);
    EXPECT_EQ (got[1].kind, Kind::Float);
    EXPECT_FLOAT_EQ (got[1].number, 2.5f);
    EXPECT_EQ (got[2].kind, Kind::String);
    EXPECT_EQ (got[2].text, "@hide 1");
}
} // namespace

TEST (Split, PortCountFromArgument)
{
    struct Case { const char* object; int outlets; };

    // Arguments are cut to whole numbers and 2 is the minimum: 3.7 gives 3, while 1, -5 and nan
    // all give 2.
    for (const auto& c : { Case { "split", 2 }, Case { "split 4", 4 }, Case { "split 3.7", 3 }, Case { "split 1", 2 },
                           Case { "split -5", 2 }, Case { "split nan", 2 } })
    {
        SCOPED_TRACE (c.object);
        auto split = test::patchWithObject (c.object);
        ASSERT_TRUE (split.ok()) << split.error();
        EXPECT_EQ (split->target()->getNumOutlets(), c.outlets);
        EXPECT_EQ (split->target()->getNumInlets(), 1);

        // Skips the five letters of "split", so "split 4" becomes "join 4", whose inlets must
        // equal the split's outlets.
        auto join = test::patchWithObject (std::string ("join") + (c.object + 5));
        ASSERT_TRUE (join.ok()) << join.error();
        EXPECT_EQ (join->target()->getNumInlets(), c.outlets);
        EXPECT_EQ (join->target()->getNumOutlets(), 1);
    }
}

TEST (Split, EveryKindReachesEveryOutlet)
{
    auto p = test::patchWithObject ("split 3");
    ASSERT_TRUE (p.ok()) << p.error();
    sendEachKind (p, 0);

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        expectEachKind (p->sent (k));
    }

    EXPECT_TRUE (p->target()->getAttribute ("hide").empty());
}

TEST (Split, LeftOutletChainRunsFirst)
{
    // outlet 0 feeds "+ 1" into a print; outlet 1 feeds a print directly
    test::CaptureStdout cap;
    // Objects count from 0 in the order of their + lines, and a > line reads source, outlet,
    // target, inlet. So "> 0 1 3 0" joins the split's outlet 1 to the right print.
    auto c = test::loadPatch ({ "+ name=\"split\",", "+ arg1=\"1\", name=\"+\",", "+ arg1=\"left\", name=\"print\",",
                                "+ arg1=\"right\", name=\"print\",", "> 0 0 1 0", "> 1 0 2 0", "> 0 1 3 0" });
    const float v = 4.f;
    c->getObjects()[0]->floatvalue (0, &v);

    const auto text = cap.text();
    const auto left = text.find ("left: 5.000000");
    const auto right = text.find ("right: 4.000000");
    ASSERT_NE (left, std::string::npos) << text;
    ASSERT_NE (right, std::string::npos) << text;
    // Both texts were found, so the positions can be compared: 4 + 1 is printed before outlet 1
    // delivers its 4, which means outlet 0's whole chain ends first.
    EXPECT_LT (left, right);
}

TEST (Split, LoopOnItselfStopsAtTheDepthLimitForEveryKind)
{
    // outlet 0 feeds a print, outlet 1 comes back into the split: each level of the
    // loop prints once, one level deeper each time, until the limit drops the rest.
    struct Case { const char* name; void (*send) (SimpleObject&); const char* printed; };
    // Static, so the lambdas can take its address without a capture; with one they would not
    // convert to the plain function pointer in Case.
    static constexpr float one = 1.0f;

    for (const auto& c : { Case { "bang", [] (SimpleObject& o) { o.bang (0); }, "tap: bang" },
                           Case { "number", [] (SimpleObject& o) { o.floatvalue (0, &one); }, "tap: 1.000000" },
                           Case { "text", [] (SimpleObject& o) { o.stringvalue (0, "word"); }, "tap: word" } })
    {
        SCOPED_TRACE (c.name);
        auto controller = test::loadPatch ({ "+ name=\"split\",", "+ arg1=\"tap\", name=\"print\",", "> 0 0 1 0",
                                             "> 0 1 0 0" });
        auto& split = *controller->getObjects()[0];

        // The second round must print as often as the first, which holds only if the depth count
        // returns to its start after the limit was hit.
        for (int round = 1; round <= 2; ++round)
        {
            SCOPED_TRACE (round);
            std::string text;
            {
                test::CaptureStdout capture;
                c.send (split);
                text = capture.text();
            }
            size_t printed = 0;

            for (auto at = text.find (c.printed); at != std::string::npos; at = text.find (c.printed, at + 1))
                ++printed;

            // The print is one delivery deeper than the split that feeds it, so the
            // splits at depths 0 to limit - 1 each reach it, and the limit's own does not.
            EXPECT_EQ (printed, (size_t) MessageDepthGuard::maxDepth);
            EXPECT_NE (text.find ("nested more than 1000 deep"), std::string::npos) << text.substr (0, 300);
            // First and last position agree only if there is one entry; the line above rules out
            // the case where both are npos.
            EXPECT_EQ (text.find ("nested more than"), text.rfind ("nested more than")) << "logged twice";
        }
    }
}

TEST (Join, EveryInletPassesEveryKind)
{
    auto p = test::patchWithObject ("join 3");
    ASSERT_TRUE (p.ok()) << p.error();

    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        p->clear();
        sendEachKind (p, i);
        expectEachKind (p->sent (0));
    }
}

TEST (Split, ViewIsMadeOnceAndHasNoComponent)
{
    for (const char* name : { "split", "join" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        auto* o = p->target();

        EXPECT_EQ (o->getUI(), nullptr);
        auto* view = dynamic_cast<KestroUISplit*> (o->getView());
        ASSERT_NE (view, nullptr);
        EXPECT_EQ (view->model, o);
        EXPECT_EQ (o->getUI(), nullptr);
        EXPECT_EQ (o->getView(), view);
    }
}

TEST (Spigot, ValveHoldsBackNumbers)
{
    auto p = test::patchWithObject ("spigot");
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendFloat (0, 5.f);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 5.f);
    p->sendFloat (1, 0.f);
    p->sendFloat (0, 7.f);
    p->sendBang (0);
    // Still only the 5: a closed valve holds back the 7 and the bang, yet the 7 is stored. Opening
    // sends nothing; the bang into inlet 1 then releases it.
    EXPECT_EQ (p->count (0), 1);
    p->sendFloat (1, 1.f);
    EXPECT_EQ (p->count (0), 1);
    p->sendBang (1);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 7.f);
    p->sendFloat (1, std::numeric_limits<float>::quiet_NaN()); // not zero: stays open
    p->sendFloat (2, 9.f);
    EXPECT_EQ (p->count (0), 2);
    p->sendString (0, "3");
    EXPECT_FLOAT_EQ (p->lastFloat (0), 3.f);
}

TEST (Switch, SelectorPicksAnInput)
{
    auto p = test::patchWithObject ("switch 1");
    ASSERT_TRUE (p.ok()) << p.error();

    struct Step { int inlet; float value; float sent; };

    // The steps share one patch, so order matters. The argument 1 is the first input's starting
    // value, which is why a 5 into inlet 2 still sends 1. Selector 1 or .5 picks inlet 2's 5, and
    // 0 picks inlet 1 again; each send gives exactly one message.
    for (const auto& s : { Step { 2, 5.f, 1.f }, Step { 0, 1.f, 5.f }, Step { 0, .5f, 5.f }, Step { 0, 0.f, 1.f },
                           Step { 1, 8.f, 8.f }, Step { 7, 0.f, 8.f } })
    {
        SCOPED_TRACE (std::to_string (s.value) + " -> " + std::to_string (s.inlet));
        const int before = p->count (0);
        p->sendFloat (s.inlet, s.value);
        ASSERT_EQ (p->count (0), before + 1);
        EXPECT_FLOAT_EQ (p->lastFloat (0), s.sent);
    }
}

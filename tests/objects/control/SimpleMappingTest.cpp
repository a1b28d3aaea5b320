/*
 * Checks the objects that map or generate numbers: clip, range, curve, count and random. Tables of
 * steps send numbers to inlets and compare each answer, while the random tests recompute the
 * generator independently from a chosen seed. Steps within a case share one loaded patch, so later
 * answers depend on earlier ones. The last tests load whole patches, some with a message box that
 * feeds an object during loading, and read the results back from what a print object writes to
 * standard output.
 */
#include "objects/control/SimpleMapping.h"
#include "support/AllocationGuard.h"
#include "support/CaseNames.h"
#include "support/PatchHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** One number into an inlet and what outlet 0 sends in answer (nothing when empty). */
struct Step
{
    int inlet;
    float in;
    std::optional<float> out;
};

struct StepCase
{
    const char* object;
    std::vector<Step> steps;
};

// GoogleTest prints a parameter with this operator; without it a failing case would be shown as
// raw bytes.
std::ostream& operator<< (std::ostream& os, const StepCase& c)
{
    return os << c.object;
}

class Mapping : public ::testing::TestWithParam<StepCase> {};

TEST_P (Mapping, AnswersEachNumber)
{
    auto p = test::patchWithObject (GetParam().object);
    ASSERT_TRUE (p.ok()) << p.error();

    int expectedCount = 0;

    for (const auto& s : GetParam().steps)
    {
        SCOPED_TRACE ("inlet " + std::to_string (s.inlet) + " <- " + std::to_string (s.in));
        p->sendFloat (s.inlet, s.in);

        if (s.out)
        {
            ++expectedCount;
            // The count is asserted first, since lastFloat() would otherwise hand back an earlier
            // step's answer when nothing was sent.
            ASSERT_EQ (p->count (0), expectedCount);
            EXPECT_NEAR (p->lastFloat (0), *s.out, 1.0e-6f);
        }
        else
        {
            EXPECT_EQ (p->count (0), expectedCount);
        }
    }
}

// A new bound makes clip answer again for its last input: after 0.3, an upper bound of 0.2 sends
// 0.2. range maps 0 to 1 onto its limits, so with -2 and 1 an input of 0.25 gives -2 + 0.25 * 3 =
// -1.25; with crossed limits both inputs answer -1. The count row fits a counter that waits on its
// limit 3: after start 5 and limit 7 it steps to 4 and 5, -1 puts it on 5 silently, and the next
// number gives 6.
INSTANTIATE_TEST_SUITE_P (Table, Mapping, ::testing::Values (
    StepCase { "clip 0 1", { { 0, 1.5f, 1.0f }, { 0, -0.5f, 0.0f }, { 0, 0.3f, 0.3f }, { 2, 0.2f, 0.2f }, { 1, 0.5f, 0.5f } } },
    StepCase { "clip 1 0", { { 0, 0.5f, 1.0f }, { 0, 2.0f, 0.0f }, { 0, -1.0f, 1.0f } } },
    StepCase { "range -1 1", { { 0, 0.5f, 0.0f }, { 0, 0.0f, -1.0f }, { 0, 2.0f, 1.0f } } },
    StepCase { "range -2 1", { { 0, 0.25f, -1.25f } } },
    StepCase { "range 1 -1", { { 0, 0.3f, -1.0f }, { 0, 5.0f, -1.0f } } },
    StepCase { "range 0 10 5", { { 0, 2.5f, 5.0f } } },
    StepCase { "range 0 1", { { 2, 10.0f, {} }, { 4, 2.0f, {} }, { 0, 1.0f, 5.0f }, { 7, 1.0f, {} } } },
    StepCase { "curve", { { 1, 1.0f, 0.0f }, { 0, 0.5f, 0.0909091f }, { 1, -1.0f, 0.9166667f }, { 1, 0.0f, 0.5f }, { 3, 9.0f, 0.5f } } },
    StepCase { "curve 0.5", { { 0, 0.5f, 0.3333333f } } },
    StepCase { "count 0 3", { { 1, 5.0f, {} }, { 2, 7.0f, {} }, { 0, 0.0f, 4.0f }, { 0, 9.0f, 5.0f }, { 0, -1.0f, {} }, { 0, 1.0f, 6.0f } } }),
    test::PrintedName());

TEST (Mapping, BangsSendNothing)
{
    for (const char* name : { "clip 0 1", "range -1 1", "curve 0.5" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        p->sendBang (0);
        p->sendBang (1);
        EXPECT_EQ (p->count (0), 0);
    }
}

//==============================================================================
/** An independent minimal-standard generator (Schrage's method) to check against. */
uint32_t referenceNext (uint32_t s)
{
    // Since 48271 * 44488 + 3399 = 2147483647, the product modulo that prime follows from quotient
    // and remainder without being formed. For s = 44488, hi is 1 and lo is 0, so t is -3399 and
    // one modulus is added: 2147480248.
    const int64_t hi = s / 44488, lo = s % 44488;
    int64_t t = 48271 * lo - 3399 * hi;
    return (uint32_t) (t > 0 ? t : t + 2147483647);
}

float referenceDraw (uint32_t& s)
{
    // A draw takes two steps and joins them as two digits in base k, the second step being the
    // high one; before rounding to float the result runs from 0 to just under 1. The second step
    // is also the state left behind.
    const uint32_t x1 = referenceNext (s);
    const uint32_t x2 = referenceNext (x1);
    s = x2;
    const double k = 2147483646.0;
    return (float) (((double) (x2 - 1) * k + (double) (x1 - 1)) / (k * k));
}

/** A state whose next two draws put u so close to 1 that it rounds to 1.0f. */
uint32_t stateBeforeTopDraw()
{
    // x2 = m - 1 needs x1 = (m - 1) / 48271 mod m; step back once more for the state.
    const uint64_t m = 2147483647;
    // Fermat's little theorem gives the inverse of the multiplier as 48271 to the power m - 2,
    // modulo m, found here by repeated squaring. The factors stay below 2 to the power 31, so each
    // product fits in 64 bits.
    uint64_t inverse = 1, base = 48271, e = m - 2;

    for (; e > 0; e >>= 1, base = base * base % m)
        if (e & 1)
            inverse = inverse * base % m;

    const uint64_t x1 = (m - 1) * inverse % m;
    return (uint32_t) (x1 * inverse % m);
}

SimpleRandom* randomOf (test::Patch& p)
{
    return dynamic_cast<SimpleRandom*> (p.target());
}

TEST (Random, SeededSequencesFollowTheGenerator)
{
    struct Case { const char* object; float range; };

    for (const auto& c : { Case { "random", 0.0f }, Case { "random 10", 10.0f }, Case { "random -4", -4.0f } })
    {
        SCOPED_TRACE (c.object);
        auto p = test::patchWithObject (c.object);
        ASSERT_TRUE (p.ok()) << p.error();
        // Replaces the start state the object picked for itself, so that object and reference
        // begin alike.
        randomOf (p)->seed (12345u);

        uint32_t s = 12345u;

        for (int i = 0; i < 50; ++i)
        {
            p->sendBang (0);
            const float v = referenceDraw (s);
            // Without an argument the fraction goes out as it is; with one it is scaled and cut
            // towards zero, so for -4 a fraction of 0.6 gives -2 and the results run from -3 to 0.
            const float expected = c.range == 0.0f ? v : std::trunc (c.range * v);
            ASSERT_EQ (p->lastFloat (0), expected) << "draw " << i;

            if (c.range > 0.0f)
            {
                EXPECT_TRUE (expected >= 0.0f && expected < c.range);
            }
            else if (c.range < 0.0f)
            {
                EXPECT_TRUE (expected <= 0.0f && expected > c.range);
            }
        }

        EXPECT_EQ (randomOf (p)->getState(), s);
    }
}

TEST (Random, TopDrawNeverReachesTheRange)
{
    struct Case { const char* object; float expected; };

    // The fraction rounds to 1.0f here, so 10 * 1 would give 10 itself; 9 and -3 are the last
    // whole numbers inside their ranges. For 2.5 the cut to 2 is already enough, and without a
    // range 1 is let through.
    for (const auto& c : { Case { "random 10", 9.0f }, Case { "random -4", -3.0f }, Case { "random 2.5", 2.0f }, Case { "random", 1.0f } })
    {
        SCOPED_TRACE (c.object);
        auto p = test::patchWithObject (c.object);
        randomOf (p)->seed (stateBeforeTopDraw());
        p->sendBang (0);
        ASSERT_EQ (p->count (0), 1);
        EXPECT_EQ (p->lastFloat (0), c.expected);
    }
}

TEST (Random, InletsAndTexts)
{
    auto p = test::patchWithObject ("random");
    auto* r = randomOf (p);
    ASSERT_NE (r, nullptr);
    EXPECT_GE (r->getState(), 1u);
    EXPECT_LT (r->getState(), SimpleRandom::modulus);

    p->sendString (1, "5"); // sets the range, sends nothing
    p->sendFloat (1, 5.0f);
    EXPECT_EQ (p->count (0), 0);

    p->sendFloat (0, 0.7f); // the value is not used
    p->sendBang (1);
    p->sendString (0, "hide");
    p->sendString (2, "3");
    ASSERT_EQ (p->count (0), 3);

    for (const auto& m : p->sent (0))
    {
        EXPECT_EQ (m.number, std::trunc (m.number));
        EXPECT_TRUE (m.number >= 0.0f && m.number < 5.0f);
    }

    // 0 and the modulus are the same residue, and the generator could never leave it because 48271
    // * 0 is 0; both seeds become 1.
    r->seed (0u);
    EXPECT_EQ (r->getState(), 1u);
    r->seed (SimpleRandom::modulus);
    EXPECT_EQ (r->getState(), 1u);
}

TEST (Random, GeneratorsMadeTogetherStartApart)
{
    // Many generators in one load are made within the same microsecond or two.
    std::vector<std::unique_ptr<SimpleRandom>> made;
    std::set<uint32_t> states;
    for (int i = 0; i < 95; ++i)
    {
        made.push_back (std::make_unique<SimpleRandom> (0, nullptr));
        states.insert (made.back()->getState());
    }
    EXPECT_EQ (states.size(), made.size());
}

TEST (Random, OneClockReadingStillGivesSpreadSeeds)
{
    // Neighbouring start states would give equal or lattice-spaced first values.
    std::vector<uint32_t> seeds;
    // The clock stays fixed and only the count varies, as for objects made within one tick.
    for (uint64_t n = 0; n < 95; ++n)
        seeds.push_back (SimpleRandom::mixSeed (1'765'000'000'000'000ull, n));
    std::sort (seeds.begin(), seeds.end());
    // After sorting, checking neighbours covers every pair, and the unsigned difference cannot
    // wrap.
    for (size_t i = 1; i < seeds.size(); ++i)
        EXPECT_GT (seeds[i] - seeds[i - 1], 1000u);
}

TEST (Random, MixedSeedsStayInRangeAndSpread)
{
    struct Case { uint64_t clock, count; };
    std::set<uint32_t> seen;
    for (const auto& c : { Case { 0, 0 }, Case { 0, 1 }, Case { 1, 0 }, Case { 1'765'000'000'000'000ull, 0 },
                           Case { 1'765'000'000'000'000ull, 1 }, Case { 1'765'000'000'000'001ull, 0 },
                           Case { ~0ull, ~0ull } })
    {
        const auto s = SimpleRandom::mixSeed (c.clock, c.count);
        EXPECT_GE (s, 1u);
        EXPECT_LE (s, SimpleRandom::modulus - 1u);
        seen.insert (s);
    }
    EXPECT_EQ (seen.size(), 7u);
}

TEST (Random, ThreadsNeverDrawFromOneState)
{
    SimpleRandom r (0, nullptr);
    r.seed (777u);
    constexpr int drawsPerThread = 20000;

    auto drawMany = [&r] { for (int i = 0; i < drawsPerThread; ++i) r.bang (0); };
    std::thread a (drawMany), b (drawMany);
    a.join();
    b.join();

    // Every draw advanced the state by two whole steps: none was lost or shared.
    uint32_t expected = 777u;
    // Two threads with 20000 draws of two steps each make 80000 steps, hence the 4. The order in
    // which the threads take turns does not matter, only the number of steps.
    for (int i = 0; i < 4 * drawsPerThread; ++i)
        expected = SimpleRandom::nextState (expected);
    EXPECT_EQ (r.getState(), expected);
}

TEST (Random, DrawDoesNotAllocate)
{
    SimpleRandom r (0, nullptr);
    r.bang (0);
    EXPECT_NO_ALLOCATION (r.bang (0));
}

//==============================================================================
/** Records the messages of both "count" outlets in arrival order. */
class OrderProbe final : public SimpleObject
{
public:
    OrderProbe() : SimpleObject (0, nullptr)
    {
        addInlet ("value", CONTYPE_FLOAT);
        addInlet ("wrap", CONTYPE_FLOAT);
    }

    void render (int) override {}
    void bang (int inlet) override { events.push_back (inlet == 1 ? "wrap" : "bang"); }
    void floatvalue (int, const float* v) override { events.push_back (std::to_string ((int) *v)); }

    // One list for both inlets is what shows the order between a wrap and a value; separate
    // records per outlet could not.
    std::vector<std::string> events;
};

struct CountCase
{
    const char* object;
    int bangs;
    std::vector<std::string> events;
};

class Count : public ::testing::TestWithParam<CountCase> {};

TEST_P (Count, WrapReportsBeforeTheStartValue)
{
    const auto& c = GetParam();
    auto controller = test::loadPatch ({ test::objectLine (c.object) });
    ASSERT_FALSE (controller->getObjects().empty());
    ASSERT_NE (controller->getObjects()[0], nullptr);

    auto* probe = new OrderProbe();
    // Appended before connecting, because the connections name the probe by its index.
    controller->appendObject (nullptr, probe, true);
    probe->setController (controller.get());
    ASSERT_TRUE (controller->connectObject (nullptr, 0, 0, probe->getIndex(), 0));
    ASSERT_TRUE (controller->connectObject (nullptr, 0, 1, probe->getIndex(), 1));

    auto* count = controller->getObjects()[0];

    for (int i = 0; i < c.bangs; ++i)
        count->bang (0);

    EXPECT_EQ (probe->events, c.events);
}

// The first bang already wraps, and each bang gives one value, so 6 bangs with 2 wraps make 8
// events. A start above the limit counts down, and equal ones wrap every time.
INSTANTIATE_TEST_SUITE_P (Table, Count, ::testing::Values (
    CountCase { "count 0 3", 6, { "wrap", "0", "1", "2", "3", "wrap", "0", "1" } },
    CountCase { "count 3 0", 5, { "wrap", "3", "2", "1", "0", "wrap", "3" } },
    CountCase { "count 2 2", 2, { "wrap", "2", "wrap", "2" } }),
    (test::NamedBy<&CountCase::object>()));

TEST (CountInlets, MinusOneResetsSilentlyAndOtherBangsDoNothing)
{
    auto p = test::patchWithObject ("count 0 3");
    p->sendBang (0);
    p->sendBang (0);
    EXPECT_EQ (p->lastFloat (0), 1.0f);

    // Goes back to the start value 0 without sending it, so the next step gives 1 where an unreset
    // counter would give 2, and the wrap outlet keeps its single bang from the first step.
    p->sendFloat (0, -1.0f);
    p->sendBang (1);
    p->sendBang (2);
    EXPECT_EQ (p->count (0), 2);

    p->sendFloat (0, 5.0f); // acts as a bang
    EXPECT_EQ (p->lastFloat (0), 1.0f);
    EXPECT_EQ (p->count (1), 1);
}
} // namespace

//==============================================================================
namespace
{
/** The numbers a print labelled "out" wrote, in order. */
std::vector<float> printedOut (const std::string& log)
{
    std::vector<float> values;
    const std::string label = "out: ";

    // std::stof stops at the first character that is not part of the number, so the rest of the
    // log may follow. Each search resumes one past the last hit, or it would find the same label
    // again.
    for (auto at = log.find (label); at != std::string::npos; at = log.find (label, at + 1))
        values.push_back (std::stof (log.substr (at + label.size())));

    return values;
}

/** An object fed in the load pass, before its own activation, by a message box
    at a lower position; after the load, inputs to its inlet 0 and what it prints. */
struct LoadPassCase
{
    const char* name;
    std::string object;        // its patch line
    int inlet;                 // where the message box's text arrives
    const char* text;
    std::vector<float> inputs; // after the load, to inlet 0
    std::vector<float> printed;
};

void PrintTo (const LoadPassCase& c, std::ostream* os) { *os << c.name; }

class LoadPassState : public ::testing::TestWithParam<LoadPassCase> {};

TEST_P (LoadPassState, IsKeptThroughActivation)
{
    const auto& c = GetParam();
    // Has to exist before the load, since the message box fires while loading.
    test::CaptureStdout capture;
    auto controller = test::loadPatch ({ "+ loadbang=\"1\", name=\"message\", text=\"" + std::string (c.text) + "\",",
                                         c.object, "+ arg1=\"out\", name=\"print\",",
                                         "> 0 0 1 " + std::to_string (c.inlet), "> 1 0 2 0" });
    auto* object = controller->getObjects().at (1);
    ASSERT_NE (object, nullptr);
    // Setting a value in the load pass may already print an answer; this count lets the test skip
    // those.
    const auto duringLoad = printedOut (capture.text()).size();

    for (float x : c.inputs)
        object->floatvalue (0, &x);

    const auto printed = printedOut (capture.text());
    const std::vector<float> after (printed.begin() + (long) duringLoad, printed.end());
    ASSERT_EQ (after.size(), c.printed.size()) << capture.text();

    for (size_t k = 0; k < after.size(); ++k)
        EXPECT_NEAR (after[k], c.printed[k], 1.0e-6f) << k;
}

// The results rest on the value set during loading. With the output maximum at 100, 0.5 maps to -1
// + 0.5 * 101 = 49.5; with the input minimum at 0.5, 0.75 is halfway, giving 0 between -1 and 1.
INSTANTIATE_TEST_SUITE_P (Table, LoadPassState, ::testing::Values (
    LoadPassCase { "clip upper bound 0.2", "+ arg1=\"0\", arg2=\"1\", name=\"clip\",", 2, "0.2", { 0.5f, 0.1f }, { 0.2f, 0.1f } },
    LoadPassCase { "range output maximum 100", "+ arg1=\"-1\", arg2=\"1\", name=\"range\",", 2, "100", { 0.5f, 0.0f }, { 49.5f, -1.0f } },
    LoadPassCase { "range input minimum 0.5", "+ arg1=\"-1\", arg2=\"1\", name=\"range\",", 3, "0.5", { 0.75f }, { 0.0f } },
    LoadPassCase { "curve coefficient 1", "+ name=\"curve\",", 1, "1", { 0.5f }, { 0.0909091f } },
    LoadPassCase { "curve coefficient -1", "+ arg1=\"0.5\", name=\"curve\",", 1, "-1", { 0.5f }, { 0.9166667f } },
    // stepped once in the load pass (the wrap to 0), so the next bangs go on from there
    LoadPassCase { "count stepped", "+ arg1=\"0\", arg2=\"3\", name=\"count\",", 0, "bang", { 0.0f, 0.0f, 0.0f, 0.0f }, { 1.0f, 2.0f, 3.0f, 0.0f } },
    LoadPassCase { "count limit 1", "+ arg1=\"0\", arg2=\"3\", name=\"count\",", 2, "1", { 0.0f, 0.0f, 0.0f }, { 0.0f, 1.0f, 0.0f } }),
    test::PrintedName());

TEST (LoadPassState, RandomKeepsTheRangeItWasGiven)
{
    test::CaptureStdout capture;
    auto c = test::loadPatch ({ "+ loadbang=\"1\", name=\"message\", text=\"5\",", "+ name=\"random\",",
                                "+ arg1=\"out\", name=\"print\",", "> 0 0 1 1", "> 1 0 2 0" });

    for (int k = 0; k < 50; ++k)
        c->getObjects().at (1)->bang (0);

    const auto printed = printedOut (capture.text());
    ASSERT_EQ (printed.size(), 50u);

    // A lost range would give plain fractions, which the whole-number test rejects.
    for (float v : printed)
        EXPECT_TRUE (v >= 0.0f && v <= 4.0f && v == std::trunc (v)) << v;
}

TEST (LoadPassState, ArgumentsNamingVariablesTakeTheirValues)
{
    // Read when the object is activated, as the operators do.
    struct Case { std::string object; int inlet; float in; float out; };

    for (const auto& c : { Case { "+ arg1=\"lo\", arg2=\"hi\", name=\"clip\",", 0, 5.0f, 2.0f },
                           Case { "+ arg1=\"lo\", arg2=\"hi\", name=\"range\",", 0, 0.5f, 1.5f },
                           Case { "+ arg1=\"half\", name=\"curve\",", 0, 0.5f, 0.3333333f } })
    {
        SCOPED_TRACE (c.object);
        test::CaptureStdout capture;
        // The "&" lines define variables and take no object position, so the object being tested
        // is 0 and print is 1.
        auto controller = test::loadPatch ({ "& lo 1", "& hi 2", "& half 0.5", c.object, "+ arg1=\"out\", name=\"print\",", "> 0 0 1 0" });
        float in = c.in;
        controller->getObjects().at (0)->floatvalue (c.inlet, &in);
        const auto printed = printedOut (capture.text());
        ASSERT_EQ (printed.size(), 1u) << capture.text();
        EXPECT_NEAR (printed[0], c.out, 1.0e-6f);
    }

    test::CaptureStdout capture;
    auto controller = test::loadPatch ({ "& top 2", "+ arg1=\"0\", arg2=\"top\", name=\"count\",", "+ arg1=\"out\", name=\"print\",", "> 0 0 1 0" });

    for (int k = 0; k < 4; ++k)
        controller->getObjects().at (0)->bang (0);

    // top is 2, so the fourth bang wraps to 0.
    EXPECT_EQ (printedOut (capture.text()), (std::vector<float> { 0.0f, 1.0f, 2.0f, 0.0f }));
}
} // namespace

/*
 * Checks the signal arithmetic objects sample by sample, mostly by wiring one into a patch,
 * connecting blocks or sending numbers, rendering, and comparing the output buffer. A table covers
 * operand choice and special values, and separate cases cover unconnected inlets, ignored texts, a
 * zero gain and allocation. Longer blocks of "+~" and "*~" are compared with a plain scalar
 * reference, using inputs salted with special values. One case bypasses the patch and calls the
 * combined render function on hand-built entries.
 */
#include "AllocationGuard.h"
#include "NumberSource.h"
#include "PatchHarness.h"

#include "objects/signal/SimpleSignalArithmetic.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
const float nan = std::numeric_limits<float>::quiet_NaN();

struct Case
{
    const char* object;
    std::vector<float> x, y; // empty: inlet left unconnected (no block)
    std::vector<std::pair<int, float>> numbers;
    // The length of this list also sets how many samples are rendered.
    std::vector<float> expected;
};

class SignalArithmetic : public ::testing::TestWithParam<Case> {};

TEST_P (SignalArithmetic, ComputesEverySample)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.object);
    ASSERT_TRUE (p.ok()) << p.error();

    if (! c.x.empty())
        p->setSignal (0, c.x);

    if (! c.y.empty())
        p->setSignal (1, c.y);

    // Sent after the blocks are connected and before the render, so a number takes effect from the
    // first sample.
    for (const auto& [inlet, v] : c.numbers)
        p->sendFloat (inlet, v);

    p->render ((int) c.expected.size());
    const auto& out = p->output (0);
    ASSERT_EQ (out.size(), c.expected.size());

    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE (test::sameFloat (out[i], c.expected[i])) << c.object << " sample " << i << ": " << out[i];
}

// The argument fills whichever side has no block: "-~ 3" gives 3 - 1 = 2 with a block on the right
// and 5 - 3 = 2 with one on the left. Division by either zero gives 0, not infinity. For "max~" a
// NaN on either side yields the right operand: NaN and 2 give 2, 1 and NaN give NaN. Crossed
// "clip~" bounds raise 0 to 1, then cut it to -1.
INSTANTIATE_TEST_SUITE_P (Table, SignalArithmetic, ::testing::Values (
    Case { "+~ 0.25", {}, {}, {}, { 0.0f, 0.0f } },                          // no input: nothing written
    Case { "+~ 0.25", { 1.0f, -1.0f }, {}, {}, { 1.25f, -0.75f } },
    Case { "+~ 0.25", { 1.0f }, {}, { { 1, 1.0f } }, { 2.0f } },
    Case { "+~ 1", { 1.0f }, {}, { { 0, 5.0f } }, { 2.0f } },               // inlet 0 holds no number
    Case { "+~ 5", { 1.0f, 2.0f }, { 10.0f, 20.0f }, {}, { 11.0f, 22.0f } }, // a block beats the number
    Case { "-~ 3", {}, { 1.0f, 2.0f }, {}, { 2.0f, 1.0f } },                // L - y
    Case { "-~ 3", { 5.0f, 1.0f }, {}, {}, { 2.0f, -2.0f } },
    Case { "-~", { 5.0f, 1.0f }, { 1.0f, 1.0f }, {}, { 4.0f, 0.0f } },
    Case { "-~ 3", {}, { 1.0f }, { { 0, 10.0f } }, { 9.0f } },
    Case { "*~ 0.5", { 2.0f, -4.0f }, {}, {}, { 1.0f, -2.0f } },
    Case { "*~", { 2.0f, 3.0f }, { 4.0f, 0.5f }, {}, { 8.0f, 1.5f } },
    Case { "/~ 4", { 2.0f }, {}, {}, { 0.5f } },
    Case { "/~ 0", { 1.0f, -1.0f }, {}, {}, { 0.0f, 0.0f } },
    Case { "/~ 1", { 1.0f }, {}, { { 1, -0.0f } }, { 0.0f } },
    Case { "/~ 1", { 1.0f }, {}, { { 1, nan } }, { nan } },
    Case { "/~", { 6.0f, 6.0f }, { 3.0f, 0.0f }, {}, { 2.0f, 0.0f } },
    Case { "max~", { -0.5f, 0.5f }, {}, {}, { 0.0f, 0.5f } },
    Case { "max~", { nan, 1.0f }, { 2.0f, nan }, {}, { 2.0f, nan } },
    Case { "min~", { -0.5f, 0.5f }, {}, {}, { -0.5f, 0.0f } },
    Case { "min~ 1", { 3.0f }, { -2.0f }, {}, { -2.0f } },
    Case { "clip~ -1 1", { -2.0f, 0.5f, 2.0f, nan }, {}, {}, { -1.0f, 0.5f, 1.0f, nan } },
    Case { "clip~ 1 -1", { -2.0f, 0.0f, 2.0f }, {}, {}, { -1.0f, -1.0f, -1.0f } }, // crossed: upper wins
    Case { "clip~", { 5.0f, -5.0f }, {}, {}, { 0.0f, 0.0f } },
    Case { "clip~", { 5.0f, -5.0f }, {}, { { 1, -2.0f }, { 2, 2.0f } }, { 2.0f, -2.0f } },
    Case { "pow~ 0 2", { 3.0f }, {}, {}, { 9.0f } },
    Case { "pow~ 0 2", { 3.0f }, {}, { { 1, 0.0f } }, { 0.0f } },        // exponent 0 gives 0, not 1
    Case { "pow~ 2", {}, { 3.0f }, {}, { 8.0f } },
    Case { "pow~", {}, { 3.0f }, {}, { 0.0f } },                            // base 0 gives 0
    Case { "pow~", { 2.0f, -8.0f }, { 0.5f, 1.0f / 3.0f }, {}, { std::sqrt (2.0f), nan } },
    Case { "pow~ 0 -1", { 0.0f }, {}, {}, { std::numeric_limits<float>::infinity() } }),
    [] (const auto& row) { return test::caseName (row.param.object, "x", row.param.x, "y", row.param.y, "numbers", row.param.numbers); });

TEST (SignalArithmetic, PowWithNothingConnectedWritesZeros)
{
    auto p = test::patchWithObject ("pow~ 2 3");
    ASSERT_TRUE (p.ok()) << p.error();

    // The 7s make an untouched buffer visible. "pow~" has to overwrite them with zeros, even
    // though its two numbers alone would give 8.
    std::fill (p->target()->getOutlets()[0]->ownBuffer, p->target()->getOutlets()[0]->ownBuffer + 8, 7.0f);
    p->render (8);

    for (float v : p->output (0))
        EXPECT_EQ (v, 0.0f);
}

TEST (SignalArithmetic, NoInputKeepsThePreviousBlock)
{
    for (const char* name : { "+~ 1", "*~ 2", "/~ 2", "max~", "min~", "clip~ -1 1", "-~ 1" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        test::wireNumberSource (p, 0);
        // Unlike "pow~", these objects leave the output buffer as it was when no block arrives, so
        // the 7s placed here must survive the render.
        std::fill (p->target()->getOutlets()[0]->ownBuffer, p->target()->getOutlets()[0]->ownBuffer + 4, 7.0f);
        p->render (4);

        for (float v : p->output (0))
            EXPECT_EQ (v, 7.0f);
    }
}

TEST (SignalArithmetic, TextsChangeNothing)
{
    for (const char* name : { "+~ 1", "-~ 1", "*~ 1", "/~ 1", "max~ 1", "min~ 1", "clip~ 1 1", "pow~ 1 1" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        p->setSignal (0, { 2.0f });
        p->render (1);
        const float before = p->output (0)[0];

        // Each text goes to every inlet, including ones that would change the result if "5" were
        // taken as a number: "+~ 1" would go from 3 to 7.
        for (int inlet = 0; inlet < p->target()->getNumInlets(); ++inlet)
            for (const char* text : { "5", "@arg1 5", "hide" })
                p->sendString (inlet, text);

        p->render (1);
        EXPECT_EQ (p->output (0)[0], before);
        EXPECT_TRUE (p->target()->getAttribute ("hide").empty());
    }
}

TEST (SignalArithmetic, ZeroGainStopsRenderingUpstreamAndResumes)
{
    auto p = test::patchWithObject ("*~ 1");
    ASSERT_TRUE (p.ok()) << p.error();
    p->setSignal (0, { 0.25f, -0.5f });
    p->render (4);
    auto* source = p->sources[0];
    ASSERT_EQ (source->renderCount, 1);

    p->sendFloat (1, 0.0f);
    p->render (4);
    p->render (4);
    EXPECT_EQ (source->renderCount, 1) << "a zero gain must leave the upstream branch unrendered";

    // The block before the gain change held 0.25 and -0.5, so zeros here show that the output is
    // cleared although the source is skipped.
    for (float v : p->output (0))
        EXPECT_EQ (v, 0.0f);

    p->sendFloat (1, -0.0f); // still zero: stays off
    p->render (4);
    EXPECT_EQ (source->renderCount, 1);

    p->sendFloat (1, 0.5f);
    p->render (4);
    EXPECT_EQ (source->renderCount, 2);
    EXPECT_EQ (p->output (0), (std::vector<float> { 0.125f, -0.25f, 0.125f, -0.25f }));
}

//==============================================================================
// "+~" and "*~" work through long blocks sixteen samples at a time and the rest one by
// one: every sample of blocks around those lengths must be the operation on that sample,
// with specials (signed zeros, NaN, infinities) in every lane position.
float wideInput (int i, int seed)
{
    // Each seventh sample is a special, and the next one in the list follows each time. With seed
    // 1 they sit at 2, 9, 16 and 23, which are positions 2, 9, 0 and 7 in a group of sixteen, so
    // they drift across the lanes. 1e-40 is subnormal and 3e38 lies near the top of the float
    // range. The remaining samples grow with the index, so a swapped or shifted sample shows up.
    const float specials[] = { -0.0f, 0.0f, nan, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               1e-40f, 3.0e38f };

    if ((i + seed) % 7 == 3)
        return specials[(size_t) ((i / 7 + seed) % 7)];

    return std::sin (0.37f * (float) (i + 1) * (float) (seed + 1)) * (float) (i + 1);
}

float applied (bool multiply, float a, float b)
{
    return multiply ? a * b : a + b;
}

/** The same value, the sign of zero included (any NaN matches any NaN). */
bool identical (float a, float b)
{
    // Only NaN differs from itself, so the first test skips the sign comparison for NaN, whose
    // sign bit carries no meaning here.
    return test::sameFloat (a, b) && (a != a || std::signbit (a) == std::signbit (b));
}

struct WideCase
{
    const char* object;
    // When blockOnRight is false, the right operand is the object's argument.
    bool multiply, blockOnRight;
    int n;
};

TEST (SignalArithmetic, LongBlocksGiveTheOperationOnEverySample)
{
    // Lengths cover each split into groups and leftovers: 37 is two groups and 5 singles, 33
    // leaves one, 16 and 64 leave none, and 15 never fills a group. In the 1e30 case sample 30
    // turns 1e-40 into about 1e-10 and sample 37 overflows 3e38 to infinity.
    const WideCase cases[] = { { "+~ 0.25", false, false, 37 }, { "+~", false, true, 64 }, { "+~", false, true, 15 },
                               { "*~ -1.5", true, false, 64 },  { "*~", true, true, 33 },   { "*~ 3", true, false, 16 },
                               { "*~ 1e30", true, false, 50 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.object) + ", " + std::to_string (c.n) + " samples");
        auto p = test::patchWithObject (c.object);
        ASSERT_TRUE (p.ok()) << p.error();
        std::vector<float> x ((size_t) c.n), y ((size_t) c.n);

        for (int i = 0; i < c.n; ++i)
            x[(size_t) i] = wideInput (i, 1), y[(size_t) i] = wideInput (i, 2);

        p->setSignal (0, x);

        if (c.blockOnRight)
            p->setSignal (1, y);

        p->render (c.n);
        const auto& out = p->output (0);
        ASSERT_EQ (out.size(), (size_t) c.n);
        // Read back from the object, so the reference uses the same float the object parsed from
        // its text.
        const float right = p->target()->getFloatAttribute ("arg1");

        for (int i = 0; i < c.n; ++i)
        {
            const float expected = applied (c.multiply, x[(size_t) i], c.blockOnRight ? y[(size_t) i] : right);
            EXPECT_TRUE (identical (out[(size_t) i], expected)) << "sample " << i << ": " << out[(size_t) i];
        }
    }
}

// Rendered together, on blocks a kept render order gathered: each entry's samples, when
// it writes over its own input block too.
TEST (SignalArithmetic, RenderedTogetherInPlaceGiveTheOperationOnEverySample)
{
    for (const auto& [multiply, n] : { std::pair { false, 45 }, { true, 45 }, { false, 64 }, { true, 100 }, { false, 7 } })
    {
        SCOPED_TRACE ((multiply ? "*~, " : "+~, ") + std::to_string (n) + " samples");
        std::vector<std::unique_ptr<SimpleObject>> objects;
        // Sized here and not resized later, because the entries keep raw pointers into these
        // vectors.
        std::vector<std::vector<float>> x (4, std::vector<float> ((size_t) n)), y = x, out = x, expected = x;
        std::vector<SimpleObject::SignalPorts> entries;

        for (int k = 0; k < 4; ++k)
        {
            if (multiply)
                objects.push_back (std::make_unique<SimpleMultiplyTilde> (0, nullptr));
            else
                objects.push_back (std::make_unique<SimplePlusTilde> (0, nullptr));

            const float right = 0.5f + (float) k;
            objects.back()->floatvalue (1, &right);
            // The four entries cover each pairing: 0 is in place with a number, 1 separate with a
            // number, 2 in place with a block, 3 separate with a block. Entries 2 and 3 also hold
            // a number, which the block must override.
            const bool inPlace = k % 2 == 0, withBlock = k >= 2;

            for (int i = 0; i < n; ++i)
            {
                const auto at = (size_t) i;
                x[(size_t) k][at] = wideInput (i, k), y[(size_t) k][at] = wideInput (i, k + 5);
                // Has to be worked out before rendering, since the in-place entries overwrite
                // their own x.
                expected[(size_t) k][at] = applied (multiply, x[(size_t) k][at], withBlock ? y[(size_t) k][at] : right);
            }

            float* target = inPlace ? x[(size_t) k].data() : out[(size_t) k].data();
            // A null right block tells the renderer to use the number stored in the object.
            entries.push_back ({ objects.back().get(), x[(size_t) k].data(), withBlock ? y[(size_t) k].data() : nullptr, target });
        }

        const auto render = multiply ? SimpleMultiplyTilde::renderTogether : SimplePlusTilde::renderTogether;
        render (entries.data(), (int) entries.size(), n);

        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE (identical (entries[(size_t) k].out0[i], expected[(size_t) k][(size_t) i]))
                    << "entry " << k << " sample " << i << ": " << entries[(size_t) k].out0[i];
    }
}

TEST (SignalArithmetic, RenderDoesNotAllocate)
{
    for (const char* name : { "+~", "-~", "*~", "/~", "max~", "min~", "clip~", "pow~" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        p->setSignal (0, { 0.5f, 2.0f });

        // Inlet 1 does not take a signal on every object here; the bounds of "clip~", for one, are
        // sent as numbers in the table above.
        if (p->target()->getInlets()[1]->type == CONTYPE_SIGNAL)
            p->setSignal (1, { 1.5f });

        // The first block runs outside the guard, so the check applies to a repeated render rather
        // than to any first-time setup.
        p->render (64);
        EXPECT_NO_ALLOCATION (p->render (64));
    }
}
} // namespace

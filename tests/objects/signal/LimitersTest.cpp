/*
 * Checks the sample shapers and limiters by feeding known signals into inlet 0 and comparing
 * outlet 0. Objects whose output depends on the current sample alone are checked point by point
 * from a table. pbleplim~ and blsoftclip~ carry state from sample to sample, so they get whole
 * input sequences or time to settle. The last two tests run all the names in kShapers through the
 * same rules for connection, messages and allocation.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// A name added here must keep those rules; one that carries state between blocks also needs an
// exception in the last test.
const char* const kShapers[] = { "softclip~", "softclip2~", "sigmoid~", "tanh~", "dsplim~", "pbleplim~", "blsoftclip~" };

struct CurveCase
{
    const char* object;
    float in, out, tolerance;
};

class MemorylessCurve : public ::testing::TestWithParam<CurveCase> {};

TEST_P (MemorylessCurve, MapsEverySample)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.object);
    ASSERT_TRUE (p.ok()) << p.error();
    // The single value fills the whole block, so all eight outputs must give the same result.
    p->setSignal (0, { c.in });
    p->render (8);

    for (float y : p->output (0))
        EXPECT_NEAR (y, c.out, c.tolerance) << c.object << " of " << c.in;
}

// A tolerance of 0 asks for the exact float. sigmoid~ follows x - x³/6 up to at least 1.417 and
// stands at 0.9428 from 1.5 on. The dsplim~ rows fit 12x(x² + 12) / (x⁴ + 60x² + 144): 12 * 13 /
// 205 at 1, and close to 12/x at 1000. The parentheses around the name generator keep its comma
// from splitting the macro argument.
INSTANTIATE_TEST_SUITE_P (Table, MemorylessCurve, ::testing::Values (
    CurveCase { "softclip~", 2.0f, 1.0f, 0.0f },
    CurveCase { "softclip~", -0.5f, -0.53125f, 0.0f },
    CurveCase { "softclip~", 0.5f, 0.53125f, 0.0f },
    CurveCase { "softclip~", 0.0f, 0.0f, 0.0f },
    CurveCase { "softclip2~", 0.7f, 0.7f, 1e-7f },
    CurveCase { "softclip2~", 1.25f, 1.125f, 1e-7f },
    CurveCase { "softclip2~", 2.0f, 0.0f, 0.0f },
    CurveCase { "sigmoid~", 1.0f, 0.8333333f, 1e-7f },
    CurveCase { "sigmoid~", 1.5f, 0.9428f, 0.0f },
    CurveCase { "sigmoid~", -3.0f, -0.9428f, 0.0f },
    CurveCase { "sigmoid~", 1.417f, 1.417f - 1.417f * 1.417f * 1.417f / 6.0f, 1e-7f },
    CurveCase { "tanh~", 0.5f, std::tanh (0.5f), 0.0f },
    CurveCase { "tanh~", -4.0f, std::tanh (-4.0f), 0.0f },
    CurveCase { "dsplim~", 1.0f, 156.0f / 205.0f, 1e-7f },
    CurveCase { "dsplim~", 3.4641016f, 0.98974f, 1e-5f },
    CurveCase { "dsplim~", 1000.0f, 12.0f / 1000.0f, 1e-5f }),
    (test::NamedBy<&CurveCase::object, &CurveCase::in>()));

TEST (MemorylessCurve, NaNStaysNaN)
{
    for (const char* name : { "softclip~", "sigmoid~" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        p->setSignal (0, { std::nanf ("") });
        p->render (4);
        // A clamp built on comparisons could turn NaN into a limit value, so its passage is
        // checked.
        EXPECT_TRUE (std::isnan (p->output (0)[0]));
    }
}

std::vector<float> runPblep (const std::vector<float>& input)
{
    // A new patch per call starts the limiter without a previous sample. The result is returned as
    // a copy because the patch ends with the function.
    auto p = test::patchWithObject ("pbleplim~");
    p->setSignal (0, input);
    p->render ((int) input.size());
    return p->output (0);
}

TEST (PblepLimiter, RoundsCornersOneSampleLate)
{
    struct Case { std::vector<float> in, out; };
    // For a step s that crosses the clip level at fraction t, the sample before moves by s(1 -
    // t)³/6 and the one after by s t³/6. From 0.9 to 1.2, s is 0.3 and t is 1/3, so 0.9 becomes
    // 0.885185 and the clipped 1 becomes 0.998148. The sample before has to wait for the next
    // input, hence the delay of one.
    const Case cases[] = {
        { { 0.0f, 0.3f, 0.6f, 0.9f, 1.2f, 1.5f, 1.8f }, { 0.0f, 0.0f, 0.3f, 0.6f, 0.885185f, 0.998148f, 1.0f } },
        { { 0.0f, 0.5f, 1.5f, 1.5f, 0.5f, 0.0f }, { 0.0f, 0.0f, 0.479167f, 0.979167f, 0.979167f, 0.479167f } },
        { { 0.0f, -0.5f, -1.5f, -1.5f }, { 0.0f, 0.0f, -0.479167f, -0.979167f } },
        // From one side straight into the other clip: the crossed level is +1, the
        // current sample's side (taking it from the previous sample gave 0.151, 0.995).
        { { 0.0f, -0.5f, 1.5f, 1.5f }, { 0.0f, 0.0f, -0.505208f, 0.859375f } },
    };

    for (const auto& c : cases)
    {
        const auto out = runPblep (c.in);

        for (size_t i = 0; i < c.out.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_NEAR (out[i], c.out[i], 2e-6f);
        }
    }
}

TEST (PblepLimiter, NeverLeavesPlusMinusOne)
{
    std::mt19937 random (7);

    // The correction grows with the step between samples. Going from -0.5 to 50 it would pull the
    // earlier sample to about -8.2 if nothing held it back, so large amplitudes matter here.
    for (float amplitude : { 1.2f, 1.5f, 3.0f, 50.0f })
    {
        SCOPED_TRACE (amplitude);
        std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
        std::vector<float> input (4096);

        for (auto& x : input)
            x = uniform (random);

        // A fast sine too: steep slopes through both clip levels.
        for (int i = 0; i < 512; ++i)
            input[(size_t) i] = amplitude * std::sin (0.6f * (float) i);

        for (float y : runPblep (input))
        {
            ASSERT_LE (y, 1.0f);
            ASSERT_GE (y, -1.0f);
        }
    }
}

TEST (BlSoftClip, SettlesToKnownLevels)
{
    struct Case { float in, out, tolerance; };

    for (const auto& c : { Case { 0.001f, 0.00055f, 2e-6f }, Case { 1.0f, 0.5005f, 5e-4f }, Case { 10.0f, 0.99997f, 5e-5f } })
    {
        SCOPED_TRACE (c.in);
        auto p = test::patchWithObject ("blsoftclip~");
        p->setSignal (0, { c.in });
        // The object needs time to reach a steady level, so the constant input runs for 2048
        // samples and the last one is compared.
        p->render (2048);
        EXPECT_NEAR (p->output (0).back(), c.out, c.tolerance);
    }
}

TEST (BlSoftClip, FullScaleSinePeaksNearHalf)
{
    auto p = test::patchWithObject ("blsoftclip~");
    std::vector<float> sine (441 * 4);

    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::sin (2.0f * 3.14159265f * 1000.0f * (float) i / 44100.0f);

    p->setSignal (0, sine);
    p->render ((int) sine.size());
    float peak = 0.0f;

    // 441 samples are exactly ten periods of 1000 Hz, and skipping them leaves the start-up out of
    // the peak. The expected half agrees with the steady level for an input of 1.
    for (size_t i = 441; i < sine.size(); ++i)
        peak = std::max (peak, std::fabs (p->output (0)[i]));

    EXPECT_NEAR (peak, 0.5f, 0.02f);
}

TEST (Shapers, InletWithoutBlockLeavesOutletAndConnectedOneRendersSilently)
{
    for (const char* name : kShapers)
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        auto* own = p->target()->getOutlets()[0]->ownBuffer;

        // 7 is far outside what these objects put out, so finding it later shows that the outlet
        // was not written.
        for (int i = 0; i < 16; ++i)
            own[i] = 7.0f;

        p->render (16); // never connected: nothing written
        EXPECT_EQ (p->output (0)[15], 7.0f);

        p->setSignal (0, { 0.5f });
        p->render (16);
        EXPECT_NE (p->output (0)[15], 7.0f);

        p->target()->getInlets()[0]->disconnect(); // now reads the silent block
        // The long block gives the objects with state time to run out to silence.
        p->render (4096);
        EXPECT_NEAR (p->output (0)[4095], 0.0f, 1e-6f);
    }
}

TEST (Shapers, IgnoreMessagesAndRenderWithoutAllocating)
{
    for (const char* name : kShapers)
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        EXPECT_EQ (p->target()->getTypeName(), name);
        EXPECT_EQ (p->target()->getCategories(), "Signal, Distortion, Limiter");
        p->setSignal (0, { 0.9f, -1.7f, 0.2f, 3.0f });
        p->render (64);
        // Copied before the messages, since the render inside the allocation check overwrites the
        // outlet.
        const auto before = p->output (0);
        p->sendFloat (0, 5.0f);
        p->sendString (0, "hide");
        p->sendBang (0);
        EXPECT_EQ (p->target()->getAttribute ("hide"), "");
        EXPECT_NO_ALLOCATION (p->render (64));

        // The four-value pattern fits 16 times into 64 samples, so an object without state repeats
        // its block exactly. These two carry state from the previous block, so their second block
        // may differ from the first.
        if (std::string (name) != "pbleplim~" && std::string (name) != "blsoftclip~")
        {
            EXPECT_EQ (p->output (0), before);
        }
    }
}
} // namespace

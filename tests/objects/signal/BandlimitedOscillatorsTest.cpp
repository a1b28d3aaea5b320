/*
 * Checks "pblep~", "mblep~" and "blpulse~" against short runs of samples worked out by hand, and
 * checks how the two saws limit their frequency. The chosen frequencies divide the 44100 Hz sample
 * rate into handy steps, so the phase at a given sample can be told by counting. Phase carries
 * over from one render to the next, so the order of renders and messages within a test decides the
 * expected numbers.
 */
#include "OscillatorMeasure.h"
#include "PatchHarness.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Extra samples in actual are ignored. The size check guards the indexing, but on failure it
// leaves only this helper and the calling test goes on.
void expectBlock (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance = 1.0e-5f)
{
    ASSERT_GE (actual.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
}

TEST (PolyBlepSaw, SmoothsOnlyTheSamplesAroundTheJump)
{
    // 4410 Hz is 0.1 cycle per sample; an offset of 0.95 starts the wave at 0.05.
    auto p = test::patchWithObject ("pblep~ 4410");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (1, 0.95f);
    p->render (5);
    // The plain wave is 2t - 1 with t falling by 0.1: 0.05, 0.95, 0.85, 0.75, 0.65. The first two
    // lie within one step of the jump and are pulled in by 0.25, from -0.9 to -0.65 and from 0.9
    // to 0.65. The other three keep their plain values.
    expectBlock (p->output (0), { -0.65f, 0.65f, 0.7f, 0.5f, 0.3f });
}

TEST (PolyBlepSaw, SignalInletsOverrideStoredNumbers)
{
    auto p = test::patchWithObject ("pblep~ 100");
    ASSERT_TRUE (p.ok()) << p.error();
    // The result must match the test above, so neither the 100 Hz argument nor the stored offset
    // may count while signals are wired.
    p->setSignal (0, { 4410.0f });
    p->setSignal (1, { 0.95f });
    p->render (5);
    expectBlock (p->output (0), { -0.65f, 0.65f, 0.7f, 0.5f, 0.3f });
}

TEST (PolyBlepSaw, ResetRestartsThePhase)
{
    for (const bool byNumber : { false, true })
    {
        SCOPED_TRACE (byNumber ? "number" : "bang");
        auto p = test::patchWithObject ("pblep~ 4410");
        ASSERT_TRUE (p.ok()) << p.error();
        p->render (3);
        p->sendFloat (0, 0.0f); // frozen: 2t - 1 of the current phase

        p->render (4);
        // Three samples at 0.1 cycle each take t from 1 down to 0.7, and 2 * 0.7 - 1 is 0.4.
        expectBlock (p->output (0), { 0.4f, 0.4f, 0.4f, 0.4f });

        if (byNumber)
            p->sendFloat (2, 7.0f);
        else
            p->sendBang (2);

        p->render (4);
        // With t back at 0 and the frequency still 0, the wave stays at 2 * 0 - 1.
        expectBlock (p->output (0), { -1.0f, -1.0f, -1.0f, -1.0f });
    }
}

TEST (MinBlepSaw, PlaysThePlainPhaseRamp)
{
    auto p = test::patchWithObject ("mblep~ 11025");
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (6);
    // 11025 Hz is a quarter cycle per sample. Quarters are exact in a float, so the tolerance can
    // be zero.
    expectBlock (p->output (0), { 0.0f, 0.25f, 0.5f, 0.75f, 0.0f, 0.25f }, 0.0f);

    p->sendFloat (1, 0.5f);
    p->render (3);
    // This is just the ramp going on from 0.25. An added offset of 0.5 would have given 0, 0.25,
    // 0.5.
    expectBlock (p->output (0), { 0.5f, 0.75f, 0.0f }, 0.0f);
}

TEST (BandlimitedPulse, WidthSetsTheLowPart)
{
    // 44.1 Hz: a thousand samples per cycle, so the edges are only one sample wide.
    auto p = test::patchWithObject ("blpulse~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->setSignal (0, { 44.1f });
    p->setSignal (1, { 0.25f });
    const auto x = test::renderSamples (p, 1000);

    // A width of 0.25 makes the first 250 samples low and the other 750 high. Five samples on
    // either side of each edge are skipped.
    for (int i = 5; i < 245; ++i)
        ASSERT_NEAR (x[(size_t) i], -1.5f, 1.0e-4f) << i;

    for (int i = 255; i < 995; ++i)
        ASSERT_NEAR (x[(size_t) i], 0.5f, 1.0e-4f) << i;

    // The two levels cancel over a cycle: 250 * -1.5 + 750 * 0.5 = 0.
    EXPECT_NEAR (test::meanOf (x), 0.0, 1.0e-3);
}

TEST (BandlimitedPulse, NothingWiredIsSilent)
{
    // Unwired inlets read the silent block: 0 Hz and width 0, whatever "arg1" says.
    auto p = test::patchWithObject ("blpulse~ 440");
    ASSERT_TRUE (p.ok()) << p.error();

    for (float v : test::renderSamples (p, 1000))
        ASSERT_EQ (v, 0.0f);
}

//==============================================================================
struct LimitCase
{
    const char* spec;
    std::vector<std::pair<int, float>> signals;
    float value, equivalent;
};

class FrequencyLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P (FrequencyLimit, NumbersAreLimitedTo20kHz)
{
    const auto& c = GetParam();
    std::vector<float> outputs[2];

    for (int k = 0; k < 2; ++k)
    {
        auto p = test::patchWithObject (c.spec);
        ASSERT_TRUE (p.ok()) << p.error();

        for (const auto& [inlet, v] : c.signals)
            p->setSignal (inlet, { v });

        // Sends the number into a running oscillator, with the same history in both runs.
        p->render (16);
        p->sendFloat (0, k == 0 ? c.value : c.equivalent);
        outputs[k] = test::renderSamples (p, 256);
    }

    EXPECT_EQ (outputs[0], outputs[1]);
}

INSTANTIATE_TEST_SUITE_P (Table, FrequencyLimit, ::testing::Values (
    LimitCase { "pblep~ 440", {}, 30000.0f, 20000.0f },
    LimitCase { "pblep~ 440", {}, -5.0f, 0.0f },
    LimitCase { "mblep~ 440", {}, 25000.0f, 20000.0f },
    LimitCase { "mblep~ 440", {}, -5.0f, 0.0f }),
    (test::NamedBy<&LimitCase::spec, &LimitCase::value>()));
} // namespace

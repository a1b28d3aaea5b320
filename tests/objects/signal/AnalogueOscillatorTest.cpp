/*
 * Plays "analogue~" and "fbfm~" through the patch harness and checks what comes out. Some tests
 * measure a settled wave by its level, mean, extremes or direction; others render two patches with
 * the same history and demand identical samples, which shows that a message had no effect or acted
 * as another value. Where a shape or level is measured, a first stretch is rendered and thrown
 * away so that the start-up does not count.
 */
#include "OscillatorMeasure.h"
#include "PatchHarness.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Root of the mean square. An empty vector would divide zero by zero, so callers pass at least one
// sample.
double rmsOf (const std::vector<float>& x)
{
    double sum = 0.0;

    for (float v : x)
        sum += (double) v * v;

    return std::sqrt (sum / (double) x.size());
}

TEST (AnalogueOscillator, NewObjectWithoutArgumentIsSilent)
{
    auto p = test::patchWithObject ("analogue~");
    ASSERT_TRUE (p.ok()) << p.error();

    for (float v : test::renderSamples (p, 4096))
        ASSERT_EQ (v, 0.0f);
}

TEST (AnalogueOscillator, TextsAndBangsChangeNothing)
{
    auto p = test::patchWithObject ("analogue~");
    ASSERT_TRUE (p.ok()) << p.error();
    // Both texts look like numbers, so the exact silence below shows that they are not taken as a
    // frequency or a phase.
    p->sendString (0, "440");
    p->sendString (1, "0.25");
    p->sendBang (0);

    for (float v : test::renderSamples (p, 4096))
        ASSERT_EQ (v, 0.0f);
}

TEST (AnalogueOscillator, StoppedPhaseSettlesToAConstant)
{
    auto p = test::patchWithObject ("analogue~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (1, 0.25f);
    // One second with the phase standing still, which is time enough for the output to settle. The
    // second check compares two samples 999 apart to show that it has stopped moving.
    const auto x = test::renderSamples (p, 44100);
    EXPECT_NEAR (x.back(), 0.4155f, 5.0e-4f);
    EXPECT_NEAR (x.back(), x[x.size() - 1000], 1.0e-5f);
}

TEST (AnalogueOscillator, FallingSawShapeAt100Hz)
{
    auto p = test::patchWithObject ("analogue~ 100");
    ASSERT_TRUE (p.ok()) << p.error();
    test::renderSamples (p, 4410);
    // At 44100 samples per second this is 100 whole cycles of 441 samples, so no part cycle shifts
    // the mean.
    const auto x = test::renderSamples (p, 44100);

    const auto [lowest, highest] = std::minmax_element (x.begin(), x.end());
    EXPECT_NEAR (*lowest, -1.0f, 0.03f);
    EXPECT_NEAR (*highest, 0.83f, 0.03f);
    EXPECT_NEAR (test::meanOf (x), -0.22, 0.02);

    // Falling: most samples are lower than the one before.
    int falling = 0;

    for (size_t i = 1; i < x.size(); ++i)
        falling += x[i] < x[i - 1] ? 1 : 0;

    // A tenth of the samples may rise, about 44 in a cycle of 441, which leaves room for the
    // upward jump and the ringing around it.
    EXPECT_GT (falling, (int) x.size() * 9 / 10);
}

//==============================================================================
TEST (FBFM, PlainCarrierLevelFollowsTheFilterPassband)
{
    // Index 0 and no feedback: a plain 440 Hz sine, 0.03 dB above the table level.
    auto p = test::patchWithObject ("fbfm~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (4, 0.0f);
    test::renderSamples (p, 4410);

    const auto x = test::renderSamples (p, 44100); // 440 whole cycles
    // The root of two turns the RMS of a sine into its peak, so a sine of peak 1 reads 0 dB. The
    // expected 0.03 dB is a peak of about 1.0035.
    const double levelDb = 20.0 * std::log10 (rmsOf (x) * std::sqrt (2.0));
    EXPECT_NEAR (levelDb, 0.03, 0.01);
}

TEST (FBFM, NewObjectPlaysAtOnce)
{
    auto p = test::patchWithObject ("fbfm~");
    ASSERT_TRUE (p.ok()) << p.error();
    test::renderSamples (p, 4410);
    const auto x = test::renderSamples (p, 4410);
    // A plain sine of peak 1 has an RMS of 0.707, so 0.5 is a loose floor for a sounding
    // oscillator.
    EXPECT_GT (rmsOf (x), 0.5);

    // The modulation adds partials: the wave is no longer a plain sine.
    auto plain = test::patchWithObject ("fbfm~");
    plain->sendFloat (4, 0.0f);
    test::renderSamples (plain, 4410);
    // Both patches have rendered 4410 samples before, so the two vectors cover the same stretch of
    // time and differ only through inlet 4.
    EXPECT_NE (x, test::renderSamples (plain, 4410));
}

TEST (FBFM, TextsAndBangsChangeNothing)
{
    std::vector<float> outputs[2];

    for (int k = 0; k < 2; ++k)
    {
        auto p = test::patchWithObject ("fbfm~");
        ASSERT_TRUE (p.ok()) << p.error();

        // Only the second run gets messages, on all six inlets. The first is the reference, and
        // the match must be exact.
        if (k == 1)
            for (int inlet = 0; inlet < 6; ++inlet)
            {
                p->sendString (inlet, "0.7");
                p->sendBang (inlet);
            }

        outputs[k] = test::renderSamples (p, 2048);
    }

    EXPECT_EQ (outputs[0], outputs[1]);
}

//==============================================================================
struct EquivalentCase
{
    const char* spec;
    int inlet;
    float value, equivalent;
};

class OversampledEquivalence : public ::testing::TestWithParam<EquivalentCase> {};

// Frequencies clamp to 0..20000 Hz and phases wrap into one cycle.
TEST_P (OversampledEquivalence, ValueActsAsItsEquivalent)
{
    const auto& c = GetParam();
    std::vector<float> outputs[2];

    for (int k = 0; k < 2; ++k)
    {
        auto p = test::patchWithObject (c.spec);
        ASSERT_TRUE (p.ok()) << p.error();
        // Plays a little first, so the number reaches a running oscillator. Both runs share this
        // history, which is why the outputs can be compared for exact equality.
        p->render (64);
        p->sendFloat (c.inlet, k == 0 ? c.value : c.equivalent);
        outputs[k] = test::renderSamples (p, 1024);
    }

    EXPECT_EQ (outputs[0], outputs[1]);
}

// A frequency stops at the nearer limit, so 30000 acts as 20000 and -30 as 0. A phase keeps its
// fraction instead: 1.25 acts as 0.25, and -0.25 plus one cycle is 0.75. The spec, inlet and value
// together keep the test names distinct, which GoogleTest requires.
INSTANTIATE_TEST_SUITE_P (Table, OversampledEquivalence, ::testing::Values (
    EquivalentCase { "analogue~ 440", 0, 30000.0f, 20000.0f },
    EquivalentCase { "analogue~ 440", 0, -30.0f, 0.0f },
    EquivalentCase { "analogue~ 440", 1, 1.25f, 0.25f },
    EquivalentCase { "analogue~ 440", 1, -0.25f, 0.75f },
    EquivalentCase { "fbfm~", 0, 30000.0f, 20000.0f },
    EquivalentCase { "fbfm~", 1, 30000.0f, 20000.0f },
    EquivalentCase { "fbfm~", 1, -1.0f, 0.0f },
    EquivalentCase { "fbfm~", 5, -0.25f, 0.75f }),
    [] (const auto& row) { return test::caseName (row.param.spec, "inlet", row.param.inlet, row.param.value); });
} // namespace

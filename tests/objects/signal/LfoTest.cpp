/*
 * Tests the lfo object's waveforms, sample and hold, noise, fade-in and input limits on its
 * rendered output. Patches come from seededLfo, whose fixed noise seed lets two objects play the
 * same samples. The object adds 0.001 Hz to the rate, so rate 0 nearly freezes the phase and a
 * test can read one point of a wave. The fade-in makes the first sample after a start or reset 0,
 * so tests render it away, skip it or check it.
 */
#include "AllocationGuard.h"
#include "OscillatorMeasure.h"
#include "PatchHarness.h"

#include "objects/signal/Lfo.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The order gives the inlet numbers: the plain enum converts to int when passed to sendFloat or
// sendBang.
enum Inlet { waveform, rate, phase, intro, smoothing, sampleHold, noiseMix };

/** An "lfo" with a fixed noise seed; the sample that the fade-in zeroes is rendered. */
test::Patch seededLfo (float sampleRate = 44100.0f)
{
    auto p = test::patchWithObject ("lfo", {}, sampleRate);
    EXPECT_TRUE (p.ok()) << p.error();

    if (auto* lfo = dynamic_cast<Kestro_lfo*> (p->target()))
        lfo->seed (777);

    // Nothing has been rendered yet, so settings sent by the caller take effect from the first
    // sample on.
    return p;
}

struct WaveCase
{
    float wave, at, expected;
};

class LfoWave : public ::testing::TestWithParam<WaveCase> {};

TEST_P (LfoWave, ReadsTheWaveAtThePhase)
{
    const auto& c = GetParam();
    auto p = seededLfo();
    p->sendFloat (rate, 0.0f); // one cycle in 1000 s: the phase stands nearly still
    p->sendFloat (waveform, c.wave);
    p->render (1);             // the fade-in's first sample is 0
    // The phase is sent after that first sample, and four more samples move it by less than 1e-10
    // of a cycle, far below the tolerance.
    p->sendFloat (phase, c.at);
    p->render (4);

    for (float v : p->output (0))
        EXPECT_NEAR (v, c.expected, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Table, LfoWave, ::testing::Values (
    WaveCase { 0, 0.25f, 1.0f },
    WaveCase { 0, 0.75f, -1.0f },
    WaveCase { 1, 0.25f, 1.0f },
    WaveCase { 1, 0.75f, -1.0f },
    WaveCase { 1, 0.125f, 0.5f },
    WaveCase { 2, 0.25f, -0.5f },
    WaveCase { 2.9f, 0.25f, -0.5f }, // truncated to the rising saw
    WaveCase { 3, 0.25f, 0.5f },
    WaveCase { 4, 0.25f, 0.0f },
    WaveCase { 4, 0.75f, 1.0f },
    WaveCase { 5, 0.3f, 0.33333334f },
    WaveCase { 5, 0.5f, 0.5833334f },
    WaveCase { 5, 0.8f, 0.9166667f },
    WaveCase { 6, 0.3f, 0.25f },
    WaveCase { 6, 0.7f, 0.6666667f },
    WaveCase { 0, 1.0f, 0.0f }),  // phase 1 reads entry 0
    [] (const auto& row) { return test::caseName ("wave", row.param.wave, "at", row.param.at); });

TEST (Lfo, UnknownWaveformWritesNothingAndStandsStill)
{
    for (const float wave : { 7.0f, -1.0f })
    {
        SCOPED_TRACE (wave);
        auto p = seededLfo();
        p->sendFloat (waveform, 2.0f);
        p->sendFloat (rate, 40.0f);
        p->render (100);
        // A copy is needed, as the next render uses the same outlet. Both renders have 100
        // samples, so an untouched outlet compares equal.
        const auto before = p->output (0);

        p->sendFloat (waveform, wave);
        p->render (100);
        EXPECT_EQ (p->output (0), before);

        // The phase did not move: the saw continues where it stopped.
        p->sendFloat (waveform, 2.0f);
        p->render (1);
        // One step of the saw is 2 * 40.001 / 44100, about 0.0018. Had the phase run on through
        // the 100 silent samples, the difference would be about 0.18. The first block covers 0.09
        // of a cycle, so no wrap comes in between.
        EXPECT_NEAR (p->output (0)[0] - before.back(), 2.0f * 40.001f / 44100.0f, 1.0e-5f);
    }
}

TEST (Lfo, SampleAndHoldRenewsAtItsPeriod)
{
    for (const float sr : { 44100.0f, 48000.0f })
    {
        SCOPED_TRACE (sr);
        auto p = seededLfo (sr);
        p->sendFloat (rate, 40.0f);
        p->sendFloat (sampleHold, 0.01f);
        const auto x = test::renderSamples (p, (int) sr / 10);

        std::vector<size_t> changes;

        for (size_t i = 2; i < x.size(); ++i) // sample 0 is faded out
            if (x[i] != x[i - 1])
                changes.push_back (i);

        ASSERT_GE (changes.size(), 5u);

        // A hold of 0.01 s lasts 441 samples at 44100 Hz and 480 at 48000 Hz. Distances between
        // changes are compared, so the position of the first change does not matter.
        for (size_t k = 1; k < changes.size(); ++k)
            EXPECT_EQ (changes[k] - changes[k - 1], (size_t) (sr / 100.0f));
    }
}

TEST (Lfo, FullNoiseMixIsFreshUniformNoise)
{
    auto p = seededLfo();
    p->sendFloat (noiseMix, 1.0f);
    p->sendFloat (sampleHold, 0.0f);
    p->render (1);
    const auto x = test::renderSamples (p, 1 << 16);

    const auto [lowest, highest] = std::minmax_element (x.begin(), x.end());
    EXPECT_GE (*lowest, -1.0f);
    EXPECT_LT (*highest, 1.0f);
    EXPECT_LT (*lowest, -0.999f);
    // Uniform noise in [-1, 1) has a deviation of 0.577, so the mean of 65536 samples strays by
    // about 0.0023; 0.01 leaves more than four times that.
    EXPECT_NEAR (test::meanOf (x), 0.0, 0.01);

    int repeats = 0;

    // With a hold of 0 a fresh value is due for each sample, so two equal neighbours would mean a
    // value was kept.
    for (size_t i = 1; i < x.size(); ++i)
        repeats += x[i] == x[i - 1] ? 1 : 0;

    EXPECT_EQ (repeats, 0);
}

TEST (Lfo, IntroFadesInLinearlyAfterAReset)
{
    auto p = seededLfo();
    p->sendFloat (rate, 0.0f);
    p->sendFloat (waveform, 4.0f);
    p->sendFloat (phase, 0.75f); // square at 1: the output is the gain itself
    p->sendFloat (intro, 100.0f);
    // The bang starts the fade-in anew with the intro time just set. 100 ms are 4410 samples, so
    // index 441 stands at 0.1, 2205 at 0.5, and 4500 is past the end.
    p->sendBang (intro);

    const auto x = test::renderSamples (p, 5000);
    EXPECT_EQ (x[0], 0.0f);
    EXPECT_NEAR (x[441], 0.1f, 1.0e-4f);
    EXPECT_NEAR (x[2205], 0.5f, 1.0e-4f);
    EXPECT_EQ (x[4500], 1.0f);
}

//==============================================================================
struct ClampCase
{
    Inlet inlet;
    float value, equivalent;
};

class LfoClamp : public ::testing::TestWithParam<ClampCase> {};

// Two seeded objects, one given the value and one its clamped equivalent, play alike.
TEST_P (LfoClamp, ValueActsAsItsEquivalent)
{
    const auto& c = GetParam();
    std::vector<float> outputs[2];

    // Noise, hold and smoothing are turned on first so that a change in any of these settings
    // shows in the output. The tested value is sent last to replace its default here, and the bang
    // restarts the fade-in with it. Equal seeds allow an exact comparison.
    for (int k = 0; k < 2; ++k)
    {
        auto p = seededLfo();
        p->sendFloat (noiseMix, 0.3f);
        p->sendFloat (sampleHold, 0.001f);
        p->sendFloat (smoothing, 0.5f);
        p->sendFloat (rate, 30.0f);
        p->sendFloat (c.inlet, k == 0 ? c.value : c.equivalent);
        p->sendBang (intro);
        outputs[k] = test::renderSamples (p, 8192);
    }

    EXPECT_EQ (outputs[0], outputs[1]);
}

// An intro of 3000 must act as 2000 ms. The 8192 samples cover 186 ms, where the gains would be
// 0.062 and 0.093, so the two can be told apart before the fade ends.
INSTANTIATE_TEST_SUITE_P (Table, LfoClamp, ::testing::Values (
    ClampCase { rate, 100.0f, 40.0f },
    ClampCase { rate, -5.0f, 0.0f },
    ClampCase { phase, 1.5f, 1.0f },
    ClampCase { phase, -2.0f, 0.0f },
    ClampCase { intro, 3000.0f, 2000.0f },
    ClampCase { intro, 0.01f, 0.0f },
    ClampCase { smoothing, 1.0f, 0.999f },
    ClampCase { smoothing, -1.0f, 0.0f },
    ClampCase { sampleHold, -1.0f, 0.0f },
    ClampCase { noiseMix, 2.0f, 1.0f },
    ClampCase { noiseMix, -1.0f, 0.0f }),
    [] (const auto& row) { return test::caseName ("inlet", row.param.inlet, row.param.value); });

TEST (Lfo, RateClampsAtFortyHertz)
{
    auto p = seededLfo();
    p->sendFloat (rate, 100.0f);
    // Two seconds hold about 80 cycles. The expected 40.001 is the limit of 40 plus the 0.001 Hz
    // added to the rate.
    const auto x = test::renderSamples (p, 44100 * 2);
    EXPECT_NEAR (test::zeroCrossingFrequency (x, 44100.0), 40.001, 0.04);
}

TEST (Lfo, RendersWithoutAllocating)
{
    auto p = seededLfo();
    p->sendFloat (noiseMix, 0.5f);
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}
} // namespace

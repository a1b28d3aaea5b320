/*
 * Plays the envelope objects aenv~, env~ and penv~ in one-object patches and compares their output
 * with levels worked out by hand. A test builds the object from its text, sends times and levels
 * to the inlets, then sends the gate to inlet 0, renders and reads the envelope from outlet 0.
 * Settings go in before the gate, and bangs are counted after rendering. For aenv~ and env~ a bang
 * on outlet 1 marks the end of a release, and samplesUntilFinished waits for it where the length
 * is not fixed.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/signal/Envelopes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// The level where the aenv~ release stops is 0.003 as a float widened to double. The output is
// level⁴, so the last audible sample is about 8.1e-11.
constexpr double kEnd4 = 0.003000000026077032 * 0.003000000026077032 * 0.003000000026077032 * 0.003000000026077032;

/** Renders block after block until outlet 1 has banged or `limit` samples passed. */
int samplesUntilFinished (test::Patch& p, int limit)
{
    // The loop stops after the block that held the bang, so output (0) still shows the end of the
    // envelope on return. The result is a multiple of 64 and can pass `limit` by up to 63; a patch
    // that has already banged renders nothing and gives 0.
    int rendered = 0;

    while (p->count (1) == 0 && rendered < limit)
    {
        p->render (64);
        rendered += 64;
    }

    return rendered;
}

//==============================================================================
TEST (AnalogueEnvelope, CoefficientsFollowTimeScaleAndShortestTime)
{
    auto p = test::patchWithObject ("aenv~ 0 0.1 0.5 0.2");
    auto* env = dynamic_cast<AnalogueEnvelope*> (p->target());
    ASSERT_NE (env, nullptr);

    // A time of 0 still takes 0.4 ms: several samples at 44100 Hz.
    EXPECT_DOUBLE_EQ (env->getAttackCoefficient(), std::exp (-1.0 / (double) (0.0004f * 44100.0f)));
    // The same coefficient from plain decimals: 0.0004 * 44100 = 17.64 samples. The tolerance
    // takes up the float rounding of that product.
    EXPECT_NEAR (env->getAttackCoefficient(), std::exp (-1.0 / 17.64), 1e-8);

    // The scale is a power of two on the time: 1 turns 0.01 s into 0.02 s and -1 turns it into
    // 0.005 s. At scale 0, the times -3 and NaN both end at the shortest time, 0.0004 s. The cases
    // share one object, so each sends its own scale before its time.
    struct Case { float scale, time, expectedTau; };

    for (const auto& c : { Case { 1.0f, 0.01f, 0.02f }, Case { -1.0f, 0.01f, 0.005f }, Case { 0.0f, -3.0f, 0.0004f },
                           Case { 0.0f, std::nanf (""), 0.0004f } })
    {
        SCOPED_TRACE (c.scale);
        p->sendFloat (7, c.scale);
        p->sendFloat (1, c.time);
        EXPECT_NEAR (env->getAttackCoefficient(), std::exp (-1.0 / ((double) c.expectedTau * 44100.0)), 1e-6);
    }
}

TEST (AnalogueEnvelope, IdleIsSilentAndNoteOffWhileIdleDoesNothing)
{
    auto p = test::patchWithObject ("aenv~ 0.01 0.1 0.5 0.1");
    p->sendFloat (0, 0.0f);
    p->render (100);

    for (float y : p->output (0))
        EXPECT_EQ (y, 0.0f);

    EXPECT_EQ (p->count (1), 0);
}

TEST (AnalogueEnvelope, FullNoteRisesToOneSettlesAtSustainAndFinishes)
{
    auto p = test::patchWithObject ("aenv~ 0.001 0.002 0.5 0.002");
    p->sendFloat (0, 1.0f);
    p->render (2048);
    const auto& attack = p->output (0);
    float peak = 0.0f;

    for (float y : attack)
        peak = std::max (peak, y);

    // The attack may overshoot 1 by a little before the decay takes over, so the peak is held to a
    // range and not to an exact value.
    EXPECT_GE (peak, 1.0f);
    EXPECT_LT (peak, 1.2f);
    EXPECT_NEAR (attack.back(), 0.0625f, 1e-4f); // sustain 0.5, output is level⁴

    p->sendFloat (0, 0.0f);
    const int took = samplesUntilFinished (p, 44100);
    EXPECT_EQ (p->count (1), 1);
    EXPECT_LT (took, 4410);

    const auto& last = p->output (0);
    // The final block holds the tail of the release followed by zeros. The index of the first zero
    // splits the two.
    size_t firstZero = 0;

    while (firstZero < last.size() && last[firstZero] != 0.0f)
        ++firstZero;

    // The end must not fall on the block's first sample, or firstZero - 1 below would wrap around.
    ASSERT_GT (firstZero, 0u);
    EXPECT_FLOAT_EQ (last[firstZero - 1], (float) kEnd4); // the last sound is 0.003⁴

    for (size_t i = firstZero; i < last.size(); ++i)
        EXPECT_EQ (last[i], 0.0f);

    // A finished envelope that renders on must not bang a second time.
    p->render (64);
    EXPECT_EQ (p->count (1), 1);
}

TEST (AnalogueEnvelope, NoteOffBeforeAttackEndsOnFirstSample)
{
    auto p = test::patchWithObject ("aenv~ 0.01 0.1 0.5 0.1");
    p->sendFloat (0, 1.0f);
    // Both gates arrive before any sample is rendered, so the release starts from level 0, already
    // below the end level. One sample at the end level comes out, with the bang, and silence
    // follows.
    p->sendFloat (0, 0.0f);
    p->render (16);
    const auto& out = p->output (0);
    EXPECT_FLOAT_EQ (out[0], (float) kEnd4);
    EXPECT_EQ (p->count (1), 1);

    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_EQ (out[i], 0.0f);
}

TEST (AnalogueEnvelope, SampleOffsetDelaysTheAttack)
{
    auto p = test::patchWithObject ("aenv~ 0.01 0.1 0.5 0.1");
    p->sendFloat (5, 3.0f);
    p->sendFloat (0, 1.0f);
    p->render (8);
    const auto& out = p->output (0);

    // The offset of 3 gives samples 0 to 2, and sample 3 is the attack's own first sample, which
    // is still 0. Sound therefore begins at index 4, while a note without an offset begins at
    // index 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (out[(size_t) i], 0.0f) << i;

    EXPECT_GT (out[4], 0.0f);

    // The countdown is used up: the next note starts at once.
    p->sendBang (0);
    p->render (2);
    EXPECT_EQ (p->output (0)[0], 0.0f);
    EXPECT_GT (p->output (0)[1], 0.0f);
}

TEST (AnalogueEnvelope, GateAboveOneAndBangRestartFromZero)
{
    struct Case { float gate; bool fromZero; };

    for (const auto& c : { Case { 0.5f, false }, Case { 2.0f, true } })
    {
        SCOPED_TRACE (c.gate);
        auto p = test::patchWithObject ("aenv~ 0.01 0.1 0.5 0.1");
        auto* env = dynamic_cast<AnalogueEnvelope*> (p->target());
        p->sendFloat (0, 1.0f);
        p->render (2000);
        // The level must be well above 0 here, or a restart from zero could not be told from a
        // note that carries on.
        ASSERT_GT (env->getLevel(), 0.5f);
        p->sendFloat (0, c.gate);
        // The level is read before the next render, so the reset has to happen when the gate
        // arrives. A gate of 0.5 keeps the level and 2 sets it to 0.
        EXPECT_EQ (env->getLevel() == 0.0f, c.fromZero);
    }
}

TEST (AnalogueEnvelope, NegativeTimesStillFinish)
{
    auto p = test::patchWithObject ("aenv~ -1 -1 0.5 -1");
    p->sendFloat (0, 1.0f);
    p->render (256);
    p->sendFloat (0, 0.0f);
    samplesUntilFinished (p, 4410);
    EXPECT_EQ (p->count (1), 1);
}

//==============================================================================
TEST (LinearEnvelope, AttackDecaySustainReleaseAreLinear)
{
    auto p = test::patchWithObject ("env~ 0.001 0.001 0.5 0.001");
    p->sendFloat (0, 1.0f);
    p->render (200);
    const auto out = p->output (0);
    // An attack of 0.001 s lasts 44.1 samples, so the level climbs about 0.0227 per sample and
    // stands near 0.227 at index 10.
    const float step = 1.0f / (0.001f * 44100.0f);

    EXPECT_EQ (out[0], 0.0f);
    EXPECT_NEAR (out[10], 10.0f * step, 1e-5f);
    EXPECT_EQ (out[199], 0.5f);

    p->sendFloat (0, 0.0f);
    // Twenty samples are fewer than the 44.1 of the release, so no bang is due yet. The release
    // falls from the sustain level 0.5: at index 10 it is 0.5 * (1 - 0.227), about 0.387.
    p->render (20);
    EXPECT_EQ (p->output (0)[0], 0.5f);
    EXPECT_NEAR (p->output (0)[10], 0.5f * (1.0f - 10.0f * step), 1e-5f);
    EXPECT_EQ (p->count (1), 0);

    p->render (64);
    EXPECT_EQ (p->count (1), 1);
    EXPECT_EQ (p->output (0)[63], 0.0f);
}

TEST (LinearEnvelope, ZeroAttackAndReleaseTakeOneSample)
{
    auto p = test::patchWithObject ("env~ 0 0.01 0.5 0");
    p->sendFloat (0, 1.0f);
    p->render (4);
    // The first sample shows the level at the gate and the jump to 1 follows one sample later. The
    // release below behaves alike: the old level first, then 0 and the bang.
    EXPECT_EQ (p->output (0)[0], 0.0f);
    EXPECT_EQ (p->output (0)[1], 1.0f);
    EXPECT_EQ (p->output (0)[2], 1.0f); // first decay sample
    EXPECT_LT (p->output (0)[3], 1.0f);

    const float noteOffLevel = p->output (0)[3];
    p->sendFloat (0, 0.0f);
    p->render (4);
    EXPECT_EQ (p->output (0)[0], noteOffLevel);
    EXPECT_EQ (p->output (0)[1], 0.0f);
    EXPECT_EQ (p->count (1), 1);
}

TEST (LinearEnvelope, RetriggerDuringReleaseStartsFromReachedLevel)
{
    auto p = test::patchWithObject ("env~ 0.01 0.01 1 0.01");
    p->sendFloat (0, 1.0f);
    p->render (2000);
    p->sendFloat (0, 0.0f);
    // The release takes 441 samples, so 100 samples lead to roughly 0.78. The bounds below make
    // sure the retrigger falls inside the release and not at either end.
    p->render (100);
    const float reached = p->output (0).back();
    ASSERT_GT (reached, 0.3f);
    ASSERT_LT (reached, 1.0f);

    p->sendFloat (0, 1.0f);
    p->render (4);
    EXPECT_NEAR (p->output (0)[0], reached, 0.01f);
}

TEST (LinearEnvelope, NegativeOrNaNTimesEnd)
{
    for (float t : { -1.0f, std::nanf ("") })
    {
        SCOPED_TRACE (t);
        auto p = test::patchWithObject ("env~ 0.01 0.01 0.5 0.01");

        // Inlets 1, 2 and 4 take the attack, decay and release times; inlet 3, the sustain level,
        // keeps 0.5. With such times the stages must still be over within 8 samples.
        for (int inlet : { 1, 2, 4 })
            p->sendFloat (inlet, t);

        p->sendFloat (0, 1.0f);
        p->render (8);
        EXPECT_EQ (p->output (0)[7], 0.5f);
        p->sendFloat (0, 0.0f);
        p->render (8);
        EXPECT_EQ (p->count (1), 1);
        EXPECT_EQ (p->output (0)[7], 0.0f);
    }
}

//==============================================================================
TEST (PitchEnvelope, IdleHoldsReleaseLevelAndDefaultsStepThroughLevels)
{
    auto p = test::patchWithObject ("penv~");
    p->render (4);
    EXPECT_EQ (p->output (0)[0], 1.0f);

    p->sendFloat (1, 0.0f); // start 2^0
    p->sendFloat (3, 1.0f); // attack 2^1
    p->sendFloat (5, 0.5f); // sustain as given
    p->sendFloat (0, 1.0f);
    p->render (6);
    // Start level, attack level and sustain level follow each other at the default times: 2^0 = 1,
    // 2^1 = 2 twice, then 0.5. The start and attack inlets take exponents, while the sustain inlet
    // takes the level itself.
    const std::vector<float> expected { 1.0f, 2.0f, 2.0f, 0.5f, 0.5f, 0.5f };
    EXPECT_EQ (p->output (0), expected);
}

TEST (PitchEnvelope, ZeroTimesSkipStages)
{
    auto p = test::patchWithObject ("penv~");
    p->sendFloat (5, 0.25f);
    p->sendFloat (7, -1.0f); // release level 0.5
    p->sendFloat (2, 0.0f);
    p->sendFloat (4, 0.0f);
    p->sendFloat (6, 0.0f);
    p->sendFloat (0, 1.0f);
    p->render (2);
    // With attack and decay times of 0 the sustain level is already in the first sample; the start
    // and attack levels do not appear.
    EXPECT_EQ (p->output (0)[0], 0.25f);

    p->sendFloat (0, 0.0f);
    p->render (3);
    // The note-off sample still has the sustain level and the release level 2^-1 = 0.5 comes one
    // sample later. It is then held, and outlet 1 stays without a bang.
    EXPECT_EQ (p->output (0)[0], 0.25f);
    EXPECT_EQ (p->output (0)[1], 0.5f);
    EXPECT_EQ (p->output (0)[2], 0.5f);
    EXPECT_EQ (p->count (1), 0);
}

TEST (PitchEnvelope, AttackRisesLinearlyBetweenExponentLevels)
{
    auto p = test::patchWithObject ("penv~");
    p->sendFloat (1, 1.0f);
    p->sendFloat (3, 2.0f);
    p->sendFloat (2, 1.0f);
    p->sendFloat (0, 1.0f);
    p->render (4096);
    EXPECT_EQ (p->output (0)[0], 2.0f);
    // The levels run from 2^1 = 2 to 2^2 = 4 in 44100 samples, so index 2205 gives 2 + 0.05 * 2 =
    // 2.1. A ramp of the exponent would give about 2.07 instead.
    EXPECT_NEAR (p->output (0)[2205], 2.1f, 1e-4f);

    for (int k = 0; k < 9; ++k)
        p->render (4096);

    p->render (3000); // 43960 samples so far
    EXPECT_NEAR (p->output (0).back(), 2.0f + 43959.0f / 44100.0f * 2.0f, 2e-3f);
    p->render (256); // the attack ends exactly on its level, then the sustain level
    EXPECT_EQ (*std::max_element (p->output (0).begin(), p->output (0).end()), 4.0f);
    EXPECT_EQ (p->output (0).back(), 1.0f);
}

TEST (PitchEnvelope, NegativeTimesEnd)
{
    auto p = test::patchWithObject ("penv~");
    p->sendFloat (5, 0.25f);
    p->sendFloat (7, 1.0f);

    for (int inlet : { 2, 4, 6 })
        p->sendFloat (inlet, -2.0f);

    p->sendFloat (0, 1.0f);
    p->render (4);
    EXPECT_EQ (p->output (0)[0], 0.25f);
    p->sendFloat (0, 0.0f);
    p->render (4);
    EXPECT_EQ (p->output (0)[1], 2.0f);
}

//==============================================================================
TEST (Envelopes, RenderWithoutAllocating)
{
    for (const char* spec : { "aenv~ 0.01 0.01 0.5 0.01", "env~ 0.01 0.01 0.5 0.01", "penv~" })
    {
        SCOPED_TRACE (spec);
        auto p = test::patchWithObject (spec);
        ASSERT_TRUE (p.ok()) << p.error();
        EXPECT_EQ (p->target()->getCategories(), "Envelope");
        p->sendFloat (0, 1.0f);
        p->render (64);
        // The first block is rendered outside the check, so it covers a block in the middle of a
        // note and not the start.
        EXPECT_NO_ALLOCATION (p->render (64));
    }
}
} // namespace

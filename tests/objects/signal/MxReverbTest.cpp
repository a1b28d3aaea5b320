/*
 * Tests the stereo reverb "mxreverb" both from outside, by its output, and from inside, by the
 * delay rings and modulation phase of its engine. Inlets 0 and 1 take the sound; numbers sent to
 * inlets 2 to 9 set, in order, pre-delay, size, decay, modulation rate, modulation depth, damping,
 * interpolation and mix. Tests that need to hear the reverb raise the mix first, because a new
 * object passes its input through unchanged. The later tests fill the rings with noise and then
 * follow what a change of sample rate does to buffers and tail.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "../SignalTestHelpers.h"

#include "objects/signal/mxreverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
// The reference points into the patch's object, so it must not outlive the patch. Casting to a
// reference throws std::bad_cast if the target is another kind of object, rather than yielding a
// null.
const MatrixReverb& engineOf (test::Patch& p)
{
    return dynamic_cast<KestroMxReverb&> (*p->target()).getEngine();
}

/** Feeds an impulse on both inputs and returns each outlet's first total samples. */
std::vector<std::vector<float>> reverbImpulseResponse (test::Patch& p, int total)
{
    // As long as one render block, so the impulse occurs once before the inputs are switched to
    // zeros. The result grows in steps of 1024, so a total that is no multiple of 1024 is rounded
    // up.
    std::vector<float> pulse (1024, 0.0f);
    pulse[0] = 1.0f;
    p->setSignal (0, pulse);
    p->setSignal (1, pulse);
    std::vector<std::vector<float>> out (2);

    while ((int) out[0].size() < total)
    {
        // Must run before the inputs are zeroed, or the impulse would be gone before the reverb
        // saw it.
        p->render (1024);
        p->setSignal (0, { 0.0f });
        p->setSignal (1, { 0.0f });
        for (int k : { 0, 1 })
            out[(size_t) k].insert (out[(size_t) k].end(), p->output (k).begin(), p->output (k).end());
    }

    return out;
}

// Starts at index 1 because sample 0 holds the dry impulse. Returns -1 if nothing follows it.
int firstNonZeroAfterDry (const std::vector<float>& v)
{
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}

TEST (MxReverb, MixZeroPassesTheInputExactly)
{
    auto p = test::patchWithObject ("mxreverb");
    ASSERT_TRUE (p.ok()) << p.error();
    // Different seeds for the two sides make swapped or summed channels show up as a mismatch.
    const auto left = test::uniformNoise (256, 1), right = test::uniformNoise (256, 2);
    p->setSignal (0, left);
    p->setSignal (1, right);

    for (int k = 0; k < 4; ++k)
    {
        p->render (256);
        EXPECT_EQ (p->output (0), left);
        EXPECT_EQ (p->output (1), right);
    }
}

TEST (MxReverb, FirstEchoFollowsLineZeroAndThePreDelay)
{
    // Line 0 at size 0 is 7 ms -/+ 0.5 ms: 286.65 and 330.75 samples; linear reads
    // are one sample later, so the echo starts at 287 and 331.
    // Hermite reads reach two samples ahead of the read position: 285 and 329.
    struct Case { float predelay, interpolation; int left, right; };

    // A pre-delay of 0.01 s adds 441 samples at 44100 Hz. Interpolation 0.9 must give the same
    // start as 0, so a fraction below 1 does not switch to Hermite reads.
    for (const auto& c : { Case { 0.0f, 0.0f, 287, 331 }, Case { 0.01f, 0.0f, 287 + 441, 331 + 441 },
                           Case { 0.0f, 1.0f, 285, 329 }, Case { 0.0f, 0.9f, 287, 331 } })
    {
        SCOPED_TRACE (c.predelay);
        SCOPED_TRACE (c.interpolation);
        auto p = test::patchWithObject ("mxreverb");
        p->sendFloat (2, c.predelay);
        p->sendFloat (8, c.interpolation);
        p->sendFloat (3, 0.0f);
        p->sendFloat (4, 0.0f);
        p->sendFloat (9, 1.0f);

        // 2048 samples are enough for the latest start in the table, 331 + 441 = 772.
        const auto out = reverbImpulseResponse (p, 2048);
        EXPECT_EQ (out[0][0], 1.0f); // dry at full level
        EXPECT_EQ (firstNonZeroAfterDry (out[0]), c.left);
        EXPECT_EQ (firstNonZeroAfterDry (out[1]), c.right);
    }
}

TEST (MxReverb, PreDelayIsClampedToOneSecond)
{
    for (float seconds : { 2.0f, -1.0f, std::nanf ("") })
    {
        SCOPED_TRACE (seconds);
        auto p = test::patchWithObject ("mxreverb");
        p->sendFloat (2, seconds);
        p->setSignal (0, { 0.0f });
        p->setSignal (1, { 0.0f });
        p->render (64);
        // NaN fails the comparison with 1 and so shares the expected 0 with -1. The 2 s case stops
        // at 44100 samples, one second.
        EXPECT_EQ (engineOf (p).leftPreDelay.currentDelay, seconds > 1.0f ? 44100 : 0);
    }
}

TEST (MxReverb, DecayOutsideZeroToOneIsClamped)
{
    struct Case { float outside, inside; };

    for (const auto& c : { Case { 5.0f, 1.0f }, Case { -3.0f, 0.0f } })
    {
        SCOPED_TRACE (c.outside);
        auto a = test::patchWithObject ("mxreverb");
        auto b = test::patchWithObject ("mxreverb");
        const auto in = test::uniformNoise (4096, 3);

        // Both reverbs get the same size, mix and input, so the decay sent below is their one
        // difference and the outputs can be compared exactly.
        for (auto* p : { &a, &b })
        {
            (*p)->sendFloat (3, 1.0f);
            (*p)->sendFloat (9, 1.0f);
            (*p)->setSignal (0, in);
            (*p)->setSignal (1, in);
        }

        a->sendFloat (4, c.outside);
        b->sendFloat (4, c.inside);

        // 50 blocks of 4096 are 204,800 samples, over four seconds at 44100 Hz, which gives
        // feedback time to build up. The noise keeps running, so the bound below is for a reverb
        // that is still being fed.
        for (int k = 0; k < 50; ++k)
        {
            a->render (4096);
            b->render (4096);
            ASSERT_EQ (a->output (0), b->output (0));
        }

        for (float y : a->output (0))
            ASSERT_LT (std::abs (y), 100.0f);
    }
}

TEST (MxReverb, ModulationAtAnyRateStaysInsideTheTable)
{
    // 44100 Hz is a whole cycle per sample and 100000.5 Hz more than two, so taking off 1 once per
    // step would not bring the phase back into range. The others try a negative rate, a huge one
    // and NaN.
    for (float hz : { 44100.0f, 100000.5f, -1e6f, 1e30f, std::nanf ("") })
    {
        SCOPED_TRACE (hz);
        auto p = test::patchWithObject ("mxreverb");
        p->sendFloat (5, hz);
        p->sendFloat (6, 5.0f);
        p->sendFloat (8, 1.0f);
        p->sendFloat (9, 1.0f);
        p->setSignal (0, test::uniformNoise (512, 4));
        p->setSignal (1, test::uniformNoise (512, 5));

        for (int k = 0; k < 20; ++k)
        {
            p->render (512);
            const double phase = engineOf (p).lfoPhase;
            // A NaN phase fails this too, since both comparisons are false for it.
            ASSERT_TRUE (phase >= 0.0 && phase < 1.0) << phase;
            for (float y : p->output (1))
                ASSERT_TRUE (std::isfinite (y));
        }
    }
}

TEST (MxReverb, ExtremeSettingsStayFinite)
{
    struct Case { float size, damping, depth; int interpolation; };

    for (const auto& c : { Case { 100.0f, -5.0f, 1000.0f, 1 }, Case { -100.0f, 5.0f, -50.0f, 0 },
                           Case { std::nanf (""), std::nanf (""), 3.0f, 1 } })
    {
        SCOPED_TRACE (c.size);
        auto p = test::patchWithObject ("mxreverb");
        p->sendFloat (3, c.size);
        // Decay 1 is the top of the range, so a bad value that entered the feedback would keep
        // circulating and reach the output within the 60 blocks.
        p->sendFloat (4, 1.0f);
        p->sendFloat (6, c.depth);
        p->sendFloat (7, c.damping);
        p->sendFloat (8, (float) c.interpolation);
        p->sendFloat (9, 1.0f);
        p->setSignal (0, test::uniformNoise (4096, 6));
        p->setSignal (1, test::uniformNoise (4096, 7));

        for (int k = 0; k < 60; ++k)
        {
            p->render (4096);
            for (int ch : { 0, 1 })
                for (float y : p->output (ch))
                    ASSERT_TRUE (std::isfinite (y));
        }
    }
}

TEST (MxReverb, SameRateKeepsItsBuffersAndRendersWithoutAllocating)
{
    auto p = test::patchWithObject ("mxreverb");
    auto& reverb = *p->target();
    // Keeps the address of one ring; if it is unchanged after the same rate is set again, the ring
    // was not replaced.
    const float* line = engineOf (p).left.lines[3].buffer.get();
    reverb.setSampleRate (44100.0f);
    EXPECT_EQ (engineOf (p).left.lines[3].buffer.get(), line);

    reverb.setSampleRate (48000.0f);
    // A line holds the rate plus 2 samples and a pre-delay the rate plus 1, so the longest
    // pre-delay, one second, still fits.
    EXPECT_EQ (engineOf (p).left.lines[0].length, 48002);
    EXPECT_EQ (engineOf (p).leftPreDelay.length, 48001);

    p->sendFloat (9, 0.5f);
    p->sendFloat (6, 2.0f);
    p->setSignal (0, test::uniformNoise (64, 8));
    p->setSignal (1, test::uniformNoise (64, 9));
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}

/** Whether all sixteen lines and both pre-delays read zero over their whole length. */
bool ringsAreSilent (const MatrixReverb& e)
{
    // A missing ring counts as not silent, so a null buffer cannot pass as a cleared one.
    const auto silent = [] (const float* ring, int32_t length)
    { return ring != nullptr && std::all_of (ring, ring + length, [] (float v) { return v == 0.0f; }); };

    for (const auto* network : { &e.left, &e.right })
        for (const auto& line : network->lines)
            if (! silent (line.buffer.get(), line.length))
                return false;

    return silent (e.leftPreDelay.buffer.get(), e.leftPreDelay.length)
           && silent (e.rightPreDelay.buffer.get(), e.rightPreDelay.length);
}

/** Noise through every ring for longer than its length, with a long pre-delay and a
    long decay, so each ring holds sound everywhere. */
void ringEveryLine (test::Patch& p, unsigned seed)
{
    p->sendFloat (2, 0.5f);
    p->sendFloat (3, 1.0f);
    p->sendFloat (4, 0.9f);
    p->sendFloat (9, 1.0f);

    for (int block = 0; block < 13; ++block) // 53,248 samples, past the 48,002 of a line at 48 kHz
    {
        // Seeds rise by one per block and the right side is offset by 100, so the 13 blocks of one
        // side share no seed with the other. Callers that ring twice should space their seeds far
        // enough apart to keep that.
        p->setSignal (0, test::uniformNoise (4096, seed + (unsigned) block));
        p->setSignal (1, test::uniformNoise (4096, seed + 100u + (unsigned) block));
        p->render (4096);
    }
}

// Looks at the last rendered block alone and accepts no rounding residue: one non-zero sample is
// sound.
bool outputIsSilent (test::Patch& p)
{
    for (int ch : { 0, 1 })
        for (float y : p->output (ch))
            if (y != 0.0f)
                return false;

    return true;
}

TEST (MxReverb, RingsStartSilentAndSettingTheRateSilencesWhatRang)
{
    // A reverb made after another one rang and was freed hears only silence.
    {
        auto earlier = std::make_unique<test::Patch> (test::patchWithObject ("mxreverb"));
        ASSERT_TRUE ((*earlier)->ok());
        ringEveryLine (*earlier, 20);
        // Shows that the noise really reached the rings; without this, silence in the next reverb
        // would prove little.
        ASSERT_FALSE (ringsAreSilent (engineOf (*earlier)));
        earlier.reset();

        auto fresh = test::patchWithObject ("mxreverb");
        ASSERT_TRUE (fresh.ok());
        EXPECT_TRUE (ringsAreSilent (engineOf (fresh)));
        // Half a second is 22050 samples, far more than the 4096 rendered, so the output depends
        // on parts of the pre-delay that the new input has not yet overwritten. Leftover sound
        // there would be heard.
        fresh->sendFloat (2, 0.5f);
        fresh->sendFloat (9, 1.0f);
        fresh->setSignal (0, { 0.0f });
        fresh->setSignal (1, { 0.0f });
        fresh->render (4096);
        EXPECT_TRUE (outputIsSilent (fresh));
    }

    // Rang, then the rate set (or not), twice over: a rate set after a render, the
    // same one (rings kept and cleared) or another (rings made anew the first time,
    // kept and cleared the second), leaves every ring silent, and so the tail.
    struct Case { float rate; bool silent; };

    // Rate 0 marks the control case: the rate is left alone and the tail must go on sounding,
    // which shows that the silence in the other rows comes from setting the rate.
    for (const auto& c : { Case { 0.0f, false }, Case { 44100.0f, true }, Case { 48000.0f, true } })
    {
        SCOPED_TRACE (c.rate);
        auto p = test::patchWithObject ("mxreverb");
        ASSERT_TRUE (p.ok());

        if (c.rate > 0.0f)
            p->target()->setSampleRate (44100.0f); // the load's rate again: nothing rang yet

        for (unsigned round = 0; round < 2; ++round)
        {
            SCOPED_TRACE (round);
            // Rounds start at seeds 40 and 240, which keeps their ranges apart.
            ringEveryLine (p, 40u + 200u * round);

            if (c.rate > 0.0f)
                p->target()->setSampleRate (c.rate);

            EXPECT_EQ (ringsAreSilent (engineOf (p)), c.silent);
            p->setSignal (0, { 0.0f });
            p->setSignal (1, { 0.0f });
            p->render (4096);
            EXPECT_EQ (outputIsSilent (p), c.silent);
        }
    }
}

TEST (MxReverb, NamesItsPorts)
{
    auto p = test::patchWithObject ("mxreverb");
    ASSERT_TRUE (p.ok());
    EXPECT_EQ (p->target()->getTypeName(), "mxreverb");
    EXPECT_EQ (p->target()->getCategories(), "Effect, Reverb");
    EXPECT_EQ (p->target()->getNumInlets(), 10);
    // The other tests address inlets by number, so a reordering of the ports would break them;
    // this pins one position by its description.
    EXPECT_EQ (p->target()->getInlets()[8]->description, "interpolation");
}
} // namespace

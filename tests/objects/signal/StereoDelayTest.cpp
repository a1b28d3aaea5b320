/*
 * Checks stereodelay~ both from inside, through the delay unit of each channel, and from outside,
 * through the echoes of an impulse. Audio enters at inlets 0 and 12, and the other inlets used
 * here take settings. Times, clamps and tempo sync can be read from a unit without rendering;
 * glides, echoes and stability need blocks to run. Delays are counted in samples at 44.1 kHz, so
 * 10 ms is 441. Settings and echoes persist in an object, so each case starts with a new patch.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "../SignalTestHelpers.h"

#include "objects/signal/StereoDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// Unit 0 is the left channel and unit 1 the right. The cast is to a reference, so a patch holding
// another object throws std::bad_cast instead of yielding null.
const StereoDelay::delay& unitOf (test::Patch& p, int k)
{
    return dynamic_cast<StereoDelay&> (*p->target()).unit (k);
}

/** Impulse on inlet 0, then silence; returns both outlets' first total samples. */
std::vector<std::vector<float>> stereoImpulseResponse (test::Patch& p, int total)
{
    // The pattern is as long as a block because a shorter one would repeat within it and give
    // several impulses.
    std::vector<float> pulse (4096, 0.0f);
    pulse[0] = 1.0f;
    p->setSignal (0, pulse);
    std::vector<std::vector<float>> out (2);

    // Whole blocks are appended, so the result can be longer than asked for: a total of 50000
    // gives 13 blocks, 53248 samples.
    while ((int) out[0].size() < total)
    {
        p->render (4096);
        // Must follow the first render; with the pulse left in place, each later block would begin
        // with another impulse.
        p->setSignal (0, { 0.0f });
        for (int k : { 0, 1 })
            out[(size_t) k].insert (out[(size_t) k].end(), p->output (k).begin(), p->output (k).end());
    }

    return out;
}

// Starts at index 1, since sample 0 holds the dry impulse itself. Returns -1 when nothing follows
// it.
int firstNonZeroAfterDryInStereo (const std::vector<float>& v)
{
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return (int) i;
    return -1;
}

void setTempo (test::Patch& p, float bpm)
{
    p->target()->notify ("tempo", &bpm);
}

TEST (StereoDelay, NewObjectEchoesAfterTenMillisecondsOnTheLeftOnly)
{
    auto p = test::patchWithObject ("stereodelay~");
    ASSERT_TRUE (p.ok()) << p.error();
    const auto out = stereoImpulseResponse (p, 4096);

    EXPECT_NEAR (out[0][0], 0.99f, 1e-6f); // dry weight 1 - smoothed mix
    EXPECT_EQ (firstNonZeroAfterDryInStereo (out[0]), 441);
    // The wet weight closes 1% of its distance to 1 at every sample. The echo at index 441 comes
    // at the 442nd step, where the weight is 1 - 0.99^442, about 0.988.
    EXPECT_NEAR (out[0][441], 1.0 - std::pow (0.99, 442), 1e-5);
    for (float y : out[1])
        ASSERT_EQ (y, 0.0f);
}

TEST (StereoDelay, DelayTimesJumpOrClamp)
{
    struct Case { float seconds; double samples; };

    // 5 ms would be 220.5 samples and is raised to the least delay of 441, as is a negative time.
    // 100 s is cut to 262143, one less than the ring's length.
    for (const auto& c : { Case { 0.5f, 22050.0 }, Case { 0.005f, 441.0 }, Case { -3.0f, 441.0 },
                           Case { 100.0f, 262143.0 } })
    {
        SCOPED_TRACE (c.seconds);
        auto p = test::patchWithObject ("stereodelay~");
        p->sendFloat (2, c.seconds);
        EXPECT_EQ (unitOf (p, 1).targetDelay, c.samples);
        // Nothing has been rendered yet, so the head is already on the new time instead of gliding
        // there.
        EXPECT_DOUBLE_EQ (unitOf (p, 1).currentDelay(), c.samples);
        EXPECT_EQ (unitOf (p, 0).targetDelay, 441.0);
    }
}

TEST (StereoDelay, GlideArrivesOnTheNewTime)
{
    auto p = test::patchWithObject ("stereodelay~");
    p->setSignal (0, { 0.0f });
    p->sendFloat (8, 0.0f); // LFO off: the head moves by the glide alone
    // The extra half sample keeps the rounding of the float division from dropping the whole part
    // to 999.
    p->sendFloat (1, 1000.5f / 44100.0f);
    p->render (4096);
    p->render (4096);
    ASSERT_NEAR (unitOf (p, 0).currentDelay(), 1000.0, 1e-6);

    p->sendFloat (1, 1100.5f / 44100.0f);
    // A change made after rendering is spread over 6000 samples. The delay grows by 100, so the
    // head runs at 1 - 100 / 6000 of normal speed, and three blocks of 2000 bring it exactly to
    // 1100, where the speed returns to 1.
    EXPECT_NEAR (unitOf (p, 0).speed, 1.0 - 100.0 / 6000.0, 1e-12);
    for (int k = 0; k < 3; ++k)
        p->render (2000);

    EXPECT_NEAR (unitOf (p, 0).currentDelay(), 1100.0, 1e-6);
    EXPECT_EQ (unitOf (p, 0).speed, 1.0);
}

TEST (StereoDelay, TempoSyncedTimes)
{
    struct Case { float tempo, index; double samples; };

    // Index 8 is one beat, 44100 samples at 60 bpm. 10 bpm gives 88200, the beat of 30 bpm. Index
    // 13 is four beats, index 1 a sixth of one (29400 / 6 = 4900). Indices -1 and 14 give 1
    // sample, which is below the least delay for times in seconds.
    for (const auto& c : { Case { 60.0f, 8.0f, 44100.0 }, Case { 10.0f, 8.0f, 88200.0 },
                           Case { 120.0f, 13.0f, 88200.0 }, Case { 60.0f, 14.0f, 1.0 },
                           Case { 60.0f, -1.0f, 1.0 }, Case { 90.0f, 1.0f, 4900.0 } })
    {
        SCOPED_TRACE (c.index);
        auto p = test::patchWithObject ("stereodelay~");
        setTempo (p, c.tempo);
        p->sendFloat (9, c.index);
        EXPECT_NEAR (unitOf (p, 0).targetDelay, c.samples, 1e-3);
        EXPECT_NEAR (unitOf (p, 0).currentDelay(), std::floor (c.samples), 1e-9);
    }
}

TEST (StereoDelay, OneBeatAtSixtyIs44100Samples)
{
    auto p = test::patchWithObject ("stereodelay~");
    setTempo (p, 60.0f);
    p->sendFloat (9, 8.0f);
    const auto out = stereoImpulseResponse (p, 50000);
    EXPECT_EQ (firstNonZeroAfterDryInStereo (out[0]), 44100);
}

TEST (StereoDelay, TempoChangeReplacesATimeInSeconds)
{
    auto p = test::patchWithObject ("stereodelay~");
    p->sendFloat (1, 0.5f);
    setTempo (p, 120.0f); // unchanged: nothing happens
    EXPECT_EQ (unitOf (p, 0).targetDelay, 22050.0);
    setTempo (p, 100.0f);
    // A beat at 100 bpm is 26460 samples, and the object's starting note length is an eighth of
    // that, 3307.5. The half second set earlier is gone.
    EXPECT_NEAR (unitOf (p, 0).targetDelay, 26460.0 / 8.0, 1e-3);
}

TEST (StereoDelay, FeedbackIsClampedAndEchoesAlternate)
{
    auto p = test::patchWithObject ("stereodelay~");
    p->sendFloat (3, 1.5f);
    EXPECT_DOUBLE_EQ (unitOf (p, 0).feedback, 0.97);
    p->sendFloat (3, 0.5f);
    p->sendFloat (8, 0.0f);

    // Each trip through the feedback flips the sign, so the echoes at 441, 882 and 1323 go plus,
    // minus, plus. The LFO is off to keep them on exact multiples of 441.
    const auto out = stereoImpulseResponse (p, 4096);
    EXPECT_GT (out[0][441], 0.0f);
    EXPECT_LT (out[0][882], 0.0f);
    EXPECT_GT (out[0][1323], 0.0f);
}

TEST (StereoDelay, CrossfeedChangesNothing)
{
    auto a = test::patchWithObject ("stereodelay~");
    auto b = test::patchWithObject ("stereodelay~");
    b->sendFloat (11, 0.8f);
    b->sendString (11, "hide"); // texts are numbers here
    const auto in = test::uniformNoise (4096, 1);

    // Both objects get the same noise on both channels and no LFO, which leaves inlet 11 as the
    // only difference and allows an exact compare.
    for (auto* p : { &a, &b })
    {
        (*p)->setSignal (0, in);
        (*p)->setSignal (12, in);
        (*p)->sendFloat (8, 0.0f);
    }

    a->render (4096);
    b->render (4096);
    EXPECT_EQ (a->output (0), b->output (0));
    EXPECT_EQ (a->output (1), b->output (1));
}

TEST (StereoDelay, AnyLfoRateKeepsTheHeadInsideTheRing)
{
    for (float rate : { -500.0f, -0.3f, 1e7f, std::nanf ("") })
    {
        SCOPED_TRACE (rate);
        auto p = test::patchWithObject ("stereodelay~");
        p->sendFloat (7, rate);
        p->sendFloat (8, 1.0f);
        p->sendFloat (3, 0.5f);
        p->setSignal (0, test::uniformNoise (4096, 2));

        for (int k = 0; k < 30; ++k)
        {
            p->render (4096);
            const auto& u = unitOf (p, 0);
            // At most one step past either end: the next sample wraps it.
            const double reach = std::abs (u.lfoStep);
            // NaN is asked about first because any comparison with it is false. A NaN rate may
            // spoil the output, but the render still has to get through its blocks.
            ASSERT_TRUE (std::isnan (u.lfoStep) || (u.lfoPhase >= -reach && u.lfoPhase < 2048.0 + reach)) << u.lfoPhase;
            for (float y : p->output (0))
                ASSERT_TRUE (std::isfinite (y) || std::isnan (rate));
        }
    }
}

TEST (StereoDelay, ExtremeSettingsStayFinite)
{
    auto p = test::patchWithObject ("stereodelay~");
    p->sendFloat (3, 0.97f);
    p->sendFloat (4, 0.3f);
    p->sendFloat (6, 0.9f);
    p->sendFloat (7, 50.0f);
    p->sendFloat (8, 1.0f);
    p->sendFloat (1, 0.011f);
    p->sendFloat (2, 5.0f);
    p->setSignal (0, test::uniformNoise (4096, 3));
    p->setSignal (12, test::uniformNoise (4096, 4));

    // 100 blocks are 409600 samples, enough for the right channel's 5 s delay (220500 samples) to
    // feed back into itself and for the ring to wrap.
    for (int k = 0; k < 100; ++k)
    {
        p->render (4096);
        for (int ch : { 0, 1 })
            for (float y : p->output (ch))
                ASSERT_TRUE (std::isfinite (y));
    }
}

// Rings start as zeros: a delay made where earlier ones echoed noise (and freed
// their memory) reads back only silence until its input reaches the head.
TEST (StereoDelay, ANewRingIsSilentWhereEarlierOnesEchoed)
{
    std::vector<float> noise (4096);
    uint32_t seed = 777u;

    // Two noisy rounds come before the silent one. The patch lives inside the loop, so its memory
    // is freed before the next ring is made and may be handed out again.
    for (const bool fresh : { false, false, true })
    {
        SCOPED_TRACE (fresh);
        auto p = test::patchWithObject ("stereodelay~");
        ASSERT_TRUE (p.ok()) << p.error();
        p->sendFloat (1, 5.5f); // the longest times: the heads trail through most of the ring
        p->sendFloat (2, 5.5f);
        p->sendFloat (5, 1.0f); // all wet

        for (int block = 0; block < 70; ++block) // past the whole ring of 262,144 samples
        {
            // The top 24 bits of the seed, scaled to -0.5 up to just below 0.5. The silent round
            // feeds zeros, so anything heard there can only come from the ring.
            for (auto& v : noise)
                v = fresh ? 0.0f : (float) ((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;

            p->setSignal (0, noise);
            p->setSignal (12, noise);
            p->render (4096);

            if (! fresh)
                continue;

            for (int k : { 0, 1 })
                for (float y : p->output (k))
                    ASSERT_EQ (y, 0.0f) << "block " << block << " outlet " << k;
        }
    }
}

TEST (StereoDelay, RendersWithoutAllocating)
{
    auto p = test::patchWithObject ("stereodelay~");
    p->setSignal (0, test::uniformNoise (64, 5));
    p->sendFloat (8, 0.5f);
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}
} // namespace

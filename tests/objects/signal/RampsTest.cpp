/*
 * Tests the line~ ramp and the metro clock against sample counts worked out from their times in
 * milliseconds. Each test builds its object in a patch, sends it numbers, text or bangs and
 * renders blocks. The ramp is judged by its output samples, the metronome by the bangs counted at
 * outlet 0. Both keep state from block to block, so the order of sends and renders within a test
 * matters.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/signal/Ramps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
//==============================================================================
TEST (SimpleLine, OneMillisecondAt48kTakes49Steps)
{
    auto p = test::patchWithObject ("line~ 1", {}, 48000.0f);
    auto* line = dynamic_cast<SimpleLine*> (p->target());
    ASSERT_NE (line, nullptr);
    // 1 ms at 48000 Hz is 48 samples, plus the one extra step.
    EXPECT_EQ (line->getRampLength(), 49);

    p->sendFloat (0, 1.0f);
    p->render (64);
    const auto& out = p->output (0);

    for (int i = 0; i < 48; ++i)
        EXPECT_NEAR (out[(size_t) i], (float) (i + 1) / 49.0f, 1e-6f) << i;

    // Adding 1/49 repeatedly in float ends just short of 1, and the following sample is set to the
    // target exactly.
    EXPECT_NEAR (out[48], 0.9999997f, 2e-7f);

    for (size_t i = 49; i < out.size(); ++i)
        EXPECT_EQ (out[i], 1.0f) << i;
}

TEST (SimpleLine, RampLengthIncludesOneExtraSampleAndFollowsTheRate)
{
    struct Case { const char* spec; float rate; int length; };

    // 100 ms at 44.1 samples per ms is 4410, plus 1 makes 4411. Without a time only the extra step
    // is left. For -5 ms the length is negative: -220.5 plus 1 is -219.5, which truncates to -219.
    for (const auto& c : { Case { "line~ 100", 44100.0f, 4411 }, Case { "line~", 44100.0f, 1 },
                           Case { "line~ -5", 44100.0f, -219 }, Case { "line~ 10", 48000.0f, 481 } })
    {
        SCOPED_TRACE (c.spec);
        auto p = test::patchWithObject (c.spec, {}, c.rate);
        EXPECT_EQ (dynamic_cast<SimpleLine*> (p->target())->getRampLength(), c.length);
    }

    auto p = test::patchWithObject ("line~ 100");
    // A rate of 0 is ignored, so the length from 44100 Hz remains.
    p->target()->setSampleRate (0.0f);
    EXPECT_EQ (dynamic_cast<SimpleLine*> (p->target())->getRampLength(), 4411);
    p->target()->setSampleRate (22050.0f);
    EXPECT_EQ (dynamic_cast<SimpleLine*> (p->target())->getRampLength(), 2206);
}

TEST (SimpleLine, ZeroOrNegativeTimeJumpsAndTextActsAsNumber)
{
    for (const char* spec : { "line~", "line~ -5" })
    {
        SCOPED_TRACE (spec);
        auto p = test::patchWithObject (spec);
        p->render (4);
        EXPECT_EQ (p->output (0)[3], 0.0f);
        p->sendString (0, "0.5");
        p->render (4);

        for (float y : p->output (0))
            EXPECT_EQ (y, 0.5f);
    }
}

TEST (SimpleLine, NewTargetRestartsFromReachedValueOverFullTime)
{
    auto p = test::patchWithObject ("line~ 1"); // 45 steps at 44100 Hz
    p->sendFloat (0, 1.0f);
    p->render (20);
    // Kept as a copy, since the later expectations need it after the next render.
    const float reached = p->output (0)[19];
    EXPECT_NEAR (reached, 20.0f / 45.0f, 1e-6f);

    p->sendFloat (0, 0.0f);
    p->render (64);
    const auto& out = p->output (0);
    // The new ramp spans the reached value, about 0.444, in 45 fresh steps of about 0.0099, not in
    // the 25 steps the old ramp had left.
    EXPECT_NEAR (out[0], reached - reached / 45.0f, 1e-6f);
    EXPECT_NEAR (out[43], reached / 45.0f, 1e-6f);
    EXPECT_EQ (out[45], 0.0f);
    EXPECT_NO_ALLOCATION (p->render (64));
}

//==============================================================================
/** Drives the metronome as the audio processor does: blocks of the controller's process. */
void runBlocks (test::Patch& p, int samples, int blockSize = 64)
{
    for (int done = 0; done < samples; done += blockSize)
    {
        // The last block is cut to fit: 100 samples in blocks of 64 run as 64 and 36.
        int n = std::min (blockSize, samples - done);
        p->render (n);
    }
}

TEST (SimpleMetro, BangsOncePerPeriodOnTheBlockClock)
{
    auto p = test::patchWithObject ("metro 10");
    auto* metro = dynamic_cast<SimpleMetro*> (p->target());
    ASSERT_NE (metro, nullptr);
    EXPECT_FLOAT_EQ (metro->getIncrement(), 1.0f / 441.0f);

    p->sendFloat (0, 1.0f);
    runBlocks (p, 441, 441);
    EXPECT_EQ (p->count (0), 0); // the first bang comes one period after the start

    // Two blocks of one sample each find the first bang to within two samples of the period's end.
    runBlocks (p, 2, 1);
    EXPECT_EQ (p->count (0), 1);

    // Completes one second, which holds 100 periods of 441 samples. The margin of 1 allows for
    // rounding in the accumulated phase.
    runBlocks (p, 44100 - 443);
    EXPECT_NEAR (p->count (0), 100, 1);

    p->sendFloat (0, 0.0f);
    runBlocks (p, 4410);
    // A metronome still running would have added about 10 bangs in these 4410 samples.
    EXPECT_NEAR (p->count (0), 100, 1);
}

TEST (SimpleMetro, ControlMessages)
{
    auto p = test::patchWithObject ("metro 1");
    auto* metro = dynamic_cast<SimpleMetro*> (p->target());

    p->sendString (0, "anything"); // text toggles like a bang
    EXPECT_TRUE (metro->isRunning());
    p->sendBang (0);
    EXPECT_FALSE (metro->isRunning());
    // NaN is not equal to 0, and as a number it switches the metronome on.
    p->sendFloat (0, std::nanf (""));
    EXPECT_TRUE (metro->isRunning());

    p->sendString (1, "5");
    EXPECT_FLOAT_EQ (metro->getIncrement(), 1.0f / 220.5f);

    // A zero or negative period leaves the old rate running, as does one so short
    // that the phase could never count it down.
    for (float period : { 0.0f, -3.0f, std::nanf (""), 1e-40f, 1e-9f })
    {
        SCOPED_TRACE (period);
        p->sendFloat (1, period);
        EXPECT_FLOAT_EQ (metro->getIncrement(), 1.0f / 220.5f);
    }

    p->clear();
    // 2300 / 220.5 is about 10.4, so ten periods are complete.
    runBlocks (p, 2300);
    EXPECT_EQ (p->count (0), 10);
}

TEST (SimpleMetro, WithoutPeriodNeverBangsAndRendersWithoutAllocating)
{
    auto p = test::patchWithObject ("metro");
    p->sendFloat (0, 1.0f);
    runBlocks (p, 4096);
    EXPECT_EQ (p->count (0), 0);

    auto q = test::patchWithObject ("metro 1");
    q->sendFloat (0, 1.0f);
    // Reserves room for the recorded bangs, so that storing one cannot count as an allocation by
    // the metronome.
    q->probe->received[0].reserve (1000);
    q->target()->render (64);
    EXPECT_NO_ALLOCATION (q->target()->render (64));
}
} // namespace

// 6400 / 441 is about 14.5, hence 14 bangs. A clock advanced twice per block would give about 29.
TEST (SimpleMetro, RunsOnTheBlockClockOfARenderedPatchOnce)
{
    auto p = test::patchWithObject ("metro 10");
    p->sendFloat (0, 1.0f);

    for (int block = 0; block < 100; ++block) // 6400 samples: 14 periods of 441
        p->render (64);

    EXPECT_EQ (p->count (0), 14);
}

/*
 * Drives "vexchorus" through its inlets and checks both the sound and the inner state of its
 * engine. In these tests inlets 0 and 1 carry the stereo input, 2 the mix, 3 the depth, 4 the rate
 * and 5 the mode. Several tests hold a reference to the live engine, so they copy a value first
 * when they need to compare before and after. The engine works on pairs of frames, which explains
 * the halved step counts and the special care for odd block lengths.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "../SignalTestHelpers.h"

#include "objects/signal/chorus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The result refers into the object inside p, so p must outlive it, and the values behind it
// change with each render. A cast to a reference throws when the type is wrong, where a pointer
// cast would give null.
const ChorusIntReference& engineOf (test::Patch& p)
{
    return dynamic_cast<KestroVexChorus&> (*p->target()).getEngine();
}

test::Patch makeChorus (int mode)
{
    auto p = test::patchWithObject ("vexchorus");
    p->sendFloat (5, (float) mode);
    return p;
}

TEST (VexChorus, MixZeroPassesTheInput)
{
    // No mix is sent, so this checks the setting of a new object: the input alone, with the delay
    // lines unheard.
    auto p = makeChorus (0);
    ASSERT_TRUE (p.ok()) << p.error();
    const auto left = test::uniformNoise (64, 1), right = test::uniformNoise (64, 2);
    p->setSignal (0, left);
    p->setSignal (1, right);
    p->render (64);

    for (int i = 0; i < 64; ++i)
    {
        EXPECT_NEAR (p->output (0)[(size_t) i], left[(size_t) i], 1e-6f);
        EXPECT_NEAR (p->output (1)[(size_t) i], right[(size_t) i], 1e-6f);
    }
}

TEST (VexChorus, MixRampReachesItsGainsAndEnds)
{
    auto p = makeChorus (0);
    p->setSignal (0, test::uniformNoise (882, 3));
    p->setSignal (1, test::uniformNoise (882, 4));
    p->sendFloat (2, 100.0f);
    const auto& e = engineOf (p);
    EXPECT_EQ (e.rampLength, 4410);

    // The ramp takes one step for two frames, so these 8820 frames are exactly the 4410 steps of
    // its length.
    for (int k = 0; k < 10; ++k) // 4410 steps
        p->render (882);

    EXPECT_EQ (e.rampCountdown, 0);
    // Full mix is an equal blend, not the wet signal alone.
    EXPECT_NEAR (e.dryGain, 0.5f, 1e-3f);
    EXPECT_NEAR (e.wetGain, 0.5f, 1e-3f);
    EXPECT_NEAR (e.boostGain, 1.0f, 1e-3f);
    EXPECT_EQ (e.active, 1);

    p->sendFloat (2, 0.0f);
    p->render (882);
    // Only 441 of the 4410 steps are done, so the wet part is still fading and the engine must
    // stay active. It may switch off only when the ramp ends, nine blocks later.
    EXPECT_EQ (e.active, 1);
    for (int k = 0; k < 9; ++k)
        p->render (882);
    EXPECT_EQ (e.active, 0);
    EXPECT_NEAR (e.dryGain, 1.0f, 1e-3f);
}

TEST (VexChorus, FirstEchoArrivesAfterTheBaseDelay)
{
    // Rate 0 holds the taps at the base: 837 frames, read one frame further back.
    auto p = makeChorus (0);
    p->sendFloat (2, 100.0f);
    std::vector<float> pulse (1024, 0.0f);
    pulse[0] = 1.0f;
    p->setSignal (0, pulse);
    // The right input stays silent, so whatever appears on the right output has crossed over from
    // the left.
    p->setSignal (1, { 0.0f });

    std::vector<float> right;
    for (int k = 0; k < 2; ++k)
    {
        p->render (1024);
        // Without this the pulse would play again in the second block.
        p->setSignal (0, { 0.0f });
        right.insert (right.end(), p->output (1).begin(), p->output (1).end());
    }

    // The 837 frames of delay plus the one further back make frame 838 the first that may sound.
    for (int i = 0; i < 838; ++i)
        ASSERT_LT (std::abs (right[(size_t) i]), 1e-12f) << "frame " << i;
    EXPECT_GT (std::abs (right[838]), 1e-4f);
}

TEST (VexChorus, OddBlocksNeverDropAFrame)
{
    // After the first odd block the chorus runs one frame behind, holding one frame once.
    auto p = makeChorus (0);
    std::vector<float> ramp (64);
    for (int i = 0; i < 64; ++i)
        ramp[(size_t) i] = (float) (i + 1);
    p->setSignal (0, ramp);
    p->setSignal (1, ramp);

    p->render (63);
    for (int i = 0; i < 62; ++i)
        EXPECT_NEAR (p->output (0)[(size_t) i], ramp[(size_t) i], 1e-4f);
    // The 63rd frame has no partner yet, so the output repeats 62 and the input value 63 waits for
    // the next block.
    EXPECT_NEAR (p->output (0)[62], 62.0f, 1e-4f);
    float previousLast = 63.0f;

    // Mixes odd and even lengths, since the lag of one frame must neither grow nor vanish. After
    // the block of 64 the value 64 is waiting; the block of 1 plays it and keeps 1 for the block
    // after.
    for (int n : { 63, 64, 1, 63, 2 })
    {
        SCOPED_TRACE (n);
        p->render (n);
        EXPECT_NEAR (p->output (1)[0], previousLast, 1e-4f); // the frame carried over
        // The input starts again from 1 in each block, so output frame i holds the input of frame
        // i - 1.
        for (int i = 1; i < n; ++i)
            EXPECT_NEAR (p->output (1)[(size_t) i], ramp[(size_t) i - 1], 1e-4f);
        previousLast = ramp[(size_t) n - 1];
    }
}

TEST (VexChorus, ModeAbove24FreezesTheEngine)
{
    auto p = makeChorus (0);
    // Depth and rate are set so that the taps are moving; otherwise a frozen tap would prove
    // nothing.
    p->sendFloat (3, 2.0f);
    p->sendFloat (4, 1.0f);
    p->sendFloat (2, 50.0f);
    p->setSignal (0, test::uniformNoise (256, 5));
    p->setSignal (1, test::uniformNoise (256, 6));
    p->render (256);

    p->sendFloat (5, 25.0f);
    const auto& e = engineOf (p);
    // Copies, not references, because e shows the engine as it is after the next render.
    const auto write = e.writeIndex;
    const auto tap = e.tapPosition[0];
    const auto countdown = e.rampCountdown;
    p->render (256);

    for (int k : { 0, 1 })
        for (float y : p->output (k))
            ASSERT_EQ (y, 0.0f);
    EXPECT_EQ (e.writeIndex, write);
    EXPECT_EQ (e.tapPosition[0], tap);
    // The mix ramp is the one thing that goes on: 256 frames are 128 steps.
    EXPECT_EQ (e.rampCountdown, countdown - 128);
}

TEST (VexChorus, TapsMoveAsTrianglesAndModeOneLeavesTheSecondPair)
{
    for (int mode : { 0, 1 })
    {
        SCOPED_TRACE (mode);
        auto p = makeChorus (mode);
        p->sendFloat (3, 2.0f);
        p->sendFloat (4, 3.0f);
        p->setSignal (0, test::uniformNoise (512, 7));
        p->setSignal (1, test::uniformNoise (512, 8));
        const auto& e = engineOf (p);
        const uint64_t base = e.basePosition;
        const uint64_t excursion = e.upperTurningPoint - base;
        // Positions are fixed point with 16 fraction bits, so a delay of 837 frames is 837 *
        // 65536.
        EXPECT_EQ (base, (uint64_t) 837 << 16);

        int reversals = 0;
        int64_t speed = e.tapSpeed[0];

        for (int k = 0; k < 200; ++k)
        {
            p->render (512);
            // A tap may run past its turning point before it reverses, so the limits below allow
            // the travel of one whole block.
            const uint64_t blockTravel = 512 * (uint64_t) std::abs (e.tapSpeed[0]);
            EXPECT_LE (e.tapPosition[0], base + excursion + blockTravel);
            // The excursion is added on the left instead of being taken from base, which keeps the
            // unsigned arithmetic from wrapping below zero.
            EXPECT_GE (e.tapPosition[0] + excursion + blockTravel, base);
            EXPECT_EQ (e.tapPosition[0] + e.tapPosition[1], 2 * base); // mirrored around the base
            // The speed changes only when the tap turns round, as no message is sent in this loop.
            // It is sampled once per block.
            reversals += (e.tapSpeed[0] != speed) ? 1 : 0;
            speed = e.tapSpeed[0];
        }

        EXPECT_GE (reversals, 4);
        // In mode 1 only the first pair of taps moves. Tap 2 stands for the second pair here.
        if (mode == 1)
            EXPECT_EQ (e.tapPosition[2], base);
        else
            EXPECT_NE (e.tapPosition[2], base);
    }
}

TEST (VexChorus, ModeChangeRecentresAndKeepsDirection)
{
    auto p = makeChorus (0);
    p->sendFloat (3, 2.0f);
    p->sendFloat (4, 1.0f);
    p->setSignal (0, { 0.0f });
    p->setSignal (1, { 0.0f });
    p->render (512);
    const auto& e = engineOf (p);
    const int64_t speed = e.tapSpeed[0];

    p->sendFloat (4, 2.0f); // a rate change keeps the sign of travel
    EXPECT_EQ (e.tapSpeed[0] > 0, speed > 0);
    p->sendFloat (5, 3.0f);
    // The taps have moved by now, so this shows that the mode change brought all four back to the
    // base.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ (e.tapPosition[j], e.basePosition);
    EXPECT_FLOAT_EQ (e.dryLowPassFrequency, 750.0f);
    EXPECT_FLOAT_EQ (e.crossFeedGain, 0.5f);
}

TEST (VexChorus, ExtremeSettingsStayFinite)
{
    struct Case { int mode; float depth, rate, mix; };

    // Goes beyond sensible settings in both directions. 1e30 is finite as a float but far too
    // large for an integer, so it also tries the conversion to fixed-point positions and speeds.
    for (const auto& c : { Case { 0, 50.0f, 100.0f, 100.0f }, Case { 1, -20.0f, 7.0f, 100.0f },
                           Case { 3, 9.5f, 1e6f, 300.0f }, Case { 4, 30.0f, -5.0f, -100.0f },
                           Case { 4, 1e30f, 1e30f, 100.0f } })
    {
        SCOPED_TRACE (c.mode);
        auto p = makeChorus (c.mode);
        p->sendFloat (3, c.depth);
        p->sendFloat (4, c.rate);
        p->sendFloat (2, c.mix);
        p->setSignal (0, test::uniformNoise (4096, 9));
        p->setSignal (1, test::uniformNoise (4096, 10));

        for (int k = 0; k < 40; ++k)
        {
            // Switching between even and odd lengths also runs the path that carries a frame over.
            // The 40 blocks make 163,820 frames, enough to go round the delay line more than
            // twice.
            p->render (k % 2 == 0 ? 4096 : 4095);
            for (int ch : { 0, 1 })
                for (float y : p->output (ch))
                    ASSERT_TRUE (std::isfinite (y));
        }
    }
}

TEST (VexChorus, ANewLineIsSilentWhereEarlierOnesRang)
{
    // Two floats for each frame and eight more at the end; the check covers them all.
    constexpr size_t lineFloats = (size_t) Chorus::lineFrames * 2 + 8;
    const auto silent = [&] (test::Patch& p)
    {
        const float* line = engineOf (p).delayLine.get();
        return std::all_of (line, line + lineFloats, [] (float v) { return v == 0.0f; });
    };

    // Two fill their whole line with noise and are freed; the third starts silent.
    for (const bool fresh : { false, false, true })
    {
        SCOPED_TRACE (fresh);
        auto p = makeChorus (0);
        ASSERT_TRUE (p.ok()) << p.error();
        // Memory that was just freed is often handed out again with its old contents, so an
        // uncleared line would show the noise of an earlier chorus here.
        EXPECT_TRUE (silent (p));

        if (fresh)
            continue;

        p->sendFloat (2, 100.0f);

        for (int block = 0; block < 17; ++block) // 69,632 frames, past the line's 65,536
        {
            // The seeds differ for each block and channel, so no two stretches of the line get the
            // same noise.
            p->setSignal (0, test::uniformNoise (4096, 30u + (unsigned) block));
            p->setSignal (1, test::uniformNoise (4096, 60u + (unsigned) block));
            p->render (4096);
        }

        // Proves that the line was really filled; without this the check on the next chorus could
        // pass for no reason.
        EXPECT_FALSE (silent (p));
    }
}

TEST (VexChorus, RendersWithoutAllocating)
{
    auto p = makeChorus (4);
    p->sendFloat (2, 70.0f);
    p->sendFloat (3, 3.0f);
    p->sendFloat (4, 0.8f);
    p->setSignal (0, test::uniformNoise (64, 11));
    p->setSignal (1, test::uniformNoise (64, 12));
    // Not measured, so that work done once in the first block does not count.
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
    // An odd length takes the path that holds a frame back, which must not allocate either.
    EXPECT_NO_ALLOCATION (p->render (63));
}

TEST (VexChorus, NamesItsPorts)
{
    auto p = test::patchWithObject ("vexchorus", { { "number", "2.5" } });
    auto* c = dynamic_cast<KestroVexChorus*> (p->target());
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getTypeName(), "vexchorus");
    EXPECT_EQ (c->getDescription(), "stereo chorus effect");
    EXPECT_EQ (c->getCategories(), "Effect");
    EXPECT_EQ (c->getNumInlets(), 6);
    EXPECT_EQ (c->getInlets()[5]->description, "mode - 0-30 i guess i dunno");
}
} // namespace

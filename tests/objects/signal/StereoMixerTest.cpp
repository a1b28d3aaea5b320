/*
 * Checks stereomixer~, which crossfades the stereo pair on inlets 0 and 1 with the pair on inlets
 * 2 and 3, then applies a volume. The mix on inlet 5 weights the second pair and its complement
 * the first; inlet 6 sets the volume. The weights and the volume are smoothed per sample from
 * zero, so tests of a level first render 40 blocks of 1024 samples to let them settle. One test
 * instead follows every sample with its own copy of the recurrence and compares bits.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/signal/StereoMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
TEST (StereoMixer, FadesInFromSilence)
{
    auto p = test::patchWithObject ("stereomixer~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->setSignal (0, { 1.0f });
    p->render (64);

    // Smoothed weight and volume after their first step: 0.001 and 0.0024.
    EXPECT_NEAR (p->output (0)[0], 0.0000024f, 1e-12f);
    EXPECT_EQ (p->output (1)[0], 0.0f);

    // Both the weight and the volume are still climbing, so each sample must be strictly louder
    // than the one before.
    for (size_t i = 1; i < 64; ++i)
        EXPECT_GT (p->output (0)[i], p->output (0)[i - 1]);

    for (int block = 0; block < 40; ++block)
        p->render (1024);

    EXPECT_NEAR (p->output (0).back(), 0.8f, 1e-4f);
}

TEST (StereoMixer, SettledHalfMixAveragesThePairs)
{
    // The creation attribute sets the mix to 0.5 without a number being sent. Left settles on 0.5
    // * 1 + 0.5 * 0.5 = 0.75, right on 0.5 * -0.5 + 0.5 * 0.25 = -0.125.
    auto p = test::patchWithObject ("stereomixer~", { { "number", "0.5" } });
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (6, 1.0f);
    p->sendFloat (4, 9.0f); // the dummy inlet holds nothing
    // A bang must leave mix and volume as they are.
    p->sendBang (0);
    p->setSignal (0, { 1.0f });
    p->setSignal (1, { -0.5f });
    p->setSignal (2, { 0.5f });
    p->setSignal (3, { 0.25f });

    for (int block = 0; block < 40; ++block)
        p->render (1024);

    EXPECT_NEAR (p->output (0).back(), 0.75f, 1e-4f);
    EXPECT_NEAR (p->output (1).back(), -0.125f, 1e-4f);
}

TEST (StereoMixer, MixOutsideTheRangeIsUsedAsIs)
{
    auto p = test::patchWithObject ("stereomixer~");
    p->sendFloat (5, 2.0f); // weights 2 and -1
    p->sendFloat (6, 1.0f);
    p->setSignal (0, { 1.0f });
    p->setSignal (2, { 1.0f });

    for (int block = 0; block < 40; ++block)
        p->render (1024);

    EXPECT_NEAR (p->output (0).back(), 1.0f, 1e-4f);
    EXPECT_NO_ALLOCATION (p->render (1024));
}

// Once the weights and the volume sit on their fixed points, the smoothers are not
// stepped any more: every sample must still be the one the per-sample recurrence
// gives, through the fade-in, settled stretches and later changes of mix and volume.
TEST (StereoMixer, SettledBlocksKeepThePerSampleRecurrence)
{
    // A change is applied before its block is rendered. Only inlets 5 and 6 may be listed, since
    // the loop below takes anything other than 5 for the volume.
    struct MixChange { int block; int inlet; float value; };
    struct MixCase { const char* what; int blockLength; std::vector<MixChange> changes; };

    for (const auto& c : { MixCase { "fade-in and a settled stretch", 64, {} },
                           MixCase { "mix and volume moved after settling", 64, { { 400, 5, 0.25f }, { 400, 6, 0.5f }, { 800, 5, 0.0f } } },
                           MixCase { "odd block length, volume to zero", 37, { { 700, 6, 0.0f } } },
                           MixCase { "mix outside the range", 128, { { 0, 5, -0.5f }, { 300, 6, 1.0f } } } })
    {
        SCOPED_TRACE (c.what);
        auto p = test::patchWithObject ("stereomixer~");
        ASSERT_TRUE (p.ok()) << p.error();

        const int n = c.blockLength;
        std::vector<std::vector<float>> in (4, std::vector<float> ((size_t) n));

        for (int i = 0; i < n; ++i)
        {
            in[0][(size_t) i] = i == 0 ? -0.0f : std::sin (0.3f * (float) i);
            in[1][(size_t) i] = 0.7f - 0.013f * (float) i;
            in[2][(size_t) i] = std::cos (0.11f * (float) i);
            in[3][(size_t) i] = (float) (i % 5) * -0.2f;
        }

        for (int k = 0; k < 4; ++k)
            p->setSignal (k, in[(size_t) k]);

        // The recurrence sample by sample, from the object's starting state.
        float mix = 0.0f, complement = 1.0f, volume = 0.8f;
        // The smoothed values start at 0 even though their targets are 0, 1 and 0.8, which is what
        // makes the object fade in.
        float sa = 0.0f, sb = 0.0f, sv = 0.0f;
        int settledBlocks = 0;
        // Computed in double and rounded to float at each step; another precision would give other
        // bits. The rounding also creates the fixed points: near 0.8 floats lie about 6e-8 apart,
        // so a volume about 1e-5 short of its target gets an increment too small to register and
        // stops there.
        const auto step = [] (float smoothed, double target, double keep, double take)
        { return (float) ((double) smoothed * keep + target * take); };

        for (int block = 0; block < 1200; ++block)
        {
            for (const auto& change : c.changes)
            {
                if (change.block != block)
                    continue;

                p->sendFloat (change.inlet, change.value);

                if (change.inlet == 5)
                {
                    mix = change.value;
                    complement = 1.0f - change.value;
                }
                else
                {
                    volume = change.value;
                }
            }

            // Asked before the render, with the state the block starts from. Targets hold still
            // within a block, so if one step changes none of the three values, no later step of
            // that block will either.
            if (step (sv, volume, 0.997, 0.003) == sv && step (sa, mix, 0.999, 0.001) == sa
                && step (sb, complement, 0.999, 0.001) == sb)
                ++settledBlocks;

            p->render (n);

            for (int i = 0; i < n; ++i)
            {
                // The smoothers move before the sample is mixed, so the first sample already has a
                // weight of 0.001 and not 0.
                sv = step (sv, volume, 0.997, 0.003);
                sa = step (sa, mix, 0.999, 0.001);
                sb = step (sb, complement, 0.999, 0.001);
                const size_t at = (size_t) i;
                // Keep the order of these operations: the weighted sum is formed first and then
                // scaled, and regrouping it would round differently.
                const float left = (sb * in[0][at] + sa * in[2][at]) * sv;
                const float right = (sb * in[1][at] + sa * in[3][at]) * sv;
                ASSERT_EQ (std::memcmp (&p->output (0)[at], &left, sizeof (float)), 0) << block << " " << i << " " << left;
                ASSERT_EQ (std::memcmp (&p->output (1)[at], &right, sizeof (float)), 0) << block << " " << i << " " << right;
            }
        }

        EXPECT_GT (settledBlocks, 100); // the case reaches the smoothers' fixed points
    }
}

TEST (StereoMixer, PullsTheDummyInlet)
{
    auto p = test::patchWithObject ("stereomixer~");
    p->setSignal (4, { 1.0f });
    p->render (16);
    // The source on the unused inlet must still be rendered, once for the block, although its
    // signal stays out of both the mix and the output.
    EXPECT_EQ (p->sources[4]->renderCount, 1);
    EXPECT_EQ (p->output (0), std::vector<float> (16, 0.0f));
}
} // namespace

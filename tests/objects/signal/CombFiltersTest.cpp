/*
 * Drives the comb filters, the allpass and the sample countdown through small patches, sending
 * settings to control inlets and then rendering blocks. Some tests cast the patch's target to its
 * class and read the delay, length or read position straight after a message; others judge the
 * audio by exact echoes, gain or a finite peak. A setting acts on the state at the moment it
 * arrives, so the order of messages and renders matters.
 */
#include "AllocationGuard.h"
#include "FilterTestSupport.h"
#include "objects/signal/CombFilters.h"

#include <gtest/gtest.h>

using namespace test::filters;

TEST (CombFilters, FeedForwardDelayTruncation)
{
    // 1 ms at 44100 Hz is 44.1 samples: 44 behind position 0, 45 behind position 1000.
    auto p = test::patchWithObject ("ffcomb~");
    auto* comb = dynamic_cast<FFCombFilter*> (p->target());
    ASSERT_NE (comb, nullptr);
    // The offset -44.1 truncates toward zero to -44, and the wrap then gives 65536 - 44 = 65492.
    p->sendFloat (1, 1.0f);
    EXPECT_EQ (comb->getReadPosition(), 65492);
    EXPECT_EQ (comb->getDelay(), 44);

    p->setSignal (0, { 0.0f });
    p->render (1000);
    // Sent again because the message works out the delay: 1000 - 44.1 = 955.9 truncates to 955,
    // which is 45 behind.
    p->sendFloat (1, 1.0f);
    EXPECT_EQ (comb->getDelay(), 45);

    p->setSignal (0, impulse());
    p->render (kBlock);
    EXPECT_EQ (p->output (0)[0], 1.0f);
    EXPECT_EQ (p->output (0)[45], 1.0f);
    // There is no feedback, so nothing may follow the single echo.
    EXPECT_EQ (peak (std::vector<float> (p->output (0).begin() + 46, p->output (0).end())), 0.0);
}

TEST (CombFilters, FeedbackEchoesAndClamps)
{
    auto p = test::patchWithObject ("fbcomb~");
    auto* comb = dynamic_cast<FBCombFilter*> (p->target());
    // 2000 ms is 88200 samples, more than the ring holds, so the delay stops at 65535.
    p->sendFloat (1, 2000.0f);
    EXPECT_EQ (comb->getDelay(), 65535);
    p->sendFloat (2, 5.0f);
    EXPECT_LT (comb->getFeedback(), 1.0f) << "a loop gain of 1 never decays";

    auto echo = test::patchWithObject ("fbcomb~");
    echo->sendFloat (1, 1.0f); // 44 samples
    echo->sendFloat (2, 0.5f);
    echo->sendFloat (3, 0.0f);
    echo->setSignal (0, impulse());
    echo->render (kBlock);
    // The first echo returns at full level and the gain of 0.5 acts on each further trip: 1 at 44,
    // 0.5 at 88, 0.25 at 132.
    const auto& out = echo->output (0);
    EXPECT_EQ (out[0], 1.0f);
    EXPECT_EQ (out[44], 1.0f);
    EXPECT_EQ (out[88], 0.5f);
    EXPECT_EQ (out[132], 0.25f);
    EXPECT_EQ (out[43], 0.0f);
}

TEST (CombFilters, AllpassDelayLength)
{
    auto p = test::patchWithObject ("allpass");
    auto* ap = dynamic_cast<allpass*> (p->target());
    ASSERT_NE (ap, nullptr);

    // 0.00001 s is 0.441 samples, which truncates to 0; it meets the same floor of 1 sample as
    // zero and negative times.
    for (float t : { 0.0f, 0.00001f, -3.0f })
    {
        p->sendFloat (1, t);
        EXPECT_EQ (ap->getLength(), 1);
        EXPECT_EQ (ap->getReadPosition(), 0.0f) << "an unchanged length leaves the positions";
    }

    p->sendFloat (1, 0.01f);
    EXPECT_EQ (ap->getLength(), 440); // 0.01f s is 440.99 samples, truncated
    EXPECT_EQ (ap->getReadPosition(), 65536.0f + 1.0f - 440.0f);
    p->sendFloat (1, 100.0f);
    EXPECT_EQ (ap->getLength(), 65535);
}

TEST (CombFilters, AllpassBias)
{
    // The bias pulls a value toward zero by its own size but leaves smaller values alone: 0.3
    // becomes 0.2, while 0.05 stays.
    struct Case { float in, bias, out; };

    for (auto c : { Case { 0.05f, 0.1f, 0.05f }, Case { 0.3f, 0.1f, 0.2f }, Case { -0.3f, 0.1f, -0.2f }, Case { 0.0f, 0.1f, 0.0f } })
        EXPECT_FLOAT_EQ (allpass::applyBias (c.in, c.bias), c.out) << c.in;
}

TEST (CombFilters, AllpassSilentUntilConfiguredThenAllPass)
{
    auto p = test::patchWithObject ("allpass");
    p->setSignal (0, noise());
    p->render (256);
    EXPECT_EQ (peak (p->output (0)), 0.0);

    // With the loop filter at its lightest the section passes every frequency whole.
    p->sendFloat (1, 0.001f);
    p->sendFloat (2, 0.5f);
    p->sendFloat (3, 0.0f);

    for (int cycles : { 32, 512, 1500 })
        EXPECT_NEAR (gainAt (p, cycles, 16), 1.0, 2.0e-2) << cycles;
}

TEST (CombFilters, SampleCountdown)
{
    // A null text sends no message, which must behave like "0" and bang on the first sample; "2.5"
    // needs three samples.
    struct Case { const char* text; int samples; int bangs; };

    // Blocks of 1 sample, so the bang's sample is the number of blocks rendered.
    for (auto c : { Case { "3", 3, 1 }, Case { "2.5", 3, 1 }, Case { "0", 1, 1 }, Case { "-1", 8, 0 }, Case { nullptr, 1, 1 } })
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "fresh");
        auto p = test::patchWithObject ("samplecountdown~");

        if (c.text != nullptr)
            p->sendString (0, c.text);

        // Stops one sample short, so that an early bang fails the check below.
        for (int i = 0; i < c.samples - 1; ++i)
            p->render (1);

        EXPECT_EQ (p->count (0), 0);
        p->render (1);
        EXPECT_EQ (p->count (0), c.bangs);
        p->render (64);
        EXPECT_EQ (p->count (0), c.bangs) << "one bang per count";
    }
}

TEST (CombFilters, StableOverWholeRange)
{
    for (float t : { 0.0f, 1.0f, 2000.0f })
        for (float fb : { 0.0f, 1.0f })
            for (float c : { 0.0f, 1.0f })
            {
                SCOPED_TRACE (testing::Message() << "fbcomb~ " << t << " " << fb << " " << c);
                // A new patch per combination keeps the ringing of one setting out of the next.
                auto p = test::patchWithObject ("fbcomb~");
                EXPECT_TRUE (std::isfinite (peakOnNoise (p, { { 1, t }, { 2, fb }, { 3, c } }, 24)));
            }

    for (float t : { 0.0f, 0.01f, 10.0f })
        for (float g : { 0.0f, 1.0f })
            for (float bias : { -1.0f, 0.0f, 0.1f })
            {
                SCOPED_TRACE (testing::Message() << "allpass " << t << " " << g << " " << bias);
                auto p = test::patchWithObject ("allpass");
                EXPECT_TRUE (std::isfinite (peakOnNoise (p, { { 1, t }, { 2, g }, { 3, 0.5f }, { 4, bias } }, 24)));
            }

    auto nan = test::patchWithObject ("ffcomb~");
    EXPECT_TRUE (std::isfinite (peakOnNoise (nan, { { 1, std::nanf ("") } }, 2))) << "a NaN time reads inside the buffer";
}

TEST (CombFilters, RenderDoesNotAllocate)
{
    for (const char* name : { "fbcomb~", "ffcomb~", "allpass" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        p->setSignal (0, noise());
        // The first block runs outside the guard, so the check covers a repeated render.
        p->render (64);
        EXPECT_NO_ALLOCATION (p->render (64));
    }
}

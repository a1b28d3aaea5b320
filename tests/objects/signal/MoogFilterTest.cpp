/*
 * Checks the four ladder filters "moog~" to "moog4~" through small patches, and calls two static
 * mapping functions directly. A test builds a patch, sends numbers or sets signals on the inlets,
 * renders, then reads the output block or the filter's getters. Inlet 0 carries the sound, 1 the
 * cutoff, 2 the resonance and, on "moog3~", 3 the mode. A number may be cubed or clamped before it
 * is stored, while a signal bypasses that step, so both paths need their own cases. Settings must
 * be in place before the render that is to use them.
 */
#include "AllocationGuard.h"
#include "FilterTestSupport.h"
#include "objects/signal/MoogFilter.h"

#include <gtest/gtest.h>

using namespace test::filters;

namespace
{
const char* const kLadders[] = { "moog~", "moog2~", "moog3~", "moog4~" };
}

TEST (MoogFilter, CutoffMapping)
{
    // The expected values fit 20 + 19480 * cutoff with a ceiling of 19480 Hz: 0.5 gives 20 + 9740
    // = 9760, while 1 would give 19500 and is held at 19480.
    EXPECT_FLOAT_EQ (MoogFilter::frequencyFor (1.0f), 19480.0f);
    EXPECT_FLOAT_EQ (MoogFilter::frequencyFor (0.0f), 20.0f);
    EXPECT_FLOAT_EQ (MoogFilter::frequencyFor (0.5f), 9760.0f); // a cutoff signal is used as it arrives

    auto p = test::patchWithObject ("moog~");
    p->sendFloat (1, 0.5f); // a number is cubed
    auto* m = dynamic_cast<MoogFilter*> (p->target());
    ASSERT_NE (m, nullptr);
    // 0.5 cubed is 0.125, and 20 + 19480 * 0.125 = 2455 Hz. The cube belongs to the number inlet,
    // so frequencyFor must not apply it a second time.
    EXPECT_FLOAT_EQ (m->getCutoff(), 0.125f);
    EXPECT_FLOAT_EQ (MoogFilter::frequencyFor (m->getCutoff()), 2455.0f);
}

TEST (MoogFilter, StoredNumbers)
{
    struct Case { const char* name; int inlet; float value, stored; };

    // The floors differ: resonance -1 becomes 0.01 on "moog~" and "moog2~" although 0 stays 0
    // there, while "moog3~" lifts 0 itself to 0.01 and "moog4~" to 0.001. Cutoff 2 is cubed to 8
    // on "moog2~" with no ceiling at 1, but "moog4~" keeps it within 0 to 1.
    for (auto c : { Case { "moog~", 2, -1.0f, 0.01f }, Case { "moog~", 2, 0.0f, 0.0f }, Case { "moog2~", 2, -1.0f, 0.01f },
                    Case { "moog2~", 2, 0.0f, 0.0f }, Case { "moog3~", 2, 0.0f, 0.01f }, Case { "moog4~", 2, 0.0f, 0.001f },
                    Case { "moog4~", 1, -0.5f, 0.0f }, Case { "moog4~", 1, 2.0f, 1.0f }, Case { "moog2~", 1, 2.0f, 8.0f },
                    Case { "moog3~", 3, 0.3f, 0.3f }, Case { "moog3~", 3, 1.5f, 2.0f }, Case { "moog3~", 3, -1.0f, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.name << " inlet " << c.inlet << " " << c.value);
        auto p = test::patchWithObject (c.name);
        p->sendFloat (c.inlet, c.value);
        // Sent after the number so that it could overwrite the stored value: in the "moog~" row
        // with resonance 0, a parsed 123 would no longer read as 0.
        p->sendString (c.inlet, "123"); // texts are ignored
        auto* o = p->target();
        float stored = 0.0f;

        if (auto* a = dynamic_cast<MoogFilter*> (o))
            stored = c.inlet == 1 ? a->getCutoff() : a->getResonance();
        else if (auto* b = dynamic_cast<MoogFilter2*> (o))
            stored = c.inlet == 1 ? b->getCutoff() : b->getResonance();
        else if (auto* d = dynamic_cast<MoogFilter3*> (o))
            stored = c.inlet == 3 ? d->getMode() : (c.inlet == 1 ? d->getCutoff() : d->getResonance());
        else if (auto* e = dynamic_cast<MoogFilter4*> (o))
            stored = c.inlet == 1 ? e->getCutoff() : e->getResonance();

        EXPECT_FLOAT_EQ (stored, c.stored);
    }
}

TEST (MoogFilter, LowPassResponse)
{
    // Corner near 2455 Hz: 0 Hz passes, the top octave is gone.
    auto p = test::patchWithObject ("moog~");
    p->sendFloat (1, 0.5f);
    p->sendFloat (2, 0.0f);
    EXPECT_NEAR (gainAt (p, 0), 1.0, 1.0e-3);
    // Bin kBlock / 2 is half the sample rate, about nine times the corner frequency at 44100 Hz.
    EXPECT_LT (gainAt (p, kBlock / 2), 1.0e-3);
}

TEST (MoogFilter, SecondLadderRestsAtZeroAndCompensates)
{
    auto p = test::patchWithObject ("moog2~ 0.5 1");
    // With silence going in, a non-zero sample could only come from the filter itself, even at
    // full resonance.
    p->setSignal (0, { 0.0f });
    p->render (kBlock);
    EXPECT_EQ (peak (p->output (0)), 0.0);

    struct Case { float resonance, gain; };

    // A cutoff signal at f = 0.25: F = 11025 Hz at 44100 Hz.
    for (auto c : { Case { 1.0f, 0.5f }, Case { 0.0f, 1.0f } })
    {
        SCOPED_TRACE (c.resonance);
        auto q = test::patchWithObject ("moog2~");
        q->sendFloat (2, c.resonance);
        q->setSignal (0, { 0.0f });
        // Solves 20 + 18000 * cutoff = 11025 for the cutoff, about 0.6114. It goes in as a signal
        // because a number would be cubed first.
        q->setSignal (1, { (11025.0f - 20.0f) / 18000.0f });

        for (int b = 0; b < 4; ++b)
            q->render (kBlock);

        EXPECT_NEAR (dynamic_cast<MoogFilter2*> (q->target())->getCompensation(), c.gain, 1.0e-4f);
    }
}

TEST (MoogFilter, ThirdLadderTuning)
{
    struct Case { float cutoff, p, gain; };

    // The last two rows show that a cutoff outside 0 to 1, on either side, tunes like 0: 5 gives p
    // = -1, not the 0.99789 of cutoff 1.
    for (auto c : { Case { 1.0f, 0.99789f, 0.254018f }, Case { 0.5f, 0.40418f, 0.349429f }, Case { 0.0f, -1.0f, 0.999969f },
                    Case { -3.0f, -1.0f, 0.999969f }, Case { 5.0f, -1.0f, 0.999969f } })
    {
        SCOPED_TRACE (c.cutoff);
        float p = 0.0f, g = 0.0f;
        MoogFilter3::tune (c.cutoff, 1.0f, p, g);
        EXPECT_NEAR (p, c.p, 1.0e-5f);
        EXPECT_NEAR (g, c.gain, 2.0e-5f);
    }
}

TEST (MoogFilter, ThirdLadderModeBlend)
{
    // Mode 0.3 is 0.3 of the high-pass plus 0.7 of the low-pass, scaled by G.
    std::vector<std::vector<float>> outs;

    // The order fixes the indices used below: outs[0] is pure low-pass, outs[1] pure high-pass,
    // outs[2] the blend. A new patch per mode starts each filter from the same state.
    for (float mode : { 0.0f, 1.0f, 0.3f })
    {
        auto p = test::patchWithObject ("moog3~");
        p->sendFloat (3, mode);
        p->setSignal (0, noise());
        p->render (256);
        outs.push_back (p->output (0));
    }

    for (size_t i = 0; i < outs[2].size(); ++i)
        ASSERT_NEAR (outs[2][i], 0.3f * outs[1][i] + 0.7f * outs[0][i], 1.0e-5f) << "sample " << i;
}

TEST (MoogFilter, InletsReadAsSignalsOrNot)
{
    // "moog3~" ignores a cutoff signal; "moog2~"/"moog4~" ignore a resonance signal.
    struct Case { const char* name; int inlet; };

    for (auto c : { Case { "moog3~", 1 }, Case { "moog2~", 2 }, Case { "moog4~", 2 } })
    {
        SCOPED_TRACE (c.name);
        auto plain = test::patchWithObject (c.name);
        auto wired = test::patchWithObject (c.name);

        for (auto* p : { &plain, &wired })
        {
            (*p)->setSignal (0, noise());
            (*p)->sendFloat (1, 0.7f);
        }

        // Differs from the 0.7 sent above, so a filter that read this signal would give another
        // output. The comparison is exact because both patches must do the same arithmetic.
        wired->setSignal (c.inlet, { 0.05f });
        plain->render (256);
        wired->render (256);
        EXPECT_EQ (plain->output (0), wired->output (0));
    }

    // "moog4~" clamps a cutoff signal of 2 to 1.
    auto two = test::patchWithObject ("moog4~");
    auto one = test::patchWithObject ("moog4~");
    two->setSignal (0, noise());
    one->setSignal (0, noise());
    two->setSignal (1, { 2.0f });
    one->setSignal (1, { 1.0f });
    two->render (256);
    one->render (256);
    EXPECT_EQ (two->output (0), one->output (0));
}

TEST (MoogFilter, WithoutInputKeepsItsBlock)
{
    for (const char* name : kLadders)
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        p->render (64);
        EXPECT_EQ (peak (p->output (0)), 0.0);
    }
}

TEST (MoogFilter, StableOverWholeRange)
{
    struct Case { const char* name; std::vector<Setting> settings; };
    std::vector<Case> cases;

    // Five cutoffs times four resonances give 20 pairs, and six filter setups per pair make 120
    // cases. Cutoff stays first and resonance second in the settings, since the trace message
    // below reads them by position.
    for (float c : { -1.0f, 0.0f, 0.5f, 1.0f, 2.0f })
        for (float r : { -1.0f, 0.0f, 0.5f, 1.0f })
        {
            cases.push_back ({ "moog~", { { 1, c }, { 2, r } } });
            cases.push_back ({ "moog2~", { { 1, c }, { 2, r } } });
            cases.push_back ({ "moog4~", { { 1, c }, { 2, r } } });

            for (float mode : { 0.0f, 0.5f, 2.0f })
                cases.push_back ({ "moog3~", { { 1, c }, { 2, r }, { 3, mode } } });
        }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << " cutoff " << c.settings[0].value << " resonance " << c.settings[1].value);
        auto p = test::patchWithObject (c.name);
        EXPECT_LT (peakOnNoise (p, c.settings, 6), 1.0e3);
    }

    // Negative resonance that bypasses the number clamp: a creation argument and a signal.
    auto arg = test::patchWithObject ("moog~ 0.5 -1");
    EXPECT_LT (peakOnNoise (arg, {}, 6), 1.0e3);

    auto sig = test::patchWithObject ("moog~ 0.5");
    // Both values lie below 0, one far and one barely, so a check that catches just large
    // negatives would not be enough.
    sig->setSignal (2, { -5.0f, -0.01f });
    EXPECT_LT (peakOnNoise (sig, {}, 6), 1.0e3);
}

TEST (MoogFilter, RenderDoesNotAllocate)
{
    for (const char* name : kLadders)
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        p->setSignal (0, noise());
        // The first render is left unguarded; the guard covers the second, when the filter is
        // already running.
        p->render (64);
        EXPECT_NO_ALLOCATION (p->render (64));
    }
}

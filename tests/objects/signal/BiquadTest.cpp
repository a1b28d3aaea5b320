/*
 * Checks the gains, limits and stability of "biquad~", "cheb~" and "obsvf~". Settings go in as
 * numbers on the inlets; the tests then either read the stored values from the object or measure
 * its output with the helpers gainAt and peakOnNoise. Frequencies are fractions of the sample rate
 * or cycles per block of kBlock samples, so kBlock / 2 is Nyquist. Most tests build a new patch
 * for each setting, because a filter's history would otherwise leak into the next measurement.
 */
#include "AllocationGuard.h"
#include "FilterTestSupport.h"
#include "objects/signal/biquad.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace test::filters;

namespace
{
/** Sends type, Q, cutoff and peak gain to a "biquad~". */
void design (test::Patch& p, int type, float q, float cutoff, float gainDb)
{
    p->sendFloat (1, (float) type);
    p->sendFloat (2, q);
    p->sendFloat (3, cutoff);
    p->sendFloat (4, gainDb);
}

// As a plain factor this is about 1.995.
const double V = std::pow (10.0, 6.0 / 20.0);            // +6 dB
// The mean of the powers on both sides of the shelf, 1 and V squared, turned back into a gain:
// about 1.578, or roughly 4 dB.
const double shelfMid = std::sqrt (V * V + 1.0) / std::sqrt (2.0); // shelves at the corner

// One design and the linear gains expected at 0 Hz, at the corner and at Nyquist.
struct ResponseCase
{
    const char* design;
    int type;
    float gainDb;
    double dc, corner, nyquist;
};

class BiquadResponse : public ::testing::TestWithParam<ResponseCase> {};
} // namespace

TEST (Biquad, LowPassGains)
{
    auto p = test::patchWithObject ("biquad~");
    design (p, Biquad::lowPass, 0.7071f, 0.25f, 0.0f);
    auto* b = dynamic_cast<Biquad*> (p->target());
    // The cast gives null when the patch holds another class, so this must stop the test before b
    // is used.
    ASSERT_NE (b, nullptr);
    // At a quarter of the sample rate tan(pi / 4) is 1, so the first gain is 1 / (2 + 1 / Q) = 1 /
    // 3.4142 = 0.29289. The first three gains weigh the input and the last two the feedback. They
    // agree with a gain of 1 at 0 Hz: the first three add up to 1.17157, and so does 1 plus the
    // last two.
    const double expected[] = { 0.29289, 0.58578, 0.29289, 0.0, 0.17157 };

    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR (b->gain (k), expected[k], 1.0e-5) << "gain " << k;
}

// Q 0.7071 and a corner of a quarter of the sample rate; shelves and peak at +/-6 dB.
TEST_P (BiquadResponse, MeasuredGains)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject ("biquad~");
    design (p, c.type, 0.7071f, 0.25f, c.gainDb);
    EXPECT_NEAR (gainAt (p, 0), c.dc, 2.0e-3) << "0 Hz";
    EXPECT_NEAR (gainAt (p, kBlock / 4), c.corner, 2.0e-3) << "corner";
    EXPECT_NEAR (gainAt (p, kBlock / 2), c.nyquist, 2.0e-3) << "Nyquist";
}

// The cut rows expect the reciprocals of the boost rows, so a boost and a cut of the same size
// undo each other. A peak of 0 dB must be flat everywhere.
INSTANTIATE_TEST_SUITE_P (Designs, BiquadResponse,
    ::testing::Values (ResponseCase { "lp", 0, 0.0f, 1.0, 0.7071, 0.0 },
                       ResponseCase { "hp", 1, 0.0f, 0.0, 0.7071, 1.0 },
                       ResponseCase { "bp", 2, 0.0f, 0.0, 1.0, 0.0 },
                       ResponseCase { "n", 3, 0.0f, 1.0, 0.0, 1.0 },
                       ResponseCase { "pk boost", 4, 6.0f, 1.0, V, 1.0 },
                       ResponseCase { "pk cut", 4, -6.0f, 1.0, 1.0 / V, 1.0 },
                       ResponseCase { "pk flat", 4, 0.0f, 1.0, 1.0, 1.0 },
                       ResponseCase { "ls boost", 5, 6.0f, V, shelfMid, 1.0 },
                       ResponseCase { "ls cut", 5, -6.0f, 1.0 / V, 1.0 / shelfMid, 1.0 },
                       ResponseCase { "hs boost", 6, 6.0f, 1.0, shelfMid, V },
                       ResponseCase { "hs cut", 6, -6.0f, 1.0, 1.0 / shelfMid, 1.0 / V }),
    [] (const auto& testInfo)
    {
        // GoogleTest allows only letters, digits and underscores in these names, so the spaces are
        // replaced.
        std::string name = testInfo.param.design;
        for (auto& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST (Biquad, PassesInputUntilFirstNumber)
{
    auto p = test::patchWithObject ("biquad~ 0 0.7 0.01 0");
    p->setSignal (0, { 1.0f, -1.0f });
    p->render (2);
    // Nyquist content comes through untouched, although the creation arguments ask for a low-pass
    // that would remove it.
    EXPECT_EQ (p->output (0), (std::vector<float> { 1.0f, -1.0f }));

    p->sendFloat (0, 0.0f); // applies the creation arguments: a low-pass far below Nyquist
    EXPECT_LT (gainAt (p, kBlock / 2), 1.0e-3);
    EXPECT_NEAR (gainAt (p, 0), 1.0, 1.0e-3);
}

TEST (Biquad, InletClamps)
{
    auto p = test::patchWithObject ("biquad~");
    auto* b = dynamic_cast<Biquad*> (p->target());
    p->sendFloat (3, 0.9f);
    // The cutoff is a fraction of the sample rate, so the upper limit of 0.5 is Nyquist. The lower
    // limits keep both cutoff and Q above zero.
    EXPECT_DOUBLE_EQ (b->getCutoff(), 0.5);
    p->sendFloat (3, 0.0f);
    EXPECT_DOUBLE_EQ (b->getCutoff(), 0.001);
    p->sendFloat (2, -3.0f);
    EXPECT_DOUBLE_EQ (b->getQ(), 0.001);
}

TEST (Biquad, UnknownTypeKeepsGains)
{
    // The known types run from 0 to 6. 7 lies just past them, -1 just before, and 1.0e20 is too
    // large for an int.
    for (float type : { 7.0f, -1.0f, 1.0e20f })
    {
        SCOPED_TRACE (type);
        auto p = test::patchWithObject ("biquad~");
        design (p, Biquad::highPass, 2.0f, 0.1f, 0.0f);
        auto* b = dynamic_cast<Biquad*> (p->target());
        const double before = b->gain (0);
        p->sendFloat (1, type);
        // A new cutoff would normally give new gains. While the type is unknown the old ones must
        // stay, so the filter goes on with its last valid design.
        p->sendFloat (3, 0.3f);
        EXPECT_EQ (b->gain (0), before);
    }
}

TEST (Biquad, StableOverWholeRange)
{
    // Creation arguments are stored unclamped; Q 0 and a cutoff of 0.5 must not
    // reach the gains as a pole on the unit circle.
    for (const char* spec : { "biquad~ 0 0 0.5 0", "biquad~ 1 -1 0 0", "biquad~ 2 0.7 7 0", "biquad~ 4 0 0.5 60" })
    {
        SCOPED_TRACE (spec);
        auto p = test::patchWithObject (spec);
        // The number on inlet 0 makes the filter apply its stored creation arguments; without it
        // the input would pass unfiltered and the check would prove nothing. The bound is
        // generous, since a sharp resonance may ring loudly, but a runaway filter passes it.
        EXPECT_LT (peakOnNoise (p, { { 0, 0.0f } }), 1.0e6);
    }

    // Covers 189 combinations, with cutoff and Q also below the limits that the inlets clamp to.
    for (int type = 0; type < 7; ++type)
        for (float q : { 0.0f, 0.7f, 100.0f })
            for (float fc : { 0.0f, 0.25f, 0.5f })
                for (float g : { -40.0f, 0.0f, 40.0f })
                {
                    SCOPED_TRACE (testing::Message() << "type " << type << " Q " << q << " Fc " << fc << " G " << g);
                    auto p = test::patchWithObject ("biquad~");
                    EXPECT_LT (peakOnNoise (p, { { 1, (float) type }, { 2, q }, { 3, fc }, { 4, g } }, 4), 1.0e6);
                }
}

//==============================================================================
TEST (Cheb, SixthOrderLowPass)
{
    auto p = test::patchWithObject ("cheb~");
    ASSERT_TRUE (p.ok()) << p.error();
    // Half a decibel as a factor, about 1.059.
    const double ripple = std::pow (10.0, 0.5 / 20.0);

    EXPECT_NEAR (gainAt (p, 0), 1.0, 1.0e-3);
    EXPECT_NEAR (gainAt (p, kBlock / 10), 1.0, 2.0e-2) << "corner: edge of the ripple band";
    // An even-order Chebyshev filter starts at the bottom of its ripple at 0 Hz. With a gain of 1
    // there, the pass band lies between 1 and the ripple factor, never below 1.
    EXPECT_LE (gainAt (p, kBlock / 20), ripple + 1.0e-3);
    EXPECT_GE (gainAt (p, kBlock / 20), 1.0 - 1.0e-3);
    EXPECT_LT (gainAt (p, kBlock / 4), 1.0e-3) << "stop band";
    EXPECT_LT (gainAt (p, kBlock / 2), 1.0e-6);
}

TEST (Cheb, ImpulseResponseDecaysAndIgnoresMessages)
{
    auto p = test::patchWithObject ("cheb~");
    // Neither message may disturb the response checked below.
    p->sendFloat (0, 5.0f);
    p->sendString (0, "3");
    p->setSignal (0, impulse());
    p->render (kBlock);
    const auto& out = p->output (0);
    const auto& g = Cheb::gains();
    // With no history yet, the first output is the pulse times the first input gain.
    EXPECT_FLOAT_EQ (out[0], g.a[0]);
    // By the end of the block the feedback has died away, as it does only in a stable filter.
    EXPECT_LT (std::fabs (out.back()), 1.0e-7);
}

//==============================================================================
TEST (OBFilter, CutoffGlidesFromZero)
{
    for (int k : { 1, 10, 100, 459 })
    {
        auto q = test::patchWithObject ("obsvf~");
        auto* g = dynamic_cast<OBFilter*> (q->target());
        ASSERT_NE (g, nullptr);
        q->setSignal (0, { 0.0f });
        q->render (k);
        // Each sample covers a hundredth of the way that remains to the target of 1: 0.01 after
        // one sample, 0.096 after 10, 0.634 after 100 and 0.990 after 459.
        EXPECT_NEAR (g->getSmoothedCutoff(), 1.0 - std::pow (0.99, k), 1.0e-5) << k << " samples";
    }
}

TEST (OBFilter, NumberClamps)
{
    // The getter is a pointer to member, so one loop can check three different settings.
    struct Case { int inlet; float value; float (OBFilter::*get)() const noexcept; float stored; };

    // The cutoff is clamped to 0..1 and squared, so 0.5 is stored as 0.25. The resonance is
    // clamped and cubed, so 0.5 is stored as 0.125. The state is stored as sent, with a floor of
    // 0.
    for (auto c : { Case { 1, 0.5f, &OBFilter::getCutoffTarget, 0.25f }, Case { 1, 3.0f, &OBFilter::getCutoffTarget, 1.0f },
                    Case { 1, -1.0f, &OBFilter::getCutoffTarget, 0.0f }, Case { 2, 0.5f, &OBFilter::getResonance, 0.125f },
                    Case { 2, -0.5f, &OBFilter::getResonance, 0.0f }, Case { 2, 2.0f, &OBFilter::getResonance, 1.0f },
                    Case { 3, -1.0f, &OBFilter::getState, 0.0f }, Case { 3, 1.5f, &OBFilter::getState, 1.5f } })
    {
        SCOPED_TRACE (testing::Message() << "inlet " << c.inlet << " value " << c.value);
        auto p = test::patchWithObject ("obsvf~");
        p->sendString (c.inlet, std::to_string (c.value)); // a numeric text acts as the number
        EXPECT_FLOAT_EQ ((dynamic_cast<OBFilter*> (p->target())->*c.get)(), c.stored);
    }
}

TEST (OBFilter, StateBlendsLowAndHighPass)
{
    // The gain at 0 Hz is compared closely, while the gain at Nyquist only has to lie between the
    // two bounds.
    struct Case { float state; double dc, nyquistAtMost, nyquistAtLeast; };

    // Corner near 5.5 kHz: the low-pass passes 0 Hz, the high-pass the top, the band-pass neither.
    for (auto c : { Case { 0.0f, 1.0, 0.05, 0.0 }, Case { 1.0f, 0.0, 1.0, 0.8 }, Case { 1.5f, 0.0, 0.1, 0.0 } })
    {
        SCOPED_TRACE (c.state);
        auto p = test::patchWithObject ("obsvf~");
        p->sendFloat (1, 0.5f);
        p->sendFloat (3, c.state);
        EXPECT_NEAR (gainAt (p, 0), c.dc, 2.0e-3);
        const double top = gainAt (p, kBlock / 2);
        EXPECT_LE (top, c.nyquistAtMost);
        EXPECT_GE (top, c.nyquistAtLeast);
    }

    // State 0.5 is the mean of the low-pass and high-pass outputs, sample by sample.
    std::vector<std::vector<float>> outs;

    // The order matters to the comparison below: low-pass, high-pass, then the blend of both. It
    // also relies on noise() giving the same samples in all three runs.
    for (float state : { 0.0f, 1.0f, 0.5f })
    {
        auto p = test::patchWithObject ("obsvf~");
        p->sendFloat (1, 0.7f);
        p->sendFloat (2, 0.8f);
        p->sendFloat (3, state);
        p->setSignal (0, noise());
        p->render (512);
        outs.push_back (p->output (0));
    }

    for (size_t i = 0; i < outs[2].size(); ++i)
        ASSERT_NEAR (outs[2][i], 0.5f * (outs[0][i] + outs[1][i]), 1.0e-5f) << "sample " << i;
}

TEST (OBFilter, StableOverWholeRange)
{
    // Covers 45 combinations. State 100 lies far beyond the blends tested above, and the inlet
    // sets no upper limit that would catch it.
    for (float cutoff : { 0.0f, 0.3f, 1.0f })
        for (float res : { 0.0f, 0.5f, 1.0f })
            for (float state : { 0.0f, 0.5f, 1.0f, 2.0f, 100.0f })
            {
                SCOPED_TRACE (testing::Message() << cutoff << " " << res << " " << state);
                auto p = test::patchWithObject ("obsvf~");
                EXPECT_LT (peakOnNoise (p, { { 1, cutoff }, { 2, res }, { 3, state } }, 4), 1.0e6);
            }
}

TEST (Biquad, RenderDoesNotAllocate)
{
    for (const char* name : { "biquad~", "cheb~", "obsvf~" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        p->setSignal (0, noise());
        // Runs once outside the measurement, so set-up work in the first block is not counted
        // against the second.
        p->render (64);
        EXPECT_NO_ALLOCATION (p->render (64));
    }
}

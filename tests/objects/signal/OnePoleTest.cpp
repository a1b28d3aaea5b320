/*
 * Tests five small recursive filters: low-pass, high-pass, band-pass, a four-stage low-pass and an
 * interpolated high-pass. Inlet 0 takes the sound and inlet 1 the coefficient, or the centre for
 * the band-pass, whose inlet 2 is the bandwidth. Most tests set these, render a few samples and
 * compare them with values worked out by hand; others measure gain at a frequency or the peak on
 * noise. Several filters stay silent until they get a coefficient, so the order of sending and
 * rendering decides the result.
 */
#include "AllocationGuard.h"
#include "FilterTestSupport.h"
#include "objects/signal/onepole.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace test::filters;

namespace
{
const char* const kOnePoles[] = { "onepole~", "onepolehp~", "bandpass~", "onepole4s~", "onepolehpos~" };

/** What a number source wired to inlet 0 leaves there: no block to read. */
void wireNumberSourceToInput (test::Patch& p)
{
    p->target()->getInlets()[0]->buffer = nullptr;
}

// Copies the start of the block, so the result stays valid after the next render. The count must
// not exceed the length of the output.
std::vector<float> firstSamples (const test::Patch& p, int count)
{
    const auto& out = p.output (0);
    return std::vector<float> (out.begin(), out.begin() + count);
}
} // namespace

TEST (OnePole, RegisteredWithPorts)
{
    struct Case { const char* name; int inlets; };

    for (auto c : { Case { "onepole~", 2 }, Case { "onepolehp~", 2 }, Case { "bandpass~", 3 }, Case { "onepole4s~", 2 },
                    Case { "onepolehpos~", 2 } })
    {
        SCOPED_TRACE (c.name);
        auto p = test::patchWithObject (c.name);
        ASSERT_TRUE (p.ok()) << p.error();
        EXPECT_EQ (p->target()->getNumInlets(), c.inlets);
        EXPECT_EQ (p->target()->getCategories(), "Filter");
        // Inlet 1 is declared as a signal inlet although most tests here send it plain numbers.
        EXPECT_EQ (p->target()->getInlets()[1]->type, CONTYPE_SIGNAL);
    }
}

TEST (OnePole, LowPassStepFromStoredInput)
{
    auto p = test::patchWithObject ("onepole~ 0.5");
    wireNumberSourceToInput (p);
    // With no block on inlet 0 the stored number 1 is the input. The values below follow y = 0.5 *
    // x + 0.5 * y1: 0.5, then 0.5 + 0.25 = 0.75, and so on. They are exact binary fractions, so
    // exact comparison works.
    p->sendFloat (0, 1.0f);
    p->render (4);
    EXPECT_EQ (firstSamples (p, 4), (std::vector<float> { 0.5f, 0.75f, 0.875f, 0.9375f }));

    // Unconnected again, inlet 0 reads zeros: the output decays, whatever was stored.
    p->target()->getInlets()[0]->buffer = SimpleInlet::emptyBuffer();
    p->render (2);
    EXPECT_FLOAT_EQ (p->output (0)[0], 0.9375f * 0.5f);
    EXPECT_FLOAT_EQ (p->output (0)[1], 0.9375f * 0.25f);
}

TEST (OnePole, LowPassCoefficientClampsToHold)
{
    auto p = test::patchWithObject ("onepole~ 2"); // acts as 1: holds its output of 0
    p->setSignal (0, { 1.0f });
    p->render (8);
    EXPECT_EQ (peak (p->output (0)), 0.0);

    // Without an argument the coefficient is 0, which leaves no share for the previous output, and
    // the input comes through unchanged.
    auto passing = test::patchWithObject ("onepole~");
    passing->setSignal (0, { 0.25f, -1.0f });
    passing->render (2);
    EXPECT_EQ (firstSamples (passing, 2), (std::vector<float> { 0.25f, -1.0f }));
}

TEST (OnePole, HighPass)
{
    auto p = test::patchWithObject ("onepolehp~");
    p->setSignal (0, { 1.0f });
    p->render (4);
    EXPECT_EQ (peak (p->output (0)), 0.0) << "silent until the first coefficient";

    auto step = test::patchWithObject ("onepolehp~");
    step->sendFloat (1, 0.0f); // a0 = 0.5, b1 = 0
    step->setSignal (0, { 1.0f });
    step->render (3);
    // The step gives 0.5 * (1 - 0) = 0.5 at first; after that the input no longer changes, the
    // difference is 0 and, with b1 = 0, nothing lingers.
    EXPECT_EQ (firstSamples (step, 3), (std::vector<float> { 0.5f, 0.0f, 0.0f }));

    auto follows = test::patchWithObject ("onepolehp~");
    follows->sendFloat (1, 5.0f); // acts as 1: y = x - x1 + y1
    follows->setSignal (0, { 1.0f, 3.0f, -2.0f });
    follows->render (3);
    EXPECT_EQ (firstSamples (follows, 3), (std::vector<float> { 1.0f, 3.0f, -2.0f }));
}

TEST (OnePole, BandpassGainsAndResponse)
{
    auto p = test::patchWithObject ("bandpass~");
    p->sendFloat (1, 0.25f);
    p->sendFloat (2, 0.1f);
    auto* bp = dynamic_cast<Bandpass*> (p->target());
    ASSERT_NE (bp, nullptr);
    // Gains 0 to 2 weigh the input and its two predecessors, 3 and 4 the two previous outputs. At
    // a quarter of the sample rate this gives (0.255 + 0.255) / (1 - 0.49) = 1, and at 0 Hz the
    // input gains cancel to 0.
    const float expected[] = { 0.255f, 0.0f, -0.255f, 0.0f, -0.49f };

    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR (bp->gain (k), expected[k], 1.0e-6f) << "gain " << k;

    // Unity at the centre, nothing at 0 Hz.
    EXPECT_NEAR (gainAt (p, kBlock / 4), 1.0, 1.0e-3);
    EXPECT_NEAR (gainAt (p, 0), 0.0, 1.0e-3);
}

TEST (OnePole, BandpassWithoutFiniteDesignIsSilent)
{
    struct Case { const char* what; std::vector<Setting> settings; };

    // The second row leaves the centre as it was at creation. The peak must be exactly 0, so a
    // design that cannot be computed has to mute the filter instead of letting NaN or infinity
    // into its memory.
    for (const auto& c : { Case { "centre 0", { { 1, 0.0f }, { 2, 0.1f } } }, Case { "only a bandwidth", { { 2, 0.1f } } },
                           Case { "centre below 0", { { 1, -3.0f }, { 2, 0.5f } } } })
    {
        SCOPED_TRACE (c.what);
        auto p = test::patchWithObject ("bandpass~");
        EXPECT_EQ (peakOnNoise (p, c.settings, 2), 0.0);
    }
}

TEST (OnePole, BandpassWithoutInputKeepsItsBlock)
{
    auto p = test::patchWithObject ("bandpass~");
    p->sendFloat (1, 0.25f);
    // Inlet 0 gets no signal here; the centre alone must not produce sound.
    p->render (16);
    EXPECT_EQ (peak (p->output (0)), 0.0);
}

TEST (OnePole, FourStageImpulseResponse)
{
    struct Case { float c; double first; };

    // The first sample passes four stages that each scale by 1 - c: 0.5 to the fourth is 0.0625,
    // 0.1 to the fourth is 0.0001.
    for (auto c : { Case { 0.5f, 0.0625 }, Case { 0.9f, 1.0e-4 } })
    {
        SCOPED_TRACE (c.c);
        auto p = test::patchWithObject ("onepole4s~");
        p->sendFloat (1, c.c);
        p->setSignal (0, impulse());
        p->render (kBlock);
        const auto& out = p->output (0);
        EXPECT_NEAR (out[0], c.first, 1.0e-7);
        // The sum of an impulse response is the gain at 0 Hz, so this checks unity gain, provided
        // the response has died out within the block; the next check covers that.
        EXPECT_NEAR (std::accumulate (out.begin(), out.end(), 0.0), 1.0, 1.0e-4);
        EXPECT_NEAR (out.back(), 0.0, 1.0e-6) << "decays to 0";
    }
}

TEST (OnePole, FourStageIgnoresOtherInlets)
{
    auto p = test::patchWithObject ("onepole4s~");
    p->sendFloat (0, 0.5f);
    // The object has two inlets, so index 2 is past its last one and the number must have no
    // effect. No coefficient reaches inlet 1, hence the silence.
    p->sendFloat (2, 0.5f);
    p->setSignal (0, { 1.0f });
    p->render (8);
    EXPECT_EQ (peak (p->output (0)), 0.0);
}

TEST (OnePole, InterpolatedHighPass)
{
    auto fresh = test::patchWithObject ("onepolehpos~");
    fresh->setSignal (0, { 0.5f, -0.25f });
    fresh->render (2);
    EXPECT_EQ (firstSamples (fresh, 2), (std::vector<float> { 0.5f, -0.25f }));

    auto p = test::patchWithObject ("onepolehpos~");
    p->sendFloat (1, 1.0f);
    p->setSignal (0, { 1.0f });
    p->render (3);
    // At coefficient 1 the output is half the difference of neighbouring inputs: 0.5 * (1 - 0),
    // then 0. At 0, as in the new object above, the input passes untouched.
    EXPECT_EQ (firstSamples (p, 3), (std::vector<float> { 0.5f, 0.0f, 0.0f }));
}

TEST (OnePole, CoefficientTextOnlyForInterpolatedHighPass)
{
    struct Case { const char* name; float first; };

    // Constant input 1 after the text "0.3" on inlet 1.
    for (auto c : { Case { "onepolehpos~", 0.85f }, Case { "onepole~", 1.0f }, Case { "onepolehp~", 0.0f },
                    Case { "bandpass~", 0.0f }, Case { "onepole4s~", 0.0f } })
    {
        SCOPED_TRACE (c.name);
        auto p = test::patchWithObject (c.name);
        p->sendString (1, "0.3");
        p->setSignal (0, { 1.0f });
        p->render (1);
        EXPECT_FLOAT_EQ (p->output (0)[0], c.first);
    }
}

TEST (OnePole, StableOverWholeRange)
{
    struct Case { const char* name; std::vector<Setting> settings; };
    std::vector<Case> cases;

    // Goes past both ends of the range to exercise the clamps. This loop adds 21 cases, the
    // four-stage one 9 and the band-pass grid 20, 50 in total.
    for (float c : { -2.0f, -1.0f, 0.0f, 0.5f, 0.999f, 1.0f, 5.0f })
    {
        cases.push_back ({ "onepole~", { { 1, c } } });
        cases.push_back ({ "onepolehp~", { { 1, c } } });
        cases.push_back ({ "onepolehpos~", { { 1, c } } });
    }

    for (float c : { -5.0f, -1.0f, -0.999f, 0.0f, 0.9f, 0.99f, 0.999f, 1.0f, 5.0f })
        cases.push_back ({ "onepole4s~", { { 1, c } } });

    for (float f : { 0.0f, 0.0001f, 0.1f, 0.25f, 0.5f })
        for (float w : { 0.0f, 0.0001f, 0.1f, 0.5f })
            cases.push_back ({ "bandpass~", { { 1, f }, { 2, w } } });

    for (const auto& c : cases)
    {
        // Band-pass cases carry two settings, the rest one, so the size is checked before the
        // second is read.
        SCOPED_TRACE (testing::Message() << c.name << " " << c.settings[0].value << " "
                                         << (c.settings.size() > 1 ? c.settings[1].value : 0.0f));
        auto p = test::patchWithObject (c.name);
        // The limit is loose on purpose: it tells a filter that runs away from one that merely
        // gets loud on noise, and says nothing about level.
        EXPECT_LT (peakOnNoise (p, c.settings, 8), 1.0e12);
    }
}

TEST (OnePole, RenderDoesNotAllocate)
{
    for (const char* name : kOnePoles)
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        // Gives the filters that start silent a coefficient or a centre, so that the guarded
        // render runs on one that has been set.
        p->sendFloat (1, 0.3f);
        p->setSignal (0, noise());
        p->render (64);
        EXPECT_NO_ALLOCATION (p->render (64));
    }
}

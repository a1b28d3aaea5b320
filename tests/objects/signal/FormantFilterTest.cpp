/*
 * Checks the formantfilter object both from inside, through the coefficients and gains of its
 * resonators, and from outside, through the rendered outlets. Inlets come in groups of five, so
 * resonator k is set at 5 * k + 1 to 5 * k + 5: centre, resonance, on or off, and two levels. The
 * level at offset 4 is heard on outlet 0 and the one at offset 5 on outlet 1. A fresh object has
 * both levels at 0, so tests that expect sound raise one first.
 */
#include "AllocationGuard.h"
#include "FilterTestSupport.h"
#include "objects/signal/formantfilter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace test::filters;

namespace
{
// The reference points into the patch's object, so it shows later changes and must not outlive
// `p`.
const formantfilter::Resonator& resonator (test::Patch& p, int k)
{
    return dynamic_cast<formantfilter*> (p->target())->getResonator (k);
}
} // namespace

TEST (FormantFilter, PortsAndFreshSilence)
{
    auto p = test::patchWithObject ("formantfilter");
    ASSERT_TRUE (p.ok()) << p.error();
    EXPECT_EQ (p->target()->getNumInlets(), 26);
    EXPECT_EQ (p->target()->getInlets()[14]->description, "res3ca");
    EXPECT_EQ (p->target()->getInlets()[20]->description, "res4cf");
    p->setSignal (0, noise());
    p->render (256);
    EXPECT_EQ (peak (p->output (0)), 0.0);
    EXPECT_EQ (peak (p->output (1)), 0.0);
}

TEST (FormantFilter, CentreAndResonanceGains)
{
    struct Case { float number; double fc; };

    // The centre is number³ / 2 as a fraction of the sample rate: 0.5 gives 0.125 / 2 = 0.0625. It
    // is kept between 0.001 and 0.5, which 0 and 2 run into.
    for (auto c : { Case { 0.5f, 0.0625 }, Case { 0.0f, 0.001 }, Case { 2.0f, 0.5 } })
    {
        auto p = test::patchWithObject ("formantfilter");
        p->sendFloat (1, c.number);
        EXPECT_DOUBLE_EQ (resonator (p, 0).fc, c.fc) << c.number;
    }

    auto p = test::patchWithObject ("formantfilter");
    p->sendFloat (1, std::cbrt (0.5f)); // fc = 0.25
    p->sendFloat (2, 1.0f);
    // At a quarter of the sample rate tan (pi * fc) is 1, so with resonance 1 the band pass
    // divides by 1 + 1 + 1. That gives a0 = b2 = 1/3, a2 = -1/3 and b1 = 0.
    const auto& r = resonator (p, 0);
    EXPECT_NEAR (r.fc, 0.25, 1.0e-6);
    EXPECT_NEAR (r.a0, 1.0 / 3.0, 1.0e-6);
    EXPECT_EQ (r.a1, 0.0);
    EXPECT_NEAR (r.a2, -1.0 / 3.0, 1.0e-6);
    EXPECT_NEAR (r.b1, 0.0, 1.0e-6);
    EXPECT_NEAR (r.b2, 1.0 / 3.0, 1.0e-6);

    p->sendFloat (7, -1.0f);
    EXPECT_EQ (resonator (p, 1).q, 0.001);
}

TEST (FormantFilter, LevelsByInletIndex)
{
    auto p = test::patchWithObject ("formantfilter");
    // Inlet 14 is 5 * 2 + 4 and inlet 20 is 5 * 3 + 5, so they reach resonators 2 and 3. A number
    // sent as text works like a float.
    p->sendFloat (14, 0.7f);
    p->sendFloat (20, 0.3f);
    p->sendString (4, "0.5");
    EXPECT_EQ (resonator (p, 2).vca, 0.7f);
    EXPECT_EQ (resonator (p, 3).vcf, 0.3f);
    EXPECT_EQ (resonator (p, 0).vca, 0.5f);
}

TEST (FormantFilter, FadesInAndFreezes)
{
    auto p = test::patchWithObject ("formantfilter");
    p->sendFloat (4, 1.0f);
    p->setSignal (0, { 1.0f });
    // The gain closes a hundredth of its distance to 1 per sample, 1 - 0.99^n: 0.01, 0.0199,
    // 0.029701. Input and level are both 1, so outlet 0 shows the gain itself.
    p->render (3);
    EXPECT_NEAR (p->output (0)[0], 0.01f, 1.0e-7f);
    EXPECT_NEAR (p->output (0)[1], 0.0199f, 1.0e-7f);
    EXPECT_NEAR (p->output (0)[2], 0.029701f, 1.0e-7f);
    EXPECT_EQ (peak (p->output (1)), 0.0);

    const double gain = resonator (p, 0).gain;
    p->sendFloat (4, 0.0f); // both levels 0: skipped, gain kept
    p->render (64);
    EXPECT_EQ (resonator (p, 0).gain, gain);

    // A level must be up again before the switch is tested, because a resonator with both levels
    // at 0 is skipped and its gain would not move.
    p->sendFloat (5, 1.0f);
    p->sendFloat (3, 0.0f); // off: fades out by 0.99 per sample
    p->render (1);
    EXPECT_NEAR (resonator (p, 0).gain, gain * 0.99, 1.0e-9);
}

TEST (FormantFilter, BandPassResponse)
{
    auto p = test::patchWithObject ("formantfilter");
    p->sendFloat (1, std::cbrt (0.5f)); // centre at a quarter of the sample rate
    p->sendFloat (2, 2.0f);
    p->sendFloat (5, 1.0f);
    EXPECT_NEAR (gainAt (p, kBlock / 4, 8, 1), 1.0, 1.0e-3);
    // Zero cycles is a constant input of 1, which a band pass must block. Its RMS is 1, so the
    // gain's division stays valid.
    EXPECT_NEAR (gainAt (p, 0, 8, 1), 0.0, 1.0e-3);
}

TEST (FormantFilter, StableOverWholeRange)
{
    for (float cf : { 0.0f, 0.5f, 1.0f, 2.0f })
        for (float q : { -1.0f, 0.7f, 1000.0f })
        {
            SCOPED_TRACE (testing::Message() << "cf " << cf << " Q " << q);
            auto p = test::patchWithObject ("formantfilter");
            std::vector<Setting> settings;

            for (int k = 0; k < formantfilter::numResonators; ++k)
                for (auto s : { Setting { 1, cf }, Setting { 2, q }, Setting { 4, 1.0f }, Setting { 5, 1.0f } })
                    settings.push_back ({ 5 * k + s.inlet, s.value });

            // peakOnNoise gives infinity for a sample that is not finite, so this bound also
            // catches NaN.
            EXPECT_LT (peakOnNoise (p, settings, 6, 0), 1.0e7);
        }
}

TEST (FormantFilter, RenderDoesNotAllocate)
{
    auto p = test::patchWithObject ("formantfilter");
    p->sendFloat (4, 1.0f);
    p->setSignal (0, noise());
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}

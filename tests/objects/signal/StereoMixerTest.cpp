#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/signal/StereoMixer.h"

#include <gtest/gtest.h>

#include <cmath>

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

    for (size_t i = 1; i < 64; ++i)
        EXPECT_GT (p->output (0)[i], p->output (0)[i - 1]);

    for (int block = 0; block < 40; ++block)
        p->render (1024);

    EXPECT_NEAR (p->output (0).back(), 0.8f, 1e-4f);
}

TEST (StereoMixer, SettledHalfMixAveragesThePairs)
{
    auto p = test::patchWithObject ("stereomixer~", { { "number", "0.5" } });
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (6, 1.0f);
    p->sendFloat (4, 9.0f); // the dummy inlet holds nothing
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

TEST (StereoMixer, PullsTheDummyInlet)
{
    auto p = test::patchWithObject ("stereomixer~");
    p->setSignal (4, { 1.0f });
    p->render (16);
    EXPECT_EQ (p->sources[4]->renderCount, 1);
    EXPECT_EQ (p->output (0), std::vector<float> (16, 0.0f));
}
} // namespace

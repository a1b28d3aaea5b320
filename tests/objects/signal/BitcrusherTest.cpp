/*
 * Checks that "bitcrusher" cuts samples toward zero onto a grid of 2 to the power of minus the bit
 * count. The resolution comes in on inlet 1, as a number or a numeric text, and is cut to a whole
 * number within 1 to 32. The table tests look at output samples, the later ones at the stored bit
 * count and at rendering.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/signal/Bitcrusher.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct CrushCase
{
    const char* resolution; // text sent to inlet 1 first; empty keeps the default 8 bits
    float in, out;
};

class Bitcrusher : public ::testing::TestWithParam<CrushCase> {};

TEST_P (Bitcrusher, TruncatesTowardZero)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject ("bitcrusher");
    ASSERT_TRUE (p.ok()) << p.error();

    if (*c.resolution != 0)
        p->sendString (1, c.resolution);

    p->setSignal (0, { c.in });
    p->render (4);
    EXPECT_FLOAT_EQ (p->output (0)[3], c.out);
}

// At 8 bits 0.3 * 256 is 76.8, cut to 76, and 76 / 256 is 0.296875. The sign does not change the
// size, and values above 1 are not clipped: 1.7 gives 435 / 256. At 1 bit the step is 0.5. At 31
// bits the grid is finer than the float itself, so 0.3 is unchanged.
INSTANTIATE_TEST_SUITE_P (Table, Bitcrusher, ::testing::Values (
    CrushCase { "", 0.3f, 0.296875f },
    CrushCase { "", -0.3f, -0.296875f },
    CrushCase { "", 0.001f, 0.0f },
    CrushCase { "", 1.7f, 1.69921875f },
    CrushCase { "1", 0.49f, 0.0f },
    CrushCase { "1", 0.5f, 0.5f },
    CrushCase { "1", -0.99f, -0.5f },
    CrushCase { "0", 0.75f, 0.5f },
    CrushCase { "-4", 0.75f, 0.5f },
    CrushCase { "4", 0.3f, 0.25f },
    CrushCase { "31", 0.3f, 0.3f },
    CrushCase { "40", 0.3f, 0.3f }),
    [] (const auto& row) { return test::caseName (row.param.resolution, "in", row.param.in); });

TEST (Bitcrusher, ResolutionIsClampedAndTruncated)
{
    auto p = test::patchWithObject ("bitcrusher");
    auto* crusher = dynamic_cast<Kestro_Bitcrusher*> (p->target());
    ASSERT_NE (crusher, nullptr);
    EXPECT_EQ (crusher->getBits(), 8.0f);

    struct Case { float sent, bits; };

    // 5.9 is cut to 5, not rounded to 6. NaN compares false with everything, yet has to end at the
    // lower limit.
    for (const auto& c : { Case { 40.0f, 32.0f }, Case { 5.9f, 5.0f }, Case { 1.5f, 1.0f }, Case { -4.0f, 1.0f },
                           Case { std::nanf (""), 1.0f } })
    {
        SCOPED_TRACE (c.sent);
        p->sendFloat (1, c.sent);
        EXPECT_EQ (crusher->getBits(), c.bits);
    }

    p->sendFloat (0, 3.0f); // numbers on the signal inlet change nothing
    // The 1 is left over from NaN, the last case of the loop.
    EXPECT_EQ (crusher->getBits(), 1.0f);
}

TEST (Bitcrusher, SilentWithoutInputAndRendersWithoutAllocating)
{
    auto p = test::patchWithObject ("bitcrusher");
    EXPECT_EQ (p->target()->getDescription(), "crush those bits");
    EXPECT_EQ (p->target()->getInlets()[1]->description, "bit resolution (1-32)");
    p->render (64);

    for (float y : p->output (0))
        EXPECT_EQ (y, 0.0f);

    p->setSignal (0, { 0.3f, -0.8f });
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}
} // namespace

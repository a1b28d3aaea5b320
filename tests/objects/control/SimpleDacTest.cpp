#include "PatchHarness.h"

#include "objects/control/SimpleDac.h"

#include <gtest/gtest.h>

namespace
{
struct Outputs
{
    explicit Outputs (int n) : left ((size_t) n, -1.0f), right ((size_t) n, -1.0f) {}
    std::vector<float> left, right;
};
} // namespace

TEST (Dac, CopiesEachConnectedSide)
{
    for (int n : { 1, 64, 4096 })
    {
        SCOPED_TRACE (n);
        auto p = test::patchWithObject ("dac~");
        ASSERT_TRUE (p.ok()) << p.error();
        auto* dac = dynamic_cast<SimpleDac*> (p.target());
        ASSERT_NE (dac, nullptr);
        EXPECT_EQ (p->controller().getSink(), dac); // the sink of the patch
        EXPECT_EQ (dac->numOutlets, 0);

        p->setSignal (0, { 0.25f, -0.5f });
        Outputs out (n);
        float* outputs[] = { out.left.data(), out.right.data() };
        p->render (n, outputs, 2);

        EXPECT_EQ (out.left[0], 0.25f);
        EXPECT_EQ (out.left[(size_t) n - 1], (n % 2 == 1) ? 0.25f : -0.5f);
        // Inlet 1 was never connected: the processor's cleared channel stays as it was.
        EXPECT_EQ (out.right, std::vector<float> ((size_t) n, -1.0f));
    }
}

TEST (Dac, MonoOutputStillPullsTheRightSide)
{
    auto p = test::patchWithObject ("dac~");
    ASSERT_TRUE (p.ok()) << p.error();
    ASSERT_NE (dynamic_cast<SimpleDac*> (p.target()), nullptr);
    p->setSignal (0, { 1.0f });
    p->setSignal (1, { 2.0f });
    Outputs out (8);
    float* outputs[] = { out.left.data() };
    p->render (8, outputs, 1);

    EXPECT_EQ (out.left, std::vector<float> (8, 1.0f));
    EXPECT_EQ (p->sources.back()->renderCount, 1);
}

TEST (Dac, MessagesChangeNothing)
{
    auto p = test::patchWithObject ("dac~");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* dac = p.target();
    const auto before = dac->getSaveString();
    dac->bang (0);
    const float v = 3.0f;
    dac->floatvalue (1, &v);
    dac->stringvalue (0, "hide");
    dac->stringvalue (0, "@ui 1");
    EXPECT_EQ (dac->getSaveString(), before);
}

/*
 * Checks that the patch's output object copies the signals at its inlets into the buffers handed
 * to render(), one side per inlet, and that messages leave it unchanged. The harness feeds short
 * repeating signals, and buffers prefilled with a marker show which samples were written. The last
 * test plays one deterministic patch with several prepared and host block sizes and requires every
 * run to equal the reference sample for sample.
 */
#include "PatchHarness.h"

#include "objects/control/SimpleDac.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
struct Outputs
{
    // Filled with -1 so that an untouched sample differs from written silence, which would be 0.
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
        EXPECT_EQ (dac->getNumOutlets(), 0);

        p->setSignal (0, { 0.25f, -0.5f });
        Outputs out (n);
        float* outputs[] = { out.left.data(), out.right.data() };
        p->render (n, outputs, 2);

        EXPECT_EQ (out.left[0], 0.25f);
        // The two signal values alternate, so the last sample depends on the parity of n: index 0
        // holds 0.25 for n = 1, index 63 holds -0.5 for n = 64.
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
    // The source set last is the one on inlet 1; one render means it advanced with the block
    // although no right buffer was given.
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

TEST (Dac, AHostBlockLongerThanPreparedRendersInPassesOfThePreparedSize)
{
    // FM chains: every sample depends on the one before, so a pass that wrote past its
    // blocks, or a lost sample, shows in what follows.
    const std::vector<std::string> lines {
        "+ loadbang=\"1\", name=\"message\", text=\"165\",", "+ name=\"osc~\",", "+ arg1=\"100\", name=\"*~\",",
        "+ arg1=\"110\", name=\"+~\",", "+ name=\"osc~\",", "+ loadbang=\"1\", name=\"message\", text=\"331\",",
        "+ name=\"osc~\",", "+ arg1=\"200\", name=\"*~\",", "+ arg1=\"220\", name=\"+~\",", "+ name=\"osc~\",",
        "+ name=\"dac~\",",
        "> 0 0 1 0", "> 1 0 2 0", "> 2 0 3 0", "> 3 0 4 0", "> 4 0 10 0",
        "> 5 0 6 0", "> 6 0 7 0", "> 7 0 8 0", "> 8 0 9 0", "> 9 0 10 1",
    };

    const auto play = [&lines] (int prepared, int hostBlock)
    {
        auto c = test::loadPatch (lines, 48000.0f);
        c->prepare (48000.0, prepared);
        Outputs out (1024);

        // The block size has to divide 1024, or the last block would write past the buffers.
        for (int start = 0; start < 1024; start += hostBlock)
        {
            float* outputs[] = { out.left.data() + start, out.right.data() + start };
            test::renderBlock (*c, hostBlock, outputs, 2);
        }

        EXPECT_EQ (c->getSamplesPerPass(), std::min (prepared, kMaxBlockSize));
        return out;
    };

    const auto reference = play (kMaxBlockSize, 64);
    // Without this a patch that played only silence would match itself in every run below.
    EXPECT_NE (reference.left, std::vector<float> (1024, 0.0f));

    // Covers host blocks equal to, longer and shorter than the prepared size; with 64 prepared, a
    // block of 1024 needs 16 passes.
    const std::vector<std::pair<int, int>> runs { { 64, 64 }, { 64, 256 }, { 64, 1024 }, { 512, 64 } };

    for (const auto& [prepared, hostBlock] : runs)
    {
        SCOPED_TRACE (std::to_string (prepared) + " prepared, host block " + std::to_string (hostBlock));
        const auto out = play (prepared, hostBlock);
        EXPECT_EQ (out.left, reference.left);
        EXPECT_EQ (out.right, reference.right);
    }
}

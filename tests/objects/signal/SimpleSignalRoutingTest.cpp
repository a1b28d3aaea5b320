/*
 * Checks sig~, split~, join~ and rms~ by loading each into a small patch, feeding its inlets and
 * comparing the blocks it renders with expected samples. Numbers and texts are sent before a
 * render and show in the block that follows. The expectations are exact, with no tolerance, so a
 * change in rounding or in the order of a sum shows up. Two of the join~ tests bypass the patch's
 * sources: they point the inlets at blocks of their own, render the object directly and compare
 * its bits with a sum made by hand.
 */
#include "AllocationGuard.h"
#include "NumberSource.h"
#include "PatchHarness.h"

#include "objects/signal/SimpleSignalRouting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
TEST (SigTilde, HoldsTheLastNumberOrText)
{
    auto p = test::patchWithObject ("sig~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (4);
    EXPECT_EQ (p->output (0), std::vector<float> (4, 0.0f));

    // The steps run on one object, so each result also shows that the former value was replaced.
    // "@arg1 3" does not begin with a number and must read as 0 instead of leaving 0.25 in place,
    // while "2 and more" keeps its leading 2.
    const struct { bool text; const char* in; float out; } steps[] = {
        { false, "0.5", 0.5f }, { true, "0.25", 0.25f }, { true, "@arg1 3", 0.0f }, { true, "2 and more", 2.0f },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.in);

        if (s.text)
            p->sendString (0, s.in);
        else
            p->sendFloat (0, (float) std::atof (s.in));

        p->render (4);
        EXPECT_EQ (p->output (0), std::vector<float> (4, s.out));
    }
}

TEST (SigTilde, StartsFromItsArgument)
{
    auto p = test::patchWithObject ("sig~ -1.5");
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (3);
    EXPECT_EQ (p->output (0), std::vector<float> (3, -1.5f));
}

TEST (SplitTilde, OutletCountFollowsItsArgument)
{
    // A fraction is cut off, not rounded (3.7 gives 3), and a text that is no number gives the
    // same 2 outlets as no argument.
    const struct { const char* object; int outlets; } cases[] = {
        { "split~", 2 }, { "split~ 1", 2 }, { "split~ 3", 3 }, { "split~ 3.7", 3 }, { "split~ 8", 8 }, { "split~ x", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.object);
        auto p = test::patchWithObject (c.object);
        ASSERT_TRUE (p.ok()) << p.error();
        EXPECT_EQ (p->target()->getNumOutlets(), c.outlets);

        // The flag belongs with the sharing checked in the next test, where an outlet hands on a
        // block it was given.
        for (auto* o : p->target()->getOutlets())
            EXPECT_TRUE (o->externalBuffer);
    }
}

TEST (SplitTilde, HandsTheInputBlockOnWithoutCopying)
{
    auto p = test::patchWithObject ("split~ 4");
    ASSERT_TRUE (p.ok()) << p.error();
    p->setSignal (0, { 0.5f, -1.0f });
    p->render (8);

    // Comparing addresses is what proves the point: a copied block would pass the check of the
    // values below but not this one. The pointer is taken after the render, once the blocks are
    // linked.
    const float* input = p->sources[0]->getOutlets()[0]->buffer;

    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (p->sink->getInlets()[(size_t) k]->buffer, input);
        EXPECT_EQ (p->output (k), (std::vector<float> { 0.5f, -1.0f, 0.5f, -1.0f, 0.5f, -1.0f, 0.5f, -1.0f }));
    }

    // One block has been rendered already, so only the cost of a repeated block is measured.
    EXPECT_NO_ALLOCATION (p->render (8));
}

TEST (SplitTilde, UnconnectedInputGivesTheSilentBlock)
{
    auto p = test::patchWithObject ("split~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->render (4);

    // Both outlets must lead to the one shared silent block, so this too is a check of addresses
    // and not only of zeros.
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ (p->sink->getInlets()[(size_t) k]->buffer, SimpleInlet::emptyBuffer());
}

TEST (JoinTilde, SumsTheConnectedInlets)
{
    auto p = test::patchWithObject ("join~ 8");
    ASSERT_TRUE (p.ok()) << p.error();
    EXPECT_EQ (p->target()->getNumInlets(), 8);

    // Only inlets 0 and 5 of the eight are fed; the sums are 1 + 0.5 = 1.5 and 2 - 4 = -2, and the
    // unconnected inlets add nothing.
    p->setSignal (0, { 1.0f, 2.0f });
    p->setSignal (5, { 0.5f, -4.0f });
    p->render (4);
    EXPECT_EQ (p->output (0), (std::vector<float> { 1.5f, -2.0f, 1.5f, -2.0f }));
    EXPECT_NO_ALLOCATION (p->render (4));
}

TEST (JoinTilde, InletCountsAndANumberOnInletZero)
{
    // 3.9 is cut to 3, and a negative count falls back to the default of 2.
    for (const auto& [line, count] : { std::pair { "join~", 2 }, std::pair { "join~ 3.9", 3 }, std::pair { "join~ -4", 2 } })
    {
        auto p = test::patchWithObject (line);
        ASSERT_TRUE (p.ok()) << p.error();
        EXPECT_EQ (p->target()->getNumInlets(), count) << line;
    }

    auto p = test::patchWithObject ("join~");
    test::wireNumberSource (p, 0);
    p->setSignal (1, { 1.0f });
    // The mark has to be set before the render. 9 can't come from the inputs, since inlet 1 alone
    // would give 1, so finding it afterwards shows that the block was left as it was.
    std::fill (p->target()->getOutlets()[0]->ownBuffer, p->target()->getOutlets()[0]->ownBuffer + 4, 9.0f);
    p->render (4);
    EXPECT_EQ (p->output (0), std::vector<float> (4, 9.0f)) << "the previous block must repeat";
}

// The sum against adding each inlet in turn into a cleared block, bit for bit: over
// lengths around the sixteen-sample stride, an inlet never connected, signed zeros,
// values that cancel, non-finite ones, and our own block read back through a cycle.
TEST (JoinTilde, SumsInInletOrderBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The lengths 7, 8 and 5 repeat together only after 280 samples, so each position up to 128
    // meets a different mix of values. Sample 0 depends on the order: 1e30 - 1e30 + 1 + 1 is 2,
    // but adding a 1 before the -1e30 would lose it. In sample 1 all are -0, and a sum begun from
    // a cleared block gives +0.
    const std::vector<float> a { 1e30f, -0.0f, 1.0f, 3.5f, -2.25f, 1e-40f, 0.1f };
    const std::vector<float> b { -1e30f, -0.0f, 1e-8f, inf, 7.0f, -1e-40f, 0.2f, std::numeric_limits<float>::quiet_NaN() };
    const std::vector<float> c { 1.0f, -0.0f, -1.0f, 0.5f, 1e20f };

    for (const bool readsItself : { false, true })
    {
        for (const int n : { 1, 15, 16, 17, 33, 64, 100, 128 })
        {
            SCOPED_TRACE ("n " + std::to_string (n) + (readsItself ? ", reading itself" : ""));
            auto p = test::patchWithObject ("join~ 5");
            ASSERT_TRUE (p.ok()) << p.error();
            auto& join = *p->target();
            float* own = join.getOutlets()[0]->ownBuffer;
            std::vector<std::vector<float>> blocks;

            for (const auto* pattern : { &a, &b, &c })
            {
                blocks.emplace_back ((size_t) n);

                for (int i = 0; i < n; ++i)
                    blocks.back()[(size_t) i] = (*pattern)[(size_t) i % pattern->size()];
            }

            // A ramp that must leave no trace in the result, even when inlet 3 reads this same
            // block.
            for (int i = 0; i < n; ++i)
                own[i] = 0.25f * (float) i; // the previous block

            join.relinkSignalOutlets (n);
            join.getInlets()[0]->buffer = blocks[0].data();
            join.getInlets()[1]->buffer = nullptr; // never connected
            join.getInlets()[2]->buffer = blocks[1].data();
            join.getInlets()[3]->buffer = readsItself ? own : blocks[2].data();
            join.getInlets()[4]->buffer = blocks[2].data();

            std::vector<float> expected (own, own + n);

            for (auto& e : expected)
                e = 0.0f;

            for (auto* inlet : join.getInlets())
            {
                // An inlet that reads our own block sees the sum so far, not the ramp, so it
                // doubles what the earlier inlets gave. In sample 2 that is 1 + 1e-8, rounded to
                // 1, doubled to 2, and then -1 from inlet 4 leaves 1.
                const float* in = inlet->buffer == own ? expected.data() : inlet->buffer;

                if (in != nullptr)
                    for (int i = 0; i < n; ++i)
                        expected[(size_t) i] += in[i];
            }

            join.render (n);
            // Bits are compared because == would take -0 for +0 and would reject a NaN that
            // matches.
            ASSERT_EQ (std::memcmp (own, expected.data(), sizeof (float) * (size_t) n), 0);
        }
    }
}

// Inlets taken ahead in steps, then the rest in the render: the same sum, in inlet order,
// bit for bit, over lengths that end inside and after the wide strides.
TEST (JoinTilde, SumTakenAheadInStepsIsTheSumInInletOrder)
{
    const struct
    {
        std::vector<size_t> steps; // where each step ahead stops; the render adds the rest
        int n;
    } cases[] = { { { 2 }, 64 }, { { 1, 3 }, 100 }, { { 4 }, 33 }, { { 2, 5 }, 128 }, { { 1 }, 16 }, { { 3 }, 7 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("n " + std::to_string (c.n) + ", " + std::to_string (c.steps.size()) + " steps ahead");
        auto p = test::patchWithObject ("join~ 6");
        ASSERT_TRUE (p.ok()) << p.error();
        auto& join = *dynamic_cast<SimpleJoinTilde*> (p->target());
        std::vector<std::vector<float>> blocks (6, std::vector<float> ((size_t) c.n));
        std::vector<const float*> pointers;
        std::vector<float> expected ((size_t) c.n, 0.0f);

        for (size_t k = 0; k < blocks.size(); ++k)
        {
            // Large and small blocks alternate to make the order of the sum visible. Near 1.1e8
            // neighbouring floats lie 8 apart, so a term of an odd block, at most about 3.8,
            // vanishes when added there but survives next to a small partial sum.
            for (int i = 0; i < c.n; ++i)
                blocks[k][(size_t) i] = (k % 2 == 0 ? 1e7f : 0.3f) * (float) ((i * 7 + (int) k * 13) % 23 - 11) + 0.1f * (float) k;

            join.getInlets()[k]->buffer = blocks[k].data();
            pointers.push_back (blocks[k].data());

            for (int i = 0; i < c.n; ++i)
                expected[(size_t) i] += blocks[k][(size_t) i];
        }

        join.relinkSignalOutlets (c.n);
        size_t first = 0;

        for (size_t last : c.steps)
        {
            // Each step covers the inlets from first up to but not including last, and the
            // pointers passed begin at inlet first. With stops 2 and 5 the steps add inlets 0-1
            // and 2-4, which leaves inlet 5 to the render.
            join.addInletsAhead (pointers.data() + first, first, last, c.n);
            first = last;
        }

        join.render (c.n);
        ASSERT_EQ (std::memcmp (join.getOutlets()[0]->buffer, expected.data(), sizeof (float) * (size_t) c.n), 0);
    }
}

// Valid only for a patch whose object is rms~, since the result of the cast is dereferenced at
// once.
SimpleRMSTilde& rmsOf (test::Patch& p)
{
    return *dynamic_cast<SimpleRMSTilde*> (p.target());
}

TEST (RMSTilde, ConstantInputSettlesExactlyAndPassesThrough)
{
    auto p = test::patchWithObject ("rms~");
    ASSERT_TRUE (p.ok()) << p.error();
    ASSERT_EQ (rmsOf (p).windowSamples, 16384);
    p->setSignal (0, { 0.5f, -0.5f });

    // Four blocks of 4096 fill the window of 16384 samples exactly once. Every square in it is
    // then 0.25, whose root is exactly 0.5.
    for (int block = 0; block < 4; ++block)
        p->render (4096);

    EXPECT_EQ (p->output (1).back(), 0.5f);
    EXPECT_EQ (p->output (0)[0], 0.5f);
    EXPECT_EQ (p->output (0)[1], -0.5f);
    EXPECT_NO_ALLOCATION (p->render (4096));
}

TEST (RMSTilde, ShortWindowTracksTheLastSamples)
{
    auto p = test::patchWithObject ("rms~", {}, 1000.0f);
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (1, 4.0f); // 4 samples at 1 kHz
    ASSERT_EQ (rmsOf (p).windowSamples, 4);

    p->setSignal (0, { 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    p->render (8);
    // The single 3 gives sqrt (9 / 4) = 1.5 for as long as it is among the last four samples, then
    // drops out at sample 4. The first sample reads 1.5 and not 3 because the mean is taken over
    // the whole window even before it has filled.
    const std::vector<float> expected { 1.5f, 1.5f, 1.5f, 1.5f, 0.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_EQ (p->output (1), expected);
}

TEST (RMSTilde, SilenceReadsZero)
{
    auto p = test::patchWithObject ("rms~");
    p->sendFloat (1, 1.0f);
    p->setSignal (0, { 0.5f, 0.25f, -0.75f });
    p->render (64);
    p->setSignal (0, { 0.0f });
    // 256 zeros outlast a window of 1 ms (48 samples at 48 kHz), so nothing of the noisy part may
    // remain. The compare is exact: even a tiny residue fails.
    p->render (256);
    EXPECT_EQ (p->output (1).back(), 0.0f);
}

TEST (RMSTilde, WindowLengthInSamples)
{
    // The length is held between 1 and 16384 samples: 1000 ms at 48 kHz would be 48000 and is cut
    // to 16384, while 0.01 ms would be 0.48 and becomes 1, as do zero and negative lengths.
    const struct { float ms, rate; int samples; } cases[] = {
        { 1.0f, 48000.0f, 48 }, { 1000.0f, 48000.0f, 16384 }, { 0.01f, 48000.0f, 1 }, { 0.0f, 44100.0f, 1 },
        { -5.0f, 44100.0f, 1 }, { 100.0f, 44100.0f, 4410 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ms);
        auto p = test::patchWithObject ("rms~", {}, c.rate);
        ASSERT_TRUE (p.ok()) << p.error();
        p->sendFloat (1, c.ms);
        EXPECT_EQ (rmsOf (p).windowSamples, c.samples);
    }

    auto p = test::patchWithObject ("rms~");
    // The length arrives as text here, and must be stored just as a number would be.
    p->sendString (1, "1");
    p->target()->setSampleRate (48000.0f);
    EXPECT_EQ (rmsOf (p).windowSamples, 48) << "a new rate re-derives the window from the stored length";
}
} // namespace

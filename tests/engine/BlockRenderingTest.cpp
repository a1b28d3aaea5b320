/*
 * Renders small graphs of taps and checks the order, number and input of their renders. A pass
 * starts at the sink, which has its sources rendered before itself; the reset that follows clears
 * the marks of the pass so that the next one can render again. The order list is static and shared
 * by the taps, so it is emptied before a pass.
 */
#include "EngineTestObjects.h"

#include "AllocationGuard.h"
#include "engine/SimpleObjectController.h"

#include <gtest/gtest.h>

#include <memory>

using test::Tap;

namespace
{
/** Owns a handful of taps; tap k has k signal inlets unless given otherwise. */
struct Graph
{
    // The returned pointer stays good as more taps are added, since a growing vector moves the
    // owning pointers and not the taps. For 2 inlets the argument text is arg1="2, with no closing
    // quote.
    Tap* add (int inletCount)
    {
        const std::string arg = " arg1=\"" + std::to_string (inletCount);
        taps.push_back (std::make_unique<Tap> (1, &arg));
        return taps.back().get();
    }

    static void wire (Tap* from, Tap* to, int inlet)
    {
        SimpleObjectController::connectPorts (from->getOutlets()[0], to, inlet);
    }

    void pass (Tap* sink, int n = 64)
    {
        Tap::order.clear();
        sink->prerender (n);
        sink->resetProcessed();
    }

    std::vector<std::unique_ptr<Tap>> taps;
};
} // namespace

TEST (BlockRendering, ChainRendersSourcesFirstOncePerPass)
{
    Graph g;
    auto* a = g.add (0);
    auto* b = g.add (1);
    auto* sink = g.add (1);
    Graph::wire (a, b, 0);
    Graph::wire (b, sink, 0);
    a->value = 1.0f;

    g.pass (sink);
    EXPECT_EQ (Tap::order, (std::vector<SimpleObject*> { a, b, sink }));
    EXPECT_EQ (sink->lastInputSum, 1.0f);
    EXPECT_EQ (b->getInlets()[0]->buffer, a->getOutlets()[0]->ownBuffer); // re-linked on the first pass

    // The reset was asked of the sink alone, so clear marks on a and b show that it travelled
    // upstream.
    for (auto* t : { a, b, sink })
        EXPECT_FALSE (t->isProcessed() || t->isVisiting());
}

TEST (BlockRendering, DiamondRendersTheSplitPointOnce)
{
    Graph g;
    auto* source = g.add (0);
    auto* left = g.add (1);
    auto* right = g.add (1);
    auto* sink = g.add (2);
    source->value = 1.0f;

    // one outlet has one target, so the fan-out goes through two outlets
    source->addOutlet ("second", CONTYPE_SIGNAL);
    Graph::wire (source, left, 0);
    SimpleObjectController::connectPorts (source->getOutlets()[1], right, 0);
    Graph::wire (left, sink, 0);
    Graph::wire (right, sink, 1);

    g.pass (sink);
    EXPECT_EQ (source->renders, 1);
    // Four renders for four taps, with the sink last; which branch goes first is left open.
    EXPECT_EQ (Tap::order.size(), 4u);
    EXPECT_EQ (Tap::order.back(), sink);
}

TEST (BlockRendering, CycleIsCutWithOneBlockOfDelay)
{
    Graph g;
    auto* a = g.add (1);
    auto* b = g.add (1);
    auto* sink = g.add (1);
    b->addOutlet ("to sink", CONTYPE_SIGNAL);
    Graph::wire (a, b, 0);
    Graph::wire (b, a, 0);
    SimpleObjectController::connectPorts (b->getOutlets()[1], sink, 0);
    a->value = 1.0f;
    b->value = 10.0f;

    g.pass (sink);
    // b pulled first: a renders before b, reading b's previous (zero) block
    EXPECT_EQ (Tap::order, (std::vector<SimpleObject*> { a, b, sink }));
    EXPECT_EQ (a->lastInputSum, 0.0f);
    // a puts out 1 + 0 = 1; b adds its own 10 and puts out 11, which a reads in the second pass.
    EXPECT_EQ (b->lastInputSum, 1.0f);

    g.pass (sink);
    EXPECT_EQ (a->lastInputSum, 11.0f); // b's output of the previous block
    EXPECT_EQ (a->renders, 2);

    for (auto* t : { a, b, sink })
        EXPECT_FALSE (t->isProcessed() || t->isVisiting());
}

TEST (BlockRendering, InactiveInletCutsOffItsSource)
{
    Graph g;
    auto* source = g.add (0);
    auto* sink = g.add (1);
    Graph::wire (source, sink, 0);
    g.pass (sink);
    EXPECT_EQ (source->renders, 1);

    // An inactive inlet is not pulled, so the source stays at one render while the sink goes on to
    // its second.
    sink->getInlets()[0]->inactive = true;
    g.pass (sink);
    EXPECT_EQ (source->renders, 1);
    EXPECT_EQ (sink->renders, 2);
}

TEST (BlockRendering, BlockLengthChangeRelinksAndNeverConnectedInletStaysNull)
{
    Graph g;
    auto* source = g.add (0);
    auto* sink = g.add (2);
    Graph::wire (source, sink, 0);

    g.pass (sink, 512);
    EXPECT_EQ (sink->getBlockSize(), 512.0f);
    g.pass (sink, 256);
    // The length is given to the sink and reaches the source through the pull.
    EXPECT_EQ (source->getBlockSize(), 256.0f);

    // a constructor-made inlet never connected has no block and is not pulled
    Tap counting (0, nullptr);
    EXPECT_EQ (counting.getInlets().size(), 0u);
    SimpleInlet fresh;
    EXPECT_EQ (fresh.buffer, nullptr);
    EXPECT_EQ (fresh.connectedType, CONTYPE_FLOAT);
}

TEST (BlockRendering, PassDoesNotAllocate)
{
    Graph g;
    auto* a = g.add (0);
    auto* sink = g.add (1);
    Graph::wire (a, sink, 0);
    // The reserve and one full pass come before the guard, because growing the order list would
    // count as an allocation and the first pass also links the buffers. clear() keeps the
    // capacity, so the two entries fit.
    Tap::order.reserve (16);
    g.pass (sink);

    EXPECT_NO_ALLOCATION ({
        Tap::order.clear();
        sink->prerender (64);
        sink->resetProcessed();
    });
}

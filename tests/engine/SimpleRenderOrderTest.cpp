// The kept render order against the recursive pull it replaces: for each graph the
// same objects render in the same order and read the same blocks, pass after pass,
// while the graph changes between passes and during them.

#include "AllocationGuard.h"
#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleRenderOrderState.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
    #define SLOTS_UNDER_ASAN 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer)
        #define SLOTS_UNDER_ASAN 1
    #endif
#endif

#ifdef SLOTS_UNDER_ASAN
    #include <sanitizer/asan_interface.h>
#endif

namespace
{
/** A signal node: adds its inputs' first samples to its value and writes that out;
    logs its renders in one shared list. */
class Node final : public SimpleObject, public SimpleSlotBatch
{
public:
    Node (int id, int ins, std::vector<int>& log) : SimpleObject (0, nullptr), name (id), order (log)
    {
        setTypeName ("node~");

        for (int i = 0; i < ins; ++i)
            addInlet ("in", CONTYPE_SIGNAL);

        addOutlet ("out", CONTYPE_SIGNAL);
    }

    void render (int n) override
    {
        order.push_back (name);
        float sum = 0.0f;

        for (auto* in : inlets)
            if (in->buffer != nullptr)
                sum += in->buffer[0];

        value += 1.0f; // every block differs, so a stale read shows
        out = value + 0.5f * sum;

        for (auto* o : outlets)
            if (o->type == CONTYPE_SIGNAL)
                for (int i = 0; i < n; ++i)
                    o->buffer[i] = out;

        if (onRender)
            onRender();
    }

    /** As render, on the blocks a batch entry holds and on the value v: a block the
        kept order gathered before a change moved it, or another node's value, shows as
        a wrong or stale sample. */
    void renderFrom (const SignalPorts& entry, float& v, int n)
    {
        order.push_back (name);
        float sum = 0.0f;

        for (const float* in : { entry.in0, entry.in1 })
            if (in != nullptr)
                sum += in[0];

        v += 1.0f;
        out = v + 0.5f * sum;

        for (int i = 0; i < n; ++i)
            entry.out0[i] = out;

        if (onRender)
            onRender();
    }

    void floatvalue (int, const float*) override {}

    bool rendersSelfContained() const noexcept override { return contained; }
    BatchRender batchRender() const noexcept override { return batched ? renderBatch : nullptr; }
    SimpleSlotBatch::Render slotBatchRender() const noexcept override { return slotted ? renderOnSlots : nullptr; }
    void* batchSlot() const noexcept override { return slotted ? const_cast<float*> (&value) : nullptr; }
    int mostInBatch() const noexcept override { return most > 0 ? most : SimpleSlotBatch::mostInBatch(); }

    /** Renders the batch backwards: a batch holding a node and a node it reads would
        then read a stale block, which the comparison with the recursive pull shows. */
    static void renderBatch (const SignalPorts* entries, int count, int n) noexcept
    {
        for (int k = count; k-- > 0;)
        {
            auto& node = *static_cast<Node*> (entries[k].object);

            if (node.inlets.size() <= 2 && node.outlets.size() == 1)
                node.renderFrom (entries[k], node.value, n);
            else
                node.render (n);
        }
    }

    /** renderBatch, with each node's value taken from the slot beside its entry. */
    static void renderOnSlots (const SignalPorts* entries, void* const* states, int count, int n) noexcept
    {
        for (int k = count; k-- > 0;)
        {
            auto& node = *static_cast<Node*> (entries[k].object);
            node.renderFrom (entries[k], *static_cast<float*> (states[k]), n);
        }
    }

    int name;
    float value = 0.0f, out = 0.0f;
    bool contained = false, batched = false, slotted = false;
    int most = 0; // the most a batch of these holds; 0: the default
    std::function<void()> onRender;
    std::vector<int>& order;
};

/** One graph on its own controller; node k is nodes[k]. */
struct World
{
    std::unique_ptr<SimpleObjectController> controller = std::make_unique<SimpleObjectController>();
    std::vector<Node*> nodes;
    std::vector<int> order;

    Node* add (int ins)
    {
        auto* node = new Node ((int) nodes.size(), ins, order);
        controller->adopt (node);
        controller->appendObject (nullptr, node, true);
        nodes.push_back (node);
        return node;
    }

    /** A self-contained node, in a batch with the others of its depth when batched. */
    Node* addContained (int ins, bool batched = true)
    {
        auto* node = add (ins);
        node->contained = true;
        node->batched = batched;
        return node;
    }

    void wire (int from, int to, int inlet, int outlet = 0)
    {
        SimpleObjectController::connectPorts (nodes[(size_t) from]->getOutlets()[(size_t) outlet], nodes[(size_t) to], inlet);
    }
};

struct RenderOrderCase
{
    const char* what;
    std::function<void (World&)> build;                // node 0 is the sink
    std::function<void (World&, int block)> between;   // before each block
    int (*length) (int block) = nullptr;               // samples per pass; 64 when null
};

void PrintTo (const RenderOrderCase& c, std::ostream* os)
{
    *os << c.what;
}

class RenderOrder : public ::testing::TestWithParam<RenderOrderCase>
{
};

TEST_P (RenderOrder, MatchesTheRecursivePull)
{
    const auto& c = GetParam();
    World live, kept;

    // live: the recursive pull, as every pass ran before orders were kept
    c.build (live);
    // kept: the controller's pass, the way the processor runs it
    ASSERT_TRUE (kept.controller->changeGraph ([&] { c.build (kept); }));
    kept.controller->setSink (kept.nodes[0]);
    kept.controller->prepare (48000.0, 64);

    int replays = 0;

    for (int block = 0; block < 8; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));

        if (c.between)
        {
            c.between (live, block);
            c.between (kept, block);
        }

        live.order.clear();
        kept.order.clear();
        const int n = c.length != nullptr ? c.length (block) : 64;
        // the kept pass first: the live one bumps the shared graph version too
        ASSERT_TRUE (kept.controller->process (n, nullptr, 0));
        kept.controller->runMessageThreadWork();
        replays += kept.controller->renderOrderReplayed() ? 1 : 0;

        live.nodes[0]->prerender (n);

        for (auto* extra : live.nodes)
            if (extra->getTypeName() == "extra~" && ! extra->isVisiting())
                extra->prerender (n);

        live.nodes[0]->resetProcessed();

        for (auto* extra : live.nodes)
            if (extra->getTypeName() == "extra~")
                extra->resetProcessed();

        live.controller->runMessageThreadWork();

        EXPECT_EQ (kept.order, live.order);

        for (size_t k = 0; k < live.nodes.size(); ++k)
        {
            EXPECT_EQ (kept.nodes[k]->out, live.nodes[k]->out) << "node " << k;
            EXPECT_FALSE (kept.nodes[k]->isProcessed() || kept.nodes[k]->isVisiting()) << "node " << k;
        }
    }

    EXPECT_GT (replays, 0) << "the order was never kept";
}

INSTANTIATE_TEST_SUITE_P (
    Graphs, RenderOrder,
    ::testing::Values (
        RenderOrderCase { "chain",
               [] (World& w) {
                   w.add (1), w.add (1), w.add (0);
                   w.wire (2, 1, 0), w.wire (1, 0, 0);
               },
               {} },
        RenderOrderCase { "diamond",
               [] (World& w) {
                   w.add (2), w.add (1), w.add (1), w.add (0);
                   w.nodes[3]->addOutlet ("second", CONTYPE_SIGNAL);
                   w.wire (3, 1, 0), w.wire (3, 2, 0, 1), w.wire (1, 0, 0), w.wire (2, 0, 1);
               },
               {} },
        RenderOrderCase { "cycle",
               [] (World& w) {
                   w.add (1), w.add (1), w.add (1);
                   w.nodes[1]->addOutlet ("to sink", CONTYPE_SIGNAL);
                   w.wire (1, 2, 0), w.wire (2, 1, 0), w.wire (1, 0, 0, 1);
               },
               {} },
        RenderOrderCase { "inactive inlet",
               [] (World& w) {
                   w.add (2), w.add (0), w.add (1), w.add (0);
                   w.wire (1, 0, 0), w.wire (2, 0, 1), w.wire (3, 2, 0);
               },
               [] (World& w, int block) {
                   if (block == 2 || block == 5)
                       w.nodes[0]->getInlets()[1]->setInactive (block == 2);
               } },
        RenderOrderCase { "inactive flag set by a render during the pass",
               [] (World& w) {
                   w.add (2), w.add (0), w.add (0);
                   w.wire (1, 0, 0), w.wire (2, 0, 1);
                   auto* sink = w.nodes[0];
                   auto* first = w.nodes[1];
                   first->onRender = [sink, first] { sink->getInlets()[1]->setInactive (first->value >= 3.0f && first->value < 6.0f); };
               },
               {} },
        RenderOrderCase { "cycle with the graph changed by a render during the pass",
               [] (World& w) {
                   w.add (2), w.add (1), w.add (2), w.add (0);
                   w.nodes[1]->addOutlet ("to b", CONTYPE_SIGNAL);
                   w.nodes[2]->addOutlet ("to sink", CONTYPE_SIGNAL);
                   w.wire (1, 0, 0), w.wire (2, 1, 0), w.wire (1, 2, 0, 1), w.wire (3, 2, 1), w.wire (2, 0, 1, 1);
                   auto* trigger = w.nodes[3];
                   trigger->onRender = [trigger] {
                       if (trigger->value == 4.0f || trigger->value == 6.0f)
                           SimpleObject::graphChanged(); // b and a still to render, both marked
                   };
               },
               {} },
        RenderOrderCase { "connection made between blocks",
               [] (World& w) {
                   w.add (2), w.add (0), w.add (0);
                   w.wire (1, 0, 0);
               },
               [] (World& w, int block) {
                   if (block == 3)
                       w.wire (2, 0, 1);
               } },
        RenderOrderCase { "replaced outlet",
               [] (World& w) {
                   w.add (1), w.add (0);
                   w.wire (1, 0, 0);
                   for (auto* node : w.nodes)
                       node->setController (w.controller.get());
               },
               [] (World& w, int block) {
                   if (block == 3)
                       w.nodes[1]->replaceOutlet (0, new SimpleOutlet (w.nodes[1], CONTYPE_SIGNAL, 0, ""));
               } },
        RenderOrderCase { "extra sink beside the sink",
               [] (World& w) {
                   w.add (1), w.add (0), w.add (1), w.add (1);
                   w.nodes[2]->setTypeName ("extra~");
                   w.nodes[1]->addOutlet ("second", CONTYPE_SIGNAL);
                   w.wire (1, 0, 0), w.wire (1, 2, 0, 1);
                   w.controller->addExtraSink (w.nodes[2]);
               },
               {} },
        RenderOrderCase { "block length change",
               [] (World& w) {
                   w.add (1), w.add (1), w.add (0);
                   w.wire (2, 1, 0), w.wire (1, 0, 0);
               },
               {},
               [] (int block) { return block < 3 ? 64 : block < 6 ? 32 : 64; } }),
    test::PrintedName());

//==============================================================================
// Planned passes reorder self-contained nodes, so only what each node read and wrote
// must match the recursive pull, not the order of the renders.
struct PlanCase
{
    const char* what;
    std::function<void (World&)> build;              // node 0 is the sink
    std::function<void (World&, int block)> between; // before each block
    size_t batches;                                  // batch calls the kept plan makes
};

void PrintTo (const PlanCase& c, std::ostream* os)
{
    *os << c.what;
}

class PlannedOrder : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P (PlannedOrder, ReadsAndWritesWhatTheRecursivePullDoes)
{
    const auto& c = GetParam();
    World live, kept;
    c.build (live);
    ASSERT_TRUE (kept.controller->changeGraph ([&] { c.build (kept); }));
    kept.controller->setSink (kept.nodes[0]);
    kept.controller->prepare (48000.0, 64);
    int planned = 0;

    for (int block = 0; block < 8; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));

        if (c.between)
        {
            c.between (live, block);
            c.between (kept, block);
        }

        live.order.clear();
        kept.order.clear();
        ASSERT_TRUE (kept.controller->process (64, nullptr, 0));
        kept.controller->runMessageThreadWork();
        planned += kept.controller->renderOrderReplayed() && kept.controller->renderOrderBatches() > 0 ? 1 : 0;

        if (kept.controller->renderOrderReplayed())
        {
            EXPECT_EQ (kept.controller->renderOrderBatches(), c.batches);
        }

        live.nodes[0]->prerender (64);
        live.nodes[0]->resetProcessed();
        live.controller->runMessageThreadWork();

        auto sorted = [] (std::vector<int> v) { std::sort (v.begin(), v.end()); return v; };
        EXPECT_EQ (sorted (kept.order), sorted (live.order)) << "the same nodes render";

        for (size_t k = 0; k < live.nodes.size(); ++k)
        {
            EXPECT_EQ (kept.nodes[k]->out, live.nodes[k]->out) << "node " << k;
            EXPECT_FALSE (kept.nodes[k]->isProcessed() || kept.nodes[k]->isVisiting()) << "node " << k;
        }
    }

    EXPECT_GT (planned, 0) << "no pass ran a plan";
}

// Four chains of two batched nodes into a self-contained mixer; node 1 is the mixer.
void fourChains (World& w)
{
    w.add (1), w.addContained (4, false);

    for (int k = 0; k < 4; ++k)
    {
        w.addContained (1), w.addContained (0);
        const int head = 2 + 2 * k;
        w.wire (head + 1, head, 0), w.wire (head, 1, k);
    }

    w.wire (1, 0, 0);
}

// fourChains, with the chains' nodes rendering their batches on slots; each node starts
// from a value of its own, so a node given another's slot shows.
void slottedChains (World& w)
{
    fourChains (w);

    for (size_t k = 2; k < w.nodes.size(); ++k)
    {
        w.nodes[k]->slotted = true;
        w.nodes[k]->value = 100.0f * (float) k;
    }
}

// Forty slotted leaves into a self-contained sink of forty inlets, each leaf asking for
// `most` to a batch (0: the default).
void fortyLeaves (World& w, int most)
{
    w.add (1), w.addContained (40, false);

    for (int k = 0; k < 40; ++k)
    {
        auto* leaf = w.addContained (0);
        leaf->slotted = true;
        leaf->most = most;
        leaf->value = 10.0f * (float) k;
        w.wire (2 + k, 1, k);
    }

    w.wire (1, 0, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Graphs, PlannedOrder,
    ::testing::Values (
        PlanCase { "parallel chains", fourChains, {}, 2 },
        PlanCase { "forty leaves, eight to a batch", [] (World& w) { fortyLeaves (w, 0); }, {}, 5 },
        PlanCase { "forty leaves asking for sixteen to a batch", [] (World& w) { fortyLeaves (w, 16); }, {}, 3 },
        PlanCase { "parallel chains on slots", slottedChains, {}, 2 },
        PlanCase { "a batch with a member that renders without slots",
                   [] (World& w) {
                       slottedChains (w);
                       w.nodes[4]->slotted = false; // chain 1's head: that batch renders without slots
                   },
                   {}, 2 },
        PlanCase { "chains on slots, connected and cut off between blocks",
                   [] (World& w) {
                       slottedChains (w);
                       w.nodes[1]->addInlet ("in", CONTYPE_SIGNAL);
                       auto* added = w.addContained (0);
                       added->slotted = true;
                       added->value = 1000.0f;
                   },
                   [] (World& w, int block) {
                       if (block == 3)
                           w.wire (10, 1, 4);

                       if (block == 2 || block == 5)
                           w.nodes[1]->getInlets()[2]->setInactive (block == 2);
                   },
                   2 },
        PlanCase { "chains of different lengths",
                   [] (World& w) {
                       w.add (3), w.addContained (1), w.addContained (1), w.addContained (0), w.addContained (0),
                           w.addContained (0);
                       // 3 -> 2 -> 1 -> sink; 4 -> sink; 5 -> sink: 3, 4 and 5 share the first depth
                       w.wire (3, 2, 0), w.wire (2, 1, 0), w.wire (1, 0, 0), w.wire (4, 0, 1), w.wire (5, 0, 2);
                   },
                   {}, 1 },
        PlanCase { "cycle between batched nodes",
                   [] (World& w) {
                       // 1 and 2 feed each other; 3 and 4 beside them read 2 and 1.
                       w.add (3), w.addContained (1), w.addContained (1), w.addContained (1), w.addContained (1);
                       w.nodes[1]->addOutlet ("to 4", CONTYPE_SIGNAL);
                       w.nodes[2]->addOutlet ("to 3", CONTYPE_SIGNAL);
                       w.wire (1, 2, 0), w.wire (2, 1, 0), w.wire (2, 3, 0, 1), w.wire (1, 4, 0, 1);
                       w.wire (3, 0, 0), w.wire (4, 0, 1);
                       w.addContained (0);
                       w.wire (5, 0, 2);
                   },
                   {}, 2 }, // 1 with 5, then 2 with 4
        PlanCase { "a node that is not self-contained between batches",
                   [] (World& w) {
                       fourChains (w);
                       // chain 0's tail is fixed: its render may change the graph mid-pass
                       auto* fixed = w.nodes[3];
                       fixed->contained = false;
                       auto* sink = w.nodes[0];
                       sink->addInlet ("in", CONTYPE_SIGNAL);
                       w.addContained (0);
                       w.wire (10, 0, 1);
                       fixed->onRender = [fixed, sink] {
                           sink->getInlets()[1]->setInactive (fixed->value >= 3.0f && fixed->value < 5.0f);
                       };
                   },
                   {}, 2 },
        PlanCase { "inactive inlet between blocks",
                   fourChains,
                   [] (World& w, int block) {
                       if (block == 2 || block == 5)
                           w.nodes[1]->getInlets()[2]->setInactive (block == 2);
                   },
                   2 },
        PlanCase { "connection made between blocks",
                   [] (World& w) {
                       fourChains (w);
                       w.nodes[1]->addInlet ("in", CONTYPE_SIGNAL);
                       w.addContained (0);
                   },
                   [] (World& w, int block) {
                       if (block == 3)
                           w.wire (10, 1, 4);
                   },
                   2 }),
    test::PrintedName());

TEST (RenderOrderPass, PlanningAndPlannedPassesDoNotAllocate)
{
    World w;
    ASSERT_TRUE (w.controller->changeGraph ([&] { fourChains (w); }));
    w.controller->setSink (w.nodes[0]);
    w.order.reserve (64);
    w.controller->process (64, nullptr, 0);
    w.controller->process (64, nullptr, 0);
    ASSERT_GT (w.controller->renderOrderBatches(), 0u);

    EXPECT_NO_ALLOCATION ({
        w.order.clear();
        w.controller->process (64, nullptr, 0);
        w.nodes[1]->getInlets()[1]->setInactive (true); // recorded and planned anew in place
        w.controller->process (64, nullptr, 0);
        w.order.clear();
        w.controller->process (64, nullptr, 0);
    });
    EXPECT_TRUE (w.controller->renderOrderReplayed());
    EXPECT_EQ (w.controller->renderOrderBatches(), 2u);
    EXPECT_EQ (w.order.size(), 8u) << "chain 1 cut off: three chains and the mixer and sink";
}

TEST (RenderOrderPass, KeptOrderDoesNotAllocate)
{
    World w;
    ASSERT_TRUE (w.controller->changeGraph ([&] {
        w.add (2), w.add (0), w.add (1), w.add (0);
        w.wire (1, 0, 0), w.wire (2, 0, 1), w.wire (3, 2, 0);
    }));
    w.controller->setSink (w.nodes[0]);
    w.order.reserve (64);
    w.controller->process (64, nullptr, 0);
    w.controller->process (64, nullptr, 0);

    EXPECT_NO_ALLOCATION ({
        w.order.clear();
        w.controller->process (64, nullptr, 0);
        w.nodes[0]->getInlets()[1]->setInactive (true); // a new order is recorded in place
        w.controller->process (64, nullptr, 0);
    });
    w.order.clear();
    w.controller->process (64, nullptr, 0);
    EXPECT_TRUE (w.controller->renderOrderReplayed());
    EXPECT_EQ (w.order, (std::vector<int> { 1, 0 }));
}
} // namespace

//==============================================================================
// Slots for the state batch renders read: those taken in a row lie side by side, so the
// objects of a graph keep theirs in a few lines; each comes zeroed, aligned to its size
// and apart from every other, and one given back is the next taken.
TEST (StateSlots, TakenInARowLieSideBySideZeroedAndApart)
{
    struct SlotCase
    {
        size_t asked, slot;
        bool alone; // no object takes slots of this size, so none given back lie between
    };

    for (const auto c : { SlotCase { 1, 4, false }, SlotCase { 4, 4, false }, SlotCase { 6, 8, true },
                          SlotCase { 16, 16, false }, SlotCase { 24, 32, true }, SlotCase { 64, 64, true } })
    {
        SCOPED_TRACE ("asked " + std::to_string (c.asked));
        constexpr int count = 200;
        std::vector<unsigned char*> taken;

        for (int k = 0; k < count; ++k)
        {
            auto* slot = static_cast<unsigned char*> (state_slots::take (c.asked));
            ASSERT_EQ ((uintptr_t) slot % c.slot, 0u);
            ASSERT_EQ (std::count (slot, slot + c.slot, 0), (std::ptrdiff_t) c.slot) << "slot " << k << " is not zeroed";
            std::fill (slot, slot + c.slot, (unsigned char) (k + 1));
            taken.push_back (slot);
        }

        for (int k = 0; k < count; ++k)
            ASSERT_EQ (std::count (taken[(size_t) k], taken[(size_t) k] + c.slot, (unsigned char) (k + 1)), (std::ptrdiff_t) c.slot)
                << "slot " << k << " overlaps another";

        if (c.alone)
        {
            std::set<uintptr_t> lines;

            for (auto* slot : taken)
                lines.insert ((uintptr_t) slot / 64);

            // One line more at most: the row may start inside a line.
            EXPECT_LE (lines.size(), (count * c.slot + 63) / 64 + 1) << "slots taken in a row fill whole lines";
        }

        state_slots::giveBack (taken[7], c.asked);
        auto* again = static_cast<unsigned char*> (state_slots::take (c.asked));
        EXPECT_EQ (again, taken[7]);
        EXPECT_EQ (std::count (again, again + c.slot, 0), (std::ptrdiff_t) c.slot) << "a slot taken again is zeroed";

        for (auto* slot : taken)
            state_slots::giveBack (slot, c.asked);
    }
}

// The pool never frees a slot, so without marks AddressSanitizer would let a stale
// pointer into a slot given back read and write as if it were live.
TEST (StateSlots, SlotsGivenBackAreUnaddressableUnderAddressSanitizer)
{
#ifndef SLOTS_UNDER_ASAN
    GTEST_SKIP() << "only an AddressSanitizer build marks memory";
#else
    // Slots of 4 bytes share the sanitizer's 8-byte granule with a neighbour, so they
    // are not marked: the sizes here start at 8.
    for (const size_t size : { 8, 16, 32, 64 })
    {
        SCOPED_TRACE ("size " + std::to_string (size));
        auto* kept = static_cast<char*> (state_slots::take (size));
        auto* given = static_cast<char*> (state_slots::take (size));
        EXPECT_EQ (__asan_region_is_poisoned (kept, size), nullptr);
        EXPECT_EQ (__asan_region_is_poisoned (given, size), nullptr);

        state_slots::giveBack (given, size);
        EXPECT_EQ (__asan_region_is_poisoned (given, size), given) << "a slot given back still reads as live";
        EXPECT_EQ (__asan_region_is_poisoned (kept, size), nullptr) << "marking a slot reached its neighbour";

        auto* again = static_cast<char*> (state_slots::take (size));
        ASSERT_EQ (again, given);
        EXPECT_EQ (__asan_region_is_poisoned (again, size), nullptr) << "a slot taken again is not live";

        state_slots::giveBack (again, size);
        state_slots::giveBack (kept, size);
    }
#endif
}

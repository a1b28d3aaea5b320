#include "AllocationGuard.h"
#include "engine/SimpleBlockRunner.h"
#include "engine/SimpleFactory.h"
#include "engine/SimpleObjectController.h"
#include "engine/SimpleRenderOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
enum StageFlags
{
    notSelfContained = 1, // also reads inlet 0 when it gets a message
    skipsOddPasses = 2,   // leaves its outlets alone every other render
    switchable = 4,       // a message of 0 on inlet 0 marks inlet 0 inactive
};

/** "stage~ INLETS OUTLETS FLAGS": outlet j gets j + the pass count + the sum of input
    k times k + 1 (+ what it peeked), so a block read at the wrong time shows in every
    later sample. */
class Stage final : public SimpleObject
{
public:
    Stage (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("stage~");
        const int ins = (int) getFloatAttribute ("arg1");
        const int outs = (int) getFloatAttribute ("arg2");
        flags = (int) getFloatAttribute ("arg3");

        for (int i = 0; i < ins; ++i)
            addInlet ("in", CONTYPE_SIGNAL);

        for (int j = 0; j < outs; ++j)
            addOutlet ("out", CONTYPE_SIGNAL);
    }

    void render (int n) noexcept override
    {
        ++passes;

        if ((flags & skipsOddPasses) != 0 && passes % 2 == 1)
            return;

        for (size_t j = 0; j < outlets.size(); ++j)
        {
            float* out = outlets[j]->buffer;

            for (int i = 0; i < n; ++i)
            {
                float v = (float) j + (float) passes + 0.001f * (float) i + peeked;

                for (size_t k = 0; k < inlets.size(); ++k)
                    v += inlets[k]->buffer[i] * (float) (k + 1);

                out[i] = v;
            }
        }
    }

    bool rendersSelfContained() const noexcept override { return (flags & notSelfContained) == 0; }
    BatchRender batchRender() const noexcept override { return renderEach; }
    bool rendersEveryOutlet() const noexcept override { return (flags & skipsOddPasses) == 0; }
    bool maySwitchOffInlet (int inlet) const noexcept override { return inlet == 0 && (flags & switchable) != 0; }

    void floatvalue (int inlet, const float* v) override
    {
        if ((flags & switchable) != 0 && inlet == 0)
            inlets[0]->setInactive (*v == 0.0f);

        if ((flags & notSelfContained) != 0 && ! inlets.empty())
            peeked = inlets[0]->buffer[0];
    }

    int flags = 0;
    int passes = 0;
    float peeked = 0.0f;
};

/** "switcher~ PASS": not self-contained; in its render of pass PASS it marks inlet 0 of
    its target inactive, as a message from a render would, or with a spare, connects
    the spare to that inlet instead. */
class Switcher final : public SimpleObject
{
public:
    Switcher (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("switcher~");
        at = (int) getFloatAttribute ("arg1");
        addInlet ("in", CONTYPE_SIGNAL);
        addOutlet ("out", CONTYPE_SIGNAL);
    }

    void render (int n) noexcept override
    {
        if (++passes == at && target != nullptr)
        {
            if (spare != nullptr)
            {
                // Unhooked from its old source first: that outlet must not keep pointing at it.
                target->getInlets()[0]->disconnect();
                SimpleObjectController::connectPorts (spare->getOutlets()[0], target, 0);
            }
            else
                target->getInlets()[0]->setInactive (true);
        }

        std::memcpy (outlets[0]->buffer, inlets[0]->buffer, sizeof (float) * (size_t) n);
    }

    void floatvalue (int, const float*) override {}

    SimpleObject* target = nullptr;
    SimpleObject* spare = nullptr;
    int at = 0, passes = 0;
};

/** "sum~ INLETS": inlet k times k + 1, summed inlet 0 first, plus the pass count; a
    planned pass may add inlets ahead of the render, as "join~" does. */
class Sum final : public SimpleObject, public SimpleInletSum
{
public:
    Sum (int argc, const std::string* argv) : SimpleObject (argc, argv), partial ((size_t) kMaxBlockSize)
    {
        setTypeName ("sum~");

        for (int i = 0; i < (int) getFloatAttribute ("arg1"); ++i)
            addInlet ("in", CONTYPE_SIGNAL);

        addOutlet ("out", CONTYPE_SIGNAL);
    }

    void addInletsAhead (const float* const* blocks, size_t first, size_t last, int n) noexcept override
    {
        if (first == 0)
            std::fill (partial.begin(), partial.begin() + n, 0.0f);

        // The blocks the order hands over, not the inlets': a wrong or stale one shows.
        for (size_t k = first; k < last; ++k)
            for (int i = 0; i < n; ++i)
                partial[(size_t) i] += blocks[k - first][i] * (float) (k + 1);

        taken = last;
        ++takenAhead;
    }

    void render (int n) noexcept override
    {
        ++passes;

        for (int i = 0; i < n; ++i)
        {
            float v = taken > 0 ? partial[(size_t) i] : 0.0f;

            for (size_t k = taken; k < inlets.size(); ++k)
                v += inlets[k]->buffer[i] * (float) (k + 1);

            outlets[0]->buffer[i] = v + (float) passes;
        }

        taken = 0;
    }

    bool rendersSelfContained() const noexcept override { return true; }
    bool rendersEveryOutlet() const noexcept override { return true; }
    void floatvalue (int, const float*) override {}

    std::vector<float> partial;
    size_t taken = 0;
    int passes = 0, takenAhead = 0;
};

/** "out~": copies its inlet into the left output of the pass. */
class Out final : public SimpleObject, public SimpleAudioSink
{
public:
    Out (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("out~");
        addInlet ("in", CONTYPE_SIGNAL);
    }

    void setOutputs (float* l, float*) noexcept override { left = l; }

    void render (int n) noexcept override
    {
        if (left != nullptr)
            std::memcpy (left, inlets[0]->buffer, sizeof (float) * (size_t) n);
    }

    void floatvalue (int, const float*) override {}

    float* left = nullptr;
};

/** "mixed~ M": a signal inlet and a message inlet; M message outlets, then two
    signal outlets that copy the signal inlet. */
class Mixed final : public SimpleObject
{
public:
    Mixed (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("mixed~");
        addInlet ("in", CONTYPE_SIGNAL);
        addInlet ("in", CONTYPE_FLOAT);

        for (int j = (int) getFloatAttribute ("arg1"); j > 0; --j)
            addOutlet ("out", CONTYPE_FLOAT);

        addOutlet ("out", CONTYPE_SIGNAL);
        addOutlet ("out", CONTYPE_SIGNAL);
    }

    void render (int n) noexcept override
    {
        for (auto* outlet : outlets)
            if (outlet->type == CONTYPE_SIGNAL)
                std::memcpy (outlet->buffer, inlets[0]->buffer, sizeof (float) * (size_t) n);
    }

    void floatvalue (int, const float*) override {}
};

struct Registered
{
    Registered()
    {
        auto& f = SimpleFactory::Instance();
        f.add<Stage> ("stage~");
        f.add<Mixed> ("mixed~");
        f.add<Switcher> ("switcher~");
        f.add<Out> ("out~");
        f.add<Sum> ("sum~");
    }
};

std::string stage (int ins, int outs, int flags = 0)
{
    return "+ arg1=\"" + std::to_string (ins) + "\", arg2=\"" + std::to_string (outs) + "\", arg3=\""
           + std::to_string (flags) + "\", name=\"stage~\",";
}

std::string connect (int from, int outlet, int to, int inlet)
{
    return "> " + std::to_string (from) + " " + std::to_string (outlet) + " " + std::to_string (to) + " "
           + std::to_string (inlet);
}

/** Object 0 is "out~", object 1 a "stage~" summing `chains` inlets into it; then each
    chain: `length` one-in one-out stages (the first with no inlet), the last feeding
    the sum. flagsOf (chain, position) gives a stage's flags. */
template <typename Flags>
std::vector<std::string> chains (int count, int length, Flags flagsOf)
{
    std::vector<std::string> lines { "+ name=\"out~\",", stage (count, 1) };
    std::vector<std::string> wires { connect (1, 0, 0, 0) };

    for (int c = 0; c < count; ++c)
    {
        const int first = (int) lines.size() - 1;

        for (int s = 0; s < length; ++s)
        {
            lines.push_back (stage (s == 0 ? 0 : 1, 1, flagsOf (c, s)));

            if (s > 0)
                wires.push_back (connect (first + s, 0, first + s + 1, 0));
        }

        wires.push_back (connect (first + length, 0, 1, c));
    }

    lines.insert (lines.end(), wires.begin(), wires.end());
    return lines;
}

/** As chains, summed by a "sum~" that may take inlets ahead. */
template <typename Flags>
std::vector<std::string> summedChains (int count, int length, Flags flagsOf)
{
    auto lines = chains (count, length, flagsOf);
    lines[1] = "+ arg1=\"" + std::to_string (count) + "\", name=\"sum~\",";
    return lines;
}

int takenAheadBy (const SimpleObjectController& c)
{
    const auto* sum = dynamic_cast<const Sum*> (c.getObjects()[1]);
    return sum != nullptr ? sum->takenAhead : 0;
}

struct Rendered
{
    std::unique_ptr<SimpleObjectController> controller;
    std::vector<float> samples;
};

/** Loads lines into a controller prepared for maxBlock, points the sink at object 0,
    lets prepareGraph adjust it, then renders passes blocks of 64 samples; before pass
    k, message (k) may send numbers. */
template <typename Setup, typename Message>
Rendered render (const std::vector<std::string>& lines, int maxBlock, int passes, Setup prepareGraph, Message message)
{
    static Registered registered;
    Rendered r { std::make_unique<SimpleObjectController>(), {} };
    auto& c = *r.controller;
    c.prepare (48000.0, maxBlock);
    c.loadPatchLines (lines);
    c.setSink (c.getObjects()[0]);
    prepareGraph (c);
    std::vector<float> block (64);
    float* outputs[] = { block.data() };

    for (int k = 0; k < passes; ++k)
    {
        message (c, k);
        c.process (64, outputs, 1);
        r.samples.insert (r.samples.end(), block.begin(), block.end());
    }

    return r;
}

void noSetup (SimpleObjectController&) {}
void noMessage (SimpleObjectController&, int) {}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}
} // namespace

TEST (BlockSharing, SignalMemoryInUseGrowsByAboutOneBlockPerChain)
{
    const auto inUse = [] (int count)
    {
        auto r = render (chains (count, 5, [] (int, int) { return 0; }), 64, 4, noSetup, noMessage);
        return std::make_pair (r.controller->getSignalMemoryInUse(), r.controller->getSignalMemoryFloats());
    };

    const auto [small, smallHeld] = inUse (16);
    const auto [large, largeHeld] = inUse (48);

    // Each chain's last block waits for the sum; the rest are passed along.
    const auto perChain = (double) (large - small) / 32.0;
    EXPECT_GE (perChain, 64.0);
    EXPECT_LT (perChain, 2.0 * 64.0);

    // Every outlet still holds a block of its own for passes pulled live.
    EXPECT_GE ((double) (largeHeld - smallHeld) / 32.0, 5.0 * 64.0);
    EXPECT_LT (large, largeHeld / 3);
}

TEST (BlockSharing, ASumTakingEachChainAheadFreesItsLastBlock)
{
    const auto inUse = [] (int count)
    {
        auto r = render (summedChains (count, 5, [] (int, int) { return 0; }), 64, 4, noSetup, noMessage);
        EXPECT_GT (takenAheadBy (*r.controller), 0);
        return r.controller->getSignalMemoryInUse();
    };

    // No block waits for the sum: a few blocks serve every chain.
    EXPECT_LT ((double) (inUse (48) - inUse (16)) / 32.0, 64.0 / 4.0);
}

TEST (BlockSharing, NothingIsSharedWithoutPackedBlocks)
{
    auto r = render (chains (8, 5, [] (int, int) { return 0; }), kMaxBlockSize, 4, noSetup, noMessage);
    EXPECT_EQ (r.controller->getSignalMemoryInUse(), r.controller->getSignalMemoryFloats());
}

namespace
{
struct Case
{
    const char* name;
    std::vector<std::string> lines;
    void (*prepareGraph) (SimpleObjectController&);
    void (*message) (SimpleObjectController&, int);
    bool shares; // whether any block may be shared at the end
    bool sumsAhead = false; // whether a "sum~" at object 1 takes inlets ahead
};

void switchOffChainZeroAt5 (SimpleObjectController& c, int k)
{
    // The third stage of chain 0 (objects 2..6) is switchable; 0 switches its inlet off.
    if (k == 5 || k == 9)
    {
        const float v = k == 5 ? 0.0f : 1.0f;
        c.getObjects()[4]->floatvalue (0, &v);
    }
}

void peekAt3 (SimpleObjectController& c, int k)
{
    if (k == 3)
    {
        const float v = 1.0f;
        c.getObjects()[4]->floatvalue (0, &v);
    }
}

void aimSwitcher (SimpleObjectController& c)
{
    // The last chain: objects 27..31; the switcher is object 29 and switches object 30,
    // while the other chains' last blocks wait for the sum.
    static_cast<Switcher*> (c.getObjects()[29])->target = c.getObjects()[30];
}

std::vector<std::string> withSwitcher (bool summed = false)
{
    const auto flags = [] (int chain, int s) { return chain == 5 && s == 3 ? (int) switchable : 0; };
    auto lines = summed ? summedChains (12, 5, flags) : chains (6, 5, flags);
    lines[29] = "+ arg1=\"4\", name=\"switcher~\",";
    return lines;
}

std::vector<std::string> summedWithFreeInlet()
{
    // Chain 2 feeds no inlet and chain 3 ends in inlet 13: inlets 2 and 3 read silence.
    auto lines = summedChains (12, 5, [] (int, int) { return 0; });
    lines[1] = "+ arg1=\"14\", name=\"sum~\",";
    lines.erase (std::find (lines.begin(), lines.end(), connect (16, 0, 1, 2)));
    *std::find (lines.begin(), lines.end(), connect (21, 0, 1, 3)) = connect (21, 0, 1, 13);
    return lines;
}

std::vector<std::string> summedWithRewirer()
{
    // Chain 10's third stage (object 55) connects the spare stage, object 62, to the
    // sum's inlet 0 in its render of pass 4, after chains 0..9 are written.
    auto lines = summedChains (12, 5, [] (int, int) { return 0; });
    lines[55] = "+ arg1=\"4\", name=\"switcher~\",";
    lines.insert (lines.begin() + 62, stage (0, 1));
    return lines;
}

void aimRewirer (SimpleObjectController& c)
{
    auto* rewirer = static_cast<Switcher*> (c.getObjects()[55]);
    rewirer->target = c.getObjects()[1];
    rewirer->spare = c.getObjects()[62];
}

std::vector<std::string> withMovingCycle()
{
    // a and b feed each other. The sum reaches the loop first through s, at a, so b
    // reads a with a block of delay; once s's inlet is off, the sum reaches it at b,
    // and a reads b with a block of delay.
    return { "+ name=\"out~\",", stage (2, 1), stage (1, 2), stage (1, 2), stage (1, 1, switchable),
             connect (1, 0, 0, 0), connect (2, 0, 3, 0), connect (3, 0, 2, 0), connect (2, 1, 4, 0),
             connect (4, 0, 1, 0), connect (3, 1, 1, 1) };
}

void switchOffLoopEntryAt6 (SimpleObjectController& c, int k)
{
    if (k == 6)
    {
        const float v = 0.0f;
        c.getObjects()[4]->floatvalue (0, &v);
    }
}

void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class SharedBlocksKeepEverySample : public ::testing::TestWithParam<Case> {};

TEST_P (SharedBlocksKeepEverySample, AsOwnBlocksDo)
{
    const auto& c = GetParam();
    const auto packed = render (c.lines, 64, 24, c.prepareGraph, c.message);
    const auto pooled = render (c.lines, kMaxBlockSize, 24, c.prepareGraph, c.message);

    EXPECT_TRUE (sameBits (packed.samples, pooled.samples));
    EXPECT_EQ (packed.controller->getSignalMemoryInUse() < packed.controller->getSignalMemoryFloats(), c.shares);
    EXPECT_EQ (takenAheadBy (*packed.controller) > 0, c.sumsAhead);
    EXPECT_EQ (takenAheadBy (*pooled.controller), 0) << "nothing shared, nothing to take ahead";
}

INSTANTIATE_TEST_SUITE_P (
    Graphs, SharedBlocksKeepEverySample,
    ::testing::Values (
        Case { "plainChains", chains (6, 5, [] (int, int) { return 0; }), noSetup, noMessage, true },
        // A writer that leaves its block alone every other pass keeps its own.
        Case { "skippingWriters", chains (6, 5, [] (int, int s) { return s == 2 ? (int) skipsOddPasses : 0; }), noSetup,
               noMessage, true },
        // An inlet switched off still reads the block its source wrote last.
        Case { "switchedInlet", chains (6, 5, [] (int chain, int s) { return chain == 0 && s == 2 ? (int) switchable : 0; }),
               noSetup, switchOffChainZeroAt5, true },
        // A reader that looks at its inlet's block when a message comes.
        Case { "peekingReader", chains (6, 5, [] (int chain, int s) { return chain == 0 && s == 2 ? (int) notSelfContained : 0; }),
               noSetup, peekAt3, true },
        // A render that switches an inlet midway: the rest of that pass is pulled live.
        Case { "switchMidPass", withSwitcher(), aimSwitcher, noMessage, true },
        // A loop reads a block from the pass before, from where the sum enters it;
        // where it enters may change, so nothing is shared.
        Case { "movingCycle", withMovingCycle(), noSetup, switchOffLoopEntryAt6, false },
        // A sum takes each chain as soon as its last block is written...
        Case { "summedChains", summedChains (12, 5, [] (int, int) { return 0; }), noSetup, noMessage, true, true },
        // ...only after a render that may change the graph...
        Case { "summedPastAPeekingReader",
               summedChains (12, 5, [] (int chain, int s) { return chain == 4 && s == 3 ? (int) notSelfContained : 0; }),
               noSetup, peekAt3, true, true },
        // ...and so never before one that goes live midway...
        Case { "summedSwitchMidPass", withSwitcher (true), aimSwitcher, noMessage, true, true },
        Case { "summedRewiredMidPass", summedWithRewirer(), aimRewirer, noMessage, true, true },
        // ...nor past an inlet switched off, nor a free inlet left to the render.
        Case { "summedSwitchedInlet",
               summedChains (6, 5, [] (int chain, int s) { return chain == 0 && s == 2 ? (int) switchable : 0; }),
               noSetup, switchOffChainZeroAt5, true, true },
        Case { "summedWithAFreeInlet", summedWithFreeInlet(), noSetup, noMessage, true, true }),
    [] (const auto& param) { return std::string (param.param.name); });

TEST (BlockSharing, PassesAndReassignmentsDoNotAllocate)
{
    static Registered registered;
    SimpleObjectController c;
    c.prepare (48000.0, 64);
    c.loadPatchLines (chains (6, 5, [] (int chain, int s) { return chain == 0 && s == 2 ? (int) switchable : 0; }));
    c.setSink (c.getObjects()[0]);
    std::vector<float> block (64);
    float* outputs[] = { block.data() };

    // The first pass records the order, the second shares along it.
    c.process (64, outputs, 1);
    c.process (64, outputs, 1);
    ASSERT_LT (c.getSignalMemoryInUse(), c.getSignalMemoryFloats());

    EXPECT_NO_ALLOCATION ({
        for (const float v : { 0.0f, 1.0f, 0.0f })
        {
            c.getObjects()[4]->floatvalue (0, &v);
            c.process (64, outputs, 1);
            c.process (64, outputs, 1);
        }
    });
}

TEST (BlockSharing, ASignalLoopAnywhereAmongAnObjectsOutletsStopsSharing)
{
    // Chains that share, and beside them objects 22 and 23 (mixed~ with three message
    // outlets, so signal outlets 3 and 4) and 24 (a stage with three outlets), wired
    // per case. Only signal connections that close a ring stop the sharing.
    struct Case { const char* name; std::vector<std::string> wires; bool shares; };
    const std::vector<Case> cases {
        { "open", { connect (22, 4, 24, 0), connect (24, 2, 23, 0) }, true },
        { "closedThroughTheLastSignalOutlet", { connect (22, 4, 24, 0), connect (24, 2, 22, 0) }, false },
        { "closedThroughTheFirstSignalOutlet", { connect (22, 3, 24, 0), connect (24, 0, 22, 0) }, false },
        { "closedPastUnconnectedOutlets", { connect (23, 4, 24, 0), connect (24, 2, 23, 0) }, false },
        { "closedByAMessageConnection", { connect (22, 3, 24, 0), connect (24, 1, 23, 0), connect (23, 0, 22, 1) }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto lines = chains (4, 5, [] (int, int) { return 0; });
        ASSERT_EQ (std::count_if (lines.begin(), lines.end(), [] (const std::string& l) { return l[0] == '+'; }), 22);
        lines.insert (lines.begin() + 22, { "+ arg1=\"3\", name=\"mixed~\",", "+ arg1=\"3\", name=\"mixed~\",", stage (1, 3) });
        lines.insert (lines.end(), c.wires.begin(), c.wires.end());

        const auto packed = render (lines, 64, 4, noSetup, noMessage);
        ASSERT_EQ (packed.controller->getObjects().size(), 25u);
        EXPECT_EQ (packed.controller->getSignalMemoryInUse() < packed.controller->getSignalMemoryFloats(), c.shares);
    }
}

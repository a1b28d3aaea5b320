#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "engine/IdleSleep.h"
#include "engine/SimpleFactory.h"
#include "engine/VectorPaths.h"
#include "objects/control/SimpleContainer.h"
#include "objects/voice/VoiceHandling.h"
#include "objects/voice/multiobject.h"
#include "objects/voice/qm7voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

namespace
{
/** A stand-in voice: records what reaches its five inlets. While its key is down
    its left outlet holds the note and its right the velocity; after a key-up it
    reports the end of its sound (outlet 2) in the next block. */
class TestVoice final : public SimpleObject
{
public:
    TestVoice (int argc, const std::string* argv) : SimpleObject (argc, argv), received (5)
    {
        setTypeName ("alloctestvoice~");

        for (int k = 0; k < 5; ++k)
            addInlet ("", CONTYPE_FLOAT);

        addOutlet ("left", CONTYPE_SIGNAL);
        addOutlet ("right", CONTYPE_SIGNAL);
        addOutlet ("end", CONTYPE_FLOAT);
    }

    void floatvalue (int inlet, const float* value) override
    {
        if (inlet < 0 || inlet >= 5)
            return;

        received[(size_t) inlet].push_back (*value);

        if (inlet == 0)
            note = *value;

        if (inlet == 1)
        {
            velocity = *value;
            ending = *value <= 0.0f;
        }
    }

    void render (int n) override
    {
        ++renders;
        const bool down = velocity > 0.0f;
        std::fill (outlets[0]->buffer, outlets[0]->buffer + n, down ? note : 0.0f);
        std::fill (outlets[1]->buffer, outlets[1]->buffer + n, down ? velocity : 0.0f);

        if (ending)
        {
            ending = false;
            sendBang (2);
        }
    }

    std::vector<std::vector<float>> received;
    float note = 0.0f, velocity = 0.0f;
    bool ending = false;
    int renders = 0;
};

/** A voice container: five "inlet"s into a TestVoice, its outlets to "outlet~", "outlet~", "outlet". */
std::vector<std::string> testVoiceTemplate()
{
    return { "{ identifier=\"tvoice\", name=\"container\",",
             "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",",
             "+ name=\"alloctestvoice~\",",
             "+ name=\"outlet~\",", "+ name=\"outlet~\",", "+ name=\"outlet\",",
             "> 0 0 5 0", "> 1 0 5 1", "> 2 0 5 2", "> 3 0 5 3", "> 4 0 5 4",
             "> 5 0 6 0", "> 5 1 7 0", "> 5 2 8 0",
             "}" };
}

/** The FM voice in a container: note through "mtof" to the carrier, velocity to the
    gate, offset to the start; left, right and "reset trig" out. */
std::vector<std::string> fmVoiceTemplate()
{
    return { "{ identifier=\"dvoice\", name=\"container\",",
             "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",",
             "+ name=\"mtof\",", "+ name=\"qm7voice~\",",
             "+ name=\"outlet~\",", "+ name=\"outlet~\",", "+ name=\"outlet\",",
             "> 0 0 5 0", "> 5 0 6 1", "> 1 0 6 62", "> 4 0 6 63",
             "> 6 0 7 0", "> 6 1 8 0", "> 6 4 9 0",
             "}" };
}

/** Where the FM voice's oscillator signals (outlets 2 and 3) go. */
enum class Oscillators { nowhere, toMultiply, toOutlets };

/** The FM voice template with its signals wired otherwise: left and right through
    "*~ 1" on their way to the outlets (read by another object) and crossed on the
    way out; oscillator 1's signal feeding a "*~" that nothing pulls, or the two
    oscillator signals to "outlet~"s of outlets that "multitimbre~" leaves unconnected. */
std::vector<std::string> fmVoiceTemplate (bool throughMultiply, bool crossed, Oscillators oscillators)
{
    std::vector<std::string> lines { "{ identifier=\"dvoice\", name=\"container\",",
                                     "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",", "+ name=\"inlet\",",
                                     "+ name=\"inlet\",", "+ name=\"mtof\",", "+ name=\"qm7voice~\",",
                                     "+ name=\"outlet~\",", "+ name=\"outlet~\",", "+ name=\"outlet\",",
                                     "+ arg1=\"1\", name=\"*~\",", "+ arg1=\"1\", name=\"*~\",", "+ arg1=\"1\", name=\"*~\",",
                                     "> 0 0 5 0", "> 5 0 6 1", "> 1 0 6 62", "> 4 0 6 63", "> 6 4 9 0" };
    const std::string left = crossed ? "8" : "7";
    const std::string right = crossed ? "7" : "8";
    const std::vector<std::string> signals = throughMultiply
                                               ? std::vector<std::string> { "> 6 0 10 0", "> 6 1 11 0", "> 10 0 " + left + " 0",
                                                                            "> 11 0 " + right + " 0" }
                                               : std::vector<std::string> { "> 6 0 " + left + " 0", "> 6 1 " + right + " 0" };
    lines.insert (lines.end(), signals.begin(), signals.end());

    if (oscillators == Oscillators::toMultiply)
        lines.push_back ("> 6 2 12 0");

    if (oscillators == Oscillators::toOutlets)
        for (const char* line : { "+ name=\"outlet~\",", "+ name=\"outlet~\",", "> 6 2 13 0", "> 6 3 14 0" })
            lines.push_back (line);

    lines.push_back ("}");
    return lines;
}

struct Host
{
    std::unique_ptr<SimpleObjectController> controller;
    SimpleObject* host = nullptr;

    MultiTimbral* multi() const { return dynamic_cast<MultiTimbral*> (host); }
    PolyVoiceHandler* allocator() const
    {
        return host != nullptr && ! host->getChildren().empty() ? dynamic_cast<PolyVoiceHandler*> (host->getChildren()[0]) : nullptr;
    }

    SimpleObject* copy (int v) const { return host->getChildren().at ((size_t) v + 1); }

    TestVoice* testVoice (int v) const
    {
        for (auto* o : copy (v)->getChildren())
            if (auto* t = dynamic_cast<TestVoice*> (o))
                return t;

        return nullptr;
    }

    void note (float n, float v, float ch = 1.0f, float o = 0.0f) const
    {
        host->floatvalue (0, &n);
        host->floatvalue (1, &v);
        host->floatvalue (2, &ch);
        host->floatvalue (8, &o);
    }

    /** One block as the sink pulls it: queued values first, then the pull and the reset. */
    void render (int n) const
    {
        controller->getEventQueue().process();
        host->prerender (n);
        host->resetProcessed();
    }

    std::vector<float> output (int k, int n) const
    {
        const float* b = host->getOutlets()[(size_t) k]->buffer;
        return std::vector<float> (b, b + n);
    }
};

/** The template lines, then "multitimbre~" with these creation arguments. */
Host loadHost (std::vector<std::string> lines, const std::string& args)
{
    static const bool registered = []
    {
        SimpleFactory::Instance().add<TestVoice> ("alloctestvoice~");
        return true;
    }();
    (void) registered;

    lines.push_back (test::objectLine ("multitimbre~ " + args));
    Host h;
    h.controller = test::loadPatch (lines);
    h.host = h.controller->getObjects().back();
    EXPECT_NE (h.multi(), nullptr);
    return h;
}

int connectedOutlets (const SimpleObject& o)
{
    int count = 0;

    for (auto* child : o.getChildren())
        if (child != nullptr)
            for (auto* outlet : child->getOutlets())
                count += outlet->targetInlet != nullptr ? 1 : 0;

    return count;
}

//==============================================================================
TEST (MultiTimbral, PortsAndTexts)
{
    auto p = test::patchWithObject ("multitimbre~");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();
    EXPECT_EQ (o->getTypeName(), "multitimbre~");
    EXPECT_EQ (o->getCategories(), "Utility");
    EXPECT_EQ (o->getDescription(), "loads n-copies of container and hooks up to poly (eg. \"multitimbre~ 8 namedcont\"). assumes "
                               "container has 5-inlets (note+velocity+) and 3-outlets (left, right, and env finished trigger)");
    ASSERT_EQ (o->getNumInlets(), 9);
    EXPECT_EQ (o->getInlets()[3]->description, "aftertouch input");
    EXPECT_EQ (o->getInlets()[5]->description, "poly/mono input style (0=poly, 1=mono, 2=legato)");
    ASSERT_EQ (o->getNumOutlets(), 2);
    EXPECT_EQ (o->getOutlets()[1]->type, CONTYPE_SIGNAL);
    EXPECT_EQ (o->getOutlets()[1]->description, "right output");
}

TEST (MultiTimbral, TwoCopiesAreWiredToTheAllocator)
{
    auto h = loadHost (testVoiceTemplate(), "2 tvoice");
    ASSERT_EQ (h.host->getChildren().size(), 5u);
    const char* types[] = { "poly", "container", "container", "join~", "join~" };

    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ (h.host->getChildren()[k]->getTypeName(), types[k]);

    auto* poly = h.allocator();
    ASSERT_NE (poly, nullptr);

    for (int v = 0; v < 2; ++v)
    {
        SCOPED_TRACE (v);
        auto* copy = h.copy (v);

        for (int k = 0; k < 5; ++k)
        {
            auto* outlet = poly->getOutlets()[(size_t) (5 * v + k)];
            EXPECT_EQ (outlet->targetObject, copy);
            ASSERT_NE (outlet->targetInlet, nullptr);
            EXPECT_EQ (outlet->targetInlet->index, k);
        }

        EXPECT_EQ (copy->getOutlets()[2]->targetObject, poly);
        EXPECT_EQ (copy->getOutlets()[2]->targetInlet->index, 9 + v);
        EXPECT_EQ (copy->getOutlets()[0]->targetObject, h.host->getChildren()[3]);
        EXPECT_EQ (copy->getOutlets()[1]->targetObject, h.host->getChildren()[4]);
        EXPECT_EQ (copy->getOutlets()[1]->targetInlet->index, v);
    }

    EXPECT_EQ (connectedOutlets (*h.host), 16);

    // a second activation builds nothing more
    h.host->activate();
    EXPECT_EQ (h.host->getChildren().size(), 5u);
    EXPECT_EQ (connectedOutlets (*h.host), 16);
}

TEST (MultiTimbral, EachCopyHoldsItsOwnObjectsWithTheTemplatesAttributes)
{
    // Object lines repeat within the template and across the copies: each copy still
    // gets its own objects, each made from its own line.
    auto lines = testVoiceTemplate();
    const std::vector<std::string> extra { "+ arg1=\"1\", name=\"+\",", "+ arg1=\"2\", name=\"+\",",
                                           "+ arg1=\"1\", name=\"+\",", "+ arg1=\"3\", name=\"*\"," };
    lines.insert (lines.end() - 1, extra.begin(), extra.end());
    auto h = loadHost (lines, "3 tvoice");
    ASSERT_EQ (h.multi()->getCopyCount(), 3);

    std::vector<const SimpleObject*> seen;

    for (int v = 0; v < 3; ++v)
    {
        SCOPED_TRACE (v);
        std::vector<std::string> made;

        for (auto* o : h.copy (v)->getChildren())
        {
            if (o == nullptr || (o->getTypeName() != "+" && o->getTypeName() != "*"))
                continue;

            EXPECT_EQ (std::find (seen.begin(), seen.end(), o), seen.end());
            seen.push_back (o);
            made.push_back (o->getTypeName() + " " + o->getAttributes().find ("arg1").value_or ("?"));
        }

        EXPECT_EQ (made, (std::vector<std::string> { "+ 1", "+ 2", "+ 1", "* 3" }));
    }
}

TEST (MultiTimbral, EightFmVoicesMakeElevenChildrenAnd64Connections)
{
    auto h = loadHost (fmVoiceTemplate(), "8 dvoice");
    EXPECT_EQ (h.multi()->getCopyCount(), 8);
    EXPECT_EQ (h.host->getChildren().size(), 11u);
    EXPECT_EQ (connectedOutlets (*h.host), 64);
}

TEST (MultiTimbral, NotesReachTheCopyTheAllocatorChose)
{
    auto h = loadHost (testVoiceTemplate(), "2 tvoice");
    h.note (60.0f, 100.0f, 1.0f, 0.0f);
    h.note (64.0f, 90.0f, 1.0f, 7.0f);

    auto* first = h.testVoice (0);
    auto* second = h.testVoice (1);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->received[0], std::vector<float> { 60.0f });
    EXPECT_EQ (first->received[1], std::vector<float> { 100.0f });
    EXPECT_EQ (first->received[4], std::vector<float> { 0.0f });
    EXPECT_EQ (second->received[0], std::vector<float> { 64.0f });
    EXPECT_EQ (second->received[4], std::vector<float> { 7.0f });

    // pitch bend on inlets 6 and 7, aftertouch channel on 3 and value on 4
    const float channel = 1.0f, bend = 0.5f, pressure = 30.0f;
    h.host->floatvalue (6, &channel);
    h.host->floatvalue (7, &bend);
    h.host->floatvalue (3, &channel);
    h.host->floatvalue (4, &pressure);
    EXPECT_EQ (first->received[3], std::vector<float> { 0.5f });
    EXPECT_EQ (second->received[2], std::vector<float> { 30.0f });
}

TEST (MultiTimbral, OutputsAreTheSumOfTheCopies)
{
    for (int copies : { 1, 3 })
    {
        SCOPED_TRACE (copies);
        auto h = loadHost (testVoiceTemplate(), std::to_string (copies) + " tvoice");
        h.note (60.0f, 100.0f);
        h.note (64.0f, 90.0f);
        h.render (64);

        // one copy: the second key finds no voice
        const float left = copies == 1 ? 60.0f : 124.0f;
        const float right = copies == 1 ? 100.0f : 190.0f;

        for (float x : h.output (0, 64))
            ASSERT_EQ (x, left);

        for (float x : h.output (1, 64))
            ASSERT_EQ (x, right);
    }
}

// The copies' pass is kept between blocks: each copy renders once a block, keys and
// a new block length reach the sum, and no copy is left marked.
TEST (MultiTimbral, CopiesRenderOnceABlockThroughKeysAndLengths)
{
    auto h = loadHost (testVoiceTemplate(), "3 tvoice");

    struct Block
    {
        int length;
        std::vector<std::pair<float, float>> keys; // note, velocity before the block
        float left, right;
    };

    const Block blocks[] = { { 64, { { 60.0f, 100.0f } }, 60.0f, 100.0f }, { 64, {}, 60.0f, 100.0f },
                             { 64, { { 64.0f, 90.0f } }, 124.0f, 190.0f }, { 32, {}, 124.0f, 190.0f },
                             { 32, { { 67.0f, 80.0f } }, 191.0f, 270.0f }, { 48, { { 60.0f, 0.0f } }, 131.0f, 170.0f },
                             { 48, {}, 131.0f, 170.0f } };

    for (size_t b = 0; b < std::size (blocks); ++b)
    {
        SCOPED_TRACE ("block " + std::to_string (b));
        const auto& block = blocks[b];

        for (const auto& [key, velocity] : block.keys)
            h.note (key, velocity);

        h.render (block.length);

        for (float x : h.output (0, block.length))
            ASSERT_EQ (x, block.left);

        for (float x : h.output (1, block.length))
            ASSERT_EQ (x, block.right);

        for (int v = 0; v < 3; ++v)
        {
            EXPECT_EQ (h.testVoice (v)->renders, (int) b + 1);
            EXPECT_FALSE (h.copy (v)->isProcessed() || h.copy (v)->isVisiting());

            for (auto* child : h.copy (v)->getChildren())
                EXPECT_FALSE (child->isProcessed() || child->isVisiting());
        }
    }
}

TEST (MultiTimbral, EndOfSoundFreesTheVoice)
{
    auto h = loadHost (testVoiceTemplate(), "2 tvoice");
    h.note (60.0f, 100.0f);
    h.render (32);
    h.note (60.0f, 0.0f);
    EXPECT_EQ (h.allocator()->getNoteOfVoice (0), 60) << "releasing until the voice reports its end";

    h.render (32);
    EXPECT_EQ (h.allocator()->getNoteOfVoice (0), -1);

    for (float x : h.output (0, 32))
        ASSERT_EQ (x, 0.0f);
}

TEST (MultiTimbral, RendersWithoutAllocating)
{
    auto h = loadHost (testVoiceTemplate(), "3 tvoice");
    h.note (60.0f, 100.0f);
    h.render (64);
    EXPECT_NO_ALLOCATION (h.render (64));
}

TEST (MultiTimbral, CountsOutsideTheLimitsAndMissingTemplates)
{
    struct Case { const char* args; int copies; size_t children; };

    for (const auto& c : { Case { "0 tvoice", 0, 0 }, Case { "-3 tvoice", 0, 0 }, Case { "nan tvoice", 0, 0 },
                           Case { "2", 0, 0 }, Case { "0.5 tvoice", 0, 0 }, Case { "40 tvoice", 16, 19 },
                           Case { "2 nosuch", 2, 5 } })
    {
        SCOPED_TRACE (c.args);
        test::CaptureStdout quiet; // the failed connections of a missing template are logged
        auto h = loadHost (testVoiceTemplate(), c.args);
        EXPECT_EQ (h.multi()->getCopyCount(), c.copies);
        EXPECT_EQ (h.host->getChildren().size(), c.children);

        h.note (60.0f, 100.0f);
        h.render (64);

        for (int k = 0; k < 2; ++k)
            for (float x : h.output (k, 64))
                ASSERT_EQ (x, c.children == 19 ? (k == 0 ? 60.0f : 100.0f) : 0.0f);
    }
}

TEST (MultiTimbral, FmVoicesSoundAndFallSilentAfterTheRelease)
{
    auto h = loadHost (fmVoiceTemplate(), "8 dvoice");

    // a plain sine on oscillator 1 with a short release
    const std::initializer_list<std::pair<int, float>> settings { { 24, 1.0f }, { 7, 1.0f }, { 8, 0.02f } };

    for (int v = 0; v < 8; ++v)
        for (auto* o : h.copy (v)->getChildren())
            if (o->getTypeName() == "qm7voice~")
                for (const auto& [inlet, value] : settings)
                    o->floatvalue (inlet, &value);

    h.note (60.0f, 100.0f);
    h.note (64.0f, 100.0f, 1.0f, 10.0f);
    float peak = 0.0f;

    for (int b = 0; b < 20; ++b)
    {
        h.render (64);

        for (float x : h.output (0, 64))
            peak = std::max (peak, std::abs (x));
    }

    EXPECT_GT (peak, 0.01f);

    h.note (60.0f, 0.0f);
    h.note (64.0f, 0.0f);

    for (int b = 0; b < 200; ++b)
        h.render (64);

    for (int k = 0; k < 2; ++k)
        for (float x : h.output (k, 64))
            ASSERT_EQ (x, 0.0f);

    EXPECT_EQ (h.allocator()->getNoteOfVoice (0), -1);
    EXPECT_EQ (h.allocator()->getNoteOfVoice (1), -1);
}

// While every copy's FM voice is idle the copies are not rendered at all and the
// outputs are zeros, the bits their sum gives; a note renders them again, and after
// its release they rest again. Copies with another signal object beside the voice,
// or no FM voice, always render. Every block matches a host with sleep off.
TEST (MultiTimbral, IdleCopiesRestUntilANoteComes)
{
    const struct
    {
        const char* what;
        std::vector<std::string> lines;
        const char* args;
        bool rests;
    } cases[] = {
        { "FM voices", fmVoiceTemplate(), "8 dvoice", true },
        { "FM voices read by \"*~\"", fmVoiceTemplate (true, false, Oscillators::nowhere), "4 dvoice", false },
        { "stand-in voices", testVoiceTemplate(), "2 tvoice", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto sleeping = loadHost (c.lines, c.args);
        auto awake = loadHost (c.lines, c.args);
        const float release = 0.02f;

        for (auto* h : { &sleeping, &awake })
            for (int v = 0; v < h->multi()->getCopyCount(); ++v)
                for (auto* o : h->copy (v)->getChildren())
                    if (o->getTypeName() == "qm7voice~")
                        o->floatvalue (8, &release);

        const auto both = [&] (int blocks, bool skipped)
        {
            for (int b = 0; b < blocks; ++b)
            {
                sleeping.render (64);
                {
                    const lumetra::idleSleep::ScopedAwake alwaysAwake;
                    awake.render (64);
                    ASSERT_FALSE (awake.multi()->lastBlockSkippedCopies());
                }

                for (int k = 0; k < 2; ++k)
                {
                    const auto a = sleeping.output (k, 64), r = awake.output (k, 64);
                    ASSERT_EQ (0, std::memcmp (a.data(), r.data(), sizeof (float) * 64)) << "block " << b;
                }
            }

            EXPECT_EQ (sleeping.multi()->lastBlockSkippedCopies(), skipped && c.rests);
        };

        both (3, true);
        sleeping.note (60.0f, 100.0f);
        awake.note (60.0f, 100.0f);
        both (10, false);
        sleeping.note (60.0f, 0.0f);
        awake.note (60.0f, 0.0f);
        both (200, true);
        EXPECT_NO_ALLOCATION (sleeping.render (64));
    }
}

// Held FM notes settle, and their voices' last chunk of a block then waits for a
// batch rendered after the copies' pass, two voices per loop. The sum must be the
// one each voice renders alone, bit for bit, as notes start and end inside blocks,
// with fewer voices than a pair, voices still moving beside settled ones, voices
// on different loops (noise, sample-and-hold, a moving LFO intro, far reads) and
// block lengths of several chunks. Quiet voices (no noise) have their LFOs stepped
// by the batch: a tremolo and vibrato switched on later let them be heard. The
// reference reads every voice's signals through "*~ 1", so its voices never wait. At
// every level the processor has.
TEST (MultiTimbral, BatchedSettledVoicesSumAsEachRenderedAlone)
{
    struct Key { int block; float note, velocity, offset; };
    struct Case
    {
        const char* what;
        bool crossed;
        Oscillators oscillators;
        int blockLength;
        std::vector<Key> keys;
        int leastBatched; // chunks left to the batch over the whole run
        bool quiet = false; // every voice on the plain loop, the LFOs heard from block heardFrom
    };

    constexpr int heardFrom = 450;

    const std::vector<Key> eight { { 0, 48.0f, 100.0f, 0.0f },  { 0, 51.0f, 90.0f, 13.0f }, { 3, 55.0f, 100.0f, 40.0f },
                                   { 5, 58.0f, 80.0f, 63.0f },  { 9, 62.0f, 100.0f, 1.0f }, { 9, 65.0f, 70.0f, 30.0f },
                                   { 20, 67.0f, 100.0f, 7.0f }, { 31, 70.0f, 60.0f, 50.0f }, { 300, 51.0f, 0.0f, 17.0f },
                                   { 340, 62.0f, 0.0f, 33.0f }, { 420, 51.0f, 90.0f, 5.0f }, { 600, 48.0f, 0.0f, 0.0f },
                                   { 600, 55.0f, 0.0f, 20.0f }, { 601, 58.0f, 0.0f, 44.0f } };

    const auto nowhere = Oscillators::nowhere;
    using lumetra::vectorPaths::Level;

    // at every level the processor has: each level batches in its own way
    for (const Level level : lumetra::vectorPaths::levels)
    for (const auto& c : { Case { "eight voices, keys inside blocks", false, nowhere, 64, eight, 2000 },
                           Case { "one voice", false, nowhere, 64,
                                  { { 0, 60.0f, 100.0f, 9.0f }, { 500, 60.0f, 0.0f, 3.0f }, { 520, 62.0f, 100.0f, 21.0f } }, 200 },
                           Case { "three voices, blocks of two chunks", false, nowhere, 100,
                                  { { 0, 60.0f, 100.0f, 0.0f }, { 2, 64.0f, 100.0f, 99.0f }, { 40, 67.0f, 90.0f, 64.0f },
                                    { 400, 64.0f, 0.0f, 70.0f } }, 800 },
                           Case { "odd block length", false, nowhere, 37, eight, 1000 },
                           Case { "left and right crossed", true, nowhere, 64, eight, 2000 },
                           Case { "oscillator signals to unconnected outlets", false, Oscillators::toOutlets, 64, eight, 2000 },
                           Case { "oscillator signal read by another object", false, Oscillators::toMultiply, 64, eight, 0 },
                           Case { "eight quiet voices, their LFOs heard later", false, nowhere, 64, eight, 1500, true },
                           Case { "quiet voices, blocks of two chunks", false, nowhere, 100, eight, 1500, true } })
    {
        if ((int) level > (int) lumetra::vectorPaths::detected())
            continue;

        const lumetra::vectorPaths::ScopedLimit limit (level);
        SCOPED_TRACE (testing::Message() << c.what << ", " << lumetra::vectorPaths::name (level));
        auto batched = loadHost (fmVoiceTemplate (false, c.crossed, c.oscillators), "8 dvoice");
        auto alone = loadHost (fmVoiceTemplate (true, c.crossed, c.oscillators), "8 dvoice");

        // Each copy's voice on its own loop: plain; noise every sample; noise held;
        // an LFO intro still rising; feedback far past the near reads.
        using Settings = std::vector<std::pair<int, float>>;
        const Settings common { { 24, 0.8f }, { 7, 1.0f }, { 8, 0.05f }, { 19, 1.5f }, { 2, 440.0f },
                                { 3, 1.0f }, { 53, 0.6f }, { 37, 1.0f }, { 38, 0.05f }, { 30, 330.0f },
                                { 64, 0.4f }, { 65, 0.2f }, { 67, 5.0f } };
        const Settings flavours[] = { {}, { { 71, 0.3f } }, { { 71, 0.5f }, { 70, 0.01f } }, { { 68, 60.0f } },
                                      { { 11, 1.0e16f } } };

        for (auto* h : { &batched, &alone })
            for (int v = 0; v < 8; ++v)
                for (auto* o : h->copy (v)->getChildren())
                    if (auto* voice = dynamic_cast<qm7voice*> (o))
                    {
                        voice->seedNoise (1000u + (uint32_t) v);

                        for (const auto& settings : { common, c.quiet ? Settings {} : flavours[v % 5] })
                            for (const auto& [inlet, value] : settings)
                                voice->floatvalue (inlet, &value);
                    }

        ASSERT_EQ (batched.copy (0)->getNumOutlets(), c.oscillators == Oscillators::toOutlets ? 5 : 3);
        int batchedChunks = 0, aloneChunks = 0;

        for (int b = 0; b < 700; ++b)
        {
            for (const auto& key : c.keys)
                if (key.block == b)
                    for (auto* h : { &batched, &alone })
                        h->note (key.note, key.velocity, 1.0f, key.offset);

            if (c.quiet && b == heardFrom)
                for (auto* h : { &batched, &alone })
                    for (int v = 0; v < 8; ++v)
                        for (auto* o : h->copy (v)->getChildren())
                            if (auto* voice = dynamic_cast<qm7voice*> (o))
                                for (const auto& [inlet, value] : Settings { { 26, 0.5f }, { 54, 0.3f } })
                                    voice->floatvalue (inlet, &value);

            if (c.quiet && b == heardFrom - 1) // quiet LFOs stepped by the batch allocate nothing either
            {
                EXPECT_NO_ALLOCATION (batched.render (c.blockLength));
                EXPECT_GT (batched.multi()->getLastBatchSize(), 1);
            }
            else
            {
                batched.render (c.blockLength);
            }

            alone.render (c.blockLength);
            batchedChunks += batched.multi()->getLastBatchSize();
            aloneChunks += alone.multi()->getLastBatchSize();

            for (int k = 0; k < 2; ++k)
            {
                const auto x = batched.output (k, c.blockLength), y = alone.output (k, c.blockLength);
                ASSERT_EQ (std::memcmp (x.data(), y.data(), sizeof (float) * x.size()), 0) << "block " << b << ", outlet " << k;
            }
        }

        EXPECT_EQ (aloneChunks, 0);

        if (c.leastBatched > 0)
            EXPECT_GE (batchedChunks, c.leastBatched);
        else
            EXPECT_EQ (batchedChunks, 0);

        // a block that batches allocates nothing
        EXPECT_NO_ALLOCATION (batched.render (c.blockLength));
        // Heard, they move: busy voices still wait for the batch, which renders them in
        // lanes where the processor has AVX-512 and together at the plain level.
        EXPECT_EQ (batched.multi()->getLastBatchSize() > 0,
                   c.leastBatched > 0 && (! c.quiet || lumetra::vectorPaths::aboveReference()));
    }
}

// Voices whose controls move every sample (envelopes attacking, decaying, repeating
// and releasing, vibrato, timbre and pan LFOs, tremolo, noise renewed every sample
// or held, an LFO intro rising, a pitch envelope, far feedback reads, the key-tracked
// limit, voices falling silent and restarting) are rendered eight to a register
// with AVX-512 (and at the plain level each on its own): at every level the
// processor has, each block's sums must be those of the reference loops, bit for bit.
TEST (MultiTimbral, BusyVoicesInLanesSumAsTheReferenceLoops)
{
    using lumetra::vectorPaths::Level;
    using Settings = std::vector<std::pair<int, float>>;
    struct Key { int block; float note, velocity, offset; };
    const std::vector<Key> keys { { 0, 48.0f, 100.0f, 0.0f },   { 0, 51.0f, 90.0f, 13.0f },  { 1, 55.0f, 100.0f, 40.0f },
                                  { 2, 58.0f, 80.0f, 63.0f },   { 2, 62.0f, 100.0f, 1.0f },  { 3, 65.0f, 70.0f, 30.0f },
                                  { 4, 67.0f, 100.0f, 7.0f },   { 4, 70.0f, 60.0f, 50.0f },  { 120, 51.0f, 0.0f, 17.0f },
                                  { 140, 62.0f, 0.0f, 33.0f },  { 200, 51.0f, 90.0f, 5.0f }, { 300, 48.0f, 0.0f, 0.0f },
                                  { 300, 55.0f, 0.0f, 20.0f },  { 301, 58.0f, 0.0f, 44.0f }, { 330, 72.0f, 100.0f, 9.0f } };

    // Every voice: both oscillators sounding, vibrato, timbre and pan LFOs, tremolo,
    // cross-modulation and a mix between the oscillators, both limits on, every
    // envelope amount reaching the index and the feedbacks.
    const Settings common { { 24, 0.8f }, { 7, 0.7f }, { 8, 0.05f }, { 19, 1.5f }, { 2, 440.0f }, { 3, 1.0f },
                            { 53, 0.6f }, { 36, 0.5f }, { 37, 0.03f }, { 48, 0.9f }, { 30, 330.0f }, { 31, 220.0f },
                            { 32, 1.0f }, { 64, 0.4f }, { 65, 0.2f }, { 67, 5.0f }, { 68, 0.02f }, { 25, 0.3f },
                            { 54, 0.1f }, { 21, 0.5f }, { 26, 0.4f }, { 58, 0.6f }, { 27, 1.0f }, { 56, 1.0f },
                            { 11, 0.3f }, { 22, 0.4f }, { 40, 0.2f }, { 51, 0.5f }, { 15, 0.6f }, { 44, 0.4f },
                            { 13, 0.01f }, { 14, 0.05f }, { 42, 0.02f }, { 43, 0.1f }, { 5, 0.01f }, { 6, 0.08f },
                            { 34, 0.003f }, { 35, 0.2f }, { 20, 0.8f }, { 23, 0.5f }, { 49, 0.6f }, { 52, 0.5f },
                            { 12, 0.5f }, { 41, 0.4f } };
    const Settings flavours[] = { {},
                                  { { 71, 0.3f } },                     // noise renewed every sample
                                  { { 71, 0.5f }, { 70, 0.002f } },     // noise held
                                  { { 68, 60.0f }, { 66, 1.0f } },      // an intro rising; the triangle
                                  { { 11, 1.0e16f } },                  // feedback far past the near reads
                                  { { 9, 3.0f }, { 17, 2.0f } },        // repeating envelopes
                                  { { 59, 1.0f }, { 60, -1.0f }, { 61, 0.05f } }, // a pitch envelope
                                  { { 10, 0.5f }, { 18, -0.5f }, { 69, 0.9f }, { 66, 4.0f } } }; // scaled times, smoothed square

    const auto play = [&] (Level level)
    {
        const lumetra::vectorPaths::ScopedLimit limit (level);
        auto h = loadHost (fmVoiceTemplate (false, false, Oscillators::nowhere), "8 dvoice");

        for (int v = 0; v < 8; ++v)
            for (auto* o : h.copy (v)->getChildren())
                if (auto* voice = dynamic_cast<qm7voice*> (o))
                {
                    voice->seedNoise (2000u + (uint32_t) v);

                    for (const auto& settings : { common, flavours[v] })
                        for (const auto& [inlet, value] : settings)
                            voice->floatvalue (inlet, &value);
                }

        std::vector<float> out;
        int batched = 0;

        for (int b = 0; b < 400; ++b)
        {
            for (const auto& key : keys)
                if (key.block == b)
                    h.note (key.note, key.velocity, 1.0f, key.offset);

            h.render (64);
            batched += h.multi()->getLastBatchSize();

            for (int k = 0; k < 2; ++k)
            {
                const auto block = h.output (k, 64);
                out.insert (out.end(), block.begin(), block.end());
            }
        }

        return std::make_pair (out, batched);
    };

    const auto [reference, referenceBatched] = play (Level::reference);
    float loudest = 0.0f;

    for (float x : reference)
        loudest = std::max (loudest, std::abs (x));

    EXPECT_GT (loudest, 0.01f);

    for (const Level level : lumetra::vectorPaths::levels)
    {
        if (level == Level::reference || (int) level > (int) lumetra::vectorPaths::detected())
            continue;

        SCOPED_TRACE (lumetra::vectorPaths::name (level));
        const auto [wide, wideBatched] = play (level);
        ASSERT_EQ (wide.size(), reference.size());

        for (size_t i = 0; i < wide.size(); ++i)
            ASSERT_EQ (std::memcmp (&wide[i], &reference[i], sizeof (float)), 0)
                << "block " << i / 128 << ", outlet " << (i / 64) % 2 << ", sample " << i % 64 << ": " << wide[i]
                << " against " << reference[i];

        // with AVX-512 the busy voices went to the lanes: most of the 400 blocks batch most voices
        if (level == Level::avx512)
        {
            EXPECT_GT (wideBatched, 1000);
        }
    }

    EXPECT_LT (referenceBatched, 400); // the reference loops batch settled chunks only, and these voices never settle
}

//==============================================================================
TEST (MultiOut, SendsThroughItsChildren)
{
    auto p = test::patchWithObject ("multiout~");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();
    EXPECT_EQ (o->getTypeName(), "multiout~");
    EXPECT_EQ (o->getDescription(), "test for object owning objects algorithm");
    EXPECT_EQ (o->getCategories(), "Utility");
    ASSERT_EQ (o->getChildren().size(), 4u);
    EXPECT_EQ (o->getChildren()[0]->getAttribute ("name"), "*");
    EXPECT_EQ (o->getChildren()[3]->getAttribute ("arg1"), "100");
    EXPECT_EQ (o->getChildren()[1]->getOutlets()[0], o->getOutlets()[0]);
    EXPECT_EQ (o->getChildren()[3]->getOutlets()[0], o->getOutlets()[1]);

    for (float x : { 2.0f, -1.0f })
    {
        SCOPED_TRACE (x);
        p->clear();
        p->sendFloat (0, x);
        EXPECT_EQ (p->count (0), 1);
        EXPECT_FLOAT_EQ (p->lastFloat (0), 3.0f * x + 1.0f);
        EXPECT_FLOAT_EQ (p->lastFloat (1), 5.0f * x + 100.0f);
    }

    // a second activation builds nothing more
    o->activate();
    EXPECT_EQ (o->getChildren().size(), 4u);
}

TEST (MultiOut, BeforeActivationANumberDoesNothing)
{
    MultiOut m (0, nullptr);
    const float x = 1.0f;
    m.floatvalue (0, &x);
    m.activate(); // no controller: nothing can be built
    EXPECT_TRUE (m.getChildren().empty());
}
} // namespace

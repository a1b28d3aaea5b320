/*
 * Exercises single engine objects built by hand on the test's stack or heap, with no patch loaded:
 * attributes, ports, connections, children, views and the limit on nested messages. Messages
 * travel from an outlet through a wired inlet into a Relay, whose recorded values and inlet
 * numbers are then checked. The signal block tests create and destroy bare outlets to see which
 * pool blocks are handed out, cleared and reported as unwritten. Those that need the system to
 * tell untouched pages probe a fresh block and skip if it cannot.
 */
#include "EngineTestObjects.h"

#include "MessagePump.h"
#include "PatchHarness.h"
#include "views/KestroGraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include "engine/SimpleObjectController.h"
#include "engine/SignalBlockPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using test::Relay;
using test::Tap;

namespace
{
// Callers keep the returned vector in a local, so that the pointer from data() stays valid while a
// constructor reads the items.
std::vector<std::string> items (std::initializer_list<std::string> list) { return list; }

/** Wires outlet o of a to inlet i of b, both sides, as the controller does. */
void wire (SimpleObject& a, int o, SimpleObject& b, int i)
{
    // The outlet index is not range checked here, so o must name an outlet that a already has.
    SimpleObjectController::connectPorts (a.getOutlets()[(size_t) o], &b, i);
}
} // namespace

TEST (SimpleObject, CreationItemsBecomeAttributes)
{
    // A repeated key: the later value wins, an empty later value keeps the earlier one.
    const auto args = items ({ " arg1=\"3", " image=\"", " name=\"first", " name=\"relay", " size_width=\"61.000000",
                               " size_width=\"", "noequals", "" });
    // Items reach the constructor with a leading space and an opening quote but no closing one;
    // keys and values read back carry neither. The item without an equals sign and the empty one
    // leave no trace in the save string.
    Relay r ((int) args.size(), args.data());

    EXPECT_EQ (r.getAttribute ("arg1"), "3");
    EXPECT_EQ (r.getAttribute ("name"), "relay");
    EXPECT_EQ (r.getAttribute ("size_width"), "61.000000");
    EXPECT_EQ (r.getFloatAttribute ("arg1"), 3.0f);
    // "image" came empty, so it is not stored until something reads it.
    EXPECT_EQ (r.getSaveString(), "+ arg1=\"3\", name=\"relay\", size_width=\"61.000000\",");
}

TEST (SimpleObject, PortSetupMessages)
{
    struct Case { int index; bool outlet; const char* expected; };

    // Relay has inlets 0 and 1, so 2 is the first index past the end. The "already setup" cases
    // use ports that Relay's own constructor has set up.
    for (const auto& c : { Case { 2, false, "relay: invalid inlet index 2\n" },
                           Case { -1, false, "relay: invalid inlet index -1\n" },
                           Case { 0, false, "relay: inlet 0 already setup\n" },
                           Case { 5, true, "relay: invalid outlet index 5\n" },
                           Case { 1, true, "relay: outlet 1 already setup\n" } })
    {
        SCOPED_TRACE (c.expected);
        const auto args = items ({ " name=\"relay" });
        Relay r (1, args.data());
        // Taken before the refused call: had a second setup of outlet 1 gone through, its
        // description would read "changed".
        const auto before = r.getOutlets()[1]->description;

        // Starts after the Relay is built, so the text compared below holds just what the setup
        // call prints.
        test::CaptureStdout capture;
        if (c.outlet)
            r.setupOutlet (CONTYPE_SIGNAL, c.index, "changed");
        else
            r.setupInlet (CONTYPE_SIGNAL, c.index, "changed");

        EXPECT_EQ (capture.text(), c.expected);
        EXPECT_EQ (r.getOutlets()[1]->description, before);
    }
}

TEST (SimpleObject, OutletDescriptionDefaultsByKind)
{
    Tap t (0, nullptr);
    // Tap's constructor has already made outlet 0, so these two land at indexes 1 and 2.
    t.addOutlet ("", CONTYPE_SIGNAL);
    t.addOutlet ("", CONTYPE_FLOAT);
    EXPECT_EQ (t.getOutlets()[1]->description, "signal");
    EXPECT_EQ (t.getOutlets()[2]->description, "data");
    EXPECT_EQ (t.getNumOutlets(), 3);
}

TEST (SimpleObject, OnlySignalOutletsOwnABlock)
{
    Tap t (0, nullptr); // one signal outlet from its constructor
    t.addOutlet ("", CONTYPE_FLOAT);
    t.addOutlet ("", CONTYPE_BANG);
    Relay r (0, nullptr); // counting-constructor outlets set up as numbers

    struct Case { const char* what; SimpleOutlet* outlet; bool owns; };

    for (const auto& c : { Case { "signal", t.getOutlets()[0], true }, Case { "number", t.getOutlets()[1], false },
                           Case { "bang", t.getOutlets()[2], false }, Case { "set-up number", r.getOutlets()[0], false } })
    {
        SCOPED_TRACE (c.what);
        // Fatal on a mismatch, because the loop below reads through the pointer and must not do so
        // when it is null.
        ASSERT_EQ (c.outlet->ownBuffer != nullptr, c.owns);

        if (c.owns) // the whole capacity, zeroed
        {
            for (int i = 0; i < kMaxBlockSize; ++i)
                ASSERT_EQ (c.outlet->ownBuffer[i], 0.0f);
        }
    }

    // a counting-constructor outlet gets its block when it is set up as a signal
    struct Late final : public SimpleObject
    {
        Late() : SimpleObject ("late~", 0, 1, 0, nullptr) { setupOutlet (CONTYPE_SIGNAL, 0, ""); }
        void render (int) override {}
        void floatvalue (int, const float*) override {}
    } late;
    ASSERT_NE (late.getOutlets()[0]->ownBuffer, nullptr);
    // Touches the last float of the block: one sized for less than kMaxBlockSize would be overrun
    // here, which a memory checker can report.
    late.getOutlets()[0]->ownBuffer[kMaxBlockSize - 1] = 1.0f;
}

TEST (SimpleObject, SignalBlocksAreZeroedAgainAfterTheirOutletsGo)
{
    // Blocks are handed out again once their outlets are destroyed: written ones must come back cleared.
    std::vector<std::unique_ptr<SimpleOutlet>> first;
    // Addresses only, for comparison; they must not be read through once the outlets in first are
    // gone.
    std::vector<float*> written;

    for (int k = 0; k < 200; ++k) // more than one batch of blocks
    {
        first.push_back (std::make_unique<SimpleOutlet> (nullptr, CONTYPE_SIGNAL, 0, ""));
        auto* block = first.back()->ownBuffer;
        ASSERT_NE (block, nullptr);
        // k + 1 rather than k, so that the first block is filled with a nonzero value too and any
        // leftover shows as such.
        std::fill (block, block + kMaxBlockSize, (float) (k + 1));
        written.push_back (block);
    }

    for (size_t a = 1; a < written.size(); ++a) // no two outlets share a block
        ASSERT_NE (written[a - 1], written[a]);

    // All 200 blocks go back before the next is asked for, so the second round can be served from
    // written ones.
    first.clear();
    std::vector<std::unique_ptr<SimpleOutlet>> second;

    for (int k = 0; k < 200; ++k)
    {
        // Kept alive in the vector: an outlet destroyed on each turn would return its block, and
        // the loop could see the same one 200 times.
        second.push_back (std::make_unique<SimpleOutlet> (nullptr, CONTYPE_SIGNAL, 0, ""));
        const auto* block = second.back()->ownBuffer;
        ASSERT_NE (block, nullptr);
        ASSERT_TRUE (std::all_of (block, block + kMaxBlockSize, [] (float v) { return v == 0.0f; })) << k;
    }
}

TEST (SimpleObject, AWrittenPoolBlockNeverCountsAsUnwritten)
{
    // Packing skips copying blocks that count as never written: a written one must not.
    std::vector<float> heap (64, 0.0f);
    static float stored[64] {};
    EXPECT_FALSE (signalPoolBlockNeverWritten (heap.data(), heap.size())); // not the pool's
    EXPECT_FALSE (signalPoolBlockNeverWritten (stored, 64));

    {
        const SimpleOutlet fresh (nullptr, CONTYPE_SIGNAL, 0, "");

        if (! signalPoolBlockNeverWritten (fresh.ownBuffer, 64))
            GTEST_SKIP() << "this system does not tell untouched pages";
    }

    struct Case { int written; size_t asked; };

    // Each written index lies below the count asked about, often at an edge: 63 is the last float
    // of 64, and 64 lies just past the first 64 of 100. Float 1024 starts at byte 4096, the second
    // page where pages are 4 KiB, so looking at the first page alone would miss it.
    for (const auto& c : { Case { 0, 64 }, Case { 63, 64 }, Case { 64, 100 }, Case { 1024, kMaxBlockSize },
                           Case { kMaxBlockSize - 1, kMaxBlockSize } })
    {
        SCOPED_TRACE (c.written);
        auto outlet = std::make_unique<SimpleOutlet> (nullptr, CONTYPE_SIGNAL, 0, "");
        auto* block = outlet->ownBuffer;
        ASSERT_TRUE (signalPoolBlockNeverWritten (block, c.asked));

        block[c.written] = 0.5f;
        EXPECT_FALSE (signalPoolBlockNeverWritten (block, c.asked));

        // Given back, the block is cleared; taken again, it counts as unwritten again.
        outlet.reset();
        // Holds on to every outlet taken, which makes the pool move on to another block each time
        // until the one just returned turns up. The search gives up after 256 outlets.
        std::vector<std::unique_ptr<SimpleOutlet>> again;
        bool found = false;

        while (! found && again.size() < 256)
        {
            again.push_back (std::make_unique<SimpleOutlet> (nullptr, CONTYPE_SIGNAL, 0, ""));
            found = again.back()->ownBuffer == block;
        }

        ASSERT_TRUE (found);
        EXPECT_TRUE (signalPoolBlockNeverWritten (block, c.asked)); // asked first: reading brings a page in
        EXPECT_EQ (block[c.written], 0.0f);
    }
}

TEST (SimpleObject, BlocksAskedForTogetherAreToldApart)
{
    // Many blocks, over several chunks and page-table windows, written here and there.
    std::vector<std::unique_ptr<SimpleOutlet>> outlets;
    std::vector<const float*> blocks;
    std::vector<bool> written;

    for (int k = 0; k < 300; ++k)
    {
        outlets.push_back (std::make_unique<SimpleOutlet> (nullptr, CONTYPE_SIGNAL, 0, ""));
        blocks.push_back (outlets.back()->ownBuffer);
        // Marks k = 0, 3, 10, 11, 17, 22 and so on, so written and unwritten blocks alternate
        // irregularly. The float written moves as well: k = 3 writes index 39, k = 10 writes 130 %
        // 64 = 2. Each index stays within the 64 floats asked about.
        written.push_back (k % 7 == 3 || k % 11 == 0);

        if (written.back())
            outlets.back()->ownBuffer[(k * 13) % 64] = 1.0f;
    }

    static float stored[64] {};
    // These two follow the 300 pool blocks and so become results 300 and 301. Neither belongs to
    // the pool, so both must be false on any system, which is why they are checked before the
    // skip.
    blocks.push_back (nullptr);
    blocks.push_back (stored);
    // A plain bool array, since std::vector<bool> packs its bits and has no bool pointer to pass.
    std::unique_ptr<bool[]> result (new bool[blocks.size()]);
    signalPoolBlocksNeverWritten (blocks.data(), blocks.size(), 64, result.get());

    EXPECT_FALSE (result[300]);
    EXPECT_FALSE (result[301]);

    // Block 1 is one the pattern above leaves alone (1 % 7 is 1, 1 % 11 is 1), so a false answer
    // here means the system cannot tell.
    if (! signalPoolBlockNeverWritten (blocks[1], 64))
        GTEST_SKIP() << "this system does not tell untouched pages";

    for (size_t k = 0; k < written.size(); ++k)
        EXPECT_EQ (result[k], ! written[k]) << k;
}

TEST (SimpleObject, BlocksAskedForOutOfOrderAreToldAsEachAlone)
{
    // Asked together, jumping from chunk to chunk and out of the pool and back: each
    // answer must be the one the block gets when asked alone.
    std::vector<std::unique_ptr<SimpleOutlet>> outlets;

    for (int k = 0; k < 300; ++k)
    {
        outlets.push_back (std::make_unique<SimpleOutlet> (nullptr, CONTYPE_SIGNAL, 0, ""));

        if (k % 5 == 1 || k % 13 == 0)
            outlets.back()->ownBuffer[(k * 7) % 64] = 1.0f;
    }

    static float stored[64] {};
    std::vector<float> heap (64, 0.0f);
    std::vector<const float*> blocks;

    for (size_t k = 0; k < outlets.size(); ++k)
    {
        // 97 and 300 have no common factor, so every outlet's block is asked for exactly once, in
        // the order 0, 97, 194, 291, 88 and so on.
        blocks.push_back (outlets[(k * 97) % outlets.size()]->ownBuffer);

        // Puts a block from outside the pool after k = 4, 13, 22 and so on, in turn the static one
        // and the heap one.
        if (k % 9 == 4)
            blocks.push_back (k % 2 == 0 ? stored : heap.data());
    }

    std::unique_ptr<bool[]> result (new bool[blocks.size()]);
    signalPoolBlocksNeverWritten (blocks.data(), blocks.size(), 64, result.get());
    size_t unwritten = 0;

    for (size_t k = 0; k < blocks.size(); ++k)
    {
        // Holds even where untouched pages cannot be told, as it compares the two functions with
        // each other; hence it runs before the skip.
        EXPECT_EQ (result[k], signalPoolBlockNeverWritten (blocks[k], 64)) << k;
        unwritten += result[k] ? 1 : 0;
    }

    if (! signalPoolBlockNeverWritten (outlets[2]->ownBuffer, 64))
        GTEST_SKIP() << "this system does not tell untouched pages";

    // Both answers must have occurred, otherwise the comparison above would also pass for
    // functions that give one constant answer.
    EXPECT_GT (unwritten, 0u);
    EXPECT_LT (unwritten, outlets.size());
}

TEST (SimpleObject, AChildMadeByForkTellsItsOwnWrittenBlocks)
{
    // The child shares the parent's pages until it writes: it must not judge by the parent's table.
    SimpleOutlet outlet (nullptr, CONTYPE_SIGNAL, 0, "");
    auto* block = outlet.ownBuffer;

    if (! signalPoolBlockNeverWritten (block, 64))
        GTEST_SKIP() << "this system does not tell untouched pages";

    const pid_t child = fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        block[10] = 1.0f;
        // The verdict travels as the exit status, 0 for "written", because a failed expectation in
        // the child would not reach the parent's results. _exit leaves at once, without running
        // the test framework's remaining code or flushing output buffers copied from the parent.
        _exit (signalPoolBlockNeverWritten (block, 64) ? 1 : 0);
    }

    int status = -1;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    // A child killed by a signal has no exit status to read, so this must hold before the next
    // check.
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
    EXPECT_TRUE (signalPoolBlockNeverWritten (block, 64)); // the parent's block stays unwritten
}

TEST (SimpleObject, MessagesFollowConnectionsAndUnconnectedOutletsDropThem)
{
    Relay a (0, nullptr), b (0, nullptr);
    // Outlet 0 goes to inlet 1, so a delivery that confused the outlet's index with the inlet's
    // would show in inletsSeen.
    wire (a, 0, b, 1);

    a.sendFloat (0, 2.5f);
    a.sendFloat (1, 9.0f); // unconnected: dropped
    ASSERT_EQ (b.values.size(), 1u);
    EXPECT_EQ (b.values[0], 2.5f);
    EXPECT_EQ (b.inletsSeen[0], 1);
}

TEST (SimpleObject, DefaultStringValue)
{
    Relay r (0, nullptr);
    r.stringvalue (1, "3.5");
    r.stringvalue (0, "abc");
    r.stringvalue (0, "2x");
    // Text with no leading number arrives as 0, and "2x" as the 2 it starts with.
    EXPECT_EQ (r.values, (std::vector<float> { 3.5f, 0.0f, 2.0f }));
    EXPECT_EQ (r.inletsSeen, (std::vector<int> { 1, 0, 0 }));

    r.stringvalue (0, "hide");
    EXPECT_EQ (r.getAttribute ("hide"), "1");
    r.stringvalue (0, "show");
    EXPECT_EQ (r.getAttribute ("hide"), "0");
    // Still the three numbers from above: "hide" and "show" change the attribute and are not
    // passed on as values.
    EXPECT_EQ (r.values.size(), 3u);
}

TEST (SimpleObject, AttributeMessages)
{
    struct Case { const char* message; const char* key; const char* expected; };

    for (const auto& c : { Case { "@ui_x 52", "ui_x", "52" }, Case { "@mouseable  1", "mouseable", "1" },
                           Case { "@a b c", "a", "" }, Case { "@", "", "" }, Case { "@   ", "", "" },
                           Case { "ui_x 52", "ui_x", "" } })
    {
        SCOPED_TRACE (c.message);
        // A new Relay for each case, since attributes stored by an earlier message would otherwise
        // carry over.
        Relay r (0, nullptr);
        r.attributeChange (c.message);
        EXPECT_EQ (r.getAttribute (c.key), c.expected);
    }
}

TEST (SimpleObject, InitAttributeFillsOnlyEmptyValues)
{
    const auto args = items ({ " colour=\"ff0000" });
    Relay r (1, args.data());
    r.initAttribute ("colour", "00ff00");
    r.initAttribute ("size", "10");
    // A key stored with an empty value counts as unfilled, so the initAttribute that follows still
    // sets it to "x".
    r.setAttribute ("label", "");
    r.initAttribute ("label", "x");
    r.initAttribute ("blank", ""); // an absent key with an empty default is stored, empty
    EXPECT_EQ (r.getAttribute ("colour"), "ff0000");
    EXPECT_EQ (r.getAttribute ("size"), "10");
    EXPECT_EQ (r.getAttribute ("label"), "x");
    EXPECT_EQ (r.getSaveString(), "+ blank=\"\", colour=\"ff0000\", label=\"x\", size=\"10\",");
}

TEST (SimpleObject, ReadingAbsentKeyStoresItOnTheMessageThread)
{
    Relay r (0, nullptr);
    EXPECT_EQ (r.getAttribute ("loadbang"), "");
    EXPECT_EQ (r.getSaveString(), "+ loadbang=\"\",");

    Relay other (0, nullptr);
    std::thread reader ([&other] { EXPECT_EQ (other.getAttribute ("loadbang"), ""); });
    reader.join();
    // Just the bare "+": the read on the other thread returned an empty string without adding the
    // key.
    EXPECT_EQ (other.getSaveString(), "+");
}

TEST (SimpleObject, DestructionDisconnectsBothSides)
{
    Relay up (0, nullptr), down (0, nullptr);
    // On the heap, so that it can be destroyed while both neighbours are still alive to be
    // inspected.
    auto* middle = new Relay (0, nullptr);
    wire (up, 0, *middle, 0);
    wire (*middle, 0, down, 0);

    delete middle;
    EXPECT_EQ (up.getOutlets()[0]->targetInlet, nullptr);
    EXPECT_EQ (up.getOutlets()[0]->targetObject, nullptr);
    EXPECT_EQ (down.getInlets()[0]->source, nullptr);
    EXPECT_EQ (down.getInlets()[0]->connectedType, CONTYPE_FLOAT);
    // The inlet goes back to the shared empty buffer rather than keep a pointer into the freed
    // object's outlet.
    EXPECT_EQ (down.getInlets()[0]->buffer, SimpleInlet::emptyBuffer());
    up.sendFloat (0, 1.0f); // must not reach the freed object
}

TEST (SimpleObject, ChildrenKeepTheirPlaces)
{
    Relay container (0, nullptr);
    auto* first = new Relay (0, nullptr);
    auto* second = new Relay (0, nullptr);
    container.addChild (first);
    container.addChild (second);
    EXPECT_EQ (second->getIndex(), 1);
    EXPECT_EQ (second->getParent(), &container);

    // Leaves a null in slot 0 instead of closing the gap, so the index 1 that second was given
    // still finds it. Code walking the children must therefore expect nulls.
    container.removeChild (first);
    ASSERT_EQ (container.getChildren().size(), 2u);
    EXPECT_EQ (container.getChildren()[0], nullptr);
    EXPECT_EQ (container.getChildren()[1], second);

    // A rate of 0 falls back to 44100, and the fallback value is what the remaining child
    // receives, past the null slot left above.
    container.setSampleRate (0.0f);
    EXPECT_EQ (container.getSampleRate(), 44100.0f);
    EXPECT_EQ (second->getSampleRate(), 44100.0f);
}

TEST (SimpleObject, NotificationFlagsSplitAtCommas)
{
    Relay r (0, nullptr);
    r.setNotificationFlagText ("midiin,,tempo, x,");
    // Empty pieces are dropped, both between two commas and after the last, but the space before
    // "x" is kept as part of the flag.
    EXPECT_EQ (r.getNotificationFlags(), (std::vector<std::string> { "midiin", "tempo", " x" }));
}

TEST (SimpleObject, GenericViewHasNoFace)
{
    Relay r (0, nullptr);
    EXPECT_EQ (r.getUI(), nullptr);
    EXPECT_NE (r.getView(), nullptr);
    // Asked a second time because getView has returned a view by now, and that view must not count
    // as a face.
    EXPECT_EQ (r.getUI(), nullptr);
}

TEST (SimpleObject, ReplaceOutletOnUnconnectedOutletOnlySwaps)
{
    Relay r (0, nullptr);
    auto* replacement = new SimpleOutlet (&r, CONTYPE_FLOAT, 0, "");
    r.replaceOutlet (0, replacement);
    EXPECT_EQ (r.getOutlets()[0], replacement);
}

TEST (SimpleObject, HideFromAnotherThreadReachesTheComponentOnTheMessageThread)
{
    Relay r (0, nullptr);
    auto* view = new KestroUIGenericView (&r);
    auto* host = new juce::Component();
    // JUCE components start out invisible, so without this the check that the host is still
    // visible after the thread ends would fail.
    host->setVisible (true);
    view->host = host; // the view owns it from here
    r.setView (view);     // and the object the view

    std::thread audio ([&r] { r.stringvalue (0, "hide"); });
    audio.join();
    EXPECT_EQ (r.getAttribute ("hide"), "1");
    // The attribute has already changed, but the component waits for the message loop, which has
    // not run since the thread sent "hide".
    EXPECT_TRUE (host->isVisible());

    test::pumpMessages();
    EXPECT_FALSE (host->isVisible());
}

//==============================================================================
namespace
{
size_t countOf (const std::string& text, const std::string& part)
{
    size_t n = 0;

    // Steps on by one character, not by the length of part, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;

    return n;
}
} // namespace

TEST (MessageDepth, RunawayLoopStopsAtTheLimitWithOneLogLine)
{
    Relay r (0, nullptr);
    wire (r, 0, r, 0); // every number comes straight back

    test::CaptureStdout capture;
    r.sendFloat (0, 1.0f);

    // The limit's worth of nested deliveries arrive; the next one is dropped.
    EXPECT_EQ (r.values.size(), (size_t) MessageDepthGuard::maxDepth);
    EXPECT_EQ (countOf (capture.text(), "nested more than 1000 deep"), 1u) << capture.text();
    EXPECT_EQ (countOf (capture.text(), "\"relay\""), 1u) << capture.text();

    // The guard is free again for the next message.
    r.values.clear();
    r.sendFloat (0, 2.0f);
    EXPECT_EQ (r.values.size(), (size_t) MessageDepthGuard::maxDepth);
    // Two, not one: the capture still holds the first run's line, and the second run adds its own.
    EXPECT_EQ (countOf (capture.text(), "nested more than"), 2u);
}

TEST (MessageDepth, ChainsWithinTheLimitRunToTheirEnd)
{
    std::vector<std::unique_ptr<Relay>> chain;

    // The <= makes one relay more than the limit, which gives exactly maxDepth connections: 1001
    // relays and 1000 sends for a limit of 1000.
    for (int k = 0; k <= MessageDepthGuard::maxDepth; ++k)
        chain.push_back (std::make_unique<Relay> (0, nullptr));

    for (size_t k = 0; k + 1 < chain.size(); ++k)
        wire (*chain[k], 0, *chain[k + 1], 0);

    test::CaptureStdout capture;
    const float three = 3.0f;
    // Calls floatvalue directly instead of sending, so the first relay's arrival uses up none of
    // the allowed depth.
    chain.front()->floatvalue (0, &three); // the last relay is the limit's delivery deep
    EXPECT_EQ (chain.back()->values, std::vector<float> { 3.0f });
    EXPECT_EQ (capture.text(), "");
}

TEST (MessageDepth, RunawayOffTheMessageThreadGoesToTheControllersLog)
{
    // Declared before the relay that points to it, so it is destroyed after that relay.
    SimpleObjectController controller;
    Relay looping (0, nullptr);
    // A name other than the default, so the log line can be matched to this very object.
    looping.setTypeName ("looping");
    looping.setController (&controller);
    wire (looping, 0, looping, 0);

    test::CaptureStdout capture;
    std::thread audio ([&looping] { looping.sendFloat (0, 1.0f); });
    audio.join();
    EXPECT_EQ (looping.values.size(), (size_t) MessageDepthGuard::maxDepth);
    EXPECT_EQ (countOf (controller.getLogText(), "\"looping\""), 1u) << controller.getLogText();
    EXPECT_EQ (countOf (controller.getLogText(), "nested more than"), 1u);
}

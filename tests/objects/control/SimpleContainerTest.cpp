/*
 * Tests containers, the objects that hold a sub-patch and show its inner inlets and outlets as
 * their own ports. Patches are loaded from text lines, then driven from outside: messages go into
 * the container and a probe collects what comes out, or a signal sink pulls blocks through it
 * while test sources count their renders. Further tests cover templates and the copies filled from
 * them, saving and loading again, and the limit on nesting. Probes and sinks are wired up outside
 * the patch, so they are declared after the controller and are gone before it.
 */
#include "objects/control/SimpleContainer.h"

#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "engine/SimpleFactory.h"
#include "engine/SimpleUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace
{
// Adds the test object types to the shared factory. The static initialiser runs its lambda on the
// first call alone, so load can call this for every patch without adding a name twice.
void registerTestObjects()
{
    static const bool done = []
    {
        auto& f = SimpleFactory::Instance();
        f.add ("testsource~", [] (int, const std::string*) -> SimpleObject* { return new test::SignalSource(); });
        f.add ("testprobe", [] (int, const std::string*) -> SimpleObject* { return new test::MessageProbe (1); });
        return true;
    }();
    (void) done;
}

// Starts from an empty patch and registers the test types before reading the lines, because a line
// can only create an object whose name the factory already knows.
std::unique_ptr<SimpleObjectController> load (const std::vector<std::string>& lines)
{
    auto c = test::loadPatch ({});
    registerTestObjects();
    c->loadPatchLines (lines);
    return c;
}

// Gives null if slot k is empty or holds another kind of object; an index past the end throws from
// at.
SimpleContainer* containerAt (SimpleObjectController& c, size_t k)
{
    return dynamic_cast<SimpleContainer*> (c.getObjects().at (k));
}

/** Attaches a probe to outlet k of an object, outside the patch. */
struct Probe
{
    // The probe member is initialised before this body runs, so its address already belongs to a
    // live object when the outlet is connected to it.
    Probe (SimpleObject& o, int k) { SimpleObjectController::connectPorts (o.getOutlets().at ((size_t) k), &probe, 0); }
    test::MessageProbe probe { 1 };
    const std::vector<test::Message>& got() const { return probe.received[0]; }
};

// A connection line names source object, outlet, target object and inlet, so 0 0 1 0 wires the
// inner inlet to the inner outlet. Other tests take everything after the first line, closing brace
// included, and put their own opening line before it.
const std::vector<std::string> passThrough {
    "{ name=\"container\",",
    "+ name=\"inlet\",",
    "+ name=\"outlet\",",
    "> 0 0 1 0",
    "}",
};
} // namespace

TEST (Container, MessagesPassThroughInnerPorts)
{
    auto c = load (passThrough);
    auto* box = containerAt (*c, 0);
    ASSERT_NE (box, nullptr);
    Probe out (*box, 0);

    const float v = 0.75f;
    box->floatvalue (0, &v);
    box->bang (0);
    box->stringvalue (0, "hide");
    box->stringvalue (0, "0.5");

    // "hide" hides the container and reaches the inside as text; "0.5" arrives as a number, then as text
    ASSERT_EQ (out.got().size(), 5u);
    EXPECT_EQ (out.got()[0].number, 0.75f);
    EXPECT_EQ (out.got()[1].kind, test::Message::Bang);
    EXPECT_EQ (out.got()[2].text, "hide");
    EXPECT_EQ (out.got()[3].number, 0.5f);
    EXPECT_EQ (out.got()[4].text, "0.5");
    EXPECT_EQ (box->getAttribute ("hide"), "1");

    // The container has one inlet, so index 3 is out of range and the message count must stay at
    // 5.
    box->floatvalue (3, &v); // no inner object for inlet 3: nothing, no crash
    EXPECT_EQ (out.got().size(), 5u);
}

TEST (Container, PortsAreNumberedByKindInChildOrder)
{
    // Children 1 and 3 become inlets 0 and 1, and children 0 and 2 become outlets 0 and 1: inlets
    // and outlets are counted apart, each in child order, with signal and message ports mixed.
    auto c = load ({ "{ name=\"container\",", "+ name=\"outlet~\",", "+ arg1=\"in\", name=\"inlet\",", "+ name=\"outlet\",",
                     "+ name=\"inlet~\",", "}" });
    auto* box = containerAt (*c, 0);
    ASSERT_EQ (box->getNumInlets(), 2);
    ASSERT_EQ (box->getNumOutlets(), 2);
    EXPECT_EQ (box->getInlets()[0]->type, CONTYPE_FLOAT);
    EXPECT_EQ (box->getInlets()[0]->description, "in");
    EXPECT_EQ (box->getInlets()[1]->type, CONTYPE_SIGNAL);
    EXPECT_EQ (box->getInlets()[1]->description, "");
    EXPECT_EQ (box->getOutlets()[0]->type, CONTYPE_SIGNAL);
    EXPECT_EQ (box->getOutlets()[0]->description, "signal");
    EXPECT_EQ (box->getOutlets()[1]->description, "data");
    EXPECT_EQ (box->getOutlets()[1]->owner, box);

    // The port goes and the signal inlet moves from index 1 to 0, but the child list keeps its
    // length with a null in slot 1. Child indices therefore stay as they were, and code walking
    // the children has to expect null.
    box->removeChild (box->getChildren()[1]); // the inner object of inlet 0
    EXPECT_EQ (box->getNumInlets(), 1);
    EXPECT_EQ (box->getInlets()[0]->type, CONTYPE_SIGNAL);
    EXPECT_EQ (box->getInlets()[0]->index, 0);
    EXPECT_EQ (box->getChildren().size(), 4u);
    EXPECT_EQ (box->getChildren()[1], nullptr);
}

TEST (Container, RendersOnlyConnectedSignalOutlets)
{
    auto c = load ({ "{ name=\"container\",", "+ name=\"testsource~\",", "+ name=\"outlet~\",", "+ name=\"testsource~\",",
                     "+ name=\"outlet~\",", "> 0 0 1 0", "> 2 0 3 0", "}" });
    auto* box = containerAt (*c, 0);
    auto* used = dynamic_cast<test::SignalSource*> (box->getChildren()[0]);
    auto* unused = dynamic_cast<test::SignalSource*> (box->getChildren()[2]);
    used->samples = { 0.5f, -0.5f };

    test::SignalSink sink (1);
    // Only outlet 0 gets a listener; the second chain, children 2 and 3, is wired inside but
    // nothing outside pulls it.
    SimpleObjectController::connectPorts (box->getOutlets()[0], &sink, 0);

    for (int block = 0; block < 3; ++block)
    {
        // One prerender and one resetProcessed make up a block. The reset clears the marks of the
        // finished pass so that the next prerender renders again, which is why three blocks give a
        // count of 3.
        sink.prerender (16);
        sink.resetProcessed();
    }

    EXPECT_EQ (used->renderCount, 3);
    EXPECT_EQ (unused->renderCount, 0);
    EXPECT_EQ (sink.blocks[0][0], 0.5f);
    EXPECT_EQ (sink.blocks[0][15], -0.5f);
}

// The sub-patch's pass is kept between blocks and replayed; what steers the pull
// (a connection, an inactive inlet, the block length) makes it pull anew.
TEST (Container, InnerPassFollowsTheSubPatchBlockByBlock)
{
    // Children 0 and 2 feed the outlets in slots 1 and 3, which are ports 0 and 1. The source in
    // slot 4 starts unconnected and is wired in later.
    auto c = load ({ "{ name=\"container\",", "+ name=\"testsource~\",", "+ name=\"outlet~\",", "+ name=\"testsource~\",",
                     "+ name=\"outlet~\",", "+ name=\"testsource~\",", "> 0 0 1 0", "> 2 0 3 0", "}" });
    auto* box = containerAt (*c, 0);
    ASSERT_NE (box, nullptr);
    auto* a = dynamic_cast<test::SignalSource*> (box->getChildren()[0]);
    auto* b = dynamic_cast<test::SignalSource*> (box->getChildren()[2]);
    auto* late = dynamic_cast<test::SignalSource*> (box->getChildren()[4]);
    ASSERT_TRUE (a != nullptr && b != nullptr && late != nullptr);
    a->samples = { 1.0f };
    b->samples = { 2.0f, -2.0f };
    late->samples = { 3.0f };

    test::SignalSink sink (2);
    SimpleObjectController::connectPorts (box->getOutlets()[0], &sink, 0);
    SimpleObjectController::connectPorts (box->getOutlets()[1], &sink, 1);

    struct Block
    {
        int length;
        bool lateFeedsPortZero; // connected inside before this block
        bool portOneInactive;
        float portZero, portOne; // first sample of each port
        // Totals since the start of the test, not renders within this block.
        int rendersOfA, rendersOfB, rendersOfLate;
    };

    // In blocks 0 to 2 both sources render once each. From block 3 the late source replaces the
    // first one on port 0, whose count stays at 3. In blocks 4 and 5 port 1 is inactive: its
    // source stays at 4 renders, yet the port still gives 2.0 from its last block. Blocks 6 and 7
    // are shorter and have port 1 active again, so its count goes on to 5 and 6.
    const Block blocks[] = {
        { 16, false, false, 1.0f, 2.0f, 1, 1, 0 },  { 16, false, false, 1.0f, 2.0f, 2, 2, 0 },
        { 16, false, false, 1.0f, 2.0f, 3, 3, 0 },  { 16, true, false, 3.0f, 2.0f, 3, 4, 1 },
        { 16, true, true, 3.0f, 2.0f, 3, 4, 2 },    { 16, true, true, 3.0f, 2.0f, 3, 4, 3 },
        { 8, true, false, 3.0f, 2.0f, 3, 5, 4 },    { 8, true, false, 3.0f, 2.0f, 3, 6, 5 },
    };

    for (size_t k = 0; k < std::size (blocks); ++k)
    {
        const auto& expected = blocks[k];
        SCOPED_TRACE ("block " + std::to_string (k));

        // The flag stays true in the later rows, so the check on targetInlet makes the connection
        // once, before block 3.
        if (expected.lateFeedsPortZero && late->getOutlets()[0]->targetInlet == nullptr)
            SimpleObjectController::connectPorts (late->getOutlets()[0], box->getChildren()[1], 0);

        // Set on the inlet of the inner outlet~ for port 1, from outside the container and before
        // the pull, so the pass of this same block has to notice it.
        box->getChildren()[3]->getInlets()[0]->setInactive (expected.portOneInactive);
        sink.prerender (expected.length);
        sink.resetProcessed();

        ASSERT_EQ (sink.blocks[0].size(), (size_t) expected.length);
        EXPECT_EQ (sink.blocks[0][0], expected.portZero);
        EXPECT_EQ (sink.blocks[0][(size_t) expected.length - 1], expected.portZero);
        EXPECT_EQ (sink.blocks[1][0], expected.portOne);
        // The source alternates 2 and -2, so a second sample of -2 shows that an inactive port
        // keeps its whole block and not just the first value.
        EXPECT_EQ (sink.blocks[1][1], -expected.portOne);
        EXPECT_EQ (a->renderCount, expected.rendersOfA);
        EXPECT_EQ (b->renderCount, expected.rendersOfB);
        EXPECT_EQ (late->renderCount, expected.rendersOfLate);

        // A mark left on any child would make the next pass skip it or take it for a loop, so the
        // outer reset has to reach the whole sub-patch.
        for (auto* child : box->getChildren())
            EXPECT_FALSE (child->isProcessed() || child->isVisiting());
    }

    // Replayed blocks allocate nothing.
    EXPECT_NO_ALLOCATION ({
        sink.prerender (8);
        sink.resetProcessed();
    });
    // One more than the 6 of the last row: the guarded block did render and was not merely
    // skipped.
    EXPECT_EQ (b->renderCount, 7);
}

TEST (Container, SignalInletGivesSilenceAfterItsSourceIsGone)
{
    auto c = load ({ "{ name=\"container\",", "+ name=\"inlet~\",", "+ name=\"outlet~\",", "> 0 0 1 0", "}" });
    auto* box = containerAt (*c, 0);
    // Made on the heap so that it can be destroyed in mid-test while the container and the sink
    // stay connected.
    auto* source = new test::SignalSource();
    source->samples = { 1.0f };
    SimpleObjectController::connectPorts (source->getOutlets()[0], box, 0);
    test::SignalSink sink (1);
    SimpleObjectController::connectPorts (box->getOutlets()[0], &sink, 0);

    sink.prerender (8);
    sink.resetProcessed();
    EXPECT_EQ (sink.blocks[0][7], 1.0f);

    delete source; // disconnects the outer inlet
    sink.prerender (8);
    sink.resetProcessed();
    // The earlier block of ones must not linger: a lost source gives zeros, unlike an inactive
    // inlet inside, which keeps its last block.
    EXPECT_EQ (sink.blocks[0][7], 0.0f);
}

// Removing a port's inner object renumbers the ports after it: each remaining
// "inlet~" and "outlet~" still carries its own port's block.
TEST (Container, SignalPortsKeepTheirBlocksAfterAnEarlierPortIsRemoved)
{
    auto c = load ({ "{ name=\"container\",", "+ name=\"inlet~\",", "+ name=\"outlet~\",", "+ name=\"inlet~\",",
                     "+ name=\"outlet~\",", "> 0 0 1 0", "> 2 0 3 0", "}" });
    auto* box = containerAt (*c, 0);
    ASSERT_NE (box, nullptr);
    // The slots become null without moving the others, so children 2 and 3 and the wire between
    // them remain. The later port of each kind is the one that survives, now under index 0.
    box->removeChild (box->getChildren()[1]); // outlet~ 0: outlet~ 1 becomes port 0
    box->removeChild (box->getChildren()[0]); // inlet~ 0: inlet~ 1 becomes port 0
    ASSERT_EQ (box->getNumInlets(), 1);
    ASSERT_EQ (box->getNumOutlets(), 1);

    test::SignalSource source;
    source.samples = { 0.25f, -0.75f };
    SimpleObjectController::connectPorts (source.getOutlets()[0], box, 0);
    test::SignalSink sink (1);
    SimpleObjectController::connectPorts (box->getOutlets()[0], &sink, 0);

    sink.prerender (8);
    sink.resetProcessed();
    // Two different values show that the source's own block came through, not silence or a block
    // left from the removed ports.
    EXPECT_EQ (sink.blocks[0][0], 0.25f);
    EXPECT_EQ (sink.blocks[0][7], -0.75f);
}

TEST (Container, TemplateSourceFillsItsCopies)
{
    // Slot 0 names a template that is not read until slot 1, so it can only be filled later in the
    // load; slot 2 comes after the template.
    std::vector<std::string> lines { "+ arg1=\"voice\", name=\"container\"," }; // a copy before its source
    lines.push_back ("{ identifier=\"voice\", name=\"container\",");
    lines.insert (lines.end(), passThrough.begin() + 1, passThrough.end());
    lines.push_back ("+ identifier=\"voice\", name=\"container\",");

    auto c = load (lines);
    for (size_t k : { 0u, 2u })
    {
        SCOPED_TRACE (k);
        auto* copy = containerAt (*c, k);
        ASSERT_NE (copy, nullptr);
        EXPECT_EQ (copy->getAttribute ("identifier"), "voice");
        // The name given as arg1 has moved to identifier and arg1 is left empty, so both ways of
        // writing a copy end up alike.
        EXPECT_EQ (copy->getAttribute ("arg1"), "");
        ASSERT_EQ (copy->getChildren().size(), 2u);
        Probe out (*copy, 0);
        copy->bang (0);
        EXPECT_EQ (out.got().size(), 1u);
    }

    // made outside a load, a copy is filled at once and then saves as one line with its counts
    c->parseCommand (nullptr, "+ identifier=\"voice\", name=\"container\",", false);
    auto* late = containerAt (*c, 3);
    EXPECT_EQ (late->getChildren().size(), 2u);
    const auto saved = late->getSaveString();
    // The children are left out of the saved text, as the template can supply them again; the port
    // counts stay in it so that ports can be made before the copy is filled.
    EXPECT_EQ (saved.find ('\n'), std::string::npos);
    EXPECT_NE (saved.find ("inlets=\"1\""), std::string::npos);
    EXPECT_NE (saved.find ("template=\"1\""), std::string::npos);
}

TEST (Container, AConnectionMadeBeforeACopyIsFilledReachesTheInletItNamed)
{
    // The copy's ports exist from its line on, unnumbered until the inner inlets fill
    // them; the float is wired to port 1 in between, and only port 1 passes messages out.
    auto c = load ({ "+ arg1=\"voice\", inlets=\"2\", name=\"container\", outlets=\"1\", template=\"1\",",
                     "+ name=\"float\",",
                     "> 1 0 0 1",
                     "{ identifier=\"voice\", name=\"container\",",
                     "+ name=\"inlet\",",
                     "+ name=\"inlet\",",
                     "+ name=\"outlet\",",
                     "> 1 0 2 0",
                     "}" });
    // Slot 0 is the copy and slot 1 the float. Inside, only the second inlet is wired to the
    // outlet, so a connection that slipped to port 0 would deliver nothing.
    auto* copy = containerAt (*c, 0);
    ASSERT_NE (copy, nullptr);
    ASSERT_EQ (copy->getChildren().size(), 3u);
    Probe out (*copy, 0);

    auto* sender = c->getObjects().at (1);
    const float v = 0.5f;
    // Inlet 1 stores the number without sending it and the bang then sends it, so exactly one
    // message is expected.
    sender->floatvalue (1, &v);
    sender->bang (0);

    ASSERT_EQ (out.got().size(), 1u);
    EXPECT_EQ (out.got()[0].number, 0.5f);
}

TEST (Container, ACopyMadeAfterTheLoadFollowsItsTemplatesChanges)
{
    // The load reads the template's lines once for all its copies; a later copy reads them afresh.
    std::vector<std::string> lines { "{ identifier=\"voice\", name=\"container\"," };
    lines.insert (lines.end(), passThrough.begin() + 1, passThrough.end());
    lines.push_back ("+ identifier=\"voice\", name=\"container\",");
    lines.push_back ("+ identifier=\"voice\", name=\"container\",");

    auto c = load (lines);
    // Changes the live child of the template in slot 0, not its text lines. Slots 1 and 2 were
    // filled during the load and keep an empty marker, while slot 3, made afterwards, must pick up
    // the 7.
    containerAt (*c, 0)->getChildren()[0]->setAttribute ("marker", "7");
    c->parseCommand (nullptr, "+ identifier=\"voice\", name=\"container\",", false);

    for (const auto& [k, marker] : std::vector<std::pair<size_t, std::string>> { { 1, "" }, { 2, "" }, { 3, "7" } })
    {
        SCOPED_TRACE (k);
        auto* copy = containerAt (*c, k);
        ASSERT_NE (copy, nullptr);
        ASSERT_EQ (copy->getChildren().size(), 2u);
        EXPECT_EQ (copy->getChildren()[0]->getAttribute ("marker"), marker);
    }
}

TEST (Container, TemplateCopyLineMakesPortsAtCreation)
{
    // No template is called none, so the ports can only come from the counts on the line. The
    // second line, with template 2 and a negative inlet count, gets no outlets although it asks
    // for two.
    auto c = load ({ "+ identifier=\"none\", inlets=\"2\", name=\"container\", outlets=\"3\", template=\"1\",",
                     "+ identifier=\"none\", inlets=\"-4\", name=\"container\", outlets=\"2\", template=\"2\"," });
    auto* premade = containerAt (*c, 0);
    EXPECT_EQ (premade->getNumInlets(), 2);
    EXPECT_EQ (premade->getNumOutlets(), 3);
    EXPECT_EQ (premade->getOutlets()[2]->description, "data");
    premade->bang (1); // no inner objects yet
    EXPECT_EQ (containerAt (*c, 1)->getNumOutlets(), 0);
}

TEST (Container, NestedSaveStringRoundTrips)
{
    // The lone + is an empty slot that still takes index 1, so the inner container is object 2 and
    // the last outlet object 3, as the connection lines count them.
    const std::vector<std::string> lines {
        "{ name=\"container\", x=\"1\",",
        "+ name=\"inlet\",",
        "+",
        "{ name=\"container\",",
        "+ name=\"inlet\",",
        "+ name=\"outlet\",",
        "> 0 0 1 0",
        "}",
        "+ name=\"outlet\",",
        "> 0 0 2 0",
        "> 2 0 3 0",
        "}",
    };

    auto c = load (lines);
    const auto saved = c->getObjects()[0]->getSaveString();
    auto again = load (split (saved, "\n"));
    // The second save is compared with the first, not with the lines above: what is required is
    // that saved text loads and saves unchanged.
    EXPECT_EQ (again->getObjects()[0]->getSaveString(), saved);

    auto* box = containerAt (*again, 0);
    Probe out (*box, 0);
    box->bang (0);
    EXPECT_EQ (out.got().size(), 1u);
    EXPECT_NE (saved.find ("\n+\n"), std::string::npos); // the empty slot
}

TEST (Container, ContainerInsideATemplateIsCopiedAsAContainer)
{
    auto c = load ({
        "{ identifier=\"outer\", name=\"container\",",
        "+ name=\"inlet\",",
        "{ name=\"container\",",
        "+ name=\"inlet\",",
        "+ name=\"outlet\",",
        "> 0 0 1 0",
        "}",
        "+ name=\"outlet\",",
        "> 0 0 1 0",
        "> 1 0 2 0",
        "}",
        "+ identifier=\"outer\", name=\"container\",",
    });

    auto* copy = containerAt (*c, 1);
    // Three children, not five: the inner container's two objects must stay inside it. The bang
    // below gets out only if the connections of both levels were copied too.
    ASSERT_EQ (copy->getChildren().size(), 3u);
    auto* inner = dynamic_cast<SimpleContainer*> (copy->getChildren()[1]);
    ASSERT_NE (inner, nullptr);
    EXPECT_EQ (inner->getChildren().size(), 2u);
    Probe out (*copy, 0);
    copy->bang (0);
    EXPECT_EQ (out.got().size(), 1u);
}

TEST (ContainerPorts, TemplateAndMouseMoved)
{
    auto p = test::patchWithObject ("mouseMoved");
    ASSERT_TRUE (p.ok());
    // What enters inlet 2 leaves by outlet 2; outlet 0 stays at a count of 0.
    p->sendFloat (2, 4.0f);
    p->sendFloat (5, 1.0f); // no such outlet: ignored
    EXPECT_EQ (p->lastFloat (2), 4.0f);
    EXPECT_EQ (p->count (0), 0);

    auto t = test::patchWithObject ("template");
    ASSERT_TRUE (t.ok());
    t->setSignal (0, { 0.25f, 0.0f });
    t->render (32);
    t->render (32);
    EXPECT_EQ (t->count (0), 0); // its outlet is a signal: the number goes to whatever pulls it
}

namespace
{
/** depth containers, one inside the other, around the lines of inner. */
std::vector<std::string> nested (int depth, const std::vector<std::string>& inner, const std::string& identifier = {})
{
    std::vector<std::string> lines;

    for (int k = 0; k < depth; ++k)
        lines.push_back (k == 0 && ! identifier.empty() ? "{ identifier=\"" + identifier + "\", name=\"container\","
                                                        : "{ name=\"container\",");

    lines.insert (lines.end(), inner.begin(), inner.end());
    lines.insert (lines.end(), (size_t) depth, "}");
    return lines;
}

/** The most containers any object of the list sits in, counting from the list. */
int deepest (const std::vector<SimpleObject*>& list, int around = 0)
{
    int most = 0;

    for (auto* o : list)
        if (o != nullptr)
            most = std::max ({ most, around, o->getChildren().empty() ? around : deepest (o->getChildren(), around + 1) });

    return most;
}
} // namespace

TEST (Container, NestingPastTheBoundStopsTheLoadWithOneLine)
{
    const auto bound = SimpleObjectController::maxNestingDepth;
    const std::vector<std::string> leaf { "+ name=\"testprobe\"," };

    // Two templates whose copies nest: a copy of "outer" holds 60 containers and a copy
    // of "inner", which holds 60 more around the leaf.
    const auto throughCopies = [&]
    {
        // The leaf of a full copy would sit in 60 + 60 = 120 containers although no run of opening
        // lines is deeper than 60, so the depth has to be counted while copies are filled as well
        // as while lines are read.
        auto lines = nested (60, { "+ arg1=\"inner\", name=\"container\"," }, "outer");
        const auto inner = nested (60, leaf, "inner");
        lines.insert (lines.end(), inner.begin(), inner.end());
        lines.push_back ("+ arg1=\"outer\", name=\"container\",");
        return lines;
    };

    struct Case { const char* name; std::vector<std::string> lines; bool fails; };
    const std::vector<Case> cases {
        { "an object in as many containers as the bound", nested (bound, leaf), false },
        { "an object in one container more", nested (bound + 1, leaf), true },
        { "containers far deeper", nested (5000, leaf), true },
        { "copies of templates that nest past it", throughCopies(), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Has to exist before the load, since the load itself prints the line that is counted
        // below.
        test::CaptureStdout capture;
        auto controller = load (c.lines);

        EXPECT_EQ (controller->lastLoadFailed(), c.fails);

        if (c.fails)
        {
            // A stopped load may leave objects behind, but none of them deeper than the bound.
            EXPECT_LE (deepest (controller->getObjects()), bound);
        }
        else
        {
            EXPECT_EQ (deepest (controller->getObjects()), bound); // the leaf is there
        }

        const std::string line = "patch load: objects nested in more than " + std::to_string (bound) + " containers; load stopped there";
        const auto text = capture.text();
        size_t times = 0;

        // Counts each occurrence, since a load that stops must report it once and not again for
        // every line or copy still to come.
        for (auto at = text.find (line); at != std::string::npos; at = text.find (line, at + 1))
            ++times;

        EXPECT_EQ (times, c.fails ? 1u : 0u) << text.substr (0, 2000);
    }
}

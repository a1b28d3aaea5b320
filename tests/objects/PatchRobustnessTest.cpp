// Patches of a few lines that used to overflow the stack, fill without end or
// abort on allocation: each must load and run, log one line, and leave the rest
// of the patch working.

#include "PatchHarness.h"
#include "engine/KestroData.h"
#include "engine/SimpleObjectController.h"
#include "objects/signal/delay.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Overlapping matches count, as the search moves on by one character: "aa" occurs twice in "aaa".
// An empty part would match at each position and give the length plus one.
size_t occurrences (const std::string& text, const std::string& part)
{
    size_t n = 0;

    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;

    return n;
}

void sendFloat (SimpleObjectController& c, size_t object, float v)
{
    // A wrong index throws and fails the test. The pointer is to a local, so it is valid only
    // during the call.
    c.getObjects().at (object)->floatvalue (0, &v);
}

/** A print labelled "after" that the case's last line adds, to show the rest of the patch still runs. */
const std::string afterPrint = "+ arg1=\"after\", name=\"print\",";

struct Case
{
    const char* name;
    std::vector<std::string> lines;          // the print "after" is appended at the end
    // Empty when loading alone must produce the message.
    std::function<void (SimpleObjectController&)> trigger;
    const char* logged;                      // must appear exactly once
};

// gtest finds this by the argument's type, so it has to stay in the same namespace as Case.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }

class BrokenPatches : public ::testing::TestWithParam<Case> {};

TEST_P (BrokenPatches, LogOneLineAndKeepRunning)
{
    const auto& c = GetParam();
    auto lines = c.lines;
    lines.push_back (afterPrint);

    // Capture starts before the load, because some cases log their line while loading.
    test::CaptureStdout capture;
    auto controller = test::loadPatch (lines);

    if (c.trigger)
        c.trigger (*controller);

    // The appended print is the last top-level object, so a 5 sent to it shows that objects made
    // after the broken ones still work.
    sendFloat (*controller, controller->getObjects().size() - 1, 5.0f);
    const auto text = capture.text();
    EXPECT_EQ (occurrences (text, c.logged), 1u) << text;
    EXPECT_EQ (occurrences (text, "after: 5.000000"), 1u) << text;

    // The same trigger again is stopped again; nothing is left half done.
    if (c.trigger)
    {
        c.trigger (*controller);
        // The capture keeps its earlier text, so the second trigger brings the total to two.
        EXPECT_EQ (occurrences (capture.text(), c.logged), 2u);
    }
}

// Fragments of the logged lines, shared by the cases below; the rest of each line is not checked.
const char* const depthLine = "nested more than 1000 deep";
const char* const cycleLine = "a copy inside its own template";

// Objects are numbered from 0 in the order of their "+" or "{" lines, and "> 1 0 2 1" would join
// outlet 0 of object 1 to inlet 1 of object 2. The "& v 0" line makes no object, so there
// getvariable is 0 and setvariable is 1. Lines between braces belong to the container that the
// brace opens.
INSTANTIATE_TEST_SUITE_P (Table, BrokenPatches, ::testing::Values (
    Case { "float split join loop",
           { "+ name=\"float\",", "+ name=\"split\",", "+ name=\"join\",", "> 0 0 1 0", "> 1 0 2 0", "> 2 0 0 0" },
           [] (SimpleObjectController& c) { c.getObjects()[0]->bang (0); }, depthLine },
    // Both outlets loop back: every level doubles the work unless the whole chain stops.
    Case { "split feeding both inlets of its join",
           { "+ name=\"float\",", "+ name=\"split\",", "+ name=\"join\",", "> 0 0 1 0", "> 1 0 2 0", "> 1 1 2 1",
             "> 2 0 0 0" },
           [] (SimpleObjectController& c) { c.getObjects()[0]->bang (0); }, depthLine },
    Case { "setvariable and getvariable on one name",
           { "& v 0", "+ arg1=\"v\", name=\"getvariable\",", "+ arg1=\"v\", name=\"setvariable\",", "> 0 0 1 0" },
           [] (SimpleObjectController& c) { c.getObjects()[1]->stringvalue (0, "x"); }, depthLine },
    Case { "send into its own receive",
           { "+ arg1=\"fx\", name=\"send\",", "+ arg1=\"fx\", name=\"receive\",", "> 1 0 0 0" },
           [] (SimpleObjectController& c) { sendFloat (c, 0, 1.0f); }, depthLine },
    Case { "template copy inside its own source",
           { "{ identifier=\"a\", name=\"container\",", "+ identifier=\"a\", name=\"container\", template=\"1\",", "}",
             "+ arg1=\"a\", name=\"container\"," },
           nullptr, cycleLine },
    Case { "template copies inside each other's sources",
           { "{ identifier=\"a\", name=\"container\",", "+ identifier=\"b\", name=\"container\", template=\"1\",", "}",
             "{ identifier=\"b\", name=\"container\",", "+ identifier=\"a\", name=\"container\", template=\"1\",", "}" },
           nullptr, cycleLine },
    Case { "split with a billion outlets", { "+ arg1=\"1e9\", name=\"split\"," }, nullptr, "split: 1e9 ports asked for, made 4096" },
    Case { "join with a billion inlets", { "+ arg1=\"1e9\", name=\"join\"," }, nullptr, "join: 1e9 ports asked for, made 4096" },
    Case { "drawline with a billion lines", { "+ name=\"drawline\", number-lines=\"1e9\"," }, nullptr,
           "drawline: 1e9 lines asked for, made 4096" }),
    test::PrintedName());

//==============================================================================
TEST (PortCounts, BoundedAt4096)
{
    // The flag chooses which side is counted, outlets or inlets; logged is how often "asked for"
    // must appear.
    struct PortCase { std::string line; bool outlets; int count; size_t logged; };

    // The bound itself passes silently and one more is cut and logged. Fractions are cut off, so
    // 3.9 gives 3, and -3 is raised to 1 without a message. The values inf and 1e30 do not fit an
    // int, and converting them unchecked is undefined in C++, so the bound has to come first.
    for (const auto& c : { PortCase { "+ arg1=\"4096\", name=\"split\",", true, 4096, 0 },
                           PortCase { "+ arg1=\"4097\", name=\"split\",", true, 4096, 1 },
                           PortCase { "+ arg1=\"inf\", name=\"split\",", true, 4096, 1 },
                           PortCase { "+ arg1=\"3.9\", name=\"join\",", false, 3, 0 },
                           PortCase { "+ arg1=\"1e30\", name=\"join\",", false, 4096, 1 },
                           PortCase { "+ name=\"drawline\", number-lines=\"5000\",", false, 4096, 1 },
                           PortCase { "+ name=\"drawline\", number-lines=\"-3\",", false, 1, 0 } })
    {
        SCOPED_TRACE (c.line);
        test::CaptureStdout capture;
        auto controller = test::loadPatch ({ c.line });
        ASSERT_NE (controller->getObjects().at (0), nullptr);
        const auto* o = controller->getObjects()[0];
        EXPECT_EQ (c.outlets ? o->getNumOutlets() : o->getNumInlets(), c.count);
        EXPECT_EQ (occurrences (capture.text(), "asked for"), c.logged) << capture.text();
    }
}

//==============================================================================
TEST (TemplateCycles, CopyMadeAfterTheLoadIsLeftEmptyToo)
{
    test::CaptureStdout capture;
    // The container holds a copy of itself and an inlet. The copy stays as an empty object and the
    // inlet after it is still made, hence two children.
    auto c = test::loadPatch ({ "{ identifier=\"a\", name=\"container\",", "+ identifier=\"a\", name=\"container\", template=\"1\",",
                                "+ arg1=\"in\", name=\"inlet\",", "}" });
    auto* source = c->getObjects().at (0);
    ASSERT_NE (source, nullptr);
    ASSERT_EQ (source->getChildren().size(), 2u);
    EXPECT_TRUE (source->getChildren()[0]->getChildren().empty());
    EXPECT_EQ (occurrences (capture.text(), cycleLine), 1u) << capture.text();

    // A copy made outside the load is filled once: its own inner copy stays empty.
    c->parseCommand (nullptr, "+ arg1=\"a\", name=\"container\",", true);
    auto* copy = c->getObjects().back();
    ASSERT_EQ (copy->getChildren().size(), 2u);
    EXPECT_TRUE (copy->getChildren()[0]->getChildren().empty());
    // The inlet inside the new copy shows as the copy's own inlet, so the part that is not cyclic
    // was filled in.
    EXPECT_EQ (copy->getNumInlets(), 1);
    EXPECT_EQ (occurrences (capture.text(), cycleLine), 2u) << capture.text();
}

// Nesting alone is no cycle: "outer" holds a copy of "v" and is then copied itself. Both the
// template's inner copy and the one inside the outer copy must have their inlet, with nothing
// logged.
TEST (TemplateCycles, OrdinaryCopiesAreStillFilled)
{
    test::CaptureStdout capture;
    auto c = test::loadPatch ({ "{ identifier=\"v\", name=\"container\",", "+ arg1=\"in\", name=\"inlet\",", "}",
                                "{ identifier=\"outer\", name=\"container\",", "+ arg1=\"v\", name=\"container\",", "}",
                                "+ arg1=\"outer\", name=\"container\"," });
    // Objects 0 and 1 are the two templates, so the copy is number 2.
    auto* outerCopy = c->getObjects().at (2);
    ASSERT_EQ (outerCopy->getChildren().size(), 1u);
    EXPECT_EQ (outerCopy->getChildren()[0]->getChildren().size(), 1u);
    EXPECT_EQ (c->getObjects().at (1)->getChildren().at (0)->getNumInlets(), 1);
    EXPECT_EQ (occurrences (capture.text(), cycleLine), 0u) << capture.text();
}

//==============================================================================
TEST (AllocationBounds, DelayLinesAndArraysFromPatchTextStayWithinOneBound)
{
    // A size of -1 means that no record may exist at all; a null logged means that no "too large"
    // message may appear.
    struct BoundCase { std::string line; int64_t size; const char* logged; };
    const auto most = std::to_string (KestroData::maxSize);
    // Must outlive the loop, since a case below keeps a pointer into its text.
    const auto tooLong = "delwrite~ \"d1\": length 500000000 is too large (at most " + most + "), using " + most;

    // The three kinds of line treat too large a size differently: delwrite~ shortens it to the
    // maximum, array keeps a record of size 0, and the "x" line makes no record. The maximum
    // itself is accepted silently, and delwrite~ without a length gets 44100.
    for (const auto& c : { BoundCase { "+ arg1=\"d1\", arg2=\"5e8\", name=\"delwrite~\",", KestroData::maxSize, tooLong.c_str() },
                           BoundCase { "+ arg1=\"d1\", arg2=\"1e12\", name=\"delwrite~\",", KestroData::maxSize, "is too large (at most" },
                           BoundCase { "+ arg1=\"d1\", arg2=\"" + most + "\", name=\"delwrite~\",", KestroData::maxSize, nullptr },
                           BoundCase { "+ arg1=\"d1\", name=\"delwrite~\",", 44100, nullptr },
                           BoundCase { "+ arg1=\"d1\", arg2=\"5e8\", name=\"array\",", 0, "array \"d1\": size 500000000 is too large" },
                           BoundCase { "x d1 0 5e8", -1, "data size too large: 500000000" } })
    {
        SCOPED_TRACE (c.line);
        test::CaptureStdout capture;
        auto controller = test::loadPatch ({ c.line });
        const auto text = capture.text();
        auto* record = controller->findNamedData ("d1");

        if (c.size < 0)
        {
            EXPECT_EQ (record, nullptr);
        }
        else
        {
            ASSERT_NE (record, nullptr);
            EXPECT_EQ (record->size, c.size);
        }

        // Only delwrite~ cases reach the check; an empty object list or another type gives null.
        // The object's own length has to match the record it writes into.
        if (auto* writer = controller->getObjects().empty() ? nullptr : dynamic_cast<DelayWrite*> (controller->getObjects()[0]))
        {
            EXPECT_EQ (writer->getLength(), c.size);
        }

        // Without an expected message the search is for the general words "too large", which must
        // then not occur.
        EXPECT_EQ (occurrences (text, c.logged != nullptr ? c.logged : "too large"), c.logged != nullptr ? 1u : 0u) << text;
    }
}

//==============================================================================
/** Templates L0 .. Ldepth-1, each holding two copies of the next; Ldepth holds one
    "print"; one copy of L0 at the top. Outermost template first, or innermost. */
std::vector<std::string> fanOut (int depth, bool innermostFirst)
{
    // Kept as one list per template, so that reversing the order moves whole templates and leaves
    // the lines inside each as they are.
    std::vector<std::vector<std::string>> templates;

    // Runs up to and including depth, so depth 1 gives L0 with two copies of L1, L1 with the
    // print, and the final copy of L0: 8 lines.
    for (int k = 0; k <= depth; ++k)
    {
        const auto id = "L" + std::to_string (k), next = "L" + std::to_string (k + 1);

        if (k < depth)
            templates.push_back ({ "{ identifier=\"" + id + "\", name=\"container\",", "+ arg1=\"" + next + "\", name=\"container\",",
                                   "+ arg1=\"" + next + "\", name=\"container\",", "}" });
        else
            templates.push_back ({ "{ identifier=\"" + id + "\", name=\"container\",", "+ arg1=\"leaf\", name=\"print\",", "}" });
    }

    // Innermost first, each name is defined before it is used; outermost first, copies name
    // templates that come later in the text.
    if (innermostFirst)
        std::reverse (templates.begin(), templates.end());

    std::vector<std::string> lines;

    for (const auto& t : templates)
        lines.insert (lines.end(), t.begin(), t.end());

    // Comes last in either order, so the test finds the top copy at the back of the object list.
    lines.push_back ("+ arg1=\"L0\", name=\"container\",");
    return lines;
}

/** The objects named name inside object, at any depth. */
size_t countInside (const SimpleObject* object, const std::string& name)
{
    // The object itself is not counted. A child that matches is still searched, since containers
    // sit inside containers.
    size_t n = 0;

    for (const auto* child : object->getChildren())
        if (child != nullptr)
            n += (child->getTypeName() == name ? 1 : 0) + countInside (child, name);

    return n;
}

// Counts every object at every level, templates included, leaving out null entries.
size_t countAll (const std::vector<SimpleObject*>& list)
{
    size_t n = 0;

    for (const auto* object : list)
        if (object != nullptr)
            n += 1 + countAll (object->getChildren());

    return n;
}

struct FanOutCase
{
    int depth;
    bool innermostFirst;
};

void PrintTo (const FanOutCase& c, std::ostream* os) { *os << "depth " << c.depth << (c.innermostFirst ? " innermost first" : " outermost first"); }

class TemplateFanOut : public ::testing::TestWithParam<FanOutCase> {};

TEST_P (TemplateFanOut, EitherOrderBuildsTheSameGraphOrStopsAtTheBudget)
{
    const auto& c = GetParam();
    test::CaptureStdout capture;
    auto controller = test::loadPatch (fanOut (c.depth, c.innermostFirst));
    const auto text = capture.text();
    const auto* top = controller->getObjects().back();
    ASSERT_NE (top, nullptr);

    // Each level doubles the copies: 2^depth prints in the top copy, 2^(depth+1) - 2
    // containers. A copy of Lk holds 3 * 2^(depth-k) - 1 objects, and so does the
    // template Lk itself: its copies are filled too.
    const size_t prints = size_t (1) << c.depth;
    // The first part sums the templates L0 to Ldepth, the last bracket is the top copy. Depth 1
    // has 2 prints: 3 * 3 - 2 = 7 for the templates, plus 5, gives 12. Depth 4 gives 135, depth 12
    // gives 36847, and depth 20 gives 9437159 from only 84 lines of text.
    const size_t wanted = 3 * (2 * prints - 1) - (size_t) (c.depth + 1) + (3 * prints - 1);
    const char* const stopped = "patch load: more than 50000 objects (template copies included); load stopped there";

    if (wanted <= SimpleObjectController::maxObjectsPerLoad)
    {
        EXPECT_EQ (countInside (top, "print"), prints);
        // The containers inside the top copy are 2 + 4 + ... + 2^depth; the top copy itself is not
        // among them.
        EXPECT_EQ (countInside (top, "container"), 2 * prints - 2);
        EXPECT_EQ (occurrences (text, stopped), 0u) << text;
        EXPECT_FALSE (controller->lastLoadFailed());
    }
    else
    {
        // A load that is stopped says so once, however many copies were still to be made. The text
        // is cut to keep a failure readable.
        EXPECT_EQ (occurrences (text, stopped), 1u) << text.substr (0, 2000);
        EXPECT_TRUE (controller->lastLoadFailed());
    }

    // Holds in both branches: the limit is never passed, not even by the copy being filled when
    // the load stops.
    EXPECT_LE (countAll (controller->getObjects()), SimpleObjectController::maxObjectsPerLoad);
}

// Each depth runs in both orders, because templates defined late are filled by another route
// through the load than those already known. Depth 12 fits under the 50000 named in the message;
// depth 20 does not.
INSTANTIATE_TEST_SUITE_P (Table, TemplateFanOut, ::testing::Values (
    FanOutCase { 1, false }, FanOutCase { 1, true }, FanOutCase { 4, false }, FanOutCase { 4, true },
    FanOutCase { 12, false }, FanOutCase { 12, true }, FanOutCase { 20, false }, FanOutCase { 20, true }),
    test::PrintedName());
} // namespace

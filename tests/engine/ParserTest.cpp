// The patch parser through the controller: lines, connections, headers, parameter slots
// and named data.

#include "ControllerTestSupport.h"

using namespace controller_test;

namespace
{
/** An unused parameter slot i: as good as new, bound to nothing. */
void checkUnusedSlot (const KFParameter& p, size_t i)
{
    // A failed ASSERT leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. The slot's own index is not checked here; i serves
    // only for the expected name.
    ASSERT_EQ (p.getName(), "untitled" + std::to_string (i));
    ASSERT_EQ (p.getValue(), 0.0f);
    ASSERT_EQ (p.getDefaultValue(), 0.0f);
    ASSERT_EQ (p.getMinimum(), 0.0f);
    ASSERT_EQ (p.getMaximum(), 1.0f);
    ASSERT_EQ (p.getType(), KFParameterType_Float);
    ASSERT_TRUE (p.getLabel().empty());
    ASSERT_TRUE (p.getParents().empty());
    ASSERT_EQ (p.getMidiController(), -1);
}
} // namespace

TEST (Parser, EmptyPlacesKeepPositions)
{
    // The bare "+" creates no object but takes position 0, so the relays are objects 1 and 2 and
    // the connection line has to name them that way.
    auto c = load ({ "+", "+ name=\"relay\",", "+ name=\"relay\",", "> 1 0 2 0" });
    ASSERT_EQ (c->getObjects().size(), 3u);
    EXPECT_EQ (c->getObjects()[0], nullptr);
    // Sending 7 into the first relay shows that the connection joined the intended pair. The
    // temporary array lives until the end of the statement, long enough for the call.
    at<test::Relay> (*c, 1)->floatvalue (0, std::array<float, 1> { 7.0f }.data());
    EXPECT_EQ (at<test::Relay> (*c, 2)->values, (std::vector<float> { 7.0f }));
    EXPECT_EQ (c->getObjects()[2]->getIndex(), 2);
}

TEST (Parser, ConnectionNumbersReadWordByWord)
{
    // Each word is one number, cut at the blanks around it and truncated toward zero.
    struct Case { const char* line; bool connects; };

    // The fractional row reads as 0 0 1 0: -0.9 truncates to 0 and so is not refused as a negative
    // outlet, and 1.99 stays object 1 where rounding would ask for a missing object 2.
    const Case cases[] = {
        { "> 0 0 1 0", true },
        { "  >\t0 0\v1\f0\r", true },
        { "> 0.9 -0.9 1.99 0.5", true },
        { "> 0 0 1 0 trailing words", true },
        { "> 0x0 0 0x1 0", true },
        { "> 0 0 1 5", false },     // no such inlet
        { "> 0 0 1 5abc", false },  // a word's leading number counts, the rest of it does not
        { "> 0 0 10 0", false },
        { ">0 0 1 0", false },      // the first word is ">0": one word short
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        std::unique_ptr<SimpleObjectController> controller;
        {
            // Refused lines print a message; the capture keeps those out of the test log and ends
            // with this block, before the expectations run.
            test::CaptureStdout quiet;
            controller = load ({ "+ name=\"relay\",", "+ name=\"relay\",", c.line });
        }

        at<test::Relay> (*controller, 0)->floatvalue (0, std::array<float, 1> { 3.0f }.data());
        // The connection is judged by its effect: one value arrives at the second relay if the
        // line was accepted, none if it was refused.
        EXPECT_EQ (at<test::Relay> (*controller, 1)->values.size(), c.connects ? 1u : 0u);
    }
}

TEST (Parser, LineKindsAndTheirMessages)
{
    // An empty logged text means that the load must print nothing at all. The objects field counts
    // objects really built, not positions taken.
    struct Case { std::vector<std::string> lines; const char* logged; size_t objects; };

    // The counts in the "too few arguments" messages include the command word, so "> 0 0" has 3.
    // "+name" without a blank is skipped silently, while "+   " is an empty place. In the "hungry"
    // row both relays are built, which shows that a line failing for lack of memory does not end
    // the load.
    const std::vector<Case> cases {
        { { "+ name=\"nosuch\"," }, "could not create object: nosuch", 0 },
        { { "+name=\"relay\"," }, "", 0 },
        { { "+   " }, "", 0 },
        { { "  + name=\"relay\"," }, "", 1 },
        { { "\t\v+ name=\"relay\"," }, "", 1 },
        { { "#+ name=\"relay\"," }, "", 0 },
        { { "# a comment" }, "", 0 },
        { { "> 0 0" }, "malformed blueprint command \"> 0 0\" - too few arguments in connection command: 3", 0 },
        { { "+ name=\"relay\",", "> 0 0 5 0" }, "connectObject: invalid object2ID: 5", 1 },
        { { "+ name=\"relay\",", "> -1 0 0 0" }, "connectObject: invalid object1ID: -1", 1 },
        { { "+", "+ name=\"relay\",", "> 0 0 1 0" }, "connectObject: object1 does not exist id: 0", 1 },
        { { "+ name=\"relay\",", "+", "> 0 0 1 0" }, "connectObject: object2 does not exist id: 1", 1 },
        { { "+ name=\"relay\",", "+ name=\"relay\",", "> 0 -1 1 0" },
          "connectObject: object1(relay:0) does not have this many outlets: -1", 2 },
        { { "+ name=\"relay\",", "+ name=\"relay\",", "> 0 0 1 2" },
          "connectObject: object2(relay:1) does not have enough inlets or privded wrong inletid:2", 2 },
        { { "+ name=\"relay\",", "+ name=\"relay\",", "+ name=\"relay\",", "> 0 0 2 0", "> 1 0 2 0" },
          "connectObject: could not connect relay(1):0 to relay(2):0", 3 },
        { { "- p" }, "malformed blueprint command \"- p\" - too few arguments in parameter command: 2", 0 },
        { { "l p 0 0" }, "too few arguments in listener command: 4", 0 },
        { { "& v" }, "too few arguments in variable command: 2", 0 },
        { { "x arr 0" }, "too few arguments in data command: 3", 0 },
        { { "x arr 0 99999999999" }, "data size too large: 99999999999 (at most 1048576)", 0 },
        { { "+ name=\"relay\",", "+ name=\"hungry\",", "+ name=\"relay\"," },
          "malformed blueprint command \"+ name=\"hungry\",\" - not enough memory", 2 },
        { { "! kestro_version=\"abc\",", "- p 0 0 1 0 0 L" }, "unknown kestro_version: abc", 0 },
        { { "" }, "could not split list: empty string?", 0 },
        { { " \t " }, "could not split list: empty string?", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lines.back());
        std::unique_ptr<SimpleObjectController> controller;
        std::string text;
        {
            test::CaptureStdout capture;
            controller = load (c.lines);
            text = capture.text();
        }

        // A message is looked for as a part of the output, so other lines may surround it; silence
        // is compared exactly.
        if (*c.logged != 0)
            EXPECT_NE (text.find (c.logged), std::string::npos) << text;
        else
            EXPECT_EQ (text, "");

        // Empty places are null entries in the object list, so its size would count too much: "+"
        // followed by a relay has two positions but one object.
        size_t made = 0;
        for (auto* o : controller->getObjects())
            made += o != nullptr ? 1 : 0;
        EXPECT_EQ (made, c.objects);
    }
}

// Counts occurrences of part, moving on by one character after each match, so overlapping matches
// count too: "aa" is found twice in "aaa".
size_t countOf (const std::string& text, const std::string& part)
{
    size_t n = 0;

    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;

    return n;
}

TEST (Parser, ALineRepeatedInOneLoadIsPrintedAFewTimesThenCounted)
{
    struct Case
    {
        const char* line;
        int copies;
        const char* logged;   // each line of the log that names the problem
        size_t timesLogged;
        size_t linesLogged;   // in all
        const char* summary;  // nullptr: none
        bool failed;
    };

    const char* const unknown = "could not create object: nosuch";
    const char* const hungry = "malformed blueprint command \"+ name=\"hungry\",\" - not enough memory";

    // Three copies are printed in full. With 10 unknown objects the fourth line is the summary for
    // the other 10 - 3 = 7, and it names the problem again, giving 4 and 4. With 1000 memory
    // failures the summary for the remaining 997 has its own wording, so the problem is named 3
    // times in 4 lines.
    for (const auto& c : { Case { "+ name=\"nosuch\",", 3, unknown, 3, 3, nullptr, false },
                           Case { "+ name=\"nosuch\",", 10, unknown, 4, 4, "nosuch (repeated 7 more times in this load)", false },
                           Case { "+ name=\"hungry\",", 1, hungry, 1, 1, nullptr, true },
                           Case { "+ name=\"hungry\",", 1000, hungry, 3, 4,
                                  "patch load: 997 more lines not built - not enough memory", true } })
    {
        SCOPED_TRACE (std::string (c.line) + " x " + std::to_string (c.copies));
        const std::vector<std::string> lines ((size_t) c.copies, c.line);
        test::CaptureStdout capture;
        auto controller = load (lines);

        // The same load again counts afresh.
        controller->loadPatchLines (lines);
        const auto text = capture.text();

        // Both loads write into one capture, hence the doubled counts. If the repeat counter
        // survived the first load, the second would print fewer lines and the total would fall
        // short.
        EXPECT_EQ (countOf (text, c.logged), 2 * c.timesLogged) << text;
        // Counting line ends also catches additional output that does not contain the expected
        // message.
        EXPECT_EQ (countOf (text, "\n"), 2 * c.linesLogged) << text;

        if (c.summary != nullptr)
        {
            EXPECT_EQ (countOf (text, c.summary), 2u) << text;
        }

        // Running out of memory marks the load as failed; an unknown object name does not, however
        // often it appears.
        EXPECT_EQ (controller->lastLoadFailed(), c.failed);
    }
}

TEST (Parser, BusyConnectionKeepsTheFirst)
{
    // Both connection lines aim at inlet 0 of object 2. The later one is refused and must leave
    // object 0 as the source.
    auto c = load ({ "+ name=\"relay\",", "+ name=\"relay\",", "+ name=\"relay\",", "> 0 0 2 0", "> 1 0 2 0" });
    EXPECT_EQ (c->getObjects()[2]->getInlets()[0]->source, c->getObjects()[0]);
}

TEST (Parser, HeaderProperties)
{
    // Blanks inside a quoted value are dropped, so "two words" becomes "twowords". A property
    // given as empty stays empty, while canvas_ui_width, which the line does not mention, answers
    // with its default of 700.
    auto c = load ({ "! canvas_colour=\"141414\", canvas_image=\"two words\", window_width=\"\", x=\"1\"," });
    EXPECT_EQ (c->getHeaderProperty ("canvas_colour"), "141414");
    EXPECT_EQ (c->getHeaderProperty ("canvas_image"), "twowords");
    EXPECT_EQ (c->getHeaderProperty ("window_width"), "");
    EXPECT_EQ (c->getHeaderProperty ("canvas_ui_width"), "700");
}

TEST (Parser, DeclaredParameterFormats)
{
    struct Case { const char* header; const char* line; float value; const char* label; };

    // Without a version header the label starts right after the fifth argument, and each label
    // word is followed by a blank, giving "Cut Off ". With kestro_version 1 the word in that place
    // is not part of the label, so "Off " remains, or nothing when it was the last word. The final
    // row shows that a line may end before any label.
    for (const auto& c : { Case { "", "- cut 0.2 0 1 0 Cut Off", 0.2f, "Cut Off " },
                           Case { "! kestro_version=\"1\",", "- cut 0.2 0 1 0 Cut Off", 0.2f, "Off " },
                           Case { "! kestro_version=\"1\",", "- cut 0.2 0 1 0 0.5", 0.2f, "" },
                           Case { "", "- op1carrierfreq 1.000000 1.000000 10.000000 1", 1.0f, "" } })
    {
        SCOPED_TRACE (c.line);
        // In rows without a header the first line is an empty string; the parser reports it and
        // goes on to the parameter line.
        auto controller = load ({ c.header, c.line });
        ASSERT_EQ (controller->getDeclaredParameters().size(), 1u);
        auto& p = *controller->getDeclaredParameters()[0];
        EXPECT_EQ (p.getIndex(), 0);
        EXPECT_EQ (p.getLabel(), c.label);
        EXPECT_EQ (p.getValue(), c.value); // a load ends by setting the default
        // The lookup by name must lead to the same object as the list, not to an equal copy.
        EXPECT_EQ (controller->getDeclaredByName().at (p.getName()).get(), &p);
    }
}

TEST (Parser, ParameterSlotsAndOverflow)
{
    std::vector<std::string> lines;
    // One more than the 500 slots: p0 to p499 fill them, and p500 must be refused with a message
    // without displacing p499.
    for (int i = 0; i < 501; ++i)
        lines.push_back ("- p" + std::to_string (i) + " 0 0 1 0");

    test::CaptureStdout capture;
    auto c = load (lines);
    EXPECT_EQ (c->getDeclaredParameters().size(), 500u);
    EXPECT_EQ (c->getParameterSlots()[499]->getName(), "p499");
    EXPECT_NE (capture.text().find ("no parameter slot left"), std::string::npos);

    auto fresh = load ({});
    EXPECT_EQ (fresh->getParameterSlots().size(), 500u);
    EXPECT_EQ (fresh->getParameterSlots()[7]->getName(), "untitled7");
}

TEST (Parser, ReloadGivesEverySlotAFreshStart)
{
    test::CaptureStdout capture;
    auto c = load ({ "- a 0.5 -1 2 1 Alpha", "- b 0.25 0 1 0", "- c 1 0 4 6" });
    ASSERT_EQ (c->getDeclaredParameters().size(), 3u);
    // Holding a shared pointer keeps the old parameter alive through the reload. Otherwise its
    // memory could be reused, and a new parameter at the same address would make the comparison
    // below meaningless.
    const auto firstA = c->getParameterSlots()[0];
    // Only the address is kept, for comparing later; this pointer does not keep the slot alive.
    const auto* unusedBefore = c->getParameterSlots()[10].get();
    // Neither slot was declared by the load, so the next one has to notice changes made by others,
    // here a value in one slot and a label in the other.
    c->getParameterSlots()[10]->setValue (0.75f); // an unused slot changed from outside
    c->getParameterSlots()[11]->setLabel ("changed");

    c->loadPatchLines ({ "- z 0.1 0 1 0" });

    ASSERT_EQ (c->getParameterSlots().size(), 500u);
    ASSERT_EQ (c->getDeclaredParameters().size(), 1u);
    EXPECT_EQ (c->getParameterSlots()[0]->getName(), "z");
    // A slot declared before is not handed out again: what held it may still use it.
    EXPECT_NE (c->getParameterSlots()[0].get(), firstA.get());
    EXPECT_EQ (firstA->getName(), "a");
    // An unused one may be kept, but only as good as new.
    EXPECT_EQ (c->getParameterSlots()[10].get(), unusedBefore);

    // Slot 0 now holds z. The rest must look new, including slots 1 and 2, which held b and c, and
    // slots 10 and 11, which were changed above.
    for (int i = 1; i < 500; ++i)
    {
        const auto& p = *c->getParameterSlots()[(size_t) i];
        SCOPED_TRACE (i);
        ASSERT_EQ (p.getIndex(), i);
        ASSERT_NO_FATAL_FAILURE (checkUnusedSlot (p, (size_t) i));
        ASSERT_EQ (p.getAttachment(), nullptr);
    }
}

TEST (Parser, ReloadsInARowLeaveNoOldSlotBehind)
{
    // Nothing looks at the slots between these loads, so each load checks only those the
    // load before it handed out; every other slot must still be as good as new.
    const auto declare = [] (int from, int to)
    {
        std::vector<std::string> lines;
        for (int i = from; i < to; ++i)
            lines.push_back ("- p" + std::to_string (i) + " 0.5 -1 2 1 Label" + std::to_string (i));
        return lines;
    };

    // Names start at different numbers, but each load fills slots from 0 again. The rows cover a
    // load that shrinks, one that grows, and the two extremes of no slot and all 500.
    const struct
    {
        const char* what;
        std::vector<std::vector<std::string>> loads;
    } cases[] {
        { "fewer each time", { declare (0, 3), declare (10, 11), {}, declare (20, 22) } },
        { "more each time", { declare (0, 1), declare (10, 12), declare (20, 25) } },
        { "every slot, then none", { declare (0, 500), {} } },
        { "none, then every slot, then some", { {}, declare (0, 500), declare (30, 37) } },
    };

    test::CaptureStdout capture;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto controller = load (c.loads.front());
        // Shared pointers keep each earlier parameter alive, so none of their addresses can be
        // reused by a new slot and the identity check below stays valid.
        std::vector<std::shared_ptr<KFParameter>> declaredEarlier (controller->getDeclaredParameters());

        for (size_t k = 1; k < c.loads.size(); ++k)
        {
            // Changed from outside, as a host would: only a fresh slot may take its place.
            for (const auto& p : controller->getDeclaredParameters())
                p->setValue (1.5f);

            controller->loadPatchLines (c.loads[k]);

            // Parameters of the last load are left out, because those are the ones that must be
            // found in the slots.
            if (k + 1 < c.loads.size())
                declaredEarlier.insert (declaredEarlier.end(), controller->getDeclaredParameters().begin(),
                                        controller->getDeclaredParameters().end());
        }

        const auto declared = controller->getDeclaredParameters().size();
        // One line makes one parameter, so the numbers must match before declared can be used to
        // split the slots into used and unused.
        ASSERT_EQ (declared, c.loads.back().size());
        const auto& slots = controller->getParameterSlots();
        ASSERT_EQ (slots.size(), 500u);

        for (size_t i = 0; i < slots.size(); ++i)
        {
            SCOPED_TRACE (i);
            const auto& p = *slots[i];
            ASSERT_EQ (p.getIndex(), (int) i);
            ASSERT_TRUE (std::none_of (declaredEarlier.begin(), declaredEarlier.end(),
                                       [&] (const auto& old) { return old.get() == &p; }));

            // Declared parameters take the first slots in the order of their lines. For { declare
            // (0, 3), declare (10, 11), {}, declare (20, 22) } slots 0 and 1 hold p20 and p21, and
            // slots 2 to 499 must be unused.
            if (i < declared)
            {
                ASSERT_EQ (slots[i], controller->getDeclaredParameters()[i]);
                continue;
            }

            ASSERT_NO_FATAL_FAILURE (checkUnusedSlot (p, i));
        }
    }
}

TEST (Parser, DuplicateParameterNameBindsTheSecond)
{
    // A repeated name does not replace the first parameter: both keep a slot, but looking up "p"
    // leads to the later one.
    auto c = load ({ "- p 0.1 0 1 0", "- p 0.2 0 1 0", "+ name=\"listener\", parameter=\"p\"," });
    ASSERT_EQ (c->getDeclaredParameters().size(), 2u);
    auto* l = at<Listener> (*c, 0);
    EXPECT_EQ (l->getParameter(), c->getDeclaredParameters()[1].get());
    // Must come before back(), which is undefined on an empty vector. The last value received is
    // the second parameter's default, 0.2, not the first one's 0.1.
    ASSERT_FALSE (l->values.empty());
    EXPECT_EQ (l->values.back(), 0.2f);
}

TEST (Parser, ListenerParametersAndVariables)
{
    // The value 2 lies above the range 0 to 1 and is clamped to 1. "label" works like "l", and its
    // parameter gets the next index, 1. A variable keeps its text as written, "1.000000", and
    // further words on the line are dropped.
    auto c = load ({ "l l_darkmode 2 0 1 3", "label x 0 0 1 3 extra", "& darkmode 1.000000 ignored", "& font font_a" });
    ASSERT_EQ (c->getListenerParameters().size(), 2u);
    EXPECT_EQ (c->getListenerByName().at ("l_darkmode")->getValue(), 1.0f);
    EXPECT_EQ (c->getListenerByName().at ("x")->getIndex(), 1);
    EXPECT_EQ (c->findVariable ("darkmode"), "1.000000");
}

TEST (Parser, NamedData)
{
    // The fourth word is the size. Missing values are filled with zeros, as for a, and surplus
    // ones are ignored. The second line for b replaces the contents but keeps the first size: 9 is
    // asked for, yet only 7 and 8 are stored. A negative size, as for e, becomes 0.
    auto c = load ({ "x a 0 4 1 2", "x b 0 2 1 2 3 4", "x b 0 9 7 8 9", "x c 1 4 1 2", "xyz d 0 1 5", "x e 0 -3" });
    const auto values = [&c] (const char* name)
    {
        auto* r = c->findNamedData (name);
        // An unknown name and an entry without data both give an empty vector here, so c, whose
        // third word is 1, has its null data pointer checked directly below.
        return r == nullptr || r->data == nullptr ? std::vector<float> {} : std::vector<float> (r->data, r->data + r->size);
    };

    EXPECT_EQ (values ("a"), (std::vector<float> { 1, 2, 0, 0 }));
    EXPECT_EQ (values ("b"), (std::vector<float> { 7, 8 }));
    EXPECT_EQ (c->findNamedData ("c")->data, nullptr);
    EXPECT_EQ (values ("d"), (std::vector<float> { 5 }));
    EXPECT_EQ (c->findNamedData ("e")->size, 0);
}

TEST (Parser, FractionalPositionsTruncate)
{
    // 2.9 becomes object 2; rounding would give 3, which does not exist. The source may also stand
    // later in the patch than its target, here object 2 feeding object 1.
    auto c = load ({ "+ name=\"relay\",", "+ name=\"relay\",", "+ name=\"relay\",", "> 2.9 0 1 0" });
    EXPECT_EQ (c->getObjects()[1]->getInlets()[0]->source, c->getObjects()[2]);
}

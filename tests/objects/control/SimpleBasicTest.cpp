/*
 * Builds patches from text lines and checks the basic message objects: printing, the named bus of
 * send and receive, variables, and the small stores for numbers and text. Messages go in through
 * floatvalue, stringvalue, bang or a controller notification, and results are read from captured
 * output or from probes wired to the outlets. A send and a receive meet only through their shared
 * name, with no connection line between them. Numbers may also arrive on the audio thread, where
 * nothing may allocate, so setvariable leaves its work to SimpleAsyncRequest::runPending() on the
 * message thread.
 */
#include "PatchHarness.h"
#include "AllocationGuard.h"
#include "engine/SimpleAsyncRequest.h"
#include "objects/control/SimpleBasic.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Kind = test::Message::Kind;

// Writes an object line in the patch format: object ("print", "lb") gives + arg1="lb",
// name="print", with the trailing comma. An empty argument leaves the arg1 part out entirely.
// Quotes are not escaped, so neither text may contain one.
std::string object (const std::string& name, const std::string& arg1 = {})
{
    return "+ " + (arg1.empty() ? std::string() : "arg1=\"" + arg1 + "\", ") + "name=\"" + name + "\",";
}

/** Records every outlet of an object already in the controller's graph. */
test::MessageProbe* probeOutlets (SimpleObjectController& c, SimpleObject* o)
{
    auto* probe = new test::MessageProbe (o->getNumOutlets());
    c.appendObject (nullptr, probe, true);
    probe->setController (&c);

    // Outlet k goes to inlet k of the probe, so received[k] holds what outlet k sent. The probe
    // has to be appended first because the connection uses its index, and it joins the end of the
    // object list, so earlier indices stay as they were.
    for (int k = 0; k < o->getNumOutlets(); ++k)
        c.connectObject (nullptr, o->getIndex(), k, probe->getIndex(), k);

    return probe;
}

size_t occurrences (const std::string& text, const std::string& what)
{
    size_t n = 0;

    for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;

    return n;
}
} // namespace

//==============================================================================
TEST (Print, LoadbangedFloatThroughAddIntoPrint)
{
    // Capturing starts before the load because the chain fires while the patch is loading. The
    // float object has nothing stored and sends 0, the add makes it 3, and print writes it with
    // six decimals.
    test::CaptureStdout cap;
    auto c = test::loadPatch ({ "+ loadbang=\"1\", name=\"float\",", object ("+", "3"), object ("print"),
                                "> 0 0 1 0", "> 1 0 2 0" });

    EXPECT_EQ (occurrences (cap.text(), "print: 3.000000\n"), 1u) << cap.text();
}

TEST (Print, LinesCarryLabelAndValue)
{
    struct Case { const char* object; const char* text; bool isBang; float number; const char* line; };

    // The argument replaces "print" as the label. The row with percent signs must come out
    // unchanged, so the text may never be used as a format string, and "@hide 1" must be printed
    // instead of setting an attribute.
    for (const auto& c : { Case { "print", nullptr, false, 3.f, "print: 3.000000\n" },
                           Case { "print freq", nullptr, false, -0.25f, "freq: -0.250000\n" },
                           Case { "print", "50% of %s", false, 0.f, "print: 50% of %s\n" },
                           Case { "print", nullptr, true, 0.f, "print: bang\n" },
                           Case { "print", "@hide 1", false, 0.f, "print: @hide 1\n" } })
    {
        SCOPED_TRACE (c.line);
        auto p = test::patchWithObject (c.object);
        ASSERT_TRUE (p.ok()) << p.error();

        test::CaptureStdout cap;

        if (c.isBang)
            p->sendBang (0);
        else if (c.text != nullptr)
            p->sendString (0, c.text);
        else
            p->sendFloat (0, c.number);

        EXPECT_EQ (occurrences (cap.text(), c.line), 1u) << cap.text();
    }
}

TEST (Loadbang, FiresOnceWhenThePatchLoads)
{
    test::CaptureStdout cap;
    auto c = test::loadPatch ({ object ("loadbang"), object ("print", "lb"), "> 0 0 1 0" });

    EXPECT_EQ (occurrences (cap.text(), "lb: bang\n"), 1u) << cap.text();
    // With no inlets the object cannot be triggered by a message, so loading the patch is what
    // makes it fire.
    EXPECT_EQ (c->getObjects()[0]->getNumInlets(), 0);
    EXPECT_EQ (c->getObjects()[0]->getOutlets()[0]->type, CONTYPE_BANG);
}

//==============================================================================
TEST (SendReceive, ReceiversGetEachKindInCreationOrder)
{
    auto c = test::loadPatch ({ object ("send", "fx"), object ("receive", "fx"), object ("receive", "fx"),
                                object ("print", "first"), object ("print", "second"), "> 1 0 3 0", "> 2 0 4 0" });
    ASSERT_EQ (c->getObjects().size(), 5u);
    auto* send = c->getObjects()[0];

    test::CaptureStdout cap;
    const float half = 0.5f;
    send->floatvalue (0, &half);
    send->bang (0);

    const auto text = cap.text();
    const auto first = text.find ("first: 0.500000");
    const auto second = text.find ("second: 0.500000");
    ASSERT_NE (first, std::string::npos) << text;
    ASSERT_NE (second, std::string::npos) << text;
    // Both receivers share one name, so the order of their lines in the output shows that the one
    // created first is served first.
    EXPECT_LT (first, second);
    EXPECT_EQ (occurrences (text, ": bang\n"), 2u) << text;
}

TEST (SendReceive, KindsOfPayloads)
{
    auto c = test::loadPatch ({ object ("send", "fx"), object ("receive", "fx") });
    auto* send = c->getObjects()[0];
    auto* probe = probeOutlets (*c, c->getObjects()[1]);
    // These references follow the probe's live lists, so the sizes checked below are running
    // totals over all the messages sent so far.
    const auto& numbers = probe->received[0];
    const auto& texts = probe->received[1];

    // A bang: a bang on outlet 0 and the text "bang" on outlet 1.
    send->bang (0);
    ASSERT_EQ (numbers.size(), 1u);
    EXPECT_EQ (numbers[0].kind, Kind::Bang);
    ASSERT_EQ (texts.size(), 1u);
    EXPECT_EQ (texts[0].kind, Kind::String);
    EXPECT_EQ (texts[0].text, "bang");

    const float v = 0.75f;
    send->floatvalue (0, &v);
    ASSERT_EQ (numbers.size(), 2u);
    EXPECT_EQ (numbers[1].kind, Kind::Float);
    EXPECT_FLOAT_EQ (numbers[1].number, 0.75f);
    EXPECT_EQ (texts.size(), 1u);

    // A text: the number made of its first four bytes (zeros past its end) on
    // outlet 0, then the text on outlet 1.
    const struct
    {
        const char* text;
        std::array<unsigned char, 4> bytes;
    } textCases[] = {
        { "hello world", { 'h', 'e', 'l', 'l' } },
        { "abc", { 'a', 'b', 'c', 0 } },
        { "a", { 'a', 0, 0, 0 } },
        { "", { 0, 0, 0, 0 } },
    };

    for (const auto& row : textCases)
    {
        SCOPED_TRACE (row.text);
        const auto before = numbers.size();
        send->stringvalue (0, row.text);
        EXPECT_EQ (texts.back().text, row.text);
        ASSERT_EQ (numbers.size(), before + 1);
        EXPECT_EQ (numbers.back().kind, Kind::Float);
        // The expected number is copied together from the same bytes in memory order, which holds
        // whatever the machine's byte order. It is then compared bit by bit, since == would treat
        // 0 and -0 as equal and a NaN as unequal to itself.
        float expected = 0.0f;
        std::memcpy (&expected, row.bytes.data(), sizeof (expected));
        EXPECT_EQ (std::memcmp (&numbers.back().number, &expected, sizeof (expected)), 0);
    }

    // The bang and the number gave two entries on outlet 0, and the four texts one each, making 6.
    // Outlet 1 got "bang" and the four texts, making 5, because a plain number sends nothing
    // there.
    EXPECT_EQ (numbers.size(), 6u);
    EXPECT_EQ (texts.size(), 5u);

    // A notification without a payload is a bang on outlet 0 only.
    c->notify ("fx", nullptr);
    EXPECT_EQ (numbers.size(), 7u);
    EXPECT_EQ (texts.size(), 5u);
}

TEST (SendReceive, NotificationsFromOutsideThePatch)
{
    auto c = test::loadPatch ({ object ("receive", "patchsaved"), object ("receive", "tempo"),
                                object ("receive", "midiin"), object ("receive", "mood"), "& mood calm" });
    const auto receivers = c->getObjects(); // probes join the list
    std::vector<test::MessageProbe*> probes;

    for (auto* o : receivers)
        probes.push_back (probeOutlets (*c, o));

    c->notify ("patchsaved", nullptr);
    const float bpm = 120.f;
    c->notify ("tempo", &bpm);
    const int32_t note[4] = { 1, 60, 100, 17 };
    // The payload is four integers, and the receiver passes on the first one as a number. It must
    // be converted: the bits of the integer 1 read as a float would be a tiny value near 0, not 1.
    c->notify ("midiin", note);
    c->setVariableValue ("mood", "bright");

    ASSERT_EQ (probes[0]->received[0].size(), 1u);
    EXPECT_EQ (probes[0]->received[0][0].kind, Kind::Bang);
    ASSERT_EQ (probes[1]->received[0].size(), 1u);
    EXPECT_FLOAT_EQ (probes[1]->received[0][0].number, 120.f);
    ASSERT_EQ (probes[2]->received[0].size(), 1u);
    EXPECT_FLOAT_EQ (probes[2]->received[0][0].number, 1.f);
    // A changed variable is announced under its own name with its text as payload, so it arrives
    // like any text on the bus: its number on outlet 0 and "bright" on outlet 1.
    ASSERT_EQ (probes[3]->received[1].size(), 1u);
    EXPECT_EQ (probes[3]->received[1][0].text, "bright");
    ASSERT_EQ (probes[3]->received[0].size(), 1u); // the number of "brig"
    EXPECT_EQ (probes[3]->received[0][0].kind, Kind::Float);
}

TEST (SendReceive, NestedSendsKeepTheirKinds)
{
    // a number on "a" is re-sent on "b" by a "send b" fed from "receive a"
    auto c = test::loadPatch ({ object ("send", "a"), object ("receive", "a"), object ("send", "b"),
                                object ("receive", "b"), "> 1 0 2 0" });
    auto* probe = probeOutlets (*c, c->getObjects()[3]);

    const float v = 3.f;
    c->getObjects()[0]->floatvalue (0, &v);
    // Each message passes through an inner send while the outer one is still being delivered. The
    // inner one must neither overwrite nor inherit the outer one's kind, so the bang may not come
    // out as the earlier 3.
    c->getObjects()[0]->bang (0);

    const auto& numbers = probe->received[0];
    ASSERT_EQ (numbers.size(), 2u);
    EXPECT_EQ (numbers[0].kind, Kind::Float);
    EXPECT_FLOAT_EQ (numbers[0].number, 3.f);
    EXPECT_EQ (numbers[1].kind, Kind::Bang);
}

TEST (SendReceive, LoopThroughTheSameSendRunsToItsEnd)
{
    // receive loop -> + 1 -> print, and back into send loop while the sum is below 3
    auto c = test::loadPatch ({ object ("send", "loop"), object ("receive", "loop"), object ("+", "1"),
                                "+ arg1=\"3\", name=\"split\",", object ("print", "n"), object ("<", "3"), object ("spigot"),
                                "> 1 0 2 0", "> 2 0 3 0", "> 3 0 4 0", "> 3 1 5 0", "> 5 0 6 1", "> 3 2 6 0", "> 6 0 0 0" });

    test::CaptureStdout cap;
    const float zero = 0.f;
    // 0 becomes 1 and 1 < 3 opens the spigot, so 1 goes back round and becomes 2, then 3. As 3 < 3
    // is false the spigot closes and the loop ends, all inside this one call, after three printed
    // lines.
    c->getObjects()[0]->floatvalue (0, &zero);

    const auto text = cap.text();
    const auto one = text.find ("n: 1.000000"), two = text.find ("n: 2.000000"), three = text.find ("n: 3.000000");
    ASSERT_NE (three, std::string::npos) << text;
    EXPECT_LT (one, two);
    EXPECT_LT (two, three);
    EXPECT_EQ (occurrences (text, "n: "), 3u) << text;
    EXPECT_EQ (occurrences (text, "nested"), 0u) << text;
}

TEST (SendReceive, RunawayLoopIsStoppedWithOneLogLine)
{
    // The receiver feeds straight back into the send of the same name, with nothing in between to
    // stop it. The print object is not connected to this loop.
    auto c = test::loadPatch ({ object ("send", "fx"), object ("receive", "fx"), object ("print", "fx"), "> 1 0 0 0" });

    test::CaptureStdout cap;
    const float v = 1.f;
    c->getObjects()[0]->floatvalue (0, &v);
    c->getObjects()[0]->floatvalue (0, &v); // the limit is free again after each message
    // Sent to print directly, this is the one number that gets printed, and it shows that ordinary
    // output still works after two stopped loops.
    c->getObjects()[2]->floatvalue (0, &v);

    EXPECT_EQ (occurrences (cap.text(), "nested more than 1000 deep"), 2u) << cap.text();
    EXPECT_EQ (occurrences (cap.text(), "fx: 1.000000"), 1u) << cap.text();
}

TEST (SendReceive, AttributeMessageRetargetsWithoutSending)
{
    auto c = test::loadPatch ({ object ("send", "one"), object ("receive", "one"), object ("receive", "two") });
    auto* one = probeOutlets (*c, c->getObjects()[1]);
    auto* two = probeOutlets (*c, c->getObjects()[2]);

    // A text starting with "@" sets the named attribute and is not passed on, so neither the old
    // nor the new receiver hears of the change; the bang that follows reaches only "two".
    c->getObjects()[0]->stringvalue (0, "@arg1 two");
    EXPECT_TRUE (one->received[0].empty() && one->received[1].empty());
    EXPECT_TRUE (two->received[0].empty() && two->received[1].empty());

    c->getObjects()[0]->bang (0);
    EXPECT_TRUE (one->received[0].empty());
    EXPECT_EQ (two->received[0].size(), 1u);
}

TEST (SendReceive, EmptyNamesAreSilent)
{
    auto c = test::loadPatch ({ object ("send"), object ("receive") });
    auto* probe = probeOutlets (*c, c->getObjects()[1]);

    EXPECT_TRUE (c->getObjects()[1]->getNotificationFlagText().empty());
    // A send and a receive that both lack a name do not find each other through it, and a
    // notification under the empty name has no listener either.
    c->getObjects()[0]->bang (0);
    c->notify ("", "x");
    EXPECT_TRUE (probe->received[0].empty() && probe->received[1].empty());
}

//==============================================================================
TEST (Variables, SetOnlyWhenTheNumberChanges)
{
    auto c = test::loadPatch ({ object ("setvariable", "pitchbendamt"), object ("getvariable", "pitchbendamt") });
    auto* set = c->getObjects()[0];
    auto* probe = probeOutlets (*c, c->getObjects()[1]);
    const auto& out = probe->received[0];

    const float two = 2.f;

    // Three equal numbers make a single set, because the object remembers the last number it was
    // given. Only the first one reaches getvariable.
    for (int k = 0; k < 3; ++k)
        set->floatvalue (0, &two);

    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].kind, Kind::String);
    EXPECT_EQ (out[0].text, "2.000000");
    ASSERT_TRUE (c->findVariable ("pitchbendamt").has_value());
    EXPECT_EQ (*c->findVariable ("pitchbendamt"), "2.000000");

    // Texts are not filtered: the same text twice is set twice, which takes the count from 1 to 3.
    set->stringvalue (0, "2.000000");
    set->stringvalue (0, "2.000000");
    EXPECT_EQ (out.size(), 3u);

    // Compared with this object's own last number, not the variable.
    c->setVariableValue ("pitchbendamt", "5");
    set->stringvalue (1, "9"); // no such inlet
    set->floatvalue (0, &two);
    // The fourth entry is the "5" set directly on the controller. The text "2.000000" left 2 as
    // the object's last number, so sending 2 again changes nothing and the variable keeps "5".
    EXPECT_EQ (out.size(), 4u);
    EXPECT_EQ (*c->findVariable ("pitchbendamt"), "5");
}

TEST (Variables, NumbersFromTheAudioThreadAreSetOnTheMessageThread)
{
    auto c = test::loadPatch ({ object ("setvariable", "standalone_tempo"), object ("getvariable", "standalone_tempo") });
    auto* set = c->getObjects()[0];
    auto* probe = probeOutlets (*c, c->getObjects()[1]);
    const auto& out = probe->received[0];

    const auto sendOnAudioThread = [set] (std::initializer_list<float> values)
    {
        // The captured list only refers to values held by the caller, and those last just until
        // the call is over, so the lambda must finish inside this call and not be kept.
        return test::allocationsOnAudioThread ([set, values]
        {
            for (float v : values)
                set->floatvalue (0, &v);
        });
    };

    // Nothing is stored or told on the audio thread, and nothing allocates there.
    EXPECT_EQ (sendOnAudioThread ({ 110.f, 120.f }), 0);
    EXPECT_TRUE (out.empty());
    EXPECT_FALSE (c->findVariable ("standalone_tempo").has_value());

    // The message thread's next run sets the last number once.
    SimpleAsyncRequest::runPending();
    ASSERT_EQ (out.size(), 1u);
    EXPECT_EQ (out[0].text, "120.000000");
    EXPECT_EQ (*c->findVariable ("standalone_tempo"), "120.000000");

    // The same number again asks for nothing; from either thread it is not set again.
    EXPECT_EQ (sendOnAudioThread ({ 120.f }), 0);
    SimpleAsyncRequest::runPending();
    const float same = 120.f;
    set->floatvalue (0, &same);
    EXPECT_EQ (out.size(), 1u);

    // A text set in between makes the next number differ again.
    set->stringvalue (0, "abc");
    EXPECT_EQ (sendOnAudioThread ({ 120.f }), 0);
    SimpleAsyncRequest::runPending();
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (out[2].text, "120.000000");
}

TEST (Variables, GetVariableTurnsBusNumbersIntoText)
{
    auto c = test::loadPatch ({ object ("send", "v"), object ("getvariable", "v") });
    auto* probe = probeOutlets (*c, c->getObjects()[1]);

    const float v = 0.5f;
    c->getObjects()[0]->floatvalue (0, &v);
    c->getObjects()[0]->bang (0);
    c->notify ("v", nullptr);

    const auto& out = probe->received[0];
    // Three notifications arrive but only two texts go out: the number and the bang are turned
    // into text, while the one with a null payload gives nothing.
    ASSERT_EQ (out.size(), 2u);
    EXPECT_EQ (out[0].text, "0.500000");
    EXPECT_EQ (out[1].text, "bang");
}

//==============================================================================
TEST (Storage, FloatStoresRightAndSendsOnLeft)
{
    auto p = test::patchWithObject ("float 9");
    ASSERT_TRUE (p.ok()) << p.error();

    // The argument 9 is not a starting value: before anything is stored, a bang sends 0.
    p->sendBang (0);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 0.f);
    p->sendFloat (1, 5.f);
    EXPECT_EQ (p->count (0), 1);
    // A number on the left inlet only asks for the stored one: 7 goes in and the 5 stored through
    // the right inlet comes out.
    p->sendFloat (0, 7.f);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 5.f);
    p->sendBang (1);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 5.f);
    p->sendString (1, "3.5");
    p->sendBang (0);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 3.5f);

    // Here "hide" is taken as a command that sets the attribute, not as a text to be converted and
    // sent.
    p->sendString (0, "hide");
    EXPECT_EQ (p->target()->getAttribute ("hide"), "1");
    EXPECT_EQ (p->count (0), 4);
}

TEST (Storage, IntTruncatesAndSaturates)
{
    struct Case { float in; float out; };

    // Fractions are cut towards zero, so -2.9 gives -2, not -3. Numbers outside the int range, on
    // either side, and NaN all give the smallest int. C++ leaves converting such a float
    // undefined, so this result must be chosen on purpose and not left to a cast.
    for (const auto& c : { Case { 2.9f, 2.f }, Case { -2.9f, -2.f }, Case { 1e10f, -2147483648.f },
                           Case { -1e10f, -2147483648.f }, Case { std::numeric_limits<float>::quiet_NaN(), -2147483648.f } })
    {
        SCOPED_TRACE (c.in);
        auto p = test::patchWithObject ("int");
        ASSERT_TRUE (p.ok()) << p.error();

        p->sendFloat (1, c.in);
        EXPECT_EQ (p->count (0), 0);
        // The 100 is only a trigger and must not show in the result, which comes from what the
        // right inlet stored.
        p->sendFloat (0, 100.f);
        EXPECT_FLOAT_EQ (p->lastFloat (0), c.out);
    }
}

TEST (Storage, SymbolStoresTextOnTheRight)
{
    auto p = test::patchWithObject ("symbol");
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendBang (0);
    ASSERT_EQ (p->count (0), 1);
    EXPECT_EQ (p->sent (0)[0].kind, Kind::String);
    EXPECT_EQ (p->lastString (0), "");

    p->sendString (1, "hello");
    // A number does not replace the stored text, so "hello" is still what was sent last. The bang
    // on the right that follows adds no further output.
    p->sendFloat (1, 3.f);
    EXPECT_EQ (p->lastString (0), "hello");
    p->sendBang (1);
    EXPECT_EQ (p->count (0), 2);
    // Unlike the float object, this one does not treat "hide" on the left as a command, so the
    // attribute stays empty; nor does the word take the place of the stored "hello".
    p->sendString (0, "hide");
    p->sendBang (0);
    EXPECT_EQ (p->lastString (0), "hello");
    EXPECT_TRUE (p->target()->getAttribute ("hide").empty());
}

TEST (Storage, BangMakesABangOfAnything)
{
    auto p = test::patchWithObject ("bang");
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendBang (0);
    p->sendFloat (0, 4.f);
    // Even an attribute message is turned into a bang here: it is counted like the others, and
    // size_width stays unset.
    p->sendString (0, "@size_width 30");
    p->sendString (0, "show");

    ASSERT_EQ (p->count (0), 4);

    for (const auto& m : p->sent (0))
        EXPECT_EQ (m.kind, Kind::Bang);

    EXPECT_TRUE (p->target()->getAttribute ("size_width").empty());
}

//==============================================================================
TEST (MessagePath, NumbersPassWithoutAllocating)
{
    // send -> receive -> split 3: "* 2" -> float (store); spigot -> switch -> join -> int; "&& 1"
    auto c = test::loadPatch ({ object ("send", "fx"), object ("receive", "fx"), object ("split", "3"), object ("*", "2"),
                                object ("float"), object ("spigot"), object ("switch"), object ("int"), object ("join"),
                                object ("&&", "1"), "> 1 0 2 0", "> 2 0 3 0", "> 3 0 4 1", "> 2 1 5 0", "> 5 0 6 2",
                                "> 6 0 8 0", "> 8 0 7 0", "> 2 2 9 0" });
    ASSERT_EQ (c->getObjects().size(), 10u);
    auto* send = c->getObjects()[0];
    const float v = 1.5f;
    // One unmeasured pass comes first, so anything set up on first use is in place before
    // allocations are counted.
    send->floatvalue (0, &v);

    EXPECT_NO_ALLOCATION (send->floatvalue (0, &v));
    // Object 4 is the float that holds the doubled number. Nothing is connected to its outlet yet,
    // so this measures its own sending alone.
    EXPECT_NO_ALLOCATION (c->getObjects()[4]->bang (0));

    // The probe is attached only after the measurements because it keeps what it receives in
    // growing lists, which would allocate. It then confirms that the number took the whole way:
    // 1.5 doubled and stored is 3.
    auto* probe = probeOutlets (*c, c->getObjects()[4]);
    c->getObjects()[4]->bang (0);
    ASSERT_EQ (probe->received[0].size(), 1u);
    EXPECT_FLOAT_EQ (probe->received[0][0].number, 3.f);
}

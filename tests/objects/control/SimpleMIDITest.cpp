/*
 * Checks how MIDI notifications turn into numbers at outlets and how the "midiin" object drives
 * the controller's learn mode. Integer payloads go in through the controller or straight into an
 * object's notify(), and the harness records what each outlet sent. The last test walks one patch
 * through a sequence of learn states, so its steps build on each other and cannot be reordered.
 */
#include "PatchHarness.h"

#include "objects/control/SimpleMIDI.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
// Here outlets is a count, not an index. An outlet that sent nothing, or more than once, yields
// -999, so a missing or doubled number breaks the list comparison instead of being hidden by the
// last value.
std::vector<float> floatsSent (test::Patch& p, int outlets)
{
    std::vector<float> values;

    for (int k = 0; k < outlets; ++k)
        values.push_back (p->count (k) == 1 ? p->lastFloat (k) : -999.0f);

    return values;
}
} // namespace

TEST (MidiObjects, NotificationsBecomeNumbers)
{
    // Only "midiin" reorders its payload, moving the first entry to third place: { 2, 60, 100, 17
    // } goes out as 60, 100, 2, 17.
    const struct
    {
        const char* object;
        std::vector<int32_t> payload;
        std::vector<float> sent;
    } cases[] = {
        { "midiin", { 2, 60, 100, 17 }, { 60, 100, 2, 17 } }, // note, velocity, channel, offset
        { "midiin", { 1, 60, 0, 3 }, { 60, 0, 1, 3 } },       // note-off: velocity 0
        { "midicc", { 1, 7, 99, 5 }, { 1, 7, 99, 5 } },
        { "midipb", { 1, 8192, 0, 0 }, { 1, 8192, 0, 0 } },
        { "midipp", { 3, 64, 33, 8 }, { 3, 64, 33, 8 } },
        { "midicp", { 16, 90, 4 }, { 16, 90, 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.object);
        auto p = test::patchWithObject (c.object);
        ASSERT_TRUE (p.ok()) << p.error();
        EXPECT_EQ (p.target()->getNumOutlets(), (int) c.sent.size());
        p->controller().notify (c.object, c.payload.data());
        EXPECT_EQ (floatsSent (p, (int) c.sent.size()), c.sent);
    }
}

TEST (MidiObjects, MidiinKeepsTheLastEventAndTestsTheName)
{
    auto p = test::patchWithObject ("midiin");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* midiin = dynamic_cast<SimpleMidiIn*> (p.target());
    ASSERT_NE (midiin, nullptr);

    const int32_t payload[4] = { 2, 60, 100, 17 };
    midiin->notify ("midiin", const_cast<int32_t*> (payload));
    EXPECT_EQ (midiin->lastEvent[0], 60.0f);
    EXPECT_EQ (midiin->lastEvent[1], 100.0f);
    EXPECT_EQ (midiin->lastEvent[2], 2.0f);
    EXPECT_EQ (midiin->lastEvent[3], 17.0f);

    // "midiin" tests the name; the others pass on whatever they are given.
    p->clear();
    // Called directly, not through the controller, so that the name test being checked is the
    // object's own.
    midiin->notify ("midicc", const_cast<int32_t*> (payload));
    EXPECT_EQ (p->count (0), 0);

    auto cc = test::patchWithObject ("midicc");
    cc.target()->notify ("other", const_cast<int32_t*> (payload));
    // Outlet 1 carries the second payload entry, 60, even though the name given is not "midicc".
    EXPECT_EQ (cc->lastFloat (1), 60.0f);
}

TEST (MidiObjects, MessagesToTheForwardersDoNothing)
{
    for (const char* name : { "midicc", "midipb", "midipp", "midicp" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        EXPECT_EQ (p.target()->getNumInlets(), 0);
        p.target()->bang (0);
        const float v = 1.0f;
        p.target()->floatvalue (0, &v);
        p.target()->stringvalue (0, "hide");
        EXPECT_EQ (p->count (0), 0);
        // The flag equals the object's name, which is why the first test can use one string for
        // both.
        EXPECT_EQ (p.target()->getNotificationFlagText(), name);
    }
}

TEST (MidiObjects, LearnModeSwitchesAndClears)
{
    auto p = test::patchWithObject ("midiin");
    ASSERT_TRUE (p.ok()) << p.error();
    auto& c = p->controller();
    auto* midiin = dynamic_cast<SimpleMidiIn*> (p.target());
    auto* selected = c.getParameterSlots()[0].get();

    p->sendBang (0);
    EXPECT_TRUE (midiin->learnMode);
    EXPECT_TRUE (c.isMidiLearnActive());

    c.setMidiLearnSelection (selected);
    p->sendBang (0); // switching off drops the selection
    EXPECT_FALSE (c.isMidiLearnActive());
    EXPECT_EQ (c.getMidiLearnSelection(), nullptr);

    p->sendString (0, "1"); // text reaches the number inlet
    EXPECT_TRUE (c.isMidiLearnActive());
    c.setMidiLearnSelection (selected);
    // A number sets the mode where a bang toggles it, so 5 with the mode already on changes
    // nothing.
    p->sendFloat (0, 5.0f); // on again: the selection stays
    EXPECT_EQ (c.getMidiLearnSelection(), selected);

    p->sendFloat (0, 0.0f);
    EXPECT_FALSE (c.isMidiLearnActive());
    c.setMidiLearnSelection (selected);
    p->sendFloat (0, 0.0f); // 0 clears the selection even when already off
    EXPECT_EQ (c.getMidiLearnSelection(), nullptr);

    // Clearing: every entry null, every number -1, the lists keep their lengths, learn mode untouched.
    auto* other = c.getParameterSlots()[1].get();
    auto& learn = c.getMidiLearn();
    learn.makeLists (4);
    learn.assign (*selected, 3);
    learn.assign (*other, 9);
    p->sendFloat (0, 1.0f);
    c.setMidiLearnSelection (other);
    p->sendBang (1);

    // The selection goes at once; the table is the audio side's and changes at its next block.
    EXPECT_EQ (c.getMidiLearnSelection(), nullptr);
    EXPECT_EQ (selected->getMidiController(), 3);
    // Stands in for the next audio block; until the queue is processed, controller number 3 is
    // still in force.
    c.getEventQueue().process();

    EXPECT_EQ (c.getMidiLearnLists()[3], (std::vector<KFParameter*> { nullptr }));
    EXPECT_EQ (c.getMidiLearnLists()[9], (std::vector<KFParameter*> { nullptr }));
    EXPECT_EQ (selected->getMidiController(), -1);
    EXPECT_EQ (other->getMidiController(), -1);
    EXPECT_TRUE (c.isMidiLearnActive());
}

/*
 * Sends key events to the polyphonic and the monophonic voice handler and checks which messages
 * leave which outlet. A test feeds numbers into the inlets with the offset last, and the patch
 * records what the outlets send until clear() drops it; accessors of the poly handler also show
 * the note and channel of a voice, the held keys and the round-robin pointer. Tables of events
 * cover the choice of a voice, the mono styles of poly and the key stack of mono. Voices count
 * from 0 in the code, but from 1 in the port descriptions and some comments.
 */
#include "PatchHarness.h"

#include "objects/voice/VoiceHandling.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{
// The fixed inlets of poly. One reset inlet per voice follows them, so a bang on 9 + k resets
// voice k.
enum PolyInlet { note = 0, velocity = 1, channel = 2, atChannel = 3, atValue = 4, style = 5, pbChannel = 6, pbValue = 7, offset = 8 };
enum VoiceOutlet { noteOut = 0, velocityOut = 1, aftertouchOut = 2, pitchBendOut = 3, offsetOut = 4 };

// The outlets come in groups of five per voice: the offset of voice 1 is 1 * 5 + 4 = 9, the port
// described as "offset2".
int outletOf (int voice, VoiceOutlet k) { return voice * 5 + (int) k; }

PolyVoiceHandler& poly (test::Patch& p)
{
    // The patch returns its target as a base class; the cast opens the accessors for notes,
    // channels and the pointer.
    auto* h = dynamic_cast<PolyVoiceHandler*> (p->target());
    EXPECT_NE (h, nullptr);
    return *h;
}

/** One note event in the order the MIDI input sends it. */
void event (test::Patch& p, float n, float v, float ch = 1.0f, float o = 0.0f)
{
    // In the poly style the offset must come last, because it is what sends a note-on. A velocity
    // of 0 makes the event a key-up.
    p->sendFloat (note, n);
    p->sendFloat (velocity, v);
    p->sendFloat (channel, ch);
    p->sendFloat (offset, o);
}

/** The voice whose note outlet sent the note-on of this key-down, or -1 when it was dropped. */
int keyDown (test::Patch& p, float n, float v = 100.0f)
{
    // Drops everything recorded so far, so the counts below belong to this key alone. Callers can
    // go on to read the messages of this key, but not earlier ones.
    p->clear();
    event (p, n, v);
    int voice = -1;

    for (int k = 0; k < poly (p).getVoiceCount(); ++k)
        if (p->count (outletOf (k, noteOut)) > 0)
            voice = k;

    // Stays at -1 when no voice sent a note. Were several voices to send one, the highest would be
    // returned.
    return voice;
}

// Keeps the order of the messages, so a comparison with a list checks number, values and sequence
// at once.
std::vector<float> floats (const std::vector<test::Message>& messages)
{
    std::vector<float> out;

    for (const auto& m : messages)
        out.push_back (m.number);

    return out;
}

using Floats = std::vector<float>;

//==============================================================================
TEST (PolyVoiceHandler, PortsAndTexts)
{
    auto p = test::patchWithObject ("poly 2");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();
    EXPECT_EQ (o->getTypeName(), "poly");
    EXPECT_EQ (o->getDescription(), "polyphonic voice handler (min 4)");
    EXPECT_EQ (o->getNotificationFlagText(), "allnotesoff");
    ASSERT_EQ (o->getNumInlets(), 11);
    ASSERT_EQ (o->getNumOutlets(), 10);
    // The descriptions are compared character by character, so a change of wording in the object
    // needs the same change here.
    EXPECT_EQ (o->getInlets()[6]->description, "polypitcbend channel");
    EXPECT_EQ (o->getInlets()[7]->description, "polypitchbend value;");
    EXPECT_EQ (o->getInlets()[10]->description, "reset2");
    EXPECT_EQ (o->getOutlets()[3]->description, "pitchbend1");
    EXPECT_EQ (o->getOutlets()[9]->description, "offset2");
}

TEST (PolyVoiceHandler, VoiceCountIsKeptInsideTheTables)
{
    struct Case { const char* spec; int voices; };

    // The argument is truncated (8.9 gives 8) and held between 0 and 16; negative, absent and NaN
    // arguments give 0 voices.
    for (const auto& c : { Case { "poly", 0 }, Case { "poly -3", 0 }, Case { "poly 8.9", 8 }, Case { "poly 40", 16 },
                           Case { "poly nan", 0 } })
    {
        SCOPED_TRACE (c.spec);
        auto p = test::patchWithObject (c.spec);
        ASSERT_TRUE (p.ok()) << p.error();
        EXPECT_EQ (poly (p).getVoiceCount(), c.voices);
        EXPECT_EQ (p->target()->getNumInlets(), 9 + c.voices);
        EXPECT_EQ (p->target()->getNumOutlets(), 5 * c.voices);

        // every voice taken, then one more key: dropped, no voice is taken from its key
        for (int k = 0; k < c.voices; ++k)
            EXPECT_EQ (keyDown (p, 40.0f + (float) k), k);

        // With 16 voices the held keys are 40 to 55, so 100 is a new key and cannot be taken for a
        // repeated one. With 0 voices the loop above does nothing and the key is dropped all the
        // same.
        EXPECT_EQ (keyDown (p, 100.0f), -1);

        for (int k = 0; k < c.voices; ++k)
            EXPECT_EQ (poly (p).getNoteOfVoice (k), 40 + k);

        // One past the last reset inlet, with 0 voices as well. Nothing is checked afterwards; the
        // call just has to return.
        p->sendBang (9 + c.voices); // no such reset inlet
    }
}

//==============================================================================
// The voice choice for eight voices: a list of key-downs (velocity > 0),
// key-ups (velocity 0) and resets, with the voice each key-down must reach.
struct Step
{
    enum Kind { Down, Up, Reset } kind;
    // The note for Down and Up, but the voice, counted from 0, for Reset.
    float value;
    // Read for Down steps only.
    int expectedVoice = -2; // -1 dropped; -2 not checked
    float velocity = 100.0f;
};

struct StealCase
{
    const char* name;
    std::vector<Step> steps;
};

// Fills the eight voices with the keys 60 to 67, so key 60 + k is held by voice k. The steps carry
// their expected voice, and so the filling is checked in each case built on it.
std::vector<Step> eightHeld()
{
    std::vector<Step> steps;

    for (int k = 0; k < 8; ++k)
        steps.push_back ({ Step::Down, 60.0f + (float) k, k });

    return steps;
}

// Puts the given steps behind the eight key-downs. They share one patch, so they start with no
// voice free.
StealCase withEightHeld (const char* name, std::vector<Step> more)
{
    auto steps = eightHeld();
    steps.insert (steps.end(), more.begin(), more.end());
    return { name, steps };
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of raw bytes. It
// has to stay in the namespace of StealCase.
void PrintTo (const StealCase& c, std::ostream* os) { *os << c.name; }

class PolyStealing : public ::testing::TestWithParam<StealCase> {};

TEST_P (PolyStealing, ChoosesTheVoice)
{
    auto p = test::patchWithObject ("poly 8");
    ASSERT_TRUE (p.ok()) << p.error();
    int index = 0;

    for (const auto& step : GetParam().steps)
    {
        // Counts from 0 over the whole list. In a case made by withEightHeld the added steps
        // therefore begin at 8.
        SCOPED_TRACE ("step " + std::to_string (index++));

        if (step.kind == Step::Down)
        {
            const int voice = keyDown (p, step.value, step.velocity);

            if (step.expectedVoice != -2)
            {
                EXPECT_EQ (voice, step.expectedVoice);
            }
        }
        else if (step.kind == Step::Up)
        {
            // A key-up goes through event, not keyDown, as there is no voice to look for.
            event (p, step.value, 0.0f);
        }
        else
        {
            p->sendBang (9 + (int) step.value);
        }
    }
}

// In the reset case voices 3 and 6 are released and 6 is then reset: key 90 takes 6, because a
// free voice is preferred to a released one, and 91 takes 3. In the pointer case voices 0, 1 and 2
// are released; 80 takes 0 and 81 takes 1. Voice 0 is released again, yet 82 goes on to 2, and 83
// then comes round to 0. A search for the lowest released voice would send 82 to 0.
INSTANTIATE_TEST_SUITE_P (
    EightVoices, PolyStealing,
    ::testing::Values (
        StealCase { "FreeVoicesLowestFirst", { { Step::Down, 60, 0 }, { Step::Down, 62, 1 }, { Step::Down, 64, 2 } } },
        withEightHeld ("NinthKeyWithEightHeldIsDropped", { { Step::Down, 90, -1 }, { Step::Down, 91, -1 } }),
        // after eight key-downs the pointer rests on voice 7, so the search starts at voice 0
        withEightHeld ("ReleasedVoicesReusedRoundRobin",
                       { { Step::Up, 65 }, { Step::Up, 62 }, { Step::Down, 80, 2 }, { Step::Down, 81, 5 }, { Step::Down, 82, -1 } }),
        withEightHeld ("PointerAdvancesPastEveryReleasedVoice",
                       { { Step::Up, 60 }, { Step::Up, 61 }, { Step::Up, 62 }, { Step::Down, 80, 0 },
                         { Step::Down, 81, 1 }, { Step::Up, 80 }, { Step::Down, 82, 2 }, { Step::Down, 83, 0 } }),
        StealCase { "RepeatedNoteGoesToItsVoice",
                    { { Step::Down, 60, 0 }, { Step::Down, 62, 1 }, { Step::Down, 60, 0 }, { Step::Up, 60 },
                      { Step::Down, 60, 0 } } },
        withEightHeld ("ResetVoiceIsFreeAgain", { { Step::Up, 63 }, { Step::Up, 66 }, { Step::Reset, 6 },
                                                  { Step::Down, 90, 6 }, { Step::Down, 91, 3 } }),
        // a velocity below 1 still holds its voice
        StealCase { "FractionalVelocityIsNotStolen",
                    { { Step::Down, 60, 0, 0.5f }, { Step::Down, 61, 1 }, { Step::Down, 62, 2 }, { Step::Down, 63, 3 },
                      { Step::Down, 64, 4 }, { Step::Down, 65, 5 }, { Step::Down, 66, 6 }, { Step::Down, 67, 7 },
                      { Step::Down, 68, -1 } } }),
    [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
TEST (PolyVoiceHandler, TwoVoicesSendTheNoteOnWithTheOffset)
{
    auto p = test::patchWithObject ("poly 2");
    ASSERT_TRUE (p.ok()) << p.error();

    // Sent by hand instead of through event, to stop just short of the offset.
    p->sendFloat (note, 60.0f);
    p->sendFloat (velocity, 100.0f);
    p->sendFloat (channel, 1.0f);

    for (int k = 0; k < 10; ++k)
        EXPECT_EQ (p->count (k), 0) << "nothing before the offset";

    // Completes the key-down begun above, which then goes out on voice 0. The next event finds
    // that voice taken and uses voice 1.
    p->sendFloat (offset, 0.0f);
    event (p, 64.0f, 100.0f);

    EXPECT_EQ (floats (p->sent (outletOf (0, noteOut))), Floats { 60.0f });
    EXPECT_EQ (floats (p->sent (outletOf (0, velocityOut))), Floats { 100.0f });
    EXPECT_EQ (floats (p->sent (outletOf (0, offsetOut))), Floats { 0.0f });
    EXPECT_EQ (floats (p->sent (outletOf (1, noteOut))), Floats { 64.0f });
    EXPECT_EQ (floats (p->sent (outletOf (1, velocityOut))), Floats { 100.0f });
    EXPECT_EQ (floats (p->sent (outletOf (1, offsetOut))), Floats { 0.0f });
    // The first 1 is the voice, the second the channel that event sends by default.
    EXPECT_EQ (poly (p).getChannelOfVoice (1), 1);
}

TEST (PolyVoiceHandler, ThirdNoteTakesAReleasedOrResetVoice)
{
    // Both rounds end on voice 0, but by different ways: a released voice still has its note,
    // while a reset one is free.
    for (bool reset : { false, true })
    {
        SCOPED_TRACE (reset ? "reset" : "released");
        auto p = test::patchWithObject ("poly 2");
        ASSERT_TRUE (p.ok()) << p.error();
        keyDown (p, 60.0f);
        keyDown (p, 64.0f);
        EXPECT_EQ (keyDown (p, 67.0f), -1);
        // keyDown cleared the record before key 67, so a sum of 0 means that the dropped key
        // neither started a voice nor ended one.
        EXPECT_EQ (p->count (outletOf (0, velocityOut)) + p->count (outletOf (1, velocityOut)), 0);

        p->clear();
        event (p, 60.0f, 0.0f);
        EXPECT_EQ (floats (p->sent (outletOf (0, velocityOut))), Floats { 0.0f });
        EXPECT_EQ (poly (p).getNoteOfVoice (0), 60) << "a releasing voice keeps its note";

        if (reset)
        {
            p->sendBang (9);
            // -1 marks a voice without a note.
            EXPECT_EQ (poly (p).getNoteOfVoice (0), -1);
        }

        EXPECT_EQ (keyDown (p, 67.0f), 0);
        // a free voice moves the pointer to itself; a released one advances it by one
        EXPECT_EQ (poly (p).getRoundRobinPointer(), reset ? 0 : 1);
    }
}

TEST (PolyVoiceHandler, KeyUpReachesEveryVoiceHoldingTheNote)
{
    auto p = test::patchWithObject ("poly 3");
    ASSERT_TRUE (p.ok()) << p.error();
    EXPECT_EQ (keyDown (p, 60.0f), 0);
    // 60.5 is another note, but is stored as 60 like the first
    EXPECT_EQ (keyDown (p, 60.5f), 1);
    // Takes the last voice with a different note, to show below that the key-up passes it by.
    EXPECT_EQ (keyDown (p, 62.0f), 2);

    // The key-up is compared with the stored notes, and voices 0 and 1 both hold 60. Ending the
    // search at the first match would leave voice 1 sounding.
    p->clear();
    event (p, 60.0f, 0.0f);
    EXPECT_EQ (floats (p->sent (outletOf (0, velocityOut))), Floats { 0.0f });
    EXPECT_EQ (floats (p->sent (outletOf (1, velocityOut))), Floats { 0.0f });
    EXPECT_EQ (p->count (outletOf (2, velocityOut)), 0);
}

TEST (PolyVoiceHandler, AllNotesOffEndsAndFreesEveryVoice)
{
    // The controller's all-notes-off and a velocity of -1 must have the same effect, so both run
    // through the same checks.
    for (bool notification : { false, true })
    {
        SCOPED_TRACE (notification ? "notification" : "velocity -1");
        auto p = test::patchWithObject ("poly 3");
        ASSERT_TRUE (p.ok()) << p.error();
        keyDown (p, 60.0f);
        keyDown (p, 62.0f);
        p->clear();

        if (notification)
            p->controller().allNotesOff();
        else
            p->sendFloat (velocity, -1.0f);

        // Voice 2 was not played and still sends its -1. That value tells the message apart from
        // an ordinary key-up, which sends 0.
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ (floats (p->sent (outletOf (k, velocityOut))), Floats { -1.0f });
            EXPECT_EQ (poly (p).getNoteOfVoice (k), -1);
        }

        // With the pointer back at 0 and the voices free, the next key starts at voice 0 as in a
        // new patch.
        EXPECT_EQ (poly (p).getRoundRobinPointer(), 0);
        EXPECT_EQ (keyDown (p, 70.0f), 0);
    }
}

TEST (PolyVoiceHandler, KeyUpBeforeTheOffsetFreesTheVoice)
{
    auto p = test::patchWithObject ("poly 2");
    ASSERT_TRUE (p.ok()) << p.error();

    // the key-down never reached its offset, so the voice never sounded
    p->sendFloat (note, 60.0f);
    // The event that follows is the key-up, sent while the key-down still waits for its channel
    // and offset.
    p->sendFloat (velocity, 100.0f);
    event (p, 60.0f, 0.0f);

    EXPECT_EQ (p->count (outletOf (0, velocityOut)), 0) << "no note-off for a note that never started";
    EXPECT_EQ (poly (p).getNoteOfVoice (0), -1);
    // A voice left reserved would move key 62 on to voice 1 and leave none for 64.
    EXPECT_EQ (keyDown (p, 62.0f), 0);
    EXPECT_EQ (keyDown (p, 64.0f), 1);
}

TEST (PolyVoiceHandler, StyleChangeEndsTheNotesItForgets)
{
    auto p = test::patchWithObject ("poly 3");
    ASSERT_TRUE (p.ok()) << p.error();
    keyDown (p, 60.0f);
    keyDown (p, 62.0f);
    keyDown (p, 64.0f);
    event (p, 62.0f, 0.0f); // voice 2 releases on its own
    p->clear();

    // Leaving the poly style forgets which voice has which key, so a held voice must get its 0
    // now; a later key-up could no longer find it.
    p->sendFloat (style, 1.0f);
    EXPECT_EQ (floats (p->sent (outletOf (0, velocityOut))), Floats { 0.0f });
    EXPECT_EQ (p->count (outletOf (1, velocityOut)), 0) << "already released";
    EXPECT_EQ (floats (p->sent (outletOf (2, velocityOut))), Floats { 0.0f });

    // mono: the sounding key of voice 1 ends when the style goes back to poly
    event (p, 50.0f, 90.0f);
    // Drops the note-on of key 50, so the list below holds only what the change of style sends.
    p->clear();
    p->sendFloat (style, 0.0f);
    EXPECT_EQ (floats (p->sent (outletOf (0, velocityOut))), Floats { 0.0f });

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (poly (p).getNoteOfVoice (k), -1);

    // The stack of held keys used by the mono styles must be empty too, or key 50 could come back
    // in a later mono phrase.
    EXPECT_EQ (poly (p).getHeldCount(), 0);
}

TEST (PolyVoiceHandler, ChannelsThatAreNoNumberOrNegative)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto p = test::patchWithObject ("poly 3");
    ASSERT_TRUE (p.ok()) << p.error();
    // An odd channel does not stop the note: both keys get a voice. NaN is stored as -1, while -3
    // is kept as it is.
    event (p, 60.0f, 100.0f, nan);
    event (p, 62.0f, 100.0f, -3.0f);
    EXPECT_EQ (poly (p).getChannelOfVoice (0), -1);
    EXPECT_EQ (poly (p).getChannelOfVoice (1), -3);

    // a channel that is no number or negative disables the value that follows
    for (float c : { nan, -3.0f, -1.0f })
    {
        p->clear();
        p->sendFloat (pbChannel, c);
        p->sendFloat (pbValue, 0.5f);
        p->sendFloat (atChannel, c);
        p->sendFloat (atValue, 40.0f);
        EXPECT_EQ (p->count (outletOf (0, pitchBendOut)) + p->count (outletOf (1, pitchBendOut)), 0);
        EXPECT_EQ (p->count (outletOf (0, aftertouchOut)) + p->count (outletOf (1, aftertouchOut)), 0);
    }

    // ... and leaves no aftertouch waiting for a note: the next key gets a voice of its own
    EXPECT_EQ (keyDown (p, 64.0f), 2);
    // The two older voices keep their keys, so key 64 was treated as a new note and did not touch
    // them.
    EXPECT_EQ (poly (p).getNoteOfVoice (0), 60);
    EXPECT_EQ (poly (p).getNoteOfVoice (1), 62);

    // a note that is no number is dropped
    event (p, 64.0f, 0.0f);
    // Voice 2 has just been released and could take a key, so the drop comes from the NaN and not
    // from a lack of voices.
    EXPECT_EQ (keyDown (p, nan), -1);
}

TEST (PolyVoiceHandler, AftertouchAndPitchBendFollowTheChannel)
{
    auto p = test::patchWithObject ("poly 3");
    ASSERT_TRUE (p.ok()) << p.error();
    // Voices 0 and 1 share channel 1 and voice 2 is on channel 2, so a value sent to one channel
    // must leave the other alone.
    event (p, 60.0f, 100.0f, 1.0f);
    event (p, 64.0f, 100.0f, 1.0f);
    event (p, 67.0f, 100.0f, 2.0f);
    p->clear();

    // channel aftertouch
    p->sendFloat (atChannel, 1.0f);
    p->sendFloat (atValue, 40.0f);
    EXPECT_EQ (floats (p->sent (outletOf (0, aftertouchOut))), Floats { 40.0f });
    EXPECT_EQ (floats (p->sent (outletOf (1, aftertouchOut))), Floats { 40.0f });
    EXPECT_EQ (p->count (outletOf (2, aftertouchOut)), 0);

    // polyphonic aftertouch: channel, note, value
    p->clear();
    p->sendFloat (atChannel, 1.0f);
    // A note between channel and value narrows the aftertouch to the voice with that note. The
    // same inlet otherwise begins a key-down, so the order decides what the number means.
    p->sendFloat (note, 60.0f);
    p->sendFloat (atValue, 30.0f);
    EXPECT_EQ (floats (p->sent (outletOf (0, aftertouchOut))), Floats { 30.0f });
    EXPECT_EQ (p->count (outletOf (1, aftertouchOut)), 0);

    // the channel stays for further values
    p->clear();
    p->sendFloat (atValue, 20.0f);
    // The note chosen before counted for one value only: with no new note, 20 goes to both voices
    // on channel 1.
    EXPECT_EQ (p->count (outletOf (0, aftertouchOut)) + p->count (outletOf (1, aftertouchOut)), 2);

    p->clear();
    p->sendFloat (pbChannel, 2.0f);
    // Pitch bend has no note step; it reaches the voices of its channel, here voice 2 alone.
    p->sendFloat (pbValue, 0.25f);
    EXPECT_EQ (floats (p->sent (outletOf (2, pitchBendOut))), Floats { 0.25f });
    EXPECT_EQ (p->count (outletOf (0, pitchBendOut)) + p->count (outletOf (1, pitchBendOut)), 0);
}

//==============================================================================
// The mono styles of "poly" on voice 1: (note, velocity) pairs and what voice 1 receives.
struct MonoCase
{
    const char* name;
    // 1 retriggers with each new key, 2 is legato; 0 would be the poly style.
    float inputStyle;
    std::vector<std::pair<float, float>> keys;
    // The full sequence expected from the note and the velocity outlet of voice 0, from the first
    // key on.
    Floats notes, velocities;
};

void PrintTo (const MonoCase& c, std::ostream* os) { *os << c.name; }

class PolyMonoStyles : public ::testing::TestWithParam<MonoCase> {};

TEST_P (PolyMonoStyles, LastNotePriority)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject ("poly 2");
    ASSERT_TRUE (p.ok()) << p.error();
    // The style goes first, as a change of style ends the notes that are sounding.
    p->sendFloat (style, c.inputStyle);

    for (const auto& [n, v] : c.keys)
        event (p, n, v);

    EXPECT_EQ (floats (p->sent (outletOf (0, noteOut))), c.notes);
    EXPECT_EQ (floats (p->sent (outletOf (0, velocityOut))), c.velocities);
    // event does send an offset, but the mono styles pass none on, and the second voice stays
    // unused.
    EXPECT_EQ (p->count (outletOf (0, offsetOut)) + p->count (outletOf (1, noteOut)), 0);
}

// Keys 60 to 70 go down and then 70 comes up. The stack holds ten keys, 60 to 69, so 70 is the one
// that finds no place.
std::vector<std::pair<float, float>> elevenKeysThenTopUp()
{
    std::vector<std::pair<float, float>> keys;

    for (int k = 0; k < 11; ++k)
        keys.push_back ({ 60.0f + (float) k, 100.0f });

    keys.push_back ({ 70.0f, 0.0f });
    return keys;
}

// In the Mono row the release of 64 falls back to 60 and sends velocity 90, the latest one played,
// not the 100 that came with 60. The Legato row sends the same three notes but the velocity of the
// first key alone. When the last key comes up its 0 goes out and no note is sent.
INSTANTIATE_TEST_SUITE_P (
    Styles, PolyMonoStyles,
    ::testing::Values (
        MonoCase { "Mono", 1.0f, { { 60, 100 }, { 64, 90 }, { 64, 0 } }, { 60, 64, 60 }, { 100, 90, 90 } },
        MonoCase { "Legato", 2.0f, { { 60, 100 }, { 64, 90 }, { 64, 0 } }, { 60, 64, 60 }, { 100 } },
        MonoCase { "LastKeyUpSendsItsVelocity", 1.0f, { { 60, 100 }, { 60, 0 } }, { 60 }, { 100, 0 } },
        MonoCase { "ReleasingAnUnderKeyChangesNothing", 1.0f, { { 60, 100 }, { 64, 90 }, { 60, 0 } }, { 60, 64 }, { 100, 90 } },
        // the eleventh key sounds without being stored; its key-up falls back to the tenth, still held
        MonoCase { "EleventhKeyUpFallsBackToTheTenth", 1.0f, elevenKeysThenTopUp(),
                   { 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 69 },
                   { 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100 } }),
    [] (const auto& param) { return std::string (param.param.name); });

// The stack is separate from the voices, so freeing voices is not enough: a key left on it would
// sound again at the next key-up.
TEST (PolyVoiceHandler, AllNotesOffEmptiesTheMonoStack)
{
    auto p = test::patchWithObject ("poly 2");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (style, 1.0f);
    event (p, 60.0f, 100.0f);
    event (p, 64.0f, 100.0f);
    p->clear();
    p->controller().allNotesOff();
    EXPECT_EQ (floats (p->sent (outletOf (0, velocityOut))), Floats { -1.0f });
    EXPECT_EQ (poly (p).getHeldCount(), 0);

    // the keys held before are gone: releasing a new key does not bring 64 back
    p->clear();
    event (p, 67.0f, 80.0f);
    event (p, 67.0f, 0.0f);
    EXPECT_EQ (floats (p->sent (outletOf (0, noteOut))), Floats { 67.0f });
    // The extra parentheses are needed because the preprocessor splits macro arguments at a comma
    // inside braces.
    EXPECT_EQ (floats (p->sent (outletOf (0, velocityOut))), (Floats { 80.0f, 0.0f }));
}

//==============================================================================
enum MonoPort { monoNote = 0, monoVelocity = 1, monoLegato = 2, monoOffset = 3 };
// Enumerators without a scope share the namespace, so these cannot reuse names such as velocityOut
// from the poly enums above.
enum MonoOut { pitchOut = 0, monoVelocityOut = 1, keysOut = 2, monoOffsetOut = 3 };

struct MonoHandlerCase
{
    const char* name;
    bool legato;
    std::vector<std::array<float, 3>> events; // note, velocity, offset
    // One list for each outlet, each with the complete sequence. A list that stays shorter than
    // the others means that some event sent nothing there.
    Floats pitch, velocities, keys, offsets;
};

void PrintTo (const MonoHandlerCase& c, std::ostream* os) { *os << c.name; }

class MonoHandler : public ::testing::TestWithParam<MonoHandlerCase> {};

TEST_P (MonoHandler, Sends)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject ("mono");
    ASSERT_TRUE (p.ok()) << p.error();
    // Sent before the first key, so the whole case runs in one mode.
    p->sendFloat (monoLegato, c.legato ? 1.0f : 0.0f);

    for (const auto& e : c.events)
    {
        // Note, velocity and offset in this order make one key event; mono has no channel inlet.
        p->sendFloat (monoNote, e[0]);
        p->sendFloat (monoVelocity, e[1]);
        p->sendFloat (monoOffset, e[2]);
    }

    EXPECT_EQ (floats (p->sent (pitchOut)), c.pitch);
    EXPECT_EQ (floats (p->sent (monoVelocityOut)), c.velocities);
    EXPECT_EQ (floats (p->sent (keysOut)), c.keys);
    EXPECT_EQ (floats (p->sent (monoOffsetOut)), c.offsets);
}

// Neighbouring keys from 60 up, none released; keysDown (10) ends with 69.
std::vector<std::array<float, 3>> keysDown (int count)
{
    std::vector<std::array<float, 3>> events;

    for (int k = 0; k < count; ++k)
        events.push_back ({ 60.0f + (float) k, 100.0f, 0.0f });

    return events;
}

// Both lists are copies, so a case can join temporary lists without changing a shared one.
std::vector<std::array<float, 3>> plus (std::vector<std::array<float, 3>> a, std::vector<std::array<float, 3>> b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// ramp (9, 60, 1) gives 60 to 68, and ramp (9, 1, 1) the key counts 1 to 9.
Floats ramp (int count, float first, float step)
{
    Floats out;

    for (int k = 0; k < count; ++k)
        out.push_back (first + step * (float) k);

    return out;
}

Floats repeat (int count, float value) { return Floats ((size_t) count, value); }

// Adds one value at the end, used for the note that sounds again after a fall back.
Floats plus1 (Floats a, float value)
{
    a.push_back (value);
    return a;
}

// The fall back from 64 to 60 repeats velocity 90 and passes on the offset 7 of the key-up, but
// sends no key count: counts go out with key-downs. In legato the same fall back sends the pitch
// alone. With ten keys down nine are heard; releasing 69 sends nothing, and releasing 68 brings
// back 67, which makes ten velocities but nine counts. With eleven, the releases of 70 and 69 send
// nothing and 68 sounds on.
INSTANTIATE_TEST_SUITE_P (
    Stack, MonoHandler,
    ::testing::Values (
        MonoHandlerCase { "KeyDown", false, { { 60, 100, 5 } }, { 60 }, { 100 }, { 1 }, { 5 } },
        MonoHandlerCase { "SecondKeyTakesOver", false, { { 60, 100, 5 }, { 64, 90, 0 } }, { 60, 64 }, { 100, 90 }, { 1, 2 }, { 5, 0 } },
        MonoHandlerCase { "SecondKeyLegato", true, { { 60, 100, 5 }, { 64, 90, 0 } }, { 60, 64 }, { 100 }, { 1, 2 }, { 5, 0 } },
        MonoHandlerCase { "FallBackWithLatestVelocity", false, { { 60, 100, 5 }, { 64, 90, 0 }, { 64, 0, 7 }, { 60, 0, 3 } },
                          { 60, 64, 60 }, { 100, 90, 90, 0 }, { 1, 2 }, { 5, 0, 7, 3 } },
        MonoHandlerCase { "FallBackLegato", true, { { 60, 100, 5 }, { 64, 90, 0 }, { 64, 0, 7 } },
                          { 60, 64, 60 }, { 100 }, { 1, 2 }, { 5, 0 } },
        MonoHandlerCase { "ReleasingAnUnderKeySendsNothing", false, { { 60, 100, 0 }, { 64, 90, 0 }, { 60, 0, 0 } },
                          { 60, 64 }, { 100, 90 }, { 1, 2 }, { 0, 0 } },
        // the tenth key is stored but not heard; releasing it and then the ninth falls back to the eighth
        MonoHandlerCase { "TenthKeyIsSilent", false, plus (keysDown (10), { { 69, 0, 0 }, { 68, 0, 0 } }),
                          plus1 (ramp (9, 60, 1), 67), repeat (10, 100), ramp (9, 1, 1), repeat (10, 0) },
        // the eleventh key is ignored: its key-up must leave the ninth key sounding
        MonoHandlerCase { "IgnoredEleventhKeyUpCutsNothing", false, plus (keysDown (11), { { 70, 0, 0 }, { 69, 0, 0 } }),
                          ramp (9, 60, 1), repeat (9, 100), ramp (9, 1, 1), repeat (9, 0) }),
    [] (const auto& param) { return std::string (param.param.name); });

TEST (MonoVoiceHandler, PortsAndTexts)
{
    auto p = test::patchWithObject ("mono");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();
    EXPECT_EQ (o->getTypeName(), "mono");
    EXPECT_EQ (o->getDescription(), "monophonic voice handler");
    ASSERT_EQ (o->getNumInlets(), 4);
    ASSERT_EQ (o->getNumOutlets(), 4);
    EXPECT_EQ (o->getInlets()[2]->description, "mono/legato");
    EXPECT_EQ (o->getOutlets()[2]->description, "numkeysdown");
}

TEST (MonoVoiceHandler, AllNotesOffEndsTheNoteAndEmptiesTheStack)
{
    auto p = test::patchWithObject ("mono");
    ASSERT_TRUE (p.ok()) << p.error();

    // Two keys are held, so a stack that was not emptied would have something to fall back to.
    for (float n : { 60.0f, 64.0f })
    {
        p->sendFloat (monoNote, n);
        p->sendFloat (monoVelocity, 100.0f);
        p->sendFloat (monoOffset, 0.0f);
    }

    p->clear();
    // Uses the notification by its text, where the poly tests call allNotesOff on the controller.
    p->controller().notify ("allnotesoff", nullptr);
    EXPECT_EQ (floats (p->sent (monoVelocityOut)), Floats { -1.0f });
    EXPECT_EQ (floats (p->sent (monoOffsetOut)), Floats { 0.0f });
    // The note ends through its velocity; a pitch here would mean that the handler fell back to
    // key 60.
    EXPECT_EQ (p->count (pitchOut), 0);

    // a new key and its release: nothing held before comes back
    p->clear();
    p->sendFloat (monoNote, 67.0f);
    p->sendFloat (monoVelocity, 80.0f);
    p->sendFloat (monoOffset, 0.0f);
    p->sendFloat (monoNote, 67.0f);
    p->sendFloat (monoVelocity, 0.0f);
    p->sendFloat (monoOffset, 0.0f);
    EXPECT_EQ (floats (p->sent (pitchOut)), Floats { 67.0f });
    // The count begins at 1 again. With the two old keys still on the stack it would be 3.
    EXPECT_EQ (floats (p->sent (keysOut)), Floats { 1.0f });
    // The release sends 0 because no other key is held; a fall back would have repeated the
    // velocity 80.
    EXPECT_EQ (floats (p->sent (monoVelocityOut)), (Floats { 80.0f, 0.0f }));
}
} // namespace

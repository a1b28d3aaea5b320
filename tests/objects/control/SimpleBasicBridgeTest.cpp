/*
 * Loads patches with objects that reach beyond the patch, to the host, the editor and the undo
 * history, and triggers them by inlet or by notification. Small recorders count the calls or
 * answer the questions those objects pass on. Threads matter throughout: tempo sends on whichever
 * thread notifies it, while batchstart and randomword act at once on the message thread but,
 * triggered from another one, wait for test::pumpMessages() and merge their triggers. The threaded
 * tests therefore join first, check that nothing has happened yet, and only then pump.
 */
#include "AllocationGuard.h"
#include "MessagePump.h"
#include "PatchHarness.h"
#include "objects/control/SimpleBasic.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Only the clearing of the browser is counted, since that is the editor's visible share of a batch
// start; the other calls are accepted and dropped.
struct EditorRecorder final : SimpleEditorLink
{
    void storeVariable (const std::string&, const std::string&) override {}
    void openPatchBrowser() override {}
    void closePatchBrowser() override {}
    void savePatchBrowser (const std::string&) override {}
    void clearBrowserForNewBatch() override { ++clears; }
    int clears = 0;
};

/** A host that answers only whether it runs standalone. */
struct StandaloneHost final : SimpleHost
{
    explicit StandaloneHost (bool on) : standalone (on) {}
    bool runsStandalone() const noexcept override { return standalone; }
    void loadPatchFile (const std::string&) override {}
    void startFreshPatch() override {}
    bool standalone;
};

/** Counts its performs and undos, so a test sees which transaction an undo took back. */
struct Step final : juce::UndoableAction
{
    explicit Step (int& counter) : count (counter) {}
    // Both methods must return true: the undo manager discards an action whose perform fails and
    // clears its history when an undo fails. The counter thus equals the number of steps currently
    // in effect.
    bool perform() override { ++count; return true; }
    bool undo() override { --count; return true; }
    int& count;
};

/** A batch started: the step recorded before it is no longer in the current
    transaction, so one undo takes back only what followed. */
bool batchStarted (juce::UndoManager& undo)
{
    // Zero is also the answer when nothing was ever recorded, so this means something only after a
    // Step has been performed, as SetUp does.
    return undo.getNumActionsInCurrentTransaction() == 0;
}

std::set<std::string> allWords()
{
    std::set<std::string> words;
    for (int i = 0; i < SimpleRandomWord::numWords; ++i)
        words.insert (SimpleRandomWord::wordAt (i));
    return words;
}
} // namespace

//==============================================================================
TEST (HostBridges, PortsAndTexts)
{
    const struct
    {
        const char* name;
        const char* description;
        std::vector<const char*> inlets, outlets;
        const char* flags;
    } cases[] = {
        { "undoredo", "manages undo and redo", { "undo (bang)", "redo (bang)" }, {}, "" },
        { "tempo", "manages tempo", {}, { "tempo" }, "tempo" },
        { "pluginformat", "outputs the plugin format for specific functionality (1=standalone, 2=au, 3=vst, 4=aax)",
          { "trigger output" }, { "output (1=st 0=everything else)" }, "" },
        { "audiosettings", "tells the standalone to display audio settings", { "show window" }, {}, "" },
        { "batchstart", "tell object controller to start or end a batch (1/0)", { "start or end batch (1/0)" }, {}, "" },
        { "patchchanged", "tells the controller that patch has changed using notification system", { "changed patch name" }, {},
          "currentpatch" },
        { "randomword", "tell me a random word", { "do it" }, { "ok" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = test::patchWithObject (c.name);
        ASSERT_TRUE (p.ok()) << p.error();
        auto* o = p.target();
        EXPECT_EQ (o->getTypeName(), c.name);
        EXPECT_EQ (o->getDescription(), c.description);
        EXPECT_EQ (o->getCategories(), "Basic");
        EXPECT_EQ (o->getNotificationFlagText(), c.flags);
        // The counts are asserted, not just expected, because the loops below index the object's
        // ports by the length of the expected lists and would run past the end if there were
        // fewer.
        ASSERT_EQ (o->getNumInlets(), (int) c.inlets.size());
        ASSERT_EQ (o->getNumOutlets(), (int) c.outlets.size());
        for (size_t k = 0; k < c.inlets.size(); ++k)
        {
            EXPECT_EQ (o->getInlets()[k]->description, c.inlets[k]);
            EXPECT_EQ (o->getInlets()[k]->type, CONTYPE_FLOAT);
        }
        for (size_t k = 0; k < c.outlets.size(); ++k)
        {
            EXPECT_EQ (o->getOutlets()[k]->description, c.outlets[k]);
            EXPECT_EQ (o->getOutlets()[k]->type, CONTYPE_FLOAT);
        }
    }
}

TEST (HostBridges, UndoRedoByInlet)
{
    auto p = test::patchWithObject ("undoredo");
    ASSERT_TRUE (p.ok()) << p.error();

    // without an undo manager nothing happens
    p.sendBang (0);

    juce::UndoManager undo;
    p.controller().setUndoManager (undo);
    int count = 0;
    undo.perform (new Step (count));
    // Without this break both steps would share one transaction and a single undo would take the
    // count from 2 straight to 0.
    undo.beginNewTransaction();
    undo.perform (new Step (count));
    ASSERT_EQ (count, 2);

    // The rows build on each other from a count of 2: two undos by inlet 0 give 1 and 0, inlet 2
    // does not exist and changes nothing, two redos by inlet 1 give 1 and 2, and inlet 3 is
    // ignored again. A number acts just like a bang, so its value of -5 plays no part.
    const struct { int inlet; bool asNumber; int after; } steps[] = {
        { 0, false, 1 }, { 0, true, 0 }, { 2, false, 0 }, { 1, true, 1 }, { 1, false, 2 }, { 3, true, 2 },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.inlet);
        if (s.asNumber)
            p.sendFloat (s.inlet, -5.0f);
        else
            p.sendBang (s.inlet);
        EXPECT_EQ (count, s.after);
    }
}

TEST (HostBridges, TempoPassesAtOnce)
{
    auto p = test::patchWithObject ("tempo");
    ASSERT_TRUE (p.ok()) << p.error();

    float bpm = 120.0f;
    p.controller().notify ("tempo", &bpm);
    ASSERT_EQ (p.count (0), 1);
    EXPECT_EQ (p.lastFloat (0), 120.0f);

    // the host's changes go out as the audio thread announces them
    std::thread audio ([&] { float t = 98.5f; p.controller().notify ("tempo", &t); });
    audio.join();
    // No messages are pumped between the join and this check, so the number must have left the
    // outlet on the notifying thread itself.
    ASSERT_EQ (p.count (0), 2);
    EXPECT_EQ (p.lastFloat (0), 98.5f);

    // unconnected, nothing happens
    auto lone = test::loadPatch ({ "+ name=\"tempo\"," });
    lone->notify ("tempo", &bpm);
}

TEST (HostBridges, TempoAllocatesNothingOnTheAudioPath)
{
    // into the right inlet of "float", which only stores it
    auto c = test::loadPatch ({ "+ name=\"tempo\",", "+ name=\"float\",", "> 0 0 1 1" });
    float bpm = 140.0f;
    // The first pass is not measured and may still set up whatever is needed once. The measured
    // pass carries a different number, so it is not a mere repeat.
    c->notify ("tempo", &bpm);
    bpm = 141.0f;
    EXPECT_NO_ALLOCATION (c->notify ("tempo", &bpm));
}

TEST (HostBridges, PluginFormatFollowsTheStandaloneFlag)
{
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone);
        auto p = test::patchWithObject ("pluginformat");
        ASSERT_TRUE (p.ok()) << p.error();

        StandaloneHost host (standalone);
        p.controller().setHost (&host);
        p.sendBang (0);
        p.sendFloat (0, 3.0f);
        // What arrives is only a trigger: neither the number 3 nor the text "2" chooses the
        // answer, which depends on the host alone.
        p.sendString (0, "2");
        ASSERT_EQ (p.count (0), 3);
        for (const auto& m : p.sent (0))
            EXPECT_EQ (m.number, standalone ? 1.0f : 0.0f);
        // The host is declared after the patch and so destroyed before it; the controller has to
        // give up the pointer while the host still exists.
        p.controller().setHost (nullptr);
    }
}

TEST (HostBridges, AudioSettingsHasNoEffect)
{
    auto p = test::patchWithObject ("audiosettings");
    ASSERT_TRUE (p.ok()) << p.error();
    p.sendBang (0);
    p.sendFloat (0, 1.0f);
    p.sendString (0, "1");
    EXPECT_EQ (p.controller().getPatchName(), "");
}

TEST (HostBridges, PatchChangedAnnouncesTheNameBeforeReturning)
{
    auto c = test::loadPatch ({ "+ name=\"patchchanged\",", "+ name=\"patchbrowser\"," });
    auto* changed = c->getObjects()[0];

    changed->stringvalue (0, "Glass Pad");
    // Read straight after the call with no pumping, so both the browser object's text and the
    // controller's patch name must be updated before stringvalue returns.
    EXPECT_EQ (c->getObjects()[1]->getAttribute ("text"), "Glass Pad");
    EXPECT_EQ (c->getPatchName(), "Glass Pad");

    // A number does not rename the patch, and the null pointer requires that the value is not even
    // read.
    changed->floatvalue (0, nullptr);
    changed->bang (0);
    EXPECT_EQ (c->getPatchName(), "Glass Pad");
}

//==============================================================================
class BatchStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        p = test::patchWithObject ("batchstart");
        ASSERT_TRUE (p.ok()) << p.error();
        p.controller().setUndoManager (undo);
        // A recorded step makes the current transaction non-empty, which is what lets
        // batchStarted() tell a started batch from an untouched history.
        undo.perform (new Step (count));
        ASSERT_FALSE (batchStarted (undo));
    }

    // The recorders live on the stack of the test bodies, so the pointer is cleared before the
    // fixture's patch and controller are destroyed.
    void TearDown() override { p.controller().setEditor (nullptr); }

    test::Patch p;
    juce::UndoManager undo;
    int count = 0;
};

TEST_F (BatchStart, NumbersNotAboveZeroDoNothing)
{
    EditorRecorder editor;
    p.controller().setEditor (&editor);

    p.sendFloat (0, 0.0f);
    p.sendFloat (0, -1.0f);
    p.sendString (0, "0");
    p.sendBang (0);
    // Pumping shows that the batch was not merely put off: if a start were still waiting on the
    // message thread, it would run here and be counted.
    test::pumpMessages();
    EXPECT_FALSE (batchStarted (undo));
    EXPECT_EQ (editor.clears, 0);
}

TEST_F (BatchStart, OneOnTheMessageThreadStartsBeforeReturning)
{
    EditorRecorder editor;
    p.controller().setEditor (&editor);

    p.sendFloat (0, 1.0f);
    EXPECT_TRUE (batchStarted (undo));
    EXPECT_EQ (editor.clears, 1);

    // The first start left the current transaction empty; without a new step the second check
    // would pass even if the text "1" did nothing.
    undo.perform (new Step (count));
    p.sendString (0, "1");
    EXPECT_TRUE (batchStarted (undo));
    EXPECT_EQ (editor.clears, 2);
}

TEST_F (BatchStart, WithoutAnEditorOnlyTheUndoStepBegins)
{
    p.sendFloat (0, 1.0f);
    EXPECT_TRUE (batchStarted (undo));
}

TEST_F (BatchStart, FromAnotherThreadItStartsLaterOnTheMessageThread)
{
    EditorRecorder editor;
    p.controller().setEditor (&editor);

    std::thread audio ([this] { float one = 1.0f; p.target()->floatvalue (0, &one); p.target()->floatvalue (0, &one); });
    audio.join();
    // Both triggers have returned by now, but the undo manager and the editor must be untouched
    // until the message thread gets its turn.
    EXPECT_FALSE (batchStarted (undo));
    EXPECT_EQ (editor.clears, 0);

    test::pumpMessages();
    EXPECT_TRUE (batchStarted (undo));
    EXPECT_EQ (editor.clears, 1); // the two triggers merged into one batch
}

TEST_F (BatchStart, HideAndShowAlsoStartABatch)
{
    EditorRecorder editor;
    p.controller().setEditor (&editor);

    for (const char* text : { "hide", "show" })
    {
        SCOPED_TRACE (text);
        // Each word needs its own step, or "show" would find the transaction still empty from
        // "hide" and prove nothing.
        undo.perform (new Step (count));
        p.sendString (0, text);
        EXPECT_TRUE (batchStarted (undo));
    }
    EXPECT_EQ (editor.clears, 2);
}

//==============================================================================
TEST (RandomWord, RandValuesPickTheirEntries)
{
    // 0 and 10000 must give the same word and 10001 a different one, so larger values lead back
    // into the table instead of being refused.
    EXPECT_EQ (SimpleRandomWord::wordForRandomValue (0), "hedaf");
    EXPECT_EQ (SimpleRandomWord::wordForRandomValue (10000), "hedaf");
    EXPECT_EQ (SimpleRandomWord::wordForRandomValue (19999), "jazi");
    EXPECT_EQ (SimpleRandomWord::wordForRandomValue (10001), "nanu");
}

TEST (RandomWord, EveryOutputIsAWordOfTheTable)
{
    const auto words = allWords();
    auto p = test::patchWithObject ("randomword");
    ASSERT_TRUE (p.ok()) << p.error();

    p.sendBang (0);
    p.sendFloat (0, 0.0f);
    // "hide" and "show" are plain triggers for this object, each giving a word like any other
    // message, so four sends make four outputs.
    p.sendString (0, "hide");
    p.sendString (0, "show");
    ASSERT_EQ (p.count (0), 4);
    for (const auto& m : p.sent (0))
    {
        EXPECT_EQ (m.kind, test::Message::String);
        EXPECT_EQ (words.count (m.text), 1u) << m.text;
    }
}

TEST (RandomWord, TriggersFromAnotherThreadGiveOneWordOnTheMessageThread)
{
    auto p = test::patchWithObject ("randomword");
    ASSERT_TRUE (p.ok()) << p.error();

    std::thread audio ([&] { p.target()->bang (0); p.target()->bang (0); });
    audio.join();
    EXPECT_EQ (p.count (0), 0);

    test::pumpMessages();
    // Two bangs came in before the message thread ran, and they share one pending request, so a
    // single word goes out.
    ASSERT_EQ (p.count (0), 1);
    EXPECT_EQ (allWords().count (p.lastString (0)), 1u);
}

TEST (RandomWord, BangedAsSoonAsItExists)
{
    // The connection line comes after both objects, so print can log a word only if it is sent
    // once that connection is in place.
    auto c = test::loadPatch ({ "+ loadbang=\"1\", name=\"randomword\",", "+ name=\"print\",", "> 0 0 1 0" });
    test::pumpMessages();

    const auto& log = c->getLogText();
    const auto at = log.find ("print: ");
    ASSERT_NE (at, std::string::npos) << log;
    const auto end = log.find ('\n', at);
    // "print: " is 7 characters long, so the word starts at at + 7 and runs to the line break. For
    // "print: nanu" found at 0 the break is at 11, which leaves 4 characters.
    EXPECT_EQ (allWords().count (log.substr (at + 7, end - at - 7)), 1u) << log;
}

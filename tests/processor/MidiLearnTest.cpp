/*
 * Plays MIDI control changes through processBlock and follows learn mode from assignment to the
 * settings file and back. A bang on the "midiin" object switches learn mode, a parameter is
 * selected, and the next control change ties its number to that parameter and already drives it.
 * From then on, changes of that number are mapped onto the parameter's range. The assignments are
 * written to midi.xml when the processor is destroyed and read when the next one is built, so
 * tests of the file depend on that order.
 */
#include "ProcessorTestSupport.h"

#include "engine/SimpleObject.h"
#include "presets/Paths.h"
#include "processor/MidiLearn.h"
#include "views/KestroGraphics.h"

#include <gtest/gtest.h>

namespace
{
// Three parameters with different ranges: 0 to 1, -4 to 4 in whole steps, and 0 to 10. The order
// of the two "+" lines matters, because the tests fetch these objects by index: "midiin" is 0 and
// the recorder bound to "mix" is 1.
std::vector<std::string> learnPatch()
{
    return { "- mix 0 0 1 0 Mix", "- bend 0 -4 4 1 Bend", "- depth 0 0 10 0 Depth", "+ name=\"midiin\",",
             "+ name=\"testrecorder\", parameter=\"mix\"," };
}

/** Records the learn highlight it is told. */
class HighlightView final : public KestroGraphics
{
public:
    using KestroGraphics::KestroGraphics;
    void midiLearnSelect (bool on) override { calls.push_back (on); }
    std::vector<bool> calls;
};

class Learn : public ::testing::Test
{
protected:
    void SetUp() override { make(); }

    // Also serves as a restart within a test. Call processor.reset() first: the assignment builds
    // the new processor before it destroys the old one, which would then write its file too late
    // to be read.
    void make()
    {
        processor = test::makeProcessor (learnPatch());
        processor->prepareToPlay (44100.0, 64);
    }

    SimpleObjectController& controller() { return processor->getController(); }
    KFParameter& param (const char* name) { return *controller().getDeclaredByName().at (name); }
    SimpleObject& midiin() { return *controller().getObjects()[0]; }

    // Runs one whole block, as long as prepareToPlay announced, with the change at its first
    // sample. The change has been handled when this returns.
    void controlChange (int number, int value)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
        juce::AudioBuffer<float> buffer (2, 64);
        processor->processBlock (buffer, midi);
    }

    void learn (const char* name, int number)
    {
        // The bang toggles, so learn mode must be off when this helper is called; otherwise the
        // assignment would not take place.
        midiin().bang (0); // learn mode on
        controller().setMidiLearnSelection (&param (name));
        // The value 0 also drives the parameter, so it stands at the bottom of its range
        // afterwards.
        controlChange (number, 0);
        midiin().bang (0); // and off again
    }

    // Opens the file afresh, so it shows what has been written and is meaningful after
    // processor.reset(). An empty result can mean an empty entry or a missing key.
    juce::String stored (int number)
    {
        juce::PropertiesFile file (Paths::getSettingsFolder().getChildFile ("midi.xml"), {});
        return file.getValue ("cc" + juce::String (number));
    }

    // Outlives each processor made in a test, which lets a second one find the first one's file.
    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
};
} // namespace

TEST_F (Learn, ValuesMapOntoTheRange)
{
    learn ("mix", 1);
    EXPECT_EQ (param ("mix").getMidiController(), 1);

    // The centre is a special case: 64 gives exactly 0.5, though 64 / 127 would be about 0.504.
    // Its neighbour 63 follows the plain division, about 0.496.
    const struct
    {
        int value;
        float expected;
    } cases[] = { { 127, 1.0f }, { 0, 0.0f }, { 64, 0.5f }, { 63, 63.0f / 127.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        controlChange (1, c.value);
        EXPECT_EQ (param ("mix").getValue(), c.expected);
    }

    EXPECT_EQ (MidiLearn::positionFor (64), 0.5f);
}

TEST_F (Learn, WholeNumberParametersTruncate)
{
    learn ("bend", 2);
    controlChange (2, 100); // -4 + 8 * 100/127 = 2.2992
    EXPECT_EQ (param ("bend").getValue(), 2.0f);
}

TEST_F (Learn, TheAssigningChangeAlreadyDrives)
{
    // The steps are written out because learn() would send 0 and switch the mode off, hiding both
    // things checked here. The value 127 must take "depth" straight to its top, 10.
    midiin().bang (0);
    controller().setMidiLearnSelection (&param ("depth"));
    controlChange (4, 127);
    EXPECT_EQ (param ("depth").getValue(), 10.0f);
    EXPECT_EQ (controller().getMidiLearnSelection(), nullptr);
    EXPECT_TRUE (controller().isMidiLearnActive()); // learn mode stays on
}

TEST_F (Learn, RelearningMovesTheParameterAndPersists)
{
    learn ("mix", 7);
    learn ("mix", 10);
    learn ("depth", 10);

    const auto& lists = controller().getMidiLearnLists();
    // An emptied list keeps one null entry, so code that walks these lists must expect null.
    EXPECT_EQ (lists[7], (std::vector<KFParameter*> { nullptr }));
    // Several parameters can share a controller; they stay in the order they were assigned.
    EXPECT_EQ (lists[10], (std::vector<KFParameter*> { &param ("mix"), &param ("depth") }));

    controlChange (10, 127);
    EXPECT_EQ (param ("mix").getValue(), 1.0f);
    EXPECT_EQ (param ("depth").getValue(), 10.0f);

    processor.reset();
    EXPECT_EQ (stored (7), "");
    // Each name is followed by a blank, the last one included.
    EXPECT_EQ (stored (10), "mix depth ");

    make(); // read back at the next start
    EXPECT_EQ (param ("mix").getMidiController(), 10);
    EXPECT_EQ (controller().getMidiLearnLists()[10].size(), 2u);
}

TEST_F (Learn, UnknownNamesInTheFileAreDropped)
{
    // The running processor must be gone before the file is edited, or its own write at exit would
    // replace the edit.
    processor.reset();
    {
        juce::PropertiesFile file (Paths::getSettingsFolder().getChildFile ("midi.xml"), {});
        file.setValue ("cc3", "nosuch mix ");
        ASSERT_TRUE (file.save());
    }

    make();
    EXPECT_EQ (param ("mix").getMidiController(), 3);
    EXPECT_EQ (controller().getMidiLearnLists()[3], (std::vector<KFParameter*> { &param ("mix") }));
    processor.reset();
    // The unknown name is gone from the file as well, since the exit write is made from the lists
    // and not from the old text.
    EXPECT_EQ (stored (3), "mix ");
}

TEST_F (Learn, ClearingForgetsEveryAssignment)
{
    learn ("mix", 1);
    learn ("bend", 2);
    midiin().bang (0);
    controller().setMidiLearnSelection (&param ("depth"));
    midiin().bang (1); // clear
    EXPECT_EQ (controller().getMidiLearnSelection(), nullptr);
    // Had the selection survived, this change would have tied "depth" to controller 3.
    controlChange (3, 0); // the table is cleared at the start of the next block

    EXPECT_EQ (param ("mix").getMidiController(), -1);
    EXPECT_EQ (param ("bend").getMidiController(), -1);
    EXPECT_EQ (controller().getMidiLearnLists()[1], (std::vector<KFParameter*> { nullptr }));
    EXPECT_EQ (controller().getMidiLearnSelection(), nullptr);
    EXPECT_TRUE (controller().isMidiLearnActive()); // clearing leaves the mode alone

    controlChange (1, 127);
    // learn() left "mix" at 0. A surviving assignment would move it to 1 here.
    EXPECT_EQ (param ("mix").getValue(), 0.0f);

    processor.reset();

    for (int n : { 0, 1, 2, 127 })
        EXPECT_EQ (stored (n), "") << n;
}

TEST_F (Learn, HighlightGoesOffOnTheMessageThread)
{
    auto* bound = controller().getObjects()[1];
    auto* view = new HighlightView (bound);
    bound->setView (view); // owned by the object from here on

    learn ("mix", 5);
    // The assignment has been made by now, but the view's call is still waiting for the message
    // thread.
    EXPECT_TRUE (view->calls.empty()); // views are never touched on the audio thread

    processor->runMessageThreadWork();
    EXPECT_EQ (view->calls, std::vector<bool> { false });
}

TEST_F (Learn, SettingsDialogueSwitchesLearnThroughThePatch)
{
    // The built-in patch routes these notifications into "midiin"; here the processor's
    // side is checked: the notification goes out with the switch's value.
    test::clearReceived (controller());
    processor->getUserSettings().getTree().setProperty ("midiLean", true, nullptr);
    const auto sent = test::received (controller());
    // One change of the switch gives one notification, and true arrives as the number 1.
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_STREQ (sent[0].name, "togglemidicc");
    EXPECT_EQ (sent[0].number, 1.0f);
}

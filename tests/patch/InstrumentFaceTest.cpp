// The performance face of the built-in instrument: its frame-level controls and the
// message logic between them (look, Freeze, randomise buttons, additional controls,
// visualiser click), and what the top level hands the face, seen through the
// processor with the real objects. A bus recorder at the end of the top level and a
// stand-in for "batchstart" keep one ordered log of what leaves the face.

#include "../processor/ProcessorTestSupport.h"
#include "../support/AllocationGuard.h"

#include "engine/KFParameter.h"
#include "engine/SimpleFactory.h"
#include "support/CaseNames.h"
#include "support/MessagePump.h"
#include "engine/SimpleObject.h"
#include "objects/control/EnvelopeControls.h"
#include "objects/control/SimpleBasic.h"
#include "patch/InstrumentPatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

namespace
{
constexpr int kFaceBlockSize = 64;

/** One log for every stand-in, in the order things happened. */
std::vector<std::string>& events()
{
    // One log serves the whole process, since the function-local static outlives each test. The
    // fixture's constructor therefore empties it before anything is loaded.
    static std::vector<std::string> all;
    return all;
}

std::string numberText (float v)
{
    char text[32];
    // %g keeps six significant digits and drops trailing zeros, so a float 0 logs as "0". A value
    // that arrives as text keeps its own form, such as "0.000000", so the log also shows which
    // kind of payload was sent.
    std::snprintf (text, sizeof (text), "%g", (double) v);
    return text;
}

/** Subscribes to the buses the face and the top level publish and logs "name payload". */
class BusRecorder final : public SimpleObject
{
public:
    BusRecorder (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        setTypeName ("facebusrecorder");
        // Only the buses listed here reach notify, so a test that looks for another bus name in
        // the log needs it added. Inputs such as "bigrand", "currentpatch" and "darkmode" are not
        // listed and leave no entry.
        setNotificationFlagText ("timbremacrorand,eg1random,eg2random,modmacrorand,lforandom,effectrandom,fxshow,"
                                 "l_fxlfo,vizclick,limitlow,limithi,limitcurve,freeze-macros");
    }

    void render (int) override {}
    void floatvalue (int, const float*) override {}

    void notify (const std::string& name, void* payload) override
    {
        std::string text;

        // The payload is an untyped pointer, so its kind has to be known before it is cast.
        // Reading a text payload as a float would log nonsense or read past its end.
        switch (kindOfPayload (name, payload, *this))
        {
            case BusPayload::none:    text = "none"; break;
            case BusPayload::bang:    text = "bang"; break;
            case BusPayload::number:  text = numberText (*static_cast<const float*> (payload)); break;
            case BusPayload::integer: text = std::to_string (*static_cast<const int32_t*> (payload)); break;
            case BusPayload::text:    text = static_cast<const char*> (payload); break;
        }

        events().push_back (name + " " + text);
    }
};

/** Stands in for "batchstart": logs each number it receives. */
class BatchStartStandIn final : public SimpleObject
{
public:
    BatchStartStandIn (int argc, const std::string* argv) : SimpleObject (argc, argv)
    {
        // The type name stays "batchstart" although the factory entry and the edited patch line
        // say "recordingbatchstart".
        setTypeName ("batchstart");
        addInlet ("start or end batch (1/0)", CONTYPE_FLOAT);
    }

    void render (int) override {}
    void floatvalue (int, const float* value) override { events().push_back ("batchstart " + numberText (*value)); }
};

/** Logs what the host hears from one host parameter. */
struct HostLog final : juce::AudioProcessorParameter::Listener
{
    // JUCE passes the normalised 0..1 value here, not the parameter's own range, so a -1..1
    // parameter at 0 is logged as 0.5.
    void parameterValueChanged (int, float v) override { values.push_back (v); }
    void parameterGestureChanged (int, bool) override {}
    std::vector<float> values;
};

// Each name serves three lookups: the declared parameter, the host parameter in the value tree
// state, and the "parameter" attribute of a knob on the face.
const char* const macroParameters[] = { "oscbalance", "timbre", "op1modenvscale", "op2envscale", "modulation", "effects" };

class Face : public ::testing::Test
{
protected:
    /** withRecorder false leaves the patch's objects alone (the recorder allocates as it logs). */
    explicit Face (bool withRecorder = true)
    {
        // The log must be emptied before the processor is made, because loading the patch already
        // publishes values that the load test counts.
        events().clear();
        SimpleFactory::Instance().add<BusRecorder> ("facebusrecorder");
        SimpleFactory::Instance().add<BatchStartStandIn> ("recordingbatchstart");
        // A copy is edited, so the built-in patch stays as it is for other tests.
        auto lines = proj_blueprint;
        // Without a recorder this starts as true, which skips the insertion and still satisfies
        // the check after the loop.
        bool recorderPlaced = ! withRecorder;
        int depth = 0;

        // The size is read again on each pass because the insertion below makes the list one line
        // longer.
        for (size_t k = 0; k < lines.size(); ++k)
        {
            auto& line = lines[k];

            // The searched text is 18 characters long including its comma, which is the count that
            // replace removes. Lines at every nesting depth are examined, and a line without the
            // text is left alone.
            if (const auto at = line.find ("name=\"batchstart\","); at != std::string::npos)
                line.replace (at, 18, "name=\"recordingbatchstart\",");

            // The depth tells the top level's own connection lines from those inside nested
            // blocks. Only a line starting with ">" at depth 0 marks the end of the top-level
            // object list.
            if (line.rfind ("{", 0) == 0)
                ++depth;
            else if (line == "}")
                --depth;
            else if (depth == 0 && line.rfind (">", 0) == 0 && ! recorderPlaced)
            {
                // The last top-level slot: no connection line changes.
                lines.insert (lines.begin() + (long) k, "+ name=\"facebusrecorder\",");
                // After the insertion the same ">" line sits at k + 1 and is visited next. This
                // flag keeps it from triggering another insertion, and so on without end.
                recorderPlaced = true;
            }
        }

        EXPECT_TRUE (recorderPlaced);
        processor = test::makeProcessor (lines);
        processor->prepareToPlay (44100.0, kFaceBlockSize);
        // One block and its message work run before any test body, so what loading left pending
        // has been delivered and logged by then.
        play();
        face = findFace();
    }

    SimpleObjectController& controller() { return processor->getController(); }

    /** One block, then the message thread's pending work. */
    void play()
    {
        juce::AudioBuffer<float> buffer (2, kFaceBlockSize);
        juce::MidiBuffer none;
        buffer.clear();
        // The order matters: the block handles what was queued for the audio thread, and the call
        // after it handles what the block left for the message thread. A test that changes a value
        // and reads the result in the face needs both.
        processor->processBlock (buffer, none);
        processor->runMessageThreadWork();
    }

    SimpleObject* findFace()
    {
        // The face is taken to be the first top-level container with a view of its own. Without
        // one the result is null, which the load test and the census check first.
        for (auto* o : controller().getObjects())
            if (o != nullptr && o->getAttribute ("name") == "container" && o->getAttribute ("ui") == "1")
                return o;

        return nullptr;
    }

    /** The frame-level object whose attribute key holds value. */
    SimpleObject& frameObject (const char* key, const std::string& value)
    {
        // Attributes are compared as exact text and the first match wins, so key and value
        // together must pick out one child. The face must have been found before this is called.
        for (auto* child : face->getChildren())
            if (child != nullptr && child->getAttribute (key) == value)
                return *child;

        // Throwing makes a renamed or missing control fail the test with its key and value in the
        // message, and lets the callers work with plain references.
        throw std::runtime_error (std::string ("no frame-level object with ") + key + " " + value);
    }

    SimpleObject& control (const std::string& tooltip) { return frameObject ("tooltip", tooltip); }
    SimpleObject& knob (const std::string& parameter) { return frameObject ("parameter", parameter); }
    SimpleObject& freezeButton() { return control ("Freeze Macros - no change on patch load"); }
    SimpleObject& additionalButton() { return control ("Show/Hide Additional Controls"); }
    SimpleObject& visualiserArea() { return frameObject ("activeColour", "80FF0000"); }
    SimpleObject& pitchEnvelope() { return frameObject ("name", "pitchenvcontrol"); }

    /** The five views the additional-controls button shows and hides. */
    std::vector<SimpleObject*> additionalControls()
    {
        std::vector<SimpleObject*> found { &pitchEnvelope(), &knob ("portamento"), &knob ("tune") };

        // The two containers among the five views have no distinguishing name, so they are
        // recognised by their vertical position. Moving either one in the patch means changing
        // these numbers too.
        for (auto* child : face->getChildren())
            if (child != nullptr && child->getAttribute ("name") == "container"
                && (child->getAttribute ("ui_y") == "1366" || child->getAttribute ("ui_y") == "578"))
                found.push_back (child);

        return found;
    }

    /** What a click does: a toggle takes the other value, a trigger button outputs its own. */
    void click (SimpleObject& button)
    {
        // A trigger button is banged and holds no state to flip. A toggle at 0 is sent 1, and one
        // at any other value is sent 0, so two clicks bring it back to where it started.
        if (button.getAttribute ("trigger") == "1")
        {
            button.bang (0);
        }
        else
        {
            const float next = button.getFloatAttribute ("value") == 0.0f ? 1.0f : 0.0f;
            button.floatvalue (0, &next);
        }

        play();
    }

    void setVariable (const std::string& name, const std::string& value)
    {
        controller().setVariableValue (name, value);
        play();
    }

    // The at() call throws for an undeclared name, so a misspelt parameter fails the test instead
    // of yielding a null reference.
    KFParameter& declared (const std::string& name) { return *controller().getDeclaredByName().at (name); }

    /** As the host would: the host parameters hold the values too. */
    void setMacros (float v)
    {
        // Notifying the host keeps its copy in step with the declared value. Otherwise a later
        // reset could look like no change from the host's side.
        for (const char* name : macroParameters)
            declared (name).setValueNotifyingHost (v);

        play();
    }

    std::vector<std::string> eventsNamed (const std::string& prefix)
    {
        std::vector<std::string> found;

        // The added space makes the match cover the whole bus name: "l_fx" does not find "l_fxlfo
        // 0", while "l_fxlfo" does.
        for (const auto& e : events())
            if (e.rfind (prefix + " ", 0) == 0)
                found.push_back (e);

        return found;
    }

    // Members are destroyed in reverse order, so the settings home, declared first, is there
    // before the processor is made and outlasts it.
    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    // Not owned: it points into the processor's object tree and is valid only as long as the
    // processor is.
    SimpleObject* face = nullptr;
};

//==============================================================================
TEST_F (Face, LoadPublishesOnceHidesTheAdditionalControlsAndBindsThePitchEnvelope)
{
    ASSERT_NE (face, nullptr);
    // Comparing the whole list checks the count as well as the value, so a second publication
    // during loading would fail here.
    EXPECT_EQ (eventsNamed ("limitlow"), (std::vector<std::string> { "limitlow 64" }));
    EXPECT_EQ (eventsNamed ("limithi"), (std::vector<std::string> { "limithi 127" }));
    EXPECT_EQ (eventsNamed ("limitcurve"), (std::vector<std::string> { "limitcurve 2.76739" }));
    EXPECT_EQ (eventsNamed ("fxshow"), (std::vector<std::string> { "fxshow 0" }));
    EXPECT_EQ (eventsNamed ("l_fxlfo"), (std::vector<std::string> { "l_fxlfo 0" }));
    EXPECT_EQ (face->getAttribute ("image"), "DarkModeFrame-Simple.png");

    // Freeze's load bang comes before the additional-controls button's.
    const auto freezeSet = std::find (events().begin(), events().end(), "freeze-macros 0.000000");
    // These iterators point into the shared log, so nothing may play a block or otherwise add an
    // entry until the comparisons below are done.
    const auto fxshow = std::find (events().begin(), events().end(), "fxshow 0");
    ASSERT_NE (freezeSet, events().end());
    EXPECT_LT (freezeSet, fxshow);
    EXPECT_EQ (std::find (fxshow, events().end(), "l_fxlfo 0") - fxshow, 1); // right after fxshow
    EXPECT_EQ (controller().findVariable ("freeze-macros"), "0.000000");

    for (auto* o : additionalControls())
        EXPECT_EQ (o->getAttribute ("hide"), "1") << o->getAttribute ("name");

    // Bound to its three parameters and showing their defaults, not the stored start -0.957073.
    auto* envelope = dynamic_cast<PitchEnvelopeControl*> (&pitchEnvelope());
    ASSERT_NE (envelope, nullptr);
    // Each row pairs an attribute of the control with the parameter behind it. The row order is
    // also the attachment index, so 0 is the start, 1 the time and 2 the end.
    const char* const bound[][2] = { { "start", "pitchenvstart" }, { "time", "pitchenvattack" }, { "end", "pitchenvreleaselevel" } };

    for (size_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (bound[k][1]);
        ASSERT_NE (envelope->attachment (k), nullptr);
        EXPECT_EQ (envelope->attachment (k)->parameter, &declared (bound[k][1]));
        EXPECT_EQ (envelope->getAttribute (bound[k][0]), "0.000000");
    }

    // A parameter change reaches the control.
    declared ("pitchenvattack").setValue (0.25f);
    play();
    EXPECT_EQ (envelope->getAttribute ("time"), "0.250000");
}

TEST_F (Face, FrameLevelCensusOfViews)
{
    ASSERT_NE (face, nullptr);
    // Only children with a view are counted, so objects that merely pass messages can be added to
    // the face without changing the census. The breakdown by name adds up to the total: 5 + 8 + 6
    // + 2 + 1 + 1 = 23.
    std::map<std::string, int> withView;
    int total = 0;

    for (auto* child : face->getChildren())
        if (child != nullptr && child->getAttribute ("ui") == "1")
        {
            ++withView[child->getAttribute ("name")];
            ++total;
        }

    EXPECT_EQ (total, 23);
    EXPECT_EQ (withView, (std::map<std::string, int> { { "container", 5 }, { "buttonui", 8 }, { "knobui", 6 },
                                                         { "sliderui", 2 }, { "pitchenvcontrol", 1 }, { "bangui", 1 } }));

    // The EG1 and EG2 knobs come after the Freeze button, so they lie in front of it.
    auto slotOf = [this] (SimpleObject& o) { return std::find (face->getChildren().begin(), face->getChildren().end(), &o) - face->getChildren().begin(); };
    EXPECT_LT (slotOf (freezeButton()), slotOf (knob ("op1modenvscale")));
    EXPECT_LT (slotOf (freezeButton()), slotOf (knob ("op2envscale")));
}

//==============================================================================
struct FrameCase
{
    // The look is kept as text because that is how the variable is set, which lets rows try
    // fractions and words as well as 0 and 1.
    const char* darkmode;
    bool shown;
    const char* image;
};

class FrameImage : public Face, public ::testing::WithParamInterface<FrameCase>
{
};

TEST_P (FrameImage, FollowsTheLookAndTheAdditionalControls)
{
    const auto& c = GetParam();

    // The controls are opened before the look is set, so the image chosen next has to combine the
    // new look with a state that arrived earlier.
    if (c.shown)
        click (additionalButton());

    setVariable ("darkmode", c.darkmode);
    EXPECT_EQ (face->getAttribute ("image"), c.image);

    // The same value again sends the text again.
    face->setAttribute ("image", "elsewhere.png");
    setVariable ("darkmode", c.darkmode);
    EXPECT_EQ (face->getAttribute ("image"), c.image);

    // fxshow alone re-evaluates with the kept look.
    click (additionalButton());
    // The click flips the state the row began with, so a row that started with the controls shown
    // must now name the "Simple" image.
    const std::string other = c.shown ? "Simple" : "Full";
    EXPECT_NE (face->getAttribute ("image").find (other), std::string::npos) << face->getAttribute ("image");
    // The first four letters, "Dark" or "Ligh", are enough to prove that the look survived a
    // change of the other input.
    EXPECT_EQ (face->getAttribute ("image").substr (0, 4), std::string (c.image).substr (0, 4));
}

// The odd rows pin down how the text is read: "2" gives the dark look but "0.5" the light one, as
// when the number is cut to a whole one and anything but 0 is dark. Text that is no number, "abc",
// counts as 0.
INSTANTIATE_TEST_SUITE_P (Looks, FrameImage,
                          ::testing::Values (FrameCase { "1", false, "DarkModeFrame-Simple.png" },
                                             FrameCase { "1", true, "DarkModeFrame-Full.png" },
                                             FrameCase { "0", false, "LightModeFrame-Simple.png" },
                                             FrameCase { "0", true, "LightModeFrame-Full.png" },
                                             FrameCase { "1.000000", false, "DarkModeFrame-Simple.png" },
                                             FrameCase { "2", true, "DarkModeFrame-Full.png" },
                                             FrameCase { "0.5", false, "LightModeFrame-Simple.png" },
                                             FrameCase { "0.000000", true, "LightModeFrame-Full.png" },
                                             FrameCase { "abc", false, "LightModeFrame-Simple.png" }),
                          [] (const auto& row) { return test::caseName ("darkmode", row.param.darkmode, row.param.shown ? "full" : "simple"); });

//==============================================================================
struct LookCase
{
    const char* what;
    const char* darkmode;
    bool frozen;
    bool freezeFirst; // Freeze set before the look changes
    const char* suffix; // "Light" or "Dark"
    const char* knobColour;
};

class Look : public Face, public ::testing::WithParamInterface<LookCase>
{
};

TEST_P (Look, SkinsTheButtonsAndColoursTheKnobs)
{
    const auto& c = GetParam();

    // Start from the other look, so every image and colour has to change.
    setVariable ("darkmode", std::string (c.suffix) == "Dark" ? "0" : "1");

    // Freeze and the look both decide the knob colour, so each frozen row sets them in one of the
    // two possible orders and must reach the same result. In the light look that is 7394B1 either
    // way.
    if (c.frozen && c.freezeFirst)
        click (freezeButton());

    setVariable ("darkmode", c.darkmode);

    if (c.frozen && ! c.freezeFirst)
        click (freezeButton());

    for (const char* tip : { "Randomise Timbre Parameters", "Randomise OPR1 Envelopes", "Randomise OPR2 Envelopes",
                             "Randomise Modulation Parameters", "Randomise Effects Parameters" })
        EXPECT_EQ (control (tip).getAttribute ("image"), std::string ("SparkMacro") + c.suffix + "-76x46.png") << tip;

    EXPECT_EQ (control ("Keyboard Triggering Mode").getAttribute ("image"), std::string ("MonoPolySwitch") + c.suffix + "-106x46.png");
    EXPECT_EQ (freezeButton().getAttribute ("image"), std::string ("FreezeButton") + c.suffix + "-48x48.png");
    // This button has one image for both looks, unlike the others, so it must not take the suffix.
    EXPECT_EQ (additionalButton().getAttribute ("image"), "PlusCrossButton-48x48.png");

    for (const char* name : macroParameters)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (knob (name).getAttribute ("colour_fore"), c.knobColour);
        EXPECT_EQ (knob (name).getAttribute ("colour_corona"), c.knobColour);
        EXPECT_EQ (knob (name).getAttribute ("colour_corona_frame"), "55555533");
    }
}

// The four combinations of look and Freeze are covered, with the two frozen ones appearing twice,
// once for each order of events.
INSTANTIATE_TEST_SUITE_P (
    Looks, Look,
    ::testing::Values (LookCase { "light", "0", false, false, "Light", "444444" },
                       LookCase { "dark", "1", false, false, "Dark", "dbd7ff" },
                       LookCase { "light then frozen", "0", true, false, "Light", "7394B1" },
                       LookCase { "dark then frozen", "1", true, false, "Dark", "7AB9CD" },
                       LookCase { "frozen then light", "0", true, true, "Light", "7394B1" },
                       LookCase { "frozen then dark", "1", true, true, "Dark", "7AB9CD" }),
    [] (const ::testing::TestParamInfo<LookCase>& testCase)
    {
        // GoogleTest accepts only letters, digits and underscores in these names and needs them to
        // be unique, so "light then frozen" becomes "light_then_frozen".
        std::string name;

        for (char ch : std::string (testCase.param.what))
            name += std::isalnum ((unsigned char) ch) ? ch : '_';

        return name;
    });

//==============================================================================
TEST_F (Face, BigrandResetsTheMacrosOnlyWhileFreezeIsOff)
{
    // Each log is held by pointer so that its address, which the parameter keeps as its listener,
    // does not change when the vector grows.
    std::vector<std::unique_ptr<HostLog>> logs;

    for (const char* name : macroParameters)
    {
        logs.push_back (std::make_unique<HostLog>());
        processor->getValueTreeState().getParameter (name)->addListener (logs.back().get());
    }

    // Frozen: the macros stay, the other randomisers still run.
    setMacros (0.5f);
    click (freezeButton());
    ASSERT_EQ (freezeButton().getAttribute ("value"), "1.000000");
    float otherBefore[4];
    // These four show that bigrand really arrived. Without them, unchanged macros could just as
    // well mean that the message went nowhere.
    const char* const others[] = { "op1volume", "op2volume", "crossmod", "pitchenvattack" }; // drawn on bigrand

    for (size_t k = 0; k < 4; ++k)
        otherBefore[k] = declared (others[k]).getValue();

    controller().notify ("bigrand", nullptr);
    play();

    for (const char* name : macroParameters)
        EXPECT_EQ (declared (name).getValue(), 0.5f) << name;

    int changed = 0;

    for (size_t k = 0; k < 4; ++k)
        changed += declared (others[k]).getValue() != otherBefore[k] ? 1 : 0;

    // One changed value is enough, since a random draw may happen to land on the value that was
    // there before.
    EXPECT_GT (changed, 0);

    // Off: all six go to their centre, and the host hears it.
    click (freezeButton());
    ASSERT_EQ (freezeButton().getAttribute ("value"), "0.000000");

    // Emptied just before the message, so the last value in each log can only come from the reset
    // and not from setMacros.
    for (auto& log : logs)
        log->values.clear();

    controller().notify ("bigrand", nullptr);
    play();
    test::pumpMessages(); // the host hears it at the next turn of the message loop

    for (size_t k = 0; k < std::size (macroParameters); ++k)
    {
        SCOPED_TRACE (macroParameters[k]);
        EXPECT_EQ (declared (macroParameters[k]).getValue(), 0.0f);
        EXPECT_EQ (knob (macroParameters[k]).getFloatAttribute ("number"), 0.0f);
        ASSERT_FALSE (logs[k]->values.empty());
        EXPECT_FLOAT_EQ (logs[k]->values.back(), 0.5f); // the centre of -1..1
        // The log is local to this test while the processor lives on in the fixture, so the
        // listener is taken off before the log goes away.
        processor->getValueTreeState().getParameter (macroParameters[k])->removeListener (logs[k].get());
    }
}

TEST_F (Face, PresetLoadTurnsFreezeOff)
{
    // The light look is set explicitly, so the expected change is from 7394B1 when frozen to
    // 444444 when not.
    setVariable ("darkmode", "0");
    click (freezeButton());
    ASSERT_EQ (controller().findVariable ("freeze-macros"), "1.000000");
    ASSERT_EQ (knob ("timbre").getAttribute ("colour_fore"), "7394B1");

    controller().notify ("currentpatch", "Any Preset");
    play();

    EXPECT_EQ (freezeButton().getAttribute ("value"), "0.000000");
    EXPECT_EQ (controller().findVariable ("freeze-macros"), "0.000000");

    for (const char* name : macroParameters)
    {
        EXPECT_EQ (knob (name).getAttribute ("colour_fore"), "444444") << name;
        EXPECT_EQ (knob (name).getAttribute ("colour_corona"), "444444") << name;
    }

    // The reset valve is open again.
    setMacros (0.5f);
    controller().notify ("bigrand", nullptr);
    play();
    EXPECT_EQ (declared ("timbre").getValue(), 0.0f);
}

TEST_F (Face, FreezeFromTheVariableActsLikeAClickWithoutALoop)
{
    // Loading has already logged one "freeze-macros" entry, which would upset the exact count
    // below.
    events().clear();
    setVariable ("freeze-macros", "1.000000");

    EXPECT_EQ (freezeButton().getAttribute ("value"), "1.000000");
    // No look was set in this test, so the colour is the frozen one of the dark look that the face
    // loads with.
    EXPECT_EQ (knob ("effects").getAttribute ("colour_fore"), "7AB9CD");
    // The outside set and one from the face's own setvariable (its text changed), then it stops.
    EXPECT_EQ (eventsNamed ("freeze-macros"), (std::vector<std::string> { "freeze-macros 1.000000", "freeze-macros 1.000000" }));
    EXPECT_EQ (controller().getLogText().find ("depth"), std::string::npos) << controller().getLogText();

    // The reset valve is shut.
    setMacros (-0.25f);
    // The macros were put at -0.25 because a reset goes to 0; a value of 0 could not show whether
    // the reset was held back.
    controller().notify ("bigrand", nullptr);
    play();
    EXPECT_EQ (declared ("modulation").getValue(), -0.25f);
}

//==============================================================================
struct RandomiseCase
{
    const char* tooltip;
    const char* listener;
    // The buses in the order they are expected, as the button for modulation feeds two of them.
    std::vector<std::string> sends;
};

class RandomiseButtons : public Face, public ::testing::WithParamInterface<RandomiseCase>
{
};

TEST_P (RandomiseButtons, SendZeroOnTheirBusesUnlessTheListenerSaysOne)
{
    const auto& c = GetParam();
    auto& button = control (c.tooltip);
    EXPECT_EQ (button.getAttribute ("listener"), c.listener);
    const std::vector<std::string> none;

    // The filter takes in every randomise bus rather than just the button's own, so a message sent
    // on a neighbour's bus fails the comparison too.
    auto sent = []
    {
        std::vector<std::string> found;

        for (const auto& e : events())
            if (e.find ("rand") != std::string::npos || e.find ("random") != std::string::npos)
                found.push_back (e);

        return found;
    };

    events().clear();
    click (button);
    EXPECT_EQ (sent(), c.sends);

    auto& listener = *controller().getListenerByName().at (c.listener);
    events().clear();
    // A listener value of 1 must send nothing at all; it is the return to 0 that makes the button
    // send.
    listener.setValue (1.0f);
    play();
    EXPECT_EQ (sent(), none);

    // 0.5 truncates to 0. The changed value is written back to the listener
    // parameter, whose push re-outputs it, so the buses may hear the 0 twice.
    listener.setValue (0.5f);
    play();
    const auto zeros = sent();
    ASSERT_FALSE (zeros.empty());
    // The zeros have to come in complete rounds. For the modulation button two or four entries
    // pass, repeating "modmacrorand 0" and "lforandom 0" in that order, while three would mean
    // that one bus was skipped.
    ASSERT_EQ (zeros.size() % c.sends.size(), 0u);

    for (size_t k = 0; k < zeros.size(); ++k)
        EXPECT_EQ (zeros[k], c.sends[k % c.sends.size()]);
}

INSTANTIATE_TEST_SUITE_P (
    Buttons, RandomiseButtons,
    ::testing::Values (RandomiseCase { "Randomise Timbre Parameters", "l_tmbr_rand", { "timbremacrorand 0" } },
                       RandomiseCase { "Randomise OPR1 Envelopes", "l_eg1_rand", { "eg1random 0" } },
                       RandomiseCase { "Randomise OPR2 Envelopes", "l_eg2_rand", { "eg2random 0" } },
                       RandomiseCase { "Randomise Modulation Parameters", "l_mod_rand", { "modmacrorand 0", "lforandom 0" } },
                       RandomiseCase { "Randomise Effects Parameters", "l_fx_rand", { "effectrandom 0" } }),
    (test::NamedBy<&RandomiseCase::listener>()));

TEST_F (Face, ARandomiseClickIsSentAtTheNextBlock)
{
    // "realtime" 1: a click on the message thread is queued for the audio thread.
    events().clear();
    // The button is banged directly because click() would also play a block, and the moment before
    // that block is what is being checked.
    control ("Randomise OPR2 Envelopes").bang (0);
    EXPECT_EQ (eventsNamed ("eg2random"), std::vector<std::string> {});
    play();
    EXPECT_EQ (eventsNamed ("eg2random"), (std::vector<std::string> { "eg2random 0" }));
}

class FaceAlone : public Face
{
protected:
    // The recorder builds strings and grows the log for each message, and those allocations would
    // be counted against the patch.
    FaceAlone() : Face (false) {}
};

TEST_F (FaceAlone, ALearnedControllerRandomisesWithoutAllocatingOnTheAudioThread)
{
    // A learned controller moves the listener parameter on the audio thread, where
    // the button sends at once and the top level draws new values.
    auto& listener = *controller().getListenerByName().at ("l_mod_rand");
    const float before = declared ("lforate").getValue();

    // The second round repeats the move after everything has run once, so memory taken on first
    // use and memory taken each time would both show up.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        // The listener goes to 1 first, outside the guarded call, so that the 0 below is a real
        // change and makes the button send.
        listener.setValue (1.0f);
        play();
        EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (listener.setValue (0.0f));
        play();
    }

    EXPECT_NE (declared ("lforate").getValue(), before); // drawn on lforandom
}

TEST_F (Face, AdditionalControlsShowThenHide)
{
    // The two columns are opposites, since a state of 1 means the controls are visible and "hide"
    // is 0. The order relies on the controls being hidden after loading, so the first click shows
    // them.
    const struct
    {
        const char* hide;
        const char* state;
    } steps[] = { { "0", "1" }, { "1", "0" } };

    for (const auto& step : steps)
    {
        events().clear();
        click (additionalButton());

        for (auto* o : additionalControls())
            EXPECT_EQ (o->getAttribute ("hide"), step.hide) << o->getAttribute ("name");

        // The whole log is compared, so the two messages must come in this order and nothing else
        // may leave the face.
        EXPECT_EQ (events(), (std::vector<std::string> { std::string ("fxshow ") + step.state, std::string ("l_fxlfo ") + step.state }));
    }
}

TEST_F (Face, VisualiserClickStartsABatchBeforeVizclick)
{
    // The macros are moved off 0 so that the reset at the end can be seen. Freeze is off after
    // loading, so nothing holds that reset back.
    setMacros (0.5f);
    events().clear();
    visualiserArea().bang (0);
    play();
    ASSERT_FALSE (events().empty());
    EXPECT_EQ (events()[0], "batchstart 1");
    EXPECT_EQ (eventsNamed ("batchstart"), (std::vector<std::string> { "batchstart 1" }));
    EXPECT_EQ (eventsNamed ("vizclick"), (std::vector<std::string> { "vizclick bang" }));
    // The top level turns it into the whole-patch randomise, whose bigrand resets the macros.
    EXPECT_FALSE (eventsNamed ("lforandom").empty());

    for (const char* name : macroParameters)
        EXPECT_EQ (declared (name).getValue(), 0.0f) << name;
}
} // namespace

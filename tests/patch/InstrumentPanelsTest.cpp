// The LFO panel (sync visibility, tempo source, randomise), the reverb panel and the
// hidden settings panel of the built-in instrument, run through the processor.

#include "../processor/ProcessorTestSupport.h"
#include "../support/AllocationGuard.h"

#include "engine/KFParameter.h"
#include "engine/SimpleAsyncRequest.h"
#include "engine/SimpleObject.h"
#include "objects/control/SimpleBasic.h"
#include "objects/control/SimpleUIBaseClass.h"
#include "objects/voice/qm7voice.h"
#include "patch/InstrumentPatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr int kPanelsBlockSize = 64;

/** Keeps every notification under the watched names, with its payload as text. */
class NotificationLog final : public SimpleObject
{
public:
    // Room kept, so that logging a short notification on the audio thread allocates nothing.
    NotificationLog() : SimpleObject (0, nullptr) { seen.reserve (4096); }

    void render (int) override {}
    void floatvalue (int, const float*) override {}

    void notify (const std::string& name, void* payload) override
    {
        std::string text;

        switch (kindOfPayload (name, payload, *this))
        {
            case BusPayload::none:    text = "bang"; break;
            case BusPayload::bang:    text = "bang"; break;
            case BusPayload::number:  text = std::to_string (*static_cast<const float*> (payload)); break;
            case BusPayload::integer: text = std::to_string (*static_cast<const int32_t*> (payload)); break;
            case BusPayload::text:    text = static_cast<const char*> (payload); break;
        }

        seen.push_back ({ name, text });
    }

    /** The payloads seen under one name, in order. */
    std::vector<std::string> of (const std::string& name) const
    {
        std::vector<std::string> texts;

        for (const auto& [n, t] : seen)
            if (n == name)
                texts.push_back (t);

        return texts;
    }

    std::vector<std::pair<std::string, std::string>> seen;
};

/** The processor on the built-in patch, as a plug-in or as the standalone application. */
class Panels : public ::testing::Test
{
protected:
    void build (bool standalone)
    {
        processor.reset();
        KestroTestAudioProcessor::Options options;
        options.patchLines = proj_blueprint;
        options.standalone = standalone;
        options.beforeLoad = [this] (SimpleObjectController& c) { c.setNotificationTap (&log); };
        processor = std::make_unique<KestroTestAudioProcessor> (std::move (options));
        processor->prepareToPlay (44100.0, kPanelsBlockSize);
        // The panels are the face's: they play as with the editor open, the display
        // voice rendering too.
        controller().setViewsShown (true);
    }

    SimpleObjectController& controller() { return processor->getController(); }

    /** One block, then the message thread's deferred work, as the timers would run it. */
    void play (int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b)
        {
            block();
            messageThread();
        }
    }

    void block()
    {
        juce::AudioBuffer<float> buffer (2, kPanelsBlockSize);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    void messageThread()
    {
        processor->runMessageThreadWork();
        SimpleAsyncRequest::runPending();
    }

    /** Heap allocations of one block rendered on a thread of its own. */
    int blockOnAudioThread()
    {
        juce::AudioBuffer<float> buffer (2, kPanelsBlockSize);
        juce::MidiBuffer midi;
        return test::allocationsOnAudioThread ([&] { processor->processBlock (buffer, midi); });
    }

    static void collect (const std::vector<SimpleObject*>& list, std::vector<SimpleObject*>& out)
    {
        for (auto* o : list)
        {
            if (o == nullptr)
                continue;

            out.push_back (o);
            collect (o->getChildren(), out);
        }
    }

    std::vector<SimpleObject*> everything()
    {
        std::vector<SimpleObject*> all;
        collect (controller().getObjects(), all);
        return all;
    }

    /** The one object for which the test holds. */
    SimpleObject& one (const std::function<bool (SimpleObject&)>& test, const std::string& what)
    {
        SimpleObject* found = nullptr;
        int count = 0;

        for (auto* o : everything())
            if (test (*o))
            {
                found = o;
                ++count;
            }

        if (count != 1)
            throw std::runtime_error (std::to_string (count) + " objects for " + what);

        return *found;
    }

    SimpleObject& withTooltip (const std::string& tip)
    {
        return one ([&] (SimpleObject& o) { return o.getAttribute ("tooltip") == tip; }, tip);
    }

    SimpleObject& bound (const std::string& parameter)
    {
        return one ([&] (SimpleObject& o) { return o.getAttribute ("parameter") == parameter; }, parameter);
    }

    /** The container directly holding the object. */
    SimpleObject& panelOf (SimpleObject& object)
    {
        return one ([&] (SimpleObject& o)
                    { return std::find (o.getChildren().begin(), o.getChildren().end(), &object) != o.getChildren().end(); },
                    "the panel");
    }

    /** The one object directly inside the container whose attribute holds the value. */
    static SimpleObject& childOf (SimpleObject& container, const std::string& key, const std::string& value)
    {
        SimpleObject* found = nullptr;
        int count = 0;

        for (auto* o : container.getChildren())
            if (o != nullptr && o->getAttribute (key.c_str()) == value)
            {
                found = o;
                ++count;
            }

        if (count != 1)
            throw std::runtime_error (std::to_string (count) + " objects with " + key + " " + value);

        return *found;
    }

    std::vector<qm7voice*> voices()
    {
        std::vector<qm7voice*> all;

        for (auto* o : everything())
            if (auto* v = dynamic_cast<qm7voice*> (o))
                all.push_back (v);

        return all;
    }

    void expectVoiceTempo (int bpm)
    {
        const auto all = voices();
        ASSERT_EQ (all.size(), 10u); // the template, the display voice and eight copies

        for (auto* v : all)
            EXPECT_EQ (v->getState().lfo.tempo, bpm);
    }

    KFParameter& declared (const std::string& name) { return *controller().getDeclaredByName().at (name); }

    std::string variable (const std::string& name) { return controller().findVariable (name).value_or ("<none>"); }

    void input (SimpleObject& o, float value) { o.floatvalue (0, &value); }

    test::ScopedSettingsHome home;
    NotificationLog log;
    std::unique_ptr<KestroTestAudioProcessor> processor;
};
} // namespace

//==============================================================================
// The sync switch shows the synced rate menu or the rate knob, whoever sets "lfosync".
TEST_F (Panels, LfoSyncShowsTheMenuOrTheRateKnob)
{
    build (false);
    play();

    auto& menu = withTooltip ("LFO Synced Rate");
    auto& knob = withTooltip ("LFO Rate");
    auto& lfoPanel = panelOf (menu);
    EXPECT_EQ (&panelOf (knob), &lfoPanel);
    EXPECT_EQ (menu.getAttribute ("hide"), "1");
    EXPECT_EQ (knob.getAttribute ("hide"), "0");

    const struct
    {
        const char* by;
        std::function<void (float)> set;
    } sources[] = {
        { "the switch", [this] (float v) { input (withTooltip ("LFO Sync Switch"), v); } },
        { "the host", [this] (float v) { processor->getValueTreeState().getParameter ("lfosync")->setValueNotifyingHost (v); } },
        { "a preset", [this] (float v) { declared ("lfosync").setValue (v); } },
    };

    for (const auto& source : sources)
    {
        SCOPED_TRACE (source.by);

        for (float value : { 1.0f, 0.0f })
        {
            source.set (value);
            play();
            EXPECT_EQ (declared ("lfosync").getValue(), value);
            EXPECT_EQ (menu.getAttribute ("hide"), value == 1.0f ? "0" : "1");
            EXPECT_EQ (knob.getAttribute ("hide"), value == 1.0f ? "1" : "0");
            // The face never showed the panel: the chain runs while it is hidden.
            EXPECT_EQ (lfoPanel.getAttribute ("hide"), "1");
        }
    }
}

//==============================================================================
TEST_F (Panels, StandaloneTempoBoxSetsTheVariableAndEveryVoice)
{
    build (true);

    // The box's load-time 104 went out at the construction's queue drain: one "tempo".
    EXPECT_EQ (log.of ("standalone_tempo"), (std::vector<std::string> { "104.000000" }));
    EXPECT_EQ (log.of ("tempo"), (std::vector<std::string> { "104.000000" }));
    auto& box = withTooltip ("Tempo");
    EXPECT_EQ (box.getAttribute ("mouseable"), "1");
    play (2);
    expectVoiceTempo (104);
    EXPECT_EQ (log.of ("tempo").size(), 1u); // the loop ended
    log.seen.clear();

    // A drag to 120 (the view puts the value into the box), the blocks on the audio thread.
    input (box, 120.0f);
    EXPECT_EQ (blockOnAudioThread(), 0);
    messageThread(); // the variable is set here, and the tempo told
    EXPECT_EQ (variable ("standalone_tempo"), "120.000000");
    EXPECT_EQ (blockOnAudioThread(), 0);
    messageThread();
    EXPECT_EQ (blockOnAudioThread(), 0);
    expectVoiceTempo (120);
    EXPECT_EQ (log.of ("standalone_tempo"), (std::vector<std::string> { "120.000000" }));
    EXPECT_EQ (log.of ("tempo"), (std::vector<std::string> { "120.000000" }));
    EXPECT_EQ (box.getAttribute ("number"), "120.000000");

    // The processor reported no tempo of its own: the voices heard only the box.
    EXPECT_EQ (controller().getHostTempo(), -1.0f);

    // A restart on the same settings folder, with the editor's restore of the stored variables.
    build (true);
    log.seen.clear();

    for (const auto& [name, value] : controller().getVariables().data())
    {
        const auto stored = processor->getSettingsFile().getValue (juce::String (name)).toStdString();

        if (! stored.empty())
            controller().setVariableValue (name, stored);
    }

    play (3);
    EXPECT_EQ (variable ("standalone_tempo"), "120.000000");
    EXPECT_EQ (withTooltip ("Tempo").getAttribute ("number"), "120.000000");
    expectVoiceTempo (120);
    // The restored text reaches the voices, then the panel's "setvariable", which last wrote
    // "104.000000", writes it once more: the voices hear 120 twice, and the loop ends.
    EXPECT_EQ (log.of ("standalone_tempo"), (std::vector<std::string> { "120.000000", "120.000000" }));
    EXPECT_EQ (log.of ("tempo"), (std::vector<std::string> { "120.000000", "120.000000" }));
}

TEST_F (Panels, StandaloneTempoIsHeldBetweenThirtyAndThreeHundred)
{
    build (true);
    play();
    auto& box = withTooltip ("Tempo");

    const struct
    {
        float dragged;
        int tempo;
    } cases[] = { { 400.0f, 300 }, { 12.0f, 30 }, { 0.0f, 30 }, { -5.0f, 30 }, { 77.9f, 77 }, { 300.0f, 300 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragged);
        input (box, c.dragged);
        play (4);
        expectVoiceTempo (c.tempo);
        EXPECT_EQ (variable ("standalone_tempo"), std::to_string ((float) c.tempo));
        EXPECT_EQ (box.getAttribute ("number"), std::to_string ((float) c.tempo));
    }
}

TEST_F (Panels, PluginShowsTheHostTempoAndLeavesTheVariableAlone)
{
    build (false);
    auto& box = withTooltip ("Tempo");
    EXPECT_EQ (box.getAttribute ("mouseable"), "0");

    // No host tempo: the box keeps its 104, the voices their 120.
    play (2);
    EXPECT_EQ (box.getAttribute ("number"), "104.000000");
    expectVoiceTempo (120);
    EXPECT_TRUE (log.of ("tempo").empty());
    EXPECT_TRUE (log.of ("standalone_tempo").empty());

    test::FakePlayHead head;
    head.info.setBpm (121.7);
    processor->setPlayHead (&head);
    EXPECT_EQ (blockOnAudioThread(), 0);
    messageThread();
    play (2);
    EXPECT_EQ (box.getAttribute ("number"), "121.000000");
    expectVoiceTempo (121);
    EXPECT_EQ (log.of ("tempo").size(), 1u);

    // The box dragged anyway writes nothing; a restored variable reaches nobody.
    input (box, 90.0f);
    play (2);
    controller().setVariableValue ("standalone_tempo", "150.000000");
    play (2);
    expectVoiceTempo (121);
    EXPECT_EQ (log.of ("standalone_tempo"), (std::vector<std::string> { "150.000000" }));
    EXPECT_EQ (log.of ("tempo").size(), 1u);
    processor->setPlayHead (nullptr);
}

//==============================================================================
TEST_F (Panels, OnlyTheRandomiseButtonSendsOnABus)
{
    build (false);
    play();
    log.seen.clear();

    auto& rand = withTooltip ("Randomise LFO Parameters");

    for (int click = 1; click <= 3; ++click)
    {
        rand.bang (0); // a click sends the button's state
        play();
        EXPECT_EQ (log.of ("lforandom").size(), (size_t) click);
    }

    EXPECT_EQ (log.of ("lforandom").front(), "0.000000");

    // The other controls set their parameters and nothing else.
    log.seen.clear();
    const struct
    {
        const char* tooltip;
        const char* parameter;
        float value;
    } controls[] = {
        { "LFO Rate", "lforate", 0.3f },          { "LFO Waveform", "lfowave", 3.0f },
        { "LFO Noise Mix", "lfonoisemix", 0.4f }, { "LFO Sync Switch", "lfosync", 1.0f },
        { "LFO Synced Rate", "lfosyncrate", 9.0f }, { "LFO Sample and Hold", "lfosamplehold", 0.2f },
        { "LFO Smoothing", "lfosmooth", 0.6f },  { "LFO Intro Ramp Time", "lfointro", 1.5f },
    };

    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.tooltip);
        auto& control = withTooltip (c.tooltip);
        EXPECT_EQ (control.getAttribute ("parameter"), c.parameter);
        input (control, c.value);
        play();
        EXPECT_FLOAT_EQ (declared (c.parameter).getValue(), c.value);
    }

    for (const auto& [name, text] : log.seen)
        ADD_FAILURE() << "notified " << name << " " << text;
}

TEST_F (Panels, ReverbKnobsFollowTheHostWhileHidden)
{
    build (false);
    play();

    const struct
    {
        const char* parameter;
        const char* tooltip;
    } knobs[] = { { "reverbsize", "Reverb Size" },         { "reverbdensity", "Reverb Density" },
                  { "reverbfilter", "Reverb Filter" },     { "reverblfodepth", "Reverb Mod Depth" },
                  { "reverblforate", "Reverb Mod Rate" },  { "reverbmix", "Reverb Dry/Wet Mix" } };

    SimpleObject* panel = nullptr;

    for (const auto& k : knobs)
    {
        SCOPED_TRACE (k.parameter);
        auto& knob = bound (k.parameter);
        EXPECT_EQ (knob.getAttribute ("tooltip"), k.tooltip);
        EXPECT_EQ (knob.getAttribute ("name"), "knobui");

        if (panel == nullptr)
            panel = &panelOf (knob);

        EXPECT_EQ (&panelOf (knob), panel); // one panel holds all six
        EXPECT_EQ (panel->getAttribute ("hide"), "1");

        processor->getValueTreeState().getParameter (k.parameter)->setValueNotifyingHost (0.25f);
        play();
        EXPECT_EQ (knob.getAttribute ("number"), "0.250000");
    }

    EXPECT_EQ (panel->getChildren().size(), 7u); // its inlet and the six knobs
}

//==============================================================================
// The hidden settings panel: its load bangs, and how it follows its variables.
TEST_F (Panels, SettingsPanelSetsItsVariablesAtLoad)
{
    build (false);

    // At load the panel told "pitchbendamt" 1 and "darkmode" 1 once each; the processor
    // then wrote its factory "pitchBendAmount" 3, which the menu wrote again as number text.
    EXPECT_EQ (log.of ("pitchbendamt"), (std::vector<std::string> { "1.000000", "3", "3.000000" }));
    EXPECT_EQ (log.of ("darkmode"), (std::vector<std::string> { "1.000000" }));
    EXPECT_TRUE (log.of ("velocitycurve").empty());
    EXPECT_EQ (variable ("velocitycurve"), "4.000000");
    EXPECT_EQ (variable ("pitchbendamt"), "3.000000");
    EXPECT_EQ (variable ("darkmode"), "1.000000");
}

TEST_F (Panels, SettingsPanelFollowsItsVariables)
{
    build (false);
    play();

    auto& settings = one ([] (SimpleObject& o)
                          { return o.getAttribute ("name") == "container" && o.getAttribute ("window_width") == "360"; },
                          "the settings panel");
    EXPECT_EQ (settings.getAttribute ("ui"), "0");

    auto& bendMenu = childOf (settings, "options", "1,2,3,4,5,6,7,48");
    auto& velocityMenu = childOf (settings, "options", "V.LOW,LOW,MEDIUM,HIGH,V.HIGH");
    auto& darkSwitch = childOf (settings, "ui_x", "182");
    EXPECT_EQ (darkSwitch.getAttribute ("name"), "buttonui");

    const struct
    {
        const char* variable;
        const char* set;
        SimpleObject* control;
        const char* key;
        std::vector<std::string> told; // what every reader sees, in order
        const char* shown;
    } cases[] = {
        { "pitchbendamt", "7", &bendMenu, "number", { "7", "7.000000" }, "7.000000" },
        // The menu clamps to its last item, whose text the panel wrote already: nothing set again.
        { "pitchbendamt", "99", &bendMenu, "number", { "99" }, "7.000000" },
        { "pitchbendamt", "x", &bendMenu, "number", { "x", "0.000000" }, "0.000000" },   // no number reads as 0
        { "velocitycurve", "2", &velocityMenu, "number", { "2", "2.000000" }, "2.000000" },
        { "darkmode", "0", &darkSwitch, "value", { "0", "0.000000" }, "0.000000" },
        { "darkmode", "1.000000", &darkSwitch, "value", { "1.000000", "1.000000" }, "1.000000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.variable) + "=" + c.set);
        log.seen.clear();
        controller().setVariableValue (c.variable, c.set);
        play();
        EXPECT_EQ (log.of (c.variable), c.told); // and no further notification: every loop ends
        EXPECT_EQ (variable (c.variable), c.told.back());
        EXPECT_EQ (c.control->getAttribute (c.key), c.shown);
    }
}

TEST_F (Panels, SettingsPanelLearnOffAndFormatRow)
{
    for (bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        build (standalone);
        play();

        auto& learn = withTooltip ("Midi CC Learn Mode");
        auto& settings = panelOf (learn);
        const auto inSettings = [&] (const std::string& key, const std::string& value) -> SimpleObject&
        { return childOf (settings, key, value); };

        // The audio row is shown in the standalone application only (never drawn).
        for (auto* row : { &inSettings ("ui_x", "332"), &inSettings ("text", "AUDIO") })
        {
            auto* model = dynamic_cast<SimpleUIBaseClass*> (row);
            ASSERT_NE (model, nullptr);
            EXPECT_EQ (model->isHidden(), ! standalone);
        }

        log.seen.clear();
        input (learn, 1.0f); // learning on
        play();
        EXPECT_EQ (log.of ("togglemidicc"), (std::vector<std::string> { "1.000000" }));

        // The red button turns it off, once; a second click finds it off already.
        auto& red = inSettings ("colour_back", "ff2222");

        for (int click = 0; click < 2; ++click)
        {
            input (red, click == 0 ? 1.0f : 0.0f);
            play();
        }

        EXPECT_EQ (log.of ("togglemidicc"), (std::vector<std::string> { "1.000000", "0.000000" }));
        EXPECT_EQ (learn.getAttribute ("value"), "0.000000");

        input (inSettings ("text", "CLEAR"), 1.0f);
        play();
        EXPECT_EQ (log.of ("midiccclear"), (std::vector<std::string> { "1.000000" }));
    }
}

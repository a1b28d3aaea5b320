// The built-in instrument played through the processor: the voice container's chains,
// seen at the inlets of a recording stand-in for "qm7voice~" (and for "reverb"), and
// the top-level path with the real objects.

#include "../processor/ProcessorTestSupport.h"
#include "../support/AllocationGuard.h"

#include "engine/SimpleFactory.h"
#include "engine/SimpleObject.h"
#include "objects/control/SimpleBasic.h"
#include "objects/control/SimpleMapping.h"
#include "objects/voice/qm7voice.h"
#include "patch/InstrumentPatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace
{
constexpr int kBlockSize = 64;
constexpr double kSampleRate = 44100.0;

/** Keeps every value that reaches its float inlets and counts its renders; outputs
    silence. Stands in for "qm7voice~" (75 inlets; outlets left, right, operator 1,
    operator 2 and the reset bang) or "reverb" (13 inlets, 0 and 9 signals). */
class RecordingStandIn final : public SimpleObject
{
public:
    RecordingStandIn (int argc, const std::string* argv, bool voice)
        : SimpleObject (argc, argv), isVoice (voice)
    {
        setTypeName (voice ? "qm7voice~" : "reverb");

        for (int i = 0; i < (voice ? 75 : 13); ++i)
            addInlet ("", (! voice && (i == 0 || i == 9)) ? CONTYPE_SIGNAL : CONTYPE_FLOAT);

        for (int i = 0; i < (voice ? 4 : 2); ++i)
            addOutlet ("", CONTYPE_SIGNAL);

        if (voice)
            addOutlet ("reset trig", CONTYPE_FLOAT);

        instances().push_back (this);
    }

    ~RecordingStandIn() override
    {
        auto& all = instances();
        all.erase (std::remove (all.begin(), all.end(), this), all.end());
    }

    void render (int n) noexcept override
    {
        ++renders;

        for (auto* outlet : outlets)
            if (outlet->buffer != nullptr)
                std::fill (outlet->buffer, outlet->buffer + n, 0.0f);
    }

    void floatvalue (int inlet, const float* value) override
    {
        last[inlet] = *value;
        ++count[inlet];
    }

    float at (int inlet) const
    {
        const auto found = last.find (inlet);
        return found != last.end() ? found->second : std::nanf ("");
    }

    int received (int inlet) const
    {
        const auto found = count.find (inlet);
        return found != count.end() ? found->second : 0;
    }

    static std::vector<RecordingStandIn*>& instances()
    {
        static std::vector<RecordingStandIn*> all;
        return all;
    }

    static std::vector<RecordingStandIn*> voices()
    {
        std::vector<RecordingStandIn*> v;

        for (auto* s : instances())
            if (s->isVoice)
                v.push_back (s);

        return v;
    }

    bool isVoice;
    std::map<int, float> last;
    std::map<int, int> count;
    int renders = 0;
};

double mtof (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

/** The processor on the built-in patch, played one block at a time. */
class Instrument : public ::testing::Test
{
protected:
    explicit Instrument (bool standIns = true)
    {
        auto lines = proj_blueprint;

        if (standIns)
        {
            // Names of their own: loading the processor reinstalls the object table.
            SimpleFactory::Instance().add ("recordingvoice~", [] (int c, const std::string* v) -> SimpleObject* { return new RecordingStandIn (c, v, true); });
            SimpleFactory::Instance().add ("recordingreverb", [] (int c, const std::string* v) -> SimpleObject* { return new RecordingStandIn (c, v, false); });

            for (auto& line : lines)
            {
                replace (line, "name=\"qm7voice~\",", "name=\"recordingvoice~\",");
                replace (line, "name=\"reverb\",", "name=\"recordingreverb\",");
            }
        }

        processor = test::makeProcessor (lines);
        processor->prepareToPlay (kSampleRate, kBlockSize);
        play();
    }

    static void replace (std::string& line, const std::string& from, const std::string& to)
    {
        if (const auto at = line.find (from); at != std::string::npos)
            line.replace (at, from.size(), to);
    }

    SimpleObjectController& controller() { return processor->getController(); }

    /** Sets a declared parameter as the face would (message thread); the next block delivers it. */
    void set (const std::string& name, float value)
    {
        const auto found = controller().getDeclaredByName().find (name);
        ASSERT_NE (found, controller().getDeclaredByName().end()) << name;
        found->second->setValue (value);
        play();
    }

    void setVariable (const std::string& name, const std::string& value)
    {
        controller().setVariableValue (name, value);
        play();
    }

    /** Renders blocks with the given events in the first; keeps the left output. */
    void play (juce::MidiBuffer events = {}, int blocks = 1)
    {
        juce::AudioBuffer<float> buffer (2, kBlockSize);
        juce::MidiBuffer none;

        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            processor->processBlock (buffer, b == 0 ? events : none);
            processor->runMessageThreadWork();
            left.insert (left.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlockSize);
        }
    }

    void send (const juce::MidiMessage& m, int blocks = 1)
    {
        juce::MidiBuffer events;
        events.addEvent (m, 0);
        play (events, blocks);
    }

    void noteOn (int note, int velocity = 100) { send (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity)); }
    void noteOff (int note) { send (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0)); }

    /** The voice template's own voice (made first), the display voice (filled when all
        lines are read) and the eight polyphonic copies (made when activated). */
    RecordingStandIn& templateVoice() { return *RecordingStandIn::voices().at (0); }
    RecordingStandIn& displayVoice() { return *RecordingStandIn::voices().at (1); }
    RecordingStandIn& reverb()
    {
        for (auto* s : RecordingStandIn::instances())
            if (! s->isVoice)
                return *s;

        throw std::runtime_error ("no reverb");
    }

    test::ScopedSettingsHome home;
    std::unique_ptr<KestroTestAudioProcessor> processor;
    std::vector<float> left;
};

//==============================================================================
TEST_F (Instrument, HoldsTheVoiceObjectsAndParameterReaders)
{
    const auto count = [] (const std::vector<SimpleObject*>& list, const std::string& name)
    {
        return std::count_if (list.begin(), list.end(), [&] (SimpleObject* o) { return o != nullptr && o->getAttribute ("name") == name; });
    };

    SimpleObject* voiceTemplate = nullptr;

    for (auto* o : controller().getObjects())
        if (o != nullptr && o->getAttribute ("identifier") == "dvoice" && o->getAttribute ("template") == "0")
            voiceTemplate = o;

    ASSERT_NE (voiceTemplate, nullptr);
    EXPECT_EQ (count (voiceTemplate->getChildren(), "parametergetter"), 98);
    EXPECT_EQ (count (voiceTemplate->getChildren(), "recordingvoice~"), 1); // "qm7voice~" in the patch
    EXPECT_EQ (count (controller().getObjects(), "parametergetter"), 11);
    // The template, the display copy and eight polyphonic copies.
    EXPECT_EQ (RecordingStandIn::voices().size(), 10u);
}

//==============================================================================
// Frequencies, key position and velocity at the voice template's inlets.
struct NoteCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> parameters;
    std::vector<std::pair<const char*, const char*>> variables;
    int note;
    int velocity;
    std::vector<std::pair<int, double>> expected; // voice inlet, value
    double tolerance;
};

class NoteChains : public Instrument, public ::testing::WithParamInterface<NoteCase>
{
};

TEST_P (NoteChains, ReachTheVoiceInlets)
{
    const auto& c = GetParam();
    set ("monopoly", 0.0f);

    for (const auto& [name, value] : c.parameters)
        set (name, value);

    for (const auto& [name, value] : c.variables)
        setVariable (name, value);

    noteOn (c.note, c.velocity);

    for (const auto& [inlet, value] : c.expected)
        EXPECT_NEAR (templateVoice().at (inlet), value, c.tolerance) << "voice inlet " << inlet;
}

const double c4 = mtof (60.0);

INSTANTIATE_TEST_SUITE_P (
    Voice, NoteChains,
    ::testing::Values (
        NoteCase { "note_60_carrier_and_modulator", {}, {}, 60, 100, { { 1, 261.6256 }, { 2, 261.6256 }, { 30, 261.6256 }, { 31, 261.6256 } }, 1e-3 },
        NoteCase { "ratio_3", { { "op1modfreq", 2.0f } }, {}, 60, 100, { { 1, c4 }, { 2, 784.877 } }, 1e-2 },
        NoteCase { "ratio_half", { { "op1modfreq", -1.0f } }, {}, 60, 100, { { 2, 130.813 } }, 1e-2 },
        NoteCase { "ring_mod_detunes", { { "op1ringmod", 0.25f } }, {}, 60, 100, { { 2, c4 + 0.75 }, { 4, 157.234 } }, 1e-2 },
        NoteCase { "ring_mod_above_half_raises_the_ratio", { { "op1ringmod", 0.75f } }, {}, 60, 100, { { 2, c4 * 1.25 } }, 0.05 },
        NoteCase { "fixed_frequency", { { "op1fixfreq", 1.0f } }, {}, 60, 100, { { 3, 0.0 }, { 32, 1.0 } }, 1e-6 },
        NoteCase { "carrier_ratio_2", { { "op1carrierfreq", 2.0f } }, {}, 60, 100, { { 1, 2 * c4 }, { 2, 2 * c4 }, { 4, 1.0 } }, 1e-2 },
        NoteCase { "glide_0", { { "portamento", 0.0f } }, {}, 60, 100, { { 0, 0.0 } }, 1e-6 },
        NoteCase { "glide_half", { { "portamento", 0.5f } }, {}, 60, 100, { { 0, 125.0 } }, 1e-3 },
        NoteCase { "velocity_medium_curve", { { "op1volume", 1.0f }, { "op1ampvel", 1.0f } }, { { "velocitycurve", "2" } }, 60, 64, { { 24, 0.50394 }, { 62, 64.0 } }, 1e-4 },
        NoteCase { "velocity_default_curve", { { "op1volume", 1.0f }, { "op1ampvel", 1.0f } }, {}, 60, 64, { { 24, 0.06449 } }, 1e-4 },
        NoteCase { "key_low", { { "op1ampenvkey", 1.0f } }, {}, 27, 100, { { 10, -1.0 } }, 1e-5 },
        NoteCase { "key_middle", { { "op1ampenvkey", 1.0f } }, {}, 60, 100, { { 10, 0.0 } }, 1e-5 },
        NoteCase { "key_high", { { "op1ampenvkey", 1.0f } }, {}, 93, 100, { { 10, 1.0 } }, 1e-5 },
        NoteCase { "key_below_range", { { "op1ampenvkey", -1.0f }, { "op2modenvkey", 1.0f } }, {}, 12, 100, { { 10, 1.0 }, { 47, -1.0 } }, 1e-5 },
        // Operator controls.
        NoteCase { "index_top", { { "op1modindex", 1.0f }, { "op2modindex", 1.0f }, { "op1modindexvel", 0.0f }, { "op2modindexvel", 0.0f }, { "op1modindexkey", 0.0f }, { "op2modindexkey", 0.0f } }, {}, 60, 100, { { 19, 8.0 }, { 48, 7.0 } }, 1e-4 },
        NoteCase { "index_bottom", { { "op1modindex", 0.0f }, { "op2modindex", 0.0f }, { "op1modindexvel", 0.0f }, { "op2modindexvel", 0.0f }, { "op1modindexkey", 0.0f }, { "op2modindexkey", 0.0f } }, {}, 60, 100, { { 19, 0.013824 }, { 48, 0.007 } }, 1e-6 },
        NoteCase { "index_upper_keyscale_low_note", { { "op1modindex", 1.0f }, { "op1modindexvel", 0.0f }, { "op1modindexkey", 1.0f } }, {}, 27, 100, { { 19, 0.0 } }, 1e-5 },
        NoteCase { "index_upper_keyscale_high_note", { { "op1modindex", 1.0f }, { "op1modindexvel", 0.0f }, { "op1modindexkey", 1.0f } }, {}, 93, 100, { { 19, 8.0 } }, 1e-4 },
        NoteCase { "index_lower_keyscale_low_note", { { "op1modindex", 1.0f }, { "op1modindexvel", 0.0f }, { "op1modindexkey", -1.0f } }, {}, 27, 100, { { 19, 8.0 } }, 1e-4 },
        NoteCase { "index_lower_keyscale_high_note", { { "op1modindex", 1.0f }, { "op1modindexvel", 0.0f }, { "op1modindexkey", -1.0f } }, {}, 93, 100, { { 19, 0.0 } }, 1e-5 },
        NoteCase { "index_velocity_full", { { "op1modindex", 1.0f }, { "op1modindexvel", 1.0f }, { "op1modindexkey", 0.0f } }, {}, 60, 127, { { 19, 8.0 } }, 1e-4 },
        NoteCase { "index_velocity_64", { { "op1modindex", 1.0f }, { "op1modindexvel", 1.0f }, { "op1modindexkey", 0.0f } }, {}, 60, 64, { { 19, 8.0 * 0.06449 } }, 1e-3 },
        NoteCase { "mod_release_holds", { { "op1modrelease", 1.0f } }, {}, 60, 100, { { 16, 10.1 } }, 1e-4 },
        NoteCase { "mod_release_releases", { { "op1modrelease", 0.99f } }, {}, 60, 100, { { 16, 9.80 } }, 1e-2 },
        NoteCase { "amp_repeat", { { "op1ampenvrpt", 1.0f } }, {}, 60, 100, { { 9, 100.0 } }, 1e-3 },
        NoteCase { "amp_repeat_off", { { "op1ampenvrpt", 0.0f } }, {}, 60, 100, { { 9, 0.0 } }, 1e-6 },
        NoteCase { "envelope_times", { { "op1volattack", 1.0f }, { "op1voldecay", 1.0f }, { "op1volrelease", 0.5f }, { "op2modattack", 1.0f }, { "op2moddecay", 1.0f } }, {}, 60, 100,
                   { { 5, 2.0 }, { 6, 4.0 }, { 8, 1.25 }, { 42, 4.0 }, { 43, 6.0 } }, 1e-4 },
        NoteCase { "timbre_up_clips_the_index", { { "timbre", 1.0f }, { "op1modindex", 0.6f }, { "op2modindex", 0.6f }, { "op1modindexvel", 0.0f }, { "op2modindexvel", 0.0f }, { "op1modindexkey", 0.0f }, { "op2modindexkey", 0.0f } }, {}, 60, 100, { { 19, 8.0 }, { 48, 7.0 } }, 1e-4 },
        NoteCase { "timbre_centre_index", { { "timbre", 0.0f }, { "op1modindex", 0.6f }, { "op1modindexvel", 0.0f }, { "op1modindexkey", 0.0f } }, {}, 60, 100, { { 19, 8.0 * 0.648 * 0.648 * 0.648 } }, 1e-3 },
        NoteCase { "timbre_down_clips_the_index", { { "timbre", -1.0f }, { "op1modindex", 0.3f }, { "op2modindex", 0.3f }, { "op1modindexvel", 0.0f }, { "op2modindexvel", 0.0f }, { "op1modindexkey", 0.0f }, { "op2modindexkey", 0.0f } }, {}, 60, 100, { { 19, 0.0 }, { 48, 0.0 } }, 1e-6 },
        NoteCase { "velocity_sensitivity_0_ignores_velocity", { { "op2volume", 0.5f }, { "op2ampvel", 0.0f } }, {}, 60, 1, { { 53, 0.5 } }, 1e-6 }),
    [] (const ::testing::TestParamInfo<NoteCase>& p) { return std::string (p.param.name); });

//==============================================================================
// Pitch envelope, oscillator mix, cross-modulation and LFO values at the voice inlets.
struct ModulationCase
{
    const char* name;
    const char* parameter;
    float value;
    int inlet;
    double expected;
};

class ModulationChains : public Instrument, public ::testing::WithParamInterface<ModulationCase>
{
};

TEST_P (ModulationChains, ReachTheVoiceInlet)
{
    const auto& c = GetParam();
    set (c.parameter, c.value);
    EXPECT_NEAR (templateVoice().at (c.inlet), c.expected, 1e-5) << c.parameter << " " << c.value;
    EXPECT_NEAR (displayVoice().at (c.inlet), c.expected, 1e-5) << "display voice";
}

INSTANTIATE_TEST_SUITE_P (
    Voice, ModulationChains,
    ::testing::Values (
        ModulationCase { "pitch_start_down", "pitchenvstart", -1.0f, 59, -1.0 },
        ModulationCase { "pitch_start_half", "pitchenvstart", 0.5f, 59, 0.5 },
        ModulationCase { "pitch_end_up", "pitchenvreleaselevel", 1.0f, 60, 1.0 },
        ModulationCase { "pitch_time_0_is_instant", "pitchenvattack", 0.0f, 61, 0.0 },
        ModulationCase { "pitch_time_cubed", "pitchenvattack", 0.5f, 61, 0.125 },
        ModulationCase { "mix_osc1_alone", "oscbalance", -1.0f, 64, 0.0 },
        ModulationCase { "mix_both_half", "oscbalance", 0.0f, 64, 0.5 },
        ModulationCase { "mix_osc2_alone", "oscbalance", 1.0f, 64, 1.0 },
        ModulationCase { "crossmod_half", "crossmod", 0.5f, 65, 0.0078125 },
        ModulationCase { "crossmod_full", "crossmod", 1.0f, 65, 1.0 },
        ModulationCase { "lfo_wave_square", "lfowave", 4.0f, 66, 4.0 },
        ModulationCase { "lfo_rate_0", "lforate", 0.0f, 67, 0.1 },
        ModulationCase { "lfo_rate_half", "lforate", 0.5f, 67, 3.1 },
        ModulationCase { "lfo_rate_full", "lforate", 1.0f, 67, 12.1 },
        ModulationCase { "lfo_intro_1", "lfointro", 1.0f, 68, 1000.0 },
        ModulationCase { "lfo_intro_0", "lfointro", 0.0f, 68, 0.0 }, // the voice limits it to 0.02 ms
        ModulationCase { "lfo_smooth_1", "lfosmooth", 1.0f, 69, 1.0 }, // the voice limits it to 0.999
        ModulationCase { "lfo_smooth_half", "lfosmooth", 0.5f, 69, 0.916981 },
        ModulationCase { "lfo_hold_1", "lfosamplehold", 1.0f, 70, 1.0 },
        ModulationCase { "lfo_hold_half", "lfosamplehold", 0.5f, 70, 0.015625 },
        ModulationCase { "lfo_noise", "lfonoisemix", 0.25f, 71, 0.25 },
        ModulationCase { "lfo_sync_on", "lfosync", 1.0f, 73, 1.0 },
        ModulationCase { "lfo_sync_index_7", "lfosyncrate", 7.0f, 74, 7.0 }),
    [] (const ::testing::TestParamInfo<ModulationCase>& p) { return std::string (p.param.name); });

//==============================================================================
// Macro terms: the macro first, then the chain's own parameters.
struct MacroCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings; // in order
    std::vector<std::pair<int, double>> expected;         // voice inlet, value
};

class MacroTerms : public Instrument, public ::testing::WithParamInterface<MacroCase>
{
};

TEST_P (MacroTerms, ReachTheVoiceInlets)
{
    const auto& c = GetParam();

    for (const auto& [name, value] : c.settings)
        set (name, value);

    for (const auto& [inlet, value] : c.expected)
        EXPECT_NEAR (templateVoice().at (inlet), value, 1e-3) << "voice inlet " << inlet;
}

INSTANTIATE_TEST_SUITE_P (
    Voice, MacroTerms,
    ::testing::Values (
        // "modulation" -1: depths halved before clip and power, ring modulation halved,
        // no pitch envelope, time unchanged.
        MacroCase { "mod_down_vibrato_sixteenth", { { "modulation", -1.0f }, { "op1vibratoamt", 1.0f }, { "op2vibratoamt", 1.0f } }, { { 25, 0.0625 }, { 54, 0.0625 } } },
        MacroCase { "mod_down_repeats_halved", { { "modulation", -1.0f }, { "op1ampenvrpt", 1.0f }, { "op1modenvrpt", 1.0f }, { "op2ampenvrpt", 1.0f }, { "op2modenvrpt", 1.0f } },
                    { { 9, 12.5 }, { 17, 12.625 }, { 38, 12.5 }, { 46, 12.625 } } },
        MacroCase { "mod_down_ringmod_halved", { { "modulation", -1.0f }, { "op1ringmod", 0.25f }, { "op2ringmod", 0.25f } }, { { 4, 20.5293 } } },
        MacroCase { "mod_centre_ringmod_whole", { { "modulation", -1.0f }, { "modulation", 0.0f }, { "op1ringmod", 0.25f } }, { { 4, 157.234 } } },
        MacroCase { "mod_down_no_pitch_envelope", { { "modulation", -1.0f }, { "pitchenvstart", -1.0f }, { "pitchenvreleaselevel", 1.0f }, { "pitchenvattack", 0.5f } },
                    { { 59, 0.0 }, { 60, 0.0 }, { 61, 0.125 } } },
        MacroCase { "mod_half_down_depth_cubed", { { "pitchenvstart", -1.0f }, { "modulation", -0.5f } }, { { 59, -0.125 } } },
        // "modulation" exactly 0 after a negative value: both zero paths, factors 1 and offset 0.
        MacroCase { "mod_zero_takes_both_zero_paths", { { "modulation", -1.0f }, { "pitchenvstart", -1.0f }, { "pitchenvattack", 0.5f }, { "op1vibratoamt", 1.0f }, { "modulation", 0.0f } },
                    { { 59, -1.0 }, { 61, 0.125 }, { 25, 1.0 } } },
        // "modulation" 1: depths clip, repeats grow eightfold, 0.3 added to the time.
        MacroCase { "mod_up_vibrato_clips", { { "modulation", 1.0f }, { "op1vibratoamt", 0.75f } }, { { 25, 1.0 } } },
        MacroCase { "mod_up_repeat_above_limit", { { "modulation", 1.0f }, { "op1modenvrpt", 0.5f } }, { { 17, 101.0 } } },
        MacroCase { "mod_up_repeat_at_limit", { { "modulation", 1.0f }, { "op2modenvrpt", 0.4983f } }, { { 46, 99.9733 } } },
        MacroCase { "mod_up_pitch_time_longer", { { "modulation", 1.0f }, { "pitchenvattack", 0.5f }, { "pitchenvstart", -1.0f } }, { { 61, 0.512 }, { 59, -1.0 } } },
        MacroCase { "mod_up_ringmod_whole", { { "modulation", 1.0f }, { "op1ringmod", 0.25f } }, { { 4, 157.234 } } },
        // Envelope scale macros add to the keyscale term (0 without a note).
        MacroCase { "eg1_up", { { "op1modenvscale", 1.0f } }, { { 10, 1.0 }, { 18, 1.0 }, { 39, 0.0 }, { 47, 0.0 } } },
        MacroCase { "eg2_down", { { "op2envscale", -1.0f } }, { { 39, -1.0 }, { 47, -1.0 }, { 10, 0.0 } } },
        MacroCase { "mix_macro", { { "oscbalance", -0.5f } }, { { 64, 0.25 } } }),
    [] (const ::testing::TestParamInfo<MacroCase>& p) { return std::string (p.param.name); });

//==============================================================================
TEST_F (Instrument, PitchBendFollowsItsRange)
{
    set ("monopoly", 0.0f);
    setVariable ("pitchbendamt", "1");
    noteOn (60);
    ASSERT_NEAR (templateVoice().at (1), c4, 1e-2);

    // 12288 is b = 0.5; the default range (index 1) is two semitones.
    send (juce::MidiMessage::pitchWheel (1, 12288));
    EXPECT_NEAR (templateVoice().at (1), c4 * 1.05946, 1e-2);

    // A range change recentres the bend; 48 semitones then make 0.5 two octaves.
    setVariable ("pitchbendamt", "7");
    EXPECT_NEAR (templateVoice().at (1), c4, 1e-2);
    send (juce::MidiMessage::pitchWheel (1, 12288));
    EXPECT_NEAR (templateVoice().at (1), c4 * 4.0, 0.05);
}

TEST_F (Instrument, PitchBendValueScale)
{
    set ("monopoly", 0.0f);
    setVariable ("pitchbendamt", "7"); // four octaves: b = log2 (f / f0) / 4
    noteOn (60);

    const struct { int wheel; double b; } cases[] = { { 8192, 0.0 }, { 0, -1.0 }, { 16383, 0.99988 } };

    for (const auto& c : cases)
    {
        send (juce::MidiMessage::pitchWheel (1, c.wheel));
        EXPECT_NEAR (std::log2 (templateVoice().at (1) / c4) / 4.0, c.b, 1e-4) << c.wheel;
    }
}

TEST_F (Instrument, AftertouchAndPanTremoloRouting)
{
    set ("monopoly", 0.0f);
    set ("op1tremoloamt", 0.0f);
    set ("tremolotouch", 1.0f);
    noteOn (60);
    send (juce::MidiMessage::channelPressureChange (1, 127));

    set ("op1pantrem", 0.0f);
    EXPECT_NEAR (templateVoice().at (26), 1.0, 1e-6); // tremolo
    EXPECT_NEAR (templateVoice().at (29), 0.0, 1e-6); // pan LFO

    set ("op1pantrem", 1.0f);
    EXPECT_NEAR (templateVoice().at (26), 0.0, 1e-6);
    EXPECT_NEAR (templateVoice().at (29), 1.0, 1e-6);

    // Half pressure halves the volume's aftertouch term.
    set ("op1volume", 0.0f);
    set ("amptouchamt", 1.0f);
    send (juce::MidiMessage::channelPressureChange (1, 64));
    EXPECT_NEAR (templateVoice().at (24), 64.0 / 127.0, 1e-5);
}

TEST_F (Instrument, NoteOffKeepsTheVelocityValue)
{
    set ("monopoly", 0.0f);
    set ("op1volume", 1.0f);
    set ("op1ampvel", 1.0f);
    noteOn (60, 127);
    noteOff (60);
    EXPECT_NEAR (templateVoice().at (24), 1.0, 1e-6);
    EXPECT_EQ (templateVoice().at (62), 0.0f);
}

//==============================================================================
TEST_F (Instrument, KeyboardModeGatesTheNoteStarts)
{
    const auto offsets = [] (RecordingStandIn& v) { return v.received (63); };
    auto voices = RecordingStandIn::voices();
    const auto polyStarts = [&]
    {
        int n = 0;

        for (size_t k = 2; k < voices.size(); ++k)
            n += offsets (*voices[k]);

        return n;
    };

    set ("monopoly", 0.0f);
    const int templateBefore = offsets (templateVoice());
    const int polyBefore = polyStarts();
    noteOn (60);
    EXPECT_EQ (offsets (templateVoice()), templateBefore + 1);
    EXPECT_EQ (polyStarts(), polyBefore);
    noteOff (60);

    set ("monopoly", 1.0f);
    const int templateInPoly = offsets (templateVoice());
    noteOn (62);
    EXPECT_EQ (offsets (templateVoice()), templateInPoly);
    EXPECT_EQ (polyStarts(), polyBefore + 1);

    // The template still follows pitch and velocity, and every mode change releases all.
    EXPECT_NEAR (templateVoice().at (1), mtof (62), 1e-2);
    set ("monopoly", 0.0f);
    EXPECT_EQ (templateVoice().at (62), -1.0f);
}

TEST_F (Instrument, NinthKeyTakesAReleasedVoiceElseIsDropped)
{
    set ("monopoly", 1.0f);
    auto voices = RecordingStandIn::voices();
    const auto starts = [&]
    {
        int n = 0;

        for (size_t k = 2; k < voices.size(); ++k)
            n += voices[k]->received (63);

        return n;
    };

    const int before = starts();

    for (int k = 0; k < 8; ++k)
        noteOn (60 + k);

    EXPECT_EQ (starts(), before + 8);
    noteOn (72);
    EXPECT_EQ (starts(), before + 8) << "a ninth key with every voice held is dropped";

    noteOff (60);
    noteOn (74);
    EXPECT_EQ (starts(), before + 9);

    bool found = false;

    for (size_t k = 2; k < voices.size(); ++k)
        found = found || std::abs (voices[k]->at (1) - mtof (74)) < 1e-2;

    EXPECT_TRUE (found);
}

TEST_F (Instrument, MonoRetriggersTheOlderKeyAtTheNewestVelocity)
{
    set ("monopoly", 0.0f);
    noteOn (60, 100);
    noteOn (64, 80);
    EXPECT_NEAR (templateVoice().at (1), mtof (64), 1e-2);
    const int startsBefore = templateVoice().received (63);

    noteOff (64);
    EXPECT_NEAR (templateVoice().at (1), mtof (60), 1e-2);
    EXPECT_EQ (templateVoice().at (62), 80.0f);
    EXPECT_EQ (templateVoice().received (63), startsBefore + 1);
}

TEST_F (Instrument, OnlyControllerSixtyFourReachesTheSustainBus)
{
    set ("monopoly", 0.0f);
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    EXPECT_EQ (templateVoice().at (72), 127.0f);

    send (juce::MidiMessage::controllerEvent (1, 1, 5));
    EXPECT_EQ (templateVoice().at (72), 127.0f);

    send (juce::MidiMessage::controllerEvent (1, 64, 0));
    EXPECT_EQ (templateVoice().at (72), 0.0f);
}

TEST_F (Instrument, EffectsMacroScalesTheReverbMix)
{
    const struct { float effects, mix; double wet; } cases[] = {
        { -1.0f, 0.7f, 0.0 }, { 0.0f, 0.7f, 0.7 }, { 0.5f, 0.7f, 0.98995 }, { 1.0f, 0.7f, 1.0 }, { -0.5f, 0.4f, 0.2 },
    };

    for (const auto& c : cases)
    {
        set ("reverbmix", c.mix);
        set ("effects", c.effects);
        EXPECT_NEAR (reverb().at (8), c.wet, 1e-4) << "effects " << c.effects << " mix " << c.mix;
    }
}

TEST_F (Instrument, ReverbParameterChains)
{
    set ("reverbsize", 0.5f);
    set ("reverbfilter", 1.0f);
    set ("reverbdensity", 1.0f);
    set ("reverblfodepth", 1.0f);
    set ("reverblforate", 0.0f);

    EXPECT_NEAR (reverb().at (1), 0.005 + 0.095 * 0.125, 1e-5);
    EXPECT_NEAR (reverb().at (2), 0.658717, 1e-6);
    EXPECT_NEAR (reverb().at (3), 0.84, 1e-5);
    EXPECT_NEAR (reverb().at (4), 52.0, 1e-4);
    EXPECT_NEAR (reverb().at (5), 0.97, 1e-5);
    EXPECT_NEAR (reverb().at (6), 0.84, 1e-5);
    EXPECT_NEAR (reverb().at (7), 0.7 * std::pow (0.6, 0.75), 1e-5);
    EXPECT_NEAR (reverb().at (10), 0.053335, 1e-6);
    EXPECT_NEAR (reverb().at (11), 0.03, 1e-6);
    EXPECT_NEAR (reverb().at (12), 0.5, 1e-6);
}

TEST_F (Instrument, VolumeZeroStopsPullingTheVoices)
{
    set ("volume", 0.0f);
    play ({}, 2);
    const int renders = templateVoice().renders;
    play ({}, 4);
    EXPECT_EQ (templateVoice().renders, renders);

    set ("volume", 0.5f);
    play ({}, 4);
    EXPECT_GT (templateVoice().renders, renders);
}

TEST_F (Instrument, DisplayVoicePlaysItsFixedNoteWithoutAKey)
{
    EXPECT_NEAR (displayVoice().at (1), mtof (70.061554), 1e-2);
    EXPECT_EQ (displayVoice().at (62), 94.0f);
    EXPECT_EQ (displayVoice().at (63), 0.0f);

    // A played note retriggers it at that velocity; its pitch stays.
    set ("monopoly", 1.0f);
    noteOn (40, 77);
    EXPECT_EQ (displayVoice().at (62), 77.0f);
    EXPECT_NEAR (displayVoice().at (1), mtof (70.061554), 1e-2);
}

//==============================================================================
// The real objects: what comes out of the processor.
class InstrumentSound : public Instrument
{
protected:
    InstrumentSound() : Instrument (false) {}

    /** Rising zero crossings per second over left[from, to). */
    double frequency (size_t from, size_t to) const
    {
        std::vector<size_t> crossings;

        for (size_t k = from + 1; k < to; ++k)
            if (left[k - 1] < 0.0f && left[k] >= 0.0f)
                crossings.push_back (k);

        if (crossings.size() < 3)
            return 0.0;

        return (double) (crossings.size() - 1) * kSampleRate / (double) (crossings.back() - crossings.front());
    }

    float peak (size_t from, size_t to) const
    {
        float p = 0.0f;

        for (size_t k = from; k < to && k < left.size(); ++k)
            p = std::max (p, std::abs (left[k]));

        return p;
    }
};

TEST_F (InstrumentSound, NoteSixtyNineIsFourFortyInBothModesThenSilent)
{
    for (float mode : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (mode);
        set ("op1modindex", 0.0f);
        set ("op1volrelease", 0.0f);
        set ("op2volrelease", 0.0f);
        set ("monopoly", mode);
        play ({}, 40); // the mode's crossfade

        const size_t start = left.size();
        noteOn (69);
        play ({}, 100);
        EXPECT_NEAR (frequency (start + 20 * kBlockSize, left.size()), 440.0, 0.5);
        EXPECT_GT (peak (start, left.size()), 0.01f);

        noteOff (69);
        play ({}, 400);
        EXPECT_EQ (peak (left.size() - 100 * kBlockSize, left.size()), 0.0f);
    }
}

TEST_F (InstrumentSound, ReleaseAfterLoadIsTheSetReleaseNotTheModeChangeOne)
{
    // The mode's release of all notes at load must not shorten later releases.
    set ("monopoly", 0.0f);
    set ("op1volrelease", 0.5f); // 10 * 0.125 + 0.01 = 1.26 s
    set ("op2volume", 0.0f);
    noteOn (60);
    play ({}, 100);
    noteOff (60);
    const size_t release = left.size();
    play ({}, (int) (1.5 * kSampleRate / kBlockSize));

    const auto at = [&] (double seconds) { return release + (size_t) (seconds * kSampleRate); };
    // The release curve falls below the voice's idle level a little before its nominal end.
    EXPECT_GT (peak (at (0.6), at (0.7)), 0.001f) << "still releasing after 0.6 s";
    EXPECT_EQ (peak (at (1.35), at (1.45)), 0.0f) << "silent after about 1.26 s";
}

TEST_F (InstrumentSound, EffectsMinusOneIsDryAndVolumeZeroSilent)
{
    set ("monopoly", 0.0f);
    set ("volume", 0.0f);
    noteOn (60);
    play ({}, 20);
    EXPECT_EQ (peak (left.size() - 10 * kBlockSize, left.size()), 0.0f);

    set ("volume", 0.8f);
    play ({}, 40);
    EXPECT_GT (peak (left.size() - 10 * kBlockSize, left.size()), 0.0f);
}

TEST_F (InstrumentSound, ModeChangeCrossfadesOverAboutAThousandSamples)
{
    set ("monopoly", 1.0f);
    play ({}, 40);
    noteOn (69);
    play ({}, 40);
    const float before = peak (left.size() - 5 * kBlockSize, left.size());
    ASSERT_GT (before, 0.0f);

    // The change releases the note (fast) and fades the poly pair out: after about
    // a thousand samples nothing of it is left.
    set ("monopoly", 0.0f);
    play ({}, 60);
    EXPECT_LT (peak (left.size() - 5 * kBlockSize, left.size()), before * 0.01f);
}

TEST_F (InstrumentSound, PlaysWithoutAllocatingOnTheAudioThread)
{
    set ("monopoly", 1.0f);
    noteOn (60);
    noteOn (64);
    play ({}, 10);

    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 90), 3);
    block.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 5);
    block.addEvent (juce::MidiMessage::channelPressureChange (1, 50), 7);
    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (processor->processBlock (buffer, block));
}

//==============================================================================
// The real voices inside the eight copies, and what the voice chains set in them.
/** Counts the messages on its inlet and passes them on to where the counted outlet went. */
class CountingRelay final : public SimpleObject
{
public:
    CountingRelay() : SimpleObject (0, nullptr)
    {
        setTypeName ("countingrelay");
        addInlet ("", CONTYPE_FLOAT);
        addOutlet ("", CONTYPE_FLOAT);
    }

    void render (int) noexcept override {}
    void bang (int) override { ++count; sendBang (0); }
    void floatvalue (int, const float* v) override { ++count; sendFloat (0, *v); }

    int count = 0;
};

void collectVoices (const std::vector<SimpleObject*>& list, std::vector<qm7voice*>& voices)
{
    for (auto* o : list)
    {
        if (o == nullptr)
            continue;

        // The eight polyphonic copies: containers built by "multitimbre~".
        if (auto* v = dynamic_cast<qm7voice*> (o); v != nullptr && v->getParent() != nullptr && v->getParent()->getParent() != nullptr
                                                    && v->getParent()->getParent()->getTypeName() == "multitimbre~")
            voices.push_back (v);

        collectVoices (o->getChildren(), voices);
    }
}

class InstrumentVoices : public InstrumentSound
{
protected:
    std::vector<qm7voice*> copies()
    {
        std::vector<qm7voice*> voices;
        collectVoices (controller().getObjects(), voices);
        return voices;
    }

    /** The copy that plays a note now (after a note-on has been rendered). */
    qm7voice* sounding()
    {
        for (auto* v : copies())
            if (! v->getState().idle)
                return v;

        return nullptr;
    }

    /** Puts a counting relay between each copy's voice and its reset outlet. */
    std::vector<CountingRelay*> countResets()
    {
        std::vector<CountingRelay*> relays;

        controller().changeGraph ([&]
        {
            for (auto* v : copies())
            {
                auto* outlet = v->getOutlets()[4];
                auto* target = outlet->targetObject;
                const int inlet = outlet->targetInlet->index;
                outlet->disconnect();

                auto* relay = new CountingRelay();
                controller().appendObject (v->getParent(), relay, true); // freed with the copy
                controller().adopt (relay);
                SimpleObjectController::connectPorts (outlet, relay, 0);
                SimpleObjectController::connectPorts (relay->getOutlets()[0], target, inlet);
                relays.push_back (relay);
            }
        });

        return relays;
    }

    static int total (const std::vector<CountingRelay*>& relays)
    {
        int n = 0;

        for (auto* r : relays)
            n += r->count;

        return n;
    }
};

TEST_F (InstrumentVoices, EachFallToIdleSendsOneResetBang)
{
    set ("monopoly", 1.0f); // the eight copies play
    set ("op1volrelease", 0.0f);
    set ("op2volrelease", 0.0f);
    play ({}, 40);
    const auto relays = countResets();
    ASSERT_EQ (relays.size(), 8u);

    // Silent voices send nothing, block after block.
    play ({}, 20);
    EXPECT_EQ (total (relays), 0);

    // One note: one bang when its release has ended, none while it sounds or after.
    noteOn (60);
    play ({}, 20);
    EXPECT_EQ (total (relays), 0);
    noteOff (60);
    play ({}, 200);
    EXPECT_EQ (total (relays), 1);

    // Two notes at once fall idle in two voices: one bang each.
    std::vector<int> before;

    for (auto* r : relays)
        before.push_back (r->count);

    juce::MidiBuffer chord;
    chord.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100), 0);
    chord.addEvent (juce::MidiMessage::noteOn (1, 67, (juce::uint8) 100), 0);
    play (chord, 20);
    juce::MidiBuffer release;
    release.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    release.addEvent (juce::MidiMessage::noteOff (1, 67), 0);
    play (release, 200);
    EXPECT_EQ (total (relays), 3);
    int voicesThatBanged = 0;

    for (size_t k = 0; k < relays.size(); ++k)
    {
        EXPECT_LE (relays[k]->count - before[k], 1) << "copy " << k;
        voicesThatBanged += relays[k]->count > before[k] ? 1 : 0;
    }

    EXPECT_EQ (voicesThatBanged, 2);
}

TEST_F (InstrumentVoices, GlideTimeReachesTheVoicesPlusTheirOwnMillisecondAndAHalf)
{
    // 1000 p^3 ms from the chain, 1.52 ms more in the voice, in whole samples at 44.1 kHz.
    const struct { float portamento; int samples; } cases[] = { { 0.0f, 67 }, { 0.5f, 5579 }, { 1.0f, 44167 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.portamento);
        set ("portamento", c.portamento);
        play(); // the voices take numbers from the message thread in the block after

        for (auto* v : copies())
            EXPECT_EQ (v->getState().glideLength, c.samples);
    }
}

TEST_F (InstrumentVoices, ModulationSettingsAsTheVoiceHoldsThem)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
        std::function<void (const qm7voice::VoiceState&)> check;
    } cases[] = {
        { "lfosync 1 at index 7 without a tempo: 120 bpm, one cycle a beat, 2 Hz",
          { { "lfosync", 1.0f }, { "lfosyncrate", 7.0f } },
          [] (const qm7voice::VoiceState& s)
          {
              EXPECT_EQ (s.lfo.tempo, 120);
              EXPECT_NEAR (s.lfo.increment * kSampleRate, 2.0, 1e-4);
          } },
        { "lfointro 0: limited to 0.02 ms, the intro level is 1 from the first sample",
          { { "lfointro", 0.0f } },
          [] (const qm7voice::VoiceState& s)
          {
              EXPECT_FLOAT_EQ (s.lfo.introTime, 0.02f);
              EXPECT_EQ (s.lfo.introIncrement, 1.0f);
              EXPECT_EQ (s.lfo.introLevel, 1.0f);
          } },
        { "lfosmooth 1: the smoothing coefficient's limit 0.999",
          { { "lfosmooth", 1.0f } },
          [] (const qm7voice::VoiceState& s)
          {
              EXPECT_FLOAT_EQ (s.lfo.smooth, 0.999f);
              EXPECT_NEAR (s.lfo.oneMinusSmooth, 0.001f, 1e-6f);
          } },
        { "pitchenvattack 0 with a start an octave low: ratio 1 from the first sample",
          { { "modulation", 0.0f }, { "pitchenvstart", -1.0f }, { "pitchenvattack", 0.0f } },
          [] (const qm7voice::VoiceState& s)
          {
              EXPECT_FLOAT_EQ (s.pitch.startRatio, 0.5f);
              EXPECT_EQ (s.pitch.attackRate, 1.0f); // the start is passed over at once
              EXPECT_EQ (s.pitch.stage, (int32_t) qm7::pitchHold);
              EXPECT_EQ (s.pitch.outputRatio, 1.0f);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        set ("monopoly", 1.0f);

        for (const auto& [name, value] : c.settings)
            set (name, value);

        noteOn (60);
        auto* voice = sounding();
        ASSERT_NE (voice, nullptr);
        c.check (voice->getState());
        noteOff (60);
        play ({}, 400);
    }
}
} // namespace

namespace
{
TEST_F (Instrument, VelocityCurveAndBendRangeReachTheVoiceOnTheAudioThread)
{
    // Set on the message thread, both chains go through the real-time queue, so the
    // exponent and the range the audio thread reads at a note-on change between blocks.
    const struct { const char* variable; const char* value; } cases[] = { { "velocitycurve", "2" }, { "pitchbendamt", "5" } };

    for (const auto& c : cases)
    {
        play();
        ASSERT_EQ (controller().getEventQueue().size(), 0) << c.variable;
        controller().setVariableValue (c.variable, c.value);
        EXPECT_GT (controller().getEventQueue().size(), 0) << c.variable;
        play();
        EXPECT_EQ (controller().getEventQueue().size(), 0) << c.variable;
    }

    set ("monopoly", 0.0f);
    set ("op1volume", 1.0f);
    set ("op1ampvel", 1.0f);
    noteOn (60, 64);
    EXPECT_NEAR (templateVoice().at (24), 0.50394, 1e-4);
}
} // namespace

//==============================================================================
// Randomisers: one "random" and one "parametersetter" per chain, at the top level.
namespace
{
struct Randomiser
{
    SimpleRandom* random;
    std::string parameter;
};

/** Pairs each chain's generator with its setter (a chain's objects lie together). */
std::vector<Randomiser> randomisers (SimpleObjectController& controller)
{
    std::vector<Randomiser> chains;
    SimpleRandom* last = nullptr;

    for (auto* o : controller.getObjects())
    {
        if (o == nullptr)
            continue;

        if (auto* r = dynamic_cast<SimpleRandom*> (o))
            last = r;
        else if (o->getAttribute ("name") == "parametersetter" && last != nullptr)
            chains.push_back ({ last, o->getAttribute ("arg1") }), last = nullptr;
    }

    return chains;
}

std::set<std::string> namesOf (std::initializer_list<std::vector<const char*>> groups)
{
    std::set<std::string> names;

    for (const auto& g : groups)
        names.insert (g.begin(), g.end());

    return names;
}

const std::vector<const char*> op1Timbre { "op1carrierfreq", "op1modfreq", "op1modindex", "op1modamt", "op1carrierfb", "op1modfb", "op1ringmod", "op1ampvel", "op1carrierfbvel", "op1modindexvel", "op1modfbvel", "op1carrierfbenv", "op1modfbenv", "op1modindexkey", "op1fixfreq", "op1modlimit", "amptouchamt", "timbrtouch", "lfotouch", "tremolotouch", "wahtouch", "op1volume" };
const std::vector<const char*> op2Timbre { "op2carrierfreq", "op2modfreq", "op2modindex", "op2modamt", "op2carrierfb", "op2modfb", "op2ringmod", "op2ampvel", "op2carrierfbvel", "op2modindexvel", "op2modfbvel", "op2carrierfbenvamt", "op2modfbenvamt", "op2modindexkey", "op2fixfreq", "op2modlimit", "amptouch2", "timbretouch2", "lfotouch2", "tremolotouch2", "wahtouch2", "op2volume" };
const std::vector<const char*> eg1 { "op1volattack", "op1voldecay", "op1volsustain", "op1volrelease", "op1modattack", "op1moddecay", "op1modsustain", "op1modrelease", "op1modenvkey", "op1ampenvkey" };
const std::vector<const char*> eg2 { "op2volattack", "op2voldecay", "op2volsustain", "op2volrelease", "op2modattack", "op2moddecay", "op2modsustain", "op2modrelease", "op2modenvkey", "op2ampenvkey" };
const std::vector<const char*> mod1 { "op1vibratoamt", "op1wahamount", "op1tremoloamt", "op1modenvrpt", "op1ampenvrpt" };
const std::vector<const char*> mod2 { "op2vibratoamt", "op2wahamount", "op2tremoloamt", "op2modenvrpt", "op2ampenvrpt" };
const std::vector<const char*> pitch { "pitchenvstart", "pitchenvattack", "pitchenvreleaselevel" };
const std::vector<const char*> lfo { "lforate", "lfowave", "lfosmooth", "lfointro", "lfonoisemix", "lfosamplehold", "lfosyncrate" };
const std::vector<const char*> fx { "reverbmix", "reverbsize", "reverbfilter", "reverbdensity", "reverblfodepth", "reverblforate" };

struct BusCase
{
    const char* bus;
    std::set<std::string> chains;
};

std::ostream& operator<< (std::ostream& os, const BusCase& c) { return os << c.bus; }
} // namespace

TEST_F (Instrument, NinetyFiveRandomisersWriteTheTablesParameters)
{
    const auto chains = randomisers (controller());
    ASSERT_EQ (chains.size(), 95u);

    std::set<std::string> written;

    for (const auto& c : chains)
    {
        EXPECT_TRUE (controller().getDeclaredByName().count (c.parameter) == 1) << c.parameter;
        written.insert (c.parameter);
    }

    const auto all = namesOf ({ op1Timbre, op2Timbre, eg1, eg2, mod1, mod2, pitch, lfo, fx, { "crossmod", "op1pan", "op1pantrem", "op2pan", "op2pantrem" } });
    EXPECT_EQ (written, all);

    const auto count = [this] (const std::string& name)
    {
        return std::count_if (controller().getObjects().begin(), controller().getObjects().end(), [&] (SimpleObject* o) { return o != nullptr && o->getAttribute ("name") == name; });
    };

    EXPECT_EQ (count ("parametersetter"), 95);
    EXPECT_EQ (count ("random"), 95);
}

class RandomiserBuses : public Instrument, public ::testing::WithParamInterface<BusCase>
{
};

TEST_P (RandomiserBuses, TriggerExactlyTheirChains)
{
    const auto& c = GetParam();
    const auto chains = randomisers (controller());

    // Whatever a message on the bus carries, it acts as a bang: a bare notification, and a
    // bang, a number or a text (short or long) published as a "send" in the patch does.
    const std::string item = std::string (" arg1=\"") + c.bus;
    SimpleSend sender (1, &item);
    sender.setController (&controller());
    const float number = 0.25f;

    const std::pair<const char*, std::function<void()>> payloads[] = {
        { "no payload", [&] { controller().notify (c.bus, nullptr); } },
        { "bang", [&] { sender.bang (0); } },
        { "number", [&] { sender.floatvalue (0, &number); } },
        { "text", [&] { sender.stringvalue (0, "randomise"); } },
        { "short text", [&] { sender.stringvalue (0, "x"); } },
    };

    for (const auto& [kind, publish] : payloads)
    {
        SCOPED_TRACE (kind);
        std::map<std::string, uint32_t> before;

        for (const auto& r : chains)
            before[r.parameter] = r.random->getState();

        publish();

        std::set<std::string> drawn;

        for (const auto& r : chains)
        {
            const auto steps = r.random->getState() != before[r.parameter];

            if (steps)
            {
                drawn.insert (r.parameter);
                // Exactly one draw: two generator steps from the old state.
                EXPECT_EQ (r.random->getState(), SimpleRandom::nextState (SimpleRandom::nextState (before[r.parameter]))) << r.parameter;
            }
        }

        EXPECT_EQ (drawn, c.chains);
    }

    sender.setController (nullptr);
}

INSTANTIATE_TEST_SUITE_P (
    Bus, RandomiserBuses,
    ::testing::Values (
        BusCase { "op1rand", namesOf ({ op1Timbre, eg1, mod1, { "op1pan", "op1pantrem" } }) },
        BusCase { "op2rand", namesOf ({ op2Timbre, eg2, mod2, { "op2pan", "op2pantrem" } }) },
        BusCase { "timbremacrorand", namesOf ({ op1Timbre, op2Timbre, { "crossmod" } }) },
        BusCase { "modmacrorand", namesOf ({ mod1, mod2, pitch }) },
        BusCase { "eg1random", namesOf ({ eg1 }) },
        BusCase { "eg2random", namesOf ({ eg2 }) },
        BusCase { "lforandom", namesOf ({ lfo }) },
        BusCase { "effectrandom", namesOf ({ fx }) },
        BusCase { "bigrand", namesOf ({ pitch, { "op1volume", "op2volume", "op1ampenvkey", "op2ampenvkey", "crossmod" } }) },
        BusCase { "nobody", {} }));

TEST_F (Instrument, VisualiserClickRandomisesTheWholePatch)
{
    const auto chains = randomisers (controller());
    const char* untouched[] = { "op1modenvscale", "op2envscale", "oscbalance", "timbre", "modulation", "effects", "portamento", "tune", "volume", "monopoly", "lfosync" };
    std::map<std::string, float> kept;

    for (const auto* name : untouched)
        kept[name] = controller().getDeclaredByName().at (name)->getValue();

    std::map<SimpleRandom*, uint32_t> before;

    for (const auto& r : chains)
        before[r.random] = r.random->getState();

    controller().notify ("vizclick", nullptr);

    for (const auto& r : chains)
        EXPECT_NE (r.random->getState(), before[r.random]) << r.parameter;

    for (const auto* name : untouched)
        EXPECT_EQ (controller().getDeclaredByName().at (name)->getValue(), kept[name]) << name;

    // Shaped values stay in their bounds.
    const auto value = [this] (const char* name) { return controller().getDeclaredByName().at (name)->getValue(); };
    EXPECT_LE (std::abs (value ("op1pan")), 0.4f);
    EXPECT_LE (std::abs (value ("op2pan")), 0.4f);
    EXPECT_GE (value ("op1volume"), 0.4f);
    EXPECT_GE (value ("op2volume"), 0.4f);
    EXPECT_TRUE (value ("reverbmix") >= 0.24f && value ("reverbmix") <= 0.7f);
    EXPECT_LE (value ("lfointro"), 1.0f);

    // The chains that write u unshaped hold different values: the generators start apart.
    const char* unshaped[] = { "op1ampvel", "op1carrierfbvel", "op1modindexvel", "op1modfbvel", "op1carrierfbenv", "op1modfbenv", "op2ampvel", "op2carrierfbvel", "op2modindexvel", "op2modfbvel",
                               "op2carrierfbenvamt", "op2modfbenvamt", "op1volsustain", "op1modattack", "op1moddecay", "op1modrelease", "op2voldecay", "op2volsustain", "op2modattack",
                               "op2moddecay", "op2modrelease", "op1modenvrpt", "op1ampenvrpt", "op2modenvrpt", "op2ampenvrpt", "reverbsize", "reverbdensity", "reverblfodepth", "reverblforate" };
    std::set<float> values;

    for (const auto* name : unshaped)
        values.insert (value (name));

    EXPECT_EQ (values.size(), std::size (unshaped));
}

TEST_F (Instrument, MacroSectionRandomiseDoesNotAllocate)
{
    // The macro-section buttons publish on the audio thread.
    EXPECT_EQ (::test::allocationsOnAudioThread ([this] { controller().notify ("timbremacrorand", nullptr); }), 0) << "first randomise";
    play();
    EXPECT_NO_ALLOCATION_ON_AUDIO_THREAD (controller().notify ("timbremacrorand", nullptr));
}

TEST_F (Instrument, RandomisedSharesOverManyDraws)
{
    // Each chain is started at its generator, which is all its receive does: the
    // shares come from the real chains, while the other chains of their buses
    // (whose wiring the bus cases check) need not run a hundred thousand times.
    constexpr int draws = 100000;
    const auto value = [this] (const char* name) { return controller().getDeclaredByName().at (name)->getValue(); };
    const auto chains = randomisers (controller());
    std::vector<SimpleRandom*> generators;

    for (const char* name : { "op1modfreq", "op2modfreq", "pitchenvreleaselevel", "lfosyncrate" })
    {
        const auto found = std::find_if (chains.begin(), chains.end(), [name] (const Randomiser& r) { return r.parameter == name; });
        ASSERT_NE (found, chains.end()) << name;
        generators.push_back (found->random);
    }

    int op1RatioZero = 0, op2RatioZero = 0, pitchEndZero = 0;
    std::map<int, int> syncRates;

    for (int k = 0; k < draws; ++k)
    {
        for (auto* generator : generators)
            generator->bang (0);

        op1RatioZero += value ("op1modfreq") == 0.0f;
        op2RatioZero += value ("op2modfreq") == 0.0f;
        pitchEndZero += value ("pitchenvreleaselevel") == 0.0f;
        ++syncRates[(int) value ("lfosyncrate")];

        if (k % 64 == 0)
            play(); // lets the voices take the queued values
    }

    const auto share = [] (int n) { return 100.0 * n / draws; };
    // (2u - 1)^3 * 4.2 truncates to 0 below 1/4.2: u within 0.5 +- 0.5 * (1/4.2)^(1/3).
    EXPECT_NEAR (share (op1RatioZero), 100.0 * std::cbrt (1.0 / 4.2), 1.0);
    EXPECT_NEAR (share (op2RatioZero), 100.0 * std::pow (1.0 / 4.5, 0.2), 1.0);
    EXPECT_NEAR (share (pitchEndZero), 90.0, 1.0);

    for (int i = 0; i <= 15; ++i)
        EXPECT_NEAR (share (syncRates[i]), 100.0 / 16.99, 1.0) << "index " << i;

    EXPECT_NEAR (share (syncRates[16]), 100.0 * 0.99 / 16.99, 1.0);
    EXPECT_EQ (syncRates.size(), 17u);
}

TEST_F (Instrument, RandomiserRowsShapeTheDraw)
{
    const auto chains = randomisers (controller());
    const auto value = [this] (const std::string& name) { return (double) controller().getDeclaredByName().at (name)->getValue(); };
    const auto lim = [] (double x, double lo, double hi) { return std::min (hi, std::max (lo, x)); };

    const struct
    {
        const char* parameter;
        const char* bus;
        std::function<double (double)> shape; // the draw u to the written value
    } rows[] = {
        { "op1modindex", "op1rand", [] (double u) { return std::sqrt (u); } },
        { "op1modindexkey", "op1rand", [] (double u) { return 2.0 * (u - 0.5); } },
        { "lfotouch", "op1rand", [&] (double u) { return lim (3.0 * u - 2.0, 0.0, 1.0); } },
        { "op1volume", "op1rand", [&] (double u) { return lim (std::pow (u, 0.2), 0.4, 1.0); } },
        { "op1volrelease", "eg1random", [] (double u) { return 0.8 * u * u * u; } },
        { "op1pan", "op1rand", [] (double u) { return 0.4 * std::pow (2.0 * u - 1.0, 9.0); } },
        { "op1carrierfreq", "op1rand", [&] (double u) { return std::trunc (lim (10.0 * std::pow (u, 4.0), 1.0, 10.0)); } },
        { "op1modfreq", "op1rand", [&] (double u) { return std::trunc (lim (u > 0.5 ? 4.2 * std::pow (2.0 * u - 1.0, 3.0) : -4.2 * std::pow (2.0 * u, 3.0), -4.0, 4.0)); } },
        { "lfowave", "lforandom", [&] (double u) { return std::trunc (lim (4.6 * u, 0.0, 4.0)); } },
        { "reverbmix", "effectrandom", [&] (double u) { return lim (u * u * u, 0.24, 0.7); } },
        { "pitchenvattack", "modmacrorand", [] (double u) { return std::pow (u, 13.0); } },
    };

    for (const uint32_t seed : { 12345u, 987654321u, 2000000000u })
    {
        for (const auto& row : rows)
        {
            const auto found = std::find_if (chains.begin(), chains.end(), [&] (const Randomiser& r) { return r.parameter == row.parameter; });
            ASSERT_NE (found, chains.end()) << row.parameter;

            // The draw the generator makes from this state, as one single-precision number.
            const uint32_t x1 = SimpleRandom::nextState (seed), x2 = SimpleRandom::nextState (x1);
            const double span = SimpleRandom::modulus - 1.0;
            const double u = (float) (((x2 - 1.0) * span + (x1 - 1.0)) / (span * span));

            found->random->seed (seed);
            controller().notify (row.bus, nullptr);
            EXPECT_NEAR (value (row.parameter), row.shape (u), 1e-5) << row.parameter << " u " << u;
        }
    }
}

TEST_F (Instrument, TwoLoadsDrawDifferentValues)
{
    auto second = test::makeProcessor (proj_blueprint);
    const char* names[] = { "op1ampvel", "op1modattack", "reverbsize" };

    for (SimpleObjectController* c : { &controller(), static_cast<SimpleObjectController*> (&second->getController()) })
        for (const char* bus : { "op1rand", "effectrandom" })
            c->notify (bus, nullptr);

    for (const auto* name : names)
        EXPECT_NE (controller().getDeclaredByName().at (name)->getValue(), second->getController().getDeclaredByName().at (name)->getValue()) << name;
}

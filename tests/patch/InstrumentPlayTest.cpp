// The built-in instrument's chains, seen at the inlets of recording stand-ins for
// "qm7voice~" and "reverb": notes, modulation, macros, bend, modes and effects.

#include "InstrumentFixture.h"

namespace
{
using namespace instrument_play;

//==============================================================================
TEST_F (Instrument, HoldsTheVoiceObjectsAndParameterReaders)
{
    // The object list may hold null entries, so the test for null must come before the attribute
    // is read.
    const auto count = [] (const std::vector<SimpleObject*>& list, const std::string& name)
    {
        return std::count_if (list.begin(), list.end(), [&] (SimpleObject* o) { return o != nullptr && o->getAttribute ("name") == name; });
    };

    // Stays null when no object matches, which the assertion below turns into a clean stop before
    // the pointer is used.
    SimpleObject* voiceTemplate = nullptr;

    // The loop has no break, so if several objects matched, the last one would be kept.
    for (auto* o : controller().getObjects())
        if (o != nullptr && o->getAttribute ("identifier") == "dvoice" && o->getAttribute ("template") == "0")
            voiceTemplate = o;

    ASSERT_NE (voiceTemplate, nullptr);
    // Counts only the template's own children; the parameter readers outside the voice are counted
    // separately from the controller's list two lines down.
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
    // Becomes the last part of the GoogleTest name, so it must be unique within the suite and hold
    // only letters, digits and underscores.
    const char* name;
    // Applied in the listed order before the note is played; parameters not listed keep the value
    // the fixture loaded them with.
    std::vector<std::pair<const char*, float>> parameters;
    // Patch variables, set as text after the parameters and still before the note.
    std::vector<std::pair<const char*, const char*>> variables;
    int note;
    int velocity;
    std::vector<std::pair<int, double>> expected; // voice inlet, value
    // Absolute, and shared by the expected values of the case, so a case that mixes large
    // frequencies with small factors needs a value that suits both.
    double tolerance;
};

class NoteChains : public Instrument, public ::testing::WithParamInterface<NoteCase>
{
};

TEST_P (NoteChains, ReachTheVoiceInlets)
{
    const auto& c = GetParam();
    // With "monopoly" at 0 the template voice is the one a key starts; at 1 the polyphonic copies
    // are started instead, as KeyboardModeGatesTheNoteStarts checks.
    set ("monopoly", 0.0f);

    for (const auto& [name, value] : c.parameters)
        set (name, value);

    for (const auto& [name, value] : c.variables)
        setVariable (name, value);

    // Played last, so that values worked out at the note, such as key position and velocity level,
    // already see the case's settings.
    noteOn (c.note, c.velocity);

    for (const auto& [inlet, value] : c.expected)
        EXPECT_NEAR (templateVoice().at (inlet), value, c.tolerance) << "voice inlet " << inlet;
}

// About 261.6256 Hz, the unshifted frequency that the ratio and bend expectations are multiples
// of.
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
    // One parameter per case, so a wrong value at the inlet points to a single chain.
    const char* parameter;
    float value;
    int inlet;
    // Compared at both the template and the display voice with a fixed tolerance of 1e-5.
    double expected;
};

class ModulationChains : public Instrument, public ::testing::WithParamInterface<ModulationCase>
{
};

// No key is played: these chains must pass their value on as soon as the parameter changes, and
// must reach the display voice as well as the template.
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
    // Order matters, and a name may come twice: one case sets "modulation" to -1 and then back to
    // 0 to check that the earlier negative value leaves nothing behind.
    std::vector<std::pair<const char*, float>> settings; // in order
    std::vector<std::pair<int, double>> expected;         // voice inlet, value
};

class MacroTerms : public Instrument, public ::testing::WithParamInterface<MacroCase>
{
};

// Covers both directions: a macro set before its chain's parameter must be remembered, and one set
// after it must make the chain send again. No note is played, so the key-dependent terms stay at
// 0.
TEST_P (MacroTerms, ReachTheVoiceInlets)
{
    const auto& c = GetParam();

    // Each set takes effect before the next one, so the list is a sequence of edits and not a
    // single state.
    for (const auto& [name, value] : c.settings)
        set (name, value);

    for (const auto& [inlet, value] : c.expected)
        EXPECT_NEAR (templateVoice().at (inlet), value, 1e-3) << "voice inlet " << inlet;
}

// Worked values: with "modulation" at -1, vibrato 1 becomes 0.5⁴ = 0.0625, an amplitude repeat 100
// × 0.5³ = 12.5 and a modulator repeat 101 × 0.5³ = 12.625. Ring modulation 0.25 becomes 0.125,
// and 1 + 9999 × 0.125³ = 20.5293, against 157.234 for the whole 0.25. With "modulation" at 1, a
// repeat of 0.4983 doubles to 0.9966, and 101 × 0.9966³ = 99.9733; pitch time 0.5 becomes (0.5 +
// 0.3)³ = 0.512. At -0.5 the pitch depth is halved before the cube, giving -0.125.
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
    // Mono mode, so the held key and the wheel both act on the template voice that is read below.
    set ("monopoly", 0.0f);
    setVariable ("pitchbendamt", "1");
    noteOn (60);
    // An assertion, because the bent frequencies that follow mean nothing unless the unbent note
    // is right.
    ASSERT_NEAR (templateVoice().at (1), c4, 1e-2);

    // 12288 is b = 0.5; the default range (index 1) is two semitones.
    send (juce::MidiMessage::pitchWheel (1, 12288));
    // Half of two semitones is one semitone, a factor of 2^(1/12) = 1.05946.
    EXPECT_NEAR (templateVoice().at (1), c4 * 1.05946, 1e-2);

    // A range change recentres the bend; 48 semitones then make 0.5 two octaves.
    setVariable ("pitchbendamt", "7");
    // No wheel message was sent in between, so it is the range change alone that brings the held
    // note back to its unbent pitch.
    EXPECT_NEAR (templateVoice().at (1), c4, 1e-2);
    // The same wheel position has to be sent again, because the recentred bend no longer holds it.
    send (juce::MidiMessage::pitchWheel (1, 12288));
    // 0.5 × 48 is 24 semitones, which multiplies the frequency by 4; the tolerance is wider
    // because the value is now above 1000 Hz.
    EXPECT_NEAR (templateVoice().at (1), c4 * 4.0, 0.05);
}

// Recovers the bend value from the sounding frequency, so the whole path from wheel message to
// voice inlet is measured and not just one step of it.
TEST_F (Instrument, PitchBendValueScale)
{
    set ("monopoly", 0.0f);
    // Must come before the wheel messages, since a change of range recentres the bend.
    setVariable ("pitchbendamt", "7"); // four octaves: b = log2 (f / f0) / 4
    noteOn (60);

    // The wheel is 14 bits wide with its centre at 8192, so the value is (wheel - 8192) / 8192.
    // The bottom is exactly -1, but the top is 8191 / 8192 = 0.99988 and never quite 1.
    const struct { int wheel; double b; } cases[] = { { 8192, 0.0 }, { 0, -1.0 }, { 16383, 0.99988 } };

    for (const auto& c : cases)
    {
        send (juce::MidiMessage::pitchWheel (1, c.wheel));
        // At wheel 0 the note is four octaves down, c4 / 16; log2 gives -4, and dividing by the
        // four octaves of the range gives -1.
        EXPECT_NEAR (std::log2 (templateVoice().at (1) / c4) / 4.0, c.b, 1e-4) << c.wheel;
    }
}

TEST_F (Instrument, AftertouchAndPanTremoloRouting)
{
    set ("monopoly", 0.0f);
    // With the tremolo amount itself at 0, whatever arrives at the inlets comes from aftertouch.
    set ("op1tremoloamt", 0.0f);
    set ("tremolotouch", 1.0f);
    noteOn (60);
    send (juce::MidiMessage::channelPressureChange (1, 127));

    // The pan switch is moved after the pressure message and no further pressure follows, so
    // changing it must send the stored amount again to the newly chosen inlet and clear the other
    // one.
    set ("op1pantrem", 0.0f);
    EXPECT_NEAR (templateVoice().at (26), 1.0, 1e-6); // tremolo
    EXPECT_NEAR (templateVoice().at (29), 0.0, 1e-6); // pan LFO

    set ("op1pantrem", 1.0f);
    EXPECT_NEAR (templateVoice().at (26), 0.0, 1e-6);
    EXPECT_NEAR (templateVoice().at (29), 1.0, 1e-6);

    // Half pressure halves the volume's aftertouch term.
    set ("op1volume", 0.0f);
    // With the volume at 0, the aftertouch term is the only thing left at inlet 24. Pressure is
    // still 127 here; the next message brings it down to 64.
    set ("amptouchamt", 1.0f);
    send (juce::MidiMessage::channelPressureChange (1, 64));
    // Pressure is scaled by 127 and not 128, so 64 gives 0.50394.
    EXPECT_NEAR (templateVoice().at (24), 64.0 / 127.0, 1e-5);
}

// A note-off is a velocity of 0 at inlet 62, but the level derived from velocity at inlet 24 must
// not follow it down. Velocity 127 at full sensitivity gives (127 / 127)⁴ = 1, and that has to
// remain after the key is up.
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
    // Counts the messages that have arrived at inlet 63, one for each note start, whatever value
    // they carry.
    const auto offsets = [] (RecordingStandIn& v) { return v.received (63); };
    // Creation order matters to the tests: entry 0 is the template, entry 1 the display copy, and
    // the polyphonic copies start at entry 2.
    auto voices = RecordingStandIn::voices();
    const auto polyStarts = [&]
    {
        int n = 0;

        for (size_t k = 2; k < voices.size(); ++k)
            n += offsets (*voices[k]);

        return n;
    };

    set ("monopoly", 0.0f);
    // The baselines are taken after the mode is set, so that anything the switch itself sends is
    // not counted as a note start.
    const int templateBefore = offsets (templateVoice());
    const int polyBefore = polyStarts();
    noteOn (60);
    EXPECT_EQ (offsets (templateVoice()), templateBefore + 1);
    EXPECT_EQ (polyStarts(), polyBefore);
    noteOff (60);

    set ("monopoly", 1.0f);
    // Read again after the switch to poly for the same reason; a mode change sends messages of its
    // own.
    const int templateInPoly = offsets (templateVoice());
    noteOn (62);
    EXPECT_EQ (offsets (templateVoice()), templateInPoly);
    // The baseline dates from mono mode, so this also requires that neither the earlier note-off
    // nor the switch to poly started a polyphonic voice. One key starts one copy, not the whole
    // set.
    EXPECT_EQ (polyStarts(), polyBefore + 1);

    // The template still follows pitch and velocity, and every mode change releases all.
    EXPECT_NEAR (templateVoice().at (1), mtof (62), 1e-2);
    set ("monopoly", 0.0f);
    // A release caused by a mode change arrives as -1, which tells it apart from the 0 of an
    // ordinary note-off. Key 62 is still held at this point.
    EXPECT_EQ (templateVoice().at (62), -1.0f);
}

TEST_F (Instrument, NinthKeyTakesAReleasedVoiceElseIsDropped)
{
    set ("monopoly", 1.0f);
    auto voices = RecordingStandIn::voices();
    // Sums the starts over the polyphonic copies, since which copy takes a key is left open; the
    // template and the display copy are skipped.
    const auto starts = [&]
    {
        int n = 0;

        for (size_t k = 2; k < voices.size(); ++k)
            n += voices[k]->received (63);

        return n;
    };

    const int before = starts();

    // Keys 60 to 67, all held, use up the eight polyphonic voices.
    for (int k = 0; k < 8; ++k)
        noteOn (60 + k);

    EXPECT_EQ (starts(), before + 8);
    noteOn (72);
    EXPECT_EQ (starts(), before + 8) << "a ninth key with every voice held is dropped";

    noteOff (60);
    noteOn (74);
    EXPECT_EQ (starts(), before + 9);

    // The count alone cannot tell key 74 from a late start of the dropped key 72, so the test also
    // looks for a voice that carries the pitch of 74.
    bool found = false;

    for (size_t k = 2; k < voices.size(); ++k)
        found = found || std::abs (voices[k]->at (1) - mtof (74)) < 1e-2;

    EXPECT_TRUE (found);
}

// Releasing the newer of two held keys falls back to the older one as a new start, and not as a
// silent change of pitch.
TEST_F (Instrument, MonoRetriggersTheOlderKeyAtTheNewestVelocity)
{
    set ("monopoly", 0.0f);
    noteOn (60, 100);
    noteOn (64, 80);
    EXPECT_NEAR (templateVoice().at (1), mtof (64), 1e-2);
    // Taken while both keys are held, so only the start caused by the release is counted.
    const int startsBefore = templateVoice().received (63);

    noteOff (64);
    EXPECT_NEAR (templateVoice().at (1), mtof (60), 1e-2);
    // The velocity is that of key 64, the last one struck, and not the 100 that key 60 was played
    // with.
    EXPECT_EQ (templateVoice().at (62), 80.0f);
    EXPECT_EQ (templateVoice().received (63), startsBefore + 1);
}

TEST_F (Instrument, OnlyControllerSixtyFourReachesTheSustainBus)
{
    set ("monopoly", 0.0f);
    send (juce::MidiMessage::controllerEvent (1, 64, 127));
    EXPECT_EQ (templateVoice().at (72), 127.0f);

    // The value 5 differs from both 127 and 0, so a leak from another controller would show at the
    // inlet.
    send (juce::MidiMessage::controllerEvent (1, 1, 5));
    EXPECT_EQ (templateVoice().at (72), 127.0f);

    // Proves the bus still listens after the ignored controller and that the pedal value arrives
    // unscaled.
    send (juce::MidiMessage::controllerEvent (1, 64, 0));
    EXPECT_EQ (templateVoice().at (72), 0.0f);
}

TEST_F (Instrument, EffectsMacroScalesTheReverbMix)
{
    // Negative macro values scale the mix by 1 + e, so -0.5 turns 0.4 into 0.2. Positive ones fit
    // a factor of 2^e: 0.7 × 2^0.5 = 0.98995, while 0.7 × 2 = 1.4 is held at 1.
    const struct { float effects, mix; double wet; } cases[] = {
        { -1.0f, 0.7f, 0.0 }, { 0.0f, 0.7f, 0.7 }, { 0.5f, 0.7f, 0.98995 }, { 1.0f, 0.7f, 1.0 }, { -0.5f, 0.4f, 0.2 },
    };

    for (const auto& c : cases)
    {
        // Both values are set anew in each round, since the patch keeps its state from one case to
        // the next.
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

    // The size is cubed, then mapped from 0.005 up to 0.1: 0.5³ = 0.125 gives 0.016875.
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
    // Lets the volume change take effect before the counter is read; a render still under way from
    // the old volume would otherwise spoil the comparison.
    play ({}, 2);
    const int renders = templateVoice().renders;
    play ({}, 4);
    // Exact equality: at volume 0 the voice must not be rendered even once, not merely be
    // multiplied by zero.
    EXPECT_EQ (templateVoice().renders, renders);

    set ("volume", 0.5f);
    play ({}, 4);
    // Shows that the gate opens again. Only growth is asked for, since the number of renders
    // depends on the block size.
    EXPECT_GT (templateVoice().renders, renders);
}

TEST_F (Instrument, DisplayVoicePlaysItsFixedNoteWithoutAKey)
{
    // The fixed pitch is a fractional note number, about 467.8 Hz, and must be there from loading,
    // before a key or parameter is touched.
    EXPECT_NEAR (displayVoice().at (1), mtof (70.061554), 1e-2);
    EXPECT_EQ (displayVoice().at (62), 94.0f);
    EXPECT_EQ (displayVoice().at (63), 0.0f);

    // A played note retriggers it at that velocity; its pitch stays.
    set ("monopoly", 1.0f);
    // Poly mode, and a note far from the fixed pitch, so that a display voice which wrongly
    // followed the key would be far outside the tolerance.
    noteOn (40, 77);
    EXPECT_EQ (displayVoice().at (62), 77.0f);
    EXPECT_NEAR (displayVoice().at (1), mtof (70.061554), 1e-2);
}
} // namespace

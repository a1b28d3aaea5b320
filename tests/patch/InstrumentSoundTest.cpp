// The built-in instrument with the real objects: what comes out of the processor, and
// what the voice chains set in the eight voices.

#include "InstrumentFixture.h"

namespace
{
using namespace instrument_play;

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

#include "AllocationGuard.h"
#include "PatchHarness.h"

#include "objects/voice/qm7voice.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
enum Inlet
{
    portTime = 0,
    osc1CarFrequency = 1,
    osc1ModFrequency = 2,
    osc1AmpAttack = 5,
    osc1AmpDecay = 6,
    osc1AmpSustain = 7,
    osc1AmpRelease = 8,
    osc1AmpScale = 10,
    osc1ModRelease = 16,
    osc1ModRepeat = 17,
    osc1ModScale = 18,
    osc1ModIndex = 19,
    osc1Volume = 24,
    osc1Limit = 27,
    osc1Pan = 28,
    osc2CarFrequency = 30,
    osc2Volume = 53,
    pitchEnvStart = 59,
    pitchEnvEnd = 60,
    pitchEnvTime = 61,
    envTrigger = 62,
    offsetSamples = 63,
    oscMix = 64,
    crossmod = 65,
    lfoWave = 66,
    lfoRate = 67,
    lfoNoise = 71,
    sustainCC = 72,
    lfoSync = 73,
    lfoSyncRate = 74
};

enum Outlet { left, right, osc1Out, osc2Out, resetTrig };

qm7voice& voiceOf (test::Patch& p)
{
    auto* v = dynamic_cast<qm7voice*> (p->target());
    EXPECT_NE (v, nullptr);
    return *v;
}

/** Sends values as the message thread does and lets them through the queue, as
    the start of the next block would. */
void apply (test::Patch& p, std::initializer_list<std::pair<int, float>> values)
{
    for (const auto& [inlet, value] : values)
        p->sendFloat (inlet, value);

    p->controller().getEventQueue().process();
}

test::Patch makeVoice (float sampleRate = 44100.0f)
{
    auto p = test::patchWithObject ("qm7voice~", {}, sampleRate);
    EXPECT_TRUE (p.ok()) << p.error();
    voiceOf (p).seedNoise (12345);
    return p;
}

/** A note on oscillator 1 alone: a plain sine at full sustain. */
void startPlainNote (test::Patch& p, float frequency, int offset = 0)
{
    apply (p, { { osc1CarFrequency, frequency }, { osc1Volume, 1.0f }, { osc1AmpSustain, 1.0f },
                { envTrigger, 100.0f }, { offsetSamples, (float) offset } });
}

bool allZero (const std::vector<float>& block)
{
    for (float x : block)
        if (x != 0.0f)
            return false;

    return true;
}

/** Folds a block's exact bits into a running FNV-1a style hash, for renders
    recorded before a change and compared after it. */
uint64_t hashBits (uint64_t h, const std::vector<float>& block)
{
    for (float x : block)
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }

    return h;
}
} // namespace

//==============================================================================
TEST (Qm7Voice, PortsAndTexts)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);

    ASSERT_EQ (v.getNumInlets(), 75);
    ASSERT_EQ (v.getNumOutlets(), 5);
    EXPECT_EQ (v.getTypeName(), "qm7voice~");
    EXPECT_EQ (v.getNotificationFlagText(), "tempo");

    const std::pair<int, const char*> names[] = { { 0, "port time" }, { 1, "osc1 car frequency" },
                                                  { 29, "osc1 pan lfo" }, { 30, "osc2 car frequency" },
                                                  { 41, "osc2 car fb env amount" }, { 58, "osc2 pan lfo" },
                                                  { 62, "env trigger" }, { 72, "sustaincc" }, { 74, "lfo sync rate" } };

    for (const auto& [i, name] : names)
    {
        EXPECT_EQ (v.getInlets()[(size_t) i]->description, name);
        EXPECT_EQ (v.getInlets()[(size_t) i]->type, CONTYPE_FLOAT);
    }

    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (v.getOutlets()[(size_t) k]->type, CONTYPE_SIGNAL);

    EXPECT_EQ (v.getOutlets()[4]->type, CONTYPE_FLOAT);
    EXPECT_EQ (v.getOutlets()[4]->description, "reset trig");
}

TEST (Qm7Voice, FreshVoiceIsSilentAndIgnoresUnknownInlets)
{
    auto p = makeVoice();
    apply (p, { { 75, 440.0f }, { -1, 440.0f } });
    p->render (64);

    for (int k = 0; k < 4; ++k)
    {
        ASSERT_EQ (p->output (k).size(), 64u);
        EXPECT_TRUE (allZero (p->output (k)));
    }

    EXPECT_EQ (p->count (resetTrig), 0);
    EXPECT_TRUE (voiceOf (p).getState().idle);
}

TEST (Qm7Voice, MessageThreadValuesWaitForTheNextBlock)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);

    p->sendFloat (osc1Volume, 0.25f); // the test runs on the message thread
    EXPECT_EQ (v.getState().osc[0].volume, 0.0f);
    p->render (16);
    EXPECT_EQ (v.getState().osc[0].volume, 0.25f);

    // any other thread stands for the audio thread: the setter runs at once
    std::thread audio ([&v] { const float x = 0.5f; v.floatvalue (osc1Volume, &x); });
    audio.join();
    EXPECT_EQ (v.getState().osc[0].volume, 0.5f);
}

TEST (Qm7Voice, TempoNotification)
{
    auto p = makeVoice (48000.0f);
    auto& v = voiceOf (p);
    apply (p, { { lfoSync, 1.0f }, { lfoSyncRate, 7.0f } });

    const struct { float tempo; int stored; float increment; } steps[] = {
        { 120.0f, 120, 2.0f / 48000.0f }, { 0.0f, 120, 2.0f / 48000.0f }, { -30.0f, 120, 2.0f / 48000.0f },
        { 90.0f, 90, 1.5f / 48000.0f },   { 140.7f, 140, 140.0f / 60.0f / 48000.0f } };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.tempo);
        float bpm = s.tempo;
        p->controller().notify ("tempo", &bpm);
        p->render (16); // told on the message thread: taken over at the next block
        EXPECT_EQ (v.getState().lfo.tempo, s.stored);
        EXPECT_NEAR (v.getState().lfo.increment, s.increment, 1e-10);
    }
}

TEST (Qm7Voice, TempoFromTheMessageThreadWaitsForTheNextBlock)
{
    auto p = makeVoice (48000.0f);
    auto& v = voiceOf (p);
    apply (p, { { lfoSync, 1.0f }, { lfoSyncRate, 7.0f } });
    p->render (16);

    // The test runs on the message thread: the LFO state stays the audio thread's until its next block.
    for (float bpm : { 90.0f, 150.0f })
        p->controller().notify ("tempo", &bpm);

    EXPECT_EQ (v.getState().lfo.tempo, 120);
    EXPECT_EQ (test::allocationsOnAudioThread ([&p] { p->render (16); }), 0);
    EXPECT_EQ (v.getState().lfo.tempo, 150); // the last one told wins
    EXPECT_NEAR (v.getState().lfo.increment, 2.5f / 48000.0f, 1e-10);

    // A block without a new tempo keeps it.
    p->render (16);
    EXPECT_EQ (v.getState().lfo.tempo, 150);

    // On the audio thread (any other thread here) the tempo applies at once, without allocating.
    EXPECT_EQ (test::allocationsOnAudioThread ([&p] { float bpm = 60.0f; p->controller().notify ("tempo", &bpm); }), 0);
    EXPECT_EQ (v.getState().lfo.tempo, 60);
}

TEST (Qm7Voice, SampleRateZeroMeans44100)
{
    auto p = makeVoice (48000.0f);
    auto& v = voiceOf (p);
    v.setSampleRate (0.0f);
    EXPECT_EQ (v.getSampleRate(), 44100.0f);
    EXPECT_EQ (v.getPhaseIncrementPerHertz(), (double) (2048.0f / 44100.0f));
}

//==============================================================================
TEST (Qm7Voice, TablesAreQuantisedAndShared)
{
    const auto& t = Qm7VoiceTables::get();
    auto a = makeVoice();
    auto b = makeVoice();
    EXPECT_EQ (&Qm7VoiceTables::get(), &t);

    EXPECT_EQ (t.sine[0], 0.0f);
    EXPECT_EQ (t.sine[2047], 0.0f);
    EXPECT_EQ (t.sine[512], std::trunc (256.0 * std::sin (2.0 * M_PI * 512.0 / 2047.0)) / 256.0);
    EXPECT_EQ (t.triangle[512], 1.0f);
    EXPECT_EQ (t.triangle[1536], -1.0f);
    EXPECT_EQ (t.triangle[256], 0.5f);
    EXPECT_EQ (t.rampUp[2047], 1.0f);
    EXPECT_EQ (t.rampDown[0], 1.0f);
    EXPECT_EQ (t.square[1023], 0.0f);
    EXPECT_EQ (t.square[1024], 1.0f);

    for (int j = 0; j < Qm7VoiceTables::size; ++j)
        ASSERT_EQ (qm7::quantise (t.sine[j]), (double) t.sine[j]) << j; // operators may skip the quantiser
}

TEST (Qm7Voice, PlainSineHasThePhaseStepAndSplitsEvenly)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);
    startPlainNote (p, 441.0f);

    for (int i = 0; i < 10; ++i)
        p->render (2048); // settle the glide, envelope and volume smoothers

    const auto& o = v.getState().osc[0];
    const double before = o.carrierPhase;
    p->render (100);
    const double after = v.getState().osc[0].carrierPhase;

    EXPECT_NEAR (v.getPhaseIncrementPerHertz() * 441.0, 20.48, 1e-5);
    const double drift = std::remainder (after - before, 2048.0);
    EXPECT_NEAR (drift, 0.0, 1e-4); // 100 samples per period

    // sample by sample: osc1 reads the table at the carrier phase; left = right = osc1 / 2
    const auto& sine = Qm7VoiceTables::get().sine;

    for (int k = 0; k < 200; ++k)
    {
        const double phase = v.getState().osc[0].carrierPhase;
        p->render (1);
        const float expected = sine[(int) phase];
        EXPECT_NEAR (p->output (osc1Out)[0], expected, 2e-5);
        EXPECT_FLOAT_EQ (p->output (left)[0], 0.5f * p->output (osc1Out)[0]);
        EXPECT_FLOAT_EQ (p->output (right)[0], 0.5f * p->output (osc1Out)[0]);
        EXPECT_EQ (p->output (osc2Out)[0], 0.0f);
    }
}

TEST (Qm7Voice, MixPanAndCrossmod)
{
    const struct { float mix, pan, cross; bool osc1Silent, allRight; } cases[] = {
        { 0.0f, 1.0f, 0.0f, false, true }, { 0.0f, 3.0f, 0.0f, false, true }, { 1.0f, 0.0f, 0.0f, true, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mix + 10 * c.pan);
        auto p = makeVoice();
        apply (p, { { oscMix, c.mix }, { osc1Pan, c.pan } });
        startPlainNote (p, 441.0f);

        for (int i = 0; i < 10; ++i)
            p->render (2048);

        // the float smoothers settle within about 1e-5 of their targets
        if (c.osc1Silent)
        {
            for (float x : p->output (osc1Out))
                ASSERT_NEAR (x, 0.0f, 1e-5);
        }

        if (c.allRight)
        {
            EXPECT_FALSE (allZero (p->output (right)));

            for (float x : p->output (left))
                ASSERT_NEAR (x, 0.0f, 1e-5);
        }
    }

    // oscillator 2 modulates oscillator 1 only through crossmod
    std::vector<float> withCross[2];

    for (int i = 0; i < 2; ++i)
    {
        auto p = makeVoice();
        apply (p, { { osc2CarFrequency, 300.0f }, { 34, 0.0f }, { 36, 1.0f }, { 39, 0.0f }, { osc1ModIndex, 1.0f }, { crossmod, i * 0.5f } });
        startPlainNote (p, 441.0f);
        p->render (2048);
        withCross[i] = p->output (osc1Out);
    }

    EXPECT_NE (withCross[0], withCross[1]);
}

//==============================================================================
TEST (Qm7Voice, GlideLengths)
{
    const struct { float sampleRate, ms; int length; } cases[] = {
        { 44100.0f, 0.0f, 67 }, { 48000.0f, 0.0f, 72 }, { 44100.0f, 10.0f, 508 }, { 44100.0f, -5.0f, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        auto p = makeVoice (c.sampleRate);
        auto& v = voiceOf (p);
        apply (p, { { portTime, c.ms }, { osc1CarFrequency, 670.0f }, { envTrigger, 1.0f }, { offsetSamples, 0.0f } });
        EXPECT_EQ (v.getState().glideLength, c.length);

        p->render (c.length - 1);
        const auto& glide = v.getState().glides[0];
        const float partWay = c.length == 1 ? 670.0f : 670.0f * (c.length - 1) / c.length; // length 1 jumps at once
        EXPECT_NEAR (glide.current, partWay, 0.01f);
        p->render (1);
        EXPECT_NEAR (glide.current, 670.0f, 0.01f);
        p->render (1);
        EXPECT_EQ (glide.current, 670.0f);

        // a glide that has arrived starts again from there
        apply (p, { { osc1CarFrequency, 335.0f } });
        p->render (c.length);
        EXPECT_NEAR (glide.current, 335.0f, 0.01f);
    }
}

TEST (Qm7Voice, EnvelopeCurvesAndStageLengths)
{
    EXPECT_NEAR (qm7::attackCurve (0.5), 0.31604, 1e-5);
    EXPECT_NEAR (qm7::decayCurve (0.5), 1.0 - 0.5 / (1.0 - 0.5217 * 0.5), 1e-12);

    for (double x : { 0.0, 1.0 })
    {
        EXPECT_NEAR (qm7::attackCurve (x), x, 1e-12);
        EXPECT_NEAR (qm7::decayCurve (x), x, 1e-12);
    }

    // 10 ms attack at 48 kHz: 10.6 ms with the minimum time, 509 samples
    auto p = makeVoice (48000.0f);
    auto& v = voiceOf (p);
    apply (p, { { osc1AmpAttack, 0.01f }, { osc1AmpSustain, 0.5f }, { envTrigger, 100.0f }, { offsetSamples, 0.0f } });
    const auto& amp = v.getState().osc[0].amp;
    p->render (509);
    EXPECT_EQ (amp.stage, qm7::attackStage);
    p->render (1);
    EXPECT_EQ (amp.stage, qm7::decayStage);
}

TEST (Qm7Voice, EnvelopeSettersEdgeCases)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);
    const auto& o = v.getState().osc[0];

    // sustain 1 with scale 0: the attack goes straight to sustain
    apply (p, { { osc1AmpScale, 0.0f }, { osc1AmpSustain, 1.0f }, { envTrigger, 100.0f }, { offsetSamples, 0.0f } });
    p->render (64);
    EXPECT_EQ (o.amp.stage, qm7::sustainStage);

    // a modulation release above 10 s holds; a repeat above 100 never fades
    apply (p, { { osc1ModScale, 0.0f }, { osc1ModRelease, 10.0f }, { osc1ModRepeat, 101.0f } });
    EXPECT_EQ (o.mod.releaseRate, 0.0f);
    EXPECT_EQ (o.mod.repeatRate, 0.0f);
    apply (p, { { osc1ModRelease, 1.0f }, { osc1ModRepeat, 100.0f } });
    EXPECT_FLOAT_EQ (o.mod.releaseRate, 1.0f / (1.01f * 44100.0f));
    EXPECT_GT (o.mod.repeatRate, 0.0f);
}

TEST (Qm7Voice, GateStartsAtTheOffset)
{
    for (int offset : { 0, 37 })
    {
        SCOPED_TRACE (offset);
        auto p = makeVoice();

        // a block without a note lets the glide arrive; the voice then falls idle
        apply (p, { { osc1CarFrequency, 441.0f }, { envTrigger, 100.0f } });
        p->render (128);
        ASSERT_TRUE (voiceOf (p).getState().idle);

        startPlainNote (p, 441.0f, offset);
        p->render (64);
        const auto& out = p->output (osc1Out);

        for (int k = 0; k <= offset; ++k)
            ASSERT_EQ (out[(size_t) k], 0.0f) << k; // the attack's first sample is 0

        EXPECT_NE (out[(size_t) offset + 1], 0.0f);
    }
}

TEST (Qm7Voice, PitchEnvelopeIsLinear)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);
    apply (p, { { pitchEnvStart, 1.0f }, { pitchEnvEnd, -1.0f }, { pitchEnvTime, 0.01f } });
    startPlainNote (p, 441.0f);
    const auto& pitch = v.getState().pitch;

    // sample k of the attack outputs 2 - k / 441
    const struct { int samples; float ratio; } attack[] = { { 1, 2.0f }, { 220, 2.0f - 219.0f / 441.0f },
                                                            { 221, 2.0f - 220.0f / 441.0f }, { 441, 2.0f - 440.0f / 441.0f },
                                                            { 442, 1.0f }, { 600, 1.0f } };
    int rendered = 0;

    for (const auto& a : attack)
    {
        p->render (a.samples - rendered);
        rendered = a.samples;
        EXPECT_NEAR (pitch.outputRatio, a.ratio, 1e-4) << a.samples;
    }

    apply (p, { { envTrigger, 0.0f } });
    p->render (221);
    EXPECT_NEAR (pitch.outputRatio, 1.0f - 0.5f * 220.0f / 441.0f, 1e-4);
    p->render (300);
    EXPECT_EQ (pitch.outputRatio, 0.5f);
}

//==============================================================================
TEST (Qm7Voice, LimitFactorsAtNote69)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);
    apply (p, { { osc1Limit, 1.0f }, { osc1ModFrequency, 440.0f } });
    startPlainNote (p, 440.0f);
    p->render (128);

    const auto& o = v.getState().osc[0];
    EXPECT_NEAR (o.carrierFeedbackLimit, 0.34387f, 1e-5);
    EXPECT_NEAR (o.modFeedbackLimit, 0.42380f, 1e-5);
    EXPECT_NEAR (o.indexLimit, std::pow (1.0 - 5.0 / 63.0, 2.767387), 1e-5);

    apply (p, { { osc1ModIndex, 4.0f } }); // P = 0.5^1.963359
    p->render (1);
    const double pw = std::pow (0.5, 1.963359);
    EXPECT_NEAR (o.modFeedbackLimit, ((1 - pw) * 0.354221 + 0.224091) * std::pow (58.0 / 108.0, 1.5 * pw + 0.5), 1e-5);

    apply (p, { { osc1Limit, 0.5f } });
    p->render (1);
    EXPECT_EQ (o.carrierFeedbackLimit, 1.0f);
    EXPECT_EQ (o.modFeedbackLimit, 1.0f);
    EXPECT_EQ (o.indexLimit, 1.0f);
}

TEST (Qm7Voice, LfoRates)
{
    const struct { float sync, syncRate, rate, increment; } cases[] = {
        { 1.0f, 7.0f, 0.0f, 2.0f / 48000.0f },      { 1.0f, 0.0f, 0.0f, 0.125f / 48000.0f },
        { 1.0f, 16.0f, 0.0f, 16.0f / 48000.0f },    { 1.0f, 17.0f, 0.0f, 2.0f / 48000.0f },
        { 1.0f, -1.0f, 0.0f, 2.0f / 48000.0f },     { 0.0f, 7.0f, 5.0f, 5.01f / 48000.0f },
        { 0.0f, 0.0f, 0.0f, 0.01f / 48000.0f },     { 0.0f, 0.0f, 100.0f, 40.01f / 48000.0f },
        { 0.0f, 0.0f, std::nanf (""), 0.01f / 48000.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.increment * 48000.0f);
        auto p = makeVoice (48000.0f);
        apply (p, { { lfoRate, c.rate }, { lfoSyncRate, c.syncRate }, { lfoSync, c.sync } });
        EXPECT_NEAR (voiceOf (p).getState().lfo.increment, c.increment, 1e-10);
    }
}

TEST (Qm7Voice, LfoWaveOutsideTheTableReadsTheSine)
{
    auto tableValues = [] (float wave)
    {
        auto p = makeVoice();
        apply (p, { { lfoWave, wave }, { lfoRate, 40.0f }, { lfoNoise, 0.0f }, { envTrigger, 1.0f } });
        p->render (300);
        return voiceOf (p).getState().lfo.tableValue;
    };

    const float sine = tableValues (0.0f);
    EXPECT_NE (sine, 0.0f);

    for (float w : { 2.5f, 5.0f, -1.0f })
        EXPECT_EQ (tableValues (w), sine) << w;

    for (float w : { 1.0f, 2.0f, 3.0f, 4.0f })
        EXPECT_NE (tableValues (w), sine) << w;
}

//==============================================================================
TEST (Qm7Voice, ReleaseEndsInOneResetBang)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);

    // a gate without an offset wakes the voice; it falls idle again after one block
    apply (p, { { envTrigger, 100.0f } });
    EXPECT_FALSE (v.getState().idle);
    p->render (64);
    EXPECT_TRUE (v.getState().idle);
    EXPECT_EQ (p->count (resetTrig), 1);

    p->clear();
    startPlainNote (p, 441.0f);
    p->render (512);
    apply (p, { { envTrigger, 0.0f } });

    for (int i = 0; i < 40 && p->count (resetTrig) == 0; ++i)
        p->render (512);

    EXPECT_EQ (p->count (resetTrig), 1);
    EXPECT_TRUE (v.getState().idle);
    p->render (512);
    EXPECT_EQ (p->count (resetTrig), 1);
    EXPECT_TRUE (allZero (p->output (left)));
}

TEST (Qm7Voice, SustainPedalHoldsTheRelease)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);
    apply (p, { { sustainCC, 1.0f } });
    startPlainNote (p, 441.0f);
    p->render (256);
    apply (p, { { envTrigger, 0.0f } });
    p->render (256);
    EXPECT_NE (v.getState().osc[0].amp.stage, qm7::releaseStage);
    apply (p, { { sustainCC, 0.0f } });
    EXPECT_EQ (v.getState().osc[0].amp.stage, qm7::releaseStage);

}

TEST (Qm7Voice, SustainPedalHoldsAllNotesOffUntilLifted)
{
    // -1 is a note-off like any other while the pedal is held; lifting the pedal
    // then gives the fast release (441 samples at 44100 Hz instead of 1.01 s).
    auto p = makeVoice();
    auto& v = voiceOf (p);
    const auto& amp = v.getState().osc[0].amp;
    apply (p, { { osc1AmpRelease, 1.0f }, { sustainCC, 1.0f } });
    startPlainNote (p, 441.0f);
    p->render (256);

    apply (p, { { envTrigger, -1.0f } });
    p->render (256);
    EXPECT_NE (amp.stage, qm7::releaseStage);
    EXPECT_GT (amp.output, 0.0f);

    apply (p, { { sustainCC, 0.0f } });
    EXPECT_EQ (amp.stage, qm7::releaseStage);
    p->render (440);
    EXPECT_GT (amp.releasePosition, 0.0f);
    p->render (1);
    EXPECT_LE (amp.releasePosition, 0.0f);
}

TEST (Qm7Voice, AllNotesOffReleasesFastOnce)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);
    const auto& amp = v.getState().osc[0].amp;
    apply (p, { { osc1AmpRelease, 1.0f } });

    // -1: this release takes 441 samples at 44100 Hz instead of 1.01 s
    startPlainNote (p, 441.0f);
    p->render (256);
    apply (p, { { envTrigger, -1.0f } });
    p->render (440);
    EXPECT_GT (amp.releasePosition, 0.0f);
    p->render (1);
    EXPECT_LE (amp.releasePosition, 0.0f);

    // the next release uses the release time again
    startPlainNote (p, 441.0f);
    p->render (256);
    apply (p, { { envTrigger, 0.0f } });
    p->render (441);
    EXPECT_NEAR (amp.releasePosition, 1.0f - 441.0f / (1.01f * 44100.0f), 1e-4);
}

TEST (Qm7Voice, NonFiniteAndNegativeInputsStayInTheTable)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<int, float> cases[] = { { osc1CarFrequency, nan }, { osc1CarFrequency, inf },
                                            { osc1CarFrequency, -1.0e30f }, { osc1ModFrequency, -440.0f },
                                            { osc1ModIndex, nan }, { osc1ModIndex, -5.0f },
                                            { osc1ModIndex, 1.0e30f }, { pitchEnvTime, -0.01f },
                                            { pitchEnvTime, nan }, { portTime, nan }, { lfoNoise, nan },
                                            { offsetSamples, nan }, { 11, nan } };

    for (const auto& [inlet, value] : cases)
    {
        SCOPED_TRACE (inlet);
        auto p = makeVoice();
        apply (p, { { osc1Limit, 1.0f }, { 2, 300.0f }, { 3, 1.0f }, { osc1ModIndex, 2.0f } });
        apply (p, { { inlet, value } });
        startPlainNote (p, 441.0f);
        apply (p, { { inlet, value } });

        for (int i = 0; i < 4; ++i)
            p->render (4096);

        const auto& o = voiceOf (p).getState().osc[0];
        EXPECT_TRUE (o.carrierPhase >= 0.0 && o.carrierPhase < 2048.0);
        EXPECT_TRUE (o.modulatorPhase >= 0.0 && o.modulatorPhase < 2048.0);
    }
}

TEST (Qm7Voice, RendersWithoutAllocating)
{
    auto p = makeVoice();
    apply (p, { { osc1Limit, 1.0f }, { osc1ModIndex, 4.0f }, { lfoNoise, 0.2f }, { lfoRate, 5.0f } });
    startPlainNote (p, 440.0f);
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
    apply (p, { { envTrigger, 0.0f } });
    p->render (64);
    EXPECT_NO_ALLOCATION (p->render (64));
}

TEST (Qm7Voice, NoiseMatchesTheStandardMinimalGenerator)
{
    Qm7VoiceRandom ours;
    ours.seed (987654321u);
    std::minstd_rand reference (987654321u);
    std::uniform_real_distribution<double> uniform (0.0, 1.0);

    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (ours.uniform(), uniform (reference)) << i;

    ours.seed (0); // a zero seed becomes 1
    reference.seed (1);
    EXPECT_EQ (ours.next(), (int32_t) reference());

    // skipped draws are made up at the next one, however many
    for (int skips : { 1, 2, 1000, 1 << 20 })
    {
        SCOPED_TRACE (skips);
        ours.seed (42u);
        reference.seed (42u);

        for (int k = 0; k < skips; ++k)
            ours.skipUniform();

        reference.discard (2ull * (unsigned long long) skips);
        EXPECT_EQ (ours.uniform(), uniform (reference));
    }

    ours.skipUniform();
    ours.seed (7u); // a new seed forgets what was skipped
    reference.seed (7u);
    EXPECT_EQ (ours.uniform(), uniform (reference));
}

TEST (Qm7Voice, SettledSmoothersFollowNewValues)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);
    startPlainNote (p, 441.0f);

    for (int i = 0; i < 20; ++i)
        p->render (2048);

    const auto& o = v.getState().osc[0];
    ASSERT_TRUE (o.smoothersSettled);
    apply (p, { { osc1Volume, 0.5f }, { osc1Pan, -1.0f } });
    EXPECT_FALSE (o.smoothersSettled);

    for (int i = 0; i < 20; ++i)
        p->render (2048);

    EXPECT_NEAR (o.volumeS, 0.5f, 1e-4);
    EXPECT_NEAR (o.panS, -1.0f, 1e-4);

    for (float x : p->output (right))
        ASSERT_NEAR (x, 0.0f, 1e-4);
}

TEST (Qm7Voice, ASetterQueuedByAVoiceDeletedBeforeTheNextBlockDoesNothing)
{
    // The voice sits in a patch with another one, so the patch's queue outlives it.
    auto c = test::loadPatch ({ "+ name=\"qm7voice~\",", "+ name=\"qm7voice~\"," });
    auto* doomed = c->getObjects()[0];
    auto* survivor = dynamic_cast<qm7voice*> (c->getObjects()[1]);
    ASSERT_NE (survivor, nullptr);

    const float level = 0.25f;
    doomed->floatvalue (osc1Volume, &level);   // queued for the audio thread
    survivor->floatvalue (osc1Volume, &level);
    ASSERT_EQ (c->getEventQueue().size(), 2);

    c->changeGraph ([&c, doomed]
    {
        delete doomed;
        c->forgetObject (0);
    });

    // The next block runs the queue: the deleted voice's setter is skipped (under
    // AddressSanitizer a bare `this` would be a use after free), the other runs.
    test::renderBlock (*c, 64, nullptr, 0);
    EXPECT_EQ (c->getEventQueue().size(), 0);
    EXPECT_EQ (survivor->getState().osc[0].volume, 0.25f);
}

// The LFO's noise switched off and on again while a vibrato and tremolo note plays:
// the render is summed up bit for bit (the table holds the voice as it was before
// draws were skipped at amount 0), so the generator must come out where it would
// have been had it drawn all along.
TEST (Qm7Voice, NoiseSwitchedOffAndOnKeepsTheRender)
{
    struct Case { const char* what; std::vector<float> amounts; float sampleHold; uint64_t expected; };

    for (const auto& c : { Case { "off, on, off, on", { 0.0f, 0.4f, 0.0f, 0.7f }, 0.0f, 0x70199a492de3318bull },
                           Case { "on from the start", { 0.3f, 0.0f, 0.3f }, 0.0f, 0xb0db8d46d7e1d91cull },
                           Case { "held values", { 0.0f, 0.5f, 0.0f, 0.5f }, 20.0f, 0x1a82c49ff1b584a4ull } })
    {
        SCOPED_TRACE (c.what);
        auto p = makeVoice (48000.0f);
        apply (p, { { 25, 0.5f }, { 26, 0.5f }, { lfoRate, 5.0f }, { 70, c.sampleHold } });
        startPlainNote (p, 330.0f);
        uint64_t h = 1469598103934665603ull;

        for (float amount : c.amounts)
        {
            apply (p, { { lfoNoise, amount } });

            for (int b = 0; b < 60; ++b)
            {
                p->render (64);

                h = hashBits (h, p->output (left));
            }
        }

        EXPECT_FALSE (allZero (p->output (left)));
        EXPECT_EQ (h, c.expected) << std::hex << h;
    }
}

// A two-oscillator note held until everything settles (glides, smoothers, envelopes
// in sustain, the envelope followers), then one control changes, then the release.
// The render is summed up bit for bit (the table holds the voice as it was before
// settled controls were worked out once per block), so a control that moves must
// reach the operators from the sample it moves on, and a settled one must give
// exactly what working it out every sample gave.
TEST (Qm7Voice, SettledNoteKeepsTheRenderThroughAChange)
{
    struct Case { const char* what; std::vector<std::pair<int, float>> change; int blockLength; uint64_t expected; };

    for (const auto& c : { Case { "nothing", {}, 64, 0x53339fbeab75d209ull },
                           Case { "index", { { 19, 2.5f } }, 64, 0xf77f8ace4c3575bdull },
                           Case { "vibrato", { { 25, 0.3f }, { lfoRate, 6.0f } }, 64, 0x133f2fe832f31363ull },
                           Case { "tremolo", { { 26, 0.5f } }, 64, 0xd0ca1c8b4f7ab856ull },
                           Case { "wah", { { 21, 0.7f } }, 64, 0x6c98b8a60510053aull },
                           Case { "pan lfo", { { 58, 0.8f } }, 64, 0x7d8206284f6ad2cdull },
                           Case { "feedback envelope amount", { { 12, 0.6f }, { 52, 0.4f } }, 64, 0xb67d8511d99c58eaull },
                           Case { "limit", { { osc1Limit, 1.0f } }, 64, 0x8606b63df0f5f04cull },
                           Case { "oscillator 2 volume, odd blocks", { { osc2Volume, 0.2f } }, 37, 0x4ed0c91781d6dabcull } })
    {
        SCOPED_TRACE (c.what);
        auto p = makeVoice (48000.0f);
        apply (p, { { osc1CarFrequency, 220.0f }, { osc1ModFrequency, 440.0f }, { 19, 1.5f }, { 20, 0.5f }, { 11, 0.3f },
                    { 22, 0.2f }, { osc1Volume, 0.8f }, { osc1AmpSustain, 0.7f }, { 15, 0.6f }, { osc1Pan, 0.25f },
                    { osc2CarFrequency, 330.0f }, { 31, 165.0f }, { 48, 0.9f }, { osc2Volume, 0.6f }, { 36, 0.5f },
                    { 44, 0.8f }, { 57, -0.5f }, { oscMix, 0.4f }, { crossmod, 0.2f }, { 40, 0.1f },
                    { envTrigger, 100.0f }, { offsetSamples, 0.0f } });

        for (int b = 0; b < 40; ++b)
            p->render (2048);

        const auto& state = voiceOf (p).getState();
        ASSERT_TRUE (state.glidesArrived && state.osc[0].smoothersSettled && state.osc[1].smoothersSettled);
        ASSERT_EQ (state.osc[0].amp.stage, qm7::sustainStage);
        uint64_t h = 1469598103934665603ull;

        const auto sum = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                p->render (c.blockLength);

                for (int outlet : { left, right })
                    h = hashBits (h, p->output (outlet));
            }
        };

        sum (20);

        for (const auto& [inlet, value] : c.change)
            apply (p, { { inlet, value } });

        sum (200);
        EXPECT_FALSE (allZero (p->output (left)));
        apply (p, { { envTrigger, 0.0f } });
        sum (100);

        EXPECT_EQ (h, c.expected) << std::hex << h;
    }
}

// The operators read the sine table at positions far outside one period when the
// index is large; the one-floor read must pick the entry the range-by-range wrap picks.
TEST (Qm7VoiceTableRead, OneFloorReadPicksTheWrappedEntry)
{
    std::vector<float> table ((size_t) Qm7VoiceTables::size);

    for (size_t k = 0; k < table.size(); ++k)
        table[k] = (float) k;

    const double period = qm7::tableLength;
    const double below2048 = std::nextafter (period, 0.0);
    std::vector<double> positions { 0.0, -0.0, 0.5, below2048, period, 2.0 * period - 0.25, 2.0 * period, 3.0 * period + 1.5,
                                    -1e-300, -1e-20, -1e-13, -std::nextafter (1.0, 2.0), -1.0, -period, -period - 0.5,
                                    -7.75 * period, 1e15, -1e15, 1e19, -1e19, std::numeric_limits<double>::denorm_min(),
                                    -std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

    // Just below integers, where a rounded b + 2048 can land on the next entry.
    for (double k : { -1.0, -2.0, -1023.0, -1024.0, -1025.0, -2047.0 })
        for (int ulps = 1; ulps <= 4; ++ulps)
        {
            double b = k;

            for (int u = 0; u < ulps; ++u)
                b = std::nextafter (b, -1e9);

            positions.push_back (b);
            positions.push_back (std::nextafter (k + 1.0, 1e9));
        }

    std::mt19937_64 random (23);
    std::uniform_real_distribution<double> spread (-9.0 * period, 9.0 * period);

    for (int k = 0; k < 100000; ++k)
        positions.push_back (spread (random));

    for (double b : positions)
        ASSERT_EQ (qm7::readTableAt (table.data(), b), qm7::readTable (table.data(), qm7::wrapTablePosition (b))) << b;
}

// The operators' loop reads positions below 2^30 through the sign-free read, which
// finds the entry in the bits of b + 1.5 * 2^31; where that sum or the wrap's
// b + 2048 rounds up onto an integer, it must fall back and still pick the
// wrapped entry.
TEST (Qm7VoiceTableRead, SignFreeReadPicksTheWrappedEntry)
{
    std::vector<float> table ((size_t) Qm7VoiceTables::size);

    for (size_t k = 0; k < table.size(); ++k)
        table[k] = (float) k;

    const double period = qm7::tableLength;
    const double nearLimit = std::ldexp (1.0, 30);
    std::vector<double> positions { 0.0, -0.0, 0.5, std::nextafter (period, 0.0), period, -period,
                                    std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                                    -1e-300, -1e-20, -1e-13, std::nextafter (nearLimit, 0.0), -nearLimit,
                                    std::nextafter (-nearLimit, 0.0) };

    // Integers and their neighbours, a few ulps and a few steps of the sum's
    // 2^-21 grid away on both sides, at magnitudes from 0 up to the limit.
    for (double k : { 0.0, 1.0, 2.0, 1023.0, 1024.0, 2047.0, 2048.0, 2049.0, 4096.0, 123457.0, 3.0e8, 1.0e9, 1073741823.0 })
        for (double sign : { 1.0, -1.0 })
        {
            const double at = sign * k;
            positions.push_back (at);

            for (double direction : { -1e300, 1e300 })
            {
                double b = at;

                for (int ulps = 1; ulps <= 4; ++ulps)
                {
                    b = std::nextafter (b, direction);
                    positions.push_back (b);
                }

                for (int steps = 1; steps <= 3; ++steps)
                {
                    const double offset = std::ldexp ((double) steps, -22);
                    positions.push_back (direction > 0 ? at + offset : at - offset);
                }
            }
        }

    std::mt19937_64 random (39);
    std::uniform_real_distribution<double> spread (-9.0 * period, 9.0 * period);
    std::uniform_real_distribution<double> wide (-nearLimit, nearLimit);

    for (int k = 0; k < 100000; ++k)
    {
        positions.push_back (spread (random));
        positions.push_back (wide (random));
    }

    for (double b : positions)
        ASSERT_EQ (qm7::readNearTableAt (table.data(), b), qm7::readTable (table.data(), qm7::wrapTablePosition (b))) << b;
}

// A note whose controls all move at once: both oscillators with feedback on both
// operators, both key-tracked limits, crossmod, glides restarted during the note,
// a pitch envelope, repeating envelopes, vibrato, tremolo, wah and auto-pan on a
// noisy LFO, the mix moving; then the release. Every outlet is summed up bit for
// bit (recorded before the operators ran in a pipeline), at block lengths that cut
// the voice's work into different pieces.
TEST (Qm7Voice, BusyNoteKeepsTheRenderAtEveryBlockLength)
{
    struct Case { int blockLength; float sampleRate; uint64_t expected; };

    for (const auto& c : { Case { 1, 48000.0f, 0x0bca55abd308d6f4ull }, Case { 37, 48000.0f, 0x1089f8eee9ac5adbull },
                           Case { 64, 48000.0f, 0x4e4bcbab6ed5d00full }, Case { 100, 48000.0f, 0x8db7e806dae47740ull },
                           Case { 4096, 48000.0f, 0xef139506d5168fabull }, Case { 64, 44100.0f, 0x3ebfe120222704bfull } })
    {
        SCOPED_TRACE (c.blockLength);
        auto p = makeVoice (c.sampleRate);

        for (int base : { 1, 30 })
        {
            apply (p, { { base + 0, base == 1 ? 440.0f : 293.0f }, { base + 1, base == 1 ? 880.0f : 146.5f },
                        { base + 2, 1.0f }, { base + 6, 0.9f }, { base + 8, 3.0f }, { base + 10, 0.3f },
                        { base + 11, 0.5f }, { base + 13, 0.05f }, { base + 14, 0.2f }, { base + 15, 0.6f },
                        { base + 16, 2.0f }, { base + 18, 4.0f }, { base + 19, 0.5f }, { base + 20, 0.4f },
                        { base + 21, 0.3f }, { base + 22, 0.7f }, { base + 23, 0.8f }, { base + 24, 0.02f },
                        { base + 25, 0.3f }, { base + 26, 1.0f }, { base + 27, base == 1 ? -0.3f : 0.4f },
                        { base + 28, 0.6f } });
        }

        apply (p, { { portTime, 30.0f }, { pitchEnvStart, 0.5f }, { pitchEnvEnd, -0.5f }, { pitchEnvTime, 0.05f },
                    { oscMix, 0.5f }, { crossmod, 0.3f }, { lfoRate, 5.0f }, { 68, 10.0f }, { lfoNoise, 0.2f },
                    { 69, 0.3f }, { envTrigger, 100.0f }, { offsetSamples, 0.0f } });

        uint64_t h = 1469598103934665603ull;
        int rendered = 0;
        bool sounded = false;

        const auto sum = [&] (int samples)
        {
            for (const int end = rendered + samples; rendered < end; rendered += c.blockLength)
            {
                p->render (c.blockLength);

                for (int outlet : { left, right, osc1Out, osc2Out })
                {
                    h = hashBits (h, p->output (outlet));
                    sounded = sounded || ! allZero (p->output (outlet));
                }
            }
        };

        sum (6000);
        apply (p, { { osc1CarFrequency, 523.0f }, { 31, 200.0f }, { oscMix, 0.2f } }); // glides restart mid-note
        sum (6000);
        apply (p, { { osc1ModIndex, 7.0f }, { 57, 1.0f }, { lfoWave, 1.0f } });
        sum (6000);
        EXPECT_TRUE (sounded);
        apply (p, { { envTrigger, 0.0f } });
        sum (8192);

        EXPECT_EQ (h, c.expected) << std::hex << h;
    }
}

// Settled notes whose amounts throw the operators' read positions far around the
// table (up to beyond what a 64-bit integer holds) or keep them just inside, or
// whose phases run backward or by a period or more per sample: the render must
// stay the same bit for bit (recorded before settled chunks ran on their own path;
// the phase cases before settled phases took a shorter wrap), with every read
// position and phase wrapped as the table demands.
TEST (Qm7Voice, SettledNoteWithExtremeAmountsKeepsTheRender)
{
    struct Case { const char* what; std::vector<std::pair<int, float>> amounts; uint64_t expected; };

    for (const auto& c : { Case { "huge carrier feedback", { { 11, 1.0e16f } }, 0x6ce765b703f1bbcaull },
                           Case { "huge modulator feedback", { { 22, -3.0e17f } }, 0x50b87373bce62d20ull },
                           Case { "huge crossmod", { { crossmod, 1.0e13f } }, 0x4e7d4fc040cbc942ull },
                           Case { "large, past the near reads", { { 11, 5.0e5f }, { 22, -7.0e5f }, { crossmod, 9.0e5f } }, 0xf43c60b6dcd7a4b7ull },
                           Case { "large but near", { { 11, 5.0e4f }, { 22, -7.0e4f }, { crossmod, 9.0e4f } }, 0x5bc83c7a5218c6b1ull },
                           Case { "carrier running backward", { { osc2CarFrequency, -330.0f } }, 0x1f65687847708b7eull },
                           Case { "modulator running backward", { { 31, -165.0f } }, 0x890de30f69a48db6ull },
                           Case { "carrier a period or more per sample", { { osc2CarFrequency, 1.0e5f } }, 0xac8fa6895801b5edull },
                           Case { "modulator a period or more per sample", { { 31, 1.0e5f } }, 0xb69dda59667a2a7aull } })
    {
        SCOPED_TRACE (c.what);
        auto p = makeVoice (48000.0f);
        apply (p, { { osc1CarFrequency, 220.0f }, { osc1ModFrequency, 440.0f }, { 3, 1.0f }, { osc1ModIndex, 1.5f },
                    { osc1Volume, 0.8f }, { osc1AmpSustain, 0.7f }, { 15, 0.6f }, { osc2CarFrequency, 330.0f },
                    { 31, 165.0f }, { 32, 1.0f }, { 48, 0.9f }, { osc2Volume, 0.6f }, { 36, 0.5f }, { 51, 0.2f },
                    { oscMix, 0.4f }, { envTrigger, 100.0f }, { offsetSamples, 0.0f } });

        for (const auto& [inlet, value] : c.amounts)
            apply (p, { { inlet, value } });

        for (int b = 0; b < 40; ++b)
            p->render (2048);

        const auto& state = voiceOf (p).getState();
        ASSERT_TRUE (state.osc[0].smoothersSettled && state.osc[1].smoothersSettled);
        uint64_t h = 1469598103934665603ull;

        for (int b = 0; b < 50; ++b)
        {
            p->render (64);

            for (int outlet : { left, right, osc1Out, osc2Out })
                h = hashBits (h, p->output (outlet));
        }

        EXPECT_FALSE (allZero (p->output (left)));

        for (const auto& o : voiceOf (p).getState().osc)
            for (double phase : { o.carrierPhase, o.modulatorPhase })
                EXPECT_TRUE (phase >= 0.0 && phase < 2048.0) << phase;

        EXPECT_EQ (h, c.expected) << std::hex << h;
    }
}

// While a settled note's LFO reaches nothing, it must still run exactly as before:
// a tremolo and vibrato switched on later hear its phase, its smoothers and its
// noise generator (recorded before settled chunks ran on their own path).
TEST (Qm7Voice, SettledNoteKeepsItsLfoRunning)
{
    struct Case { const char* what; float noise, sampleHold, laterNoise; uint64_t expected; };

    for (const auto& c : { Case { "no noise", 0.0f, 0.0f, 0.0f, 0x99e572ced1566c17ull },
                           Case { "noise every sample", 0.3f, 0.0f, 0.3f, 0x9a062bb82c7d4d8bull },
                           Case { "noise held", 0.5f, 0.01f, 0.5f, 0xcbc28ab374620783ull },
                           Case { "noise switched on while settled", 0.0f, 0.0f, 0.4f, 0x7c67b14ee494ab07ull } })
    {
        SCOPED_TRACE (c.what);
        auto p = makeVoice (48000.0f);
        apply (p, { { lfoRate, 5.0f }, { lfoNoise, c.noise }, { 70, c.sampleHold }, { 69, 0.2f } });
        apply (p, { { osc1CarFrequency, 220.0f }, { osc1ModFrequency, 440.0f }, { 3, 1.0f }, { osc1ModIndex, 1.5f },
                    { osc1Volume, 0.8f }, { osc1AmpSustain, 0.7f }, { osc2CarFrequency, 330.0f }, { 31, 165.0f },
                    { 32, 1.0f }, { osc2Volume, 0.6f }, { oscMix, 0.4f }, { envTrigger, 100.0f }, { offsetSamples, 0.0f } });

        for (int b = 0; b < 40; ++b)
            p->render (2048);

        ASSERT_TRUE (voiceOf (p).getState().osc[0].smoothersSettled);
        uint64_t h = 1469598103934665603ull;

        const auto sum = [&] (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                p->render (64);

                for (int outlet : { left, right })
                    h = hashBits (h, p->output (outlet));
            }
        };

        sum (50);
        apply (p, { { lfoNoise, c.laterNoise } }); // the draws skipped so far are made up
        sum (50);
        apply (p, { { 26, 0.5f }, { 54, 0.3f } });
        sum (100);

        EXPECT_EQ (h, c.expected) << std::hex << h;
    }
}

// Oscillator 1 stands still (zero frequencies) and hears only oscillator 2 through
// the crossmod; when that stops, its feedback memories halve every sample down
// through the smallest doubles to 0. Tiny, huge and ordinary feedback amounts, in
// the general loop and in a settled note, with and without denormals flushed to
// zero (the table reads do not tell the two apart): the render must stay the same
// bit for bit (recorded before the operators' feedback chains were rescaled by
// powers of two).
TEST (Qm7Voice, DecayingFeedbackMemoriesKeepTheRender)
{
    struct Case { const char* what; float carrierFeedback, modFeedback, cross; uint64_t expected; };

    for (const auto& c : { Case { "ordinary", 0.3f, -0.2f, 0.5f, 0x4abaf8c2e3cc71c8ull },
                           Case { "tiny", 1.0e-30f, -1.0e-30f, 0.5f, 0xdf6aa77646c317beull },
                           Case { "smallest", -1.4e-45f, 1.4e-45f, 0.5f, 0xdf6aa77646c317beull },
                           Case { "huge", 3.0e38f, -3.0e38f, 0.5f, 0x3ac44ce3238dc905ull },
                           Case { "small crossmod", 0.3f, 0.2f, 3.0e-3f, 0xcc0262be5544239dull },
                           Case { "large crossmod", 0.3f, 0.2f, 1.0e5f, 0x228b39aa57274e6dull } })
    {
        for (const bool flushed : { false, true })
        {
            SCOPED_TRACE (std::string (c.what) + (flushed ? ", flushed" : ""));
            std::optional<juce::ScopedNoDenormals> noDenormals; // as the audio processor runs every block

            if (flushed)
                noDenormals.emplace();

            auto p = makeVoice (48000.0f);
            apply (p, { { osc1CarFrequency, 0.0f }, { osc1ModFrequency, 0.0f }, { osc1ModIndex, 1.5f },
                        { osc1Volume, 0.8f }, { osc1AmpSustain, 0.7f }, { 11, c.carrierFeedback }, { 22, c.modFeedback },
                        { osc2CarFrequency, 330.0f }, { 31, 165.0f }, { 32, 1.0f }, { 48, 0.9f }, { osc2Volume, 0.6f },
                        { 36, 0.5f }, { 40, c.carrierFeedback }, { 51, c.modFeedback }, { oscMix, 0.4f },
                        { crossmod, c.cross }, { envTrigger, 100.0f }, { offsetSamples, 0.0f } });

            uint64_t h = 1469598103934665603ull;
            bool sounded = false;

            const auto sum = [&] (int blocks, int blockLength)
            {
                for (int b = 0; b < blocks; ++b)
                {
                    p->render (blockLength);

                    for (int outlet : { left, right, osc1Out, osc2Out })
                    {
                        h = hashBits (h, p->output (outlet));
                        sounded = sounded || ! allZero (p->output (outlet));
                    }
                }
            };

            sum (50, 64);
            apply (p, { { crossmod, 0.0f } }); // the memories decay while the controls still move
            sum (50, 64);
            apply (p, { { crossmod, c.cross } });
            sum (40, 2048);
            ASSERT_TRUE (voiceOf (p).getState().osc[0].smoothersSettled);
            apply (p, { { crossmod, 0.0f } }); // and again in a settled note
            sum (50, 64);

            const auto& o = voiceOf (p).getState().osc[0];
            EXPECT_TRUE (sounded);
            EXPECT_TRUE (std::isfinite (o.carrierMemory) && std::isfinite (o.modulatorMemory));
            EXPECT_EQ (h, c.expected) << std::hex << h;
        }
    }
}

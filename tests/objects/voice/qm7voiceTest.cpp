/*
 * Drives a qm7voice~ object inside a small test patch and checks both what it outputs and the
 * state it exposes through getState(). The usual path is makeVoice, then apply, which queues inlet
 * values as the message thread does and processes the queue at once, then render, after which
 * outputs and state are read. The order of calls counts: a setter's result can be seen right after
 * apply, while glides, envelopes and phases move on with the samples rendered. Many sample counts
 * are exact, so one block more or less shifts the stage a test expects.
 */
#include "qm7voiceTestSupport.h"

using namespace qm7voice_test;

//==============================================================================
TEST (Qm7Voice, PortsAndTexts)
{
    auto p = makeVoice();
    auto& v = voiceOf (p);

    // The port counts are asserted, not just expected, because the code below indexes the inlet
    // and outlet lists without a bounds check, up to inlet 74 and outlet 4.
    ASSERT_EQ (v.getNumInlets(), 75);
    ASSERT_EQ (v.getNumOutlets(), 5);
    EXPECT_EQ (v.getTypeName(), "qm7voice~");
    EXPECT_EQ (v.getNotificationFlagText(), "tempo");

    // The samples sit at the edges of the numbering, where a shifted inlet would show. Oscillator
    // 2 repeats oscillator 1's layout 29 places higher: car frequency is 1 and 30, pan lfo is 29
    // and 58.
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
    // The inlets run from 0 to 74, so 75 is the first number past the end and -1 the first below
    // it.
    apply (p, { { 75, 440.0f }, { -1, 440.0f } });
    p->render (64);

    for (int k = 0; k < 4; ++k)
    {
        // The size comes first because allZero also returns true for an empty block.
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
    // sendFloat alone leaves the value in the queue; apply is avoided here because it would
    // process the queue itself.
    EXPECT_EQ (v.getState().osc[0].volume, 0.0f);
    p->render (16);
    EXPECT_EQ (v.getState().osc[0].volume, 0.25f);

    // any other thread stands for the audio thread: the setter runs at once
    std::thread audio ([&v] { const float x = 0.5f; v.floatvalue (osc1Volume, &x); });
    // Joining first makes sure the setter has finished before this thread reads the state.
    audio.join();
    EXPECT_EQ (v.getState().osc[0].volume, 0.5f);
}

TEST (Qm7Voice, TempoNotification)
{
    auto p = makeVoice (48000.0f);
    auto& v = voiceOf (p);
    apply (p, { { lfoSync, 1.0f }, { lfoSyncRate, 7.0f } });

    // At sync rate 7 the LFO runs one cycle per beat, so 120 gives 120 / 60 = 2 Hz. Zero and
    // negative tempos leave the stored 120 alone. 140.7 is cut to 140, and the increment follows
    // the stored whole number: 140 / 60 Hz, not 140.7 / 60.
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

    // 120 is the tempo the voice holds before it is told one; neither 90 nor 150 may show up yet.
    EXPECT_EQ (v.getState().lfo.tempo, 120);
    // The waiting tempo is taken over inside this render, so the allocation count covers the
    // handover as well as the audio.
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
    // The expected value is divided in float and then widened to double. Exact equality therefore
    // needs the voice to divide in float too; a division in double would differ in the last
    // digits.
    EXPECT_EQ (v.getPhaseIncrementPerHertz(), (double) (2048.0f / 44100.0f));
}

//==============================================================================
TEST (Qm7Voice, TablesAreQuantisedAndShared)
{
    // The reference is taken before two voices exist and compared afterwards, so a voice that
    // rebuilt or replaced the tables at a new address would be noticed.
    const auto& t = Qm7VoiceTables::get();
    auto a = makeVoice();
    auto b = makeVoice();
    EXPECT_EQ (&Qm7VoiceTables::get(), &t);

    EXPECT_EQ (t.sine[0], 0.0f);
    // The sine spans its full period over 2047 steps, so the last entry falls on the same point as
    // the first.
    EXPECT_EQ (t.sine[2047], 0.0f);
    // Values are cut towards zero to steps of 1/256. Entry 512 lies just past the quarter period,
    // where 256 * sin is about 255.9999, so it becomes 255 / 256 = 0.99609375 and not 1.
    EXPECT_EQ (t.sine[512], std::trunc (256.0 * std::sin (2.0 * M_PI * 512.0 / 2047.0)) / 256.0);
    EXPECT_EQ (t.triangle[512], 1.0f);
    EXPECT_EQ (t.triangle[1536], -1.0f);
    EXPECT_EQ (t.triangle[256], 0.5f);
    EXPECT_EQ (t.rampUp[2047], 1.0f);
    EXPECT_EQ (t.rampDown[0], 1.0f);
    // The square runs between 0 and 1, not -1 and 1, and steps up exactly at the middle of the
    // table.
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

    // 2048 table steps / 44100 * 441 = 20.48 steps per sample, so 100 samples advance by exactly
    // 2048, one whole table.
    EXPECT_NEAR (v.getPhaseIncrementPerHertz() * 441.0, 20.48, 1e-5);
    // The phase wraps, so a plain difference could come out near 2048 for a tiny error. The
    // remainder folds it: from 2047.9999 to 0.0001 counts as 0.0002.
    const double drift = std::remainder (after - before, 2048.0);
    EXPECT_NEAR (drift, 0.0, 1e-4); // 100 samples per period

    // sample by sample: osc1 reads the table at the carrier phase; left = right = osc1 / 2
    const auto& sine = Qm7VoiceTables::get().sine;

    for (int k = 0; k < 200; ++k)
    {
        // The phase has to be read before the render, since the sample is taken at the current
        // phase and the phase then moves on.
        const double phase = v.getState().osc[0].carrierPhase;
        p->render (1);
        // The cast drops the fraction, as the voice reads the table without interpolation: phase
        // 20.48 reads entry 20.
        const float expected = sine[(int) phase];
        EXPECT_NEAR (p->output (osc1Out)[0], expected, 2e-5);
        EXPECT_FLOAT_EQ (p->output (left)[0], 0.5f * p->output (osc1Out)[0]);
        EXPECT_FLOAT_EQ (p->output (right)[0], 0.5f * p->output (osc1Out)[0]);
        EXPECT_EQ (p->output (osc2Out)[0], 0.0f);
    }
}

TEST (Qm7Voice, MixPanAndCrossmod)
{
    // Pan 3 lies beyond full right and must still leave the left side silent, just as pan 1 does.
    // Mix 1 takes oscillator 1 out altogether.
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
            // Without this check a voice that made no sound at all would pass the test for a
            // silent left side.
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
        // Inlets 34, 36 and 39 lie 29 above osc1AmpAttack, osc1AmpSustain and osc1AmpScale, the
        // same distance as between the two car frequencies. The two runs differ in crossmod alone,
        // 0 and 0.5, and makeVoice seeds the noise alike for both.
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
    // The lengths fit the port time plus 1.5 ms, rounded up to whole samples: 0 ms at 44100 Hz is
    // 66.15, so 67, and 10 ms is 507.15, so 508. With -5 ms the sum is negative and the length
    // becomes 1.
    const struct { float sampleRate, ms; int length; } cases[] = {
        { 44100.0f, 0.0f, 67 }, { 48000.0f, 0.0f, 72 }, { 44100.0f, 10.0f, 508 }, { 44100.0f, -5.0f, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        auto p = makeVoice (c.sampleRate);
        auto& v = voiceOf (p);
        // The offset is sent after the gate and is needed even when it is 0: a gate without one
        // lets the voice fall idle after a block, and this test renders several.
        apply (p, { { portTime, c.ms }, { osc1CarFrequency, 670.0f }, { envTrigger, 1.0f }, { offsetSamples, 0.0f } });
        EXPECT_EQ (v.getState().glideLength, c.length);

        // The glide climbs in equal steps from 0. With length 67 it moves 670 / 67 = 10 per
        // sample, so 66 samples reach 660. With length 1 this renders no samples, and the value
        // must already be at the target.
        p->render (c.length - 1);
        const auto& glide = v.getState().glides[0];
        const float partWay = c.length == 1 ? 670.0f : 670.0f * (c.length - 1) / c.length; // length 1 jumps at once
        EXPECT_NEAR (glide.current, partWay, 0.01f);
        p->render (1);
        EXPECT_NEAR (glide.current, 670.0f, 0.01f);
        // Arrival is checked within 0.01 because the steps add up rounding errors; one sample
        // later the value must be exactly the target.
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
    // Both curves join 0 to 1 but sag below a straight line: halfway they give about 0.316 and
    // 0.324 instead of 0.5.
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
    // Sustain is 0.5 so that there is a decay to enter; with sustain 1 and scale 0 the envelope
    // may go from attack straight to sustain, as the next test shows.
    apply (p, { { osc1AmpAttack, 0.01f }, { osc1AmpSustain, 0.5f }, { envTrigger, 100.0f }, { offsetSamples, 0.0f } });
    const auto& amp = v.getState().osc[0].amp;
    // 0.0106 s * 48000 = 508.8, rounded up to 509. The stage changes while the following sample is
    // rendered, so 509 samples still leave it in the attack.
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
    // A rate of 0 means the release does not progress. The 1.01 s expected below shows that 10 ms
    // is added to the set time, so a setting of 10 already counts as 10.01 s and passes the limit.
    EXPECT_EQ (o.mod.releaseRate, 0.0f);
    EXPECT_EQ (o.mod.repeatRate, 0.0f);
    apply (p, { { osc1ModRelease, 1.0f }, { osc1ModRepeat, 100.0f } });
    EXPECT_FLOAT_EQ (o.mod.releaseRate, 1.0f / (1.01f * 44100.0f));
    // 100 is the last repeat value that still fades, so the limit itself belongs to the fading
    // range.
    EXPECT_GT (o.mod.repeatRate, 0.0f);
}

TEST (Qm7Voice, GateStartsAtTheOffset)
{
    // 37 puts the start inside the 64-sample block, so the samples before it can be checked for
    // silence.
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
    // Start and end are in octaves around the note: +1 begins at ratio 2 and falls to 1, and -1
    // ends the release at 0.5. The time of 0.01 s is 441 samples at 44100 Hz.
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
        // The table holds running totals, so just the difference is rendered: 1, 219, 1, 220, 1
        // and 158 samples. The ratio read afterwards belongs to the last sample rendered, whose
        // index is the total minus 1.
        p->render (a.samples - rendered);
        rendered = a.samples;
        EXPECT_NEAR (pitch.outputRatio, a.ratio, 1e-4) << a.samples;
    }

    apply (p, { { envTrigger, 0.0f } });
    // The last of these 221 samples has index 220, which gives 1 - 0.5 * 220 / 441, about 0.7506.
    // The 300 that follow run past the end of the release.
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
    // Without modulation index pw is 0, and the formula below gives 0.578312 * sqrt (58 / 108) =
    // 0.42380, the value checked above. Index 4 makes pw about 0.256 and lowers the limit to about
    // 0.281.
    const double pw = std::pow (0.5, 1.963359);
    EXPECT_NEAR (o.modFeedbackLimit, ((1 - pw) * 0.354221 + 0.224091) * std::pow (58.0 / 108.0, 1.5 * pw + 0.5), 1e-5);

    // The limit inlet acts as a switch: 0.5 counts as off, and all three factors return to exactly
    // 1 instead of going halfway.
    apply (p, { { osc1Limit, 0.5f } });
    p->render (1);
    EXPECT_EQ (o.carrierFeedbackLimit, 1.0f);
    EXPECT_EQ (o.modFeedbackLimit, 1.0f);
    EXPECT_EQ (o.indexLimit, 1.0f);
}

TEST (Qm7Voice, LfoRates)
{
    // Synced rows assume tempo 120, so rate 7 gives 2 Hz; rates outside 0 to 16, such as 17 and
    // -1, fall back to that same 2 Hz. Free rows add 0.01 Hz to the rate: 5 gives 5.01, 100 is
    // held at 40 and gives 40.01, and NaN counts as 0.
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
        // Noise is turned off so that runs can be compared exactly.
        apply (p, { { lfoWave, wave }, { lfoRate, 40.0f }, { lfoNoise, 0.0f }, { envTrigger, 1.0f } });
        // 300 samples at 40.01 Hz are about 0.27 of a cycle, a point where the sine is well away
        // from 0 and differs from the other four waves.
        p->render (300);
        return voiceOf (p).getState().lfo.tableValue;
    };

    const float sine = tableValues (0.0f);
    EXPECT_NE (sine, 0.0f);

    // 2.5 lies between two valid waves but is not rounded to either of them; it reads the sine,
    // like numbers outside 0 to 4.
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

    // Clearing sets the bang count back to 0, so the counts below concern the real note alone.
    p->clear();
    startPlainNote (p, 441.0f);
    p->render (512);
    apply (p, { { envTrigger, 0.0f } });

    // The cap of 40 blocks, 20480 samples or about 0.46 s, makes a release that never ends fail
    // the test instead of hanging it.
    for (int i = 0; i < 40 && p->count (resetTrig) == 0; ++i)
        p->render (512);

    EXPECT_EQ (p->count (resetTrig), 1);
    EXPECT_TRUE (v.getState().idle);
    // One more block after the end shows that an idle voice does not send the bang again.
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
    // The held note-off takes effect in the pedal's setter itself: the stage has changed although
    // no block is rendered in between.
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
    // A release of 1 s makes the two speeds easy to tell apart: 1.01 * 44100 = 44541 samples
    // against 441 for the fast release.
    apply (p, { { osc1AmpRelease, 1.0f }, { sustainCC, 1.0f } });
    startPlainNote (p, 441.0f);
    p->render (256);

    apply (p, { { envTrigger, -1.0f } });
    p->render (256);
    EXPECT_NE (amp.stage, qm7::releaseStage);
    EXPECT_GT (amp.output, 0.0f);

    apply (p, { { sustainCC, 0.0f } });
    EXPECT_EQ (amp.stage, qm7::releaseStage);
    // The release position falls from 1 by 1 / 441 per sample, so it is still above 0 after 440
    // samples and used up by the next. Rounding may carry it slightly below 0, hence the check for
    // less or equal.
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
    // The fast rate must not stick: at the normal rate 441 samples use up 441 / 44541, leaving
    // about 0.9901, where the fast release would have reached 0.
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
        // Inlet 2 is osc1ModFrequency. With the limit on and an index of 2, the modulator and the
        // limit factors are in play when the bad value arrives.
        apply (p, { { osc1Limit, 1.0f }, { 2, 300.0f }, { 3, 1.0f }, { osc1ModIndex, 2.0f } });
        apply (p, { { inlet, value } });
        startPlainNote (p, 441.0f);
        // The value is sent a second time because startPlainNote sets the car frequency to 441 and
        // the offset to 0, which would replace a bad value sent to those inlets before the note.
        apply (p, { { inlet, value } });

        for (int i = 0; i < 4; ++i)
            p->render (4096);

        const auto& o = voiceOf (p).getState().osc[0];
        // A phase outside 0 to 2048 would read past the table. NaN fails both comparisons, so this
        // form catches it as well as a value out of range.
        EXPECT_TRUE (o.carrierPhase >= 0.0 && o.carrierPhase < 2048.0);
        EXPECT_TRUE (o.modulatorPhase >= 0.0 && o.modulatorPhase < 2048.0);
    }
}

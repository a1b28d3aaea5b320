// The FM voice's render kept exact: no allocation, the noise generator, and the settled
// and busy paths against the plain per-sample render and recorded hashes.

#include "qm7voiceTestSupport.h"

#include "engine/VectorPaths.h"

using namespace qm7voice_test;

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
// the voice's work into different pieces, at every level this processor has (the
// reference chunk, and each level's faster paths).
TEST (Qm7Voice, BusyNoteKeepsTheRenderAtEveryBlockLength)
{
    struct Case { int blockLength; float sampleRate; uint64_t expected; };
    using lumetra::vectorPaths::Level;

    for (const Level level : lumetra::vectorPaths::levels)
    for (const auto& c : { Case { 1, 48000.0f, 0x0bca55abd308d6f4ull }, Case { 37, 48000.0f, 0x1089f8eee9ac5adbull },
                           Case { 64, 48000.0f, 0x4e4bcbab6ed5d00full }, Case { 100, 48000.0f, 0x8db7e806dae47740ull },
                           Case { 4096, 48000.0f, 0xef139506d5168fabull }, Case { 64, 44100.0f, 0x3ebfe120222704bfull } })
    {
        if ((int) level > (int) lumetra::vectorPaths::detected())
            continue;

        const lumetra::vectorPaths::ScopedLimit limit (level);
        SCOPED_TRACE (testing::Message() << c.blockLength << ", " << lumetra::vectorPaths::name (level));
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

// A settled chunk that ends a block may wait for a batch that renders it later, two
// voices per loop, and the batch may step the quiet LFOs (no noise) of its voices
// on their own, or, with enough quiet voices, their operators eight to a register;
// a message, tempo or sample rate reaching a waiting voice renders its chunk
// first. Every voice must render what it renders alone, bit for bit, on all four
// signal outlets, also once a tremolo lets the LFO be heard (a message that
// changed the LFO under a waiting chunk would show there), and its LFO and
// operators must be where they would be alone after every block. Each voice has
// frequencies, feedback amounts, indexes, levels and pans of its own, so a voice
// given another's value shows. Odd voices have noise unless the case is quiet; the
// LFOs run fast enough to wrap within the run; a still square LFO reads its zeros,
// each of which draws a number; a still oscillator 1 reads at whole positions.
TEST (Qm7Voice, ChunksLeftToABatchRenderAsAlone)
{
    enum Message { none, setting, tempo, sampleRate };
    struct Case
    {
        const char* what;
        int voices, blockLength;
        Message message;
        int voice, inlet;
        float value;
        bool quiet = false;
        int stillSquare = -1; // this voice's LFO leaves the square's zeros only after some blocks
        bool stillOscillators = false; // even voices' oscillator 1 stands still
    };

    for (const auto& c : { Case { "a pair", 2, 64, none, 0, 0, 0.0f },
                           Case { "a pair and one alone", 3, 64, none, 0, 0, 0.0f },
                           Case { "five voices, blocks of two chunks", 5, 128, none, 0, 0, 0.0f },
                           Case { "one voice, odd blocks", 1, 37, none, 0, 0, 0.0f },
                           Case { "an LFO rate reaches a waiting voice", 3, 64, setting, 0, lfoRate, 9.0f },
                           Case { "noise reaches the second of a pair", 2, 37, setting, 1, lfoNoise, 0.4f },
                           Case { "a note restarts a waiting voice", 2, 64, setting, 0, envTrigger, 90.0f },
                           Case { "a tempo reaches a waiting voice", 2, 64, tempo, 1, 0, 150.0f },
                           Case { "a sample rate reaches a waiting voice", 3, 100, sampleRate, 2, 0, 44100.0f },
                           Case { "nine quiet voices", 9, 64, none, 0, 0, 0.0f, true },
                           Case { "quiet voices, blocks of two chunks", 3, 100, none, 0, 0, 0.0f, true },
                           Case { "noise reaches a quiet voice", 3, 64, setting, 2, lfoNoise, 0.4f },
                           Case { "a square LFO on its zeros beside quiet ones", 4, 64, none, 0, 0, 0.0f, true, 1 },
                           Case { "a square LFO on its zeros, then noise", 3, 64, setting, 0, lfoNoise, 0.3f, false, 0 },
                           Case { "five quiet voices", 5, 64, none, 0, 0, 0.0f, true },
                           Case { "seven quiet voices, blocks of two chunks", 7, 100, none, 0, 0, 0.0f, true },
                           Case { "a setting reaches one of eight quiet voices", 8, 64, setting, 3, lfoRate, 9.0f, true },
                           Case { "eight quiet voices, a square LFO on its zeros", 8, 64, none, 0, 0, 0.0f, true, 5 },
                           Case { "twelve quiet voices, some standing still", 12, 64, none, 0, 0, 0.0f, true, -1, true } })
    {
        SCOPED_TRACE (c.what);
        std::vector<test::Patch> batched, alone;

        for (auto* set : { &batched, &alone })
        {
            for (int v = 0; v < c.voices; ++v)
            {
                set->push_back (makeVoice (48000.0f));
                auto& p = set->back();
                const float noise = v % 2 == 1 && ! c.quiet ? 0.3f : 0.0f;
                const bool still = v == c.stillSquare;
                const bool standing = c.stillOscillators && v % 2 == 0;
                const float f = (float) v;
                apply (p, { { lfoRate, still ? 0.28f : 13.0f + f }, { lfoWave, still ? 4.0f : 0.0f }, { lfoNoise, noise },
                            { lfoSync, v == 1 && ! still ? 1.0f : 0.0f }, { lfoSyncRate, 3.0f },
                            { osc1CarFrequency, standing ? 0.0f : 220.0f + 37.0f * f },
                            { osc1ModFrequency, standing ? 0.0f : 440.0f + 7.0f * f }, { 3, 1.0f },
                            { osc1ModIndex, 1.5f + 0.1f * f }, { 11, 0.05f * f }, { 22, 0.04f * f },
                            { osc1Volume, 0.8f - 0.02f * f }, { osc1Pan, -0.9f + 0.17f * (float) (v % 10) },
                            { osc1AmpSustain, 0.7f }, { 36, 0.9f - 0.04f * f }, { osc2CarFrequency, 330.0f + 11.0f * f },
                            { 31, 165.0f + 5.0f * f },
                            { 32, 1.0f }, { 48, 0.5f + 0.1f * f }, { 40, 0.03f * f }, { 51, 0.02f * f },
                            { osc2Volume, 0.6f - 0.03f * f }, { 57, 0.7f - 0.13f * (float) (v % 10) },
                            { oscMix, 0.4f }, { crossmod, 0.1f * f }, { envTrigger, 100.0f }, { offsetSamples, 0.0f } });

                for (int b = 0; b < 40; ++b)
                    p->render (2048);

                ASSERT_TRUE (voiceOf (p).getState().osc[0].smoothersSettled);
            }
        }

        Qm7SettledBatch batch;
        int waited = 0, blocksOnZeros = 0;

        for (int b = 0; b < 60; ++b)
        {
            if (b == 30) // the LFO heard from here on
                for (auto* set : { &batched, &alone })
                    for (auto& p : *set)
                        apply (p, { { 26, 0.5f }, { 54, 0.3f } });

            for (auto& p : batched)
            {
                voiceOf (p).deferSettledChunksTo (&batch);
                p->render (c.blockLength);
                voiceOf (p).deferSettledChunksTo (nullptr);
            }

            for (auto& p : alone)
                p->render (c.blockLength);

            waited += batch.size();

            if (c.stillSquare >= 0 && batch.holds (&voiceOf (batched[(size_t) c.stillSquare])))
                blocksOnZeros += voiceOf (batched[(size_t) c.stillSquare]).getState().lfo.tableValue == 0.0f ? 1 : 0;

            if (b == 10 && c.message != none)
            {
                for (auto* set : { &batched, &alone })
                {
                    auto& v = voiceOf ((*set)[(size_t) c.voice]);
                    // any other thread stands for the audio thread: the message acts at once
                    std::thread audio ([&v, &c]
                    {
                        float value = c.value;

                        if (c.message == setting)
                            v.floatvalue (c.inlet, &value);
                        else if (c.message == tempo)
                            v.notify ("tempo", &value);
                        else
                            v.setSampleRate (value);
                    });
                    audio.join();
                }
            }

            batch.render();
            batch.clear();

            for (int v = 0; v < c.voices; ++v)
            {
                for (int outlet : { left, right, osc1Out, osc2Out })
                {
                    const float* x = voiceOf (batched[(size_t) v]).getOutlets()[(size_t) outlet]->buffer;
                    const float* y = voiceOf (alone[(size_t) v]).getOutlets()[(size_t) outlet]->buffer;
                    ASSERT_EQ (std::memcmp (x, y, sizeof (float) * (size_t) c.blockLength), 0)
                        << "block " << b << ", voice " << v << ", outlet " << outlet;
                }

                const auto& x = voiceOf (batched[(size_t) v]).getState().lfo;
                const auto& y = voiceOf (alone[(size_t) v]).getState().lfo;

                for (auto field : { &qm7::Lfo::phase, &qm7::Lfo::tableValue, &qm7::Lfo::rawValue,
                                    &qm7::Lfo::smoothedValue, &qm7::Lfo::counter })
                    ASSERT_EQ (std::memcmp (&(x.*field), &(y.*field), sizeof (float)), 0) << "block " << b << ", voice " << v;

                for (int o = 0; o < 2; ++o)
                {
                    const auto& xo = voiceOf (batched[(size_t) v]).getState().osc[o];
                    const auto& yo = voiceOf (alone[(size_t) v]).getState().osc[o];

                    for (auto field : { &qm7::Oscillator::carrierPhase, &qm7::Oscillator::modulatorPhase,
                                        &qm7::Oscillator::carrierMemory, &qm7::Oscillator::modulatorMemory })
                        ASSERT_EQ (std::memcmp (&(xo.*field), &(yo.*field), sizeof (double)), 0)
                            << "block " << b << ", voice " << v << ", oscillator " << o;
                }
            }
        }

        if (c.stillSquare >= 0) // it read zeros first, then ones
        {
            EXPECT_GE (blocksOnZeros, 5);
            EXPECT_GT (voiceOf (batched[(size_t) c.stillSquare]).getState().lfo.tableValue, 0.0f);
        }

        EXPECT_GE (waited, 20 * c.voices);
        EXPECT_FALSE (allZero (std::vector<float> (voiceOf (batched[0]).getOutlets()[0]->buffer,
                                                   voiceOf (batched[0]).getOutlets()[0]->buffer + c.blockLength)));
    }
}

/*
 * Drives the FM oscillator object inside a one-object patch and checks the samples it renders. A
 * test sends numbers and signals to inlets, renders, and then judges the samples themselves or the
 * pitch found from their crossings; a few read the object's accessors or its static limit function
 * instead. Most tests start from one helper that returns an oscillator already sounding at 441 Hz,
 * so they change just the settings they are about. Order matters: a setting must be sent before
 * the render that should show it, and a smoothed setting needs a further render before it is
 * measured.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "../SignalTestHelpers.h"

#include "objects/voice/qm7fmosc.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
enum Inlet
{
    // These are inlet positions, passed as they are to sendFloat and setSignal, so a reordering of
    // the object's inlets has to be repeated here.
    portTime = 0, pitchEnv = 1, lfoSignal = 2, carFrequency = 3, modFrequency = 4, modFixedTrigger = 5,
    modFixedValue = 6, carrierEnv = 7, carrierFeedback = 8, carFbEnvAmount = 9, modEnv = 10, modIndex = 11,
    modIndexEnvAmount = 12, wahAmount = 13, modFeedback = 14, modFbEnvAmount = 15, volume = 16,
    phaseInput = 17, vibrato = 18, tremolo = 19, limit = 20, resolution = 21, quantisation = 22
};

qm7fmosc& oscOf (test::Patch& p)
{
    // The patch hands out its target as a base class; the cast gives access to what only the
    // oscillator has, such as activeTableSize and glideLengthInSamples.
    auto* o = dynamic_cast<qm7fmosc*> (p->target());
    EXPECT_NE (o, nullptr);
    return *o;
}

/** A sounding carrier: both envelopes and the pitch envelope at 1, volume 1 and
    the volume smoother settled, carrier at 441 Hz, everything else 0. */
test::Patch soundingOscillator (float sampleRate = 44100.0f)
{
    auto p = test::patchWithObject ("qm7fmosc~", {}, sampleRate);
    EXPECT_TRUE (p.ok()) << p.error();
    // The envelopes go in as signals, volume and frequency as single numbers. No port time is
    // sent, and the one-sample glide test further down depends on that.
    p->setSignal (pitchEnv, { 1.0f });
    p->setSignal (carrierEnv, { 1.0f });
    p->setSignal (modEnv, { 1.0f });
    p->sendFloat (volume, 1.0f);
    p->sendFloat (carFrequency, 441.0f);
    // The samples are dropped; this render is there to let the volume smoother run. At 44100 Hz it
    // lasts about 0.9 s. Cut it much shorter and the volume may still be rising when a test
    // compares against full scale.
    test::renderSamples (p, 40000);
    return p;
}

//==============================================================================
TEST (Qm7FmOsc, PortsAndTexts)
{
    auto p = test::patchWithObject ("qm7fmosc~");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();
    EXPECT_EQ (o->getTypeName(), "qm7fmosc~");
    EXPECT_EQ (o->getDescription(), "single FM oscillator");
    EXPECT_EQ (o->getNumInlets(), 22);
    EXPECT_EQ (o->getNumOutlets(), 1);

    // The pitch envelope, LFO, carrier envelope, modulator envelope and phase inlets, which the
    // other tests feed with setSignal.
    for (int i : { 1, 2, 7, 10, 17 })
        EXPECT_EQ (o->getInlets()[(size_t) i]->type, CONTYPE_SIGNAL) << i;

    EXPECT_EQ (o->getInlets()[21]->description, "waveform resolution (0-12)");
    // The size before any resolution is sent. The out-of-range rows of the resolution table expect
    // this same 2048 because such an input changes nothing.
    EXPECT_EQ (oscOf (p).activeTableSize(), 2048);
}

TEST (Qm7FmOsc, PlainCarrierIsTheQuantisedTableSine)
{
    auto p = soundingOscillator();
    const auto x = test::renderSamples (p, 4410);
    float highest = 0.0f;

    for (size_t i = 0; i < x.size(); ++i)
    {
        // The single-precision volume smoother settles a few parts in 10^5 below 1.
        const float steps = x[i] * 256.0f;
        // The output must lie on multiples of 1/256. A volume short of 1 by 5 parts in 10^5 shifts
        // a full-scale sample by 256 * 0.00005 = 0.0128 steps, which still fits in 0.02. ASSERT
        // stops at the first bad sample instead of reporting thousands.
        ASSERT_NEAR (steps, std::round (steps), 0.02f) << i;
        highest = std::max (highest, std::abs (x[i]));

        // 441 Hz at 44100 Hz: 20.48 entries of 2048 per sample, 100 samples a period.
        if (i >= 100)
        {
            // 100 samples advance 100 * 20.48 = 2048 entries, one whole table, so the same entry
            // comes round again. One step of 1/256 is allowed because a tiny phase error can tip a
            // value onto the neighbouring level.
            ASSERT_NEAR (x[i], x[i - 100], 1.0f / 256.0f + 1.0e-5f) << i;
        }
    }

    // The peak may miss full scale by two of the 256 steps, but must not go past it.
    EXPECT_GE (highest, 254.0f / 256.0f);
    EXPECT_LE (highest, 1.0f);
    EXPECT_NEAR (test::crossingFrequency (x, 44100.0), 441.0, 0.5);
}

// mostLevels is the largest number of different sample values the exponent allows.
struct QuantiserCase { float exponent; size_t mostLevels; };

class Qm7FmOscQuantiser : public ::testing::TestWithParam<QuantiserCase> {};

TEST_P (Qm7FmOscQuantiser, ExponentSetsTheStepOfTheOutput)
{
    const auto c = GetParam();
    auto p = soundingOscillator();
    p->sendFloat (quantisation, c.exponent);
    test::renderSamples (p, 100);
    std::set<float> levels;

    for (float v : test::renderSamples (p, 4410))
        levels.insert (v);

    // 2^e steps each side of 0, plus 0, plus the full-scale ends.
    EXPECT_LE (levels.size(), c.mostLevels);
    // The lower bound is loose, since a sine passes most of its values twice in a period. It works
    // out to (5 - 2) / 2 = 1 for the coarsest rows and (101 - 2) / 2 = 49 for the last one.
    EXPECT_GE (levels.size(), std::min<size_t> (c.mostLevels - 2, 100) / 2);
}

// The limit is 2 * 2^e + 1: 5 levels for e = 1, 9 for 2 and 17 for 3. In the last row the period
// sets the limit instead, with 100 samples and one to spare.
INSTANTIATE_TEST_SUITE_P (Table, Qm7FmOscQuantiser, ::testing::Values (
    QuantiserCase { 1.0f, 5 },
    QuantiserCase { -7.0f, 5 },   // below 2 gives 1 bit
    QuantiserCase { 1.9f, 5 },
    QuantiserCase { 2.0f, 9 },
    QuantiserCase { 3.5f, 17 },   // truncated to 3
    QuantiserCase { 99.0f, 101 }),  // capped at 32: every sample of the period differs
    [] (const auto& row) { return test::caseName ("exponent", row.param.exponent); });

//==============================================================================
struct TableCase { float input; int expectedSize; };

class Qm7FmOscTables : public ::testing::TestWithParam<TableCase> {};

TEST_P (Qm7FmOscTables, ResolutionSelectsATableAndKeepsThePitch)
{
    const auto c = GetParam();
    auto p = soundingOscillator();
    p->sendFloat (resolution, c.input);
    // Read before any render, so the table has to change on the send itself.
    EXPECT_EQ (oscOf (p).activeTableSize(), c.expectedSize);

    // One second of sound. If the phase step were not rescaled with the table, 20.48 entries per
    // sample in a table of 512 would give 1764 Hz instead of 441.
    const auto x = test::renderSamples (p, 44100);
    EXPECT_NEAR (test::crossingFrequency (x, 44100.0), 441.0, 0.5);
}

// The size halves with each whole step: 65536 >> 3 = 8192 for an input of 3.9, and 65536 >> 7 =
// 512 for 7.
INSTANTIATE_TEST_SUITE_P (Table, Qm7FmOscTables, ::testing::Values (
    TableCase { 0.0f, 65536 },
    TableCase { 7.0f, 512 },
    TableCase { 3.9f, 8192 },
    TableCase { -0.5f, 65536 }, // truncated toward zero
    TableCase { 9.0f, 2048 },   // out of range: unchanged
    TableCase { -1.0f, 2048 },
    TableCase { 8.0f, 2048 }),
    [] (const auto& row) { return test::caseName ("resolution", row.param.input); });

struct RateCase { float sampleRate; int tableInput; };

class Qm7FmOscRates : public ::testing::TestWithParam<RateCase> {};

TEST_P (Qm7FmOscRates, PhaseStepFollowsASampleRateChange)
{
    const auto c = GetParam();
    auto p = soundingOscillator();
    p->sendFloat (resolution, (float) c.tableInput);
    // The rate changes after the table was chosen, so the step must be worked out again for both.
    // A step kept from 44100 Hz would sound at 480 Hz when played at 48000.
    p->target()->setSampleRate (c.sampleRate);
    // A rate of 0 is expected to leave the oscillator running as at 44100 Hz.
    const double rate = c.sampleRate == 0.0f ? 44100.0 : (double) c.sampleRate;

    const auto x = test::renderSamples (p, (int) rate);
    EXPECT_NEAR (test::crossingFrequency (x, rate), 441.0, 0.5);
}

// The names carry the table input too: 48000 appears twice, and GoogleTest does not accept
// duplicate parameter names.
INSTANTIATE_TEST_SUITE_P (Table, Qm7FmOscRates, ::testing::Values (
    RateCase { 48000.0f, 5 }, RateCase { 48000.0f, 0 }, RateCase { 96000.0f, 7 },
    RateCase { 22050.0f, 2 }, RateCase { 0.0f, 5 }),
    [] (const auto& row) { return test::caseName ("rate", row.param.sampleRate, "table", row.param.tableInput); });

//==============================================================================
TEST (Qm7FmOsc, PortTimeZeroGlidesOver67Samples)
{
    auto p = soundingOscillator();
    p->sendFloat (portTime, 0.0f);
    // The product is 67.03. A port time of 0 therefore still glides, because 1.52 ms is added to
    // it.
    EXPECT_EQ (oscOf (p).glideLengthInSamples(), 67); // trunc (0.00152 * 44100)

    // From 441 Hz up by 67 steps of 0.25 Hz.
    p->sendFloat (carFrequency, 441.0f + 67.0f * 0.25f);

    for (int k = 1; k <= 70; ++k)
    {
        // One sample per pass shows each step of the glide. Steps of 0.25 are exact in binary, so
        // no rounding piles up, and the passes from 68 to 70 check that the glide stops on its
        // target.
        p->render (1);
        ASSERT_FLOAT_EQ (oscOf (p).carrierFrequency(), 441.0f + 0.25f * (float) std::min (k, 67)) << k;
    }

    // 100 ms more: a glide of trunc (0.10152 * 44100) samples.
    p->sendFloat (portTime, 100.0f);
    EXPECT_EQ (oscOf (p).glideLengthInSamples(), 4477);
}

TEST (Qm7FmOsc, SampleRateSetsAOneSampleGlideBeforeAnyPortTime)
{
    // The load pass gives the sample rate: trunc (sr * 0 + 1) = 1, so a new
    // frequency is taken at once.
    auto p = soundingOscillator();
    EXPECT_EQ (oscOf (p).glideLengthInSamples(), 1);
    // Nothing is rendered between the send and the read, so the value must be in place without a
    // glide.
    p->sendFloat (modFrequency, 300.0f);
    EXPECT_EQ (oscOf (p).modulatorFrequency(), 300.0f);
}

//==============================================================================
struct LimitCase { float carrierHz, modulatorHz, index; float carrierFeedback, modulatorFeedback, indexFactor; };

class Qm7FmOscLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P (Qm7FmOscLimit, KeyTrackedFactors)
{
    const auto c = GetParam();
    // The function is static and needs no patch: two frequencies and an index go in, three factors
    // come out.
    const auto f = qm7fmosc::keyTrackedLimits (c.carrierHz, c.modulatorHz, c.index);
    EXPECT_NEAR (f.carrierFeedback, c.carrierFeedback, 1.0e-5f);
    EXPECT_NEAR (f.modulatorFeedback, c.modulatorFeedback, 1.0e-5f);
    EXPECT_NEAR (f.index, c.indexFactor, 1.0e-5f);
}

// Note 69 (440 Hz): rc = 1/59, rm = 50/108; index factor (1 - 5/63)^2.767387.
const float u69 = (float) (0.348962 * std::pow (58.0 / 59.0, 0.859258));
// At index 0 both constants count and the exponent is 0.5, giving 0.578312 * 0.7328 = 0.4238. At
// index 8, in the second row below, the first constant drops out and the exponent is 2.
const float t69 = (float) ((0.354221 + 0.224091) * std::pow (58.0 / 108.0, 0.5));
// 5/63 fits a range from note 64 to note 127: (69 - 64) / (127 - 64). Just as 1/59 and 50/108
// above, it reaches 1 at note 127, where the factor becomes 0.
const float o69 = (float) std::pow (58.0 / 63.0, 2.767387);

// 10 Hz is about note 3.5, below the start of the three ranges, so the plain constants remain.
// 20000 Hz is about note 135, past their end.
INSTANTIATE_TEST_SUITE_P (Table, Qm7FmOscLimit, ::testing::Values (
    LimitCase { 440.0f, 440.0f, 0.0f, u69, t69, o69 },
    // Index 8: L = 1, so the modulator feedback keeps only 0.224091 times (1 - rm)^2.
    LimitCase { 440.0f, 440.0f, 8.0f, u69, (float) (0.224091 * std::pow (58.0 / 108.0, 2.0)), o69 },
    // Low notes: no reduction beyond the constants.
    LimitCase { 10.0f, 10.0f, 0.0f, 0.348962f, 0.578312f, 1.0f },
    // Note 127 and above: the feedbacks and the index go to 0.
    LimitCase { 20000.0f, 20000.0f, 0.0f, 0.0f, 0.0f, 0.0f }),
    [] (const auto& row) { return test::caseName ("carrier", row.param.carrierHz, "modulator", row.param.modulatorHz, "index", row.param.index); });

TEST (Qm7FmOsc, LimitActsOnlyWhenExactlyOne)
{
    // Each run builds a fresh patch, so phase and smoothers start alike and whole outputs can be
    // compared for equality. Index and both feedbacks are above 0, as the limit would otherwise
    // have nothing to scale.
    const auto run = [] (float limitValue)
    {
        auto p = soundingOscillator();
        p->sendFloat (modFixedTrigger, 1.0f);
        p->sendFloat (modFrequency, 882.0f);
        p->sendFloat (modIndex, 3.0f);
        p->sendFloat (carrierFeedback, 0.5f);
        p->sendFloat (modFeedback, 0.5f);
        p->sendFloat (limit, limitValue);
        return test::renderSamples (p, 4410);
    };

    const auto off = run (0.0f);
    EXPECT_EQ (run (0.5f), off);
    EXPECT_NE (run (1.0f), off);
}

TEST (Qm7FmOsc, IndexIsClampedTo8)
{
    const auto run = [] (float index)
    {
        auto p = soundingOscillator();
        p->sendFloat (modFixedTrigger, 1.0f);
        p->sendFloat (modFrequency, 441.0f);
        p->sendFloat (modIndexEnvAmount, 1.0f);
        p->sendFloat (modIndex, index);
        test::renderSamples (p, 20000); // the index smoother passes 8 well before this
        return test::renderSamples (p, 4410);
    };

    // 20 and 1000 both lie above the clamp and must give identical samples. 4 lies below it and
    // must differ, which shows that the index is heard at all.
    const auto twenty = run (20.0f);
    EXPECT_EQ (run (1000.0f), twenty);
    EXPECT_NE (run (4.0f), twenty);
}

TEST (Qm7FmOsc, SignalInletsShapeTheOutput)
{
    // No carrier envelope: silence, whatever the rest.
    auto silent = test::patchWithObject ("qm7fmosc~");
    ASSERT_TRUE (silent.ok()) << silent.error();
    // This patch is built by hand because soundingOscillator would already have set the carrier
    // envelope.
    silent->setSignal (pitchEnv, { 1.0f });
    silent->sendFloat (volume, 1.0f);
    silent->sendFloat (carFrequency, 441.0f);
    silent->sendFloat (pitchEnv, 5.0f); // a number on a signal inlet does nothing

    for (float v : test::renderSamples (silent, 4410))
        ASSERT_EQ (v, 0.0f);

    // A pitch envelope of 2 doubles the frequency.
    auto p = soundingOscillator();
    p->setSignal (pitchEnv, { 2.0f });
    EXPECT_NEAR (test::crossingFrequency (test::renderSamples (p, 44100), 44100.0), 882.0, 0.5);

    // Vibrato: an LFO signal of 1 with amount 1 raises by an octave.
    p->setSignal (pitchEnv, { 1.0f });
    // The pitch envelope is back at 1, so the doubling to 441 * 2^1 = 882 Hz comes from the
    // vibrato alone.
    p->setSignal (lfoSignal, { 1.0f });
    p->sendFloat (vibrato, 1.0f);
    EXPECT_NEAR (test::crossingFrequency (test::renderSamples (p, 44100), 44100.0), 882.0, 0.5);

    // Half a period on the phase input moves the modulator, which only sounds
    // through the index: with index 0 the output stays the same sine.
    p->sendFloat (vibrato, 0.0f);
    p->setSignal (phaseInput, { 0.5f });
    EXPECT_NEAR (test::crossingFrequency (test::renderSamples (p, 44100), 44100.0), 441.0, 0.5);
}

TEST (Qm7FmOsc, ExtremeSettingsStayFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Each inner list is one set, sent in the order written. In the last set the port time goes
    // first, so the new carrier frequency is requested with the long glide already in force.
    const std::vector<std::vector<std::pair<int, float>>> settings {
        { { carrierFeedback, 1.0e6f }, { modFeedback, 1.0e6f }, { modIndex, 1.0e6f }, { modFixedTrigger, 1.0f }, { modFrequency, 1.0e9f } },
        { { carFrequency, -5000.0f }, { modFrequency, -1.0e7f }, { modFixedTrigger, -3.0f }, { modFixedValue, 1.0e6f }, { limit, 1.0f } },
        { { carFrequency, inf }, { modFixedValue, inf }, { vibrato, 200.0f }, { tremolo, 1.0e3f }, { wahAmount, 1.0e4f } },
        { { portTime, 1.0e9f }, { carFrequency, 20000.0f }, { limit, 1.0f }, { modIndex, 8.0f }, { resolution, 7.0f }, { quantisation, 32.0f } },
    };

    for (size_t s = 0; s < settings.size(); ++s)
    {
        SCOPED_TRACE (s);
        auto p = soundingOscillator();
        p->setSignal (lfoSignal, { 1.0f, -1.0f, 0.5f });
        p->setSignal (phaseInput, { 1.0e6f, -3.0f });

        for (const auto& [inlet, value] : settings[s])
            p->sendFloat (inlet, value);

        for (float v : test::renderSamples (p, 10 * 44100))
            ASSERT_TRUE (std::isfinite (v));

        // The oscillator recovers once the settings are sane again.
        p->sendFloat (carFrequency, 441.0f);
        // Resolution, quantisation and limit stay as the set left them, since none of them should
        // move the pitch of an unmodulated carrier.
        p->sendFloat (modFrequency, 0.0f);
        p->sendFloat (modFixedValue, 0.0f);
        p->sendFloat (modIndex, 0.0f);
        p->sendFloat (vibrato, 0.0f);
        p->sendFloat (tremolo, 0.0f);
        p->sendFloat (portTime, 0.0f);
        p->sendFloat (carrierFeedback, 0.0f);
        p->sendFloat (modFeedback, 0.0f);
        p->sendFloat (wahAmount, 0.0f);
        test::renderSamples (p, 20000);
        // An infinity or NaN caught in a phase, smoother or feedback value would feed itself from
        // sample to sample, so a right pitch here shows that none stayed behind.
        EXPECT_NEAR (test::crossingFrequency (test::renderSamples (p, 44100), 44100.0), 441.0, 0.5);
    }
}

TEST (Qm7FmOsc, RenderDoesNotAllocate)
{
    auto p = soundingOscillator();
    p->setSignal (lfoSignal, { 0.3f });
    p->sendFloat (limit, 1.0f);
    p->sendFloat (modIndex, 2.0f);
    p->sendFloat (modFixedTrigger, 1.0f);
    p->sendFloat (modFrequency, 220.0f);
    // This first block runs outside the guard, so only what a running oscillator allocates is
    // caught. The settings above switch modulation and limit on so that their code is covered too.
    p->render (256);
    EXPECT_NO_ALLOCATION (p->render (256));
}
} // namespace

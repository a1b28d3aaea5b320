/*
 * Exercises a wbzvoice object from outside: a test places it in a patch, sends numbers or signals
 * to its inlets, renders samples and checks what leaves its outlets. Pitch bend, levels and
 * filters move gradually, so many tests render thousands of samples before they measure. Sound
 * tests mostly start from voiceAt441, whose 441 Hz gives a period of exactly 100 samples at 44100
 * Hz. Table-driven cases cover glide length, sub pitch, pulse width, resonator centres and sample
 * rates. The last tests check that extreme settings stay finite and that rendering allocates
 * nothing.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "../SignalTestHelpers.h"

#include "objects/voice/wbzvoice.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The values are the inlet numbers themselves. The gap from 17 to 40 belongs to the resonators:
// resonatorInlet (4, 4) is 16 + 20 + 4 = 40, so subLevel follows at 41.
enum Inlet
{
    pitchbend = 0, frequency = 1, portamento = 2, octave = 3, pulseWidth = 4, saw1 = 5, pulse1 = 6, saw2 = 7,
    pulse2 = 8, lfo = 9, hp1Cutoff = 10, hp1Resonance = 11, hp1Amplitude = 12, hp2Cutoff = 13, hp2Resonance = 14,
    hp2Amplitude = 15, res1cf = 16, subLevel = 41, subCoarse = 42, numberOfKeys = 43
};

/** Inlet of resonator r (0..4): 0 centre, 1 quality, 2 level, 3 gain to output 1, 4 gain to output 2. */
int resonatorInlet (int r, int which) { return 16 + 5 * r + which; }

// Outlet 0 sends one number per rendered block and is read through sent, count or lastFloat. The
// other two carry audio and are read through output or renderSamples.
enum Outlet { frequencyOut = 0, vcaOut = 1, vcfOut = 2 };

/** A voice at 441 Hz with the pitch-bend smoother settled. */
test::Patch voiceAt441 (float sampleRate = 44100.0f)
{
    auto p = test::patchWithObject ("wbzvoice", {}, sampleRate);
    EXPECT_TRUE (p.ok()) << p.error();
    // The bend factor multiplies the frequency and its smoother starts at 0, so without this
    // message the pitch would stay at 0.
    p->sendFloat (pitchbend, 1.0f);
    p->sendFloat (frequency, 441.0f);
    // The smoother keeps 0.995 of its distance per sample, so after 20000 samples only rounding
    // separates it from 1.
    test::renderSamples (p, 20000, vcaOut);
    return p;
}

// Largest absolute sample value. An empty vector gives 0, and a NaN sample leaves the maximum
// unchanged because std::max (m, NaN) returns its first argument.
float peakOf (const std::vector<float>& x)
{
    float m = 0.0f;

    for (float v : x)
        m = std::max (m, std::abs (v));

    return m;
}

//==============================================================================
TEST (WbzVoice, PortsAndTexts)
{
    auto p = test::patchWithObject ("wbzvoice");
    ASSERT_TRUE (p.ok()) << p.error();
    auto* o = p->target();
    EXPECT_EQ (o->getTypeName(), "wbzvoice");
    EXPECT_EQ (o->getDescription(), "the analogue-style voice class");
    // 16 inlets before the resonators, 5 * 5 for the resonators and 3 after them make 44.
    ASSERT_EQ (o->getNumInlets(), 44);
    ASSERT_EQ (o->getNumOutlets(), 3);
    // Descriptions are compared letter for letter, spelling included, so a changed text in the
    // object needs the same change here.
    EXPECT_EQ (o->getInlets()[2]->description, "portmento");
    EXPECT_EQ (o->getInlets()[29]->description, "res3ca");
    // 35 = 16 + 5 * 3 + 4 is the output 2 gain of resonator 3, although its text reads like a
    // centre. Inlet35IsResonator4sGainIntoOutput2 checks the behaviour behind this text.
    EXPECT_EQ (o->getInlets()[35]->description, "res4cf");
    EXPECT_EQ (o->getInlets()[43]->description, "number of keys");
    EXPECT_EQ (o->getInlets()[4]->type, CONTYPE_SIGNAL);
    EXPECT_EQ (o->getInlets()[9]->type, CONTYPE_SIGNAL);
    EXPECT_EQ (o->getOutlets()[0]->type, CONTYPE_FLOAT);
    EXPECT_EQ (o->getOutlets()[2]->description, "output 2 - for vcf");
}

TEST (WbzVoice, SawThroughTheLowestHighPass)
{
    auto p = voiceAt441();
    p->sendFloat (saw1, 1.0f);
    p->sendFloat (hp1Amplitude, 1.0f);
    p->sendFloat (hp1Cutoff, 0.0f);
    // One second lets the level and cutoff reach their targets before anything is measured.
    test::renderSamples (p, 44100, vcfOut);

    // A single block of 4000 samples, so both outlets can be read for the same stretch of time.
    p.render (4000);
    const auto vca = p->output (vcaOut);
    const auto x = p->output (vcfOut);

    // Exactly 0, not just quiet: the first high-pass must feed output 2 alone.
    for (size_t i = 0; i < 4000; ++i)
        ASSERT_EQ (vca[i], 0.0f) << i;

    // 1.5 times a half-level falling saw of 441 Hz, nearly untouched by 40 Hz.
    int falling = 0;
    double sum = 0.0;

    // One period is 100 samples, so each sample is compared with the one a period earlier.
    // Starting at 100 keeps x[i - 100] in range.
    for (size_t i = 100; i < 4000; ++i)
    {
        ASSERT_NEAR (x[i], x[i - 100], 1.0e-3f) << i;
        falling += x[i] < x[i - 1] ? 1 : 0;
        sum += x[i];
    }

    // A falling saw drops on about 99 of 100 samples and jumps up once. The limit of 3510 out of
    // 3900 leaves room for filter ripple around the jump.
    EXPECT_GT (falling, 3900 * 9 / 10);
    // The 3900 samples are 39 whole periods, so no partial period shifts the mean.
    EXPECT_NEAR (sum / 3900.0, 0.0, 0.02);
    const auto [lo, hi] = std::minmax_element (x.begin(), x.begin() + 4000);
    EXPECT_NEAR (*hi - *lo, 1.5f, 0.15f);
    EXPECT_NEAR (test::crossingFrequency (std::vector<float> (x.begin(), x.begin() + 4000), 44100.0), 441.0, 1.0);

    // Without the cutoff message the target stays 1: a 22 kHz high-pass leaves little.
    auto open = voiceAt441();
    open->sendFloat (saw1, 1.0f);
    open->sendFloat (hp1Amplitude, 1.0f);
    test::renderSamples (open, 44100, vcfOut);
    // Squares are summed in double to keep precision over thousands of samples. The vector must
    // not be empty, since the sum is divided by its size.
    const auto rms = [] (const std::vector<float>& v)
    {
        double e = 0.0;

        for (float s : v)
            e += (double) s * s;

        return std::sqrt (e / (double) v.size());
    };

    EXPECT_LT (rms (test::renderSamples (open, 4000, vcfOut)), 0.2 * rms (std::vector<float> (x.begin(), x.begin() + 4000)));
}

//==============================================================================
struct GlideCase { float keys, portamentoMs; int samples; };

// The samples field is the expected glide length, trunc (portamentoMs / 1000 * 44100 + 1) with two
// or more keys held. For 50 ms that is 2205 + 1 = 2206; a length of 1 means the new pitch is there
// on the next sample.
class WbzVoiceGlide : public ::testing::TestWithParam<GlideCase> {};

TEST_P (WbzVoiceGlide, NewFrequencyIsReachedLinearly)
{
    const auto c = GetParam();
    auto p = test::patchWithObject ("wbzvoice");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (pitchbend, 1.0f);
    p->sendFloat (frequency, 100.0f);
    test::renderSamples (p, 20000, vcaOut);
    // Keys and portamento go in before the new frequency, so they are already in force when it
    // arrives.
    p->sendFloat (numberOfKeys, c.keys);
    p->sendFloat (portamento, c.portamentoMs);

    // Steps of exactly 1/8 Hz keep the sums exact.
    p->sendFloat (frequency, 100.0f + 0.125f * (float) c.samples);
    // The settling render has sent reports too. Their count serves below as the index of the first
    // report that belongs to the glide.
    const size_t before = (size_t) p->count (frequencyOut);

    // Blocks of one sample turn the per-block report into a per-sample trace of the glide. The
    // loop runs samples + 4 times, which gives the report count asserted below.
    for (int k = 0; k <= c.samples + 3; ++k)
        p.render (1);

    // Each block first sends the frequency of the previous block's last sample.
    const auto& sent = p->sent (frequencyOut);
    ASSERT_EQ (sent.size(), before + (size_t) c.samples + 4);

    // The settled bend smoother sits a few millionths below 1; measure it.
    const double bend = sent[before].number / 100.0;
    EXPECT_NEAR (bend, 1.0, 1.0e-4);

    // Report m shows the pitch after m steps of 0.125 Hz. With 4411 samples it runs from 100.125
    // at m = 1 to 651.375 at m = 4411, and the last three reports must stay there without
    // overshoot.
    for (int m = 1; m <= c.samples + 3; ++m)
        ASSERT_NEAR (sent[before + (size_t) m].number, bend * (100.0 + 0.125 * std::min (m, c.samples)), 2.0e-4) << m;
}

INSTANTIATE_TEST_SUITE_P (Table, WbzVoiceGlide, ::testing::Values (
    GlideCase { 2.0f, 100.0f, 4411 },  // trunc (0.1 * 44100 + 1)
    GlideCase { 1.0f, 100.0f, 1 },     // one key held: no glide
    GlideCase { 3.0f, 50.0f, 2206 },
    GlideCase { 2.0f, 0.0f, 1 },
    GlideCase { 2.0f, -40.0f, 1 }),    // negative portamento counts as 0
    [] (const auto& row) { return test::caseName (row.param.keys, "keys portamento", row.param.portamentoMs); });

TEST (WbzVoice, FrequencyOutletReportsThePreviousBlock)
{
    auto p = test::patchWithObject ("wbzvoice");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (pitchbend, 1.0f);
    p->sendFloat (frequency, 441.0f);
    p->sendFloat (octave, 2.0f); // not part of the reported frequency
    p.render (64);
    // The report leaves before the block is computed, so the first one still shows the initial 0.
    ASSERT_EQ (p->count (frequencyOut), 1);
    EXPECT_EQ (p->lastFloat (frequencyOut), 0.0f);

    // The bend smoother has covered 1 - 0.995^64 of the way to 1.
    p.render (64);
    // 0.995^64 is about 0.726, so roughly 121 Hz is expected. If the octave factor of 2 were
    // included, it would be about 242 Hz.
    EXPECT_NEAR (p->lastFloat (frequencyOut), 441.0 * (1.0 - std::pow (0.995, 64.0)), 0.05);

    // An LFO signal of 1 is an octave up.
    p->setSignal (lfo, { 1.0f });
    test::renderSamples (p, 20000, vcaOut);
    // One more block is needed because the report lags: this one carries the last sample of the
    // settled render.
    p.render (64);
    EXPECT_NEAR (p->lastFloat (frequencyOut), 882.0f, 0.01f);
}

//==============================================================================
struct SubCase { float coarse, octaveFactor; double hz; };

// The expected pitch is 441 * octaveFactor * 2^(-coarse / 12), so a positive coarse value lowers
// the sub. For coarse 24 and factor 4 the two cancel: 441 * 4 / 4 = 441.
class WbzVoiceSub : public ::testing::TestWithParam<SubCase> {};

TEST_P (WbzVoiceSub, SubSineFollowsTheOscillator)
{
    const auto c = GetParam();
    auto p = voiceAt441();
    p->sendFloat (octave, c.octaveFactor);
    p->sendFloat (subCoarse, c.coarse);
    p->sendFloat (subLevel, 1.0f);

    // The level rises through the 0.99 smoother.
    const auto rising = test::renderSamples (p, 200, vcaOut);
    // After 20 samples the level has reached at most 1 - 0.99^20, about 0.18. A level that jumped
    // straight to 1 could exceed the 0.2 limit.
    EXPECT_LT (peakOf (std::vector<float> (rising.begin(), rising.begin() + 20)), 0.2f);

    const auto x = test::renderSamples (p, 44100, vcaOut);
    EXPECT_NEAR (test::crossingFrequency (x, 44100.0), c.hz, 0.5);
    EXPECT_NEAR (peakOf (x), 1.0f, 1.0e-3f);
    // The sub belongs to output 1 only, so output 2 has to be exactly 0.
    EXPECT_EQ (peakOf (test::renderSamples (p, 1000, vcfOut)), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (Table, WbzVoiceSub, ::testing::Values (
    SubCase { 12.0f, 1.0f, 220.5 },
    SubCase { 12.0f, 2.0f, 441.0 },  // after the octave factor
    SubCase { 0.0f, 1.0f, 441.0 },
    SubCase { -12.0f, 1.0f, 882.0 },
    SubCase { 24.0f, 4.0f, 441.0 }),
    [] (const auto& row) { return test::caseName ("coarse", row.param.coarse, "octave", row.param.octaveFactor); });

TEST (WbzVoice, SubStandsStillUntilItsIntervalIsSet)
{
    auto p = voiceAt441();
    p->sendFloat (subLevel, 1.0f);
    // The level smoother is practically at 1 within these 4410 samples, so the silence must come
    // from the sine resting at its zero point.
    EXPECT_EQ (peakOf (test::renderSamples (p, 4410, vcaOut)), 0.0f);
}

//==============================================================================
struct PulseCase { const char* name; bool connected; float width; bool sounds; };

// When connected is false no signal is attached to the width inlet, and the width field is not
// used.
class WbzVoicePulse : public ::testing::TestWithParam<PulseCase> {};

TEST_P (WbzVoicePulse, SilentAtTheWidthLimits)
{
    const auto c = GetParam();
    SCOPED_TRACE (c.name);
    auto p = voiceAt441();

    if (c.connected)
        p->setSignal (pulseWidth, { c.width });

    p->sendFloat (pulseWidth, 0.5f); // a number on a signal inlet does nothing
    p->sendFloat (pulse1, 1.0f);
    p->sendFloat (hp1Amplitude, 1.0f);
    p->sendFloat (hp1Cutoff, 0.0f);
    // The peak is taken from the first sample on, without a settling render, so a silent case may
    // not even click at the start.
    const float peak = peakOf (test::renderSamples (p, 8820, vcfOut));

    if (c.sounds)
        EXPECT_GT (peak, 0.5f);
    else
        EXPECT_LT (peak, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Table, WbzVoicePulse, ::testing::Values (
    PulseCase { "unconnected reads zeros", false, 0.0f, false },
    PulseCase { "width 0", true, 0.0f, false },
    PulseCase { "width 1", true, 1.0f, false },
    PulseCase { "below 0 clamps", true, -3.0f, false },
    PulseCase { "above 1 clamps", true, 7.0f, false },
    PulseCase { "not a number gives 1", true, std::numeric_limits<float>::quiet_NaN(), false },
    PulseCase { "half", true, 0.5f, true },
    PulseCase { "narrow", true, 0.1f, true }),
    (test::NamedBy<&PulseCase::name>()));

//==============================================================================
struct CentreCase { int resonator; float input; double centre; };

// The expected centre is input^3 / 2, a fraction of 44100 Hz, held between 0.001 and 0.5. Input
// 0.5 gives 0.125 / 2 = 0.0625, 3 gives 13.5 and is cut to 0.5, and -2 gives -4 and is raised to
// 0.001.
class WbzVoiceCentre : public ::testing::TestWithParam<CentreCase> {};

TEST_P (WbzVoiceCentre, CentreIsHalfTheCubeWithinLimits)
{
    const auto c = GetParam();
    auto p = test::patchWithObject ("wbzvoice");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (resonatorInlet (c.resonator, 0), c.input);
    auto* v = dynamic_cast<wbzvoice*> (p->target());
    ASSERT_NE (v, nullptr);
    // Nothing has been rendered since the message, so the centre must take effect at once rather
    // than through a smoother.
    EXPECT_NEAR (v->resonatorCentre (c.resonator), c.centre, 1.0e-9);
}

INSTANTIATE_TEST_SUITE_P (Table, WbzVoiceCentre, ::testing::Values (
    CentreCase { 0, 1.0f, 0.5 },      // 22050 Hz at 44100
    CentreCase { 0, 0.01f, 0.001 },   // the floor, 44.1 Hz
    CentreCase { 1, 0.5f, 0.0625 },
    CentreCase { 2, -2.0f, 0.001 },
    CentreCase { 4, 3.0f, 0.5 },
    CentreCase { 3, 0.0f, 0.001 }),
    [] (const auto& row) { return test::caseName ("resonator", row.param.resonator, "input", row.param.input); });

TEST (WbzVoice, ResonatorPassesItsCentreWithUnitGain)
{
    // Centre 441 Hz = 22050 x^3; a narrow band leaves the saw's fundamental,
    // whose amplitude is 2 / pi.
    auto p = voiceAt441();
    p->sendFloat (saw2, 1.0f);
    p->sendFloat (resonatorInlet (0, 0), (float) std::cbrt (441.0 / 22050.0));
    // At quality 20 the band around 441 Hz is only about 22 Hz wide, which keeps the second
    // harmonic at 882 Hz well down.
    p->sendFloat (resonatorInlet (0, 1), 20.0f);
    p->sendFloat (resonatorInlet (0, 3), 1.0f);
    test::renderSamples (p, 44100, vcaOut);

    const auto x = test::renderSamples (p, 44100, vcaOut);
    EXPECT_NEAR (test::crossingFrequency (x, 44100.0), 441.0, 0.5);
    // 2 / pi is about 0.637, the fundamental of a saw running from -1 to 1. The level inlet is
    // left unsent, so the unit gain includes the level the object starts with.
    EXPECT_NEAR (peakOf (x), 2.0 / 3.14159265, 0.03);
    EXPECT_EQ (peakOf (test::renderSamples (p, 1000, vcfOut)), 0.0f);
}

TEST (WbzVoice, Inlet35IsResonator4sGainIntoOutput2)
{
    auto p = voiceAt441();
    p->sendFloat (saw2, 1.0f);
    const float centre441 = (float) std::cbrt (441.0 / 22050.0);
    p->sendFloat (resonatorInlet (3, 0), centre441); // inlet 31, the real "res4cf"
    p->sendFloat (resonatorInlet (3, 1), 5.0f);
    // Taken before inlet 35 is touched, so the exact comparison below shows that the message
    // leaves the centre alone.
    const double centre = dynamic_cast<wbzvoice*> (p->target())->resonatorCentre (3);
    p->sendFloat (35, 1.0f);
    test::renderSamples (p, 4410, vcaOut);

    EXPECT_EQ (dynamic_cast<wbzvoice*> (p->target())->resonatorCentre (3), centre);
    EXPECT_EQ (peakOf (test::renderSamples (p, 4410, vcaOut)), 0.0f);
    EXPECT_GT (peakOf (test::renderSamples (p, 4410, vcfOut)), 1.5f * 0.5f);

    // And "res4vca" (inlet 34) feeds output 1.
    p->sendFloat (35, 0.0f);
    p->sendFloat (34, 1.0f);
    // Output 1 is rendered first, which gives output 2 another 4410 samples to fall to exactly 0
    // before the next check.
    EXPECT_GT (peakOf (test::renderSamples (p, 4410, vcaOut)), 0.5f);
    EXPECT_EQ (peakOf (test::renderSamples (p, 4410, vcfOut)), 0.0f);
}

//==============================================================================
TEST (WbzVoice, SampleRateZeroIsIgnored)
{
    // Builds a fresh voice on each call, so the two runs differ only in the zero rate sent ahead
    // of the other messages.
    const auto run = [] (bool sendZero)
    {
        auto p = test::patchWithObject ("wbzvoice", {}, 48000.0f);
        EXPECT_TRUE (p.ok()) << p.error();

        if (sendZero)
            p->target()->setSampleRate (0.0f);

        EXPECT_EQ (p->target()->getSampleRate(), 48000.0f);
        p->sendFloat (pitchbend, 1.0f);
        p->sendFloat (frequency, 300.0f);
        p->sendFloat (saw2, 1.0f);
        p->sendFloat (resonatorInlet (1, 0), 0.4f);
        p->sendFloat (resonatorInlet (1, 3), 1.0f);
        p->sendFloat (subCoarse, 0.0f);
        p->sendFloat (subLevel, 0.5f);
        return test::renderSamples (p, 9600, vcaOut);
    };

    // The vectors are compared sample by sample for exact equality, so any trace of the zero rate
    // in pitch, resonator or sub would fail here.
    EXPECT_EQ (run (true), run (false));
}

class WbzVoiceRates : public ::testing::TestWithParam<float> {};

TEST_P (WbzVoiceRates, ExtremeFiltersStayBoundedAtEveryRate)
{
    const float rate = GetParam();
    auto p = test::patchWithObject ("wbzvoice", {}, rate);
    ASSERT_TRUE (p.ok()) << p.error();
    p->setSignal (pulseWidth, { 0.3f, 0.7f });
    p->setSignal (lfo, { 0.0f, 0.5f, 1.0f, 0.5f });

    for (const auto& [inlet, value] : std::vector<std::pair<int, float>> {
             { pitchbend, 1.0f }, { frequency, 3000.0f }, { saw1, 1.0f }, { pulse1, 1.0f }, { saw2, 1.0f }, { pulse2, 1.0f },
             { hp1Cutoff, 1.0f }, { hp1Resonance, 1.0f }, { hp1Amplitude, 1.0f },
             { hp2Cutoff, 1.0f }, { hp2Resonance, 1.0f }, { hp2Amplitude, 1.0f },
             { subCoarse, 0.0f }, { subLevel, 1.0f } })
        p->sendFloat (inlet, value);

    for (int r = 0; r < wbzvoice::kNumResonators; ++r)
    {
        p->sendFloat (resonatorInlet (r, 0), 1.0f); // 22050 Hz: at or above Nyquist below 44.1 kHz
        // Even resonators get an extremely low quality and odd ones a high one, so both ends of
        // the range run together at the highest centre.
        p->sendFloat (resonatorInlet (r, 1), r % 2 == 0 ? 0.001f : 50.0f);
        p->sendFloat (resonatorInlet (r, 3), 1.0f);
        p->sendFloat (resonatorInlet (r, 4), 1.0f);
    }

    // A second rate change must keep the limits too.
    p->target()->setSampleRate (rate);
    // Five seconds per outlet, scaled with the rate, so that a slowly growing filter has time to
    // pass the 1.0e4 limit.
    const int total = (int) rate * 5;

    for (int outlet : { vcaOut, vcfOut })
    {
        const auto x = test::renderSamples (p, total, outlet);

        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_TRUE (std::isfinite (x[i]) && std::abs (x[i]) < 1.0e4f) << "outlet " << outlet << " sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, WbzVoiceRates, ::testing::Values (8000.0f, 22050.0f, 32000.0f, 44100.0f, 96000.0f, 192000.0f),
    test::PrintedName());

TEST (WbzVoice, ExtremePitchStaysFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Each row is a list of messages laid over a voice that already sounds. Infinity with an
    // octave factor of 0 would give NaN if simply multiplied.
    const std::vector<std::vector<std::pair<int, float>>> settings {
        { { frequency, 1.0e9f }, { subCoarse, -1000.0f } },
        { { frequency, 300.0f }, { octave, -3.0f }, { pitchbend, -5.0f } },
        { { frequency, inf }, { octave, 0.0f } },
        { { frequency, 300.0f }, { portamento, 1.0e12f }, { numberOfKeys, 2.0f } },
    };

    for (size_t s = 0; s < settings.size(); ++s)
    {
        SCOPED_TRACE (s);
        // A new voice for each row keeps the filter and phase state of one setting out of the
        // next.
        auto p = voiceAt441();
        // An LFO value of 1 is an octave, so 100 asks for a factor of 2^100, about 1.3e30.
        // Together with a frequency of 1.0e9 that exceeds the range of a float.
        p->setSignal (lfo, { 100.0f, -100.0f });
        p->sendFloat (saw1, 1.0f);
        p->sendFloat (pulse1, 1.0f);
        p->sendFloat (hp1Amplitude, 1.0f);
        p->sendFloat (hp1Cutoff, 0.0f);
        p->sendFloat (saw2, 1.0f);
        p->sendFloat (resonatorInlet (0, 3), 1.0f);
        p->sendFloat (resonatorInlet (0, 4), 1.0f);
        p->sendFloat (subCoarse, 0.0f);
        p->sendFloat (subLevel, 1.0f);

        // The row is sent last so that it overrides the common values, such as subCoarse 0
        // becoming -1000 in the first row.
        for (const auto& [inlet, value] : settings[s])
            p->sendFloat (inlet, value);

        for (int outlet : { vcaOut, vcfOut })
            for (float v : test::renderSamples (p, 10 * 44100, outlet))
                ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 1.0e4f) << outlet;
    }
}

TEST (WbzVoice, RenderDoesNotAllocate)
{
    auto p = voiceAt441();
    p->setSignal (pulseWidth, { 0.4f });
    p->sendFloat (saw1, 1.0f);
    p->sendFloat (hp1Amplitude, 1.0f);
    p->sendFloat (saw2, 1.0f);
    p->sendFloat (resonatorInlet (2, 3), 1.0f);
    p->sendFloat (subCoarse, 12.0f);
    p->sendFloat (subLevel, 1.0f);
    // The frequency report goes to the recording probe, which allocates; cut it.
    p->target()->getOutlets()[frequencyOut]->disconnect();
    // A first block of the same length runs outside the check, so buffers that are set up once do
    // not count as allocations of the render itself.
    p.render (256);
    EXPECT_NO_ALLOCATION (p.render (256));
}
} // namespace

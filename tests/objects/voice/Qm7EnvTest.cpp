/*
 * Drives a qm7env object inside a test patch by sending numbers and bangs to its inlets, rendering
 * samples, and comparing the envelope and the number of end bangs with exact or closely bounded
 * values. Object state carries over from one render to the next, so each test is a timeline in
 * which the order of messages and renders matters. Expected sample counts are seconds times 44100,
 * for example 0.01 s = 441 samples. Single cases check one behaviour closely, while the
 * parameterised suites run tables of settings or scripted steps through one shared body.
 */
#include "AllocationGuard.h"
#include "PatchHarness.h"
#include "../SignalTestHelpers.h"

#include "objects/voice/qm7env.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The values are inlet positions passed straight to sendFloat and sendBang, so they must follow
// the object's own inlet order.
enum Inlet
{
    gate = 0, attack = 1, decay = 2, sustain = 3, release = 4, repeat = 5, sampleOffset = 6,
    smoothing = 7, scale = 8, attackCurve = 9, decayCurve = 10, releaseCurve = 11, allowInfinite = 12
};

enum Outlet { output = 0, endBang = 1 };

/** Trigger followed by "sample offset" 0: the attack starts with the next sample. */
void start (test::Patch& p)
{
    // The trigger has to come before the offset: an offset with no trigger pending is ignored, and
    // a trigger with no offset does not start an attack after a finished release.
    p->sendFloat (gate, 1.0f);
    p->sendFloat (sampleOffset, 0.0f);
}

// Compares with exact equality, which works because the envelope lands exactly on its peak and
// sustain levels. Returns -1 when the value never occurs; from must not be negative, since it is
// used as an index.
int firstIndexOf (const std::vector<float>& x, float v, int from = 0)
{
    for (int i = from; i < (int) x.size(); ++i)
        if (x[(size_t) i] == v)
            return i;

    return -1;
}

//==============================================================================
TEST (Qm7Env, NewObjectIsSilentAndIdle)
{
    // The creation arguments are attack, decay, sustain and release: 0.01 s, 0.1 s, level 0.5 and
    // 0 s.
    auto p = test::patchWithObject ("qm7env 0.01 0.1 0.5 0");
    ASSERT_TRUE (p.ok()) << p.error();
    EXPECT_EQ (p->target()->getTypeName(), "qm7env");
    EXPECT_EQ (p->target()->getNumInlets(), 13);
    EXPECT_EQ (p->target()->getInlets()[0]->description, "trigger (int >0=trigger, 0=release, bang=reset)");
    EXPECT_EQ (p->target()->getInlets()[12]->description, "allow infinite (bool)");
    EXPECT_EQ (p->target()->getOutlets()[1]->description, "reset/end notification (bang)");

    // Nothing has been triggered yet, so the output must be exactly 0 and not merely small.
    for (float v : test::renderSamples (p, 1000))
        ASSERT_EQ (v, 0.0f);

    // A release while idle does nothing.
    p->sendFloat (gate, 0.0f);
    EXPECT_EQ (test::renderSamples (p, 10).back(), 0.0f);
    EXPECT_EQ (p->count (endBang), 0);
}

TEST (Qm7Env, LinearAttackDecayAndSustain)
{
    auto p = test::patchWithObject ("qm7env 0.01 0.1 0.5 0");
    ASSERT_TRUE (p.ok()) << p.error();
    start (p);
    const auto x = test::renderSamples (p, 6000);

    EXPECT_EQ (x[0], 0.0f);

    // The ramp is k / 441, so sample 220 is about 0.4989. The loop stops just short of the peak
    // because rounding may move the peak by one sample.
    for (int k = 0; k < 440; ++k)
        ASSERT_NEAR (x[(size_t) k], (float) k / 441.0f, 1.0e-4f) << k;

    const int peak = firstIndexOf (x, 1.0f);
    EXPECT_NEAR (peak, 441, 1);

    // The decay falls from 1 to 0.5 over 4410 samples, so k = 2205 gives 0.75. Measuring from the
    // peak that was found keeps a one-sample shift in the attack out of this check.
    for (int k = 1; k < 4400; ++k)
        ASSERT_NEAR (x[(size_t) (peak + k)], 1.0f - 0.5f * (float) k / 4410.0f, 1.0e-4f) << k;

    const int held = firstIndexOf (x, 0.5f, peak);
    EXPECT_NEAR (held - peak, 4410, 1);

    // Once reached, the sustain level has to hold without any drift, hence the exact comparison.
    for (size_t i = (size_t) held; i < x.size(); ++i)
        ASSERT_EQ (x[i], 0.5f) << i;
}

//==============================================================================
struct StageCase { float attackSeconds, decaySeconds, scaleInput; int attackSamples, decaySamples; };

class Qm7EnvStages : public ::testing::TestWithParam<StageCase> {};

TEST_P (Qm7EnvStages, LengthsFollowTimesAndScale)
{
    const auto c = GetParam();
    // Both times start at 0, so the lengths measured below can only come from the values sent to
    // the inlets.
    auto p = test::patchWithObject ("qm7env 0 0 0.25 0");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (attack, c.attackSeconds);
    p->sendFloat (decay, c.decaySeconds);
    p->sendFloat (scale, c.scaleInput);
    start (p);

    // The 100 extra samples leave room for the sustain level to appear even if a stage ends a
    // sample late.
    const auto x = test::renderSamples (p, c.attackSamples + c.decaySamples + 100);
    const int peak = firstIndexOf (x, 1.0f);
    // A missing peak gives -1; the max keeps the search from starting at a negative index, and the
    // check on the peak then reports the failure.
    const int held = firstIndexOf (x, 0.25f, std::max (peak, 0));
    EXPECT_NEAR (peak, c.attackSamples, 1);
    EXPECT_NEAR (held - peak, c.decaySamples, 1);
}

// Expected counts are seconds times 44100 times the scale factor. In the third row 0.02 s is 882
// samples and 0.04 s is 1764, which scale -0.5 halves to 441 and 882.
INSTANTIATE_TEST_SUITE_P (Table, Qm7EnvStages, ::testing::Values (
    StageCase { 0.01f, 0.1f, 0.0f, 441, 4410 },
    StageCase { 0.01f, 0.1f, 0.5f, 882, 8820 },     // scale 0.5 doubles every time
    StageCase { 0.02f, 0.04f, -0.5f, 441, 882 },    // and -0.5 halves them
    StageCase { 0.0f, 0.01f, 0.0f, 0, 441 }),       // no attack: the first sample is the peak
    [] (const auto& row) { return test::caseName ("attack", row.param.attackSeconds, "decay", row.param.decaySeconds, "scale", row.param.scaleInput); });

//==============================================================================
/** One scripted step: a number or a bang into an inlet, or a block rendered. */
struct Step
{
    // The kind decides which fields count: Send uses inlet and value, Bang uses inlet, Render uses
    // samples.
    enum Kind { Send, Bang, Render } kind;
    int inlet = 0;
    float value = 0.0f;
    int samples = 0;
};

Step send (int inlet, float value) { return { Step::Send, inlet, value, 0 }; }
// A bang into the trigger inlet resets, whereas a number there triggers or releases.
Step reset() { return { Step::Bang, gate, 0.0f, 0 }; }
Step render (int n) { return { Step::Render, 0, 0.0f, n }; }

struct Scenario
{
    const char* name;
    const char* object;
    std::vector<Step> steps;
    // Indices count from the start of the final Render step only, so they must be smaller than its
    // sample count.
    std::vector<std::pair<int, float>> lastBlock; // sample of the last rendered block, value
    // Counted over the whole script, including bangs from earlier blocks.
    int endBangs;
};

class Qm7EnvScenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P (Qm7EnvScenarios, SamplesAndEndBangs)
{
    const auto& s = GetParam();
    SCOPED_TRACE (s.name);
    auto p = test::patchWithObject (s.object);
    ASSERT_TRUE (p.ok()) << p.error();
    // Each Render step replaces this buffer. A scenario that lists expected samples therefore
    // needs at least one Render step, or the lookups below would index an empty vector.
    std::vector<float> last;

    for (const auto& step : s.steps)
    {
        if (step.kind == Step::Send)
            p->sendFloat (step.inlet, step.value);
        else if (step.kind == Step::Bang)
            p->sendBang (step.inlet);
        else
            last = test::renderSamples (p, step.samples);
    }

    for (const auto& [at, value] : s.lastBlock)
        EXPECT_NEAR (last[(size_t) at], value, 1.0e-6f) << "sample " << at;

    EXPECT_EQ (p->count (endBang), s.endBangs);
}

// Level one sample into a 441-sample attack that starts from 0.
const float step441 = 1.0f / 441.0f;

// A retrigger during sustain holds the old level for offset + 1 samples: offset 100 keeps 0.5 at
// samples 0 to 100, gives the attack's 0 at sample 101 and 1/441 at 102. After a finished
// zero-length release, a retrigger first replays that release from 0.5. With offset 0 the attack
// takes over before a second bang; with offset 10 the release ends first, so the total is 2 and no
// attack follows.
INSTANTIATE_TEST_SUITE_P (Table, Qm7EnvScenarios, ::testing::Values (
    Scenario { "zero attack starts at the peak", "qm7env 0 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (4) }, { { 0, 1.0f } }, 0 },
    Scenario { "release time 0: one sample at the level, then 0 with the bang", "qm7env 0.01 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (6000), send (gate, 0), render (4) },
               { { 0, 0.5f }, { 1, 0.0f }, { 3, 0.0f } }, 1 },
    Scenario { "retrigger after a finished release: the release runs once, then the attack", "qm7env 0.01 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (6000), send (gate, 0), render (10),
                 send (gate, 1), send (sampleOffset, 0), render (4) },
               { { 0, 0.5f }, { 1, 0.0f }, { 2, step441 }, { 3, 2 * step441 } }, 1 },
    Scenario { "offset 10 after a finished zero release: the object is idle when it expires", "qm7env 0.01 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (6000), send (gate, 0), render (10),
                 send (gate, 1), send (sampleOffset, 10), render (400) },
               { { 0, 0.5f }, { 1, 0.0f }, { 11, 0.0f }, { 12, 0.0f }, { 399, 0.0f } }, 2 },
    Scenario { "retrigger without an offset: the release runs again, no attack", "qm7env 0.01 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (6000), send (gate, 0), render (10),
                 send (gate, 1), render (400) },
               { { 0, 0.5f }, { 1, 0.0f }, { 399, 0.0f } }, 2 },
    Scenario { "trigger while sustaining with offset 100: 101 samples hold, then the attack", "qm7env 0.01 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (6000), send (gate, 1), send (sampleOffset, 100), render (200) },
               { { 0, 0.5f }, { 100, 0.5f }, { 101, 0.0f }, { 102, step441 } }, 0 },
    Scenario { "a negative offset starts the attack with the next sample", "qm7env 0.01 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (6000), send (gate, 1), send (sampleOffset, -5), render (4) },
               { { 0, 0.5f }, { 1, 0.0f }, { 2, step441 } }, 0 },
    Scenario { "an offset without a trigger is ignored", "qm7env 0.01 0.1 0.5 0",
               { send (sampleOffset, 0), render (100) }, { { 0, 0.0f }, { 99, 0.0f } }, 0 },
    Scenario { "a trigger value that is not a number releases", "qm7env 0.01 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (6000), send (gate, std::numeric_limits<float>::quiet_NaN()), render (4) },
               { { 0, 0.5f }, { 1, 0.0f } }, 1 },
    Scenario { "a reset before any trigger settles on the sustain argument", "qm7env 0 0 0.5 0",
               { reset(), render (10) }, { { 0, 0.0f }, { 1, 1.0f }, { 2, 0.5f }, { 9, 0.5f } }, 0 },
    Scenario { "a sustain argument above 1 is clamped like the inlet", "qm7env 0 0 3 0",
               { reset(), render (10) }, { { 1, 1.0f }, { 9, 1.0f } }, 0 },
    Scenario { "negative times skip attack and decay and end a release at once", "qm7env -1 -1 0.5 -1",
               { send (gate, 1), send (sampleOffset, 0), render (4), send (gate, 0), render (4) },
               { { 0, 0.5f }, { 1, 0.0f } }, 1 },
    Scenario { "a reset keeps the phases: a finished attack goes on with the decay", "qm7env 0.01 0.1 0.5 0",
               { send (gate, 1), send (sampleOffset, 0), render (6000), reset(), render (4) },
               { { 0, 1.0f }, { 1, 1.0f - 0.5f / 4410.0f } }, 0 }),
    (test::NamedBy<&Scenario::name>()));

//==============================================================================
struct InfiniteCase { float allowInfinite; int endBangs; float levelAfter30s; };

// Runs the same 20 s release with allow infinite on and off. When on, the level stays at sustain
// and no bang comes; when off, it falls to 0 and bangs once.
class Qm7EnvLongRelease : public ::testing::TestWithParam<InfiniteCase> {};

TEST_P (Qm7EnvLongRelease, TwentySecondsEndsOnlyWithoutAllowInfinite)
{
    const auto c = GetParam();
    auto p = test::patchWithObject ("qm7env 0 0 0.5 0");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (allowInfinite, c.allowInfinite);
    p->sendFloat (release, 20.0f);
    start (p);
    // Attack and decay are 0, so 100 samples are plenty to settle on the sustain level before the
    // release.
    test::renderSamples (p, 100);
    p->sendFloat (gate, 0.0f);

    // Rendering 30 s leaves 10 s after the nominal end, enough to show that the level stays at 0
    // and the bang is not repeated.
    const auto x = test::renderSamples (p, 30 * 44100);
    EXPECT_EQ (p->count (endBang), c.endBangs);
    EXPECT_EQ (x.back(), c.levelAfter30s);

    if (c.endBangs == 1)
    {
        // Linear fall over the 20 s (within the single-precision phase's drift).
        EXPECT_NEAR (x[10 * 44100], 0.25f, 1.0e-3f);
        // The margin of 2000 samples, about 45 ms, on either side of the nominal end absorbs the
        // phase drift. The ideal level here is still about 0.0011.
        EXPECT_GT (x[20 * 44100 - 2000], 0.0f);
        EXPECT_EQ (x[20 * 44100 + 2000], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P (Table, Qm7EnvLongRelease, ::testing::Values (
    InfiniteCase { 1.0f, 0, 0.5f },
    InfiniteCase { 0.0f, 1, 0.0f }),
    [] (const auto& row) { return test::caseName ("allow infinite", row.param.allowInfinite); });

TEST (Qm7Env, SustainSetDuringAReleaseMovesItsLevel)
{
    auto p = test::patchWithObject ("qm7env 0 0 0.5 1");
    ASSERT_TRUE (p.ok()) << p.error();
    start (p);
    test::renderSamples (p, 100);
    p->sendFloat (gate, 0.0f);
    const float before = test::renderSamples (p, 441).back();
    // The last of 441 samples has index 440, so the 1 s release has covered 440 of its 44100
    // samples.
    EXPECT_NEAR (before, 0.5f * (1.0f - 440.0f / 44100.0f), 1.0e-5f);

    p->sendFloat (sustain, 0.8f);
    // The release scales the current sustain value instead of a level captured at its start, so
    // the output jumps: the next sample is 0.8 * 0.99 = 0.792, with the release phase carrying on
    // undisturbed.
    EXPECT_NEAR (test::renderSamples (p, 1).back(), 0.8f * (1.0f - 441.0f / 44100.0f), 1.0e-5f);
}

TEST (Qm7Env, RepetitionsFadeWithTheCubeOfTheCountdown)
{
    auto p = test::patchWithObject ("qm7env 0.01 0.01 0.5 0");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (repeat, 1.0f);
    start (p);
    const auto x = test::renderSamples (p, 12000);

    // Every attack + decay lasts 441 + 441 samples plus the one that lands on the
    // working level; the countdown runs for 0.2 s (8820 samples), so repetition k
    // starts with the countdown near 1 - k / 10.
    for (int k = 0; k < 9; ++k)
    {
        SCOPED_TRACE (k);
        // The first peak is at sample 441 and each further one 441 + 441 + 1 = 883 samples later,
        // so k = 1 gives 1324.
        const size_t decayStart = (size_t) (441 + 883 * k);
        const float countdown = 1.0f - (float) k / 10.0f;
        // Rounding shifts the peaks a little more with each repetition, so the maximum is taken
        // over a window of 40 samples. For k = 5 the countdown is 0.5 and the expected peak 0.5 +
        // 0.5 * 0.125 = 0.5625.
        const float peak = *std::max_element (x.begin() + (long) decayStart - 20, x.begin() + (long) decayStart + 20);
        EXPECT_NEAR (peak, 0.5f + 0.5f * countdown * countdown * countdown, 2.0e-3f);

        // Between repetitions the level is back at the working level.
        EXPECT_NEAR (x[decayStart + 441], 0.5f, 2.0e-3f);
    }

    // By now the countdown has run out, so the level must rest on sustain exactly.
    for (size_t i = 10000; i < x.size(); ++i)
        ASSERT_EQ (x[i], 0.5f) << i;
}

TEST (Qm7Env, SmoothingZeroFreezesTheOutput)
{
    auto p = test::patchWithObject ("qm7env 0.01 0.1 0.5 0");
    ASSERT_TRUE (p.ok()) << p.error();
    start (p);
    const float frozen = test::renderSamples (p, 100).back();
    EXPECT_GT (frozen, 0.0f);
    // Smoothing is the weight given to the new envelope value; at 0 the output keeps its previous
    // value while the envelope underneath still advances.
    p->sendFloat (smoothing, 0.0f);

    for (float v : test::renderSamples (p, 6000))
        ASSERT_EQ (v, frozen);

    // A half-way smoother approaches the envelope one pole at a time.
    p->sendFloat (smoothing, 0.5f);
    // During the frozen 6000 samples the envelope reached its sustain of 0.5. The frozen value is
    // about 99 / 441 = 0.2245, so the first smoothed sample is about 0.362.
    EXPECT_FLOAT_EQ (test::renderSamples (p, 1).back(), 0.5f * 0.5f + 0.5f * frozen);
}

//==============================================================================
struct CurveCase { int inlet; float input, clampedTo; };

class Qm7EnvCurves : public ::testing::TestWithParam<CurveCase> {};

TEST_P (Qm7EnvCurves, InputsBeyondTheBoundActAsTheBound)
{
    const auto c = GetParam();
    // Renders a complete envelope for one curve value. Attack and decay take 441 + 2205 samples,
    // within the 4000, and the release takes 2205, within the 2500, so exactly one end bang is
    // due.
    const auto run = [&c] (float curve)
    {
        auto p = test::patchWithObject ("qm7env 0.01 0.05 0.5 0.05");
        // A fatal ASSERT cannot be used here because it returns void, while this lambda returns
        // the samples.
        EXPECT_TRUE (p.ok()) << p.error();
        p->sendFloat (c.inlet, curve);
        start (p);
        auto x = test::renderSamples (p, 4000);
        p->sendFloat (gate, 0.0f);
        const auto tail = test::renderSamples (p, 2500);
        x.insert (x.end(), tail.begin(), tail.end());
        EXPECT_EQ (p->count (endBang), 1);
        return x;
    };

    const auto beyond = run (c.input);
    const auto limit = run (c.clampedTo);

    for (size_t i = 0; i < beyond.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (beyond[i])) << i;
        // Exact equality shows that the input is clamped to the bound and does not just give a
        // similar curve.
        ASSERT_EQ (beyond[i], limit[i]) << i;
    }
}

// The upper bound keeps the bend just under 1: 0.9 * 1.11 = 0.999.
INSTANTIATE_TEST_SUITE_P (Table, Qm7EnvCurves, ::testing::Values (
    CurveCase { attackCurve, 2.0f, 1.11f },     // 0.9 * 2 would divide by zero at the top
    CurveCase { decayCurve, 1.2f, 1.11f },
    CurveCase { decayCurve, -std::numeric_limits<float>::infinity(), -1.0e38f }, // both the most negative float
    CurveCase { releaseCurve, -1.0f, 0.0f }),   // a negative power explodes near the end
    [] (const auto& row) { return test::caseName ("inlet", row.param.inlet, row.param.input); });

TEST (Qm7Env, CurvesBendTheStages)
{
    // Returns sample 220 of a 441-sample attack, the value close to the middle of the stage where
    // the bend shows clearly.
    const auto midAttack = [] (float curve)
    {
        auto p = test::patchWithObject ("qm7env 0.01 0.1 0.5 0");
        EXPECT_TRUE (p.ok()) << p.error();
        p->sendFloat (attackCurve, curve);
        start (p);
        return test::renderSamples (p, 221).back();
    };

    const float straight = midAttack (0.0f);
    EXPECT_NEAR (straight, 220.0f / 441.0f, 1.0e-4f);
    EXPECT_LT (midAttack (1.0f), 0.1f);  // positive: slow start
    EXPECT_GT (midAttack (-1.0f), 0.9f); // negative: fast start

    // k = 10 x for every negative input: -3 bends with k = -30, further than -1 does.
    const double d = 220.0 / 441.0;

    for (float x : { -1.0f, -3.0f, -50.0f })
    {
        SCOPED_TRACE (x);
        const double k = 10.0 * x;
        // For x = -1, k is -10 and the level is 1 - 0.5011 / 5.9887, about 0.916; for x = -3 it is
        // about 0.969.
        EXPECT_NEAR (midAttack (x), 1.0 - (d - 1.0) / (d * k - 1.0), 1.0e-4);
    }

    EXPECT_GT (midAttack (-3.0f), midAttack (-1.0f));
}

TEST (Qm7Env, ExtremeSettingsStayFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Each row is applied to a fresh object. Together they cover stages far shorter than a sample,
    // infinite or huge times, strong scaling both ways, and extreme repeat, smoothing, curve and
    // offset values.
    const std::vector<std::vector<std::pair<int, float>>> settings {
        { { attack, 1.0e-12f }, { decay, 1.0e-12f }, { repeat, 1.0e6f }, { release, 1.0e-12f } },
        { { attack, 1.0e12f }, { decay, inf }, { release, inf }, { scale, 60.0f } },
        { { scale, -60.0f }, { repeat, 11.0f }, { allowInfinite, 1.0f }, { attackCurve, 1.0f }, { decayCurve, -1.0f } },
        { { repeat, 1.0f }, { smoothing, 0.001f }, { releaseCurve, 1.0e6f }, { sampleOffset, 1.0e12f } },
    };

    for (size_t s = 0; s < settings.size(); ++s)
    {
        SCOPED_TRACE (s);
        auto p = test::patchWithObject ("qm7env 0.01 0.01 0.7 0.01");
        ASSERT_TRUE (p.ok()) << p.error();

        for (const auto& [inlet, value] : settings[s])
            p->sendFloat (inlet, value);

        // The object is kept for all 20 cycles, so a value that grows or turns into NaN in one
        // cycle would carry into the later ones. Long releases are also still running when the
        // next trigger arrives.
        for (int cycle = 0; cycle < 20; ++cycle)
        {
            start (p);
            // Follows the offset 0 sent by start() with no render in between; the values run from
            // 0 to 703.
            p->sendFloat (sampleOffset, (float) (cycle * 37));

            for (float v : test::renderSamples (p, 20000))
                ASSERT_TRUE (std::isfinite (v));

            p->sendFloat (gate, 0.0f);

            for (float v : test::renderSamples (p, 5000))
                ASSERT_TRUE (std::isfinite (v));
        }
    }
}

TEST (Qm7Env, RenderDoesNotAllocate)
{
    // Attack and decay last about 44 samples each, so a 512-sample block crosses several stage
    // changes and repetitions. The 1 s release is far longer than the last block, which therefore
    // stays inside it.
    auto p = test::patchWithObject ("qm7env 0.001 0.001 0.5 1");
    ASSERT_TRUE (p.ok()) << p.error();
    p->sendFloat (repeat, 1.0f);
    p->sendFloat (decayCurve, -0.5f);
    start (p);
    p->render (512); // warms up the sink's block at this size
    EXPECT_NO_ALLOCATION (p->render (512));
    // Sent outside the guarded expression, so only rendering is held to the no-allocation rule,
    // not message handling.
    p->sendFloat (gate, 0.0f);
    EXPECT_NO_ALLOCATION (p->render (512));
}
} // namespace

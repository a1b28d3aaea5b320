/*
 * Tests the random generator and the four noise objects built on random draws. The objects are
 * seeded first, then rendered for long stretches, and the samples are judged by mean, deviation,
 * range or spectrum; where two runs should agree, the same seed makes an exact comparison
 * possible. Tolerances on the statistics are wide against the scatter expected at these sample
 * counts, so they depend on the lengths rendered. The probability object is covered by a table of
 * types and thresholds and by comparison with the plain uniform noise.
 */
#include "AllocationGuard.h"
#include "OscillatorMeasure.h"
#include "PatchHarness.h"

#include "objects/signal/Noise.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr uint64_t kSeed = 12345;

/** A noise object restarted at a fixed seed, so every run draws the same values. */
test::Patch seededNoise (const std::string& spec, uint64_t seed = kSeed)
{
    auto p = test::patchWithObject (spec);
    EXPECT_TRUE (p.ok()) << p.error();
    auto* o = p->target();

    // The seed call is made on the concrete class, hence the chain of casts. A spec that matches
    // none is reported as a failure, but the patch is still returned.
    if (auto* white = dynamic_cast<WhiteNoise*> (o))
        white->seed (seed);
    else if (auto* uniform = dynamic_cast<WhiteUniformNoise*> (o))
        uniform->seed (seed);
    else if (auto* pink = dynamic_cast<PinkNoise*> (o))
        pink->seed (seed);
    else if (auto* prob = dynamic_cast<SimpleProbability*> (o))
        prob->seed (seed);
    else
        ADD_FAILURE() << "not a noise object: " << spec;

    return p;
}

// Divides by the count, not the count minus one, which makes no visible difference at these
// lengths. An empty vector would give 0 / 0, so callers need at least one sample.
double deviationOf (const std::vector<float>& x)
{
    const double mean = test::meanOf (x);
    double sum = 0.0;

    for (float v : x)
        sum += ((double) v - mean) * ((double) v - mean);

    return std::sqrt (sum / (double) x.size());
}

TEST (MinimalStandardRandom, FollowsTheMinimalStandardSequence)
{
    // The 10000th output from seed 1 is the generator's published check value.
    MinimalStandardRandom random;
    random.seed (1);
    uint32_t value = 0;

    for (int i = 0; i < 10000; ++i)
        value = random.next();

    EXPECT_EQ (value, 399268537u);

    // The modulus is 2147483647 itself. From state 1 the next output is the multiplier, 48271.
    random.seed (2147483647u); // reduces to 0, which would stick: becomes 1
    EXPECT_EQ (random.next(), 48271u);
}

TEST (WhiteNoise, NormalWithDeviationOfOneTenth)
{
    auto p = seededNoise ("white~");
    const auto x = test::renderSamples (p, 1 << 20);
    // Over 1,048,576 samples the mean scatters by about 0.1 / 1024 = 0.0001, a tenth of the
    // tolerance.
    EXPECT_NEAR (test::meanOf (x), 0.0, 1.0e-3);
    EXPECT_NEAR (deviationOf (x), 0.1, 1.0e-3);

    // Normal, not uniform: about 68.3 % lie within one deviation.
    const auto inside = std::count_if (x.begin(), x.end(), [] (float v) { return std::abs (v) < 0.1f; });
    // Uniform noise of the same deviation would reach out to 0.173 and have about 57.7 % inside,
    // well beyond the tolerance.
    EXPECT_NEAR ((double) inside / (double) x.size(), 0.6827, 0.005);
}

TEST (WhiteNoise, SeedsDecideTheSequence)
{
    auto a = seededNoise ("white~", 1);
    auto b = seededNoise ("white~", 1);
    auto c = seededNoise ("white~", 2);
    const auto x = test::renderSamples (a, 512);
    EXPECT_EQ (x, test::renderSamples (b, 512));
    EXPECT_NE (x, test::renderSamples (c, 512));
}

TEST (WhiteNoise, TextsAreIgnored)
{
    auto a = seededNoise ("white~");
    auto b = seededNoise ("white~");
    // Goes to one of two equally seeded objects, so a text that changed the level, or even used up
    // a single draw, would make the blocks differ.
    b->target()->stringvalue (0, "0.5");
    EXPECT_EQ (test::renderSamples (a, 256), test::renderSamples (b, 256));
}

TEST (WhiteUniformNoise, StaysWithinZeroToOne)
{
    auto p = seededNoise ("uwhite~");
    const auto x = test::renderSamples (p, 1 << 20);
    const auto [lowest, highest] = std::minmax_element (x.begin(), x.end());
    EXPECT_GE (*lowest, 0.0f);
    EXPECT_LE (*highest, 1.0f);
    // About 105 of the 1,048,576 samples should fall this close to either end, so missing the
    // limit by chance is practically impossible.
    EXPECT_LT (*lowest, 1.0e-4f);
    EXPECT_GT (*highest, 1.0f - 1.0e-4f);
    EXPECT_NEAR (test::meanOf (x), 0.5, 1.0e-3);
    EXPECT_NEAR (deviationOf (x), std::sqrt (1.0 / 12.0), 1.0e-3);
}

/** Average power of bins [from, to) over many 4096-sample segments (Goertzel). */
double bandPower (const std::vector<float>& x, int from, int to)
{
    constexpr int size = 4096;
    double total = 0.0;
    int count = 0;

    // Samples after the last whole segment are dropped. Input shorter than one segment leaves the
    // count at 0 and the result NaN.
    for (size_t start = 0; start + size <= x.size(); start += size)
    {
        for (int bin = from; bin < to; ++bin)
        {
            const double w = 2.0 * 3.14159265358979323846 * bin / size;
            const double coefficient = 2.0 * std::cos (w);
            double s1 = 0.0, s2 = 0.0;

            for (int i = 0; i < size; ++i)
            {
                const double s = (double) x[start + (size_t) i] + coefficient * s1 - s2;
                s2 = s1;
                s1 = s;
            }

            // The squared magnitude of the bin, taken from the last two states without working out
            // a phase. It is not scaled by the segment length, so use the results as ratios.
            total += s1 * s1 + s2 * s2 - coefficient * s1 * s2;
            ++count;
        }
    }

    return total / count;
}

TEST (PinkNoise, FallsThreeDecibelsPerOctave)
{
    auto p = seededNoise ("pink~");
    const auto x = test::renderSamples (p, 4096 * 128);

    // Bands two octaves apart (about 350 Hz and 1.4 kHz): 6 dB less power per bin.
    const double drop = 10.0 * std::log10 (bandPower (x, 32, 40) / bandPower (x, 128, 160));
    EXPECT_NEAR (drop, 6.0, 0.6);
}

//==============================================================================
TEST (SimpleProbability, UniformThresholdZeroIsUniformNoise)
{
    auto prob = seededNoise ("prob~");
    auto uniform = seededNoise ("uwhite~");
    // Inlet 1 picks the type and inlet 0 sets the threshold. Exact equality also means that both
    // objects take their draws in the same way from the same seed.
    prob->sendFloat (1, 0.0f);
    prob->sendFloat (0, 0.0f);
    EXPECT_EQ (test::renderSamples (prob, 4096), test::renderSamples (uniform, 4096));
}

struct ProbabilityCase
{
    // 0 is uniform noise, 1 normal noise with a sign.
    float type;
    std::string threshold; // sent as text: a number written as text is that number
    double passing;        // expected share of samples that pass
    float smallest;        // least magnitude a passing sample has
};

class Probability : public ::testing::TestWithParam<ProbabilityCase> {};

TEST_P (Probability, PassesSamplesThatReachTheThreshold)
{
    const auto& c = GetParam();
    auto p = seededNoise ("prob~");
    p->sendFloat (1, c.type);
    p->sendString (0, c.threshold);
    const auto x = test::renderSamples (p, 1 << 18);

    int passed = 0, negative = 0;

    for (float v : x)
    {
        // A blocked sample comes out as exactly 0, which is how passing and blocked ones are told
        // apart.
        if (v == 0.0f)
            continue;

        ++passed;
        negative += v < 0.0f ? 1 : 0;
        ASSERT_GE (std::abs (v), c.smallest);
    }

    EXPECT_NEAR ((double) passed / (double) x.size(), c.passing, 0.005);

    // The row with threshold 1 passes nothing, and the count check avoids dividing 0 by 0 there.
    if (c.type == 1.0f && passed > 0) // the normal mode keeps the sign
    {
        EXPECT_NEAR ((double) negative / passed, 0.5, 0.05);
    }
}

// For the normal type the threshold works on the magnitude: 0.2 is two deviations of 0.1, and
// about 4.55 % of normal samples lie beyond that on both sides together. Type and threshold form
// the case name, so a new row needs a new pair.
INSTANTIATE_TEST_SUITE_P (Table, Probability, ::testing::Values (
    ProbabilityCase { 0.0f, "0.9", 0.1, 0.9f },
    ProbabilityCase { 0.0f, "0.5", 0.5, 0.5f },
    ProbabilityCase { 0.0f, "1.5", 0.0, 1.0f },   // acts as 1
    ProbabilityCase { 0.0f, "-0.3", 1.0, 0.0f },  // acts as 0
    ProbabilityCase { 1.0f, "0.2", 0.0455, 0.2f },
    ProbabilityCase { 1.0f, "1", 0.0, 1.0f }),
    [] (const auto& row) { return test::caseName ("type", row.param.type, "threshold", row.param.threshold); });

TEST (SimpleProbability, NewObjectIsSilentUniformClicks)
{
    // The initial type is uniform and the threshold 1, so nothing passes.
    auto p = seededNoise ("prob~");

    for (float v : test::renderSamples (p, 4096))
        ASSERT_EQ (v, 0.0f);
}

TEST (SimpleProbability, OtherTypesLeaveTheBlockAlone)
{
    auto p = seededNoise ("prob~");
    // Opens the gate so that the first block holds noise; with the initial threshold both blocks
    // would be silent and the comparison would show nothing.
    p->sendFloat (0, 0.0f);
    p->render (256);
    // A copy, since the next render works on the same output block.
    const auto before = p->output (0);

    p->sendFloat (1, 0.5f);
    p->render (256);
    EXPECT_EQ (p->output (0), before);
}

TEST (NoiseObjects, RenderWithoutAllocating)
{
    for (const char* spec : { "white~", "uwhite~", "pink~", "prob~" })
    {
        SCOPED_TRACE (spec);
        auto p = seededNoise (spec);
        p->render (64);
        EXPECT_NO_ALLOCATION (p->render (64));
    }
}
} // namespace

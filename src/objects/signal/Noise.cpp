/*
 * Fills signal blocks with noise from a small integer generator, either uniform or shaped into
 * normal deviates. The render methods copy the generator, and the cached deviate or filter state
 * where there is one, into locals, run the block on them and store them back, so the sequence goes
 * on across block borders. Two sources shape the noise further: one sums a bank of recursive
 * filters, the other zeroes samples that fall short of a threshold.
 */
#include "objects/signal/Noise.h"

#include <chrono>
#include <cmath>

//==============================================================================
MinimalStandardRandom::MinimalStandardRandom() noexcept
{
    state = clockSeed();
}

uint32_t MinimalStandardRandom::clockSeed() noexcept
{
    const auto ticks = (uint64_t) std::chrono::system_clock::now().time_since_epoch().count();
    // Zero would stay zero in next() for good, so it must not become the state. Low bits equal to
    // 2147483647 reduce to 0 and give 1 instead; 4294967295 reduces to 1 by itself.
    const auto reduced = (uint32_t) (ticks & 0xffffffffu) % 2147483647u;
    return reduced == 0 ? 1u : reduced;
}

void MinimalStandardRandom::seed (uint64_t value) noexcept
{
    const auto reduced = (uint32_t) (value % 2147483647u);
    state = reduced == 0 ? 1u : reduced;
}

double NormalDeviate::draw (MinimalStandardRandom& random) noexcept
{
    double value;

    // The cache holds the second deviate unscaled; mean and sigma are applied on the way out, so a
    // change of sigma reaches it too.
    if (hasCached)
    {
        value = cached;
        hasCached = false;
    }
    else
    {
        double a, b, r;

        // Points outside the unit circle, about 21 percent, are drawn again, and r == 0 would mean
        // a log of 0 and a division by it. With a = b = 0.5, r is 0.5, f about 1.665 and both
        // deviates about 0.833, so sigma 0.1 yields 0.083 twice.
        do
        {
            a = 2.0 * random.uniform() - 1.0;
            b = 2.0 * random.uniform() - 1.0;
            r = a * a + b * b;
        } while (r > 1.0 || r == 0.0);

        const double f = std::sqrt (-2.0 * std::log (r) / r);
        cached = b * f;
        hasCached = true;
        value = a * f;
    }

    return mean + sigma * value;
}

//==============================================================================
WhiteNoise::WhiteNoise (int argc, const std::string* argv)
    : SimpleObject ("white~", 0, 1, argc, argv)
{
    setDescription ("white noise generator - unfiltered");
    setCategories ("Signal, Noise");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

void WhiteNoise::seed (uint64_t value) noexcept
{
    random.seed (value);
    // A deviate left from the old sequence would otherwise come out first and shift the new one by
    // a sample.
    normal.hasCached = false;
}

void WhiteNoise::render (int n)
{
    float* out = outlets[0]->buffer;
    auto gen = random;
    auto dist = normal;

    for (int i = 0; i < n; ++i)
        out[i] = (float) dist.draw (gen);

    random = gen;
    normal = dist;
}

//==============================================================================
WhiteUniformNoise::WhiteUniformNoise (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("uwhite~");
    setDescription ("uniform distribution white noise generator - unfiltered");
    setCategories ("Signal, Noise");
    addOutlet ("", CONTYPE_SIGNAL);
}

void WhiteUniformNoise::render (int n)
{
    float* out = outlets[0]->buffer;
    auto gen = random;
    const double lo = lower, span = upper - lower;

    for (int i = 0; i < n; ++i)
        out[i] = (float) (lo + gen.uniform() * span);

    random = gen;
}

//==============================================================================
PinkNoise::PinkNoise (int argc, const std::string* argv)
    : SimpleObject ("pink~", 0, 1, argc, argv)
{
    setDescription ("pink noise generator 3db/oct");
    setCategories ("Signal, Noise");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

void PinkNoise::seed (uint64_t value) noexcept
{
    random.seed (value);
    normal.hasCached = false;
}

void PinkNoise::render (int n)
{
    float* out = outlets[0]->buffer;
    auto gen = random;
    auto dist = normal;
    double w = white;
    double s0 = b0, s1 = b1, s2 = b2, s3 = b3, s4 = b4, s5 = b5, s6 = b6;

    // Paul Kellet's refined pink filter: a sum of one-poles spread over the band.
    for (int i = 0; i < n; ++i)
    {
        w = dist.draw (gen);
        s0 = 0.99886 * s0 + 0.0555179 * w;
        s1 = 0.99332 * s1 + 0.0750759 * w;
        s2 = 0.969 * s2 + 0.153852 * w;
        s3 = 0.8665 * s3 + 0.3104856 * w;
        s4 = 0.55 * s4 + 0.5329522 * w;
        s5 = -0.7616 * s5 - 0.016898 * w;
        out[i] = (float) (s0 + s1 + s2 + s3 + s4 + s5 + s6 + 0.5362 * w);
        // Set after the output, so s6 adds the previous sample's white noise, not the current one.
        s6 = 0.115926 * w;
    }

    random = gen;
    normal = dist;
    white = w;
    b0 = s0; b1 = s1; b2 = s2; b3 = s3; b4 = s4; b5 = s5; b6 = s6;
}

//==============================================================================
SimpleProbability::SimpleProbability (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("prob~");
    setDescription ("generate clicks based on noise probability");
    setCategories ("Signal, Noise");
    addInlet ("probability of output (0-1)", CONTYPE_FLOAT);
    addInlet ("type (0=uniform, 1=normal", CONTYPE_FLOAT);
    addOutlet ("", CONTYPE_SIGNAL);
}

void SimpleProbability::seed (uint64_t value) noexcept
{
    random.seed (value);
    normal.hasCached = false;
}

void SimpleProbability::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    if (inlet == 0)
        threshold = v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
    else if (inlet == 1)
        type = v;
}

void SimpleProbability::render (int n)
{
    const float mode = type;
    const float limit = threshold;

    // Any type other than exactly 0 or 1 leaves the previous block in place.
    if (mode != 0.0f && mode != 1.0f)
        return;

    float* out = outlets[0]->buffer;
    auto gen = random;

    if (mode == 0.0f)
    {
        const double lo = lower, span = upper - lower;

        for (int i = 0; i < n; ++i)
        {
            const auto v = (float) (lo + gen.uniform() * span);
            // The threshold is a floor for the value, not a share of the samples: 0.9 lets about
            // one in ten through, with values from 0.9 up.
            out[i] = v >= limit ? v : 0.0f;
        }
    }
    else
    {
        auto dist = normal;

        for (int i = 0; i < n; ++i)
        {
            const auto v = (float) dist.draw (gen);
            // Normal samples are compared by size, whatever their sign. With limit 0.2, -0.25
            // passes since it is not above -0.2, while -0.1 becomes 0.
            const bool below = v >= 0.0f ? limit > v : v > -limit;
            out[i] = below ? 0.0f : v;
        }

        normal = dist;
    }

    random = gen;
}

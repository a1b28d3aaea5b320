#pragma once

#include "PatchHarness.h"

#include <algorithm>
#include <random>
#include <vector>

/*  Signal helpers shared by the object tests: rendering long stretches,
    seeded noise and a plain pitch measurement. */

namespace test
{

/** Renders `total` samples of a signal outlet in blocks of at most 4096. */
inline std::vector<float> renderSamples (Patch& p, int total, int outlet = 0)
{
    std::vector<float> all;
    all.reserve ((size_t) total);

    while ((int) all.size() < total)
    {
        const int n = std::min (4096, total - (int) all.size());
        p.render (n);
        const auto& block = p.output (outlet);
        all.insert (all.end(), block.begin(), block.begin() + n);
    }

    return all;
}

/** n samples of uniform noise in [-1, 1), the same for the same seed. */
inline std::vector<float> uniformNoise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

/** Upward zero crossings per second, interpolated between samples; 0 when
    fewer than two cross. */
inline double crossingFrequency (const std::vector<float>& x, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + (double) -x[i - 1] / (double) (x[i] - x[i - 1]);

            if (first < 0.0)
                first = t;

            last = t;
            ++crossings;
        }
    }

    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

} // namespace test

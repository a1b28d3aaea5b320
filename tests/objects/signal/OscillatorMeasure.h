#pragma once

#include "../SignalTestHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace test
{

inline double meanOf (const std::vector<float>& x)
{
    double sum = 0.0;

    for (float v : x)
        sum += v;

    return x.empty() ? 0.0 : sum / (double) x.size();
}

/** Frequency from upward zero crossings of the signal minus its mean, with
    hysteresis so the ripple at an edge is not counted as a crossing. The crossing
    times are interpolated between samples. Returns 0 when fewer than two cross. */
inline double zeroCrossingFrequency (const std::vector<float>& x, double sampleRate)
{
    const double mean = meanOf (x);
    double peak = 0.0;

    for (float v : x)
        peak = std::max (peak, std::abs ((double) v - mean));

    const double arm = -0.25 * peak;
    bool armed = false;
    int crossings = 0;
    double first = 0.0, last = 0.0;

    for (size_t i = 1; i < x.size(); ++i)
    {
        const double a = (double) x[i - 1] - mean, b = (double) x[i] - mean;

        if (b < arm)
            armed = true;

        if (armed && a < 0.0 && b >= 0.0)
        {
            const double t = (double) (i - 1) + (-a / (b - a));
            (crossings == 0 ? first : last) = t;
            ++crossings;
            armed = false;
        }
    }

    if (crossings < 2)
        return 0.0;

    return (double) (crossings - 1) / (last - first) * sampleRate;
}

} // namespace test

#pragma once

#include "PatchHarness.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <vector>

namespace test::filters
{

/** Block length the measurements render: every test signal repeats exactly
    once per block, so the source's restart at each block stays continuous. */
constexpr int kBlock = 4096;

/** A fixed white noise block in [-1, 1). */
inline std::vector<float> noise()
{
    std::vector<float> v ((size_t) kBlock);
    uint32_t s = 12345u;

    for (auto& x : v)
    {
        s = s * 1664525u + 1013904223u;
        x = (float) (s >> 8) / 8388608.0f - 1.0f;
    }

    return v;
}

/** A cosine of `cycles` whole periods per block: cycles / kBlock of the sample rate. */
inline std::vector<float> cosine (int cycles)
{
    std::vector<float> v ((size_t) kBlock);

    for (int i = 0; i < kBlock; ++i)
        v[(size_t) i] = (float) std::cos (6.283185307179586 * cycles * i / kBlock);

    return v;
}

/** A unit impulse at the start of a block of zeros. */
inline std::vector<float> impulse()
{
    std::vector<float> v ((size_t) kBlock, 0.0f);
    v[0] = 1.0f;
    return v;
}

inline double rms (const std::vector<float>& v)
{
    double sum = 0.0;

    for (float x : v)
        sum += (double) x * x;

    return v.empty() ? 0.0 : std::sqrt (sum / (double) v.size());
}

/** Steady-state gain of outlet k at `cycles` per block: the filter runs on the
    cosine for `settle` blocks, then output RMS over input RMS of the last one. */
inline double gainAt (Patch& p, int cycles, int settle = 8, int outlet = 0)
{
    const auto in = cosine (cycles);
    p.setSignal (0, in);

    for (int b = 0; b < settle; ++b)
        p.render (kBlock);

    return rms (p.output (outlet)) / rms (in);
}

/** Largest magnitude in the block, or infinity when any sample is not finite. */
inline double peak (const std::vector<float>& v)
{
    double m = 0.0;

    for (float x : v)
    {
        if (! std::isfinite (x))
            return INFINITY;

        m = std::max (m, (double) std::fabs (x));
    }

    return m;
}

/** One number sent to an inlet. */
struct Setting
{
    int inlet;
    float value;
};

/** Largest output magnitude (infinity when not finite) over `blocks` blocks of
    noise, after sending the settings; outlet k. */
inline double peakOnNoise (Patch& p, const std::vector<Setting>& settings, int blocks = 12, int outlet = 0, float level = 1.0f)
{
    auto in = noise();

    for (auto& x : in)
        x *= level;

    p.setSignal (0, in);

    for (const auto& s : settings)
        p.sendFloat (s.inlet, s.value);

    double m = 0.0;

    for (int b = 0; b < blocks; ++b)
    {
        p.render (kBlock);
        m = std::max (m, peak (p.output (outlet)));
    }

    return m;
}

} // namespace test::filters

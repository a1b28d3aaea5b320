// The voice lanes' exp2, at every level that has one (plain, and AVX-512 where the
// processor has it): every value rounds to the float the library's exp2 rounds to,
// over the vibrato's whole range and past it.
#include "engine/VectorPaths.h"
#include "objects/voice/qm7voiceLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using Exp2 = void (*) (const double*, float*) noexcept;

uint32_t bitsOf (float x)
{
    uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

/** Counts the inputs whose result differs from (float) std::exp2 in any bit. */
size_t mismatches (Exp2 exp2Lanes, const std::vector<double>& inputs, double& firstBad)
{
    size_t bad = 0;

    for (size_t i = 0; i + qm7lanes::lanes <= inputs.size(); i += qm7lanes::lanes)
    {
        float out[qm7lanes::lanes];
        exp2Lanes (inputs.data() + i, out);

        for (int k = 0; k < qm7lanes::lanes; ++k)
            if (bitsOf (out[k]) != bitsOf ((float) std::exp2 (inputs[i + (size_t) k])))
                if (bad++ == 0)
                    firstBad = inputs[i + (size_t) k];
    }

    return bad;
}
} // namespace

TEST (Qm7VoiceLanes, Exp2RoundsAsTheLibrarysExp2)
{
    using lumetra::vectorPaths::Level;
    struct Case
    {
        const char* what;
        std::vector<double> inputs;
    };

    // The vibrato's octaves are a float product (amount times LFO), widened.
    std::vector<double> dense, wide, special;

    // every 1024th float of [-1, 1] by its bits, both signs: about two million
    for (uint32_t bits = 0; bits <= 0x3f800000u; bits += 1024u)
    {
        float x;
        std::memcpy (&x, &bits, sizeof x);
        dense.push_back (x);
        dense.push_back (-x);
    }

    std::mt19937 random (83);
    std::uniform_real_distribution<float> anywhere (-120.0f, 120.0f);

    for (int k = 0; k < 1 << 20; ++k)
        wide.push_back (anywhere (random));

    for (double x : { 0.0, -0.0, 1.0e-30, -1.0e-30, 1.0, -1.0, 0.5, -0.5, 99.99, -99.99, 100.0, -100.0, 127.5, 128.0,
                      -149.0, -1.0e6, 1.0e6, (double) std::numeric_limits<float>::infinity(),
                      -(double) std::numeric_limits<float>::infinity(), (double) std::numeric_limits<float>::quiet_NaN() })
        special.push_back (x);

    while (special.size() % qm7lanes::lanes != 0)
        special.push_back (0.25);

    const Case cases[] = { { "every 1024th float of [-1, 1]", dense }, { "floats of [-120, 120]", wide },
                           { "zeros, integers, the polynomial's bounds, infinities, NaN", special } };

    const struct
    {
        Level level;
        Exp2 exp2;
    } levels[] = {
        { Level::plain, qm7lanes::exp2ToFloatPlain },
#if LUMETRA_WIDE_PATHS // the lanes are built with the wide loops only
        { Level::avx512, qm7lanes::exp2ToFloatAvx512 },
#endif
    };

    for (const auto& l : levels)
    for (const auto& c : cases)
    {
        if ((int) l.level > (int) lumetra::vectorPaths::detected())
            continue;

        double firstBad = 0.0;
        EXPECT_EQ (mismatches (l.exp2, c.inputs, firstBad), 0u)
            << c.what << ", " << lumetra::vectorPaths::name (l.level) << ", the first at " << firstBad;
    }
}

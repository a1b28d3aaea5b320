#pragma once

#include "engine/SimpleObject.h"

#include <cstdint>
#include <string>

//==============================================================================
/** The minimal-standard generator (x := 48271 x mod 2^31 - 1) that every random
    signal source keeps for itself, with the two ways the sources shape its output.
    Not thread-safe: only the owner's render draws from it. */
class MinimalStandardRandom final
{
public:
    /** Seeds from the wall clock, as every new object does. */
    MinimalStandardRandom() noexcept;

    /** Restarts the sequence; a seed that reduces to 0 becomes 1. Tests use it to
        get a fixed sequence. */
    void seed (uint64_t value) noexcept;

    /** The clock's tick count reduced to a valid seed (1 .. 2^31 - 2). */
    static uint32_t clockSeed() noexcept;

    /** The next state (1 .. 2^31 - 2). */
    uint32_t next() noexcept
    {
        state = (uint32_t) (((uint64_t) state * 48271u) % 2147483647u);
        return state;
    }

    /** A uniform value in [0, 1) made from two successive outputs, the first as the
        low digit and the second as the high digit in base 2^31 - 2. */
    double uniform() noexcept
    {
        constexpr double range = 2147483646.0;
        const double low = (double) next() - 1.0;
        const double high = (double) next() - 1.0;
        return (low + high * range) / (range * range);
    }

private:
    uint32_t state = 1;
};

//==============================================================================
/** Normal deviates by the polar method; every second one comes from the cache. */
struct NormalDeviate
{
    double mean = 0.0;
    double sigma = 0.1;
    double cached = 0.0;
    bool hasCached = false;

    double draw (MinimalStandardRandom& random) noexcept;
};

//==============================================================================
/** "white~": normal white noise, mean 0, standard deviation 0.1. */
class WhiteNoise final : public SimpleObject
{
public:
    WhiteNoise (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}

    /** Restarts the generator at a fixed seed (tests). Message thread, between blocks. */
    void seed (uint64_t value) noexcept;

private:
    MinimalStandardRandom random;
    NormalDeviate normal;
};

//==============================================================================
/** "uwhite~": uniform white noise in 0..1. */
class WhiteUniformNoise final : public SimpleObject
{
public:
    WhiteUniformNoise (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int, const float*) override {}

    void seed (uint64_t value) noexcept { random.seed (value); }

private:
    MinimalStandardRandom random;
    double lower = 0.0, upper = 1.0;
};

//==============================================================================
/** "pink~": the normal white noise of "white~" through a fixed 3 dB/octave filter. */
class PinkNoise final : public SimpleObject
{
public:
    PinkNoise (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int, const float*) override {}

    void seed (uint64_t value) noexcept;

private:
    MinimalStandardRandom random;
    NormalDeviate normal;
    double white = 0.0;
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, b4 = 0.0, b5 = 0.0, b6 = 0.0;
};

//==============================================================================
/** "prob~": passes a uniform (type 0) or normal (type 1) noise sample only where
    it reaches the threshold, otherwise 0. */
class SimpleProbability final : public SimpleObject
{
public:
    SimpleProbability (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int inlet, const float* value) override;

    void seed (uint64_t value) noexcept;

private:
    MinimalStandardRandom random;
    double lower = 0.0, upper = 1.0;
    NormalDeviate normal;
    float threshold = 1.0f;
    float type = 0.0f;
};

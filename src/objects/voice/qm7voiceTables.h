#pragma once

#include <cstdint>

/** The waveform tables of "qm7voice~": 2048 floats each, identical for every
    voice, so they are built once per process and shared read-only. */
struct Qm7VoiceTables final
{
    static constexpr int size = 2048;

    /** Sine quantised to 1/256 with a period of 2047 entries (the last entry is 0
        like the first): the operators' waveform and LFO wave 0. */
    float sine[size];
    /** The same entries halved, as doubles, for the operators: their feedback runs
        through the read every sample, and a load needs no conversion after it;
        halved, an entry is the share it adds to its operator's memory. */
    double sineHalf[size];
    float triangle[size];
    float rampUp[size];
    float rampDown[size];
    float square[size];

    /** The process-wide tables, built by the first call (a voice constructor). */
    static const Qm7VoiceTables& get();

private:
    Qm7VoiceTables();
};

/** Park-Miller minimal standard generator (multiplier 48271, modulus 2^31 - 1). */
class Qm7VoiceRandom final
{
public:
    /** Seeds from the low 32 bits of the wall clock's tick count. */
    Qm7VoiceRandom() noexcept;

    void seed (uint32_t value) noexcept;

    int32_t next() noexcept
    {
        state = multiply (state, 48271u);
        return state;
    }

    /** A uniform value in [0, 1) from two draws, as the standard library's
        canonical generator makes it from this engine. mayHaveSkipped false: the
        caller has run catchUpSkipped() since the last skipUniform(). */
    template <bool mayHaveSkipped = true>
    double uniform() noexcept
    {
        if (mayHaveSkipped && skipped != 0)
            catchUp();

        // The two draws both come from the state before them (the second through
        // 48271^2 mod (2^31 - 1)), so the state advances by one step per value.
        const int32_t first = multiply (state, 48271u);
        state = multiply (state, squaredMultiplier);

        constexpr double range = 2147483646.0;
        const double low = (double) (first - 1);
        const double high = (double) (state - 1);
        const double u = (high * range + low) / (range * range);
        return u < 1.0 ? u : 0.99999999999999989; // largest double below 1
    }

    /** Stands for a uniform() whose value is not needed: the draws are made up
        at the next uniform(), so the sequence stays the same as if it had drawn. */
    void skipUniform() noexcept { skipped += 2; }

    /** Stands for count such skipUniform() calls. */
    void skipUniforms (uint64_t count) noexcept { skipped += 2 * count; }

    /** The state after every skipped draw, for a loop that draws on its own (the
        voice lanes); give it back with resumeAt. */
    int32_t caughtUpState() noexcept
    {
        catchUpSkipped();
        return state;
    }

    /** Continues from a state caughtUpState gave and its owner advanced since. */
    void resumeAt (int32_t value) noexcept
    {
        state = value;
        skipped = 0;
    }

    /** The multiplier that advances the state by one uniform() (two draws). */
    static constexpr uint32_t squaredMultiplier = (uint32_t) (48271ull * 48271ull % 2147483647ull);

    /** Makes up the skipped draws now rather than at the next uniform(). */
    void catchUpSkipped() noexcept
    {
        if (skipped != 0)
            catchUp();
    }

private:
    /** x * a mod (2^31 - 1), folding the high bits back in: the same numbers as
        Schrage's decomposition with fewer steps. */
    static int32_t multiply (int32_t x, uint32_t a) noexcept
    {
        constexpr uint64_t m = 2147483647u;
        const uint64_t product = (uint64_t) (uint32_t) x * a;
        uint64_t r = (product & m) + (product >> 31);
        r = r >= m ? r - m : r;
        return (int32_t) r;
    }

    /** Advances over the skipped draws at once: x * 48271^k mod (2^31 - 1). */
    void catchUp() noexcept;

    int32_t state = 1;
    uint64_t skipped = 0;
};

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
    /** The same entries as doubles, for the operators: their feedback runs
        through the read every sample, and a load needs no conversion after it. */
    double sineWide[size];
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
        // x * 48271 mod (2^31 - 1), folding the high bits back in: the same
        // numbers as Schrage's decomposition with fewer steps
        constexpr uint64_t m = 2147483647u;
        const uint64_t product = (uint64_t) state * 48271u;
        uint64_t x = (product & m) + (product >> 31);
        x = x >= m ? x - m : x;
        state = (int32_t) x;
        return state;
    }

    /** A uniform value in [0, 1) from two draws, as the standard library's
        canonical generator makes it from this engine. */
    double uniform() noexcept
    {
        if (skipped != 0)
            catchUp();

        constexpr double range = 2147483646.0;
        const double low = (double) (next() - 1);
        const double high = (double) (next() - 1);
        const double u = (high * range + low) / (range * range);
        return u < 1.0 ? u : 0.99999999999999989; // largest double below 1
    }

    /** Stands for a uniform() whose value is not needed: the draws are made up
        at the next uniform(), so the sequence stays the same as if it had drawn. */
    void skipUniform() noexcept { skipped += 2; }

private:
    /** Advances over the skipped draws at once: x * 48271^k mod (2^31 - 1). */
    void catchUp() noexcept;

    int32_t state = 1;
    uint64_t skipped = 0;
};

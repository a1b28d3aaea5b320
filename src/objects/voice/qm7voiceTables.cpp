/*
 * Fills the waveform tables once, through the function-local static in get(), and handles the
 * random generator's seeding and jumps. Skipped draws are only counted until catchUp() folds them
 * into the state as one modular power, so a long skip costs few steps.
 */
#include "objects/voice/qm7voiceTables.h"

#include "engine/NumericHelpers.h"

#include <chrono>
#include <cmath>

namespace
{
double quantiseToSteps (double x)
{
    return std::trunc (256.0 * x) / 256.0;
}
} // namespace

Qm7VoiceTables::Qm7VoiceTables()
{
    for (int j = 0; j < size; ++j)
    {
        // A period of 2047 entries keeps the last entry at 0, like the first.
        sine[j] = (float) quantiseToSteps (std::sin (numeric::twoPi * j / 2047.0));
        sineHalf[j] = (double) sine[j] * 0.5;

        float t;

        // Rises to 1 at entry 512, falls through 0 at 1024 to -1 at 1536, then climbs back; entry
        // 2047 gives -1/512, which truncates to zero.
        if (j < 512)
            t = (float) j / 512.0f;
        else if (j <= 1536)
            t = (float) (1024 - j) / 512.0f;
        else
            t = (float) (j - 2048) / 512.0f;

        triangle[j] = std::trunc (256.0f * t) / 256.0f;
        rampUp[j] = (float) (std::trunc (256.0 * j / 2047.0) / 256.0);
        rampDown[j] = 1.0f - rampUp[j];
        square[j] = j <= 1023 ? 0.0f : 1.0f;
    }
}

const Qm7VoiceTables& Qm7VoiceTables::get()
{
    static const Qm7VoiceTables tables;
    return tables;
}

//==============================================================================
Qm7VoiceRandom::Qm7VoiceRandom() noexcept
{
    const auto ticks = (uint64_t) std::chrono::system_clock::now().time_since_epoch().count();
    seed ((uint32_t) (ticks & 0xffffffffu));
}

void Qm7VoiceRandom::seed (uint32_t value) noexcept
{
    const auto reduced = (int32_t) (value % 2147483647u);
    // Zero would stay zero under multiplication, so a value of 2147483647, which reduces to 0,
    // seeds 1.
    state = reduced == 0 ? 1 : reduced;
    skipped = 0;
}

void Qm7VoiceRandom::catchUp() noexcept
{
    constexpr uint64_t m = 2147483647u;
    uint64_t factor = 1, base = 48271u;

    // Square and multiply: k = 6 takes base^2 and base^4. Both factors stay below 2^31, so no
    // product overflows 64 bits.
    for (auto k = skipped; k != 0; k >>= 1)
    {
        if ((k & 1u) != 0)
            factor = factor * base % m;

        base = base * base % m;
    }

    state = (int32_t) ((uint64_t) state * factor % m);
    skipped = 0;
}

#pragma once

/*  Wave tables read by several objects. Each is built once per process by the
    first call, which an object makes from its constructor (never from render),
    and is then shared read-only by every instance of every object that reads it. */

#include <cstdint>
#include <cstring>

namespace shared_tables
{
/** Entries of sine() and triangle(). */
constexpr int size = 65536;

/** One sine cycle: entry i is sin (2 pi i / 65536), computed in double and
    rounded to float. */
const float* sine();

/** Entries of sineQuarter(): the first quarter of sine() and one more. */
constexpr int quarterSize = size / 4 + 2;

/** sine()'s first quarter, entries 0 to 16384, then at 16385 the negated value of
    sine()[32768]: sin (pi) rounds to a tiny positive number, not the -0 the mirror
    gives. A quarter of the memory, so a read stays in cache where the full table
    would not; sineAt reads any entry of sine() from it, bit for bit. */
const float* sineQuarter();

/** Entry 0..65535 of sine(), read from sineQuarter(): the second quarter mirrors
    the first, the second half is the first negated. */
inline float sineAt (const float* quarter, uint32_t entry) noexcept
{
    const uint32_t half = entry & 0x7fffu;
    const uint32_t folded = half <= 16384u ? half : 32768u - half;
    const uint32_t index = entry == 32768u ? (uint32_t) quarterSize - 1u : folded;
    uint32_t bits;
    std::memcpy (&bits, quarter + index, sizeof (bits));
    bits ^= (entry & 0x8000u) << 16;
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

/** A triangle: 0 up to 1 at a quarter, down to -1 at three quarters, back
    towards 0. */
const float* triangle();

/** The FM operators' eight sine tables, 65536 down to 512 entries. */
constexpr int numFmTables = 8;

/** Entries of FM table k (65536 >> k). */
constexpr int fmTableSize (int k) noexcept { return 65536 >> k; }

/** Sets steps[k] to FM table k's phase step per hertz at sampleRate: its size
    over the rate, divided in float. Any thread; writes only steps. */
inline void setFmStepsPerHertz (double (&steps)[numFmTables], float sampleRate) noexcept
{
    for (int k = 0; k < numFmTables; ++k)
        steps[k] = (double) ((float) fmTableSize (k) / sampleRate);
}

/** The eight FM tables, table k holding fmTableSize (k) entries. Entry i is
    sin (2 pi i / (N - 1)), so the last entry closes the period and both ends
    are 0. */
const float* const* fmSine();
} // namespace shared_tables

#pragma once

#include "engine/NumericHelpers.h"
#include "objects/voice/qm7voiceTables.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/** How the voice's operators read its tables: wrapping a position into the table
    exactly as repeated subtraction would, and the entry at a wrapped position.
    Audio thread only. */
#if defined(__GNUC__)
 #define QM7_ALWAYS_INLINE inline __attribute__ ((always_inline))
 #define QM7_LIKELY(x) __builtin_expect (! ! (x), 1)
#else
 #define QM7_ALWAYS_INLINE inline
 #define QM7_LIKELY(x) (x)
#endif

namespace qm7
{
/** Entries of every waveform table, as a position and as an index mask. */
constexpr double tableLength = Qm7VoiceTables::size;
constexpr int tableMask = Qm7VoiceTables::size - 1;

/** Clamps with a non-finite-safe fallback: NaN takes the lower bound. */
inline float clampRange (float x, float low, float high) noexcept
{
    return x > high ? high : (x >= low ? x : low);
}

/** Quantises an operator value to steps of 1/256 (table values pass unchanged). */
inline double quantise (double x) noexcept
{
    constexpr double steps = 256.0;
    const double scaled = steps * x;
    // a cast truncates toward zero like trunc, without a library call
    return std::fabs (scaled) < 9.0e18 ? (double) (int64_t) scaled / steps : x;
}

#if defined(__GNUC__)
 #define QM7_COLD __attribute__ ((noinline, cold))
#else
 #define QM7_COLD
#endif

/** Far away or not finite: an exact remainder, so the same as the repeated steps.
    Out of line, so the operators' loop stays short. */
QM7_COLD inline double wrapFarTablePosition (double b) noexcept
{
    return numeric::wrapInto (b, tableLength);
}

/** Wraps a read position or phase into [0, 2048] exactly as repeated subtraction
    or addition of 2048 would (2048 itself can only come from a tiny negative
    value and reads as entry 0); NaN and infinity give 0. */
QM7_ALWAYS_INLINE double wrapTablePosition (double b) noexcept
{
    constexpr double period = tableLength;

    if (b >= 0.0 && b < period)
        return b;

    if (b >= period)
    {
        if (b < 2.0 * period)
            return b - period;
    }
    else if (b >= -period)
    {
        return b + period;
    }

    return wrapFarTablePosition (b);
}

/** The table entry at a wrapped position; a position that rounded up to 2048 reads entry 0. */
template <typename Entry>
inline Entry readTable (const Entry* table, double wrapped) noexcept
{
    return table[(int) wrapped & tableMask];
}

/** The entry readTable (table, wrapTablePosition (b)) reads, without the range tests
    above 2048, which mispredict when a large index swings the read position over
    several periods, and with a short chain from b to the entry (the operators'
    feedback runs through it every sample). Every wrap but one reduces exactly, so
    its entry is floor (b) modulo the table; from -2048 to 0 the wrap adds 2048 and
    rounds, which can land on the next entry (2048 itself reads entry 0), so that
    sum is taken there. Huge or non-finite positions take wrapTablePosition. */
template <typename Entry, bool mayBeFar = true>
QM7_ALWAYS_INLINE Entry readTableExact (const Entry* table, double b) noexcept
{
    // Without mayBeFar the caller has made sure that |b| < 9e18.
    if (mayBeFar && ! (std::fabs (b) < 9.0e18))
        return readTable (table, wrapTablePosition (b));

    int64_t entry;

    if (b >= 0.0)
    {
        entry = (int64_t) b;
    }
    else if (b >= -tableLength)
    {
        entry = (int64_t) (b + tableLength);
    }
    else
    {
        const int64_t truncated = (int64_t) b;
        entry = truncated - (int64_t) (b < (double) truncated);
    }

    return table[entry & tableMask];
}

/** readTableExact<Entry, false> (table, b) for |b| < 2^30, without a test on the
    sign of b, which mispredicts whenever the read position swings across 0 (every
    few samples under a large index). c = b + 1.5 * 2^31 lies in [2^31, 2^32),
    where a double's bits above its lowest 21 hold floor (c); floor (c) = floor (b)
    + 1.5 * 2^31, a multiple of 2048 apart from floor (b): so bits 21 to 31, the
    top of the low word, are floor (b) modulo the table, the entry readTableExact
    picks, unless a rounding up crossed an integer. Rounding to nearest never
    crosses one downward, and a crossing upward lands on that integer: so while c
    has a fraction, no rounding crossed one, neither in b + 1.5 * 2^31 nor in the
    b + 2048 that readTableExact sums for a b from -2048 to 0 (at the finer step
    of b + 2048 it would have landed on an integer, so at c's coarser step too).
    A c without a fraction takes readTableExact: rare, so predicted. The chain
    from b to the entry is an add, a move and a shift (the entry's bits end the
    low word, so no mask), no longer than the truncation it replaces. */
template <typename Entry>
QM7_ALWAYS_INLINE Entry readNearTableAt (const Entry* table, double b) noexcept
{
    constexpr double magic = 1.5 * 2147483648.0; // 1.5 * 2^31
    constexpr int fractionBits = 52 - 31;
    static_assert (32 - fractionBits == 11 && tableMask == 2047, "the entry fills the low word's top bits");

    const double c = b + magic;
    uint64_t bits64;
    std::memcpy (&bits64, &c, sizeof (bits64));
    const auto bits = (uint32_t) bits64;

    if (QM7_LIKELY ((bits & ((uint32_t { 1 } << fractionBits) - 1)) != 0))
        return table[bits >> fractionBits];

    return readTableExact<Entry, false> (table, b);
}

/** readTableExact; with nearOnly, the caller has made sure that |b| < 2^30. */
template <typename Entry, bool nearOnly = false>
QM7_ALWAYS_INLINE Entry readTableAt (const Entry* table, double b) noexcept
{
    if (nearOnly)
        return readNearTableAt (table, b);

    return readTableExact (table, b);
}
} // namespace qm7

#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <langinfo.h>

/*  Small numeric helpers for the engine and every object: π, a clamp that
    stays defined for NaN, float-to-integer truncation without the undefined
    behaviour of a plain cast, phase wraps and a fast reading of decimal text.
    Header only, allocation free and safe on any thread. Each keeps exactly the results its callers always had,
    down to the bit. */

namespace numeric
{
constexpr double pi = 3.141592653589793238462643383279;
constexpr double twoPi = 2.0 * pi;

//==============================================================================
/** v limited to [lo, hi]. NaN gives lo, so nothing downstream is computed from
    one; with crossed bounds anything at or below lo gives lo. */
template <typename T>
constexpr T clampToRange (T v, T lo, T hi) noexcept
{
    return v > lo ? (v < hi ? v : hi) : lo;
}

/** The float's bits: 0 only for a positive zero, which tells it from -0 as == cannot. */
inline uint32_t floatBits (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

/** True when every one of the n values at index (last - j) & mask, j = 0 .. n - 1,
    is a positive zero (floor 0) or at most floor in size (floor above 0). */
inline bool quietRun (const float* values, int64_t last, int64_t mask, int n, float floor) noexcept
{
    if (floor > 0.0f)
    {
        float loudest = 0.0f;

        for (int j = 0; j < n; ++j)
            loudest = std::fmax (loudest, std::fabs (values[(last - j) & mask]));

        return loudest <= floor;
    }

    uint32_t bits = 0;

    for (int j = 0; j < n; ++j)
        bits |= floatBits (values[(last - j) & mask]);

    return bits == 0;
}

/** quietRun for one value. */
inline bool quietValue (float x, float floor) noexcept
{
    return floor > 0.0f ? std::fabs (x) <= floor : floatBits (x) == 0;
}

//==============================================================================
/*  Float-to-integer conversions. Each rounds toward zero; they differ only in
    what a number outside the range (or not a number) becomes, and each object
    keeps the answer it always gave. */

/** x truncated toward zero within [lo, hi], which must be whole numbers the
    integer type holds; NaN gives ifNaN. */
template <typename Int, typename Float>
constexpr Int truncateClamped (Float x, Float lo, Float hi, Int ifNaN) noexcept
{
    if (x != x)
        return ifNaN;

    if (x >= hi)
        return (Int) hi;

    if (x <= lo)
        return (Int) lo;

    return (Int) x;
}

/** NaN and numbers outside the int32 range give INT32_MIN. Every float-to-integer
    conversion of the message objects goes through here. */
constexpr int32_t truncateToInt32 (float x) noexcept
{
    // Both bounds are exact floats; NaN fails the comparison.
    if (x >= -2147483648.0f && x < 2147483648.0f)
        return (int32_t) x;

    return INT32_MIN;
}

/** Saturates at INT32_MIN and INT32_MAX; NaN gives ifNaN. */
constexpr int32_t truncateSaturating (double x, int32_t ifNaN = 0) noexcept
{
    return truncateClamped<int32_t> (x, -2147483648.0, 2147483647.0, ifNaN);
}

/** Saturates at +-2147483520, the largest float below 2^31; NaN gives 0. */
constexpr int32_t truncateWithinFloatRange (float x) noexcept
{
    return truncateClamped<int32_t> (x, -2147483520.0f, 2147483520.0f, 0);
}

//==============================================================================
/** std::floor, to the bit (the sign of zero included), without its library call on
    baseline x86-64: below the magnitude where every value is an integer, truncate
    and step down for a negative fraction. Larger, infinite and NaN values go to
    std::floor, which returns them unchanged. */
template <typename T>
inline T floorExact (T x) noexcept
{
    constexpr T allIntegers = (T) (int64_t (1) << (std::numeric_limits<T>::digits - 1));

    if (! (std::fabs (x) < allIntegers) || x == T (0))
        return std::floor (x);

    const T t = (T) (int64_t) x;
    return t - (T) (t > x);
}

/** The non-negative remainder of x by size, in [0, size), for a size that is a
    power of two: then every step below is exact, so a huge position reduces
    correctly in one go. A position that is not finite gives 0 rather than a
    read outside the table. Inline and free of calls, for sample loops. */
template <typename T>
inline T wrapInto (T x, T size) noexcept
{
    if (x >= T (0) && x < size)
        return x;

    // NaN and infinities come out as NaN and fail the range test.
    const T r = x - floorExact (x * (T (1) / size)) * size;
    return (r >= T (0) && r < size) ? r : T (0);
}

/** A phase in cycles wrapped into [0, 1) from either side, so negative, huge or
    non-finite steps never leave it outside the cycle (or loop forever); one that
    is not finite restarts at 0. */
template <typename T>
inline T wrapCycle (T p) noexcept
{
    if (p >= T (0) && p < T (1))
        return p;

    const T r = p - floorExact (p);
    return (r >= T (0) && r < T (1)) ? r : T (0);
}

//==============================================================================
/** What std::atof (text) returns, to the bit, without strtod's general machinery
    for the plain decimals patch text is made of ("12", "-0.25", ".5").

    A decimal of at most 19 significant digits whose digits, read as one integer m,
    stay within 2^53, with at most 22 of them after the point, is m / 10^k for two
    exactly representable doubles; one IEEE division rounds that correctly, as
    strtod does. Everything else (exponents, hexadecimal, inf and nan, leading
    blanks or '+', longer numbers, a locale whose decimal point is not '.') goes to
    strtod itself. Allocates nothing and takes no lock. */
inline double parseDouble (const char* text) noexcept
{
    static constexpr double powersOfTen[] = { 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
    constexpr uint64_t exactLimit = uint64_t (1) << 53;

    const auto isDigit = [] (char c) noexcept { return c >= '0' && c <= '9'; };
    const char* p = text;
    const bool negative = *p == '-';

    if (negative)
        ++p;

    uint64_t mantissa = 0;
    int significant = 0, digits = 0, fractionDigits = 0;

    const auto readDigits = [&] (bool fraction) noexcept
    {
        for (; isDigit (*p); ++p, ++digits)
        {
            if (mantissa == 0 && *p == '0')
            {
                // Leading zeros carry no significance, only a place after the point.
                fractionDigits += fraction ? 1 : 0;
                continue;
            }

            if (++significant > 19)
                return;

            mantissa = mantissa * 10 + (uint64_t) (*p - '0');
            fractionDigits += fraction ? 1 : 0;
        }
    };

    readDigits (false);

    if (*p != 0 && significant <= 19)
    {
        // The locale decides what strtod takes for the point; only a plain '.' is read here.
        const char* point = nl_langinfo (RADIXCHAR);
        const bool plainPoint = point != nullptr && point[0] == '.' && point[1] == 0;

        if (! plainPoint)
            return std::strtod (text, nullptr);

        if (*p == '.')
        {
            ++p;
            readDigits (true);
        }
    }

    // An exponent, a hexadecimal number, or no digit at all: strtod's cases.
    const char next = *p;

    if (digits == 0 || significant > 19 || mantissa > exactLimit || fractionDigits > 22 || next == 'e' || next == 'E'
        || next == 'x' || next == 'X')
        return std::strtod (text, nullptr);

    const double value = (double) mantissa / powersOfTen[fractionDigits];
    return negative ? -value : value;
}
} // namespace numeric

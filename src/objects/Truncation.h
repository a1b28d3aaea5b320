#pragma once

#include <cstdint>

/*  Float-to-integer conversions without the undefined behaviour of a plain cast.
    Each rounds toward zero; they differ only in what a number outside the range
    (or not a number) becomes, and each object keeps the answer it always gave. */

/** NaN and numbers outside the int32 range give INT32_MIN. Every float-to-integer
    conversion of the message objects goes through here. */
inline int32_t truncateToInt32 (float x) noexcept
{
    // Both bounds are exact floats; NaN fails the comparison.
    if (x >= -2147483648.0f && x < 2147483648.0f)
        return (int32_t) x;

    return INT32_MIN;
}

/** Saturates at INT32_MIN and INT32_MAX; NaN gives 0. */
inline int32_t truncateSaturating (double x) noexcept
{
    if (x != x)
        return 0;

    if (x >= 2147483647.0)
        return INT32_MAX;

    if (x <= -2147483648.0)
        return INT32_MIN;

    return (int32_t) x;
}

/** Saturates at +-2147483520, the largest float below 2^31; NaN gives 0. */
inline int32_t truncateWithinFloatRange (float x) noexcept
{
    if (x >= 2147483520.0f)
        return 2147483520;

    if (x <= -2147483520.0f)
        return -2147483520;

    return x == x ? (int32_t) x : 0;
}

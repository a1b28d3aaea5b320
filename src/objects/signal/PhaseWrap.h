#pragma once

#include <cmath>

/*  Phase and table-position wraps shared by the oscillators, voices and
    modulated delays. */

namespace phase_wrap
{
/** The non-negative remainder of x by size, in [0, size). fmod is exact, so a
    huge position reduces correctly in one go; one that is not finite gives 0
    rather than a read outside the table. */
inline double wrapInto (double x, double size) noexcept
{
    if (x >= 0.0 && x < size)
        return x;

    if (! std::isfinite (x))
        return 0.0;

    double r = std::fmod (x, size);

    if (r < 0.0)
        r += size;

    return r < size ? r : 0.0;
}

/** A phase in cycles wrapped into [0, 1) from either side, so negative, huge or
    non-finite steps never leave it outside the cycle (or loop forever); one that
    is not finite restarts at 0. */
template <typename T>
inline T wrapCycle (T p) noexcept
{
    if (! std::isfinite (p))
        return T (0);

    p -= std::floor (p);
    return p < T (1) ? p : T (0);
}
} // namespace phase_wrap

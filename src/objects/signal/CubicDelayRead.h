#pragma once

#include <cmath>

/** The cubic read head of "delay~" and "stereodelay~": the sample at position r
    (0 <= r < ring size) of a ring whose size is mask + 1, from the four samples
    around it. The slope term is x2 - x0, not half of it, so the curve does not
    pass exactly through its middle samples: that is the sound both delays have
    always had. Audio thread; reads only. */
template <typename Sample>
inline double readCubic (const Sample* ring, int mask, double r) noexcept
{
    const double fl = std::floor (r);
    const int k = (int) fl;
    const double f = r - fl;
    const double x0 = ring[(k - 1) & mask];
    const double x1 = ring[k & mask];
    const double x2 = ring[(k + 1) & mask];
    const double x3 = ring[(k + 2) & mask];
    const double a = x3 - x2 - x0 + x1;
    const double b = x0 - x1 - a;
    const double c = x2 - x0;
    return ((a * f + b) * f + c) * f + x1;
}

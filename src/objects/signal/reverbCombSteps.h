#pragma once

// Two combs' steps in SSE2 lanes, each lane process's step in its order and
// precision: the pair and the groups of four take them alike. Included by the
// reverb's comb files only.
#include "objects/signal/reverb.h"

#if defined(__SSE2__)
    #include <emmintrin.h>

namespace reverb_comb_steps
{
constexpr int mask = rvb_comb::bufferSize - 1;

/** The four samples around a read at tap k (k - 1 .. k + 2), in one piece unless
    they wrap around the line's end. */
inline __m128 quadAt (const float* line, int k) noexcept
{
    return (unsigned) (k - 1) <= (unsigned) (rvb_comb::bufferSize - 4)
               ? _mm_loadu_ps (line + k - 1)
               : _mm_setr_ps (line[(k - 1) & mask], line[k], line[(k + 1) & mask], line[(k + 2) & mask]);
}

/** process's cubic reads of two combs (a, b) at taps ka and kb and fractions mu
    (a's, b's), in the low two lanes. */
inline __m128 readTwo (const float* lineA, const float* lineB, int ka, int kb, __m128d mu) noexcept
{
    const __m128 quadA = quadAt (lineA, ka), quadB = quadAt (lineB, kb);
    const __m128 low = _mm_unpacklo_ps (quadA, quadB);  // ymA ymB y0A y0B
    const __m128 high = _mm_unpackhi_ps (quadA, quadB); // y1A y1B y2A y2B
    const __m128d ym = _mm_cvtps_pd (low);
    const __m128d y0 = _mm_cvtps_pd (_mm_movehl_ps (low, low));
    const __m128d y1 = _mm_cvtps_pd (high);
    const __m128d y2 = _mm_cvtps_pd (_mm_movehl_ps (high, high));
    const __m128d a0 = _mm_add_pd (_mm_sub_pd (_mm_sub_pd (y2, y1), ym), y0);
    const __m128d a1 = _mm_sub_pd (_mm_sub_pd (ym, y0), a0);
    const __m128d a2 = _mm_sub_pd (y1, ym);
    const __m128d mu2 = _mm_mul_pd (mu, mu);
    const __m128d cubic = _mm_add_pd (
        _mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (a0, mu2), mu), _mm_mul_pd (a1, mu2)), _mm_mul_pd (a2, mu)), y0);
    return _mm_cvtpd_ps (cubic);
}

/** process's move of two read positions p and displacements dp by m: step = m, or
    the distance to whichever bound the target passes (up first, then lowest). */
inline void moveTwo (__m128d& p, __m128d& dp, __m128d m, __m128d up, __m128d lowest) noexcept
{
    const __m128d target = _mm_add_pd (dp, m);
    const __m128d over = _mm_cmpgt_pd (target, up);
    const __m128d below = _mm_cmplt_pd (target, lowest);
    __m128d step = m;

    // a branch rather than masks: almost never taken, and the masks would
    // lengthen the displacement's chain
    if (_mm_movemask_pd (_mm_or_pd (over, below)) != 0)
    {
        const __m128d under = _mm_andnot_pd (over, below);
        const __m128d clamped = _mm_or_pd (over, under);
        const __m128d bound = _mm_or_pd (_mm_and_pd (over, up), _mm_and_pd (under, lowest));
        step = _mm_or_pd (_mm_andnot_pd (clamped, m), _mm_and_pd (clamped, _mm_sub_pd (bound, dp)));
    }

    dp = _mm_add_pd (dp, step);
    p = _mm_add_pd (_mm_add_pd (p, _mm_set1_pd (1.0)), step);
}
} // namespace reverb_comb_steps
#endif

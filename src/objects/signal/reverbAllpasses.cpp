// The reverb's allpass filters: one at a time, or the whole chain block by block.
#include "objects/signal/reverb.h"

#include "engine/NumericHelpers.h"
#include "engine/VectorPaths.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

#if LUMETRA_WIDE_PATHS
    #include <immintrin.h>
#endif

namespace
{
#if LUMETRA_WIDE_PATHS
// The same target as the comb bank's: FMA comes with it, so this file is built
// with contraction off, to keep the two roundings of every product and sum.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

/** The chain's outputs sixteen samples at a time from j while a full sixteen fit
    before end, the same operations per sample as the narrower loops; returns
    where it stopped. */
template <int count>
LUMETRA_WIDE_TARGET int
    chainOutputsWide (const float* const* delayedAt, const float* g, const float* oneMinusC, float* io, float* scratch,
                      int n, int j, int start, int end) noexcept
{
    for (; j + 16 <= end; j += 16)
    {
        __m512 x = _mm512_loadu_ps (io + j);

    #pragma GCC unroll 8
        for (int k = 0; k < count; ++k)
        {
            const __m512 gain = _mm512_set1_ps (g[k]);
            const __m512 delayed = _mm512_loadu_ps (delayedAt[k] + (j - start));
            const __m512 v = _mm512_sub_ps (x, _mm512_mul_ps (gain, delayed));
            _mm512_storeu_ps (scratch + k * n + j, _mm512_mul_ps (_mm512_set1_ps (oneMinusC[k]), v));
            x = _mm512_add_ps (_mm512_mul_ps (v, gain), delayed);
        }

        _mm512_storeu_ps (io + j, x);
    }

    return j;
}
    #pragma GCC diagnostic pop
#endif
} // namespace

ReverbAllpass::ReverbAllpass() : buffer (makeZeroedFloats ((size_t) bufferSize))
{
}

void ReverbAllpass::clear() noexcept
{
    std::fill (buffer.get(), buffer.get() + bufferSize, 0.0f);
}

void ReverbAllpass::setLength (int samples) noexcept
{
    if (samples == length)
        return;

    float r = writeIndex - (float) samples;

    while (r < 0.0f)
        r += (float) bufferSize;

    readIndex = r;
    length = samples;
}

void ReverbAllpass::process (float* io, int n) noexcept
{
    float* buf = buffer.get();
    const float g = gain;
    const float c = damping;
    const float oneMinusC = dampingComplement;
    // The indices are kept as floats but only ever hold whole numbers within
    // [0, bufferSize], which floats represent exactly: counting them as ints
    // gives the same indices without a conversion per sample.
    int r = (int) readIndex;
    int w = (int) writeIndex;
    float st = state;

    // In runs that end where either index reaches the buffer's end, so the
    // sample loop needs no wrap checks.
    for (int j = 0; j < n;)
    {
        if (w >= bufferSize)
            w -= bufferSize;

        if (r >= bufferSize)
            r -= bufferSize;

        const int end = j + std::min (n - j, bufferSize - std::max (r, w));

        for (; j < end; ++j)
        {
            const float delayed = buf[r];
            ++r;

            const float v = io[j] - g * delayed;
            st = oneMinusC * v + c * st;
            buf[w] = st;
            ++w;
            io[j] = v * g + delayed;
        }
    }

    readIndex = (float) r;
    writeIndex = (float) w;
    state = st;
}

bool ReverbAllpass::wroteQuiet (int n, float floor) const noexcept
{
    // The write index is a whole number within [0, bufferSize]: the last write went to index - 1.
    return numeric::quietValue (state, floor)
        && numeric::quietRun (buffer.get(), (int64_t) writeIndex - 1, bufferSize - 1, n, floor);
}

void ReverbAllpass::skipSilence (int n) noexcept
{
    // process reduces each index before its use and counts it up after.
    if (n > 0)
    {
        readIndex = (float) (((int) readIndex + n - 1) % bufferSize + 1);
        writeIndex = (float) (((int) writeIndex + n - 1) % bufferSize + 1);
    }

    state = 0.0f;
}

template <int count>
bool ReverbAllpass::processChain (ReverbAllpass* units, float* io, int n, float* scratch) noexcept
{
    static_assert (count > 0);

    if (n <= 0)
        return false;

    // The indices as process keeps them: whole numbers, reduced only before use.
    int r[count], w[count];

    for (int k = 0; k < count; ++k)
    {
        r[k] = (int) units[k].readIndex;
        w[k] = (int) units[k].writeIndex;
        r[k] -= r[k] >= bufferSize ? bufferSize : 0;
        w[k] -= w[k] >= bufferSize ? bufferSize : 0;

        // Sample j reads slot r + j, which sample i < j wrote only when
        // w - r == j - i (mod bufferSize): never while that distance is >= n.
        if (((w[k] - r[k]) & (bufferSize - 1)) < n)
            return false;
    }

    // 1. The outputs, which need only the samples written before the block: in
    //    runs that end where a read index reaches the buffer's end. Each unit
    //    keeps (1 - c) * v for its damping recurrence.
    float g[count], oneMinusC[count];

    for (int k = 0; k < count; ++k)
    {
        g[k] = units[k].gain;
        oneMinusC[k] = units[k].dampingComplement;
    }

    for (int j = 0; j < n;)
    {
        int end = n;

        for (int k = 0; k < count; ++k)
        {
            r[k] -= r[k] >= bufferSize ? bufferSize : 0;
            end = std::min (end, j + bufferSize - r[k]);
        }

        const int start = j;
        const float* delayedAt[count];

        for (int k = 0; k < count; ++k)
            delayedAt[k] = units[k].buffer.get() + r[k];

#if LUMETRA_WIDE_PATHS
        if (rvb_comb::wideBankSupported())
            j = chainOutputsWide<count> (delayedAt, g, oneMinusC, io, scratch, n, j, start, end);
#endif

#if defined(__SSE2__)
        for (; j + 4 <= end; j += 4)
        {
            __m128 x = _mm_loadu_ps (io + j);

#pragma GCC unroll 8
            for (int k = 0; k < count; ++k)
            {
                const __m128 gain4 = _mm_set1_ps (g[k]);
                const __m128 delayed = _mm_loadu_ps (delayedAt[k] + (j - start));
                const __m128 v = _mm_sub_ps (x, _mm_mul_ps (gain4, delayed));
                _mm_storeu_ps (scratch + k * n + j, _mm_mul_ps (_mm_set1_ps (oneMinusC[k]), v));
                x = _mm_add_ps (_mm_mul_ps (v, gain4), delayed);
            }

            _mm_storeu_ps (io + j, x);
        }
#endif

        for (; j < end; ++j)
        {
            float x = io[j];

#pragma GCC unroll 8
            for (int k = 0; k < count; ++k)
            {
                const float delayed = delayedAt[k][j - start];
                const float v = x - g[k] * delayed;
                scratch[k * n + j] = oneMinusC[k] * v;
                x = v * g[k] + delayed;
            }

            io[j] = x;
        }

        for (int k = 0; k < count; ++k)
            r[k] += end - start;
    }

    // 2. The damping recurrences, all units side by side, written behind the
    //    write indices in runs that end where one reaches the buffer's end.
    float st[count], c[count];

    for (int k = 0; k < count; ++k)
    {
        st[k] = units[k].state;
        c[k] = units[k].damping;
    }

    for (int j = 0; j < n;)
    {
        int end = n;

        for (int k = 0; k < count; ++k)
        {
            w[k] -= w[k] >= bufferSize ? bufferSize : 0;
            end = std::min (end, j + bufferSize - w[k]);
        }

        const int start = j;
        float* writeAt[count];

        for (int k = 0; k < count; ++k)
            writeAt[k] = units[k].buffer.get() + w[k];

        for (; j < end; ++j)
        {
#pragma GCC unroll 8
            for (int k = 0; k < count; ++k)
            {
                st[k] = scratch[k * n + j] + c[k] * st[k];
                writeAt[k][j - start] = st[k];
            }
        }

        for (int k = 0; k < count; ++k)
            w[k] += end - start;
    }

    for (int k = 0; k < count; ++k)
    {
        units[k].readIndex = (float) r[k];
        units[k].writeIndex = (float) w[k];
        units[k].state = st[k];
    }

    return true;
}

template bool ReverbAllpass::processChain<freereverb::numAllpasses> (ReverbAllpass*, float*, int, float*) noexcept;

// "osc~" several oscillators at once: four to an SSE2 register, sixteen to an
// AVX-512 register where the processor has it, each lane render's own steps.
#include "objects/signal/SimpleOscillator.h"

#include "engine/VectorPaths.h"
#include "objects/signal/SharedTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#if LUMETRA_WIDE_PATHS
#include <immintrin.h>
#endif
#if defined(__SSE2__)
namespace
{
/** What a render of N oscillators in lanes reads of them before it starts: blocks,
    scales, phases, stored steps, and the step each keeps afterwards. */
template <int N>
struct LaneStart
{
    const float* hz[N];
    float* out[N];
    alignas (64) float k[N], step[N], lastStep[N], p[N];

    LaneStart (const SimpleObject::SignalPorts* const* ports, KestroOscillatorBaseType::PhaseState* const* states,
               bool driven, int n) noexcept
    {
        for (int j = 0; j < N; ++j)
        {
            const auto& o = *states[j];
            hz[j] = ports[j]->in0;
            out[j] = ports[j]->out0;
            k[j] = o.scale;
            p[j] = o.phase;
            step[j] = o.frequency * k[j];
            // Read before rendering: a cycle may feed an oscillator its own block.
            lastStep[j] = driven ? hz[j][n - 1] * k[j] : step[j];
        }
    }
};
} // namespace
#endif

#if LUMETRA_WIDE_PATHS
namespace
{
using PhaseState = KestroOscillatorBaseType::PhaseState;
constexpr int wideLanes = 16;

// GCC's own intrinsics fill unused lanes from a deliberately undefined vector.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

/** The pairs of 64-bit elements interleaved, low halves or high halves. */
LUMETRA_WIDE_TARGET __attribute__ ((always_inline)) inline __m512 low (__m512 a, __m512 b) noexcept
{
    return _mm512_castpd_ps (_mm512_unpacklo_pd (_mm512_castps_pd (a), _mm512_castps_pd (b)));
}

LUMETRA_WIDE_TARGET __attribute__ ((always_inline)) inline __m512 high (__m512 a, __m512 b) noexcept
{
    return _mm512_castpd_ps (_mm512_unpackhi_pd (_mm512_castps_pd (a), _mm512_castps_pd (b)));
}

/** Rows become columns: r[i] holds element i of every former row, in row order. */
LUMETRA_WIDE_TARGET __attribute__ ((always_inline)) inline void transposeSixteen (__m512 (&r)[wideLanes]) noexcept
{
    __m512 t[wideLanes];

    #pragma GCC unroll 16
    for (int k = 0; k < 8; ++k)
    {
        t[2 * k] = _mm512_unpacklo_ps (r[2 * k], r[2 * k + 1]);
        t[2 * k + 1] = _mm512_unpackhi_ps (r[2 * k], r[2 * k + 1]);
    }

    #pragma GCC unroll 16
    for (int k = 0; k < 4; ++k)
    {
        r[4 * k] = low (t[4 * k], t[4 * k + 2]);
        r[4 * k + 1] = high (t[4 * k], t[4 * k + 2]);
        r[4 * k + 2] = low (t[4 * k + 1], t[4 * k + 3]);
        r[4 * k + 3] = high (t[4 * k + 1], t[4 * k + 3]);
    }

    #pragma GCC unroll 16
    for (int m = 0; m < 4; ++m)
    {
        t[m] = _mm512_shuffle_f32x4 (r[m], r[4 + m], 0x88);
        t[4 + m] = _mm512_shuffle_f32x4 (r[m], r[4 + m], 0xdd);
        t[8 + m] = _mm512_shuffle_f32x4 (r[8 + m], r[12 + m], 0x88);
        t[12 + m] = _mm512_shuffle_f32x4 (r[8 + m], r[12 + m], 0xdd);
    }

    #pragma GCC unroll 16
    for (int m = 0; m < 4; ++m)
    {
        r[m] = _mm512_shuffle_f32x4 (t[m], t[8 + m], 0x88);
        r[8 + m] = _mm512_shuffle_f32x4 (t[m], t[8 + m], 0xdd);
        r[4 + m] = _mm512_shuffle_f32x4 (t[4 + m], t[12 + m], 0x88);
        r[12 + m] = _mm512_shuffle_f32x4 (t[4 + m], t[12 + m], 0xdd);
    }
}

/** Sixteen oscillators of one kind, one to a lane, sixteen samples at a time: the
    frequency blocks are turned so that a register holds one sample of every lane,
    the table is read with a gather (the lanes' entries lie far apart), and the
    sixteen samples of each lane are turned back into rows for its output block.
    Every lane performs the additions, products and wraps of render in its order;
    the target enables FMA, so the file is built with contraction off. Audio thread. */
LUMETRA_WIDE_TARGET void
    renderSixteen (const SimpleObject::SignalPorts* const* lanes, PhaseState* const* states, int n) noexcept
{
    const float* sine = shared_tables::sine();
    const bool driven = lanes[0]->in0 != nullptr;
    LaneStart<wideLanes> start (lanes, states, driven, n);
    const auto& hz = start.hz;
    const auto& out = start.out;
    const auto& k = start.k;
    const auto& step = start.step;
    const auto& lastStep = start.lastStep;
    auto& p = start.p;

    const __m512 scales = _mm512_load_ps (k);
    const __m512 size = _mm512_set1_ps (65536.0f);
    __m512 phases = _mm512_load_ps (p);

    // Steps in [+0, 65536) and phases in [+0, 131072), as bits: positive floats order as
    // unsigned integers, and a sign or NaN lands above either limit.
    const __m512i stepLimit = _mm512_castps_si512 (size);
    const __m512i phaseLimit = _mm512_castps_si512 (_mm512_set1_ps (131072.0f));
    const __mmask16 storedIn = _mm512_cmplt_epu32_mask (_mm512_castps_si512 (_mm512_load_ps (step)), stepLimit);

    int i = 0;

    for (; i + wideLanes <= n; i += wideLanes)
    {
        __m512 steps[wideLanes];
        __mmask16 in = _mm512_cmplt_epu32_mask (_mm512_castps_si512 (phases), phaseLimit);

        if (driven)
        {
            // All sixteen samples of every lane read before any is written, as render reads each first.
            #pragma GCC unroll 16
            for (int j = 0; j < wideLanes; ++j)
                steps[j] = _mm512_loadu_ps (hz[j] + i);

            transposeSixteen (steps);

            #pragma GCC unroll 16
            for (int s = 0; s < wideLanes; ++s)
            {
                steps[s] = _mm512_mul_ps (steps[s], scales);
                in = _mm512_mask_cmplt_epu32_mask (in, _mm512_castps_si512 (steps[s]), stepLimit);
            }
        }
        else
        {
            #pragma GCC unroll 16
            for (int s = 0; s < wideLanes; ++s)
                steps[s] = _mm512_load_ps (step);

            in &= storedIn;
        }

        __m512 read[wideLanes];

        if (in == 0xffff)
        {
            // Every phase stays below twice the table size through the group, so the wrap of
            // render is one exact subtraction where the phase has reached the size. Taken
            // where its result has a clear sign: as unsigned bits, that is the smaller one,
            // and no comparison waits in the chain of additions.
            #pragma GCC unroll 16
            for (int s = 0; s < wideLanes; ++s)
            {
                const __m512i less = _mm512_castps_si512 (_mm512_sub_ps (phases, size));
                phases = _mm512_castsi512_ps (_mm512_min_epu32 (less, _mm512_castps_si512 (phases)));
                read[s] = _mm512_i32gather_ps (_mm512_cvttps_epi32 (phases), sine, 4);
                phases = _mm512_add_ps (steps[s], phases);
            }
        }
        else
        {
            for (int s = 0; s < wideLanes; ++s)
            {
                _mm512_store_ps (p, phases);

                for (int j = 0; j < wideLanes; ++j)
                    p[j] = numeric::wrapInto (p[j], 65536.0f);

                phases = _mm512_load_ps (p);
                read[s] = _mm512_i32gather_ps (_mm512_cvttps_epi32 (phases), sine, 4);
                phases = _mm512_add_ps (steps[s], phases);
            }
        }

        transposeSixteen (read);

        #pragma GCC unroll 16
        for (int j = 0; j < wideLanes; ++j)
            _mm512_storeu_ps (out[j] + i, read[j]);
    }

    _mm512_store_ps (p, phases);

    for (int j = 0; j < wideLanes; ++j)
    {
        // The samples short of a group: render's loop, lane by lane.
        float phase = p[j];

        for (int t = i; t < n; ++t)
        {
            const float inc = driven ? hz[j][t] * k[j] : step[j];
            phase = numeric::wrapInto (phase, 65536.0f);
            out[j][t] = sine[(int) phase];
            phase = inc + phase;
        }

        auto& o = *states[j];
        o.phase = phase;
        o.increment = lastStep[j];

        if (driven)
            o.frequency = hz[j][n - 1];
    }
}
#pragma GCC diagnostic pop

} // namespace
#endif

void SimpleOscillator::renderOnSlots (const SignalPorts* entries, void* const* states, int count, int n) noexcept
{
    if (n <= 0)
        return;

#if defined(__SSE2__)
    // Lanes of one kind: all driven by signals, or all by their stored numbers.
  #if LUMETRA_WIDE_PATHS
    constexpr int most = wideLanes;
    const int width = lumetra::vectorPaths::avx512() ? wideLanes : 4;
  #else
    constexpr int most = 4, width = 4;
  #endif
    const SignalPorts* lanes[2][most];
    PhaseState* lanesState[2][most];
    int filled[2] = { 0, 0 };

    for (int k = 0; k < count; ++k)
    {
        const auto& entry = entries[k];
        const int kind = entry.in0 != nullptr ? 1 : 0;
        lanesState[kind][filled[kind]] = static_cast<PhaseState*> (states[k]);
        lanes[kind][filled[kind]++] = &entry;

        if (filled[kind] == width)
        {
  #if LUMETRA_WIDE_PATHS
            if (width == wideLanes)
                renderSixteen (lanes[kind], lanesState[kind], n);
            else
  #endif
                renderFour (lanes[kind], lanesState[kind], n);

            filled[kind] = 0;
        }
    }

    // Fewer than a register's worth left: four at a time, then one by one.
    for (int kind = 0; kind < 2; ++kind)
    {
        int k = 0;

        for (; k + 4 <= filled[kind]; k += 4)
            renderFour (lanes[kind] + k, lanesState[kind] + k, n);

        for (; k < filled[kind]; ++k)
            renderInto (*lanesState[kind][k], lanes[kind][k]->in0, lanes[kind][k]->out0, n);
    }
#else
    for (int k = 0; k < count; ++k)
        renderInto (*static_cast<PhaseState*> (states[k]), entries[k].in0, entries[k].out0, n);
#endif
}

#if defined(__SSE2__)
#if defined(__GNUC__) || defined(__clang__)
#define LUMETRA_ALWAYS_INLINE __attribute__ ((always_inline))
#else
#define LUMETRA_ALWAYS_INLINE
#endif

void SimpleOscillator::renderFour (const SignalPorts* const* four, PhaseState* const* lanes, int n) noexcept
{
    const float* sine = shared_tables::sine();
    const bool driven = four[0]->in0 != nullptr;
    LaneStart<4> start (four, lanes, driven, n);
    const auto& hz = start.hz;
    const auto& out = start.out;
    const auto& k = start.k;
    const auto& step = start.step;
    const auto& lastStep = start.lastStep;
    auto& p = start.p;

    const __m128 scales = _mm_loadu_ps (k);
    const __m128 stored = _mm_loadu_ps (step);
    __m128 phases = _mm_load_ps (p);
    float* const out0 = out[0];
    float* const out1 = out[1];
    float* const out2 = out[2];
    float* const out3 = out[3];

    // The read and the addition of one sample in each lane, on phases inside the table.
    const auto readAndAdvance = [&] (int i, __m128 steps) LUMETRA_ALWAYS_INLINE
    {
        // Wrapped phases truncate to 0..65535: read as unsigned, no sign extension.
        const __m128i entry = _mm_cvttps_epi32 (phases);
        out0[i] = sine[(uint32_t) _mm_cvtsi128_si32 (entry)];
        out1[i] = sine[(uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (entry, 1))];
        out2[i] = sine[(uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (entry, 2))];
        out3[i] = sine[(uint32_t) _mm_cvtsi128_si32 (_mm_shuffle_epi32 (entry, 3))];
        phases = _mm_add_ps (steps, phases);
    };

    // True when every lane's sign is clear and its phase below limits (NaN is not below).
    const auto inside = [&] (__m128 limits) LUMETRA_ALWAYS_INLINE
    {
        return _mm_movemask_ps (_mm_andnot_ps (phases, _mm_cmplt_ps (phases, limits))) == 0xf;
    };

    // One sample of render in each lane: the wrap, the read, the addition.
    const auto sample = [&] (int i, __m128 steps) LUMETRA_ALWAYS_INLINE
    {
        // Anything outside the table, -0 included, takes the wrap itself, which leaves a
        // valid phase as it is.
        if (! inside (_mm_set1_ps (65536.0f)))
        {
            _mm_store_ps (p, phases);

            for (int j = 0; j < 4; ++j)
                p[j] = numeric::wrapInto (p[j], 65536.0f);

            phases = _mm_load_ps (p);
        }

        readAndAdvance (i, steps);
    };

    // Phases in [0, 131072) and steps in [0, 65536), at every sample of a group: then the
    // wrap of render is one subtraction of the table size, exact here, where the phase has
    // reached it (which no step can take past twice the size), and nothing elsewhere.
    const __m128 size = _mm_set1_ps (65536.0f);
    const __m128 zero = _mm_setzero_ps();

    // All ones in each lane whose step is in [0, 65536) (NaN is not).
    const auto stepIn = [&] (__m128 steps) LUMETRA_ALWAYS_INLINE
    {
        return _mm_and_ps (_mm_cmpge_ps (steps, zero), _mm_cmplt_ps (steps, size));
    };

    // True when every lane's phase is in [0, 131072) and stepsIn has every lane set.
    const auto wrapsOnceAtMost = [&] (__m128 stepsIn) LUMETRA_ALWAYS_INLINE
    {
        const __m128 phaseIn = _mm_and_ps (_mm_cmpge_ps (phases, zero), _mm_cmplt_ps (phases, _mm_set1_ps (131072.0f)));
        return _mm_movemask_ps (_mm_and_ps (phaseIn, stepsIn)) == 0xf;
    };

    // sample, for phases and steps as wrapsOnceAtMost asks.
    const auto sampleWrappingOnce = [&] (int i, __m128 steps) LUMETRA_ALWAYS_INLINE
    {
        phases = _mm_sub_ps (phases, _mm_and_ps (_mm_cmpge_ps (phases, size), size));
        readAndAdvance (i, steps);
    };

    int i = 0;

    if (driven)
    {
        // Four samples of each lane's frequency block, turned into four samples of lanes;
        // all are read before any is written, as render reads each first.
        for (; i + 4 <= n; i += 4)
        {
            __m128 a = _mm_loadu_ps (hz[0] + i), b = _mm_loadu_ps (hz[1] + i);
            __m128 c = _mm_loadu_ps (hz[2] + i), d = _mm_loadu_ps (hz[3] + i);
            _MM_TRANSPOSE4_PS (a, b, c, d);
            const __m128 s0 = _mm_mul_ps (a, scales), s1 = _mm_mul_ps (b, scales);
            const __m128 s2 = _mm_mul_ps (c, scales), s3 = _mm_mul_ps (d, scales);

            // The phase and the three steps taken within these samples all of clear sign,
            // and their sum a position short of the end (rounding adds far less): the four
            // samples stay inside the table and need no wrap. NaN fails the comparison.
            const __m128 signs = _mm_or_ps (_mm_or_ps (s0, s1), _mm_or_ps (s2, phases));
            const __m128 reach = _mm_add_ps (_mm_add_ps (_mm_add_ps (s0, s1), s2), phases);

            if (_mm_movemask_ps (_mm_andnot_ps (signs, _mm_cmplt_ps (reach, _mm_set1_ps (65535.0f)))) == 0xf)
            {
                readAndAdvance (i, s0);
                readAndAdvance (i + 1, s1);
                readAndAdvance (i + 2, s2);
                readAndAdvance (i + 3, s3);
            }
            else if (wrapsOnceAtMost (_mm_and_ps (_mm_and_ps (stepIn (s0), stepIn (s1)), _mm_and_ps (stepIn (s2), stepIn (s3)))))
            {
                sampleWrappingOnce (i, s0);
                sampleWrappingOnce (i + 1, s1);
                sampleWrappingOnce (i + 2, s2);
                sampleWrappingOnce (i + 3, s3);
            }
            else
            {
                sample (i, s0);
                sample (i + 1, s1);
                sample (i + 2, s2);
                sample (i + 3, s3);
            }
        }

        for (; i < n; ++i)
            sample (i, _mm_mul_ps (_mm_setr_ps (hz[0][i], hz[1][i], hz[2][i], hz[3][i]), scales));
    }
    else
    {
        // A lane whose phase starts below its room (the end of the table less four of its
        // steps and one position, far more than rounding can add) stays inside the table
        // through the next three additions, so those samples need no wrap; a negative, NaN
        // or huge step leaves no room.
        alignas (16) float room[4];

        for (int j = 0; j < 4; ++j)
            room[j] = step[j] >= 0.0f && step[j] < 16384.0f ? 65535.0f - 4.0f * step[j] : -1.0f;

        const __m128 rooms = _mm_load_ps (room);
        const __m128 storedIn = stepIn (stored);

        for (; i + 4 <= n; i += 4)
        {
            if (inside (rooms))
            {
                readAndAdvance (i, stored);
                readAndAdvance (i + 1, stored);
                readAndAdvance (i + 2, stored);
                readAndAdvance (i + 3, stored);
            }
            else if (wrapsOnceAtMost (storedIn))
            {
                sampleWrappingOnce (i, stored);
                sampleWrappingOnce (i + 1, stored);
                sampleWrappingOnce (i + 2, stored);
                sampleWrappingOnce (i + 3, stored);
            }
            else
            {
                sample (i, stored);
                sample (i + 1, stored);
                sample (i + 2, stored);
                sample (i + 3, stored);
            }
        }

        for (; i < n; ++i)
            sample (i, stored);
    }

    _mm_store_ps (p, phases);

    for (int j = 0; j < 4; ++j)
    {
        auto& o = *lanes[j];
        o.phase = p[j];
        o.increment = lastStep[j];

        if (driven)
            o.frequency = hz[j][n - 1];
    }
}
#else
void SimpleOscillator::renderFour (const SignalPorts* const* four, PhaseState* const* lanes, int n) noexcept
{
    for (int j = 0; j < 4; ++j)
        renderInto (*lanes[j], four[j]->in0, four[j]->out0, n);
}
#endif

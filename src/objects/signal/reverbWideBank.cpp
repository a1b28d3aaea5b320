// The reverb's comb bank in AVX-512 lanes, for processors that have them; the
// reverb picks it at construction and otherwise renders its combs in SSE2 pairs.
#include "objects/signal/reverb.h"

#include "engine/NumericHelpers.h"
#include "engine/VectorPaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if LUMETRA_WIDE_PATHS
    #include <immintrin.h>

// GCC 12's AVX-512 headers start some conversions from a deliberately undefined
// vector, which its uninitialised-use check reports.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

    #define LUMETRA_RVB_INLINE __attribute__ ((always_inline))

namespace
{
constexpr int mask = rvb_comb::bufferSize - 1;

constexpr int lastUnwrappedTap = 65536 - 4; // k - 1 up to this: the four taps need no wrap

/** Each comb's line as an offset (in floats) from comb 0's: constants, so that
    every tap and write addresses from one base. */
constexpr int64_t bankOffsets[rvb_comb::bankSize] = { 0 * (int64_t) rvb_comb::bankStride, 1 * (int64_t) rvb_comb::bankStride,
                                                      2 * (int64_t) rvb_comb::bankStride, 3 * (int64_t) rvb_comb::bankStride,
                                                      4 * (int64_t) rvb_comb::bankStride, 5 * (int64_t) rvb_comb::bankStride,
                                                      6 * (int64_t) rvb_comb::bankStride, 7 * (int64_t) rvb_comb::bankStride,
                                                      8 * (int64_t) rvb_comb::bankStride, 9 * (int64_t) rvb_comb::bankStride };

/** One tap of combs 0..7 at index (wrapped into the buffer), as doubles. */
LUMETRA_WIDE_TARGET inline __m512d wrappedTap (const float* base, __m256i index, __m512i offset) noexcept
{
    const __m512i at = _mm512_add_epi64 (_mm512_cvtepi32_epi64 (_mm256_and_si256 (index, _mm256_set1_epi32 (mask))), offset);
    return _mm512_cvtps_pd (_mm512_i64gather_ps (at, base, 4));
}

/** wrappedTap for combs 8 and 9. */
LUMETRA_WIDE_TARGET inline __m128d wrappedTap (const float* base, __m128i index, __m128i offset) noexcept
{
    const __m128i at = _mm_add_epi64 (_mm_cvtepi32_epi64 (_mm_and_si128 (index, _mm_set1_epi32 (mask))), offset);
    return _mm_cvtps_pd (_mm_mmask_i64gather_ps (_mm_setzero_ps(), 0x3, at, base, 4));
}

/** processPair's split of the read positions of combs 0..7 into the index k of
    the sample at or before them (wrapped into the buffer) and the fraction mu.
    The floor is one rounding instruction here: it gives processPair's value
    (truncation, one down for a fraction below zero) for every position but -0,
    and the same k and mu bits for a NaN. A read position is never -0: it is
    always a sum or difference whose first operand is not -0 (the write index,
    pos + 1 or the previous position), and rounding to nearest gives -0 only
    from a first operand -0. */
LUMETRA_WIDE_TARGET inline void splitPositionLow (__m512d pos, __m256i& k, __m512d& mu) noexcept
{
    const __m512d floorPos = _mm512_roundscale_pd (pos, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    k = _mm256_and_si256 (_mm512_cvttpd_epi32 (floorPos), _mm256_set1_epi32 (mask));
    mu = _mm512_sub_pd (pos, floorPos);
}

/** splitPositionLow for combs 8 and 9. */
LUMETRA_WIDE_TARGET inline void splitPositionHigh (__m128d pos, __m128i& k, __m128d& mu) noexcept
{
    const __m128d floorPos = _mm_roundscale_pd (pos, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    k = _mm_and_si128 (_mm_cvttpd_epi32 (floorPos), _mm_set1_epi32 (mask));
    mu = _mm_sub_pd (pos, floorPos);
}

/** The cubic through four taps at fraction mu, eight lanes: the same operations in
    the same order as the comb's scalar read. */
LUMETRA_WIDE_TARGET inline __m256 cubicFromTaps (__m512d ym, __m512d y0, __m512d y1, __m512d y2, __m512d mu) noexcept
{
    const __m512d a0 = _mm512_add_pd (_mm512_sub_pd (_mm512_sub_pd (y2, y1), ym), y0);
    const __m512d a1 = _mm512_sub_pd (_mm512_sub_pd (ym, y0), a0);
    const __m512d a2 = _mm512_sub_pd (y1, ym);
    const __m512d mu2 = _mm512_mul_pd (mu, mu);
    const __m512d cubic = _mm512_add_pd (_mm512_add_pd (_mm512_add_pd (_mm512_mul_pd (_mm512_mul_pd (a0, mu2), mu),
                                                                       _mm512_mul_pd (a1, mu2)),
                                                        _mm512_mul_pd (a2, mu)),
                                         y0);
    return _mm512_cvtpd_ps (cubic);
}

/** processPair's cubic read for combs 0..7, one per lane, at k + mu. The four taps
    are read from base + offset + index. mayWrap false says that no lane's
    taps wrap around its buffer's end. */
LUMETRA_WIDE_TARGET inline __m256 cubicReadLow (const float* base, __m256i k, const int32_t* kAt, __m512d mu, __m512i offset,
                                     bool mayWrap) noexcept
{
    const __m256i oneI = _mm256_set1_epi32 (1);

    __m512d ym, y0, y1, y2;

    if (! mayWrap || _mm256_cmp_epu32_mask (_mm256_sub_epi32 (k, oneI), _mm256_set1_epi32 (lastUnwrappedTap), _MM_CMPINT_LE) == 0xff)
    {
        // Each comb's four taps in one 16-byte read, four combs to a register, then
        // (ym, y0) and (y1, y2) of all eight apart.
        const auto taps = [base, kAt] (int c) LUMETRA_RVB_INLINE
        { return _mm_loadu_ps (base + bankOffsets[c] + kAt[c] - 1); };
        __m512 a = _mm512_castps128_ps512 (taps (0));
        a = _mm512_insertf32x4 (a, taps (1), 1);
        a = _mm512_insertf32x4 (a, taps (2), 2);
        a = _mm512_insertf32x4 (a, taps (3), 3);
        __m512 b = _mm512_castps128_ps512 (taps (4));
        b = _mm512_insertf32x4 (b, taps (5), 1);
        b = _mm512_insertf32x4 (b, taps (6), 2);
        b = _mm512_insertf32x4 (b, taps (7), 3);
        const __m512i minusAndZero = _mm512_setr_epi32 (0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
        const __m512i oneAndTwo = _mm512_setr_epi32 (2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
        const __m512 firsts = _mm512_permutex2var_ps (a, minusAndZero, b);
        const __m512 seconds = _mm512_permutex2var_ps (a, oneAndTwo, b);
        ym = _mm512_cvtps_pd (_mm512_castps512_ps256 (firsts));
        y0 = _mm512_cvtps_pd (_mm512_extractf32x8_ps (firsts, 1));
        y1 = _mm512_cvtps_pd (_mm512_castps512_ps256 (seconds));
        y2 = _mm512_cvtps_pd (_mm512_extractf32x8_ps (seconds, 1));
    }
    else
    {
        ym = wrappedTap (base, _mm256_sub_epi32 (k, oneI), offset);
        y0 = wrappedTap (base, k, offset);
        y1 = wrappedTap (base, _mm256_add_epi32 (k, oneI), offset);
        y2 = wrappedTap (base, _mm256_add_epi32 (k, _mm256_set1_epi32 (2)), offset);
    }

    return cubicFromTaps (ym, y0, y1, y2, mu);
}

/** cubicReadLow for combs 8 and 9, in 128-bit lanes (which more of the
    processor's ports take than 512-bit ones). */
LUMETRA_WIDE_TARGET inline __m128 cubicReadHigh (const float* base, __m128i k, const int32_t* kAt, __m128d mu, __m128i offset,
                                      bool mayWrap) noexcept
{
    const __m128i oneI = _mm_set1_epi32 (1);

    __m128d ym, y0, y1, y2;

    if (! mayWrap || (_mm_cmp_epu32_mask (_mm_sub_epi32 (k, oneI), _mm_set1_epi32 (lastUnwrappedTap), _MM_CMPINT_LE) & 0x3) == 0x3)
    {
        // Each comb's four taps in one 16-byte read, as processPair reads them.
        const __m128 quad8 = _mm_loadu_ps (base + bankOffsets[8] + kAt[8] - 1);
        const __m128 quad9 = _mm_loadu_ps (base + bankOffsets[9] + kAt[9] - 1);
        const __m128 low = _mm_unpacklo_ps (quad8, quad9);  // ym8 ym9 y08 y09
        const __m128 high = _mm_unpackhi_ps (quad8, quad9); // y18 y19 y28 y29
        ym = _mm_cvtps_pd (low);
        y0 = _mm_cvtps_pd (_mm_movehl_ps (low, low));
        y1 = _mm_cvtps_pd (high);
        y2 = _mm_cvtps_pd (_mm_movehl_ps (high, high));
    }
    else
    {
        ym = wrappedTap (base, _mm_sub_epi32 (k, oneI), offset);
        y0 = wrappedTap (base, k, offset);
        y1 = wrappedTap (base, _mm_add_epi32 (k, oneI), offset);
        y2 = wrappedTap (base, _mm_add_epi32 (k, _mm_set1_epi32 (2)), offset);
    }

    const __m128d a0 = _mm_add_pd (_mm_sub_pd (_mm_sub_pd (y2, y1), ym), y0);
    const __m128d a1 = _mm_sub_pd (_mm_sub_pd (ym, y0), a0);
    const __m128d a2 = _mm_sub_pd (y1, ym);
    const __m128d mu2 = _mm_mul_pd (mu, mu);
    const __m128d cubic = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (a0, mu2), mu), _mm_mul_pd (a1, mu2)),
                                                  _mm_mul_pd (a2, mu)),
                                      y0);
    return _mm_cvtpd_ps (cubic);
}

/** cubicReadHigh for four samples at once, at (sample, comb) = (0, 8), (0, 9),
    (1, 8) ... (3, 9) in the lanes: kAt and fractions step 16 entries per
    sample. No tap may wrap. */
LUMETRA_WIDE_TARGET inline __m256 cubicReadHighFour (const float* base, const int32_t* kAt, const double* fractions) noexcept
{
    const auto taps = [base, kAt] (int sample, int c) LUMETRA_RVB_INLINE
    { return _mm_loadu_ps (base + bankOffsets[c] + kAt[sample * 16 + c] - 1); };
    __m512 a = _mm512_castps128_ps512 (taps (0, 8));
    a = _mm512_insertf32x4 (a, taps (0, 9), 1);
    a = _mm512_insertf32x4 (a, taps (1, 8), 2);
    a = _mm512_insertf32x4 (a, taps (1, 9), 3);
    __m512 b = _mm512_castps128_ps512 (taps (2, 8));
    b = _mm512_insertf32x4 (b, taps (2, 9), 1);
    b = _mm512_insertf32x4 (b, taps (3, 8), 2);
    b = _mm512_insertf32x4 (b, taps (3, 9), 3);
    const __m512i minusAndZero = _mm512_setr_epi32 (0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const __m512i oneAndTwo = _mm512_setr_epi32 (2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31);
    const __m512 firsts = _mm512_permutex2var_ps (a, minusAndZero, b);
    const __m512 seconds = _mm512_permutex2var_ps (a, oneAndTwo, b);
    const __m512d ym = _mm512_cvtps_pd (_mm512_castps512_ps256 (firsts));
    const __m512d y0 = _mm512_cvtps_pd (_mm512_extractf32x8_ps (firsts, 1));
    const __m512d y1 = _mm512_cvtps_pd (_mm512_castps512_ps256 (seconds));
    const __m512d y2 = _mm512_cvtps_pd (_mm512_extractf32x8_ps (seconds, 1));

    __m512d mu = _mm512_castpd128_pd512 (_mm_load_pd (fractions + 8));
    mu = _mm512_insertf64x2 (mu, _mm_load_pd (fractions + 16 + 8), 1);
    mu = _mm512_insertf64x2 (mu, _mm_load_pd (fractions + 32 + 8), 2);
    mu = _mm512_insertf64x2 (mu, _mm_load_pd (fractions + 48 + 8), 3);

    return cubicFromTaps (ym, y0, y1, y2, mu);
}

/** processPair's step of the read position for combs 0..7. */
LUMETRA_WIDE_TARGET inline __m512d modulationStep (__m512d disp, __m512d m, __m512d ahead, __m512d minusBehind) noexcept
{
    const __m512d target = _mm512_add_pd (disp, m);
    const __mmask8 over = _mm512_cmp_pd_mask (target, ahead, _CMP_GT_OQ);
    const __mmask8 below = _mm512_cmp_pd_mask (target, minusBehind, _CMP_LT_OQ);

    if ((over | below) == 0)
        return m;

    const __mmask8 under = (__mmask8) (below & ~over);
    const __m512d step = _mm512_mask_mov_pd (m, over, _mm512_sub_pd (ahead, disp));
    return _mm512_mask_mov_pd (step, under, _mm512_sub_pd (minusBehind, disp));
}

/** modulationStep for combs 8 and 9. */
LUMETRA_WIDE_TARGET inline __m128d modulationStep (__m128d disp, __m128d m, __m128d ahead, __m128d minusBehind) noexcept
{
    const __m128d target = _mm_add_pd (disp, m);
    const __mmask8 over = _mm_cmp_pd_mask (target, ahead, _CMP_GT_OQ);
    const __mmask8 below = _mm_cmp_pd_mask (target, minusBehind, _CMP_LT_OQ);

    if ((over | below) == 0)
        return m;

    const __mmask8 under = (__mmask8) (below & ~over);
    const __m128d step = _mm_mask_mov_pd (m, over, _mm_sub_pd (ahead, disp));
    return _mm_mask_mov_pd (step, under, _mm_sub_pd (minusBehind, disp));
}
/** The per-comb constants of a block, one comb per lane: floats in the lanes of one
    __m512, doubles in an __m512d (combs 0..7) and an __m128d (combs 8 and 9). */
struct CombLanes
{
    __m512 mix, dry, fb, damp, oneMinusDamp, inc;
    __m512d depthLo, aheadLo, minusBehindLo;
    __m512i offsetLo;
    __m128d depthHi, aheadHi, minusBehindHi;
    __m128i offsetHi;
    const double* depth; // each comb's, for the bounds of a chunk
    const float* increments;
};

/** Where a chunk's per-sample values wait between its steps. */
struct ChunkBuffers
{
    static constexpr int chunk = 64;

    alignas (64) float outputs[chunk * 16];
    alignas (64) double readFraction[chunk * 16];
    alignas (64) int32_t readIndex[chunk * 16];
    alignas (64) double modulations[chunk * 16];
    alignas (64) float highDelayed[chunk * 2 + 8];
};

/** 1a. Whether the chunk may reach a wrap, and whether combs 8 and 9 read nothing
    written within it. Most chunks can reach neither a position's nor a phase's wrap,
    and then skip the tests for them, and for taps wrapping around a buffer's end
    (which need a position from 1 to 3 samples short of the end). A sample moves a
    position by 1 + step, and step is at most the modulation's size (|depth|, the
    sine being within 1 up to a rounding) or, when clamped, below the modulation
    (ahead) or not above 0 but for a rounding (behind: the displacement never falls
    below that bound); 1 + |depth| + 1 per sample covers it. A sample moves a phase
    by its increment (>= 0) plus the rounding of a sum below 1, at most 2^-25. */
LUMETRA_WIDE_TARGET LUMETRA_RVB_INLINE inline void chunkReach (const CombLanes& c, __m512d posLo, __m128d posHi, __m512 phase,
                                                               int64_t write, int length, bool& mayWrap,
                                                               bool& highAhead) noexcept
{
    constexpr int lanes = rvb_comb::bankSize;
    alignas (64) double chunkPositions[16];
    alignas (64) float chunkPhases[16];
    _mm512_store_pd (chunkPositions, posLo);
    _mm_store_pd (chunkPositions + 8, posHi);
    _mm512_store_ps (chunkPhases, phase);
    mayWrap = false;
    highAhead = true;

    for (int k = 0; k < lanes; ++k)
    {
        const bool positionStays = chunkPositions[k] >= 1.0
                                   && chunkPositions[k] + (double) length * (2.0 + std::abs (c.depth[k])) + 4.0
                                          < (double) rvb_comb::bufferSize;
        const bool phaseStays = chunkPhases[k] >= 0.0f
                                && (double) chunkPhases[k] + (double) length * ((double) c.increments[k] + 0x1p-24) < 1.0;
        mayWrap = mayWrap || ! (positionStays && phaseStays);
    }

    // Combs 8 and 9 read nothing written within the chunk while they trail the
    // write index by more than the chunk can close (a sample closes the lag by at
    // most the modulation's size, and the taps reach two samples ahead).
    for (int k = 8; k < lanes; ++k)
    {
        double lag = (double) write - chunkPositions[k];
        lag += lag <= 0.0 ? (double) rvb_comb::bufferSize : 0.0;
        highAhead = highAhead && lag > (double) length * (2.0 + std::abs (c.depth[k])) + 4.0;
    }
}

/** 1b. The modulation's phases first: only they carry over from one sample to the
    next. Each sample's table index and fraction wait in the chunk's buffers (the
    outputs' one is free until the reads) for the table reads, which then depend on
    nothing before them. Returns whether a table read wraps. */
LUMETRA_WIDE_TARGET LUMETRA_RVB_INLINE inline bool stepPhases (const CombLanes& c, __m512& phase, bool mayWrap,
                                                               bool unmodulated, int length, ChunkBuffers& b) noexcept
{
    constexpr __mmask16 used = (1u << rvb_comb::bankSize) - 1;
    const __m512 zeroF = _mm512_setzero_ps(), oneF = _mm512_set1_ps (1.0f), tableLength = _mm512_set1_ps (65536.0f);
    const __m512i lastPairStart = _mm512_set1_epi32 (mask - 1);
    int32_t* const tableIndex = b.readIndex;
    float* const tableFraction = b.outputs;
    bool tableWraps = false;

    for (int jj = 0; jj < length; ++jj)
    {
        // The phases wrap as numeric::wrapCycle does, which returns a phase
        // within [0, 1) unchanged.
        phase = _mm512_add_ps (phase, c.inc);

        if (mayWrap && (_mm512_cmp_ps_mask (phase, zeroF, _CMP_GE_OQ) & _mm512_cmp_ps_mask (phase, oneF, _CMP_LT_OQ) & used) != used)
        {
            alignas (64) float wrapped[16];
            _mm512_store_ps (wrapped, phase);

            for (int k = 0; k < rvb_comb::bankSize; ++k)
                wrapped[k] = numeric::wrapCycle (wrapped[k]);

            phase = _mm512_load_ps (wrapped);
        }

        if (unmodulated)
            continue;

        const __m512 x65536 = _mm512_mul_ps (phase, tableLength);
        const __m512i index = _mm512_cvttps_epi32 (x65536);
        _mm512_store_ps (tableFraction + jj * 16, _mm512_sub_ps (x65536, _mm512_cvtepi32_ps (index)));
        _mm512_store_si512 (tableIndex + jj * 16, index);
        tableWraps = tableWraps || _mm512_mask_cmp_epu32_mask (used, index, lastPairStart, _MM_CMPINT_LE) != used;
    }

    return tableWraps;
}

/** 1c. The table reads: each comb's two entries in one 64-bit load where none wraps
    (plain loads issue faster than a gather), else gathered with the wrap. The input
    recurrence, a long chain of little work, goes alongside: here nothing else is
    carried from sample to sample. */
LUMETRA_WIDE_TARGET LUMETRA_RVB_INLINE inline void readModulations (const CombLanes& c, rvb_comb::InputRecurrence& input,
                                                                    __m128& inputState, int start, int length,
                                                                    bool unmodulated, bool tableWraps, const float* table,
                                                                    ChunkBuffers& b) noexcept
{
    constexpr __mmask16 used = (1u << rvb_comb::bankSize) - 1;
    const __m512 zeroF = _mm512_setzero_ps();
    const __m512i indexMask = _mm512_set1_epi32 (mask);
    const __m512i oneI = _mm512_set1_epi32 (1);
    // Lanes 0..7 from the eight pairs, 8 and 9 from the two more; the unused lanes read zero.
    const __m512i firstOfPair = _mm512_setr_epi32 (0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 20, 20, 20, 20);
    const __m512i secondOfPair = _mm512_setr_epi32 (1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 20, 20, 20, 20, 20, 20);
    const __m128 keep = _mm_set1_ps (input.keep);
    float* const left = input.dry[0];
    float* const right = input.dry[1];
    const int32_t* const tableIndex = b.readIndex;
    const float* const tableFraction = b.outputs;

    for (int jj = 0; jj < length; ++jj)
    {
        {
            const int j = start + jj;
            const __m128d hold = _mm_cvtps_pd (_mm_mul_ps (inputState, keep));
            inputState = _mm_cvtpd_ps (_mm_add_pd (_mm_loadu_pd (input.drive + 2 * j), hold));
            left[j] = input.quantised[0][j] - _mm_cvtss_f32 (inputState);
            right[j] = input.quantised[1][j] - _mm_cvtss_f32 (_mm_movehdup_ps (inputState));
        }

        if (unmodulated)
            continue;

        const int32_t* const at = tableIndex + jj * 16;
        __m512 s0, s1;

        if (! tableWraps)
        {
            const auto pair = [table, at] (int k) LUMETRA_RVB_INLINE
            { return _mm_loadl_epi64 ((const __m128i*) (table + at[k])); };
            const __m128i p01 = _mm_unpacklo_epi64 (pair (0), pair (1));
            const __m128i p23 = _mm_unpacklo_epi64 (pair (2), pair (3));
            const __m128i p45 = _mm_unpacklo_epi64 (pair (4), pair (5));
            const __m128i p67 = _mm_unpacklo_epi64 (pair (6), pair (7));
            const __m128i p89 = _mm_unpacklo_epi64 (pair (8), pair (9));
            const __m512i low = _mm512_inserti64x4 (_mm512_castsi256_si512 (_mm256_inserti128_si256 (_mm256_castsi128_si256 (p01), p23, 1)),
                                                    _mm256_inserti128_si256 (_mm256_castsi128_si256 (p45), p67, 1), 1);
            const __m512 lowF = _mm512_castsi512_ps (low);
            const __m512 highF = _mm512_castsi512_ps (_mm512_zextsi128_si512 (p89));
            s0 = _mm512_permutex2var_ps (lowF, firstOfPair, highF);
            s1 = _mm512_permutex2var_ps (lowF, secondOfPair, highF);
        }
        else
        {
            const __m512i index = _mm512_load_si512 (at);
            s0 = _mm512_mask_i32gather_ps (zeroF, used, _mm512_and_si512 (index, indexMask), table, 4);
            s1 = _mm512_mask_i32gather_ps (zeroF, used, _mm512_and_si512 (_mm512_add_epi32 (index, oneI), indexMask), table, 4);
        }

        const __m512 fraction = _mm512_load_ps (tableFraction + jj * 16);
        const __m512 sine = _mm512_add_ps (s0, _mm512_mul_ps (fraction, _mm512_sub_ps (s1, s0)));
        const __m512d mLo = _mm512_cvtps_pd (_mm512_cvtpd_ps (_mm512_mul_pd (c.depthLo, _mm512_cvtps_pd (_mm512_castps512_ps256 (sine)))));
        const __m128d mHi = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_mul_pd (c.depthHi, _mm_cvtps_pd (_mm512_extractf32x4_ps (sine, 2)))));
        _mm512_store_pd (b.modulations + jj * 16, mLo);
        _mm_store_pd (b.modulations + jj * 16 + 8, mHi);
    }
}

/** 1d. Each sample's read index and fraction, then its step of the read positions
    and displacements. */
LUMETRA_WIDE_TARGET LUMETRA_RVB_INLINE inline void stepPositions (const CombLanes& c, __m512d& posLo, __m128d& posHi,
                                                                  __m512d& dispLo, __m128d& dispHi, bool mayWrap,
                                                                  bool unmodulated, int length, ChunkBuffers& b) noexcept
{
    const __m512d size = _mm512_set1_pd ((double) rvb_comb::bufferSize), one = _mm512_set1_pd (1.0);
    const __m128d sizeHi = _mm_set1_pd ((double) rvb_comb::bufferSize), oneHi = _mm_set1_pd (1.0);

    for (int jj = 0; jj < length; ++jj)
    {
        if (mayWrap)
        {
            const __mmask8 wrapLo = _mm512_cmp_pd_mask (posLo, size, _CMP_GE_OQ);
            const __mmask8 wrapHi = _mm_cmp_pd_mask (posHi, sizeHi, _CMP_GE_OQ);

            if ((wrapLo | wrapHi) != 0)
            {
                posLo = _mm512_mask_sub_pd (posLo, wrapLo, posLo, size);
                posHi = _mm_mask_sub_pd (posHi, wrapHi, posHi, sizeHi);
            }
        }

        __m256i kLo;
        __m128i kHi;
        __m512d muLo;
        __m128d muHi;
        splitPositionLow (posLo, kLo, muLo);
        splitPositionHigh (posHi, kHi, muHi);
        _mm256_store_si256 ((__m256i*) (b.readIndex + jj * 16), kLo);
        _mm_store_si128 ((__m128i*) (b.readIndex + jj * 16 + 8), kHi);
        _mm512_store_pd (b.readFraction + jj * 16, muLo);
        _mm_store_pd (b.readFraction + jj * 16 + 8, muHi);

        if (unmodulated)
        {
            posLo = _mm512_add_pd (posLo, one);
            posHi = _mm_add_pd (posHi, oneHi);
            continue;
        }

        const __m512d mLo = _mm512_load_pd (b.modulations + jj * 16);
        const __m128d mHi = _mm_load_pd (b.modulations + jj * 16 + 8);

        const __m512d stepLo = modulationStep (dispLo, mLo, c.aheadLo, c.minusBehindLo);
        const __m128d stepHi = modulationStep (dispHi, mHi, c.aheadHi, c.minusBehindHi);
        dispLo = _mm512_add_pd (dispLo, stepLo);
        dispHi = _mm_add_pd (dispHi, stepHi);
        posLo = _mm512_add_pd (_mm512_add_pd (posLo, one), stepLo);
        posHi = _mm_add_pd (_mm_add_pd (posHi, oneHi), stepHi);
    }
}

/** 1e. Where combs 8 and 9 read nothing of the chunk's writes, their reads go first,
    four samples to a register: alone per sample, their two lanes cost nearly as much
    as the other eight. */
LUMETRA_WIDE_TARGET LUMETRA_RVB_INLINE inline void readHighAhead (const CombLanes& c, const float* base, int length,
                                                                  ChunkBuffers& b) noexcept
{
    int jj = 0;

    for (; jj + 4 <= length; jj += 4)
        _mm256_store_ps (b.highDelayed + 2 * jj, cubicReadHighFour (base, b.readIndex + jj * 16, b.readFraction + jj * 16));

    for (; jj < length; ++jj)
        _mm_storel_pi ((__m64*) (b.highDelayed + 2 * jj),
                       cubicReadHigh (base, _mm_load_si128 ((const __m128i*) (b.readIndex + jj * 16 + 8)), b.readIndex + jj * 16,
                                      _mm_load_pd (b.readFraction + jj * 16 + 8), c.offsetHi, false));
}

/** 2. The reads, damping and writes, in sample order: a read may need a sample
    written earlier in the chunk. */
LUMETRA_WIDE_TARGET LUMETRA_RVB_INLINE inline void combSamples (const CombLanes& c, const float* base, float* writeAt,
                                                                const rvb_comb::InputRecurrence& input, __m512& st,
                                                                int start, int length, bool highFirst, bool mayWrap,
                                                                ChunkBuffers& b) noexcept
{
    constexpr __mmask16 used = (1u << rvb_comb::bankSize) - 1;
    constexpr __mmask16 rightSide = used & ~((1u << rvb_comb::bankSide) - 1);
    const float* const left = input.dry[0];
    const float* const right = input.dry[1];

    for (int jj = 0; jj < length; ++jj)
    {
        const int j = start + jj;
        const __m128 high = highFirst ? _mm_castpd_ps (_mm_load_sd ((const double*) (b.highDelayed + 2 * jj)))
                                      : cubicReadHigh (base, _mm_load_si128 ((const __m128i*) (b.readIndex + jj * 16 + 8)),
                                                       b.readIndex + jj * 16, _mm_load_pd (b.readFraction + jj * 16 + 8),
                                                       c.offsetHi, mayWrap);
        const __m512 delayed = _mm512_insertf32x8 (
            _mm512_castps256_ps512 (cubicReadLow (base, _mm256_load_si256 ((const __m256i*) (b.readIndex + jj * 16)),
                                                  b.readIndex + jj * 16, _mm512_load_pd (b.readFraction + jj * 16),
                                                  c.offsetLo, mayWrap)),
            _mm256_castps128_ps256 (high), 1);

        const __m512 x = _mm512_mask_blend_ps (rightSide, _mm512_set1_ps (left[j]), _mm512_set1_ps (right[j]));
        st = _mm512_add_ps (_mm512_mul_ps (_mm512_sub_ps (x, _mm512_mul_ps (c.fb, delayed)), c.oneMinusDamp), _mm512_mul_ps (c.damp, st));
        {
            // Each lane straight from its register to its buffer: read back
            // from memory, the lanes of a wide store wait for it.
            const __m128 s0 = _mm512_castps512_ps128 (st);
            const __m128 s1 = _mm512_extractf32x4_ps (st, 1);
            const __m128 s2 = _mm512_extractf32x4_ps (st, 2);
            float* const at = writeAt + jj;
            const auto put = [at] (int k, int bits) LUMETRA_RVB_INLINE { std::memcpy (at + bankOffsets[k], &bits, sizeof (bits)); };
            _mm_store_ss (at + bankOffsets[0], s0);
            put (1, _mm_extract_ps (s0, 1));
            put (2, _mm_extract_ps (s0, 2));
            put (3, _mm_extract_ps (s0, 3));
            _mm_store_ss (at + bankOffsets[4], s1);
            put (5, _mm_extract_ps (s1, 1));
            put (6, _mm_extract_ps (s1, 2));
            put (7, _mm_extract_ps (s1, 3));
            _mm_store_ss (at + bankOffsets[8], s2);
            put (9, _mm_extract_ps (s2, 1));
        }

        _mm512_store_ps (b.outputs + jj * 16, _mm512_add_ps (_mm512_mul_ps (x, c.dry), _mm512_mul_ps (delayed, c.mix)));
    }
}

/** 3. The sums of the comb outputs, in comb order. */
LUMETRA_WIDE_TARGET LUMETRA_RVB_INLINE inline void sumSides (const ChunkBuffers& b, int start, int length, float* earlyL,
                                                             float* earlyR, float* late) noexcept
{
    for (int jj = 0; jj < length; ++jj)
    {
        const float* o = b.outputs + jj * 16;
        const float sumL = o[0] + o[1] + o[2] + o[3] + o[4];
        const float sumR = o[5] + o[6] + o[7] + o[8] + o[9];
        earlyL[start + jj] = sumL;
        earlyR[start + jj] = sumR;
        late[start + jj] = sumR + sumL;
    }
}
} // namespace

bool rvb_comb::wideBankSupported() noexcept
{
    return lumetra::vectorPaths::avx512();
}

// One comb per lane. Every step is processPair's in its order and precision, so
// each lane's bits match. A block goes chunk by chunk through the steps above.
LUMETRA_WIDE_TARGET void rvb_comb::renderBankWide (rvb_comb* bank, InputRecurrence& input, float* earlyL, float* earlyR,
                                                   float* late, int n) noexcept
{
    __m128 inputState = _mm_setr_ps (input.state[0], input.state[1], 0.0f, 0.0f);

    constexpr int lanes = bankSize;
    static_assert (lanes == 10, "the wide bank keeps combs 0..7 in 512-bit lanes and 8 and 9 in 128-bit ones");

    alignas (64) float mix[16] = {}, dry[16] = {}, fb[16] = {}, damp[16] = {}, oneMinusDamp[16] = {}, inc[16] = {},
                       phases[16] = {}, states[16] = {};
    alignas (64) double depth[16] = {}, ahead[16] = {}, minusBehind[16] = {}, positions[16] = {}, displacements[16] = {};
    alignas (64) int64_t offsets[16] = {};

    // Comb 0's line, from which every line lies at its constant offset.
    float* const base = bank[0].line;
    // Every comb has rendered as many samples: one write index serves them all.
    int64_t write = bank[0].writeIndex;

    for (int c = 0; c < lanes; ++c)
    {
        rvb_comb& comb = bank[c];
        const BlockSetup setup = comb.startBlock();
        mix[c] = setup.mix;
        dry[c] = setup.dry;
        depth[c] = setup.depth;
        ahead[c] = setup.ahead;
        minusBehind[c] = -setup.behind;
        fb[c] = comb.feedback;
        damp[c] = comb.damping;
        oneMinusDamp[c] = comb.dampingComplement;
        inc[c] = comb.modIncrement;
        phases[c] = comb.modPhase;
        states[c] = comb.state;
        positions[c] = comb.readPosition;
        displacements[c] = comb.displacement;
        offsets[c] = bankOffsets[c];
    }

    const CombLanes c { _mm512_load_ps (mix), _mm512_load_ps (dry), _mm512_load_ps (fb), _mm512_load_ps (damp),
                        _mm512_load_ps (oneMinusDamp), _mm512_load_ps (inc), _mm512_load_pd (depth),
                        _mm512_load_pd (ahead), _mm512_load_pd (minusBehind), _mm512_load_si512 (offsets),
                        _mm_load_pd (depth + 8), _mm_load_pd (ahead + 8), _mm_load_pd (minusBehind + 8),
                        _mm_load_si128 ((const __m128i*) (offsets + 8)), depth, inc };
    const float* table = bank[0].sine;

    __m512d posLo = _mm512_load_pd (positions), dispLo = _mm512_load_pd (displacements);
    __m128d posHi = _mm_load_pd (positions + 8), dispHi = _mm_load_pd (displacements + 8);
    __m512 phase = _mm512_load_ps (phases);
    __m512 st = _mm512_load_ps (states);

    // Without depth, with every displacement +0: each sample's modulation is a
    // zero (depth times a finite table value), so the displacement stays +0, no
    // clamp applies (the bounds are >= 0) and every read position steps by exactly
    // 1 (pos + 1 is never -0, and adding a zero of either sign leaves any other
    // value, and +0, as it is). The table reads are left out; the phases still move.
    bool unmodulated = true;

    for (int k = 0; k < lanes; ++k)
        unmodulated = unmodulated && depth[k] == 0.0 && ! std::signbit (displacements[k]) && displacements[k] == 0.0;

    ChunkBuffers buffers;

    for (int start = 0, length = 0; start < n; start += length)
    {
        // Chunks end where a write index reaches the buffer's end.
        length = std::min (ChunkBuffers::chunk, n - start);
        write -= write >= bufferSize ? bufferSize : 0;
        length = std::min (length, (int) (bufferSize - write));

        // 1. The read positions of the chunk. They never depend on the audio, so
        //    these loops are short and run far ahead of their own results. The
        //    input recurrence of the chunk goes alongside, both sides in one
        //    register.
        bool mayWrap = false, highAhead = true;
        chunkReach (c, posLo, posHi, phase, write, length, mayWrap, highAhead);
        const bool tableWraps = stepPhases (c, phase, mayWrap, unmodulated, length, buffers);
        readModulations (c, input, inputState, start, length, unmodulated, tableWraps, table, buffers);
        stepPositions (c, posLo, posHi, dispLo, dispHi, mayWrap, unmodulated, length, buffers);
        const bool highFirst = highAhead && ! mayWrap;

        if (highFirst)
            readHighAhead (c, base, length, buffers);

        // 2. and 3.
        combSamples (c, base, base + write, input, st, start, length, highFirst, mayWrap, buffers);
        write += length;
        sumSides (buffers, start, length, earlyL, earlyR, late);
    }

    _mm512_store_pd (positions, posLo);
    _mm_store_pd (positions + 8, posHi);
    _mm512_store_pd (displacements, dispLo);
    _mm_store_pd (displacements + 8, dispHi);
    _mm512_store_ps (phases, phase);
    _mm512_store_ps (states, st);

    input.state[0] = _mm_cvtss_f32 (inputState);
    input.state[1] = _mm_cvtss_f32 (_mm_movehdup_ps (inputState));

    for (int k = 0; k < lanes; ++k)
    {
        rvb_comb& comb = bank[k];
        comb.readPosition = positions[k];
        comb.displacement = displacements[k];
        comb.writeIndex = write;
        comb.modPhase = phases[k];
        comb.state = states[k];
    }
}
    #pragma GCC diagnostic pop
    #undef LUMETRA_RVB_INLINE
#else
bool rvb_comb::wideBankSupported() noexcept
{
    return false;
}
#endif

// The reverb's comb filters: one at a time, or two in the lanes of one vector loop.
#include "objects/signal/reverb.h"

#include "engine/NumericHelpers.h"
#include "engine/VectorPaths.h"
#include "objects/signal/SharedTables.h"

#include <algorithm>
#include <cmath>

#include "objects/signal/reverbCombSteps.h"

namespace
{
constexpr int mask = 65535;
/** sin (2 pi cycles) for 0 <= cycles < 1, read from the shared sine table with
    linear interpolation: within about 1e-7 of the double-precision sine, with no
    libm call in the sample loop. */
inline float sineOfCycles (const float* table, float cycles) noexcept
{
    const float x = cycles * 65536.0f;
    const int i = (int) x;
    const float f = x - (float) i;
    const float s0 = table[i & mask];
    const float s1 = table[(i + 1) & mask];
    return s0 + f * (s1 - s0);
}
/** One sample's move of the read position: one step on, plus the displacement's
    move by m, held within [-behind, ahead]. */
inline void moveReadPosition (double m, double ahead, double behind, double& disp, double& pos) noexcept
{
    double step = m;
    const double target = disp + m;

    if (target > ahead)
        step = ahead - disp;
    else if (target < -behind)
        step = -behind - disp;

    disp += step;
    pos = pos + 1.0 + step;
}
} // namespace

//==============================================================================
rvb_comb::rvb_comb() : buffer (makeZeroedFloats ((size_t) bufferSize)), line (buffer.get()), sine (shared_tables::sine())
{
}

rvb_comb::rvb_comb (float* storage) noexcept : line (storage), sine (shared_tables::sine())
{
}

void rvb_comb::clear() noexcept
{
    std::fill (line, line + bufferSize, 0.0f);
}


void rvb_comb::setDelay (float samples) noexcept
{
    delay = samples;
    double position = (double) writeIndex - (double) samples;

    if (position < 0.0)
        position += (double) bufferSize;

    readPosition = position;
    displacement = 0.0;
}

void rvb_comb::setRate (float hz) noexcept
{
    modIncrement = hz > 0.0f ? (float) ((double) hz * (1.0 / conversionRate)) : 0.0f;
    // Worked out here rather than every block: only the rate changes it.
    swingScale = std::abs (std::sin (numeric::pi * (double) modIncrement));
}

double rvb_comb::lagBehindWrite() const noexcept
{
    double lag = (double) writeIndex - readPosition;

    while (lag < 0.0)
        lag += (double) bufferSize;

    while (lag > (double) bufferSize)
        lag -= (double) bufferSize;

    return lag;
}

rvb_comb::BlockSetup rvb_comb::startBlock() noexcept
{
    smoothedMix = (float) ((double) mixTarget * 0.02 + (double) smoothedMix * 0.98);
    smoothedComplement = 1.0f - smoothedMix;

    // The modulation moves the read position by the running sum of its values,
    // which swings by up to depth / sin (pi * increment) samples. Keep that swing
    // inside the room between the delay and the write index (cubic reads reach
    // two samples ahead, so three samples stay clear) and inside the buffer.
    // The clamp on the displacement covers depth or rate changes mid-swing.
    constexpr double minLag = 3.0;
    constexpr double maxLag = (double) bufferSize - 3.0;
    const double lag = (double) delay;
    const double ahead = lag > minLag ? lag - minLag : 0.0;
    const double behind = maxLag > lag ? maxLag - lag : 0.0;
    const double room = std::min (ahead, behind);
    const double d = std::min ((double) depth, room * swingScale);

    return { smoothedMix, smoothedComplement, d, ahead, behind };
}

void rvb_comb::process (const float* in, float* out, int n) noexcept
{
    processWith (startBlock(), in, out, n);
}

void rvb_comb::processWith (const BlockSetup& setup, const float* in, float* out, int n) noexcept
{
    const float mix = setup.mix;
    const float dry = setup.dry;
    const double d = setup.depth;
    const double ahead = setup.ahead;
    const double behind = setup.behind;
    const float fb = feedback;
    const float a = damping;
    const float oneMinusA = dampingComplement;
    const float inc = modIncrement;

    const float* table = sine;
    float* buf = line;
    double pos = readPosition;
    double disp = displacement;
    int64_t w = writeIndex;
    float phase = modPhase;
    float st = state;

    for (int j = 0; j < n; ++j)
    {
        if (w >= bufferSize)
            w -= bufferSize;

        if (pos >= (double) bufferSize)
            pos -= (double) bufferSize;

        // floor by truncation, one down for a negative fraction: std::floor without
        // SSE4.1 is a range-checked emulation; the position is far inside int64.
        const double truncated = (double) (int64_t) pos;
        const double floorPos = truncated > pos ? truncated - 1.0 : truncated;
        const int k = (int) floorPos & mask;
        const double mu = pos - floorPos;

        const double ym = buf[(k - 1) & mask];
        const double y0 = buf[k];
        const double y1 = buf[(k + 1) & mask];
        const double y2 = buf[(k + 2) & mask];
        const double a0 = y2 - y1 - ym + y0;
        const double a1 = ym - y0 - a0;
        const double a2 = y1 - ym;
        const double mu2 = mu * mu;
        const float delayed = (float) (a0 * mu2 * mu + a1 * mu2 + a2 * mu + y0);

        phase = numeric::wrapCycle (phase + inc);
        const double m = (double) (float) (d * (double) sineOfCycles (table, phase));

        moveReadPosition (m, ahead, behind, disp, pos);

        const float x = in[j];
        st = (x - fb * delayed) * oneMinusA + a * st;
        buf[w] = st;
        ++w;
        out[j] = x * dry + delayed * mix;
    }

    readPosition = pos;
    displacement = disp;
    writeIndex = w;
    modPhase = phase;
    state = st;
}

#if defined(__SSE2__)
void rvb_comb::processPair (rvb_comb& ca, rvb_comb& cb, const float* inA, const float* inB, float* outA,
                            float* outB, int n) noexcept
{
    // Lane 0 is comb a, lane 1 comb b. Every step is the scalar loop's operation
    // in the scalar loop's order and precision (doubles in __m128d, floats in the
    // low two lanes of __m128), and the branches became masks picking the value
    // the branch would have taken, so each lane's bits match process exactly.
    const BlockSetup sa = ca.startBlock();
    const BlockSetup sb = cb.startBlock();

    const __m128 mix = _mm_setr_ps (sa.mix, sb.mix, 0.0f, 0.0f);
    const __m128 dry = _mm_setr_ps (sa.dry, sb.dry, 0.0f, 0.0f);
    const __m128 fb = _mm_setr_ps (ca.feedback, cb.feedback, 0.0f, 0.0f);
    const __m128 damp = _mm_setr_ps (ca.damping, cb.damping, 0.0f, 0.0f);
    const __m128 oneMinusDamp = _mm_setr_ps (ca.dampingComplement, cb.dampingComplement, 0.0f, 0.0f);
    const __m128d depth = _mm_setr_pd (sa.depth, sb.depth);
    const __m128d ahead = _mm_setr_pd (sa.ahead, sb.ahead);
    const __m128d minusBehind = _mm_setr_pd (-sa.behind, -sb.behind);
    const __m128d size = _mm_set1_pd ((double) bufferSize);
    const __m128d one = _mm_set1_pd (1.0);

    const __m128 inc = _mm_setr_ps (ca.modIncrement, cb.modIncrement, 0.0f, 0.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 oneF = _mm_set1_ps (1.0f);
    const __m128 tableLength = _mm_set1_ps (65536.0f);
    const float* table = ca.sine;
    const float* tableB = cb.sine;
    float* bufA = ca.line;
    float* bufB = cb.line;
    __m128d pos = _mm_setr_pd (ca.readPosition, cb.readPosition);
    __m128d disp = _mm_setr_pd (ca.displacement, cb.displacement);
    int64_t wA = ca.writeIndex, wB = cb.writeIndex;
    __m128 phase = _mm_setr_ps (ca.modPhase, cb.modPhase, 0.0f, 0.0f);
    __m128 st = _mm_setr_ps (ca.state, cb.state, 0.0f, 0.0f);

    const auto pairOf = [] (float x, float y) noexcept { return _mm_unpacklo_ps (_mm_set_ss (x), _mm_set_ss (y)); };

    for (int j = 0; j < n; ++j)
    {
        if (wA >= bufferSize)
            wA -= bufferSize;

        if (wB >= bufferSize)
            wB -= bufferSize;

        // Branches rather than masks where the scalar loop has them: they are
        // almost never taken, and a mask would lengthen the position's chain.
        if (_mm_movemask_pd (_mm_cmpge_pd (pos, size)) != 0)
            pos = _mm_sub_pd (pos, _mm_and_pd (_mm_cmpge_pd (pos, size), size));

        // The position stays within a buffer length of the buffer, so the 32-bit
        // truncation equals the scalar loop's 64-bit one.
        const __m128i truncatedInt = _mm_cvttpd_epi32 (pos);
        const __m128d truncated = _mm_cvtepi32_pd (truncatedInt);
        const __m128d floorPos = _mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, pos), one));
        const __m128i floorInt = _mm_cvttpd_epi32 (floorPos);
        const int kA = _mm_cvtsi128_si32 (floorInt) & mask;
        const int kB = _mm_cvtsi128_si32 (_mm_srli_si128 (floorInt, 4)) & mask;
        const __m128d mu = _mm_sub_pd (pos, floorPos);

        // The four samples around each read, both combs' cubic reads.
        const __m128 delayed = reverb_comb_steps::readTwo (bufA, bufB, kA, kB, mu);

        // The phases wrap as numeric::wrapCycle does; it returns a phase within
        // [0, 1) unchanged, so only a lane outside needs it.
        phase = _mm_add_ps (phase, inc);

        if ((_mm_movemask_ps (_mm_and_ps (_mm_cmpge_ps (phase, zero), _mm_cmplt_ps (phase, oneF))) & 3) != 3)
            phase = pairOf (numeric::wrapCycle (_mm_cvtss_f32 (phase)),
                            numeric::wrapCycle (_mm_cvtss_f32 (_mm_shuffle_ps (phase, phase, 1))));

        // sineOfCycles for both lanes: the phase is in [0, 1), so x fits an int.
        const __m128 x65536 = _mm_mul_ps (phase, tableLength);
        const __m128i index = _mm_cvttps_epi32 (x65536);
        const __m128 fraction = _mm_sub_ps (x65536, _mm_cvtepi32_ps (index));
        const int iA = _mm_cvtsi128_si32 (index);
        const int iB = _mm_cvtsi128_si32 (_mm_srli_si128 (index, 4));
        const __m128 s0 = pairOf (table[iA & mask], tableB[iB & mask]);
        const __m128 s1 = pairOf (table[(iA + 1) & mask], tableB[(iB + 1) & mask]);
        const __m128d sine2 = _mm_cvtps_pd (_mm_add_ps (s0, _mm_mul_ps (fraction, _mm_sub_ps (s1, s0))));
        const __m128d m = _mm_cvtps_pd (_mm_cvtpd_ps (_mm_mul_pd (depth, sine2)));

        reverb_comb_steps::moveTwo (pos, disp, m, ahead, minusBehind);

        const __m128 x = pairOf (inA[j], inB[j]);
        st = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (x, _mm_mul_ps (fb, delayed)), oneMinusDamp), _mm_mul_ps (damp, st));
        bufA[wA] = _mm_cvtss_f32 (st);
        bufB[wB] = _mm_cvtss_f32 (_mm_shuffle_ps (st, st, 1));
        ++wA;
        ++wB;

        const __m128 o = _mm_add_ps (_mm_mul_ps (x, dry), _mm_mul_ps (delayed, mix));
        outA[j] = _mm_cvtss_f32 (o);
        outB[j] = _mm_cvtss_f32 (_mm_shuffle_ps (o, o, 1));
    }

    ca.readPosition = _mm_cvtsd_f64 (pos);
    cb.readPosition = _mm_cvtsd_f64 (_mm_unpackhi_pd (pos, pos));
    ca.displacement = _mm_cvtsd_f64 (disp);
    cb.displacement = _mm_cvtsd_f64 (_mm_unpackhi_pd (disp, disp));
    ca.writeIndex = wA;
    cb.writeIndex = wB;
    ca.modPhase = _mm_cvtss_f32 (phase);
    cb.modPhase = _mm_cvtss_f32 (_mm_shuffle_ps (phase, phase, 1));
    ca.state = _mm_cvtss_f32 (st);
    cb.state = _mm_cvtss_f32 (_mm_shuffle_ps (st, st, 1));
}
#else
void rvb_comb::processPair (rvb_comb& ca, rvb_comb& cb, const float* inA, const float* inB, float* outA,
                            float* outB, int n) noexcept
{
    ca.process (inA, outA, n);
    cb.process (inB, outB, n);
}
#endif

//==============================================================================
bool rvb_comb::wroteQuiet (int n, float floor) const noexcept
{
    // The write index stays within [0, bufferSize]: the last write went to index - 1.
    return numeric::quietValue (state, floor) && numeric::quietRun (line, writeIndex - 1, mask, n, floor);
}

#if LUMETRA_WIDE_PATHS
    #include <immintrin.h>
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// One comb per lane: phases in a __m512, doubles in two __m512d (combs 0..7 and
// 8..15); lanes past count move nothing. Every step is skipSilence's in its order
// and precision (contraction off, as the scalar loop has no fused steps), so each
// lane's bits match.
namespace
{
// The displacement's step towards its target within [down, up], and the read
// position's step of one sample plus that, for eight combs.
LUMETRA_WIDE_TARGET __attribute__ ((always_inline)) inline void
    moveReadPositions (__m512d& p, __m512d& dp, __m512d m, __m512d up, __m512d down, __m512d one) noexcept
{
    const __m512d target = _mm512_add_pd (dp, m);
    const __mmask8 over = _mm512_cmp_pd_mask (target, up, _CMP_GT_OQ);
    const __mmask8 below = (__mmask8) (_mm512_cmp_pd_mask (target, down, _CMP_LT_OQ) & ~over);
    __m512d step = _mm512_mask_sub_pd (m, below, down, dp);
    step = _mm512_mask_sub_pd (step, over, up, dp);
    dp = _mm512_add_pd (dp, step);
    p = _mm512_add_pd (_mm512_add_pd (p, one), step);
}
} // namespace

LUMETRA_WIDE_TARGET void rvb_comb::skipSilenceWide (rvb_comb* bank, int count, int n) noexcept
{
    alignas (64) float phase[16] = {}, inc[16] = {};
    alignas (64) double d[16] = {}, ahead[16] = {}, behind[16] = {}, pos[16] = {}, disp[16] = {};

    for (int c = 0; c < count; ++c)
    {
        const BlockSetup setup = bank[c].startBlock();
        d[c] = setup.depth;
        ahead[c] = setup.ahead;
        behind[c] = -setup.behind;
        inc[c] = bank[c].modIncrement;
        phase[c] = bank[c].modPhase;
        pos[c] = bank[c].readPosition;
        disp[c] = bank[c].displacement;
    }

    const float* table = bank[0].sine;
    const __m512 incs = _mm512_load_ps (inc);
    const __m512 tableLength = _mm512_set1_ps (65536.0f);
    const __m512i tableMask = _mm512_set1_epi32 (mask);
    const __m512i oneIndex = _mm512_set1_epi32 (1);
    const __m512d size = _mm512_set1_pd ((double) bufferSize);
    const __m512d one = _mm512_set1_pd (1.0);
    const __m512d dLow = _mm512_load_pd (d), dHigh = _mm512_load_pd (d + 8);
    const __m512d aheadLow = _mm512_load_pd (ahead), aheadHigh = _mm512_load_pd (ahead + 8);
    const __m512d behindLow = _mm512_load_pd (behind), behindHigh = _mm512_load_pd (behind + 8);
    __m512 ph = _mm512_load_ps (phase);
    __m512d posLow = _mm512_load_pd (pos), posHigh = _mm512_load_pd (pos + 8);
    __m512d dispLow = _mm512_load_pd (disp), dispHigh = _mm512_load_pd (disp + 8);

    for (int j = 0; j < n; ++j)
    {
        posLow = _mm512_mask_sub_pd (posLow, _mm512_cmp_pd_mask (posLow, size, _CMP_GE_OQ), posLow, size);
        posHigh = _mm512_mask_sub_pd (posHigh, _mm512_cmp_pd_mask (posHigh, size, _CMP_GE_OQ), posHigh, size);

        // numeric::wrapCycle leaves a phase within [0, 1) as it is; a lane outside
        // takes it lane by lane.
        ph = _mm512_add_ps (ph, incs);
        const __mmask16 inside = (__mmask16) (_mm512_cmp_ps_mask (ph, _mm512_setzero_ps(), _CMP_GE_OQ)
                                              & _mm512_cmp_ps_mask (ph, _mm512_set1_ps (1.0f), _CMP_LT_OQ));

        if (inside != 0xffff)
        {
            _mm512_store_ps (phase, ph);

            for (int c = 0; c < 16; ++c)
                phase[c] = numeric::wrapCycle (phase[c]);

            ph = _mm512_load_ps (phase);
        }

        // sineOfCycles in every lane: the phase is in [0, 1), so x fits an int.
        const __m512 x = _mm512_mul_ps (ph, tableLength);
        const __m512i i = _mm512_cvttps_epi32 (x);
        const __m512 f = _mm512_sub_ps (x, _mm512_cvtepi32_ps (i));
        const __m512 s0 = _mm512_i32gather_ps (_mm512_and_si512 (i, tableMask), table, 4);
        const __m512 s1 = _mm512_i32gather_ps (_mm512_and_si512 (_mm512_add_epi32 (i, oneIndex), tableMask), table, 4);
        const __m512 sine = _mm512_add_ps (s0, _mm512_mul_ps (f, _mm512_sub_ps (s1, s0)));

        const __m512d sineLow = _mm512_cvtps_pd (_mm512_castps512_ps256 (sine));
        const __m512d sineHigh = _mm512_cvtps_pd (_mm512_extractf32x8_ps (sine, 1));
        const __m512d mLow = _mm512_cvtps_pd (_mm512_cvtpd_ps (_mm512_mul_pd (dLow, sineLow)));
        const __m512d mHigh = _mm512_cvtps_pd (_mm512_cvtpd_ps (_mm512_mul_pd (dHigh, sineHigh)));

        moveReadPositions (posLow, dispLow, mLow, aheadLow, behindLow, one);
        moveReadPositions (posHigh, dispHigh, mHigh, aheadHigh, behindHigh, one);
    }

    _mm512_store_ps (phase, ph);
    _mm512_store_pd (pos, posLow);
    _mm512_store_pd (pos + 8, posHigh);
    _mm512_store_pd (disp, dispLow);
    _mm512_store_pd (disp + 8, dispHigh);

    for (int c = 0; c < count; ++c)
    {
        auto& comb = bank[c];
        comb.modPhase = phase[c];
        comb.readPosition = pos[c];
        comb.displacement = disp[c];
        comb.state = 0.0f;

        if (n > 0)
            comb.writeIndex = (comb.writeIndex + n - 1) % bufferSize + 1;
    }
}
    #pragma GCC diagnostic pop
#endif

void rvb_comb::skipSilence (rvb_comb* bank, int count, int n) noexcept
{
#if LUMETRA_WIDE_PATHS
    bool oneTable = count <= 16;

    for (int c = 1; oneTable && c < count; ++c)
        oneTable = bank[c].sine == bank[0].sine;

    if (oneTable && count > 0 && lumetra::vectorPaths::avx512())
    {
        skipSilenceWide (bank, count, n);
        return;
    }
#endif

    if (! lumetra::vectorPaths::aboveReference())
    {
        for (int c = 0; c < count; ++c)
            bank[c].skipSilence (n);

        return;
    }

    rvb_comb* group[groupSize];

    for (int first = 0; first < count; first += groupSize)
    {
        const int size = std::min (groupSize, count - first);

        for (int c = 0; c < size; ++c)
            group[c] = bank + first + c;

        skipSilenceGroup (group, size, n);
    }
}

void rvb_comb::skipSilence (int n) noexcept
{
    // process's position and modulation steps, without the line: every read of
    // a line of zeros gives zero, every write leaves a zero there.
    const BlockSetup setup = startBlock();
    const double d = setup.depth;
    const double ahead = setup.ahead;
    const double behind = setup.behind;
    const float inc = modIncrement;
    const float* table = sine;
    double pos = readPosition;
    double disp = displacement;
    float phase = modPhase;

    for (int j = 0; j < n; ++j)
    {
        if (pos >= (double) bufferSize)
            pos -= (double) bufferSize;

        phase = numeric::wrapCycle (phase + inc);
        const double m = (double) (float) (d * (double) sineOfCycles (table, phase));

        moveReadPosition (m, ahead, behind, disp, pos);
    }

    readPosition = pos;
    displacement = disp;
    modPhase = phase;
    state = 0.0f;

    // process reduces the index before each write and counts it up after.
    if (n > 0)
        writeIndex = (writeIndex + n - 1) % bufferSize + 1;
}

#include "objects/signal/reverb.h"

#include "engine/NumericHelpers.h"
#include "objects/signal/SharedTables.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #include <immintrin.h>
#elif defined(__SSE2__)
    #include <emmintrin.h>
#endif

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

/** 4096-step quantisation, truncating toward zero. Done on floats so an input
    beyond the int range (or NaN) stays defined. */
inline float quantise (float x) noexcept
{
    const float t = std::trunc (x * (float) freereverb::quantisationSteps);
    return (float) ((double) t / (double) freereverb::quantisationSteps);
}

#if defined(__SSE2__)
/** quantise for four floats at once, with the same bits: the truncation through
    the int conversion where that is exact (below 2^23 in size) with the sign
    put back (so -0.3 gives -0 as std::trunc does), every larger value,
    infinity and NaN left as they are (they are whole already, as std::trunc
    leaves them), then the same division in double precision. */
inline __m128 quantise4 (__m128 x) noexcept
{
    const __m128 sign = _mm_set1_ps (-0.0f);
    const __m128 y = _mm_mul_ps (x, _mm_set1_ps ((float) freereverb::quantisationSteps));
    const __m128 small = _mm_cmplt_ps (_mm_andnot_ps (sign, y), _mm_set1_ps (8388608.0f));
    const __m128 truncated = _mm_or_ps (_mm_cvtepi32_ps (_mm_cvttps_epi32 (y)), _mm_and_ps (y, sign));
    const __m128 t = _mm_or_ps (_mm_and_ps (small, truncated), _mm_andnot_ps (small, y));
    const __m128d steps = _mm_set1_pd ((double) freereverb::quantisationSteps);
    const __m128 low = _mm_cvtpd_ps (_mm_div_pd (_mm_cvtps_pd (t), steps));
    const __m128 high = _mm_cvtpd_ps (_mm_div_pd (_mm_cvtps_pd (_mm_movehl_ps (t, t)), steps));
    return _mm_movelh_ps (low, high);
}
#endif

constexpr float allpassRatios[freereverb::numAllpasses] = { 1.0f, 1.135108f, 1.293291f, 1.606942f, 1.87444f, 2.219315f };

constexpr float combRatios[freereverb::numCombs] = { 1.0f, 1.241068f, 1.458185f, 1.624175f, 1.939371f,
                                                     1.020863f, 1.11352f, 1.479465f, 1.700486f, 1.893311f };
} // namespace

//==============================================================================
rvb_comb::rvb_comb() : buffer ((size_t) bufferSize, 0.0f), sine (shared_tables::sine())
{
}

void rvb_comb::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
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
    const BlockSetup setup = startBlock();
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
    float* buf = buffer.data();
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

        double step = m;
        const double target = disp + m;

        if (target > ahead)
            step = ahead - disp;
        else if (target < -behind)
            step = -behind - disp;

        disp += step;
        pos = pos + 1.0 + step;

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
    float* bufA = ca.buffer.data();
    float* bufB = cb.buffer.data();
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

        // The four samples around each read, as (ym, y0) and (y1, y2) pairs of both
        // combs; read in one piece unless they wrap around the buffer's end.
        __m128 quadA, quadB;

        if ((unsigned) (kA - 1) <= (unsigned) (bufferSize - 4) && (unsigned) (kB - 1) <= (unsigned) (bufferSize - 4))
        {
            quadA = _mm_loadu_ps (bufA + kA - 1);
            quadB = _mm_loadu_ps (bufB + kB - 1);
        }
        else
        {
            quadA = _mm_setr_ps (bufA[(kA - 1) & mask], bufA[kA], bufA[(kA + 1) & mask], bufA[(kA + 2) & mask]);
            quadB = _mm_setr_ps (bufB[(kB - 1) & mask], bufB[kB], bufB[(kB + 1) & mask], bufB[(kB + 2) & mask]);
        }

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
        const __m128d cubic = _mm_add_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (_mm_mul_pd (a0, mu2), mu),
                                                                   _mm_mul_pd (a1, mu2)),
                                                        _mm_mul_pd (a2, mu)),
                                             y0);
        const __m128 delayed = _mm_cvtpd_ps (cubic);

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

        // step = m, or the distance to whichever bound the target passes (ahead first).
        const __m128d target = _mm_add_pd (disp, m);
        const __m128d over = _mm_cmpgt_pd (target, ahead);
        const __m128d below = _mm_cmplt_pd (target, minusBehind);
        __m128d step = m;

        if (_mm_movemask_pd (_mm_or_pd (over, below)) != 0)
        {
            const __m128d under = _mm_andnot_pd (over, below);
            const __m128d clamped = _mm_or_pd (over, under);
            const __m128d bound = _mm_or_pd (_mm_and_pd (over, ahead), _mm_and_pd (under, minusBehind));
            step = _mm_or_pd (_mm_andnot_pd (clamped, m), _mm_and_pd (clamped, _mm_sub_pd (bound, disp)));
        }

        disp = _mm_add_pd (disp, step);
        pos = _mm_add_pd (_mm_add_pd (pos, one), step);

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
ReverbAllpass::ReverbAllpass() : buffer ((size_t) bufferSize, 0.0f)
{
}

void ReverbAllpass::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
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
    float* buf = buffer.data();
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
            delayedAt[k] = units[k].buffer.data() + r[k];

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
            writeAt[k] = units[k].buffer.data() + w[k];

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

//==============================================================================
freereverb::freereverb (int argc, const std::string* argv)
    : SimpleObject (argc, argv),
      blocks ((size_t) (5 + numCombs + numAllpasses) * (size_t) kMaxBlockSize, 0.0f),
      inputDrive (2 * (size_t) kMaxBlockSize, 0.0)
{
    typeName = "reverb";
    description = "basic reverb inspired by freeverb";

    addInlet ("inlet", CONTYPE_SIGNAL);
    addInlet ("fuse size", CONTYPE_FLOAT);
    addInlet ("fuse density", CONTYPE_FLOAT);
    addInlet ("fuse absorption", CONTYPE_FLOAT);
    addInlet ("early reflections size", CONTYPE_FLOAT);
    addInlet ("early reflections density", CONTYPE_FLOAT);
    addInlet ("early reflections absorption", CONTYPE_FLOAT);
    addInlet ("early late mix", CONTYPE_FLOAT);
    addInlet ("wet/dry mix", CONTYPE_FLOAT);
    addInlet ("right inlet", CONTYPE_SIGNAL);
    addInlet ("dc filter", CONTYPE_FLOAT);
    addInlet ("lfo depth", CONTYPE_FLOAT);
    addInlet ("lfo rate", CONTYPE_FLOAT);
    addOutlet ("left", CONTYPE_SIGNAL);
    addOutlet ("right", CONTYPE_SIGNAL);

    wideBank = rvb_comb::wideBankSupported();

    // The smallest early time and fuse size until the patch sets them.
    earlyTime = 0.001f;
    fuseSize = 0.0f;
}

void freereverb::activate()
{
    for (auto& c : combs)
        c.clear();

    for (auto& a : allpasses)
        a.clear();
}

void freereverb::setSampleRate (float rate)
{
    sampleRate = rate;
    updateCombDelays();
    updateAllpassLengths();
}

void freereverb::updateCombDelays() noexcept
{
    const float perMs = (float) ((double) sampleRate * 0.001);

    for (int k = 0; k < numCombs; ++k)
    {
        float length = perMs * (earlyTime * combRatios[k]);

        if (! (length > 0.0f))
            length = 0.0f;
        else if (length >= 65536.0f)
            length = 65535.0f;

        combs[k].setDelay (length);
    }
}

void freereverb::updateAllpassLengths() noexcept
{
    for (int k = 0; k < numAllpasses; ++k)
    {
        const float samples = allpassRatios[k] * fuseSize * sampleRate;

        // Compared as floats first, so no out-of-range value reaches the int conversion.
        int length = 1;

        if (samples >= 65535.0f)
            length = 65535;
        else if (samples >= 2.0f)
            length = (int) samples;

        allpasses[k].setLength (length);
    }
}

void freereverb::floatvalue (int inlet, const float* value)
{
    const float v = *value;

    switch (inlet)
    {
        case 1:
            fuseSize = numeric::clampToRange (v, 0.0f, 10.0f);
            updateAllpassLengths();
            break;

        case 2:
            for (auto& a : allpasses)
                a.gain = numeric::clampToRange (v, 0.0f, 0.9999f);
            break;

        case 3:
            for (auto& a : allpasses)
            {
                a.damping = numeric::clampToRange (v, 0.001f, 0.999f);
                a.dampingComplement = 1.0f - a.damping;
            }
            break;

        case 4:
            earlyTime = (double) v < 0.001 ? 0.001f : v;
            updateCombDelays();
            break;

        case 5:
            for (auto& c : combs)
                c.feedback = numeric::clampToRange (v, 0.0f, 0.99f);
            break;

        case 6:
            for (auto& c : combs)
            {
                c.damping = numeric::clampToRange (v, 0.0f, 1.0f);
                c.dampingComplement = 1.0f - c.damping;
            }
            break;

        case 7:
            lateWeight = v;
            break;

        case 8:
        {
            wetTarget = numeric::clampToRange (v, 0.0f, 1.0f);

            if (wetTarget == 0.0f)
                fadingOut = true;
            else
                fadingOut = false;

            for (auto& c : combs)
                c.mixTarget = v;
            break;
        }

        case 10:
            dcCoefficient = numeric::clampToRange (v, 0.0f, 1.0f);
            dcComplement = 1.0f - dcCoefficient;
            break;

        case 11:
            for (auto& c : combs)
                c.depth = numeric::clampToRange (v, 0.0f, 1.0f);
            break;

        case 12:
            for (int k = 0; k < numCombs; ++k)
                combs[k].setRate (v * combRatios[k]);
            break;

        default:
            break;
    }
}

void freereverb::render (int n) noexcept
{
    const float* inL = inlets[0]->buffer;
    const float* inR = inlets[9]->buffer;

    if (inL == nullptr || inR == nullptr || n <= 0)
        return;

    n = std::min (n, kMaxBlockSize);

    float* const base = blocks.data();
    float* dryL = base;
    float* dryR = base + kMaxBlockSize;
    float* earlyL = base + 2 * kMaxBlockSize;
    float* earlyR = base + 3 * kMaxBlockSize;
    float* late = base + 4 * kMaxBlockSize;
    float* combOut[numCombs];

    for (int k = 0; k < numCombs; ++k)
        combOut[k] = base + (5 + k) * kMaxBlockSize;

    // 1. Quantise and remove DC into our own blocks: the input blocks belong to
    //    other objects (or are the shared silent block) and stay untouched.
    //    With the wide bank, only what does not depend on the DC state is done
    //    here (the quantised inputs into the comb outputs' blocks, unused until
    //    the combs run); the bank runs the state's recurrence alongside its
    //    read positions.
    const bool wide = wideBank && ! plainLoops;
    rvb_comb::InputRecurrence input {};

    if (wide)
    {
        float* quantisedL = combOut[0];
        float* quantisedR = combOut[1];
        double* drive = inputDrive.data();
        const double d = dcCoefficient;
        const float prevL = previousInput[0], prevR = previousInput[1];
        int i = 0;

#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4)
        {
            _mm_storeu_ps (quantisedL + i, quantise4 (_mm_loadu_ps (inL + i)));
            _mm_storeu_ps (quantisedR + i, quantise4 (_mm_loadu_ps (inR + i)));
        }
#endif

        for (; i < n; ++i)
        {
            quantisedL[i] = quantise (inL[i]);
            quantisedR[i] = quantise (inR[i]);
        }

        // Each sample's term uses the previous quantised input.
        drive[0] = d * ((double) (prevL + quantisedL[0]) * 0.5);
        drive[1] = d * ((double) (prevR + quantisedR[0]) * 0.5);
        i = 1;

#if defined(__SSE2__)
        const __m128d d2 = _mm_set1_pd (d), half = _mm_set1_pd (0.5);

        for (; i + 4 <= n; i += 4)
        {
            const __m128 sumL = _mm_add_ps (_mm_loadu_ps (quantisedL + i - 1), _mm_loadu_ps (quantisedL + i));
            const __m128 sumR = _mm_add_ps (_mm_loadu_ps (quantisedR + i - 1), _mm_loadu_ps (quantisedR + i));
            const __m128d l01 = _mm_mul_pd (d2, _mm_mul_pd (_mm_cvtps_pd (sumL), half));
            const __m128d r01 = _mm_mul_pd (d2, _mm_mul_pd (_mm_cvtps_pd (sumR), half));
            const __m128d l23 = _mm_mul_pd (d2, _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (sumL, sumL)), half));
            const __m128d r23 = _mm_mul_pd (d2, _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (sumR, sumR)), half));
            _mm_storeu_pd (drive + 2 * i, _mm_unpacklo_pd (l01, r01));
            _mm_storeu_pd (drive + 2 * i + 2, _mm_unpackhi_pd (l01, r01));
            _mm_storeu_pd (drive + 2 * i + 4, _mm_unpacklo_pd (l23, r23));
            _mm_storeu_pd (drive + 2 * i + 6, _mm_unpackhi_pd (l23, r23));
        }
#endif

        for (; i < n; ++i)
        {
            drive[2 * i] = d * ((double) (quantisedL[i - 1] + quantisedL[i]) * 0.5);
            drive[2 * i + 1] = d * ((double) (quantisedR[i - 1] + quantisedR[i]) * 0.5);
        }

        previousInput[0] = quantisedL[n - 1];
        previousInput[1] = quantisedR[n - 1];
        input = { drive, { quantisedL, quantisedR }, { dryL, dryR }, dcComplement, { dcState[0], dcState[1] } };
    }
    else
    {
        const double d = dcCoefficient;
        const float keep = dcComplement;
        float stateL = dcState[0], stateR = dcState[1];
        float prevL = previousInput[0], prevR = previousInput[1];

        for (int i = 0; i < n; ++i)
        {
            const float qL = quantise (inL[i]);
            const float sumL = prevL + qL;
            const float holdL = stateL * keep;
            stateL = (float) (d * ((double) sumL * 0.5) + (double) holdL);
            prevL = qL;
            dryL[i] = qL - stateL;

            const float qR = quantise (inR[i]);
            const float sumR = prevR + qR;
            const float holdR = stateR * keep;
            stateR = (float) (d * ((double) sumR * 0.5) + (double) holdR);
            prevR = qR;
            dryR[i] = qR - stateR;
        }

        dcState[0] = stateL;
        dcState[1] = stateR;
        previousInput[0] = prevL;
        previousInput[1] = prevR;
    }

    // 2. and 3. Early reflections: five combs per side, and their sums in a fixed
    //    order. All ten side by side where the processor has the lanes, else
    //    each left comb paired with a right one.
    if (wide)
    {
        rvb_comb::renderBankWide (combs, input, earlyL, earlyR, late, n);
        dcState[0] = input.state[0];
        dcState[1] = input.state[1];
    }
    else
    {
        for (int k = 0; k < numCombs / 2; ++k)
            rvb_comb::processPair (combs[k], combs[k + 5], dryL, dryR, combOut[k], combOut[k + 5], n);

        for (int i = 0; i < n; ++i)
        {
            earlyL[i] = combOut[0][i] + combOut[1][i] + combOut[2][i] + combOut[3][i] + combOut[4][i];
            earlyR[i] = combOut[5][i] + combOut[6][i] + combOut[7][i] + combOut[8][i] + combOut[9][i];
            late[i] = earlyR[i] + earlyL[i];
        }
    }

    // 4. Late part: the allpass chain, in place; unit by unit where a length is
    //    below the block length.
    if (plainLoops || ! ReverbAllpass::processChain<numAllpasses> (allpasses, late, n, base + (5 + numCombs) * kMaxBlockSize))
        for (auto& a : allpasses)
            a.process (late, n);

    // 5. Dry plus the early/late blend of the wet path, smoothed and faded.
    float* outL = outlets[0]->buffer;
    float* outR = outlets[1]->buffer;
    const double wet = wetTarget;
    const bool out = fadingOut;
    const float m = lateWeight;
    const float em = 1.0f - m;
    float smooth = smoothedWet;
    int counter = fadeCounter;
    float gain = fadeGain;

    // Once the smoothed wet amount sits on its fixed point (the next value equals
    // it, compared as floats: f gives the same bits for the same value, and the
    // next value is the one every sample uses) and the fade has stopped, every
    // sample of the block shares the same factors.
    const float nextSmooth = (float) (wet * 0.005 + (double) smooth * 0.995);
    const bool fadeStopped = out ? counter <= 0 : counter >= fadeLength;

    if (nextSmooth == smooth && fadeStopped && ! plainLoops)
    {
        const float p = (float) ((double) nextSmooth * 0.8);
        const float dry = 1.0f - nextSmooth;
        int i = 0;

#if defined(__SSE2__)
        const __m128 p4 = _mm_set1_ps (p), dry4 = _mm_set1_ps (dry), gain4 = _mm_set1_ps (gain);
        const __m128 m4 = _mm_set1_ps (m), em4 = _mm_set1_ps (em);

        for (; i + 4 <= n; i += 4)
        {
            const __m128 lateM = _mm_mul_ps (_mm_loadu_ps (late + i), m4);
            const __m128 wetL = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (earlyL + i), em4), lateM);
            const __m128 wetR = _mm_add_ps (_mm_mul_ps (_mm_loadu_ps (earlyR + i), em4), lateM);
            _mm_storeu_ps (outL + i, _mm_add_ps (_mm_mul_ps (dry4, _mm_loadu_ps (dryL + i)), _mm_mul_ps (_mm_mul_ps (wetL, p4), gain4)));
            _mm_storeu_ps (outR + i, _mm_add_ps (_mm_mul_ps (dry4, _mm_loadu_ps (dryR + i)), _mm_mul_ps (_mm_mul_ps (wetR, p4), gain4)));
        }
#endif

        for (; i < n; ++i)
        {
            outL[i] = dry * dryL[i] + (earlyL[i] * em + late[i] * m) * p * gain;
            outR[i] = dry * dryR[i] + (earlyR[i] * em + late[i] * m) * p * gain;
        }

        smoothedWet = nextSmooth;
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        smooth = (float) (wet * 0.005 + (double) smooth * 0.995);

        if (out)
        {
            if (counter > 0)
            {
                gain = (float) counter / (float) fadeLength;
                --counter;
            }
        }
        else if (counter < fadeLength)
        {
            gain = (float) counter / (float) fadeLength;
            ++counter;
        }

        const float p = (float) ((double) smooth * 0.8);
        const float dry = 1.0f - smooth;
        outL[i] = dry * dryL[i] + (earlyL[i] * em + late[i] * m) * p * gain;
        outR[i] = dry * dryR[i] + (earlyR[i] * em + late[i] * m) * p * gain;
    }

    smoothedWet = smooth;
    fadeCounter = counter;
    fadeGain = gain;
}

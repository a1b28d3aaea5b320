#include "objects/signal/reverb.h"

#include "engine/IdleSleep.h"
#include "engine/NumericHelpers.h"
#include "engine/VectorPaths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace
{
/** True when every sample is a positive zero. */
inline bool onlyPositiveZeros (const float* x, int n) noexcept
{
    uint32_t bits = 0;

    for (int i = 0; i < n; ++i)
        bits |= numeric::floatBits (x[i]);

    return bits == 0;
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

#if LUMETRA_WIDE_PATHS
    #include <immintrin.h>
    // The stages around the comb bank when it runs (the processor has the lanes then).
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

/** quantise4 for sixteen floats, with the same steps. */
LUMETRA_WIDE_TARGET inline __m512 quantise16 (__m512 x) noexcept
{
    const __m512 y = _mm512_mul_ps (x, _mm512_set1_ps ((float) freereverb::quantisationSteps));
    const __mmask16 small = _mm512_cmp_ps_mask (_mm512_abs_ps (y), _mm512_set1_ps (8388608.0f), _CMP_LT_OQ);
    const __m512 sign = _mm512_set1_ps (-0.0f);
    const __m512 truncated = _mm512_or_ps (_mm512_cvtepi32_ps (_mm512_cvttps_epi32 (y)), _mm512_and_ps (y, sign));
    const __m512 t = _mm512_mask_mov_ps (y, small, truncated);
    const __m512d steps = _mm512_set1_pd ((double) freereverb::quantisationSteps);
    const __m256 low = _mm512_cvtpd_ps (_mm512_div_pd (_mm512_cvtps_pd (_mm512_castps512_ps256 (t)), steps));
    const __m256 high = _mm512_cvtpd_ps (_mm512_div_pd (_mm512_cvtps_pd (_mm512_extractf32x8_ps (t, 1)), steps));
    return _mm512_insertf32x8 (_mm512_castps256_ps512 (low), high, 1);
}

/** The quantised inputs from sample 0 and the DC blocker's input terms from
    sample 1, sixteen and eight at a time, as the narrower loops compute them;
    returns where each stopped (quantised, then drive). */
LUMETRA_WIDE_TARGET void conditionWide (const float* inL, const float* inR, float* quantisedL, float* quantisedR, double* drive,
                                     double d, int n, int& quantisedTo, int& driveTo) noexcept
{
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        _mm512_storeu_ps (quantisedL + i, quantise16 (_mm512_loadu_ps (inL + i)));
        _mm512_storeu_ps (quantisedR + i, quantise16 (_mm512_loadu_ps (inR + i)));
    }

    quantisedTo = i;

    // Drive needs the quantised sample before each one, so it stays behind them.
    const __m512d d8 = _mm512_set1_pd (d), half = _mm512_set1_pd (0.5);
    const __m512i firstFour = _mm512_setr_epi64 (0, 8, 1, 9, 2, 10, 3, 11);
    const __m512i lastFour = _mm512_setr_epi64 (4, 12, 5, 13, 6, 14, 7, 15);
    int j = 1;

    for (; j + 8 <= quantisedTo; j += 8)
    {
        const __m256 sumL = _mm256_add_ps (_mm256_loadu_ps (quantisedL + j - 1), _mm256_loadu_ps (quantisedL + j));
        const __m256 sumR = _mm256_add_ps (_mm256_loadu_ps (quantisedR + j - 1), _mm256_loadu_ps (quantisedR + j));
        const __m512d l = _mm512_mul_pd (d8, _mm512_mul_pd (_mm512_cvtps_pd (sumL), half));
        const __m512d r = _mm512_mul_pd (d8, _mm512_mul_pd (_mm512_cvtps_pd (sumR), half));
        _mm512_storeu_pd (drive + 2 * j, _mm512_permutex2var_pd (l, firstFour, r));
        _mm512_storeu_pd (drive + 2 * j + 8, _mm512_permutex2var_pd (l, lastFour, r));
    }

    driveTo = j;
}

/** The output stage on a settled wet amount, sixteen samples at a time, as the
    narrower loop computes it; returns where it stopped. */
LUMETRA_WIDE_TARGET int settledOutputWide (const float* dryL, const float* dryR, const float* earlyL, const float* earlyR,
                                        const float* late, float* outL, float* outR, float dry, float p, float gain,
                                        float m, float em, int n) noexcept
{
    const __m512 p16 = _mm512_set1_ps (p), dry16 = _mm512_set1_ps (dry), gain16 = _mm512_set1_ps (gain);
    const __m512 m16 = _mm512_set1_ps (m), em16 = _mm512_set1_ps (em);
    int i = 0;

    for (; i + 16 <= n; i += 16)
    {
        const __m512 lateM = _mm512_mul_ps (_mm512_loadu_ps (late + i), m16);
        const __m512 wetL = _mm512_add_ps (_mm512_mul_ps (_mm512_loadu_ps (earlyL + i), em16), lateM);
        const __m512 wetR = _mm512_add_ps (_mm512_mul_ps (_mm512_loadu_ps (earlyR + i), em16), lateM);
        _mm512_storeu_ps (outL + i, _mm512_add_ps (_mm512_mul_ps (dry16, _mm512_loadu_ps (dryL + i)), _mm512_mul_ps (_mm512_mul_ps (wetL, p16), gain16)));
        _mm512_storeu_ps (outR + i, _mm512_add_ps (_mm512_mul_ps (dry16, _mm512_loadu_ps (dryR + i)), _mm512_mul_ps (_mm512_mul_ps (wetR, p16), gain16)));
    }

    return i;
}
    #pragma GCC diagnostic pop
#endif

constexpr float allpassRatios[freereverb::numAllpasses] = { 1.0f, 1.135108f, 1.293291f, 1.606942f, 1.87444f, 2.219315f };

constexpr float combRatios[freereverb::numCombs] = { 1.0f, 1.241068f, 1.458185f, 1.624175f, 1.939371f,
                                                     1.020863f, 1.11352f, 1.479465f, 1.700486f, 1.893311f };
/** One sample of the output stage's wet smoothing and fade in or out, as the output
    renders it and as a sleeping reverb moves it on. */
inline void stepWetAndFade (double wet, bool out, int fadeLength, float& smooth, int& counter, float& gain) noexcept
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
}
} // namespace

//==============================================================================
freereverb::freereverb (int argc, const std::string* argv)
    : SimpleObject (argc, argv),
      combLines (makeZeroedFloats ((size_t) rvb_comb::bankStride * (size_t) numCombs)),
      combs { rvb_comb (combLine (0)), rvb_comb (combLine (1)), rvb_comb (combLine (2)), rvb_comb (combLine (3)),
              rvb_comb (combLine (4)), rvb_comb (combLine (5)), rvb_comb (combLine (6)), rvb_comb (combLine (7)),
              rvb_comb (combLine (8)), rvb_comb (combLine (9)) },
      blocks (makeZeroedFloats ((size_t) (5 + numCombs + numAllpasses) * (size_t) kMaxBlockSize)),
      inputDrive (makeZeroedDoubles (2 * (size_t) kMaxBlockSize))
{
    setTypeName ("reverb");
    setDescription ("basic reverb inspired by freeverb");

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

    // The smallest early time and fuse size until the patch sets them.
    earlyTime = 0.001f;
    fuseSize = 0.0f;
}

void freereverb::activate()
{
    // Lines no render has written still hold the zeros they were made with.
    if (! linesWritten.load (std::memory_order_relaxed))
        return;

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

    // Positive zeros only: a full render of them writes positive zeros everywhere,
    // so a sleeping block can write the same bits.
    const bool silentInput = lumetra::idleSleep::allowed() && onlyPositiveZeros (inL, n) && onlyPositiveZeros (inR, n);

    if (asleep)
    {
        if (silentInput)
        {
            renderAsleep (inL, inR, n);
            return;
        }

        // Everything a full render reads stands where the full renders would have left it.
        asleep = false;
        quietSamples = 0;
    }

    renderAwake (inL, inR, n);
    noteQuiet (silentInput, n);
}

void freereverb::noteQuiet (bool silentInput, int n) noexcept
{
    const float floor = sleepFloor;
    bool quiet = silentInput && numeric::quietValue (dcState[0], floor) && numeric::quietValue (dcState[1], floor)
              && numeric::floatBits (previousInput[0]) == 0 && numeric::floatBits (previousInput[1]) == 0;

    for (int k = 0; quiet && k < numCombs; ++k)
        quiet = combs[k].wroteQuiet (n, floor);

    for (int k = 0; quiet && k < numAllpasses; ++k)
        quiet = allpasses[k].wroteQuiet (n, floor);

    quietSamples = quiet ? quietSamples + n : 0;

    // Every line writes each of its samples once per bufferSize samples: after that
    // many quiet ones, all of it holds zeros.
    static_assert (rvb_comb::bufferSize == ReverbAllpass::bufferSize);
    asleep = quietSamples >= rvb_comb::bufferSize;
}

void freereverb::renderAsleep (const float* inL, const float* inR, int n) noexcept
{
    // What the full render of zeros through lines of zeros moves: the input memory,
    // the positions and the modulation; every filter state stays zero.
    previousInput[0] = quantise (inL[n - 1]);
    previousInput[1] = quantise (inR[n - 1]);
    dcState[0] = 0.0f;
    dcState[1] = 0.0f;

    rvb_comb::skipSilence (combs, numCombs, n);

    for (auto& a : allpasses)
        a.skipSilence (n);

    // The wet amount's smoothing and the fade, as the output stage moves them.
    const double wet = wetTarget;
    const bool out = fadingOut;
    float smooth = smoothedWet;
    const float nextSmooth = (float) (wet * 0.005 + (double) smooth * 0.995);
    const bool fadeStopped = out ? fadeCounter <= 0 : fadeCounter >= fadeLength;

    if (nextSmooth == smooth && fadeStopped)
    {
        smoothedWet = nextSmooth;
    }
    else
    {
        int counter = fadeCounter;
        float gain = fadeGain;

        for (int i = 0; i < n; ++i)
        {
            stepWetAndFade (wet, out, fadeLength, smooth, counter, gain);
        }

        smoothedWet = smooth;
        fadeCounter = counter;
        fadeGain = gain;
    }

    std::memset (outlets[0]->buffer, 0, sizeof (float) * (size_t) n);
    std::memset (outlets[1]->buffer, 0, sizeof (float) * (size_t) n);
}

void freereverb::renderAwake (const float* inL, const float* inR, int n) noexcept
{
    linesWritten.store (true, std::memory_order_relaxed);

    float* const base = blocks.get();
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
    const bool wide = LUMETRA_WIDE_PATHS && rendersWideBank();
    rvb_comb::InputRecurrence input {};

    if (wide)
    {
        float* quantisedL = combOut[0];
        float* quantisedR = combOut[1];
        double* drive = inputDrive.get();
        const double d = dcCoefficient;
        const float prevL = previousInput[0], prevR = previousInput[1];
        int i = 0;
        int driveFrom = 1;

#if LUMETRA_WIDE_PATHS
        // The wide bank runs only where the processor has these lanes too.
        conditionWide (inL, inR, quantisedL, quantisedR, drive, d, n, i, driveFrom);
#endif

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
        i = driveFrom;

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
#if LUMETRA_WIDE_PATHS
    if (wide)
    {
        rvb_comb::renderBankWide (combs, input, earlyL, earlyR, late, n);
        dcState[0] = input.state[0];
        dcState[1] = input.state[1];
    }
    else
#endif
    {
        // the pairs are the reference loops the groups are held to
        if (reference || ! lumetra::vectorPaths::aboveReference())
            for (int k = 0; k < numCombs / 2; ++k)
                rvb_comb::processPair (combs[k], combs[k + 5], dryL, dryR, combOut[k], combOut[k + 5], n);
        else
        {
            rvb_comb* group[rvb_comb::groupSize];
            const float* groupIn[rvb_comb::groupSize];

            for (int first = 0; first < numCombs; first += rvb_comb::groupSize)
            {
                const int size = std::min (rvb_comb::groupSize, numCombs - first);

                for (int c = 0; c < size; ++c)
                {
                    group[c] = combs + first + c;
                    groupIn[c] = first + c < numCombs / 2 ? dryL : dryR;
                }

                rvb_comb::processGroup (group, groupIn, combOut + first, size, n);
            }
        }

        for (int i = 0; i < n; ++i)
        {
            earlyL[i] = combOut[0][i] + combOut[1][i] + combOut[2][i] + combOut[3][i] + combOut[4][i];
            earlyR[i] = combOut[5][i] + combOut[6][i] + combOut[7][i] + combOut[8][i] + combOut[9][i];
            late[i] = earlyR[i] + earlyL[i];
        }
    }

    // 4. Late part: the allpass chain, in place; unit by unit where a length is
    //    below the block length.
    if (reference || ! ReverbAllpass::processChain<numAllpasses> (allpasses, late, n, base + (5 + numCombs) * kMaxBlockSize))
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

    if (nextSmooth == smooth && fadeStopped && ! reference)
    {
        const float p = (float) ((double) nextSmooth * 0.8);
        const float dry = 1.0f - nextSmooth;
        int i = 0;

#if LUMETRA_WIDE_PATHS
        if (wide)
            i = settledOutputWide (dryL, dryR, earlyL, earlyR, late, outL, outR, dry, p, gain, m, em, n);
#endif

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
        stepWetAndFade (wet, out, fadeLength, smooth, counter, gain);

        const float p = (float) ((double) smooth * 0.8);
        const float dry = 1.0f - smooth;
        outL[i] = dry * dryL[i] + (earlyL[i] * em + late[i] * m) * p * gain;
        outR[i] = dry * dryR[i] + (earlyR[i] * em + late[i] * m) * p * gain;
    }

    smoothedWet = smooth;
    fadeCounter = counter;
    fadeGain = gain;
}

// A busy voice on its own at the plain level: what carries state from sample to
// sample runs through the voice's own steps (qm7voiceAloneSteps.inc, as at AVX-512);
// what each sample's frame and gains make of those steps' values runs in loops over
// the chunk that the compiler vectorises for SSE2, and the vibrato's exp2 two lanes
// to an SSE2 register. Every expression is stepOscillatorControls' or the voice's
// loop's in the same order and precision (contraction off), so the same bits.
#include "objects/voice/qm7voiceLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace
{
#include "objects/voice/qm7voiceAloneSteps.inc"

constexpr int longest = qm7lanes::Alone::longest;

#if defined(__SSE2__)
/** (float) std::exp2 of two values: the AVX-512 form's steps (qm7voiceLaneSteps.inc)
    from the instructions SSE2 has. n, the nearest integer to 8x (ties to even), from
    the sum with 1.5 * 2^52, whose units are ones (for |8x| < 2^51; lanes outside
    -100..100 take the library); f = x - n / 8, exact as there; the table of
    2^(j / 8) read lane by lane; the same polynomial in the same order, so the same
    double before the rounding to float, the same test of how near that lies to a
    midpoint between two floats, and the library's exp2 where it does. */
QM7_ALWAYS_INLINE void exp2PairToFloat (const double* in, float* out) noexcept
{
    constexpr double c1 = 0.6931471805599453, c2 = 0.24022650695910072, c3 = 0.05550410866482158,
                     c4 = 0.009618129107628477, c5 = 0.0013333558146428443, c6 = 0.0001540353039338161,
                     c7 = 1.5252733804059841e-05;
    // 2^(j / 8) for j = 0 to 7, correctly rounded
    alignas (16) static constexpr double powers[8] = { 1.0, 1.0905077326652577, 1.189207115002721, 1.2968395546510096,
                                                       1.4142135623730951, 1.5422108254079407, 1.681792830507429,
                                                       1.8340080864093424 };
    const __m128d shifter = _mm_set1_pd (6755399441055744.0); // 1.5 * 2^52
    const __m128d x = _mm_loadu_pd (in);

    const __m128d shifted = _mm_add_pd (_mm_mul_pd (x, _mm_set1_pd (8.0)), shifter);
    const __m128d eighths = _mm_sub_pd (shifted, shifter);
    const __m128i n = _mm_sub_epi64 (_mm_castpd_si128 (shifted), _mm_castpd_si128 (shifter));
    const __m128d f = _mm_sub_pd (x, _mm_mul_pd (eighths, _mm_set1_pd (0.125)));
    const int j0 = _mm_cvtsi128_si32 (n) & 7, j1 = _mm_cvtsi128_si32 (_mm_srli_si128 (n, 8)) & 7;
    const __m128d fromTable = _mm_set_pd (powers[j1], powers[j0]);

    const __m128d f2 = _mm_mul_pd (f, f), f4 = _mm_mul_pd (f2, f2);
    const __m128d q0 = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c1), f), _mm_set1_pd (1.0));
    const __m128d q1 = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c3), f), _mm_set1_pd (c2));
    const __m128d q2 = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c5), f), _mm_set1_pd (c4));
    const __m128d q3 = _mm_add_pd (_mm_mul_pd (_mm_set1_pd (c7), f), _mm_set1_pd (c6));
    const __m128d r0 = _mm_add_pd (_mm_mul_pd (q1, f2), q0), r1 = _mm_add_pd (_mm_mul_pd (q3, f2), q2);
    const __m128d p = _mm_add_pd (_mm_mul_pd (r1, f4), r0);

    // times 2^(n >> 3) by the exponent bits: (n >> 3) << 52 is (n & ~7) << 49
    const __m128i exponent = _mm_slli_epi64 (_mm_andnot_si128 (_mm_set1_epi64x (7), n), 49);
    const __m128i scaled = _mm_add_epi64 (_mm_castpd_si128 (_mm_mul_pd (p, fromTable)), exponent);

    // the bits below float precision within 63 units of a half (2^28), each lane's
    // low 32 bits moved to lanes 0 and 1
    const __m128i below = _mm_shuffle_epi32 (_mm_and_si128 (scaled, _mm_set1_epi64x ((1 << 29) - 1)), 0x08);
    const __m128i fromHalf = _mm_sub_epi32 (below, _mm_set1_epi32 (1 << 28));
    const __m128i nearMidpoint = _mm_and_si128 (_mm_cmpgt_epi32 (fromHalf, _mm_set1_epi32 (-64)),
                                                _mm_cmplt_epi32 (fromHalf, _mm_set1_epi32 (64)));
    const int inside = _mm_movemask_pd (_mm_and_pd (_mm_cmpgt_pd (x, _mm_set1_pd (-100.0)),
                                                    _mm_cmplt_pd (x, _mm_set1_pd (100.0))));
    const int library = (_mm_movemask_ps (_mm_castsi128_ps (nearMidpoint)) & 3) | (~inside & 3);

    alignas (16) float result[4];
    _mm_store_ps (result, _mm_cvtpd_ps (_mm_castsi128_pd (scaled)));
    out[0] = (library & 1) != 0 ? (float) std::exp2 (in[0]) : result[0];
    out[1] = (library & 2) != 0 ? (float) std::exp2 (in[1]) : result[1];
}
#endif

/** Whether any of x[0..n) is not 0 (a NaN is not). */
inline bool anyNonZero (const double* x, int n) noexcept
{
#if defined(__SSE2__)
    __m128d differs = _mm_setzero_pd();
    int k = 0;

    for (; k + 2 <= n; k += 2)
        differs = _mm_or_pd (differs, _mm_cmpneq_pd (_mm_loadu_pd (x + k), _mm_setzero_pd()));

    bool any = _mm_movemask_pd (differs) != 0;
#else
    int k = 0;
    bool any = false;
#endif
    for (; k < n; ++k)
        any = any || x[k] != 0.0;

    return any;
}

/** (float) std::exp2 (x[k]) for the chunk's samples; exp2 of a zero is exactly 1. */
inline void exp2ToFloat (const double* x, float* out, int n) noexcept
{
#if defined(__SSE2__)
    int k = 0;

    for (; k + 2 <= n; k += 2)
        exp2PairToFloat (x + k, out + k);

    if (k < n)
    {
        const double last[2] = { x[k], 0.0 };
        float two[2];
        exp2PairToFloat (last, two);
        out[k] = two[0];
    }
#else
    for (int k = 0; k < n; ++k)
        out[k] = x[k] == 0.0 ? 1.0f : (float) std::exp2 (x[k]);
#endif
}

/** stepOscillatorControls after its smoothers and limit (both still) for the chunk's
    samples: each sample's LFO value, pitch ratio and smoothed envelope outputs give its
    frame. The oscillator's values are copied first, so that the loops know the frames'
    stores leave them alone. */
void framesOf (const qm7::Oscillator& o, float carrierGlide, float modulatorGlide, double perHertz,
               float panDirection, const AloneSteps& steps, bool second, int n, FrameSeries& out) noexcept
{
    const float* const lfos = steps.lfos;
    const float* const pitches = steps.pitches;
    const float* const amps = second ? steps.amps2 : steps.amps1;
    const float* const mods = second ? steps.mods2 : steps.mods1;

    // exp2 of a zero vibrato is exactly 1: a chunk without vibrato skips it
    const float vibratoAmt = o.vibratoAmt;
    alignas (64) double octaves[longest];
    alignas (64) float vibrato[longest];

    for (int k = 0; k < n; ++k)
        octaves[k] = (double) (vibratoAmt * lfos[k]);

    if (anyNonZero (octaves, n))
        exp2ToFloat (octaves, vibrato, n);
    else
        std::fill (vibrato, vibrato + n, 1.0f);

    const float t = o.modFreqFixTrig, fixVal = o.modFreqFixVal;
    const float carrierFeedbackLimit = o.carrierFeedbackLimit, carrierFeedbackEnvAmtS = o.carrierFeedbackEnvAmtS;
    const float carrierFeedbackS = o.carrierFeedbackS;
    const float modFeedbackLimit = o.modFeedbackLimit, modFeedbackEnvAmtS = o.modFeedbackEnvAmtS;
    const float modFeedbackS = o.modFeedbackS;
    const float indexLimit = o.indexLimit, wahS = o.wahS, modIndexEnvAmtS = o.modIndexEnvAmtS, modIndexS = o.modIndexS;
    const float panS = o.panS, panLfoS = o.panLfoS;

    for (int k = 0; k < n; ++k)
    {
        const float pitchRatio = pitches[k];
        const float modulatorFrequency = (1.0f - t) * fixVal + modulatorGlide * pitchRatio * vibrato[k] * t;
        const float carrierFrequency = carrierGlide * pitchRatio * vibrato[k];
        out.carrierIncrement[k] = carrierFrequency * perHertz;
        out.modulatorIncrement[k] = modulatorFrequency * perHertz;
    }

    for (int k = 0; k < n; ++k)
    {
        const float carrierFeedback = carrierFeedbackLimit * ((1.0f - carrierFeedbackEnvAmtS) + amps[k] * carrierFeedbackEnvAmtS) * carrierFeedbackS;
        const float modFeedback = modFeedbackLimit * ((1.0f - modFeedbackEnvAmtS) + mods[k] * modFeedbackEnvAmtS) * modFeedbackS;
        out.carrierFeedback[k] = carrierFeedback * qm7::tableLength;
        out.modFeedback[k] = modFeedback * qm7::tableLength;
    }

    // The clamps, std::min (std::max (x, 0.0f), top): the compiler leaves their
    // branches in a loop, so they are written with SSE2's max and min, which take
    // them as the library does: max (0, x) is x < 0 ? 0 : x, min (top, x) is
    // top < x ? top : x, and a NaN stays.
    const float indexRest = 1.0f - modIndexEnvAmtS, panSwing = panDirection * panLfoS;
    int k = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();

    for (; k + 4 <= n; k += 4)
    {
        const __m128 lfo = _mm_load_ps (lfos + k);
        const __m128 mod = _mm_load_ps (mods + k);
        const __m128 envelope = _mm_add_ps (_mm_set1_ps (indexRest), _mm_mul_ps (mod, _mm_set1_ps (modIndexEnvAmtS)));
        const __m128 sum = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (wahS), lfo), _mm_mul_ps (envelope, _mm_set1_ps (modIndexS)));
        const __m128 index = _mm_mul_ps (_mm_set1_ps (indexLimit), sum);
        const __m128 clamped = _mm_min_ps (_mm_set1_ps (8.0f), _mm_max_ps (zero, index));
        const __m128d entries = _mm_set1_pd (qm7::OperatorFrame::halfEntries);
        _mm_store_pd (out.index + k, _mm_mul_pd (_mm_cvtps_pd (clamped), entries));
        _mm_store_pd (out.index + k + 2, _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (clamped, clamped)), entries));

        const __m128 swung = _mm_add_ps (_mm_set1_ps (panS), _mm_mul_ps (_mm_set1_ps (panSwing), lfo));
        const __m128 pan = _mm_mul_ps (_mm_set1_ps (0.5f), _mm_add_ps (swung, _mm_set1_ps (1.0f)));
        const __m128 panClamped = _mm_min_ps (_mm_set1_ps (1.0f), _mm_max_ps (zero, pan));
        _mm_store_pd (out.pan + k, _mm_cvtps_pd (panClamped));
        _mm_store_pd (out.pan + k + 2, _mm_cvtps_pd (_mm_movehl_ps (panClamped, panClamped)));
    }
#endif

    for (; k < n; ++k)
    {
        const float index = indexLimit * (wahS * lfos[k] + (indexRest + mods[k] * modIndexEnvAmtS) * modIndexS);
        out.index[k] = std::min (std::max (index, 0.0f), 8.0f) * qm7::OperatorFrame::halfEntries;
        const float pan = 0.5f * (panS + panSwing * lfos[k] + 1.0f);
        out.pan[k] = std::min (std::max (pan, 0.0f), 1.0f);
    }
}

/** Whether every read of a chunk stays near and every phase runs forward
    (qm7::nearReads and qm7::forwardPhases of each sample's frames). */
bool nearThroughout (const FrameSeries& f1, const FrameSeries& f2, const double* gain2, double crossAmount,
                     int n) noexcept
{
    constexpr double bound = 1.0e5;
    int k = 0;
    bool near = true;
#if defined(__SSE2__)
    // ordered comparisons, as C++ takes <, <= and >=: a NaN is never near
    const __m128d magnitude = _mm_castsi128_pd (_mm_set1_epi64x (0x7fffffffffffffff));
    const __m128d feedbackBound = _mm_set1_pd (bound * qm7::tableLength);
    const __m128d indexBound = _mm_set1_pd (bound * qm7::OperatorFrame::halfEntries);
    const __m128d zero = _mm_setzero_pd(), length = _mm_set1_pd (qm7::tableLength), cross = _mm_set1_pd (crossAmount);
    // one mask per frame series and one for the gains: each test of a sample is
    // apart from the others, so that only the masks' own steps run one after another
    const __m128d none = _mm_castsi128_pd (_mm_set1_epi64x (-1));
    __m128d all1 = none, all2 = none, allCrossed = none;

    const auto nearAt = [&] (const FrameSeries& f, int at) noexcept {
        const __m128d carrier = _mm_load_pd (f.carrierIncrement + at);
        const __m128d modulator = _mm_load_pd (f.modulatorIncrement + at);
        const __m128d feedbacks = _mm_and_pd (
            _mm_cmple_pd (_mm_and_pd (_mm_load_pd (f.modFeedback + at), magnitude), feedbackBound),
            _mm_cmple_pd (_mm_and_pd (_mm_load_pd (f.carrierFeedback + at), magnitude), feedbackBound));
        const __m128d index = _mm_cmple_pd (_mm_and_pd (_mm_load_pd (f.index + at), magnitude), indexBound);
        const __m128d increments = _mm_and_pd (_mm_and_pd (_mm_cmpge_pd (carrier, zero), _mm_cmplt_pd (carrier, length)),
                                               _mm_and_pd (_mm_cmpge_pd (modulator, zero), _mm_cmplt_pd (modulator, length)));
        return _mm_and_pd (_mm_and_pd (feedbacks, index), increments);
    };

    for (; k + 2 <= n; k += 2)
    {
        all1 = _mm_and_pd (all1, nearAt (f1, k));
        all2 = _mm_and_pd (all2, nearAt (f2, k));
        const __m128d crossed = _mm_mul_pd (cross, _mm_load_pd (gain2 + k));
        allCrossed = _mm_and_pd (allCrossed, _mm_cmple_pd (_mm_and_pd (crossed, magnitude), _mm_set1_pd (1.0e5)));
    }

    const __m128d all = _mm_and_pd (_mm_and_pd (all1, all2), allCrossed);
    near = _mm_movemask_pd (all) == 3;
#endif

    for (; k < n; ++k)
    {
        for (const FrameSeries* f : { &f1, &f2 })
            near = near && std::abs (f->modFeedback[k]) <= bound * qm7::tableLength
                && std::abs (f->carrierFeedback[k]) <= bound * qm7::tableLength
                && std::abs (f->index[k]) <= bound * qm7::OperatorFrame::halfEntries && f->carrierIncrement[k] >= 0.0
                && f->carrierIncrement[k] < qm7::tableLength && f->modulatorIncrement[k] >= 0.0
                && f->modulatorIncrement[k] < qm7::tableLength;

        near = near && std::abs (crossAmount * gain2[k]) <= 1.0e5;
    }

    return near;
}

/** A chunk's frames and gains, each sample's, and then what its operators make. */
struct Prepared
{
    FrameSeries frames1, frames2;
    alignas (64) double gain1[longest], gain2[longest], mix2[longest], signal2[longest], carrier1[longest];
    bool near;
};

/** The steps of a chunk, then each sample's frames and gains. */
void prepare (const qm7lanes::Alone& chunk, Prepared& p) noexcept
{
    const qm7lanes::Block& v = chunk.block;
    const qm7::Oscillator& o1 = *v.osc1;
    const qm7::Oscillator& o2 = *v.osc2;
    const int n = chunk.length;

    AloneSteps steps;
    stepAlone (chunk, steps);

    if (chunk.hold2)
        p.frames2.fill (chunk.frame2, n);
    else
        framesOf (o2, v.glide2Carrier, v.glide2Modulator, v.perHertz, -1.0f, steps, true, n, p.frames2);

    if (chunk.hold1)
        p.frames1.fill (chunk.frame1, n);
    else
        framesOf (o1, v.glide1Carrier, v.glide1Modulator, v.perHertz, 1.0f, steps, false, n, p.frames1);

    const double tremolo1 = o1.tremoloS, tremolo2 = o2.tremoloS, volume1 = o1.volumeS;
    const float volume2 = o2.volumeS;

    for (int k = 0; k < n; ++k)
    {
        const float lfo = steps.lfos[k];
        p.gain2[k] = (1.0 + tremolo2 * lfo) * steps.amps2[k];
        p.mix2[k] = (double) steps.mixes[k] * volume2;
        p.gain1[k] = (double) steps.oneMinusMixes[k] * (1.0 + tremolo1 * lfo) * volume1 * steps.amps1[k];
    }

    p.near = nearThroughout (p.frames1, p.frames2, p.gain2, v.crossAmount, n);
}


/** The outputs of a chunk, after its operators. */
void writeOutputs (const qm7lanes::Alone& chunk, const Prepared& p) noexcept
{
    const qm7lanes::Block& v = chunk.block;
    float* const left = v.left;
    float* const right = v.right;
    float* const osc1Out = v.osc1Out;
    float* const osc2Out = v.osc2Out;

    for (int k = 0; k < chunk.length; ++k)
    {
        const double out1 = p.gain1[k] * p.carrier1[k];
        const double out2 = p.mix2[k] * p.signal2[k];
        const double p1 = p.frames1.pan[k], p2 = p.frames2.pan[k];
        left[k] = (float) ((1.0 - p1) * out1 + (1.0 - p2) * out2);
        right[k] = (float) (p1 * out1 + p2 * out2);
        osc1Out[k] = (float) out1;
        osc2Out[k] = (float) out2;
    }
}

void renderAlone (const qm7lanes::Alone& chunk) noexcept
{
    Prepared p;
    prepare (chunk, p);
    const qm7lanes::Block& v = chunk.block;

    if (p.near)
        operatorsAlone<false> (*v.osc1, *v.osc2, p.frames1, p.frames2, p.gain2, v.crossAmount, v.sine, chunk.length,
                               p.signal2, p.carrier1);
    else
        operatorsAlone<true> (*v.osc1, *v.osc2, p.frames1, p.frames2, p.gain2, v.crossAmount, v.sine, chunk.length,
                              p.signal2, p.carrier1);

    writeOutputs (chunk, p);
}

/** The voices whose operators share a loop: four keep the processor's queue full
    of independent reads without running out of registers. */
constexpr int together = 4;

/** A voice's two oscillators' operators. */
struct OperatorPair
{
    qm7::OperatorState first, second;
};

template <size_t... voice>
std::array<OperatorPair, sizeof... (voice)> operatorsOf (const qm7lanes::Alone* chunks,
                                                         std::index_sequence<voice...>) noexcept
{
    return { { OperatorPair { qm7::OperatorState (*chunks[voice].block.osc1),
                              qm7::OperatorState (*chunks[voice].block.osc2) }... } };
}

/** operatorsAlone of `voices` chunks of one length in one loop: each voice's steps
    exactly as there, one voice after another within each sample. */
template <int voices, bool farReads>
void operatorsTogether (const qm7lanes::Alone* chunks, Prepared* const* p, int n) noexcept
{
    auto ops = operatorsOf (chunks, std::make_index_sequence<voices>());
    double cross[voices];
    const double* sine[voices];

    for (int i = 0; i < voices; ++i)
    {
        cross[i] = chunks[i].block.crossAmount;
        sine[i] = chunks[i].block.sine;
    }

    for (int i = 0; i < voices; ++i)
        p[i]->signal2[0] = p[i]->gain2[0] * ops[i].second.template step<farReads, false> (p[i]->frames2.at (0), 0.0, sine[i]);

    for (int k = 1; k < n; ++k)
    {
        const int j = k - 1;

        for (int i = 0; i < voices; ++i)
        {
            Prepared& q = *p[i];
            q.signal2[k] = q.gain2[k] * ops[i].second.template step<farReads, false> (q.frames2.at (k), 0.0, sine[i]);
            q.carrier1[j] = ops[i].first.template step<farReads> (q.frames1.at (j), cross[i] * q.signal2[j] * qm7::tableLength,
                                                                   sine[i]);
        }
    }

    for (int i = 0; i < voices; ++i)
    {
        Prepared& q = *p[i];
        const int j = n - 1;
        q.carrier1[j] = ops[i].first.template step<farReads> (q.frames1.at (j), cross[i] * q.signal2[j] * qm7::tableLength,
                                                               sine[i]);
        ops[i].first.storeTo (*chunks[i].block.osc1);
        ops[i].second.storeTo (*chunks[i].block.osc2);
    }
}

template <int voices>
void operatorsTogether (const qm7lanes::Alone* chunks, Prepared* const* p, bool near, int n) noexcept
{
    // the near reads where every voice's reads stay near: the far ones give the same bits
    if (near)
        operatorsTogether<voices, false> (chunks, p, n);
    else
        operatorsTogether<voices, true> (chunks, p, n);
}
} // namespace

void qm7lanes::renderAlonePlain (const Alone& chunk) noexcept
{
    renderAlone (chunk);
}

void qm7lanes::renderTogetherPlain (const Alone* chunks, int count) noexcept
{
    for (int first = 0; first < count; first += together)
    {
        const int group = std::min (together, count - first);

        if (group == 1)
        {
            renderAlone (chunks[first]);
            continue;
        }

        Prepared prepared[together];
        Prepared* p[together];
        bool near = true;

        for (int i = 0; i < group; ++i)
        {
            p[i] = &prepared[i];
            prepare (chunks[first + i], prepared[i]);
            near = near && prepared[i].near;
        }

        const int n = chunks[first].length;

        if (group == 2)
            operatorsTogether<2> (chunks + first, p, near, n);
        else if (group == 3)
            operatorsTogether<3> (chunks + first, p, near, n);
        else
            operatorsTogether<4> (chunks + first, p, near, n);

        for (int i = 0; i < group; ++i)
            writeOutputs (chunks[first + i], prepared[i]);
    }
}

void qm7lanes::exp2ToFloatPlain (const double* x, float* out) noexcept
{
    exp2ToFloat (x, out, lanes);
}

// The voice lanes' loop, compiled by the file that includes it inside a namespace
// of its own, after its target pragma: the oscillators' controls, the operators,
// the outputs and the render. Every vector expression is the scalar step's
// expression in the same order and precision, one voice (or oscillator) per lane,
// with contraction off.
//
// A run of samples goes through the steps one after the other, each over the whole
// run: the voice-level controls, the envelopes, the oscillators' controls into
// frames, the operators, the outputs. None of the controls depends on what the
// operators make, and each step's loop is short enough to keep its state in
// registers; its samples follow one another only through the step's own state, so
// the processor overlaps consecutive samples' work.
//
// Not a header to include anywhere else.
#include "objects/voice/qm7voiceLaneSteps.h"

/** Samples per run: the frames of a run stay in the first-level cache. */
constexpr int run = 16;

//==============================================================================
/** The controls of both oscillators of every voice, packed as the envelopes are. */
struct OscillatorLanes
{
    // parameters as received, and their smoothed values
    v16f carrierFeedback, carrierFeedbackEnvAmt, modIndex, modIndexEnvAmt, modIndexWahAmt, modFeedback,
        modFeedbackEnvAmt, volume, tremoloAmt, pan, panLfo;
    v16f carrierFeedbackS, carrierFeedbackEnvAmtS, modIndexS, modIndexEnvAmtS, wahS, modFeedbackS,
        modFeedbackEnvAmtS, volumeS, tremoloS, panS, panLfoS;
    v16i smoothersSettled;
    v16f vibratoAmt, modFreqFixTrig, modFreqFixVal;
    v16f carrierFeedbackLimit, modFeedbackLimit, indexLimit;
    v16f carrierGlide, modulatorGlide;
    v16f ampS, modS;
    EnvelopeLanes amp, mod;

    void load (qm7::Oscillator* const* o, const float* carrierGlides, const float* modulatorGlides) noexcept
    {
        qm7::Envelope* amps[oscillatorLanes];
        qm7::Envelope* mods[oscillatorLanes];

        for (int i = 0; i < oscillatorLanes; ++i)
        {
            const auto& x = *o[i];
            carrierFeedback[i] = x.carrierFeedback;
            carrierFeedbackEnvAmt[i] = x.carrierFeedbackEnvAmt;
            modIndex[i] = x.modIndex;
            modIndexEnvAmt[i] = x.modIndexEnvAmt;
            modIndexWahAmt[i] = x.modIndexWahAmt;
            modFeedback[i] = x.modFeedback;
            modFeedbackEnvAmt[i] = x.modFeedbackEnvAmt;
            volume[i] = x.volume;
            tremoloAmt[i] = x.tremoloAmt;
            pan[i] = x.pan;
            panLfo[i] = x.panLfo;
            carrierFeedbackS[i] = x.carrierFeedbackS;
            carrierFeedbackEnvAmtS[i] = x.carrierFeedbackEnvAmtS;
            modIndexS[i] = x.modIndexS;
            modIndexEnvAmtS[i] = x.modIndexEnvAmtS;
            wahS[i] = x.wahS;
            modFeedbackS[i] = x.modFeedbackS;
            modFeedbackEnvAmtS[i] = x.modFeedbackEnvAmtS;
            volumeS[i] = x.volumeS;
            tremoloS[i] = x.tremoloS;
            panS[i] = x.panS;
            panLfoS[i] = x.panLfoS;
            smoothersSettled[i] = x.smoothersSettled ? -1 : 0;
            vibratoAmt[i] = x.vibratoAmt;
            modFreqFixTrig[i] = x.modFreqFixTrig;
            modFreqFixVal[i] = x.modFreqFixVal;
            carrierFeedbackLimit[i] = x.carrierFeedbackLimit;
            modFeedbackLimit[i] = x.modFeedbackLimit;
            indexLimit[i] = x.indexLimit;
            carrierGlide[i] = carrierGlides[i];
            modulatorGlide[i] = modulatorGlides[i];
            ampS[i] = x.ampS;
            modS[i] = x.modS;
            amps[i] = &o[i]->amp;
            mods[i] = &o[i]->mod;
        }

        amp.load (amps);
        mod.load (mods);
    }

    void store (qm7::Oscillator* const* o, const bool* stored) const noexcept
    {
        qm7::Envelope* amps[oscillatorLanes];
        qm7::Envelope* mods[oscillatorLanes];

        for (int i = 0; i < oscillatorLanes; ++i)
        {
            auto& x = *o[i];
            amps[i] = &x.amp;
            mods[i] = &x.mod;

            if (! stored[i])
                continue;

            x.carrierFeedbackS = carrierFeedbackS[i];
            x.carrierFeedbackEnvAmtS = carrierFeedbackEnvAmtS[i];
            x.modIndexS = modIndexS[i];
            x.modIndexEnvAmtS = modIndexEnvAmtS[i];
            x.wahS = wahS[i];
            x.modFeedbackS = modFeedbackS[i];
            x.modFeedbackEnvAmtS = modFeedbackEnvAmtS[i];
            x.volumeS = volumeS[i];
            x.tremoloS = tremoloS[i];
            x.panS = panS[i];
            x.panLfoS = panLfoS[i];
            x.smoothersSettled = smoothersSettled[i] != 0;
            x.ampS = ampS[i];
            x.modS = modS[i];
        }

        amp.store (amps, stored);
        mod.store (mods, stored);
    }

    /** One smoother where the lane's smoothers still move; the coefficient of each half. */
    static void follow (v16f target, v16f& smoothed, double low, double high, v16i moving, v16i& moved) noexcept
    {
        const v16f next = narrow (qm7::smoothStep (wideLow (target), wideLow (smoothed), low),
                                  qm7::smoothStep (wideHigh (target), wideHigh (smoothed), high));
        moved = moved | (next != smoothed);
        smoothed = moving ? next : smoothed;
    }

    /** The smoothers' step of stepOscillatorControls, oscillator 2 in the low half. */
    void stepSmoothers() noexcept
    {
        using namespace qm7::smoothing;
        const v16i moving = ~smoothersSettled;
        v16i moved = splatInt16 (0);
        follow (volume, volumeS, settings, settings, moving, moved);
        follow (pan, panS, settings, settings, moving, moved);
        follow (carrierFeedbackEnvAmt, carrierFeedbackEnvAmtS, settings, settings, moving, moved);
        follow (modIndexEnvAmt, modIndexEnvAmtS, settings, settings, moving, moved);
        follow (modFeedbackEnvAmt, modFeedbackEnvAmtS, settings, settings, moving, moved);
        follow (modIndex, modIndexS, settings, settings, moving, moved);
        follow (tremoloAmt, tremoloS, lfoAmounts, lfoAmounts, moving, moved);
        follow (modIndexWahAmt, wahS, lfoAmounts, lfoAmounts, moving, moved);
        follow (panLfo, panLfoS, lfoAmounts, lfoAmounts, moving, moved);
        follow (carrierFeedback, carrierFeedbackS, qm7::smoothing::carrierFeedback, qm7::smoothing::carrierFeedback, moving, moved);
        follow (modFeedback, modFeedbackS, modFeedback2, modFeedback1, moving, moved);
        smoothersSettled = moving ? ~moved : smoothersSettled;
    }
};

/** What the operators and the outputs take of one sample: oscillator 2's values in
    [0], oscillator 1's in [1]. */
struct Frame
{
    vd carrierIncrement[2], modulatorIncrement[2], carrierFeedback[2], modFeedback[2], index[2];
    vd gain1, gain2, mix2;
    v16f pan;
};

/** Both tests of qm7::forwardPhases on one oscillator's phase steps. */
inline __mmask8 forwardSteps (vd increment) noexcept
{
    return _mm512_cmp_pd_mask ((__m512d) increment, _mm512_setzero_pd(), _CMP_GE_OQ)
         & _mm512_cmp_pd_mask ((__m512d) increment, _mm512_set1_pd (qm7::tableLength), _CMP_LT_OQ);
}

/** exp2 of every lane's vibrato octaves (the vibrato amount times the LFO); exp2 of
    a zero vibrato is exactly 1, and a register of zeros takes no exp2. */
inline v16f vibratoOf (const OscillatorLanes& o, v8f lfo8) noexcept
{
    const v16f vibratoProduct = o.vibratoAmt * join (lfo8, lfo8);
    const vd octaves[2] = { wideLow (vibratoProduct), wideHigh (vibratoProduct) };
    v8f halves[2];

    for (int h = 0; h < 2; ++h)
    {
        const vl still = octaves[h] == 0.0;
        halves[h] = splat8 (1.0f);

        if (any (~still))
            halves[h] = narrowMask (still) ? halves[h] : exp2ToFloat (octaves[h]);
    }

    return join (halves[0], halves[1]);
}

/** The gains of one sample, as the voice's loop works them out; returns whether the
    cross input stays within the bound of qm7::nearReads. */
inline bool workOutGains (const OscillatorLanes& o, const VoiceLanes& voice, v8f lfo8, v8f mix8, v8f oneMinusMix8,
                          Frame& f) noexcept
{
    const vd lfoWide = wide (lfo8);
    f.gain2 = (1.0 + wideLow (o.tremoloS) * lfoWide) * wideLow (o.ampS);
    f.mix2 = wide (mix8) * wideLow (o.volumeS);
    f.gain1 = wide (oneMinusMix8) * (1.0 + wideHigh (o.tremoloS) * lfoWide) * wideHigh (o.volumeS) * wideHigh (o.ampS);
    return _mm512_cmp_pd_mask (_mm512_abs_pd ((__m512d) (voice.crossAmount * f.gain2)), _mm512_set1_pd (1.0e5), _CMP_LE_OQ) == 0xff;
}

/** The frame of one sample from its controls: stepOscillatorControls after the
    smoothers (frequencies, feedback amounts, index, pan; the vibrato given) and the
    gains of the voice's loop. Returns whether every read position of the sample
    stays near (readNearTableAt holds) and every phase runs forward: qm7::nearReads
    and qm7::forwardPhases of both oscillators. Their bounds on the amounts are taken
    on the single-precision values (a widening and a scaling by a power of two keep
    every comparison's outcome), each test on its own and the masks joined after,
    not one comparison waiting for the last. */
inline bool workOutFrame (const OscillatorLanes& o, const VoiceLanes& voice, v8f lfo8, v8f pitch8, v8f mix8,
                          v8f oneMinusMix8, v16f vibrato, v16f panDirection, Frame& f) noexcept
{
    const v16f lfo = join (lfo8, lfo8);
    const v16f pitchRatio = join (pitch8, pitch8);

    const v16f t = o.modFreqFixTrig;
    const v16f modulatorFrequency = (1.0f - t) * o.modFreqFixVal + o.modulatorGlide * pitchRatio * vibrato * t;
    const v16f carrierFrequency = o.carrierGlide * pitchRatio * vibrato;

    const v16f carrierFeedbackNow = o.carrierFeedbackLimit * ((1.0f - o.carrierFeedbackEnvAmtS) + o.ampS * o.carrierFeedbackEnvAmtS) * o.carrierFeedbackS;
    const v16f modFeedbackNow = o.modFeedbackLimit * ((1.0f - o.modFeedbackEnvAmtS) + o.modS * o.modFeedbackEnvAmtS) * o.modFeedbackS;
    const v16f index = o.indexLimit * (o.wahS * lfo + ((1.0f - o.modIndexEnvAmtS) + o.modS * o.modIndexEnvAmtS) * o.modIndexS);
    const v16f clampedIndex = minOf (maxZero (index), 8.0f);

    const v16f panPosition = 0.5f * (o.panS + panDirection * o.panLfoS * lfo + 1.0f);
    f.pan = minOf (maxZero (panPosition), 1.0f);

    f.carrierIncrement[0] = wideLow (carrierFrequency) * voice.perHertz;
    f.carrierIncrement[1] = wideHigh (carrierFrequency) * voice.perHertz;
    f.modulatorIncrement[0] = wideLow (modulatorFrequency) * voice.perHertz;
    f.modulatorIncrement[1] = wideHigh (modulatorFrequency) * voice.perHertz;
    f.carrierFeedback[0] = wideLow (carrierFeedbackNow) * qm7::tableLength;
    f.carrierFeedback[1] = wideHigh (carrierFeedbackNow) * qm7::tableLength;
    f.modFeedback[0] = wideLow (modFeedbackNow) * qm7::tableLength;
    f.modFeedback[1] = wideHigh (modFeedbackNow) * qm7::tableLength;
    f.index[0] = wideLow (clampedIndex) * qm7::OperatorFrame::halfEntries;
    f.index[1] = wideHigh (clampedIndex) * qm7::OperatorFrame::halfEntries;

    const bool crossNear = workOutGains (o, voice, lfo8, mix8, oneMinusMix8, f);

    const __m512 bound = _mm512_set1_ps (1.0e5f);
    const __mmask16 amounts = _mm512_cmp_ps_mask (_mm512_abs_ps ((__m512) carrierFeedbackNow), bound, _CMP_LE_OQ)
                            & _mm512_cmp_ps_mask (_mm512_abs_ps ((__m512) modFeedbackNow), bound, _CMP_LE_OQ)
                            & _mm512_cmp_ps_mask (_mm512_abs_ps ((__m512) clampedIndex), bound, _CMP_LE_OQ);
    const __mmask8 steps = (forwardSteps (f.carrierIncrement[0]) & forwardSteps (f.carrierIncrement[1]))
                         & (forwardSteps (f.modulatorIncrement[0]) & forwardSteps (f.modulatorIncrement[1]));
    return crossNear && amounts == 0xffff && steps == 0xff;
}

//==============================================================================
/** One oscillator's operators in every lane. */
struct OperatorLanes
{
    vd carrierPhase, modulatorPhase, carrierMemory, modulatorMemory;

    void load (qm7::Oscillator* const* o) noexcept
    {
        for (int i = 0; i < lanes; ++i)
        {
            carrierPhase[i] = o[i]->carrierPhase;
            modulatorPhase[i] = o[i]->modulatorPhase;
            carrierMemory[i] = o[i]->carrierMemory;
            modulatorMemory[i] = o[i]->modulatorMemory;
        }
    }

    void store (qm7::Oscillator* const* o, int count) const noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            o[i]->carrierPhase = carrierPhase[i];
            o[i]->modulatorPhase = modulatorPhase[i];
            o[i]->carrierMemory = carrierMemory[i];
            o[i]->modulatorMemory = modulatorMemory[i];
        }
    }
};

/** readNearTableAt in every lane: the entry's index from the bits of b + 1.5 * 2^31,
    the eight entries loaded one by one (fewer instructions than a gather here). */
QM7_ALWAYS_INLINE vd readNear (vd b, const double* sine) noexcept
{
    const vd c = b + 1.5 * 2147483648.0;
    vl bits;
    std::memcpy (&bits, &c, sizeof bits);
    const __mmask8 exact = _mm512_testn_epi64_mask ((__m512i) bits, _mm512_set1_epi64 ((1 << 21) - 1));
    // the indices through memory: one store and eight loads take fewer of the
    // processor's shuffle units than moving each index out of the register
    alignas (64) int64_t at[lanes];
    _mm512_store_si512 (at, (__m512i) ((bits >> 21) & qm7::tableMask));
    vd out = { sine[at[0]], sine[at[1]], sine[at[2]], sine[at[3]], sine[at[4]], sine[at[5]], sine[at[6]], sine[at[7]] };

    if (__builtin_expect (exact != 0, 0))
        for (int i = 0; i < lanes; ++i)
            if ((exact >> i) & 1)
                out[i] = qm7::readTableExact<double, false> (sine, b[i]);

    return out;
}

/** wrapForwardStep in every lane. */
QM7_ALWAYS_INLINE vd wrapForward (vd b) noexcept
{
    return b >= qm7::tableLength ? b - qm7::tableLength : b;
}

/** OperatorState::step<false, crossed> in every lane, on the state in registers;
    returns the carrier's values. By hand: the table reads go through readNear's
    loads and exact-read fallback, which the scalar step's reads do not vectorise to. */
template <bool crossed>
QM7_ALWAYS_INLINE vd stepNear (vd& carrierPhase, vd& modulatorPhase, vd& carrierMemory, vd& modulatorMemory,
                               const Frame& f, int o, vd crossInEntries, const double* sine) noexcept
{
    const vd modFeedback = f.modFeedback[o] * modulatorMemory;
    const vd wHalf = readNear (crossed ? modFeedback + crossInEntries + modulatorPhase : modFeedback + modulatorPhase, sine);
    modulatorMemory = modulatorMemory * 0.5 + wHalf;
    const vd yHalf = readNear (f.carrierFeedback[o] * carrierMemory + f.index[o] * wHalf + carrierPhase, sine);
    carrierMemory = carrierMemory * 0.5 + yHalf;
    carrierPhase = wrapForward (carrierPhase + f.carrierIncrement[o]);
    modulatorPhase = wrapForward (modulatorPhase + f.modulatorIncrement[o]);
    return yHalf + yHalf;
}

/** OperatorState::step (far reads allowed), one lane at a time. */
template <bool crossed>
vd stepFar (OperatorLanes& s, const Frame& f, int o, vd crossInEntries, const double* sine) noexcept
{
    vd out;

    for (int i = 0; i < lanes; ++i)
    {
        qm7::OperatorState state (qm7::Oscillator {});
        state.carrierPhase = s.carrierPhase[i];
        state.modulatorPhase = s.modulatorPhase[i];
        state.carrierMemory = s.carrierMemory[i];
        state.modulatorMemory = s.modulatorMemory[i];
        qm7::OperatorFrame frame;
        frame.carrierIncrement = f.carrierIncrement[o][i];
        frame.modulatorIncrement = f.modulatorIncrement[o][i];
        frame.carrierFeedbackEntries = f.carrierFeedback[o][i];
        frame.modFeedbackEntries = f.modFeedback[o][i];
        frame.indexHalfEntries = f.index[o][i];
        frame.pan = 0.0;
        out[i] = state.step<true, crossed> (frame, crossInEntries[i], sine);
        s.carrierPhase[i] = state.carrierPhase;
        s.modulatorPhase[i] = state.modulatorPhase;
        s.carrierMemory[i] = state.carrierMemory;
        s.modulatorMemory[i] = state.modulatorMemory;
    }

    return out;
}

/** The operators of a run whose reads all stay near: oscillator 1 a sample behind
    oscillator 2, as in the voice's own loop, so the two oscillators' chains in one
    pass are independent. signal2 and carrier1 take each sample's values. */
void operatorsNear (OperatorLanes& o2, OperatorLanes& o1, const Frame* frames, int length, vd crossAmount,
                    const double* sine, vd* signal2, vd* carrier1) noexcept
{
    vd cp2 = o2.carrierPhase, mp2 = o2.modulatorPhase, cm2 = o2.carrierMemory, mm2 = o2.modulatorMemory;
    vd cp1 = o1.carrierPhase, mp1 = o1.modulatorPhase, cm1 = o1.carrierMemory, mm1 = o1.modulatorMemory;
    const vd zero = splat (0.0);

    signal2[0] = frames[0].gain2 * stepNear<false> (cp2, mp2, cm2, mm2, frames[0], 0, zero, sine);

    for (int k = 1; k < length; ++k)
    {
        signal2[k] = frames[k].gain2 * stepNear<false> (cp2, mp2, cm2, mm2, frames[k], 0, zero, sine);
        const int j = k - 1;
        carrier1[j] = stepNear<true> (cp1, mp1, cm1, mm1, frames[j], 1, crossAmount * signal2[j] * qm7::tableLength, sine);
    }

    const int j = length - 1;
    carrier1[j] = stepNear<true> (cp1, mp1, cm1, mm1, frames[j], 1, crossAmount * signal2[j] * qm7::tableLength, sine);

    o2 = OperatorLanes { cp2, mp2, cm2, mm2 };
    o1 = OperatorLanes { cp1, mp1, cm1, mm1 };
}

/** The operators of a run with a far read somewhere: sample by sample, near samples
    in lanes and the others one lane at a time. */
void operatorsAnywhere (OperatorLanes& o2, OperatorLanes& o1, const Frame* frames, const bool* near, int length,
                        vd crossAmount, const double* sine, vd* signal2, vd* carrier1) noexcept
{
    const vd zero = splat (0.0);

    for (int k = 0; k < length; ++k)
    {
        const Frame& f = frames[k];

        if (near[k])
        {
            signal2[k] = f.gain2 * stepNear<false> (o2.carrierPhase, o2.modulatorPhase, o2.carrierMemory, o2.modulatorMemory,
                                                    f, 0, zero, sine);
            carrier1[k] = stepNear<true> (o1.carrierPhase, o1.modulatorPhase, o1.carrierMemory, o1.modulatorMemory, f, 1,
                                          crossAmount * signal2[k] * qm7::tableLength, sine);
        }
        else
        {
            signal2[k] = f.gain2 * stepFar<false> (o2, f, 0, zero, sine);
            carrier1[k] = stepFar<true> (o1, f, 1, crossAmount * signal2[k] * qm7::tableLength, sine);
        }
    }
}

/** Eight rows of eight floats turned into eight columns. */
inline void transpose8 (__m256* r) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);
    r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}

/** The lanes' samples of one output (a row per sample) into each voice's block from start. */
void storeOutput (const v8f* rows, int length, float* const* to, int count, int start) noexcept
{
    int k = 0;

    for (; k + 8 <= length; k += 8)
    {
        __m256 r[8];

        for (int j = 0; j < 8; ++j)
            r[j] = (__m256) rows[k + j];

        transpose8 (r);

        for (int i = 0; i < count; ++i)
            _mm256_storeu_ps (to[i] + start + k, r[i]);
    }

    for (; k < length; ++k)
        for (int i = 0; i < count; ++i)
            to[i][start + k] = rows[k][i];
}

//==============================================================================
/** The render: per run, the voice's own loop's steps over the whole run (mix, pitch
    envelope, LFO; both oscillators' envelopes; their controls into frames), then the
    operators, then the outputs, which leave the lanes eight samples at a time. */
void renderLanes (const Block* blocks, int count, int n) noexcept
{
    const Block* b[lanes];

    for (int i = 0; i < lanes; ++i)
        b[i] = &blocks[i < count ? i : 0]; // spare lanes repeat the first voice and are not stored

    VoiceLanes voice;
    OscillatorLanes o;
    OperatorLanes operators2, operators1;
    qm7::Oscillator* packed[oscillatorLanes];
    qm7::Oscillator* first[lanes];
    qm7::Oscillator* second[lanes];
    float carrierGlides[oscillatorLanes], modulatorGlides[oscillatorLanes];
    bool stored[oscillatorLanes];
    float* leftOut[lanes];
    float* rightOut[lanes];
    float* osc1Out[lanes];
    float* osc2Out[lanes];
    const double* const sine = blocks[0].sine; // the batch groups voices of one table

    for (int i = 0; i < lanes; ++i)
    {
        first[i] = b[i]->osc1;
        second[i] = b[i]->osc2;
        packed[i] = b[i]->osc2;
        packed[lanes + i] = b[i]->osc1;
        carrierGlides[i] = b[i]->glide2Carrier;
        modulatorGlides[i] = b[i]->glide2Modulator;
        carrierGlides[lanes + i] = b[i]->glide1Carrier;
        modulatorGlides[lanes + i] = b[i]->glide1Modulator;
        stored[i] = stored[lanes + i] = i < count;
        leftOut[i] = b[i]->left;
        rightOut[i] = b[i]->right;
        osc1Out[i] = b[i]->osc1Out;
        osc2Out[i] = b[i]->osc2Out;
    }

    // Where every voice and both its oscillators hold (qm7::controlsHold, a held
    // pitch envelope and a finite LFO), a step of the envelopes, smoothers or limit
    // factors changes nothing and the LFO reaches no frame: each sample's frame is
    // the first one's, but for the gains (a tremolo, the mix). Holding stays so for
    // the whole block.
    bool holds = true;

    for (int i = 0; i < count && holds; ++i)
        holds = qm7lanes::holds (blocks[i]);

    // Where only the envelopes hold (qm7::envelopesHold; the LFO may reach the
    // frames, as a vibrato does), their steps change nothing either: each sample's
    // smoothed envelope outputs are the first one's. Holding stays so for the block.
    bool envelopesStill = true;

    for (int i = 0; i < count && envelopesStill; ++i)
        envelopesStill = qm7::envelopesHold (*blocks[i].osc1) && qm7::envelopesHold (*blocks[i].osc2);

    voice.load (b);
    o.load (packed, carrierGlides, modulatorGlides);
    operators2.load (second);
    operators1.load (first);

    // oscillator 2 in the low lanes: it repeats its held level at a repetition's
    // first sample, and its pan LFO runs the other way
    constexpr __mmask16 outputOnRepeat = 0x00ff;
    const v16f panDirection = join (splat8 (-1.0f), splat8 (1.0f));
    const v16f fastReleaseRate = join (voice.fastReleaseRate, voice.fastReleaseRate);

    alignas (64) Frame frames[run];
    alignas (64) v8f lfos[run], pitches[run], mixes[run], oneMinusMixes[run];
    alignas (64) v16f ampSs[run], modSs[run];

    if (envelopesStill)
        for (int k = 0; k < run; ++k)
        {
            ampSs[k] = o.ampS;
            modSs[k] = o.modS;
        }
    alignas (64) vd signal2[run], carrier1[run];
    alignas (64) v8f left[run], right[run], out1s[run], out2s[run];
    bool near[run];

    for (int start = 0; start < n; start += run)
    {
        const int length = std::min (run, n - start);

        // Mix, pitch envelope and LFO; a step that would leave every lane as it is
        // is left out (the mix's 1 - mix is brought up to date, as the voice's loop does).
        const bool mixHolds = voice.mixHolds();
        const bool pitchHolds = voice.pitchHolds();

        if (mixHolds)
            voice.oneMinusMixS = 1.0f - voice.mixS;

        for (int k = 0; k < length; ++k)
        {
            if (! mixHolds)
                voice.stepMix();

            if (! pitchHolds)
                voice.stepPitch();

            pitches[k] = voice.pitchOutput;
            mixes[k] = voice.mixS;
            oneMinusMixes[k] = voice.oneMinusMixS;
        }

        if (voice.introHolds())
            voice.runLfo<true, run> (length, lfos);
        else
            voice.runLfo<false, run> (length, lfos);

        o.amp.findHeldStill();
        o.mod.findHeldStill();

        // Both oscillators' envelopes: where the amplitude envelope has finished both
        // outputs are 0 (checked before its step, as stepEnvelopes does). Held
        // envelopes step to where they are.
        for (int k = 0; k < (envelopesStill ? 0 : length); ++k)
        {
            const __mmask16 active = (__mmask16) ~o.amp.finished;
            o.amp.output = _mm512_maskz_mov_ps (active, o.amp.output);
            o.mod.output = _mm512_maskz_mov_ps (active, o.mod.output);

            if (active != 0)
            {
                o.amp.stepAmplitude (active, (__m512) o.ampS, (__m512) fastReleaseRate, outputOnRepeat);
                o.mod.stepModulation (active);
            }

            o.ampS = qm7::followAmplitude ((v16f) o.amp.output, o.ampS);
            o.modS = qm7::followModulation ((v16f) o.mod.output, o.modS);
            ampSs[k] = o.ampS;
            modSs[k] = o.modS;
        }

        // The controls into frames; the smoothers step sample by sample while one moves.
        // The vibrato's exp2 first, in a loop of its own: its chain is long, and the
        // processor overlaps the samples' chains in a short loop. Where every
        // oscillator's controls hold, the first sample's frame is every sample's but
        // for the gains (see holds).
        const bool settled = all (o.smoothersSettled);
        bool allNear = true;
        alignas (64) v16f vibratos[run];

        for (int k = 0; k < (holds ? 1 : length); ++k)
            vibratos[k] = vibratoOf (o, lfos[k]);

        if (holds)
        {
            const bool firstNear = workOutFrame (o, voice, lfos[0], pitches[0], mixes[0], oneMinusMixes[0], vibratos[0],
                                                 panDirection, frames[0]);
            near[0] = firstNear;

            for (int k = 1; k < length; ++k)
            {
                frames[k] = frames[0];
                near[k] = workOutGains (o, voice, lfos[k], mixes[k], oneMinusMixes[k], frames[k]) && firstNear;
            }

            for (int k = 0; k < length; ++k)
                allNear = allNear && near[k];
        }
        else
        {
            for (int k = 0; k < length; ++k)
            {
                if (! settled)
                    o.stepSmoothers();

                o.ampS = ampSs[k];
                o.modS = modSs[k];
                Frame& f = frames[k];
                near[k] = workOutFrame (o, voice, lfos[k], pitches[k], mixes[k], oneMinusMixes[k], vibratos[k], panDirection, f);
                allNear = allNear && near[k];
            }
        }

        if (allNear)
            operatorsNear (operators2, operators1, frames, length, voice.crossAmount, sine, signal2, carrier1);
        else
            operatorsAnywhere (operators2, operators1, frames, near, length, voice.crossAmount, sine, signal2, carrier1);

        for (int k = 0; k < length; ++k)
        {
            const Frame& f = frames[k];
            const vd out1 = f.gain1 * carrier1[k];
            const vd out2 = f.mix2 * signal2[k];
            const vd p1 = wideHigh (f.pan), p2 = wideLow (f.pan);
            left[k] = narrow ((1.0 - p1) * out1 + (1.0 - p2) * out2);
            right[k] = narrow (p1 * out1 + p2 * out2);
            out1s[k] = narrow (out1);
            out2s[k] = narrow (out2);
        }

        storeOutput (left, length, leftOut, count, start);
        storeOutput (right, length, rightOut, count, start);
        storeOutput (out1s, length, osc1Out, count, start);
        storeOutput (out2s, length, osc2Out, count, start);
    }

    voice.store (b, count);
    o.store (packed, stored);
    operators2.store (second, count);
    operators1.store (first, count);
}

void exp2Lanes (const double* x, float* out) noexcept
{
    vd v;
    std::memcpy (&v, x, sizeof v);
    const v8f r = exp2ToFloat (v);
    std::memcpy (out, &r, sizeof r);
}

// The voice's block: controls worked out chunk by chunk, the operators a sample
// behind them, settled chunks on fixed frames.
#include "objects/voice/qm7voice.h"

#include "engine/VectorPaths.h"
#include "objects/voice/qm7voiceLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #include <immintrin.h>
#endif

namespace
{
/** Restarts the LFO, the pitch envelope and all four envelopes at the note's sample. */
void startNote (qm7voice::VoiceState& s) noexcept
{
    s.lfo.phase = 0.0f;
    s.lfo.introLevel = 0.0f;
    s.lfo.counter = 0.0f;

    auto& p = s.pitch;
    p.stage = qm7::pitchAttack;
    p.position = p.attackRate == 1.0f ? 1.0f : 0.0f;
    p.releasePosition = 0.0f;
    p.holdValue = 1.0f;

    for (int osc = 0; osc < 2; ++osc)
    {
        for (auto* e : { &s.osc[osc].amp, &s.osc[osc].mod })
        {
            // oscillator 2's modulation envelope resumes its attack from where it is
            const float attackFrom = (osc == 1 && e == &s.osc[1].mod) ? e->output : 0.0f;
            e->stage = qm7::attackStage;
            e->attackPosition = e->attackRate == 1.0f ? 1.0f : attackFrom;
            e->decayPosition = e->decayRate == 1.0f ? 1.0f : 0.0f;
            e->releasePosition = 1.0f;
            e->repeatCountdown = e->repeatSetting > 0.0f ? 1.0f : 0.0f;
            e->heldLevel = e->sustainLevel;
            e->cycleHeight = 1.0f;
            e->attackStart = 0.0f;
        }

        s.osc[osc].amp.finished = false;
        s.osc[osc].amp.fastRelease = false;
    }

    s.startPending = false;
}

/** Samples per chunk: a block is worked out chunk by chunk, controls before outputs. */
constexpr int chunkSize = 64;

/** The operators and outputs of a chunk in which nothing reaches them but the
    operators themselves: fixed frames, gains and pans. */
template <bool farReads>
struct SettledOperators
{
    qm7::OperatorState operators1, operators2;
    const qm7::OperatorFrame frame1, frame2;
    const double gain1, gain2, mix2, crossAmount;
    const double p1, p2, leftShare1, leftShare2;
    const double* const sine;
    float* const left;
    float* const right;
    float* const osc1Out;
    float* const osc2Out;

    /** Oscillator 2's signal before volume and mix. */
    QM7_ALWAYS_INLINE double oscillator2() noexcept { return gain2 * operators2.step<farReads, false> (frame2, 0.0, sine); }

    /** Oscillator 1's carrier value, modulated by oscillator 2's signal. */
    QM7_ALWAYS_INLINE double oscillator1 (double signal2) noexcept
    {
        return operators1.step<farReads> (frame1, crossAmount * signal2 * qm7::tableLength, sine);
    }

    /** The outputs of a run of samples, from oscillator 1's carrier values and
        oscillator 2's signals. */
    void writeOutputs (const double* carrier1s, const double* signal2s, int length) noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            const double out1 = gain1 * carrier1s[k];
            const double out2 = mix2 * signal2s[k];
            left[k] = (float) (leftShare1 * out1 + leftShare2 * out2);
            right[k] = (float) (p1 * out1 + p2 * out2);
            osc1Out[k] = (float) out1;
            osc2Out[k] = (float) out2;
        }
    }
};

/** A chunk (1 to chunkSize samples) in which only the LFO moves and no LFO amount
    reaches the sound: the operators run on fixed frames and gains, the LFO
    advances beside them. The values are those of the general loop in render,
    which would step the pitch envelope, glides, envelopes and smoothers to where
    they already are. */
template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
QM7_ALWAYS_INLINE void renderSettledChunkBody (qm7::Lfo& lfoState, const float* lfoWave, qm7::Oscillator& o1,
                                               qm7::Oscillator& o2, const qm7::OperatorFrame& frame1,
                                               const qm7::OperatorFrame& frame2, double gain1, double gain2, double mix2,
                                               double crossAmount, const double* sine, float* left, float* right,
                                               float* osc1Out, float* osc2Out, int length) noexcept
{
    qm7::Lfo lfo = lfoState; // a local the compiler can keep in registers

    if (noisy)
        lfo.random.catchUpSkipped();

    const double p1 = frame1.pan, p2 = frame2.pan;
    SettledOperators<farReads> operators { qm7::OperatorState (o1), qm7::OperatorState (o2),
                                           frame1, frame2,
                                           gain1, gain2, mix2, crossAmount, p1, p2, 1.0 - p1, 1.0 - p2, sine,
                                           left, right, osc1Out, osc2Out };

    // Oscillator 1 runs one sample behind oscillator 2, whose signal modulates it,
    // so the two oscillators' feedback chains in one pass are independent. The
    // outputs follow in a pass of their own: the loop keeps to the chains.
    double carrier1s[chunkSize], signal2s[chunkSize];

    if (! lfoApart)
        lfo.step<introHeld, noisy, everySample> (lfoWave);

    signal2s[0] = operators.oscillator2();

    for (int k = 1; k < length; ++k)
    {
        if (! lfoApart)
            lfo.step<introHeld, noisy, everySample> (lfoWave);

        signal2s[k] = operators.oscillator2();
        carrier1s[k - 1] = operators.oscillator1 (signal2s[k - 1]);
    }

    carrier1s[length - 1] = operators.oscillator1 (signal2s[length - 1]);
    operators.writeOutputs (carrier1s, signal2s, length);

    if (! lfoApart)
        lfoState = lfo;

    operators.operators1.storeTo (o1);
    operators.operators2.storeTo (o2);
}

template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
void renderSettledChunk (qm7::Lfo& lfoState, const float* lfoWave, qm7::Oscillator& o1, qm7::Oscillator& o2,
                         const qm7::OperatorFrame& frame1, const qm7::OperatorFrame& frame2, double gain1, double gain2,
                         double mix2, double crossAmount, const double* sine, float* left, float* right, float* osc1Out,
                         float* osc2Out, int length) noexcept
{
    renderSettledChunkBody<farReads, introHeld, noisy, everySample, lfoApart> (lfoState, lfoWave, o1, o2, frame1, frame2, gain1, gain2,
                                                                     mix2, crossAmount, sine, left, right, osc1Out, osc2Out,
                                                                     length);
}

/** What renderSettledChunk takes, for one voice of a pair. */
struct SettledVoice
{
    qm7::Lfo& lfo;
    const float* lfoWave;
    qm7::Oscillator& o1;
    qm7::Oscillator& o2;
    const qm7::OperatorFrame& frame1;
    const qm7::OperatorFrame& frame2;
    double gain1, gain2, mix2, crossAmount;
    const double* sine;
    float* left;
    float* right;
    float* osc1Out;
    float* osc2Out;
};

/** Nothing to do beside a pair's loop. */
struct NothingBeside
{
    QM7_ALWAYS_INLINE void step() noexcept {}
};

/** Two voices' settled chunks of the same length and loop in one loop: each voice
    takes exactly the steps renderSettledChunk gives it, in the same order, and the
    two voices' steps alternate. The voices share no state, so their chains are
    independent and overlap; beside.step() runs once per sample beside them. */
template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false, typename Beside = NothingBeside>
QM7_ALWAYS_INLINE void renderSettledPairBody (const SettledVoice& a, const SettledVoice& b, int length,
                                              Beside&& beside = {}) noexcept
{
    qm7::Lfo lfoA = a.lfo, lfoB = b.lfo;

    if (noisy)
    {
        lfoA.random.catchUpSkipped();
        lfoB.random.catchUpSkipped();
    }

    SettledOperators<farReads> operatorsA { qm7::OperatorState (a.o1), qm7::OperatorState (a.o2),
                                            a.frame1, a.frame2,
                                            a.gain1, a.gain2, a.mix2, a.crossAmount, a.frame1.pan, a.frame2.pan,
                                            1.0 - a.frame1.pan, 1.0 - a.frame2.pan, a.sine,
                                            a.left, a.right, a.osc1Out, a.osc2Out };
    SettledOperators<farReads> operatorsB { qm7::OperatorState (b.o1), qm7::OperatorState (b.o2),
                                            b.frame1, b.frame2,
                                            b.gain1, b.gain2, b.mix2, b.crossAmount, b.frame1.pan, b.frame2.pan,
                                            1.0 - b.frame1.pan, 1.0 - b.frame2.pan, b.sine,
                                            b.left, b.right, b.osc1Out, b.osc2Out };

    double carrier1sA[chunkSize], signal2sA[chunkSize], carrier1sB[chunkSize], signal2sB[chunkSize];
    beside.step();

    if (! lfoApart)
        lfoA.step<introHeld, noisy, everySample> (a.lfoWave);

    signal2sA[0] = operatorsA.oscillator2();

    if (! lfoApart)
        lfoB.step<introHeld, noisy, everySample> (b.lfoWave);

    signal2sB[0] = operatorsB.oscillator2();

    for (int k = 1; k < length; ++k)
    {
        beside.step();

        if (! lfoApart)
            lfoA.step<introHeld, noisy, everySample> (a.lfoWave);

        signal2sA[k] = operatorsA.oscillator2();
        carrier1sA[k - 1] = operatorsA.oscillator1 (signal2sA[k - 1]);

        if (! lfoApart)
            lfoB.step<introHeld, noisy, everySample> (b.lfoWave);

        signal2sB[k] = operatorsB.oscillator2();
        carrier1sB[k - 1] = operatorsB.oscillator1 (signal2sB[k - 1]);
    }

    carrier1sA[length - 1] = operatorsA.oscillator1 (signal2sA[length - 1]);
    carrier1sB[length - 1] = operatorsB.oscillator1 (signal2sB[length - 1]);
    operatorsA.writeOutputs (carrier1sA, signal2sA, length);
    operatorsB.writeOutputs (carrier1sB, signal2sB, length);

    if (! lfoApart)
    {
        a.lfo = lfoA;
        b.lfo = lfoB;
    }

    operatorsA.operators1.storeTo (a.o1);
    operatorsA.operators2.storeTo (a.o2);
    operatorsB.operators1.storeTo (b.o1);
    operatorsB.operators2.storeTo (b.o2);
}

template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
void renderSettledPair (const SettledVoice& a, const SettledVoice& b, int length) noexcept
{
    renderSettledPairBody<farReads, introHeld, noisy, everySample, lfoApart> (a, b, length);
}

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
    #define QM7_WIDE_REGISTERS 1

// The same loops with AVX-512's 32 registers, where the processor has them: two
// voices' chains and frames then fit without spilling a chain's state to memory,
// and one voice's spill less. The target enables FMA, so contraction is switched
// off: every product and sum rounds as in the plain loops.
template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
__attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void
    renderSettledChunkWide (qm7::Lfo& lfoState, const float* lfoWave, qm7::Oscillator& o1, qm7::Oscillator& o2,
                            const qm7::OperatorFrame& frame1, const qm7::OperatorFrame& frame2, double gain1, double gain2,
                            double mix2, double crossAmount, const double* sine, float* left, float* right, float* osc1Out,
                            float* osc2Out, int length) noexcept
{
    renderSettledChunkBody<farReads, introHeld, noisy, everySample, lfoApart> (lfoState, lfoWave, o1, o2, frame1, frame2, gain1, gain2,
                                                                     mix2, crossAmount, sine, left, right, osc1Out, osc2Out,
                                                                     length);
}

template <bool farReads, bool introHeld, bool noisy, bool everySample, bool lfoApart = false>
__attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void
    renderSettledPairWide (const SettledVoice& a, const SettledVoice& b, int length) noexcept
{
    renderSettledPairBody<farReads, introHeld, noisy, everySample, lfoApart> (a, b, length);
}

// GCC's own intrinsics fill unused lanes from a deliberately undefined vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    #pragma GCC diagnostic ignored "-Wuninitialized"

/** What one voice's operators take in a lane: its oscillators, frames, gains and outputs. */
struct LaneVoice
{
    qm7::Oscillator* o1;
    qm7::Oscillator* o2;
    const qm7::OperatorFrame* frame1;
    const qm7::OperatorFrame* frame2;
    double gain1, gain2, mix2, crossAmount;
    float* left;
    float* right;
    float* osc1Out;
    float* osc2Out;
};

/** Where a batch's quiet LFOs (no noise, fade-in held) of one chunk length are,
    and their voices' operators. */
struct QuietLfos
{
    qm7::Lfo* lfos[8];
    const float* waves[8];
    LaneVoice voices[8];
    const double* sine = nullptr; // the table every voice of the group reads
    int count = 0, length = 0;
    bool stepped = false;
};

/** Up to eight voices' quiet LFOs, one voice per lane, a sample per step(): what
    Lfo::step<true, false, false> does to each. A renewal whose held value is 0
    would draw a random number, so from such a sample on the voices wait for
    finish(), which steps them one by one. */
struct QuietLfoLanes
{
    static constexpr int lanes = 8;

    QuietLfos& lfos;
    __m256 phase, tableValue, rawValue, smoothedValue, counter;
    __m256 increment, period, oneMinusNoise, smooth, oneMinusSmooth;
    __m512i waveOffsets;
    __m256i renewals;
    int steps = 0;
    bool stopped = false;

    __attribute__ ((target ("avx512f,avx512vl"))) explicit QuietLfoLanes (QuietLfos& l) noexcept : lfos (l)
    {
        alignas (32) float values[10][lanes];
        alignas (64) int64_t offsets[lanes];
        const auto base = reinterpret_cast<intptr_t> (lfos.waves[0]);

        for (int i = 0; i < lanes; ++i)
        {
            const int from = i < lfos.count ? i : 0; // spare lanes repeat the first voice and are not stored
            const auto& lfo = *lfos.lfos[from];
            int f = 0;

            for (float x : { lfo.phase, lfo.tableValue, lfo.rawValue, lfo.smoothedValue, lfo.counter, lfo.increment,
                             lfo.period, lfo.oneMinusNoise, lfo.smooth, lfo.oneMinusSmooth })
                values[f++][i] = x;

            offsets[i] = reinterpret_cast<intptr_t> (lfos.waves[from]) - base;
        }

        phase = _mm256_load_ps (values[0]);
        tableValue = _mm256_load_ps (values[1]);
        rawValue = _mm256_load_ps (values[2]);
        smoothedValue = _mm256_load_ps (values[3]);
        counter = _mm256_load_ps (values[4]);
        increment = _mm256_load_ps (values[5]);
        period = _mm256_load_ps (values[6]);
        oneMinusNoise = _mm256_load_ps (values[7]);
        smooth = _mm256_load_ps (values[8]);
        oneMinusSmooth = _mm256_load_ps (values[9]);
        waveOffsets = _mm512_load_si512 (offsets);
        renewals = _mm256_setzero_si256();
    }

    __attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void step() noexcept
    {
        if (stopped)
            return;

        const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
        const __mmask8 renew = _mm256_cmp_ps_mask (counter, period, _CMP_GE_OQ);
        const __m256i entry = _mm256_and_si256 (_mm256_cvttps_epi32 (_mm256_mul_ps (phase, _mm256_set1_ps ((float) qm7::tableLength))),
                                                _mm256_set1_epi32 (qm7::tableMask));
        const __m512i at = _mm512_add_epi64 (_mm512_slli_epi64 (_mm512_cvtepi32_epi64 (entry), 2), waveOffsets);
        const __m256 read = _mm512_i64gather_ps (at, lfos.waves[0], 1);
        const __m512d next = _mm512_add_pd (_mm512_mul_pd (_mm512_cvtps_pd (read), _mm512_set1_pd (0.01)),
                                            _mm512_mul_pd (_mm512_cvtps_pd (tableValue), _mm512_set1_pd (0.99)));
        const __m256 nextValue = _mm512_cvtpd_ps (next);
        const __m256 held = _mm256_mul_ps (nextValue, oneMinusNoise);

        if (_mm256_mask_cmp_ps_mask (renew, held, zero, _CMP_EQ_OQ) != 0)
        {
            stopped = true;
            return;
        }

        tableValue = _mm256_mask_mov_ps (tableValue, renew, nextValue);
        rawValue = _mm256_mask_mov_ps (rawValue, renew, held);
        counter = _mm256_add_ps (_mm256_mask_mov_ps (counter, renew, zero), one);
        renewals = _mm256_mask_add_epi32 (renewals, renew, renewals, _mm256_set1_epi32 (1));
        smoothedValue = _mm256_add_ps (_mm256_mul_ps (rawValue, oneMinusSmooth), _mm256_mul_ps (smoothedValue, smooth));

        phase = _mm256_add_ps (phase, increment);
        const __mmask8 wrap = _mm256_cmp_ps_mask (phase, one, _CMP_GE_OQ);
        phase = _mm256_mask_sub_ps (phase, wrap, phase, one);
        const __mmask8 farWrap = _mm256_mask_cmp_ps_mask (wrap, phase, one, _CMP_GE_OQ);

        if (farWrap != 0)
            phase = _mm256_mask_sub_ps (phase, farWrap, phase, _mm256_roundscale_ps (phase, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));

        ++steps;
    }

    /** Stores the lanes and steps each voice alone up to length samples. */
    __attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void finish() noexcept
    {
        alignas (32) float values[5][lanes];
        alignas (32) int32_t renewed[lanes];
        _mm256_store_ps (values[0], phase);
        _mm256_store_ps (values[1], tableValue);
        _mm256_store_ps (values[2], rawValue);
        _mm256_store_ps (values[3], smoothedValue);
        _mm256_store_ps (values[4], counter);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (renewed), renewals);

        for (int i = 0; i < lfos.count; ++i)
        {
            auto& lfo = *lfos.lfos[i];
            lfo.phase = values[0][i];
            lfo.tableValue = values[1][i];
            lfo.rawValue = values[2][i];
            lfo.smoothedValue = values[3][i];
            lfo.counter = values[4][i];
            lfo.random.skipUniforms ((uint64_t) renewed[i]);

            for (int k = steps; k < lfos.length; ++k)
                lfo.step<true, false, false> (lfos.waves[i]);
        }

        lfos.stepped = true;
    }
};

/** A batch's quiet LFOs on their own. */
__attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void stepQuietLfosWide (QuietLfos& lfos) noexcept
{
    QuietLfoLanes lanes (lfos);

    for (int k = 0; k < lfos.length; ++k)
        lanes.step();

    lanes.finish();
}

/** A pair of voices whose LFOs the batch steps apart, with the batch's quiet LFOs
    of that length stepped beside their operators. */
__attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void
    renderQuietPairBesideLfosWide (const SettledVoice& a, const SettledVoice& b, int length, QuietLfos& lfos) noexcept
{
    QuietLfoLanes lanes (lfos);
    renderSettledPairBody<false, true, false, false, true> (a, b, length, lanes);
    lanes.finish();
}

/** A group's operators, one voice per lane, a sample per step: each lane takes
    exactly the steps SettledOperators<false> gives its voice, in the same order. */
struct OperatorLanes
{
    static constexpr int lanes = 8;

    const QuietLfos& group;
    __m512d carrierPhase1, modulatorPhase1, carrierMemory1, modulatorMemory1;
    __m512d carrierPhase2, modulatorPhase2, carrierMemory2, modulatorMemory2;
    __m512d carrierIncrement1, modulatorIncrement1, carrierFeedback1, modFeedback1, index1;
    __m512d carrierIncrement2, modulatorIncrement2, carrierFeedback2, modFeedback2, index2;
    __m512d gain2, crossAmount;

    __attribute__ ((target ("avx512f,avx512vl"))) explicit OperatorLanes (const QuietLfos& g) noexcept : group (g)
    {
        alignas (64) double values[20][lanes];

        for (int i = 0; i < lanes; ++i)
        {
            const auto& v = group.voices[i < group.count ? i : 0]; // spare lanes repeat the first voice, unstored
            const auto &o1 = *v.o1, &o2 = *v.o2;
            const auto &f1 = *v.frame1, &f2 = *v.frame2;
            int f = 0;

            for (double x : { o1.carrierPhase, o1.modulatorPhase, o1.carrierMemory, o1.modulatorMemory,
                              o2.carrierPhase, o2.modulatorPhase, o2.carrierMemory, o2.modulatorMemory,
                              f1.carrierIncrement, f1.modulatorIncrement, f1.carrierFeedbackEntries,
                              f1.modFeedbackEntries, f1.indexHalfEntries, f2.carrierIncrement, f2.modulatorIncrement,
                              f2.carrierFeedbackEntries, f2.modFeedbackEntries, f2.indexHalfEntries, v.gain2,
                              v.crossAmount })
                values[f++][i] = x;
        }

        __m512d* const fields[] = { &carrierPhase1, &modulatorPhase1, &carrierMemory1, &modulatorMemory1,
                                    &carrierPhase2, &modulatorPhase2, &carrierMemory2, &modulatorMemory2,
                                    &carrierIncrement1, &modulatorIncrement1, &carrierFeedback1, &modFeedback1, &index1,
                                    &carrierIncrement2, &modulatorIncrement2, &carrierFeedback2, &modFeedback2, &index2,
                                    &gain2, &crossAmount };

        for (int f = 0; f < 20; ++f)
            *fields[f] = _mm512_load_pd (values[f]);
    }

    /** readNearTableAt in every lane: the same entries, and where a lane's
        position lands on an integer, that lane's exact read. Eight plain loads
        through memory take less time here than a gather. */
    __attribute__ ((target ("avx512f,avx512vl"))) QM7_ALWAYS_INLINE __m512d read (__m512d b) const noexcept
    {
        const __m512i bits = _mm512_castpd_si512 (_mm512_add_pd (b, _mm512_set1_pd (1.5 * 2147483648.0)));
        const __mmask8 exact = _mm512_testn_epi64_mask (bits, _mm512_set1_epi64 ((1 << 21) - 1));
        const __m512i entries = _mm512_and_si512 (_mm512_srli_epi64 (bits, 21), _mm512_set1_epi64 (qm7::tableMask));
        alignas (64) int64_t at[lanes];
        alignas (64) double values[lanes];
        _mm512_store_si512 (at, entries);

        for (int i = 0; i < lanes; ++i)
            values[i] = group.sine[at[i]];

        const __m512d read = _mm512_load_pd (values);

        if (QM7_LIKELY (exact == 0))
            return read;

        return readExact (b, read, exact, group.sine);
    }

    __attribute__ ((target ("avx512f,avx512vl"), noinline, cold)) static __m512d
        readExact (__m512d b, __m512d read, __mmask8 exact, const double* sine) noexcept
    {
        alignas (64) double positions[lanes], entries[lanes];
        _mm512_store_pd (positions, b);
        _mm512_store_pd (entries, read);

        for (int i = 0; i < lanes; ++i)
            if ((exact >> i) & 1)
                entries[i] = qm7::readTableExact<double, false> (sine, positions[i]);

        return _mm512_load_pd (entries);
    }

    /** wrapForwardStep in every lane. */
    __attribute__ ((target ("avx512f,avx512vl"))) static QM7_ALWAYS_INLINE __m512d wrapForward (__m512d b) noexcept
    {
        const __m512d period = _mm512_set1_pd (qm7::tableLength);
        return _mm512_mask_sub_pd (b, _mm512_cmp_pd_mask (b, period, _CMP_GE_OQ), b, period);
    }

    /** OperatorState::step<false, crossed>; returns the carrier's value. */
    template <bool crossed>
    __attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) QM7_ALWAYS_INLINE __m512d
        step (__m512d& carrierPhase, __m512d& modulatorPhase, __m512d& carrierMemory, __m512d& modulatorMemory,
              __m512d carrierIncrement, __m512d modulatorIncrement, __m512d carrierFeedback, __m512d modFeedback,
              __m512d index, __m512d crossInEntries) const noexcept
    {
        const __m512d half = _mm512_set1_pd (0.5);
        const __m512d fed = _mm512_mul_pd (modFeedback, modulatorMemory);
        const __m512d wHalf = read (_mm512_add_pd (crossed ? _mm512_add_pd (fed, crossInEntries) : fed, modulatorPhase));
        modulatorMemory = _mm512_add_pd (_mm512_mul_pd (modulatorMemory, half), wHalf);

        const __m512d yHalf = read (_mm512_add_pd (_mm512_add_pd (_mm512_mul_pd (carrierFeedback, carrierMemory),
                                                                  _mm512_mul_pd (index, wHalf)),
                                                   carrierPhase));
        carrierMemory = _mm512_add_pd (_mm512_mul_pd (carrierMemory, half), yHalf);

        carrierPhase = wrapForward (_mm512_add_pd (carrierPhase, carrierIncrement));
        modulatorPhase = wrapForward (_mm512_add_pd (modulatorPhase, modulatorIncrement));
        return _mm512_add_pd (yHalf, yHalf);
    }

    /** Oscillator 2's signal before volume and mix. */
    __attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) QM7_ALWAYS_INLINE __m512d oscillator2() noexcept
    {
        return _mm512_mul_pd (gain2, step<false> (carrierPhase2, modulatorPhase2, carrierMemory2, modulatorMemory2,
                                                  carrierIncrement2, modulatorIncrement2, carrierFeedback2, modFeedback2,
                                                  index2, _mm512_setzero_pd()));
    }

    /** Oscillator 1's carrier value, modulated by oscillator 2's signal. */
    __attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) QM7_ALWAYS_INLINE __m512d
        oscillator1 (__m512d signal2) noexcept
    {
        const __m512d crossIn = _mm512_mul_pd (_mm512_mul_pd (crossAmount, signal2), _mm512_set1_pd (qm7::tableLength));
        return step<true> (carrierPhase1, modulatorPhase1, carrierMemory1, modulatorMemory1, carrierIncrement1,
                           modulatorIncrement1, carrierFeedback1, modFeedback1, index1, crossIn);
    }

    /** Stores each voice's operators and writes its outputs from the lanes' values. */
    __attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void
        finish (const double (*carrier1s)[lanes], const double (*signal2s)[lanes], int length) const noexcept
    {
        alignas (64) double states[8][lanes];
        const __m512d fields[] = { carrierPhase1, modulatorPhase1, carrierMemory1, modulatorMemory1,
                                   carrierPhase2, modulatorPhase2, carrierMemory2, modulatorMemory2 };

        for (int f = 0; f < 8; ++f)
            _mm512_store_pd (states[f], fields[f]);

        for (int i = 0; i < group.count; ++i)
        {
            const auto& v = group.voices[i];
            v.o1->carrierPhase = states[0][i];
            v.o1->modulatorPhase = states[1][i];
            v.o1->carrierMemory = states[2][i];
            v.o1->modulatorMemory = states[3][i];
            v.o2->carrierPhase = states[4][i];
            v.o2->modulatorPhase = states[5][i];
            v.o2->carrierMemory = states[6][i];
            v.o2->modulatorMemory = states[7][i];

            const double gain1 = v.gain1, mix2 = v.mix2, p1 = v.frame1->pan, p2 = v.frame2->pan;
            const double leftShare1 = 1.0 - p1, leftShare2 = 1.0 - p2;

            for (int k = 0; k < length; ++k)
            {
                const double out1 = gain1 * carrier1s[k][i];
                const double out2 = mix2 * signal2s[k][i];
                v.left[k] = (float) (leftShare1 * out1 + leftShare2 * out2);
                v.right[k] = (float) (p1 * out1 + p2 * out2);
                v.osc1Out[k] = (float) out1;
                v.osc2Out[k] = (float) out2;
            }
        }
    }
};

/** A group of quiet voices whole: their operators eight to a register, their
    LFOs beside them. Eight independent chains then share one chain of vector
    steps, where a pair's loop runs two. */
__attribute__ ((target ("avx512f,avx512vl"), optimize ("fp-contract=off"))) void renderQuietLanesWide (QuietLfos& group) noexcept
{
    OperatorLanes operators (group);
    QuietLfoLanes lfos (group);
    alignas (64) double carrier1s[chunkSize][OperatorLanes::lanes], signal2s[chunkSize][OperatorLanes::lanes];
    const int length = group.length;

    lfos.step();
    __m512d signal2 = operators.oscillator2();
    _mm512_store_pd (signal2s[0], signal2);

    for (int k = 1; k < length; ++k)
    {
        lfos.step();
        const __m512d next = operators.oscillator2();
        _mm512_store_pd (signal2s[k], next);
        _mm512_store_pd (carrier1s[k - 1], operators.oscillator1 (signal2));
        signal2 = next;
    }

    _mm512_store_pd (carrier1s[length - 1], operators.oscillator1 (signal2));
    operators.finish (carrier1s, signal2s, length);
    lfos.finish();
}
    #pragma GCC diagnostic pop

#endif

/** The settled loops, by what the chunk needs: far reads; the LFO's intro still
    moving; no noise; noise renewed every sample; noise with sample-and-hold; no
    noise, with the LFO stepped apart beforehand (a batch only). */
using SettledChunk = decltype (&renderSettledChunk<true, false, false, false>);
constexpr SettledChunk plainChunks[] = { renderSettledChunk<true, false, false, false>,
                                         renderSettledChunk<false, false, false, false>,
                                         renderSettledChunk<false, true, false, false>,
                                         renderSettledChunk<false, true, true, true>,
                                         renderSettledChunk<false, true, true, false>,
                                         renderSettledChunk<false, true, false, false, true> };

using SettledPair = decltype (&renderSettledPair<true, false, false, false>);
constexpr SettledPair plainPairs[] = { renderSettledPair<true, false, false, false>,
                                       renderSettledPair<false, false, false, false>,
                                       renderSettledPair<false, true, false, false>,
                                       renderSettledPair<false, true, true, true>,
                                       renderSettledPair<false, true, true, false>,
                                       renderSettledPair<false, true, false, false, true> };

#if QM7_WIDE_REGISTERS
constexpr SettledPair widePairs[] = { renderSettledPairWide<true, false, false, false>,
                                      renderSettledPairWide<false, false, false, false>,
                                      renderSettledPairWide<false, true, false, false>,
                                      renderSettledPairWide<false, true, true, true>,
                                      renderSettledPairWide<false, true, true, false>,
                                      renderSettledPairWide<false, true, false, false, true> };

constexpr SettledChunk wideChunks[] = { renderSettledChunkWide<true, false, false, false>,
                                        renderSettledChunkWide<false, false, false, false>,
                                        renderSettledChunkWide<false, true, false, false>,
                                        renderSettledChunkWide<false, true, true, true>,
                                        renderSettledChunkWide<false, true, true, false>,
                                        renderSettledChunkWide<false, true, false, false, true> };

bool wideRegisters() noexcept { return lumetra::vectorPaths::avx512(); }
const SettledPair* settledPairs() noexcept { return wideRegisters() ? widePairs : plainPairs; }
const SettledChunk* settledChunks() noexcept { return wideRegisters() ? wideChunks : plainChunks; }
#else
const SettledPair* settledPairs() noexcept { return plainPairs; }
const SettledChunk* settledChunks() noexcept { return plainChunks; }
#endif
} // namespace

void qm7voice::renderWaitingChunkNow() noexcept
{
    auto& w = waiting;
    w.pending = false;

    if (w.loop == busyLoop)
    {
        renderActive (w.length, w.left, w.right, w.osc1Out, w.osc2Out, w.crossAmount, w.mixGoal, w.lfoWave);
        return;
    }
    settledChunks()[w.loop](state.lfo, w.lfoWave, state.osc[0], state.osc[1], w.frame1, w.frame2, w.gain1, w.gain2,
                          w.mix2, w.crossAmount, tables.sineHalf, w.left, w.right, w.osc1Out, w.osc2Out, w.length);
}

void Qm7SettledBatch::renderBusy() noexcept
{
    // each busy voice once (a voice with a second entry waits once)
    qm7voice* busy[capacity];
    int busyCount = 0;

    for (int i = 0; i < count; ++i)
    {
        auto* v = voices[(size_t) i];

        if (v->waiting.pending && v->waiting.loop == qm7voice::busyLoop
            && std::find (busy, busy + busyCount, v) == busy + busyCount)
            busy[busyCount++] = v;
    }

    for (int start = 0; start < busyCount; start += qm7lanes::lanes)
    {
        const int group = std::min (qm7lanes::lanes, busyCount - start);

        // One voice alone is as quick in its own loop.
        if (group == 1)
        {
            busy[start]->renderWaitingChunkNow();
            continue;
        }

        qm7lanes::Block blocks[qm7lanes::lanes];
        const int n = busy[start]->waiting.length;
        int members = 0;

        for (int i = start; i < start + group; ++i)
        {
            if (busy[i]->waiting.length != n)
            {
                busy[i]->renderWaitingChunkNow(); // a block of another length
                continue;
            }

            blocks[members++] = busy[i]->laneBlock();
        }

        qm7lanes::renderAvx512 (blocks, members, n);

        for (int i = start; i < start + group; ++i)
        {
            if (busy[i]->waiting.pending && busy[i]->waiting.length == n)
            {
                busy[i]->waiting.pending = false;
                busy[i]->endBlock();
            }
        }
    }
}

bool Qm7SettledBatch::holds (const qm7voice* voice) const noexcept
{
    for (int i = 0; i < count; ++i)
        if (voices[(size_t) i] == voice)
            return true;

    return false;
}

void Qm7SettledBatch::render() noexcept
{
    renderBusy();

    const auto settledVoice = [] (qm7voice& v) noexcept
    {
        auto& w = v.waiting;
        return SettledVoice { v.state.lfo, w.lfoWave, v.state.osc[0], v.state.osc[1], w.frame1, w.frame2,
                              w.gain1, w.gain2, w.mix2, w.crossAmount, v.tables.sineHalf,
                              w.left, w.right, w.osc1Out, w.osc2Out };
    };

#if QM7_WIDE_REGISTERS
    // The quiet LFOs (no noise, fade-in held) of two or more chunks of one length
    // run eight voices to a register, beside the operators of a pair of them,
    // whose loops then leave the LFOs out: in a settled chunk nothing the LFO
    // makes reaches the operators. A group large enough runs its operators in
    // lanes too, with its LFOs beside them.
    constexpr int32_t quietLoop = 2, quietLoopApart = 5;

    // The lanes' chain costs the same for one voice as for eight; from five voices
    // on it is shorter than the pairs' loops (at four they take the same time).
    constexpr int operatorLanesFrom = 5;
    QuietLfos quiet[2];
    int groups = 0;

    if (wideRegisters())
    {
        for (int i = 0; i < count && groups < 2; ++i)
        {
            auto& first = voices[(size_t) i]->waiting;

            if (! first.pending || first.loop != quietLoop)
                continue;

            auto& group = quiet[groups];
            group.length = first.length;
            const double* const sine = voices[(size_t) i]->tables.sineHalf;
            bool sharedSine = true;
            qm7voice* members[QuietLfoLanes::lanes];

            // a voice with a second entry is taken once: its loop changes here
            for (int j = i; j < count && group.count < QuietLfoLanes::lanes; ++j)
            {
                auto& w = voices[(size_t) j]->waiting;

                if (w.pending && w.loop == quietLoop && w.length == group.length)
                {
                    auto& v = *voices[(size_t) j];
                    w.loop = quietLoopApart;
                    group.lfos[group.count] = &v.state.lfo;
                    group.waves[group.count] = w.lfoWave;
                    group.voices[group.count++] = LaneVoice { &v.state.osc[0], &v.state.osc[1], &w.frame1, &w.frame2,
                                                              w.gain1, w.gain2, w.mix2, w.crossAmount,
                                                              w.left, w.right, w.osc1Out, w.osc2Out };
                    members[group.count - 1] = &v;
                    sharedSine = sharedSine && v.tables.sineHalf == sine;
                }
            }

            if (group.count >= operatorLanesFrom && sharedSine)
            {
                // the whole group in lanes: its chunks are done here
                group.sine = sine;
                renderQuietLanesWide (group);

                for (int m = 0; m < group.count; ++m)
                    members[m]->waiting.pending = false;

                group.count = 0;
                group.stepped = false;
            }
            else if (group.count > 1)
            {
                ++groups;
            }
            else // alone, its own loop steps it
            {
                first.loop = quietLoop;
                group.count = 0;
            }
        }
    }
#endif

    for (int i = 0; i < count; ++i)
    {
        qm7voice& a = *voices[(size_t) i];

        if (! a.waiting.pending)
            continue; // rendered when a message reached it, or a second entry

        // The next voice still waiting on the same loop and length, if any.
        qm7voice* b = nullptr;

        for (int j = i + 1; j < count && b == nullptr; ++j)
        {
            auto& w = voices[(size_t) j]->waiting;

            if (voices[(size_t) j] != &a && w.pending && w.loop == a.waiting.loop && w.length == a.waiting.length)
                b = voices[(size_t) j];
        }

        if (b == nullptr)
        {
            a.renderWaitingChunkNow();
            continue;
        }

        a.waiting.pending = false;
        b->waiting.pending = false;

#if QM7_WIDE_REGISTERS
        if (a.waiting.loop == quietLoopApart)
        {
            QuietLfos* beside = nullptr;

            for (int g = 0; g < groups && beside == nullptr; ++g)
                if (! quiet[g].stepped && quiet[g].length == a.waiting.length)
                    beside = &quiet[g];

            if (beside != nullptr)
            {
                renderQuietPairBesideLfosWide (settledVoice (a), settledVoice (*b), a.waiting.length, *beside);
                continue;
            }
        }
#endif

        settledPairs()[a.waiting.loop](settledVoice (a), settledVoice (*b), a.waiting.length);
    }

#if QM7_WIDE_REGISTERS
    for (int g = 0; g < groups; ++g) // every group has a pair, so this is a safeguard
        if (! quiet[g].stepped)
            stepQuietLfosWide (quiet[g]);
#endif
}

void qm7voice::render (int n)
{
    renderWaitingChunk(); // a second render in one pass: the first one's chunk comes first

    // A plain load first: the exchange is a locked instruction, which every block
    // would pay for although a tempo rarely waits.
    if (pendingTempo.load (std::memory_order_relaxed) != 0)
        if (const int32_t bpm = pendingTempo.exchange (0); bpm > 0)
            applyTempo (bpm);

    const float wave = state.lfo.wave;
    lfoTable = wave == 1.0f ? tables.triangle
             : wave == 2.0f ? tables.rampUp
             : wave == 3.0f ? tables.rampDown
             : wave == 4.0f ? tables.square
                            : tables.sine;

    float* left = outlets[0]->buffer;
    float* right = outlets[1]->buffer;
    float* osc1Out = outlets[2]->buffer;
    float* osc2Out = outlets[3]->buffer;

    if (left == nullptr || right == nullptr || osc1Out == nullptr || osc2Out == nullptr)
        return;

    if (state.idle)
    {
        const auto bytes = sizeof (float) * (size_t) std::max (0, n);
        std::memset (left, 0, bytes);
        std::memset (right, 0, bytes);
        std::memset (osc1Out, 0, bytes);
        std::memset (osc2Out, 0, bytes);
        return;
    }

    const double crossAmount = crossmod.load (std::memory_order_relaxed);
    const double mixGoal = mixTarget.load (std::memory_order_relaxed);

    // A busy block (controls still moving from its first sample on) waits for the
    // batch, which renders busy voices eight to an AVX-512 register. Nothing in this pass
    // moves the voice after this, and a message that would first renders it.
    if (deferTo != nullptr && n > 0 && deferTo->count < Qm7SettledBatch::capacity && lumetra::vectorPaths::avx512()
        && rendersInLanes (mixGoal))
    {
        waiting = WaitingChunk { {}, {}, 0.0, 0.0, 0.0, crossAmount, lfoTable, left, right, osc1Out, osc2Out,
                                 n, busyLoop, true, mixGoal };
        deferTo->voices[(size_t) deferTo->count++] = this;
        return;
    }

    renderActive (n, left, right, osc1Out, osc2Out, crossAmount, mixGoal, lfoTable);
}

bool qm7voice::rendersInLanes (double mixGoal) const noexcept
{
    const VoiceState& s = state;

    // a note start or a glide waits: the voice's own loop takes the block
    if (s.startPending || ! s.glidesArrived)
        return false;

    // A block that starts settled takes the settled loops, which are cheaper still.
    const auto& lfo = s.lfo;
    const bool voiceHolds = qm7::pitchHolds (s.pitch) && std::isfinite (lfo.smoothedValue) && std::isfinite (lfo.rawValue)
                         && std::isfinite (lfo.tableValue) && std::isfinite (lfo.smoothedIntro)
                         && std::isfinite (lfo.introLevel);
    const bool mixHolds = qm7::sameFloat ((float) (mixGoal * 0.01 + s.mixS * 0.99), s.mixS);
    const bool settled = voiceHolds && mixHolds && qm7::controlsHold (s.osc[0]) && qm7::controlsHold (s.osc[1])
                      && s.osc[0].tremoloS == 0.0f && s.osc[1].tremoloS == 0.0f;
    return ! settled;
}

qm7lanes::Block qm7voice::laneBlock() noexcept
{
    auto& s = state;

    // the limit factors as the first sample's controls would bring them up to date
    for (int osc = 0; osc < 2; ++osc)
        if (s.osc[osc].limitStale)
            qm7::updateLimit (s.osc[osc], s.glides[2 * osc].current, s.glides[2 * osc + 1].current);

    const auto& w = waiting;
    return qm7lanes::Block { &s.osc[0], &s.osc[1], &s.lfo, &s.pitch, &s.mixS, &s.oneMinusMixS,
                             s.glides[0].current, s.glides[1].current, s.glides[2].current, s.glides[3].current,
                             s.fastReleaseRate, w.lfoWave, tables.sineHalf, phaseIncrementPerHertz, w.crossAmount,
                             w.mixGoal, w.left, w.right, w.osc1Out, w.osc2Out };
}

void qm7voice::endBlock() noexcept
{
    auto& s = state;
    const bool fellSilent = ! s.idle && s.osc[0].amp.finished && s.osc[1].amp.finished;

    if (fellSilent)
    {
        s.idle = true;
        sendBang (4); // its receiver may send this voice a new note
    }
}

void qm7voice::renderActive (int n, float* left, float* right, float* osc1Out, float* osc2Out, double crossAmount,
                             double mixGoal, const float* lfoWave) noexcept
{
    // The block runs on the state in place: a copy in and out costs more than it
    // saves, as every loop works on locals of its own (operators, LFO, frames).
    VoiceState& s = state;
    const double* sine = tables.sineHalf;
    const double perHertz = phaseIncrementPerHertz;
    qm7::Oscillator& o1 = s.osc[0];
    qm7::Oscillator& o2 = s.osc[1];

    // The controls (envelopes, LFO, glides, smoothers) never depend on what the
    // operators produce: a chunk works them out into frames and gains, with the
    // operators a sample behind them in the same loop, and the outputs after it.
    qm7::OperatorFrame frames1[chunkSize], frames2[chunkSize];
    double gain1[chunkSize], gain2[chunkSize], mix2[chunkSize];
    double signal2[chunkSize], carrier1[chunkSize];

    for (int chunkStart = 0; chunkStart < n; chunkStart += chunkSize)
    {
        const int chunkLength = std::min (chunkSize, n - chunkStart);

        // A held note soon settles: then an oscillator's envelopes and controls move no
        // more within the chunk (qm7::controlsHold), and its frame is worked out once.
        // The LFO stays finite from a finite state, so a zero amount keeps it out.
        const auto& lfoNow = s.lfo;
        const bool voiceHolds = ! s.startPending && s.glidesArrived && qm7::pitchHolds (s.pitch)
                             && std::isfinite (lfoNow.smoothedValue) && std::isfinite (lfoNow.rawValue)
                             && std::isfinite (lfoNow.tableValue) && std::isfinite (lfoNow.smoothedIntro)
                             && std::isfinite (lfoNow.introLevel);
        const bool hold2 = voiceHolds && qm7::controlsHold (o2);
        const bool hold1 = voiceHolds && qm7::controlsHold (o1);
        const float pitchNow = s.pitch.outputRatio;
        const float lfoValueNow = lfoNow.smoothedValue * lfoNow.smoothedIntro;

        if (hold2)
            qm7::stepOscillatorControls (o2, frames2[0], s.glides[2].current, s.glides[3].current, false, pitchNow,
                                         lfoValueNow, perHertz, 0.01, -1.0f);

        if (hold1)
            qm7::stepOscillatorControls (o1, frames1[0], s.glides[0].current, s.glides[1].current, false, pitchNow,
                                         lfoValueNow, perHertz, 0.005, 1.0f);

        // The oscillator mix on its fixed point, both oscillators held and no tremolo
        // (1 plus a zero times the LFO is 1): the gains are the same every sample.
        const bool mixHolds = qm7::sameFloat ((float) (mixGoal * 0.01 + s.mixS * 0.99), s.mixS);
        const bool gainsHold = mixHolds && hold1 && hold2 && o1.tremoloS == 0.0f && o2.tremoloS == 0.0f;

        if (mixHolds)
            s.oneMinusMixS = 1.0f - s.mixS;

        if (gainsHold)
        {
            const double settledGain2 = (1.0 + (double) o2.tremoloS * lfoValueNow) * o2.ampS;
            const double settledMix2 = (double) s.mixS * o2.volumeS;
            const double settledGain1 = (double) s.oneMinusMixS * (1.0 + (double) o1.tremoloS * lfoValueNow) * o1.volumeS * o1.ampS;
            const bool near = qm7::nearReads (frames1[0], crossAmount * settledGain2) && qm7::nearReads (frames2[0], 0.0)
                           && qm7::forwardPhases (frames1[0]) && qm7::forwardPhases (frames2[0]);
            const bool introHeld = s.lfo.introHolds(); // usual in a held note
            const bool noisy = s.lfo.noise != 0.0f;
            const bool everySample = s.lfo.renewsEverySample(); // no sample-and-hold
            const int32_t loop = ! near ? 0 : ! introHeld ? 1 : ! noisy ? 2 : everySample ? 3 : 4;

            // The block's last chunk may wait for a batch: nothing in this block moves
            // the voice after it, and a message that would first renders it.
            if (deferTo != nullptr && chunkStart + chunkLength == n && deferTo->count < Qm7SettledBatch::capacity)
            {
                waiting = WaitingChunk { frames1[0], frames2[0], settledGain1, settledGain2, settledMix2, crossAmount,
                                         lfoWave, left + chunkStart, right + chunkStart, osc1Out + chunkStart,
                                         osc2Out + chunkStart, chunkLength, loop, true, 0.0 };
                deferTo->voices[(size_t) deferTo->count++] = this;
                continue;
            }

            settledChunks()[loop](s.lfo, lfoWave, o1, o2, frames1[0], frames2[0], settledGain1, settledGain2, settledMix2,
                                crossAmount, sine, left + chunkStart, right + chunkStart, osc1Out + chunkStart,
                                osc2Out + chunkStart, chunkLength);
            continue;
        }

        // Oscillator 2's signal before volume and mix also modulates oscillator 1, so
        // oscillator 1 runs one sample behind it: the two oscillators' feedback chains
        // in one pass of this loop are independent, and they overlap with the
        // controls, which never depend on what the operators make.
        qm7::OperatorState operators1 (o1), operators2 (o2);
        const int step1 = hold1 ? 0 : 1, step2 = hold2 ? 0 : 1;

        for (int k = 0; k < chunkLength; ++k)
        {
            if (! mixHolds)
            {
                s.mixS = (float) (mixGoal * 0.01 + s.mixS * 0.99);
                s.oneMinusMixS = 1.0f - s.mixS;
            }

            if (s.startPending)
            {
                if (s.startCountdown == 0)
                {
                    s.startCountdown = -1;
                    startNote (s);
                }
                else if (s.startCountdown > 0)
                {
                    --s.startCountdown;
                }
            }

            s.pitch.step();
            s.lfo.step (lfoWave);

            const bool glidesMoving = ! s.glidesArrived;

            if (glidesMoving)
            {
                bool arrived = true;

                for (auto& g : s.glides)
                {
                    g.advance (s.glideLength);
                    arrived = arrived && g.count >= s.glideLength && g.current == g.target;
                }

                s.glidesArrived = arrived;
            }

            const float pitchRatio = s.pitch.outputRatio;

            const float lfo = s.lfo.smoothedValue * s.lfo.smoothedIntro;

            if (! hold2)
            {
                qm7::stepEnvelopes (o2, s.fastReleaseRate, true);
                qm7::stepOscillatorControls (o2, frames2[k], s.glides[2].current, s.glides[3].current, glidesMoving,
                                             pitchRatio, lfo, perHertz, 0.01, -1.0f);
            }

            gain2[k] = (1.0 + (double) o2.tremoloS * lfo) * o2.ampS;
            mix2[k] = (double) s.mixS * o2.volumeS;

            if (! hold1)
            {
                qm7::stepEnvelopes (o1, s.fastReleaseRate, false);
                qm7::stepOscillatorControls (o1, frames1[k], s.glides[0].current, s.glides[1].current, glidesMoving,
                                             pitchRatio, lfo, perHertz, 0.005, 1.0f);
            }

            gain1[k] = (double) s.oneMinusMixS * (1.0 + (double) o1.tremoloS * lfo) * o1.volumeS * o1.ampS;
            signal2[k] = gain2[k] * operators2.step<true, false> (frames2[k * step2], 0.0, sine);

            if (k > 0)
            {
                const int j = k - 1;
                carrier1[j] = operators1.step (frames1[j * step1], crossAmount * signal2[j] * qm7::tableLength, sine);
            }
        }

        float* const leftChunk = left + chunkStart;
        float* const rightChunk = right + chunkStart;
        float* const osc1Chunk = osc1Out + chunkStart;
        float* const osc2Chunk = osc2Out + chunkStart;

        {
            const int j = chunkLength - 1;
            carrier1[j] = operators1.step (frames1[j * step1], crossAmount * signal2[j] * qm7::tableLength, sine);
        }

        for (int k = 0; k < chunkLength; ++k)
        {
            const auto& frame1 = frames1[k * step1];
            const auto& frame2 = frames2[k * step2];
            const double out1 = gain1[k] * carrier1[k];
            const double out2 = mix2[k] * signal2[k];
            const double p1 = frame1.pan, p2 = frame2.pan;

            leftChunk[k] = (float) ((1.0 - p1) * out1 + (1.0 - p2) * out2);
            rightChunk[k] = (float) (p1 * out1 + p2 * out2);
            osc1Chunk[k] = (float) out1;
            osc2Chunk[k] = (float) out2;
        }

        operators1.storeTo (o1);
        operators2.storeTo (o2);
    }

    endBlock();
}

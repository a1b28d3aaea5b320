// A batch's quiet voices (no noise, fade-in held) in AVX-512 registers: their
// LFOs eight to a register beside a pair's operators, or a whole group's operators
// eight to a register with their LFOs beside them.
#include "objects/voice/qm7voiceSettledLoops.h"

#include <cmath>
#include <cstdint>

#if LUMETRA_WIDE_PATHS
    #include <immintrin.h>

namespace qm7settled
{
// GCC's own intrinsics fill unused lanes from a deliberately undefined vector.
    #pragma GCC diagnostic push
    #pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    #pragma GCC diagnostic ignored "-Wuninitialized"

/** Up to eight voices' quiet LFOs, one voice per lane, a sample per step(): what
    Lfo::step<true, false, false> does to each, by hand beside it because the
    renewals' gather and the stop at a draw have no form the compiler makes of it. A renewal whose held value is 0
    would draw a random number, so from such a sample on the voices wait for
    finish(), which steps them one by one. */
struct QuietLfoLanes
{
    static constexpr int lanes = quietLanes;

    QuietLfos& lfos;
    __m256 phase, tableValue, rawValue, smoothedValue, counter;
    __m256 increment, period, oneMinusNoise, smooth, oneMinusSmooth;
    __m512i waveOffsets;
    __m256i renewals;
    int steps = 0;
    bool stopped = false;

    LUMETRA_WIDE_TARGET explicit QuietLfoLanes (QuietLfos& l) noexcept : lfos (l)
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

    LUMETRA_WIDE_TARGET void step() noexcept
    {
        if (stopped)
            return;

        const __m256 one = _mm256_set1_ps (1.0f), zero = _mm256_setzero_ps();
        const __mmask8 renew = _mm256_cmp_ps_mask (counter, period, _CMP_GE_OQ);
        const __m256i entry = _mm256_and_si256 (_mm256_cvttps_epi32 (_mm256_mul_ps (phase, _mm256_set1_ps ((float) qm7::tableLength))),
                                                _mm256_set1_epi32 (qm7::tableMask));
        const __m512i at = _mm512_add_epi64 (_mm512_slli_epi64 (_mm512_cvtepi32_epi64 (entry), 2), waveOffsets);
        const __m256 read = _mm512_i64gather_ps (at, lfos.waves[0], 1);
        const __m512d next = qm7::Lfo::followTable (_mm512_cvtps_pd (read), _mm512_cvtps_pd (tableValue));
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
    LUMETRA_WIDE_TARGET void finish() noexcept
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
LUMETRA_WIDE_TARGET void stepQuietLfosWide (QuietLfos& lfos) noexcept
{
    QuietLfoLanes lanes (lfos);

    for (int k = 0; k < lfos.length; ++k)
        lanes.step();

    lanes.finish();
}

/** A pair of voices whose LFOs the batch steps apart, with the batch's quiet LFOs
    of that length stepped beside their operators. */
LUMETRA_WIDE_TARGET void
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

    LUMETRA_WIDE_TARGET explicit OperatorLanes (const QuietLfos& g) noexcept : group (g)
    {
        alignas (64) double values[20][lanes];

        for (int i = 0; i < lanes; ++i)
        {
            const auto& v = group.voices[i < group.count ? i : 0]; // spare lanes repeat the first voice, unstored
            const auto &o1 = *v.o1, &o2 = *v.o2;
            const auto &f1 = v.chunk->frame1, &f2 = v.chunk->frame2;
            int f = 0;

            for (double x : { o1.carrierPhase, o1.modulatorPhase, o1.carrierMemory, o1.modulatorMemory,
                              o2.carrierPhase, o2.modulatorPhase, o2.carrierMemory, o2.modulatorMemory,
                              f1.carrierIncrement, f1.modulatorIncrement, f1.carrierFeedbackEntries,
                              f1.modFeedbackEntries, f1.indexHalfEntries, f2.carrierIncrement, f2.modulatorIncrement,
                              f2.carrierFeedbackEntries, f2.modFeedbackEntries, f2.indexHalfEntries, v.chunk->gain2,
                              v.chunk->crossAmount })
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
    LUMETRA_WIDE_TARGET QM7_ALWAYS_INLINE __m512d read (__m512d b) const noexcept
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

    LUMETRA_WIDE_TARGET __attribute__ ((noinline, cold)) static __m512d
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
    LUMETRA_WIDE_TARGET static QM7_ALWAYS_INLINE __m512d wrapForward (__m512d b) noexcept
    {
        const __m512d period = _mm512_set1_pd (qm7::tableLength);
        return _mm512_mask_sub_pd (b, _mm512_cmp_pd_mask (b, period, _CMP_GE_OQ), b, period);
    }

    /** OperatorState::step<false, crossed>; returns the carrier's value. By hand:
        its reads are read()'s loads, which the scalar step does not vectorise to. */
    template <bool crossed>
    LUMETRA_WIDE_TARGET QM7_ALWAYS_INLINE __m512d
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
    LUMETRA_WIDE_TARGET QM7_ALWAYS_INLINE __m512d oscillator2() noexcept
    {
        return _mm512_mul_pd (gain2, step<false> (carrierPhase2, modulatorPhase2, carrierMemory2, modulatorMemory2,
                                                  carrierIncrement2, modulatorIncrement2, carrierFeedback2, modFeedback2,
                                                  index2, _mm512_setzero_pd()));
    }

    /** Oscillator 1's carrier value, modulated by oscillator 2's signal. */
    LUMETRA_WIDE_TARGET QM7_ALWAYS_INLINE __m512d
        oscillator1 (__m512d signal2) noexcept
    {
        const __m512d crossIn = _mm512_mul_pd (_mm512_mul_pd (crossAmount, signal2), _mm512_set1_pd (qm7::tableLength));
        return step<true> (carrierPhase1, modulatorPhase1, carrierMemory1, modulatorMemory1, carrierIncrement1,
                           modulatorIncrement1, carrierFeedback1, modFeedback1, index1, crossIn);
    }

    /** Stores each voice's operators and writes its outputs from the lanes' values. */
    LUMETRA_WIDE_TARGET void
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

            const FixedChunk& c = *v.chunk;
            const double gain1 = c.gain1, mix2 = c.mix2, p1 = c.frame1.pan, p2 = c.frame2.pan;
            const double leftShare1 = 1.0 - p1, leftShare2 = 1.0 - p2;

            for (int k = 0; k < length; ++k)
            {
                const double out1 = gain1 * carrier1s[k][i];
                const double out2 = mix2 * signal2s[k][i];
                c.left[k] = (float) (leftShare1 * out1 + leftShare2 * out2);
                c.right[k] = (float) (p1 * out1 + p2 * out2);
                c.osc1Out[k] = (float) out1;
                c.osc2Out[k] = (float) out2;
            }
        }
    }
};

/** A group of quiet voices whole: their operators eight to a register, their
    LFOs beside them. Eight independent chains then share one chain of vector
    steps, where a pair's loop runs two. */
LUMETRA_WIDE_TARGET void renderQuietLanesWide (QuietLfos& group) noexcept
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
} // namespace qm7settled
#endif

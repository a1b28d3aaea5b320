// The voice lanes' vectors, their exp2, the voice-level controls and the envelopes:
// the first half of the lanes' loop (qm7voiceLaneBody.h includes it). Every vector
// expression is the scalar step's expression in the same order and precision, one
// voice (or one oscillator) per lane: qm7voiceEnvelopes.h and qm7voiceState.h hold
// the scalar forms each function here follows. The file that includes it is built
// with contraction off, so no product and sum fuse into one rounding.
//
// Two layouts: the voice-level controls (mix, pitch envelope, LFO) take eight voices
// to a register; the oscillators' controls and envelopes take both oscillators of
// the eight voices to one register of sixteen floats, oscillator 2 in lanes 0 to 7
// and oscillator 1 in lanes 8 to 15. What is worked out in double precision takes
// the two halves apart.
//
// Not a header to include anywhere else.

typedef float v8f __attribute__ ((vector_size (32)));
typedef int32_t v8i __attribute__ ((vector_size (32)));
typedef float v16f __attribute__ ((vector_size (64)));
typedef int32_t v16i __attribute__ ((vector_size (64)));
typedef double vd __attribute__ ((vector_size (64)));
typedef int64_t vl __attribute__ ((vector_size (64)));
typedef uint64_t vu __attribute__ ((vector_size (64)));

using qm7lanes::Block;
using qm7lanes::lanes;

/** Lanes of the packed oscillator registers. */
constexpr int oscillatorLanes = 2 * lanes;

inline v8f splat8 (float x) noexcept { return v8f {} + x; }
inline v16f splat16 (float x) noexcept { return v16f {} + x; }
inline vd splat (double x) noexcept { return vd {} + x; }
inline v8i splatInt8 (int32_t x) noexcept { return v8i {} + x; }
inline v16i splatInt16 (int32_t x) noexcept { return v16i {} + x; }

// The widening conversions by their intrinsics: GCC builds __builtin_convertvector
// from eight floats to eight doubles (or int32 to int64) in two halves and a merge.
// The zero-masking forms with every lane selected are the plain instructions.
inline vd wide (v8f x) noexcept { return (vd) _mm512_maskz_cvtps_pd ((__mmask8) -1, (__m256) x); }
inline v8f narrow (vd x) noexcept { return __builtin_convertvector (x, v8f); }
inline vl wideMask (v8i m) noexcept { return (vl) _mm512_maskz_cvtepi32_epi64 ((__mmask8) -1, (__m256i) m); }
inline v8i narrowMask (vl m) noexcept { return (v8i) _mm512_maskz_cvtepi64_epi32 ((__mmask8) -1, (__m512i) m); }

/** Oscillator 2's lanes (0 to 7) and oscillator 1's (8 to 15) of a packed register. */
inline v8f low (v16f x) noexcept { return __builtin_shufflevector (x, x, 0, 1, 2, 3, 4, 5, 6, 7); }
inline v8f high (v16f x) noexcept { return __builtin_shufflevector (x, x, 8, 9, 10, 11, 12, 13, 14, 15); }
inline v8i low (v16i x) noexcept { return __builtin_shufflevector (x, x, 0, 1, 2, 3, 4, 5, 6, 7); }
inline v8i high (v16i x) noexcept { return __builtin_shufflevector (x, x, 8, 9, 10, 11, 12, 13, 14, 15); }
inline v16f join (v8f a, v8f b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
inline v16i join (v8i a, v8i b) noexcept { return __builtin_shufflevector (a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
inline vd wideLow (v16f x) noexcept { return wide (low (x)); }
inline vd wideHigh (v16f x) noexcept { return wide (high (x)); }
inline v16f narrow (vd lowHalf, vd highHalf) noexcept { return join (narrow (lowHalf), narrow (highHalf)); }

inline bool any (v8i m) noexcept
{
    return _mm256_movemask_ps (_mm256_castsi256_ps ((__m256i) m)) != 0;
}

inline bool any (v16i m) noexcept
{
    return _mm512_test_epi32_mask ((__m512i) m, (__m512i) m) != 0;
}

inline bool any (vl m) noexcept
{
    return _mm512_test_epi64_mask ((__m512i) m, (__m512i) m) != 0;
}

inline bool all (v8i m) noexcept { return ! any (~m); }
inline bool all (v16i m) noexcept { return ! any (~m); }

inline vd magnitude (vd x) noexcept { return x < 0.0 ? -x : x; }

/** std::max (x, 0.0f) and std::min (x, top) as the standard library takes them (a NaN stays). */
inline v16f maxZero (v16f x) noexcept { return x < 0.0f ? splat16 (0.0f) : x; }
inline v16f minOf (v16f x, float top) noexcept { return top < x ? splat16 (top) : x; }

/** a and b the same float, the sign of a zero included (qm7::sameFloat). */
inline v8i sameFloat (v8f a, v8f b) noexcept
{
    return (a == b) & ((((v8i) a) ^ ((v8i) b)) >= 0);
}


//==============================================================================
/** (float) std::exp2 (x): with n the nearest integer to 8x, 2^x = 2^(n >> 3) *
    2^((n & 7) / 8) * 2^f, f = x - n / 8 (exact, |f| <= 1/16); the middle factor
    from a table of eight, 2^f by its series to the seventh power (the rest is below
    2^-51 of it), and the result rounded to float. That is within a few units of the
    last double place of the exact value, as the library's result is; the two round
    to different floats only near a midpoint between two floats, so a lane that
    lands within 64 units of one, or outside the range the scaling covers, takes the
    library's exp2 instead. Mask registers throughout; the zero-masking forms with
    every lane selected stand for the plain instructions, whose GCC headers start
    from an undefined vector. */
inline v8f exp2ToFloat (vd xv) noexcept
{
    constexpr double c1 = 0.6931471805599453, c2 = 0.24022650695910072, c3 = 0.05550410866482158,
                     c4 = 0.009618129107628477, c5 = 0.0013333558146428443, c6 = 0.0001540353039338161,
                     c7 = 1.5252733804059841e-05;
    // 2^(j / 8) for j = 0 to 7, correctly rounded
    const __m512d powers = _mm512_setr_pd (1.0, 1.0905077326652577, 1.189207115002721, 1.2968395546510096,
                                           1.4142135623730951, 1.5422108254079407, 1.681792830507429, 1.8340080864093424);
    constexpr __mmask8 every = 0xff;
    const __m512d x = (__m512d) xv;
    // n and f both rounded to nearest, ties to even: the reduction is x - n / 8, exact
    constexpr int nearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
    const __m512d eighths = _mm512_maskz_roundscale_pd (every, _mm512_mul_pd (x, _mm512_set1_pd (8.0)), nearest);
    const __m512d f = _mm512_maskz_reduce_pd (every, x, (3 << 4) | nearest);
    const vl n = (vl) _mm512_maskz_cvtpd_epi64 (every, eighths);
    const __m512d fromTable = _mm512_maskz_permutexvar_pd (every, (__m512i) (n & 7), powers);

    // Estrin's scheme: the series in three levels; a chain of seven would keep the
    // processor's queue full of waiting work
    const __m512d f2 = _mm512_mul_pd (f, f), f4 = _mm512_mul_pd (f2, f2);
    const __m512d q0 = _mm512_add_pd (_mm512_mul_pd (_mm512_set1_pd (c1), f), _mm512_set1_pd (1.0));
    const __m512d q1 = _mm512_add_pd (_mm512_mul_pd (_mm512_set1_pd (c3), f), _mm512_set1_pd (c2));
    const __m512d q2 = _mm512_add_pd (_mm512_mul_pd (_mm512_set1_pd (c5), f), _mm512_set1_pd (c4));
    const __m512d q3 = _mm512_add_pd (_mm512_mul_pd (_mm512_set1_pd (c7), f), _mm512_set1_pd (c6));
    const __m512d r0 = _mm512_add_pd (_mm512_mul_pd (q1, f2), q0), r1 = _mm512_add_pd (_mm512_mul_pd (q3, f2), q2);
    const __m512d p = _mm512_add_pd (_mm512_mul_pd (r1, f4), r0);

    // times 2^(n >> 3) by the exponent bits: n stays within -800..800 on this path,
    // and the product is a normal double near 1
    const vl scaled = (vl) _mm512_castpd_si512 (_mm512_mul_pd (p, fromTable)) + ((n >> 3) << 52);
    const __m512d r = _mm512_castsi512_pd ((__m512i) scaled);

    // the bits below float precision within 64 units of a half: |low - 2^28| < 64
    const vl low = scaled & ((int64_t { 1 } << 29) - 1);
    const __mmask8 nearMidpoint = _mm512_cmp_epu64_mask ((__m512i) (low - ((int64_t { 1 } << 28) - 63)), _mm512_set1_epi64 (127), _MM_CMPINT_LT);
    const __mmask8 inside = _mm512_cmp_pd_mask (x, _mm512_set1_pd (-100.0), _CMP_GT_OQ)
                          & _mm512_cmp_pd_mask (x, _mm512_set1_pd (100.0), _CMP_LT_OQ);
    const __mmask8 library = (__mmask8) (nearMidpoint | ~inside);
    v8f out = narrow ((vd) r);

    if (__builtin_expect (library != 0, 0))
        for (int i = 0; i < lanes; ++i)
            if ((library >> i) & 1)
                out[i] = (float) std::exp2 (xv[i]);

    return out;
}

//==============================================================================
/** The voice-level controls of every lane: oscillator mix, pitch envelope, LFO. */
struct VoiceLanes
{
    v8f mixS, oneMinusMixS;
    vd mixGoal, crossAmount, perHertz;
    v8f fastReleaseRate;

    v8i pitchStage;
    v8f pitchOutput, startRatio, oneMinusStartRatio, endRatio, pitchAttackRate, pitchReleaseRate;
    v8f pitchPosition, pitchReleasePosition, holdValue, releaseSpan;

    v8f lfoPhase, lfoIncrement, tableValue, introIncrement, introLevel, smoothedIntro, counter, period;
    v8f rawValue, smoothedValue, smooth, oneMinusSmooth, noise, oneMinusNoise;
    vu random;
    const float* waves[lanes];

    void load (const Block* const* b) noexcept
    {
        for (int i = 0; i < lanes; ++i)
        {
            const auto& v = *b[i];
            mixS[i] = *v.mixS;
            oneMinusMixS[i] = *v.oneMinusMixS;
            mixGoal[i] = v.mixGoal;
            crossAmount[i] = v.crossAmount;
            perHertz[i] = v.perHertz;
            fastReleaseRate[i] = v.fastReleaseRate;

            const auto& p = *v.pitch;
            pitchStage[i] = p.stage;
            pitchOutput[i] = p.outputRatio;
            startRatio[i] = p.startRatio;
            oneMinusStartRatio[i] = p.oneMinusStartRatio;
            endRatio[i] = p.endRatio;
            pitchAttackRate[i] = p.attackRate;
            pitchReleaseRate[i] = p.releaseRate;
            pitchPosition[i] = p.position;
            pitchReleasePosition[i] = p.releasePosition;
            holdValue[i] = p.holdValue;
            releaseSpan[i] = p.releaseSpan;

            auto& l = *v.lfo;
            lfoPhase[i] = l.phase;
            lfoIncrement[i] = l.increment;
            tableValue[i] = l.tableValue;
            introIncrement[i] = l.introIncrement;
            introLevel[i] = l.introLevel;
            smoothedIntro[i] = l.smoothedIntro;
            counter[i] = l.counter;
            period[i] = l.period;
            rawValue[i] = l.rawValue;
            smoothedValue[i] = l.smoothedValue;
            smooth[i] = l.smooth;
            oneMinusSmooth[i] = l.oneMinusSmooth;
            noise[i] = l.noise;
            oneMinusNoise[i] = l.oneMinusNoise;
            // a spare lane repeats the first voice: its draws go nowhere
            random[i] = (uint64_t) (uint32_t) (b[i] == b[0] && i > 0 ? random[0] : l.random.caughtUpState());
            waves[i] = v.lfoWave;
        }
    }

    void store (const Block* const* b, int count) const noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            const auto& v = *b[i];
            *v.mixS = mixS[i];
            *v.oneMinusMixS = oneMinusMixS[i];

            auto& p = *v.pitch;
            p.stage = pitchStage[i];
            p.outputRatio = pitchOutput[i];
            p.position = pitchPosition[i];
            p.releasePosition = pitchReleasePosition[i];

            auto& l = *v.lfo;
            l.phase = lfoPhase[i];
            l.tableValue = tableValue[i];
            l.introLevel = introLevel[i];
            l.smoothedIntro = smoothedIntro[i];
            l.counter = counter[i];
            l.rawValue = rawValue[i];
            l.smoothedValue = smoothedValue[i];
            l.random.resumeAt ((int32_t) random[i]);
        }
    }

    /** The mix step would leave every lane's mix as it is (its fixed point). */
    bool mixHolds() const noexcept
    {
        return all (sameFloat (narrow (qm7::followMix (mixGoal, wide (mixS))), mixS));
    }

    void stepMix() noexcept
    {
        mixS = narrow (qm7::followMix (mixGoal, wide (mixS)));
        oneMinusMixS = 1.0f - mixS;
    }

    /** qm7::pitchHolds in every lane: a step would give every lane the ratio it has. */
    bool pitchHolds() const noexcept
    {
        const v8i held = (pitchStage == (int32_t) qm7::pitchHold) & sameFloat (pitchOutput, holdValue);
        const v8i ended = (pitchStage == (int32_t) qm7::pitchRelease) & (pitchReleasePosition >= 1.0f)
                        & sameFloat (pitchOutput, endRatio);
        return all (held | ended);
    }

    /** PitchEnvelope::step. */
    void stepPitch() noexcept
    {
        const v8i attacking = pitchStage == (int32_t) qm7::pitchAttack;
        const v8i holding = pitchStage == (int32_t) qm7::pitchHold;
        const v8i releasing = ~(attacking | holding);
        const v8i attackEnds = attacking & (pitchPosition >= 1.0f);
        const v8i attackRuns = attacking & ~attackEnds;
        const v8i releaseEnds = releasing & (pitchReleasePosition >= 1.0f);
        const v8i releaseRuns = releasing & ~releaseEnds;

        pitchOutput = attackRuns ? oneMinusStartRatio * pitchPosition + startRatio : pitchOutput;
        pitchOutput = (attackEnds | holding) ? holdValue : pitchOutput;
        pitchOutput = releaseEnds ? endRatio : pitchOutput;
        pitchOutput = releaseRuns ? releaseSpan * pitchReleasePosition + holdValue : pitchOutput;
        pitchPosition = attackRuns ? pitchPosition + pitchAttackRate : pitchPosition;
        pitchReleasePosition = releaseRuns ? pitchReleasePosition + pitchReleaseRate : pitchReleasePosition;
        pitchStage = attackEnds ? splatInt8 (qm7::pitchHold) : pitchStage;
    }

    /** Lfo::introHolds in every lane: the fade-in has ended and its smoother sits
        still, so a step leaves both as they are. */
    bool introHolds() const noexcept
    {
        const v8f next = narrow (qm7::Lfo::followIntro (wide (introLevel), wide (smoothedIntro)));
        return all (~(introLevel < 1.0f) & sameFloat (next, smoothedIntro));
    }

    /** Park-Miller's x * a mod (2^31 - 1), as Qm7VoiceRandom::multiply folds it. */
    static vu multiply (vu x, uint64_t a) noexcept
    {
        constexpr uint64_t m = 2147483647u;
        const vu product = x * a;
        const vu r = (product & m) + (product >> 31);
        return r >= m ? r - m : r;
    }

    /** Lfo::step<introHeld, false, false> for length samples (up to maxRun): with
        introHeld, introHolds() was true. lfos takes each sample's LFO value
        (smoothedValue * smoothedIntro). The step runs in passes over the samples:
        phase, counter and fade-in (with the table reads, the table value's smoothing
        and the draws' states where every lane reads one table; else these in passes
        of their own); the draws; the held value and its smoothing. Each pass
        keeps the order of its own operations, and no pass's results reach an
        earlier one's. Written by hand beside the scalar step it follows: the
        passes, the gather and the draws' state jumps are no form of the step
        the compiler makes from it; its formulas are the step's own (qm7::Lfo). */
    template <bool introHeld, int maxRun>
    void runLfo (int length, v8f* lfos) noexcept
    {
        alignas (64) v8f intros[maxRun], reads[maxRun], held[maxRun], raws[maxRun];
        alignas (64) v8i renewing[maxRun], entries[maxRun];
        alignas (64) vu states[maxRun];
        bool anyRenews = false;

        // Every lane on one table (the voices of a patch share their waves): the
        // renewals' entries by one gather, and the table value's pass joins this
        // one, whose chains are the phase's and the counter's.
        bool oneTable = true;

        for (int i = 1; i < lanes; ++i)
            oneTable = oneTable && waves[i] == waves[0];

        // whether a renewal takes a draw (a skipped draw advances the state as a
        // drawn one does)
        const v8i noiseless = noise == 0.0f;
        v8i draws = splatInt8 (0);

        // phase, counter and fade-in; each renewal's table entry
        for (int k = 0; k < length; ++k)
        {
            if (! introHeld)
                smoothedIntro = narrow (qm7::Lfo::followIntro (wide (introLevel), wide (smoothedIntro)));

            intros[k] = smoothedIntro;
            const v8i renews = counter >= period;
            renewing[k] = renews;
            anyRenews = anyRenews || any (renews);
            entries[k] = __builtin_convertvector (lfoPhase * (float) qm7::tableLength, v8i) & qm7::tableMask;
            counter = renews ? splat8 (0.0f) : counter;
            counter = counter + 1.0f;

            if (oneTable)
            {
                const v8f read = (v8f) _mm256_mmask_i32gather_ps (_mm256_setzero_ps(), _mm256_movepi32_mask ((__m256i) renews),
                                                                  (__m256i) entries[k], waves[0], 4);
                tableValue = renews ? narrow (qm7::Lfo::followTable (wide (read), wide (tableValue))) : tableValue;
                held[k] = tableValue * oneMinusNoise;
                states[k] = random;
                random = wideMask (renews) ? multiply (random, Qm7VoiceRandom::squaredMultiplier) : random;
                draws = draws | (renews & ~(noiseless & (held[k] != 0.0f)));
            }

            lfoPhase = lfoPhase + lfoIncrement;
            const v8i wraps = lfoPhase >= 1.0f;
            lfoPhase = wraps ? lfoPhase - 1.0f : lfoPhase;
            const v8i wrapsFar = wraps & (lfoPhase >= 1.0f);

            if (__builtin_expect (any (wrapsFar), 0))
                for (int i = 0; i < lanes; ++i)
                    if (wrapsFar[i] != 0)
                        lfoPhase[i] -= std::floor (lfoPhase[i]);

            if (! introHeld)
            {
                const v8i rising = introLevel < 1.0f;
                introLevel = rising ? introLevel + introIncrement : introLevel;
                introLevel = (rising & (introLevel > 1.0f)) ? splat8 (1.0f) : introLevel;
            }
        }

        if (anyRenews)
        {
            // the table reads and the table value's pass on lanes of other tables
            for (int k = 0; k < (oneTable ? 0 : length); ++k)
                for (int i = 0; i < lanes; ++i)
                    reads[k][i] = renewing[k][i] != 0 ? waves[i][entries[k][i]] : 0.0f;

            for (int k = 0; k < (oneTable ? 0 : length); ++k)
            {
                const v8i renews = renewing[k];
                tableValue = renews ? narrow (qm7::Lfo::followTable (wide (reads[k]), wide (tableValue))) : tableValue;
                held[k] = tableValue * oneMinusNoise;
                states[k] = random;
                random = wideMask (renews) ? multiply (random, Qm7VoiceRandom::squaredMultiplier) : random;
                draws = draws | (renews & ~(noiseless & (held[k] != 0.0f)));
            }

            // the draws, where a renewal takes one: none takes one, each renewal's
            // value is the held one
            for (int k = 0; k < (any (draws) ? 0 : length); ++k)
                raws[k] = held[k];

            for (int k = 0; k < (any (draws) ? length : 0); ++k)
            {
                const v8i skips = (noise == 0.0f) & (held[k] != 0.0f);
                const vu first = multiply (states[k], 48271u);
                const vu next = multiply (states[k], Qm7VoiceRandom::squaredMultiplier);
                constexpr double range = 2147483646.0;
                const vd lowDraw = __builtin_convertvector ((vl) first - 1, vd);
                const vd highDraw = __builtin_convertvector ((vl) next - 1, vd);
                vd u = (highDraw * range + lowDraw) / (range * range);
                u = u < 1.0 ? u : splat (0.99999999999999989);
                const vd n = 2.0 * (u - 0.5);
                const v8f drawn = narrow (wide (held[k]) + n * wide (noise));
                raws[k] = skips ? held[k] : drawn;
            }
        }

        // the held value and its smoothing
        for (int k = 0; k < length; ++k)
        {
            if (anyRenews)
                rawValue = renewing[k] ? raws[k] : rawValue;

            smoothedValue = rawValue * oneMinusSmooth + smoothedValue * smooth;
            lfos[k] = smoothedValue * intros[k];
        }
    }
};

//==============================================================================
/** The sustain smoothing (qm7::followSustain) of sixteen held levels, half by half. */
inline v16f followSustainLanes (v16f sustainLevel, v16f heldLevel) noexcept
{
    return narrow (qm7::followSustain (wideLow (sustainLevel), wideLow (heldLevel)),
                   qm7::followSustain (wideHigh (sustainLevel), wideHigh (heldLevel)));
}

/** One kind of envelope (amplitude or modulation) of both oscillators of every
    voice: oscillator 2's in lanes 0 to 7, oscillator 1's in lanes 8 to 15. The
    stages' tests are mask registers, each comparison as C++ takes it (ordered, but
    != unordered). Written by hand beside stepAmplitudeEnvelope and
    stepModulationEnvelope: their branches become masks, which the compiler does not
    make of them; the formulas are theirs (qm7voiceEnvelopes.h). */
struct EnvelopeLanes
{
    __m512i stage;
    __mmask16 finished, fastRelease;
    __m512 output, attackPosition, decayPosition, releasePosition, attackRate, decayRate, releaseRate;
    __m512 sustainLevel, heldLevel, repeatRate, repeatCountdown, cycleHeight, attackStart;

    void load (qm7::Envelope* const* e) noexcept
    {
        alignas (64) int32_t stages[oscillatorLanes];
        alignas (64) float values[13][oscillatorLanes];
        finished = fastRelease = 0;

        for (int i = 0; i < oscillatorLanes; ++i)
        {
            const auto& x = *e[i];
            stages[i] = x.stage;
            finished = (__mmask16) (finished | (x.finished ? 1u << i : 0u));
            fastRelease = (__mmask16) (fastRelease | (x.fastRelease ? 1u << i : 0u));
            values[0][i] = x.output;
            values[1][i] = x.attackPosition;
            values[2][i] = x.decayPosition;
            values[3][i] = x.releasePosition;
            values[4][i] = x.attackRate;
            values[5][i] = x.decayRate;
            values[6][i] = x.releaseRate;
            values[7][i] = x.sustainLevel;
            values[8][i] = x.heldLevel;
            values[9][i] = x.repeatRate;
            values[10][i] = x.repeatCountdown;
            values[11][i] = x.cycleHeight;
            values[12][i] = x.attackStart;
        }

        stage = _mm512_load_si512 (stages);
        output = _mm512_load_ps (values[0]);
        attackPosition = _mm512_load_ps (values[1]);
        decayPosition = _mm512_load_ps (values[2]);
        releasePosition = _mm512_load_ps (values[3]);
        attackRate = _mm512_load_ps (values[4]);
        decayRate = _mm512_load_ps (values[5]);
        releaseRate = _mm512_load_ps (values[6]);
        sustainLevel = _mm512_load_ps (values[7]);
        heldLevel = _mm512_load_ps (values[8]);
        repeatRate = _mm512_load_ps (values[9]);
        repeatCountdown = _mm512_load_ps (values[10]);
        cycleHeight = _mm512_load_ps (values[11]);
        attackStart = _mm512_load_ps (values[12]);
    }

    /** What the loop moves (the rates, sustain level and flags other than finished
        stay as they were), for lane i where stored[i] holds. */
    void store (qm7::Envelope* const* e, const bool* stored) const noexcept
    {
        alignas (64) int32_t stages[oscillatorLanes];
        alignas (64) float values[9][oscillatorLanes];
        _mm512_store_si512 (stages, stage);
        _mm512_store_ps (values[0], output);
        _mm512_store_ps (values[1], attackPosition);
        _mm512_store_ps (values[2], decayPosition);
        _mm512_store_ps (values[3], releasePosition);
        _mm512_store_ps (values[4], heldLevel);
        _mm512_store_ps (values[5], repeatCountdown);
        _mm512_store_ps (values[6], cycleHeight);
        _mm512_store_ps (values[7], attackStart);

        for (int i = 0; i < oscillatorLanes; ++i)
        {
            if (! stored[i])
                continue;

            auto& x = *e[i];
            x.stage = stages[i];
            x.finished = ((finished >> i) & 1) != 0;
            x.output = values[0][i];
            x.attackPosition = values[1][i];
            x.decayPosition = values[2][i];
            x.releasePosition = values[3][i];
            x.heldLevel = values[4][i];
            x.repeatCountdown = values[5][i];
            x.cycleHeight = values[6][i];
            x.attackStart = values[7][i];
        }
    }

    __mmask16 inStage (int32_t s) const noexcept { return _mm512_cmpeq_epi32_mask (stage, _mm512_set1_epi32 (s)); }

    /** stepRepeatCountdown in the active lanes. */
    void countDown (__mmask16 active) noexcept
    {
        const __mmask16 counting = _mm512_mask_cmp_ps_mask (active, repeatCountdown, _mm512_setzero_ps(), _CMP_GT_OQ);
        repeatCountdown = _mm512_mask_sub_ps (repeatCountdown, counting, repeatCountdown, repeatRate);
    }

    /** The lanes whose held level the sustain smoothing leaves as it is (it sits on
        its fixed point: after a note start, the sustain level itself); found once a
        run, as nothing else moves the held level or the sustain level. */
    __mmask16 heldStill = 0;

    void findHeldStill() noexcept
    {
        const __m512 next = (__m512) followSustainLanes ((v16f) sustainLevel, (v16f) heldLevel);
        heldStill = _mm512_cmpeq_epi32_mask (_mm512_castps_si512 (next), _mm512_castps_si512 (heldLevel));
    }

    /** heldLevel = (float) qm7::followSustain (sustainLevel, heldLevel) in the lanes of m. */
    void followSustain (__mmask16 m) noexcept
    {
        if ((m & ~heldStill) != 0)
            heldLevel = _mm512_mask_mov_ps (heldLevel, m, (__m512) followSustainLanes ((v16f) sustainLevel, (v16f) heldLevel));
    }

    /** A repetition's start in the lanes of m: the attack again from 0, a lower cycle. */
    void repeat (__mmask16 m, __m512 level) noexcept
    {
        stage = _mm512_mask_mov_epi32 (stage, m, _mm512_set1_epi32 (qm7::attackStage));
        attackPosition = _mm512_mask_mov_ps (attackPosition, m, _mm512_setzero_ps());
        decayPosition = _mm512_mask_mov_ps (decayPosition, m, _mm512_setzero_ps());
        const __m512 cube = _mm512_mul_ps (_mm512_mul_ps (repeatCountdown, repeatCountdown), repeatCountdown);
        cycleHeight = _mm512_mask_mov_ps (cycleHeight, m, cube);
        attackStart = _mm512_mask_mov_ps (attackStart, m, level);
    }

    /** stepAmplitudeEnvelope in the active lanes (those not finished); a repetition's
        first sample outputs the held level in the lanes of outputOnRepeat. */
    void stepAmplitude (__mmask16 active, __m512 smoothedOutput, __m512 fastReleaseRate, __mmask16 outputOnRepeat) noexcept
    {
        const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps (1.0f);
        const __mmask16 heldSustain = active & inStage (qm7::sustainStage) & _mm512_cmp_ps_mask (heldLevel, sustainLevel, _CMP_EQ_OQ);
        output = _mm512_mask_mov_ps (output, heldSustain, heldLevel);

        const __mmask16 releasing = active & ~heldSustain & inStage (qm7::releaseStage);

        if (releasing != 0)
        {
            const __mmask16 released = _mm512_mask_cmp_ps_mask (releasing, releasePosition, zero, _CMP_LE_OQ);
            const __mmask16 fading = releasing & ~released;
            output = _mm512_mask_mov_ps (output, released, zero);
            finished = finished | _mm512_mask_cmp_ps_mask (released, smoothedOutput, _mm512_set1_ps (0.00001f), _CMP_LE_OQ);

            if (fading != 0)
            {
                // the library's pow, as the scalar step calls it
                alignas (64) float held[oscillatorLanes], position[oscillatorLanes], out[oscillatorLanes];
                _mm512_store_ps (held, heldLevel);
                _mm512_store_ps (position, releasePosition);
                _mm512_store_ps (out, output);

                for (int i = 0; i < oscillatorLanes; ++i)
                    if ((fading >> i) & 1)
                        out[i] = qm7::releaseOutput (held[i], position[i]);

                output = _mm512_load_ps (out);
                const __m512 rate = _mm512_mask_mov_ps (releaseRate, fastRelease, fastReleaseRate);
                releasePosition = _mm512_mask_sub_ps (releasePosition, fading, releasePosition, rate);
            }
        }

        const __mmask16 other = active & ~heldSustain & ~releasing;

        if (other != 0)
        {
            followSustain (other);
            const __m512 level = heldLevel;

            const __mmask16 attacking = other & inStage (qm7::attackStage);
            const __mmask16 attackEnds = _mm512_mask_cmp_ps_mask (attacking, attackPosition, one, _CMP_GE_OQ);
            const __mmask16 attackRuns = attacking & ~attackEnds;
            const __mmask16 toDecay = _mm512_mask_cmp_ps_mask (attackEnds, level, one, _CMP_NEQ_UQ);
            const __mmask16 toSustain = attackEnds & ~toDecay;
            const __mmask16 sustaining = other & ~attacking & inStage (qm7::sustainStage);

            if (attackRuns != 0)
            {
                const v8f lowHalf = (attackRuns & 0xff) != 0 ? narrow (qm7::attackOutput (half (attackPosition, 0), half (cycleHeight, 0), half (attackStart, 0))) : splat8 (0.0f);
                const v8f highHalf = (attackRuns >> 8) != 0 ? narrow (qm7::attackOutput (half (attackPosition, 1), half (cycleHeight, 1), half (attackStart, 1))) : splat8 (0.0f);
                const __m512 curve = (__m512) join (lowHalf, highHalf);
                output = _mm512_mask_mov_ps (output, attackRuns, curve);
                attackPosition = _mm512_mask_add_ps (attackPosition, attackRuns, attackPosition, attackRate);
            }

            stage = _mm512_mask_mov_epi32 (stage, toDecay, _mm512_set1_epi32 (qm7::decayStage));
            stage = _mm512_mask_mov_epi32 (stage, toSustain, _mm512_set1_epi32 (qm7::sustainStage));
            output = _mm512_mask_mov_ps (output, toSustain | sustaining, level);

            const __mmask16 decaying = other & inStage (qm7::decayStage);

            if (decaying != 0)
            {
                const __mmask16 decayEnds = _mm512_mask_cmp_ps_mask (decaying, decayPosition, one, _CMP_GE_OQ);
                const __mmask16 decayRuns = decaying & ~decayEnds;
                const __mmask16 repeats = _mm512_mask_cmp_ps_mask (decayEnds, repeatCountdown, zero, _CMP_GT_OQ);
                const __mmask16 settles = decayEnds & ~repeats;

                if (decayRuns != 0)
                {
                    const v8f lowHalf = (decayRuns & 0xff) != 0 ? narrow (qm7::decayOutput (half (decayPosition, 0), half (cycleHeight, 0), half (level, 0))) : splat8 (0.0f);
                    const v8f highHalf = (decayRuns >> 8) != 0 ? narrow (qm7::decayOutput (half (decayPosition, 1), half (cycleHeight, 1), half (level, 1))) : splat8 (0.0f);
                    const __m512 curve = (__m512) join (lowHalf, highHalf);
                    output = _mm512_mask_mov_ps (output, decayRuns, curve);
                    decayPosition = _mm512_mask_add_ps (decayPosition, decayRuns, decayPosition, decayRate);
                }

                if (repeats != 0)
                {
                    repeat (repeats, level);
                    output = _mm512_mask_mov_ps (output, repeats & outputOnRepeat, level);
                }

                stage = _mm512_mask_mov_epi32 (stage, settles, _mm512_set1_epi32 (qm7::sustainStage));
                output = _mm512_mask_mov_ps (output, settles, level);
            }
        }

        countDown (active);
    }

    /** stepModulationEnvelope in the active lanes. */
    void stepModulation (__mmask16 active) noexcept
    {
        const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps (1.0f);
        const __mmask16 heldSustain = active & inStage (qm7::sustainStage) & _mm512_cmp_ps_mask (heldLevel, sustainLevel, _CMP_EQ_OQ);
        output = _mm512_mask_mov_ps (output, heldSustain, heldLevel);

        const __mmask16 releasing = active & ~heldSustain & inStage (qm7::releaseStage);

        if (releasing != 0)
        {
            const __mmask16 released = _mm512_mask_cmp_ps_mask (releasing, releasePosition, zero, _CMP_LE_OQ);
            const __mmask16 fading = releasing & ~released;
            output = _mm512_mask_mov_ps (output, released, zero);
            output = _mm512_mask_mul_ps (output, fading, heldLevel, releasePosition);
            releasePosition = _mm512_mask_sub_ps (releasePosition, fading, releasePosition, releaseRate);
        }

        const __mmask16 other = active & ~heldSustain & ~releasing;

        if (other != 0)
        {
            followSustain (other);
            const __m512 level = heldLevel;

            const __mmask16 attacking = other & inStage (qm7::attackStage);
            const __mmask16 attackEnds = _mm512_mask_cmp_ps_mask (attacking, attackPosition, one, _CMP_GE_OQ);
            const __mmask16 attackRuns = attacking & ~attackEnds;
            const __mmask16 sustaining = other & ~attacking & inStage (qm7::sustainStage);

            if (attackRuns != 0)
            {
                // (1 - start) * position * height + start
                const __m512 rise = _mm512_mul_ps (_mm512_mul_ps (_mm512_sub_ps (one, attackStart), attackPosition), cycleHeight);
                output = _mm512_mask_add_ps (output, attackRuns, rise, attackStart);
                attackPosition = _mm512_mask_add_ps (attackPosition, attackRuns, attackPosition, attackRate);
            }

            stage = _mm512_mask_mov_epi32 (stage, attackEnds, _mm512_set1_epi32 (qm7::decayStage));
            output = _mm512_mask_mov_ps (output, sustaining, level);

            const __mmask16 decaying = other & inStage (qm7::decayStage);

            if (decaying != 0)
            {
                const __mmask16 decayEnds = _mm512_mask_cmp_ps_mask (decaying, decayPosition, one, _CMP_GE_OQ);
                const __mmask16 decayRuns = decaying & ~decayEnds;
                const __mmask16 repeats = _mm512_mask_cmp_ps_mask (decayEnds, repeatCountdown, zero, _CMP_GT_OQ);
                const __mmask16 settles = decayEnds & ~repeats;

                output = _mm512_mask_mov_ps (output, decayEnds, level);
                // height * (1 - level) * (1 - position) + level
                const __m512 fall = _mm512_mul_ps (_mm512_mul_ps (cycleHeight, _mm512_sub_ps (one, level)), _mm512_sub_ps (one, decayPosition));
                output = _mm512_mask_add_ps (output, decayRuns, fall, level);
                decayPosition = _mm512_mask_add_ps (decayPosition, decayRuns, decayPosition, decayRate);

                if (repeats != 0)
                    repeat (repeats, level);

                stage = _mm512_mask_mov_epi32 (stage, settles, _mm512_set1_epi32 (qm7::sustainStage));
            }
        }

        countDown (active);
    }

private:
    /** Lane half h (0: lanes 0 to 7, 1: lanes 8 to 15) widened to doubles; the curves
        are worked out only for a half with a lane that runs them. */
    static vd half (__m512 x, int h) noexcept { return h == 0 ? wideLow ((v16f) x) : wideHigh ((v16f) x); }
};

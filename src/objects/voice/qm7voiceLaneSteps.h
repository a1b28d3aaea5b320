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

/** (float) (t * a + c * b) in double precision, half by half: the smoothing steps. */
inline v16f smoothInDouble (v16f t, double a, v16f c, double b) noexcept
{
    return narrow (wideLow (t) * a + wideLow (c) * b, wideHigh (t) * a + wideHigh (c) * b);
}

//==============================================================================
/** (float) std::exp2 (x): 2^x = 2^k * 2^f with k the nearest integer and |f| <= 1/2,
    2^f by its series to the 14th power (below 1e-18 left out), then rounded to
    float. That result is within a few units of the last double place of the exact
    one, as the library's is; the two round to different floats only near a midpoint
    between two floats, so a lane that lands within 64 units of one, or outside the
    polynomial's range, takes the library's exp2 instead. */
inline v8f exp2ToFloat (vd x) noexcept
{
    constexpr double c[] = { 1.0, 0.6931471805599453, 0.24022650695910072, 0.05550410866482158,
                             0.009618129107628477, 0.0013333558146428443, 0.0001540353039338161,
                             1.5252733804059841e-05, 1.321548679014431e-06, 1.01780860092397e-07,
                             7.054911620801123e-09, 4.4455382718708116e-10, 2.5678435993488206e-11,
                             1.3691488853904128e-12, 6.778726354822545e-14 };
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    const vd t = x + shifter;
    const vd k = t - shifter;
    const vd f = x - k;
    // Estrin's scheme: the same series in four levels instead of a chain of fourteen
    const vd f2 = f * f, f4 = f2 * f2, f8 = f4 * f4;
    const vd q0 = c[0] + c[1] * f, q1 = c[2] + c[3] * f, q2 = c[4] + c[5] * f, q3 = c[6] + c[7] * f;
    const vd q4 = c[8] + c[9] * f, q5 = c[10] + c[11] * f, q6 = c[12] + c[13] * f;
    const vd r0 = q0 + q1 * f2, r1 = q2 + q3 * f2, r2 = q4 + q5 * f2, r3 = q6 + c[14] * f2;
    const vd p = (r0 + r1 * f4) + (r2 + r3 * f4) * f8;

    // 2^k by its exponent bits; k stays within -100..100 on this path
    const vl kInt = __builtin_convertvector (k, vl);
    const vl scaleBits = (kInt + 1023) << 52;
    vd scale;
    std::memcpy (&scale, &scaleBits, sizeof scale);
    const vd r = p * scale;

    vl bits;
    std::memcpy (&bits, &r, sizeof bits);
    const vl low = bits & ((int64_t { 1 } << 29) - 1);
    const vl nearMidpoint = (low - (int64_t { 1 } << 28) < 64) & (low - (int64_t { 1 } << 28) > -64);
    const vl outside = ~((x > -100.0) & (x < 100.0));
    v8f out = narrow (r);
    const vl library = nearMidpoint | outside;

    if (__builtin_expect (any (library), 0))
        for (int i = 0; i < lanes; ++i)
            if (library[i] != 0)
                out[i] = (float) std::exp2 (x[i]);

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
        return all (sameFloat (narrow (mixGoal * 0.01 + wide (mixS) * 0.99), mixS));
    }

    void stepMix() noexcept
    {
        mixS = narrow (mixGoal * 0.01 + wide (mixS) * 0.99);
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
        const v8f next = narrow (wide (introLevel) * 0.005 + wide (smoothedIntro) * 0.995);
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

    /** Lfo::step<introHeld, false, false>: with introHeld, introHolds() was true. */
    template <bool introHeld>
    void stepLfo() noexcept
    {
        if (! introHeld)
            smoothedIntro = narrow (wide (introLevel) * 0.005 + wide (smoothedIntro) * 0.995);

        const v8i renews = counter >= period;

        if (any (renews))
        {
            const v8i entry = __builtin_convertvector (lfoPhase * (float) qm7::tableLength, v8i) & qm7::tableMask;
            v8f read;

            for (int i = 0; i < lanes; ++i)
                read[i] = waves[i][entry[i]];

            const v8f renewed = narrow (wide (read) * 0.01 + wide (tableValue) * 0.99);
            const v8f held = renewed * oneMinusNoise;
            const v8i skips = (noise == 0.0f) & (held != 0.0f);

            // A skipped draw advances the state as a drawn one does.
            const vu first = multiply (random, 48271u);
            const vu next = multiply (random, Qm7VoiceRandom::squaredMultiplier);
            constexpr double range = 2147483646.0;
            const vd lowDraw = __builtin_convertvector ((vl) first - 1, vd);
            const vd highDraw = __builtin_convertvector ((vl) next - 1, vd);
            vd u = (highDraw * range + lowDraw) / (range * range);
            u = u < 1.0 ? u : splat (0.99999999999999989);
            const vd n = 2.0 * (u - 0.5);
            const v8f drawn = narrow (wide (held) + n * wide (noise));

            rawValue = renews ? (skips ? held : drawn) : rawValue;
            tableValue = renews ? renewed : tableValue;
            random = wideMask (renews) ? next : random;
            counter = renews ? splat8 (0.0f) : counter;
        }

        counter = counter + 1.0f;
        smoothedValue = rawValue * oneMinusSmooth + smoothedValue * smooth;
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
};

//==============================================================================
/** An amplitude envelope's attack output: cycle height * attackCurve (x) * (1 - start) + start. */
inline vd attackOutput (vd x, vd height, vd start) noexcept
{
    const vd curve = 1.0 - (x - 1.0) / (0.537929 * x - 1.0);
    return height * curve * (1.0 - start) + start;
}

/** An amplitude envelope's decay output at its position: cycle height * (1 - level) * decayCurve (1 - position) + level. */
inline vd decayOutput (vd position, vd height, vd level) noexcept
{
    const vd u = 1.0 - position;
    const vd curve = 1.0 - (u - 1.0) / (0.5217 * u - 1.0);
    return height * (1.0 - level) * curve + level;
}

/** One kind of envelope (amplitude or modulation) of both oscillators of every
    voice: oscillator 2's in lanes 0 to 7, oscillator 1's in lanes 8 to 15. */
struct EnvelopeLanes
{
    v16i stage, finished, fastRelease;
    v16f output, attackPosition, decayPosition, releasePosition, attackRate, decayRate, releaseRate;
    v16f sustainLevel, heldLevel, repeatRate, repeatCountdown, cycleHeight, attackStart;

    void load (qm7::Envelope* const* e) noexcept
    {
        for (int i = 0; i < oscillatorLanes; ++i)
        {
            const auto& x = *e[i];
            stage[i] = x.stage;
            finished[i] = x.finished ? -1 : 0;
            fastRelease[i] = x.fastRelease ? -1 : 0;
            output[i] = x.output;
            attackPosition[i] = x.attackPosition;
            decayPosition[i] = x.decayPosition;
            releasePosition[i] = x.releasePosition;
            attackRate[i] = x.attackRate;
            decayRate[i] = x.decayRate;
            releaseRate[i] = x.releaseRate;
            sustainLevel[i] = x.sustainLevel;
            heldLevel[i] = x.heldLevel;
            repeatRate[i] = x.repeatRate;
            repeatCountdown[i] = x.repeatCountdown;
            cycleHeight[i] = x.cycleHeight;
            attackStart[i] = x.attackStart;
        }
    }

    /** What the loop moves (the rates, sustain level and flags other than finished
        stay as they were), for lane i where store[i] holds. */
    void store (qm7::Envelope* const* e, const bool* stored) const noexcept
    {
        for (int i = 0; i < oscillatorLanes; ++i)
        {
            if (! stored[i])
                continue;

            auto& x = *e[i];
            x.stage = stage[i];
            x.finished = finished[i] != 0;
            x.output = output[i];
            x.attackPosition = attackPosition[i];
            x.decayPosition = decayPosition[i];
            x.releasePosition = releasePosition[i];
            x.heldLevel = heldLevel[i];
            x.repeatCountdown = repeatCountdown[i];
            x.cycleHeight = cycleHeight[i];
            x.attackStart = attackStart[i];
        }
    }

    /** stepRepeatCountdown in the active lanes. */
    void countDown (v16i active) noexcept
    {
        const v16i counting = active & (repeatCountdown > 0.0f);
        repeatCountdown = counting ? repeatCountdown - repeatRate : repeatCountdown;
    }

    /** stepAmplitudeEnvelope in the active lanes (those not finished); a repetition's
        first sample outputs the held level in the lanes of outputOnRepeat. */
    void stepAmplitude (v16i active, v16f smoothedOutput, v16f fastReleaseRate, v16i outputOnRepeat) noexcept
    {
        const v16i heldSustain = active & (stage == (int32_t) qm7::sustainStage) & (heldLevel == sustainLevel);
        output = heldSustain ? heldLevel : output;

        const v16i releasing = active & ~heldSustain & (stage == (int32_t) qm7::releaseStage);

        if (any (releasing))
        {
            const v16i released = releasing & (releasePosition <= 0.0f);
            const v16i fading = releasing & ~released;
            output = released ? splat16 (0.0f) : output;
            finished = finished | (released & (smoothedOutput <= 0.00001f));

            if (any (fading))
            {
                // the library's pow, as the scalar step calls it
                for (int i = 0; i < oscillatorLanes; ++i)
                    if (fading[i] != 0)
                        output[i] = heldLevel[i] * std::pow (releasePosition[i], 5.11784f);

                releasePosition = fading ? releasePosition - (fastRelease ? fastReleaseRate : releaseRate) : releasePosition;
            }
        }

        const v16i other = active & ~heldSustain & ~releasing;

        if (any (other))
        {
            heldLevel = other ? smoothInDouble (sustainLevel, 0.01, heldLevel, 0.99) : heldLevel;
            const v16f level = heldLevel;

            const v16i attacking = other & (stage == (int32_t) qm7::attackStage);
            const v16i attackEnds = attacking & (attackPosition >= 1.0f);
            const v16i attackRuns = attacking & ~attackEnds;
            const v16i toDecay = attackEnds & (level != 1.0f);
            const v16i toSustain = attackEnds & ~toDecay;
            const v16i sustaining = other & ~attacking & (stage == (int32_t) qm7::sustainStage);

            if (any (attackRuns))
            {
                const v16f curveOut = narrow (attackOutput (wideLow (attackPosition), wideLow (cycleHeight), wideLow (attackStart)),
                                              attackOutput (wideHigh (attackPosition), wideHigh (cycleHeight), wideHigh (attackStart)));
                output = attackRuns ? curveOut : output;
                attackPosition = attackRuns ? attackPosition + attackRate : attackPosition;
            }

            stage = toDecay ? splatInt16 (qm7::decayStage) : stage;
            stage = toSustain ? splatInt16 (qm7::sustainStage) : stage;
            output = (toSustain | sustaining) ? level : output;

            const v16i decaying = other & (stage == (int32_t) qm7::decayStage);

            if (any (decaying))
            {
                const v16i decayEnds = decaying & (decayPosition >= 1.0f);
                const v16i decayRuns = decaying & ~decayEnds;
                const v16i repeats = decayEnds & (repeatCountdown > 0.0f);
                const v16i settles = decayEnds & ~repeats;

                const v16f curveOut = narrow (decayOutput (wideLow (decayPosition), wideLow (cycleHeight), wideLow (level)),
                                              decayOutput (wideHigh (decayPosition), wideHigh (cycleHeight), wideHigh (level)));
                output = decayRuns ? curveOut : output;
                decayPosition = decayRuns ? decayPosition + decayRate : decayPosition;

                stage = repeats ? splatInt16 (qm7::attackStage) : stage;
                attackPosition = repeats ? splat16 (0.0f) : attackPosition;
                decayPosition = repeats ? splat16 (0.0f) : decayPosition;
                cycleHeight = repeats ? repeatCountdown * repeatCountdown * repeatCountdown : cycleHeight;
                attackStart = repeats ? level : attackStart;
                output = (repeats & outputOnRepeat) ? level : output;

                stage = settles ? splatInt16 (qm7::sustainStage) : stage;
                output = settles ? level : output;
            }
        }

        countDown (active);
    }

    /** stepModulationEnvelope in the active lanes. */
    void stepModulation (v16i active) noexcept
    {
        const v16i heldSustain = active & (stage == (int32_t) qm7::sustainStage) & (heldLevel == sustainLevel);
        output = heldSustain ? heldLevel : output;

        const v16i releasing = active & ~heldSustain & (stage == (int32_t) qm7::releaseStage);

        if (any (releasing))
        {
            const v16i released = releasing & (releasePosition <= 0.0f);
            const v16i fading = releasing & ~released;
            output = released ? splat16 (0.0f) : output;
            output = fading ? heldLevel * releasePosition : output;
            releasePosition = fading ? releasePosition - releaseRate : releasePosition;
        }

        const v16i other = active & ~heldSustain & ~releasing;

        if (any (other))
        {
            heldLevel = other ? smoothInDouble (sustainLevel, 0.01, heldLevel, 0.99) : heldLevel;
            const v16f level = heldLevel;

            const v16i attacking = other & (stage == (int32_t) qm7::attackStage);
            const v16i attackEnds = attacking & (attackPosition >= 1.0f);
            const v16i attackRuns = attacking & ~attackEnds;
            const v16i sustaining = other & ~attacking & (stage == (int32_t) qm7::sustainStage);

            output = attackRuns ? (1.0f - attackStart) * attackPosition * cycleHeight + attackStart : output;
            attackPosition = attackRuns ? attackPosition + attackRate : attackPosition;
            stage = attackEnds ? splatInt16 (qm7::decayStage) : stage;
            output = sustaining ? level : output;

            const v16i decaying = other & (stage == (int32_t) qm7::decayStage);
            const v16i decayEnds = decaying & (decayPosition >= 1.0f);
            const v16i decayRuns = decaying & ~decayEnds;
            const v16i repeats = decayEnds & (repeatCountdown > 0.0f);
            const v16i settles = decayEnds & ~repeats;

            output = decayEnds ? level : output;
            output = decayRuns ? cycleHeight * (1.0f - level) * (1.0f - decayPosition) + level : output;
            decayPosition = decayRuns ? decayPosition + decayRate : decayPosition;
            stage = repeats ? splatInt16 (qm7::attackStage) : stage;
            attackPosition = repeats ? splat16 (0.0f) : attackPosition;
            decayPosition = repeats ? splat16 (0.0f) : decayPosition;
            cycleHeight = repeats ? repeatCountdown * repeatCountdown * repeatCountdown : cycleHeight;
            attackStart = repeats ? level : attackStart;
            stage = settles ? splatInt16 (qm7::sustainStage) : stage;
        }

        countDown (active);
    }
};

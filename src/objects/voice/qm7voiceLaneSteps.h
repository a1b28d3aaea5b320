// The voice lanes' vectors, their exp2 and their envelopes: the first half of the
// lanes' loop (qm7voiceLaneBody.h includes it). Every vector expression is the
// scalar step's expression in the same order and precision, one voice per lane:
// qm7voiceEnvelopes.h and qm7voiceState.h hold the scalar forms each function here
// follows. The file that includes it is built with contraction off, so no product
// and sum fuse into one rounding.
//
// Not a header to include anywhere else.

typedef float vf __attribute__ ((vector_size (32)));
typedef int32_t vi __attribute__ ((vector_size (32)));
typedef double vd __attribute__ ((vector_size (64)));
typedef int64_t vl __attribute__ ((vector_size (64)));
typedef uint64_t vu __attribute__ ((vector_size (64)));

using qm7lanes::Block;
using qm7lanes::lanes;

inline vf splat (float x) noexcept { return vf {} + x; }
inline vd splat (double x) noexcept { return vd {} + x; }
inline vi splatInt (int32_t x) noexcept { return vi {} + x; }

inline vd wide (vf x) noexcept { return __builtin_convertvector (x, vd); }
inline vf narrow (vd x) noexcept { return __builtin_convertvector (x, vf); }
inline vl wideMask (vi m) noexcept { return __builtin_convertvector (m, vl); }

inline bool any (vi m) noexcept
{
    return _mm256_movemask_ps (_mm256_castsi256_ps ((__m256i) m)) != 0;
}

inline bool any (vl m) noexcept
{
    return any (__builtin_convertvector (m, vi));
}

inline vd magnitude (vd x) noexcept { return x < 0.0 ? -x : x; }

/** std::max (x, 0.0f) and std::min (x, top) as the standard library takes them (a NaN stays). */
inline vf maxZero (vf x) noexcept { return x < 0.0f ? splat (0.0f) : x; }
inline vf minOf (vf x, float top) noexcept { return top < x ? splat (top) : x; }

//==============================================================================
/** (float) std::exp2 (x): 2^x = 2^k * 2^f with k the nearest integer and |f| <= 1/2,
    2^f by its series to the 14th power (below 1e-18 left out), then rounded to
    float. That result is within a few units of the last double place of the exact
    one, as the library's is; the two round to different floats only near a midpoint
    between two floats, so a lane that lands within 64 units of one, or outside the
    polynomial's range, takes the library's exp2 instead. */
inline vf exp2ToFloat (vd x) noexcept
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
    vf out = narrow (r);
    const vl library = nearMidpoint | outside;

    if (__builtin_expect (any (library), 0))
        for (int i = 0; i < lanes; ++i)
            if (library[i] != 0)
                out[i] = (float) std::exp2 (x[i]);

    return out;
}

//==============================================================================
/** One envelope of every lane. */
struct EnvelopeLanes
{
    vi stage, finished, fastRelease;
    vf output, attackPosition, decayPosition, releasePosition, attackRate, decayRate, releaseRate;
    vf sustainLevel, heldLevel, repeatRate, repeatCountdown, cycleHeight, attackStart;

    void load (qm7::Envelope* const* e) noexcept
    {
        for (int i = 0; i < lanes; ++i)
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
        stay as they were). */
    void store (qm7::Envelope* const* e, int count) const noexcept
    {
        for (int i = 0; i < count; ++i)
        {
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
    void countDown (vi active) noexcept
    {
        const vi counting = active & (repeatCountdown > 0.0f);
        repeatCountdown = counting ? repeatCountdown - repeatRate : repeatCountdown;
    }

    /** stepAmplitudeEnvelope in the active lanes (those not finished). */
    template <bool outputOnRepeat>
    void stepAmplitude (vi active, vf smoothedOutput, vf fastReleaseRate) noexcept
    {
        const vi heldSustain = active & (stage == (int32_t) qm7::sustainStage) & (heldLevel == sustainLevel);
        output = heldSustain ? heldLevel : output;

        const vi releasing = active & ~heldSustain & (stage == (int32_t) qm7::releaseStage);
        const vi released = releasing & (releasePosition <= 0.0f);
        const vi fading = releasing & ~released;
        output = released ? splat (0.0f) : output;
        finished = finished | (released & (smoothedOutput <= 0.00001f));

        if (any (fading))
        {
            // the library's pow, as the scalar step calls it
            for (int i = 0; i < lanes; ++i)
                if (fading[i] != 0)
                    output[i] = heldLevel[i] * std::pow (releasePosition[i], 5.11784f);

            releasePosition = fading ? releasePosition - (fastRelease ? fastReleaseRate : releaseRate) : releasePosition;
        }

        const vi other = active & ~heldSustain & ~releasing;
        heldLevel = other ? narrow (wide (sustainLevel) * 0.01 + wide (heldLevel) * 0.99) : heldLevel;
        const vf level = heldLevel;

        const vi attacking = other & (stage == (int32_t) qm7::attackStage);
        const vi attackEnds = attacking & (attackPosition >= 1.0f);
        const vi attackRuns = attacking & ~attackEnds;
        const vi toDecay = attackEnds & (level != 1.0f);
        const vi toSustain = attackEnds & ~toDecay;
        const vi sustaining = other & ~attacking & (stage == (int32_t) qm7::sustainStage);

        if (any (attackRuns))
        {
            const vd x = wide (attackPosition);
            const vd curve = 1.0 - (x - 1.0) / (0.537929 * x - 1.0);
            const vd start = wide (attackStart);
            output = attackRuns ? narrow (wide (cycleHeight) * curve * (1.0 - start) + start) : output;
            attackPosition = attackRuns ? attackPosition + attackRate : attackPosition;
        }

        stage = toDecay ? splatInt (qm7::decayStage) : stage;
        stage = toSustain ? splatInt (qm7::sustainStage) : stage;
        output = (toSustain | sustaining) ? level : output;

        const vi decaying = other & (stage == (int32_t) qm7::decayStage);

        if (any (decaying))
        {
            const vi decayEnds = decaying & (decayPosition >= 1.0f);
            const vi decayRuns = decaying & ~decayEnds;
            const vi repeats = decayEnds & (repeatCountdown > 0.0f);
            const vi settles = decayEnds & ~repeats;

            const vd u = 1.0 - wide (decayPosition);
            const vd curve = 1.0 - (u - 1.0) / (0.5217 * u - 1.0);
            const vd l = wide (level);
            output = decayRuns ? narrow (wide (cycleHeight) * (1.0 - l) * curve + l) : output;
            decayPosition = decayRuns ? decayPosition + decayRate : decayPosition;

            stage = repeats ? splatInt (qm7::attackStage) : stage;
            attackPosition = repeats ? splat (0.0f) : attackPosition;
            decayPosition = repeats ? splat (0.0f) : decayPosition;
            cycleHeight = repeats ? repeatCountdown * repeatCountdown * repeatCountdown : cycleHeight;
            attackStart = repeats ? level : attackStart;

            if (outputOnRepeat)
                output = repeats ? level : output;

            stage = settles ? splatInt (qm7::sustainStage) : stage;
            output = settles ? level : output;
        }

        countDown (active);
    }

    /** stepModulationEnvelope in the active lanes. */
    void stepModulation (vi active) noexcept
    {
        const vi heldSustain = active & (stage == (int32_t) qm7::sustainStage) & (heldLevel == sustainLevel);
        output = heldSustain ? heldLevel : output;

        const vi releasing = active & ~heldSustain & (stage == (int32_t) qm7::releaseStage);
        const vi released = releasing & (releasePosition <= 0.0f);
        const vi fading = releasing & ~released;
        output = released ? splat (0.0f) : output;
        output = fading ? heldLevel * releasePosition : output;
        releasePosition = fading ? releasePosition - releaseRate : releasePosition;

        const vi other = active & ~heldSustain & ~releasing;
        heldLevel = other ? narrow (wide (sustainLevel) * 0.01 + wide (heldLevel) * 0.99) : heldLevel;
        const vf level = heldLevel;

        const vi attacking = other & (stage == (int32_t) qm7::attackStage);
        const vi attackEnds = attacking & (attackPosition >= 1.0f);
        const vi attackRuns = attacking & ~attackEnds;
        const vi sustaining = other & ~attacking & (stage == (int32_t) qm7::sustainStage);

        output = attackRuns ? (1.0f - attackStart) * attackPosition * cycleHeight + attackStart : output;
        attackPosition = attackRuns ? attackPosition + attackRate : attackPosition;
        stage = attackEnds ? splatInt (qm7::decayStage) : stage;
        output = sustaining ? level : output;

        const vi decaying = other & (stage == (int32_t) qm7::decayStage);
        const vi decayEnds = decaying & (decayPosition >= 1.0f);
        const vi decayRuns = decaying & ~decayEnds;
        const vi repeats = decayEnds & (repeatCountdown > 0.0f);
        const vi settles = decayEnds & ~repeats;

        output = decayEnds ? level : output;
        output = decayRuns ? cycleHeight * (1.0f - level) * (1.0f - decayPosition) + level : output;
        decayPosition = decayRuns ? decayPosition + decayRate : decayPosition;
        stage = repeats ? splatInt (qm7::attackStage) : stage;
        attackPosition = repeats ? splat (0.0f) : attackPosition;
        decayPosition = repeats ? splat (0.0f) : decayPosition;
        cycleHeight = repeats ? repeatCountdown * repeatCountdown * repeatCountdown : cycleHeight;
        attackStart = repeats ? level : attackStart;
        stage = settles ? splatInt (qm7::sustainStage) : stage;

        countDown (active);
    }
};

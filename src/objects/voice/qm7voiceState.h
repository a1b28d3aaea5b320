#pragma once

#include "engine/NumericHelpers.h"
#include "objects/voice/qm7voiceTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

/** The time-varying parts of "qm7voice~" as plain value types, so that render can
    copy the whole voice state into a local, run the block on it and store it back.
    Everything here runs on the audio thread only. */
#if defined(__GNUC__)
 #define QM7_ALWAYS_INLINE inline __attribute__ ((always_inline))
 #define QM7_LIKELY(x) __builtin_expect (! ! (x), 1)
#else
 #define QM7_ALWAYS_INLINE inline
 #define QM7_LIKELY(x) (x)
#endif

namespace qm7
{
/** Entries of every waveform table, as a position and as an index mask. */
constexpr double tableLength = Qm7VoiceTables::size;
constexpr int tableMask = Qm7VoiceTables::size - 1;

/** Clamps with a non-finite-safe fallback: NaN takes the lower bound. */
inline float clampRange (float x, float low, float high) noexcept
{
    return x > high ? high : (x >= low ? x : low);
}

/** Quantises an operator value to steps of 1/256 (table values pass unchanged). */
inline double quantise (double x) noexcept
{
    constexpr double steps = 256.0;
    const double scaled = steps * x;
    // a cast truncates toward zero like trunc, without a library call
    return std::fabs (scaled) < 9.0e18 ? (double) (int64_t) scaled / steps : x;
}

#if defined(__GNUC__)
 #define QM7_COLD __attribute__ ((noinline, cold))
#else
 #define QM7_COLD
#endif

/** Far away or not finite: an exact remainder, so the same as the repeated steps.
    Out of line, so the operators' loop stays short. */
QM7_COLD inline double wrapFarTablePosition (double b) noexcept
{
    return numeric::wrapInto (b, tableLength);
}

/** Wraps a read position or phase into [0, 2048] exactly as repeated subtraction
    or addition of 2048 would (2048 itself can only come from a tiny negative
    value and reads as entry 0); NaN and infinity give 0. */
QM7_ALWAYS_INLINE double wrapTablePosition (double b) noexcept
{
    constexpr double period = tableLength;

    if (b >= 0.0 && b < period)
        return b;

    if (b >= period)
    {
        if (b < 2.0 * period)
            return b - period;
    }
    else if (b >= -period)
    {
        return b + period;
    }

    return wrapFarTablePosition (b);
}

/** The table entry at a wrapped position; a position that rounded up to 2048 reads entry 0. */
template <typename Entry>
inline Entry readTable (const Entry* table, double wrapped) noexcept
{
    return table[(int) wrapped & tableMask];
}

/** The entry readTable (table, wrapTablePosition (b)) reads, without the range tests
    above 2048, which mispredict when a large index swings the read position over
    several periods, and with a short chain from b to the entry (the operators'
    feedback runs through it every sample). Every wrap but one reduces exactly, so
    its entry is floor (b) modulo the table; from -2048 to 0 the wrap adds 2048 and
    rounds, which can land on the next entry (2048 itself reads entry 0), so that
    sum is taken there. Huge or non-finite positions take wrapTablePosition. */
template <typename Entry, bool mayBeFar = true>
QM7_ALWAYS_INLINE Entry readTableExact (const Entry* table, double b) noexcept
{
    // Without mayBeFar the caller has made sure that |b| < 9e18.
    if (mayBeFar && ! (std::fabs (b) < 9.0e18))
        return readTable (table, wrapTablePosition (b));

    int64_t entry;

    if (b >= 0.0)
    {
        entry = (int64_t) b;
    }
    else if (b >= -tableLength)
    {
        entry = (int64_t) (b + tableLength);
    }
    else
    {
        const int64_t truncated = (int64_t) b;
        entry = truncated - (int64_t) (b < (double) truncated);
    }

    return table[entry & tableMask];
}

/** readTableExact<Entry, false> (table, b) for |b| < 2^39, without a test on the
    sign of b, which mispredicts whenever the read position swings across 0 (every
    few samples under a large index). c = b + 1.5 * 2^40 lies in [2^40, 2^41),
    where a double's bits above its lowest 12 hold floor (c); floor (c) = floor (b)
    + 1.5 * 2^40, a multiple of 2048 apart from floor (b): so those bits, masked,
    are floor (b) modulo the table, the entry readTableExact picks, unless a
    rounding up crossed an integer. Rounding to nearest never crosses one
    downward, and a crossing upward lands on that integer: so while c has a
    fraction, no rounding crossed one, neither in b + 1.5 * 2^40 nor in the
    b + 2048 that readTableExact sums for a b from -2048 to 0 (at the finer step
    of b + 2048 it would have landed on an integer, so at c's coarser step too).
    A c without a fraction takes readTableExact: rare, so predicted. The chain
    from b to the entry is an add, a move and a shift, no longer than the
    truncation it replaces. */
template <typename Entry>
QM7_ALWAYS_INLINE Entry readNearTableAt (const Entry* table, double b) noexcept
{
    constexpr double magic = 1.5 * 1099511627776.0; // 1.5 * 2^40
    constexpr int fractionBits = 52 - 40;

    const double c = b + magic;
    uint64_t bits;
    std::memcpy (&bits, &c, sizeof (bits));

    if (QM7_LIKELY ((bits & ((uint64_t { 1 } << fractionBits) - 1)) != 0))
        return table[(bits >> fractionBits) & (uint64_t) tableMask];

    return readTableExact<Entry, false> (table, b);
}

/** readTableExact; with nearOnly, the caller has made sure that |b| < 2^39. */
template <typename Entry, bool nearOnly = false>
QM7_ALWAYS_INLINE Entry readTableAt (const Entry* table, double b) noexcept
{
    if (nearOnly)
        return readNearTableAt (table, b);

    return readTableExact (table, b);
}

//==============================================================================
enum EnvelopeStage : int32_t { attackStage = 0, decayStage = 1, sustainStage = 2, releaseStage = 3 };

/** One ADSR envelope with repeat mode: an amplitude or a modulation envelope. */
struct Envelope
{
    int32_t stage = releaseStage;
    float output = 0.0f;
    float attackTime = 0.0f, decayTime = 0.0f, releaseTime = 0.0f;
    float sustainSetting = 0.0f;
    float attackPosition = 0.0f, decayPosition = 0.0f, releasePosition = 0.0f;
    float attackRate = 1.0f, decayRate = 1.0f, releaseRate = 1.0f;
    float sustainLevel = 1.0f;
    float heldLevel = 0.0f;
    float repeatSetting = 0.0f, repeatRate = 1.0f, repeatCountdown = 0.0f;
    float cycleHeight = 1.0f, attackStart = 0.0f;
    float timeScale = 0.0f, sustainScale = 1.0f;
    bool finished = true;     // amplitude envelopes only
    bool fastRelease = false; // this release runs at the voice's fast release rate

    static constexpr float minAttackTime = 0.0006f;
    static constexpr float minDecayTime = 0.002f;
    static constexpr float minReleaseTime = 0.01f;
};

/** A stage that lasts `seconds`; one that is not positive passes in one sample. */
inline float rateForTime (float seconds, float sampleRate) noexcept
{
    return seconds > 0.0f ? 1.0f / (seconds * sampleRate) : 1.0f;
}

/** Convex curves of the amplitude envelopes: 0 at 0, 1 at 1. */
inline double attackCurve (double x) noexcept { return 1.0 - (x - 1.0) / (0.537929 * x - 1.0); }
inline double decayCurve (double u) noexcept { return 1.0 - (u - 1.0) / (0.5217 * u - 1.0); }

inline void stepRepeatCountdown (Envelope& e) noexcept
{
    if (e.repeatCountdown > 0.0f)
        e.repeatCountdown -= e.repeatRate;
}

/** One sample of an amplitude envelope that is not finished. smoothedOutput is
    last sample's smoothed output; outputOnRepeat says whether a repetition's
    first sample outputs the held level (oscillator 2) or keeps the last output. */
QM7_ALWAYS_INLINE void stepAmplitudeEnvelope (Envelope& e, float smoothedOutput, float fastReleaseRate, bool outputOnRepeat) noexcept
{
    // a held sustain level stays put: the smoothing step would return it unchanged
    if (e.stage == sustainStage && e.heldLevel == e.sustainLevel)
    {
        e.output = e.heldLevel;
        stepRepeatCountdown (e);
        return;
    }

    if (e.stage == releaseStage)
    {
        if (e.releasePosition <= 0.0f)
        {
            e.output = 0.0f;

            if (smoothedOutput <= 0.00001f)
                e.finished = true;
        }
        else
        {
            e.output = e.heldLevel * std::pow (e.releasePosition, 5.11784f);
            e.releasePosition -= e.fastRelease ? fastReleaseRate : e.releaseRate;
        }

        stepRepeatCountdown (e);
        return;
    }

    e.heldLevel = (float) (e.sustainLevel * 0.01 + e.heldLevel * 0.99);
    const float level = e.heldLevel;

    if (e.stage == attackStage)
    {
        if (e.attackPosition >= 1.0f)
        {
            if (level != 1.0f)
            {
                e.stage = decayStage; // the decay step runs in this same sample
            }
            else
            {
                e.stage = sustainStage;
                e.output = level;
            }
        }
        else
        {
            e.output = (float) (e.cycleHeight * attackCurve (e.attackPosition) * (1.0 - e.attackStart) + e.attackStart);
            e.attackPosition += e.attackRate;
        }
    }
    else if (e.stage == sustainStage)
    {
        e.output = level;
    }

    if (e.stage == decayStage)
    {
        if (e.decayPosition >= 1.0f)
        {
            if (e.repeatCountdown > 0.0f)
            {
                e.stage = attackStage;
                e.attackPosition = 0.0f;
                e.decayPosition = 0.0f;
                e.cycleHeight = e.repeatCountdown * e.repeatCountdown * e.repeatCountdown;
                e.attackStart = level;

                if (outputOnRepeat)
                    e.output = level;
            }
            else
            {
                e.stage = sustainStage;
                e.output = level;
            }
        }
        else
        {
            const double u = 1.0 - e.decayPosition;
            e.output = (float) (e.cycleHeight * (1.0 - level) * decayCurve (u) + level);
            e.decayPosition += e.decayRate;
        }
    }

    stepRepeatCountdown (e);
}

/** One sample of a modulation envelope (linear segments; it never finishes). */
QM7_ALWAYS_INLINE void stepModulationEnvelope (Envelope& e) noexcept
{
    if (e.stage == sustainStage && e.heldLevel == e.sustainLevel)
    {
        e.output = e.heldLevel;
        stepRepeatCountdown (e);
        return;
    }

    if (e.stage == releaseStage)
    {
        if (e.releasePosition <= 0.0f)
        {
            e.output = 0.0f;
        }
        else
        {
            e.output = e.heldLevel * e.releasePosition;
            e.releasePosition -= e.releaseRate;
        }

        stepRepeatCountdown (e);
        return;
    }

    e.heldLevel = (float) (e.sustainLevel * 0.01 + e.heldLevel * 0.99);
    const float level = e.heldLevel;

    if (e.stage == attackStage)
    {
        if (e.attackPosition >= 1.0f)
        {
            e.stage = decayStage;
        }
        else
        {
            e.output = (1.0f - e.attackStart) * e.attackPosition * e.cycleHeight + e.attackStart;
            e.attackPosition += e.attackRate;
        }
    }
    else if (e.stage == sustainStage)
    {
        e.output = level;
    }

    if (e.stage == decayStage)
    {
        if (e.decayPosition >= 1.0f)
        {
            e.output = level;

            if (e.repeatCountdown > 0.0f)
            {
                e.stage = attackStage;
                e.attackPosition = 0.0f;
                e.decayPosition = 0.0f;
                e.cycleHeight = e.repeatCountdown * e.repeatCountdown * e.repeatCountdown;
                e.attackStart = level;
            }
            else
            {
                e.stage = sustainStage;
            }
        }
        else
        {
            e.output = e.cycleHeight * (1.0f - level) * (1.0f - e.decayPosition) + level;
            e.decayPosition += e.decayRate;
        }
    }

    stepRepeatCountdown (e);
}

//==============================================================================
enum PitchStage : int32_t { pitchAttack = 0, pitchHold = 2, pitchRelease = 3 };

/** The pitch envelope: from 2^start to 1 at the note start, to 2^end at the release. */
struct PitchEnvelope
{
    int32_t stage = pitchAttack;
    float outputRatio = 0.0f;
    float startRatio = 1.0f, oneMinusStartRatio = 0.0f, endRatio = 1.0f;
    float time = 0.0f;
    float attackRate = INFINITY, releaseRate = INFINITY;
    float position = 0.0f, releasePosition = 0.0f;
    float holdValue = 1.0f, releaseSpan = 0.0f;

    void step() noexcept
    {
        if (stage == pitchAttack)
        {
            if (position >= 1.0f)
            {
                stage = pitchHold;
                outputRatio = holdValue;
            }
            else
            {
                outputRatio = oneMinusStartRatio * position + startRatio;
                position += attackRate;
            }
        }
        else if (stage == pitchHold)
        {
            outputRatio = holdValue;
        }
        else if (releasePosition >= 1.0f)
        {
            outputRatio = endRatio;
        }
        else
        {
            outputRatio = releaseSpan * releasePosition + holdValue;
            releasePosition += releaseRate;
        }
    }
};

/** Every further step gives the same ratio: held, or at the end of its release. */
inline bool pitchHolds (const PitchEnvelope& p) noexcept
{
    const bool held = p.stage == pitchHold && p.outputRatio == p.holdValue && std::signbit (p.outputRatio) == std::signbit (p.holdValue);
    const bool ended = p.stage == pitchRelease && p.releasePosition >= 1.0f && p.outputRatio == p.endRatio
                    && std::signbit (p.outputRatio) == std::signbit (p.endRatio);
    return held || ended;
}

/** A linear frequency glide toward its target over the voice's glide length. */
struct Glide
{
    float target = 0.0f, current = 0.0f, step = 0.0f;
    int32_t count = 0;

    void advance (int32_t length) noexcept
    {
        if (count < length)
        {
            current += step;
            ++count;
        }
        else
        {
            current = target;
        }
    }
};

//==============================================================================
/** The voice's LFO: table reading, sample-and-hold with noise, smoothing, fade-in. */
struct Lfo
{
    float rate = 1.0f, phase = 0.0f, increment = 0.0f, wave = 0.0f;
    float tableValue = 0.0f;
    float introTime = 0.0f, introIncrement = 0.0f, introLevel = 0.0f, smoothedIntro = 0.0f;
    float sampleHoldTime = 0.0f, counter = 0.0f, period = 0.0f;
    float rawValue = 0.0f, smoothedValue = 0.0f;
    float smooth = 0.0f, oneMinusSmooth = 1.0f;
    float noise = 0.0f, oneMinusNoise = 1.0f;
    float sync = 0.0f, syncRate = 0.0f;
    int32_t tempo = 120;
    Qm7VoiceRandom random;

    /** The fade-in has ended and its smoother sits on its fixed point: every
        further step would leave both as they are. */
    bool introHolds() const noexcept
    {
        const float next = (float) (introLevel * 0.005 + smoothedIntro * 0.995);
        return ! (introLevel < 1.0f) && next == smoothedIntro && std::signbit (next) == std::signbit (smoothedIntro);
    }

    /** Every step renews the value: the period is one sample and the counter has
        reached it (a note start, which zeroes the counter, ends this). */
    bool renewsEverySample() const noexcept { return period <= 1.0f && counter >= period; }

    /** Advances one sample; the value of this sample is smoothedValue * smoothedIntro.
        The switches serve runs of steps known ahead, each only skipping tests whose
        outcome it states: introHeld, introHolds() was true before the step; noisy,
        the noise share is not 0 and random.catchUpSkipped() has run; everySample,
        renewsEverySample() was true before the step. */
    template <bool introHeld = false, bool noisy = false, bool everySample = false>
    QM7_ALWAYS_INLINE void step (const float* table) noexcept
    {
        if (! introHeld)
            smoothedIntro = (float) (introLevel * 0.005 + smoothedIntro * 0.995);

        if (everySample || counter >= period)
        {
            // the mask keeps even a phase from a nonsensical sample rate inside the table
            tableValue = (float) (table[(int) (phase * (float) tableLength) & tableMask] * 0.01 + tableValue * 0.99);
            const float held = tableValue * oneMinusNoise;

            if (! noisy && noise == 0.0f && held != 0.0f)
            {
                // The draw would add a zero, which leaves a non-zero value as it is.
                random.skipUniform();
                rawValue = held;
            }
            else
            {
                const double n = 2.0 * (random.uniform<! noisy>() - 0.5);
                rawValue = (float) (held + n * noise);
            }

            counter = 0.0f;
        }

        // renewed every sample, the counter goes from 0 to 1 each time
        if (everySample)
            counter = 1.0f;
        else
            counter += 1.0f;
        smoothedValue = rawValue * oneMinusSmooth + smoothedValue * smooth;

        phase += increment;

        if (phase >= 1.0f)
        {
            phase -= 1.0f;

            if (phase >= 1.0f)
                phase -= std::floor (phase);
        }

        if (! introHeld && introLevel < 1.0f)
        {
            introLevel += introIncrement;

            if (introLevel > 1.0f)
                introLevel = 1.0f;
        }
    }
};

//==============================================================================
/** One FM oscillator: a modulator operator phase-modulating a carrier operator,
    with its parameters, their smoothers and its two envelopes. */
struct Oscillator
{
    // operator state: positions in table entries, feedback memories
    double carrierPhase = 0.0, modulatorPhase = 0.0;
    double carrierMemory = 0.0, modulatorMemory = 0.0;

    // parameters as received
    float carrierFeedback = 0.0f, carrierFeedbackEnvAmt = 0.0f;
    float modIndex = 0.0f, modIndexEnvAmt = 0.0f, modIndexWahAmt = 0.0f;
    float modFeedback = 0.0f, modFeedbackEnvAmt = 0.0f;
    float volume = 0.0f, vibratoAmt = 0.0f, tremoloAmt = 0.0f;
    float limit = 0.0f, pan = 0.0f, panLfo = 0.0f;
    float modFreqFixTrig = 0.0f, modFreqFixVal = 0.0f;

    // smoothed parameters
    float carrierFeedbackS = 0.0f, carrierFeedbackEnvAmtS = 0.0f;
    float modIndexS = 0.0f, modIndexEnvAmtS = 0.0f, wahS = 0.0f;
    float modFeedbackS = 0.0f, modFeedbackEnvAmtS = 0.0f;
    float volumeS = 0.0f, tremoloS = 0.0f, panS = 0.0f, panLfoS = 0.0f;

    bool smoothersSettled = false; // cleared by every setter of a smoothed parameter

    // smoothed envelope outputs
    float ampS = 0.0f, modS = 0.0f;

    // key-tracked limit factors, kept while their inputs stay the same
    float carrierFeedbackLimit = 1.0f, modFeedbackLimit = 1.0f, indexLimit = 1.0f;
    float limitModFrequency = 0.0f, limitCarFrequency = 0.0f, limitIndex = 0.0f;
    bool limitValid = false;
    bool limitStale = true; // the limit switch or the index changed since the last check

    Envelope amp, mod;
};

//==============================================================================
inline float smoothTowards (float target, float current, double coefficient) noexcept
{
    return (float) (target * coefficient + current * (1.0 - coefficient));
}

QM7_ALWAYS_INLINE void stepEnvelopes (Oscillator& o, float fastReleaseRate, bool outputOnRepeat) noexcept
{
    if (o.amp.finished)
    {
        o.amp.output = 0.0f;
        o.mod.output = 0.0f;
    }
    else
    {
        stepAmplitudeEnvelope (o.amp, o.ampS, fastReleaseRate, outputOnRepeat);
        stepModulationEnvelope (o.mod);
    }

    o.ampS = o.amp.output * 0.007f + o.ampS * 0.993f;
    o.modS = o.mod.output * 0.005f + o.modS * 0.995f;
}

/** Feedback and index shrink for high notes; the factors only change with the
    glided frequencies or the index, so they are kept between samples. */
inline void computeLimit (Oscillator& o, float carrierFrequency, float modulatorFrequency) noexcept
{
    if (o.limit != 1.0f)
    {
        o.carrierFeedbackLimit = o.modFeedbackLimit = o.indexLimit = 1.0f;
        o.limitValid = false;
        return;
    }

    o.limitValid = true;
    o.limitCarFrequency = carrierFrequency;
    o.limitModFrequency = modulatorFrequency;
    o.limitIndex = o.modIndex;

    const double modNote = 12.0 * std::log2 (modulatorFrequency / 440.0) + 69.0;
    const double carNote = 12.0 * std::log2 (carrierFrequency / 440.0) + 69.0;
    const float rm = std::max (0.0f, (float) ((modNote - 19.0) / 108.0));
    const float rc = std::max (0.0f, (float) ((carNote - 68.0) / 59.0));

    o.carrierFeedbackLimit = 0.348962f * std::pow (rc > 1.0f ? 0.0f : 1.0f - rc, 0.859258f);

    const float p = std::pow (o.modIndex * 0.125f, 1.963359f);
    o.modFeedbackLimit = ((1.0f - p) * 0.354221f + 0.224091f) * std::pow (rm > 1.0f ? 0.0f : 1.0f - rm, 1.5f * p + 0.5f);

    const float indexSpan = std::clamp ((float) ((modNote - 64.0) / 63.0), 0.0f, 1.0f);
    o.indexLimit = std::pow (1.0f - indexSpan, 2.767387f);
}

QM7_ALWAYS_INLINE void updateLimit (Oscillator& o, float carrierFrequency, float modulatorFrequency) noexcept
{
    o.limitStale = false;
    const bool unchanged = o.limit == 1.0f ? (o.limitValid && o.limitCarFrequency == carrierFrequency
                                              && o.limitModFrequency == modulatorFrequency && o.limitIndex == o.modIndex)
                                           : ! o.limitValid && o.indexLimit == 1.0f;

    if (! unchanged)
        computeLimit (o, carrierFrequency, modulatorFrequency);
}

//==============================================================================
/** a and b are the same float, the sign of a zero included (NaN never is). */
inline bool sameFloat (float a, float b) noexcept
{
    return a == b && std::signbit (a) == std::signbit (b);
}

/** A sample's step would leave this envelope exactly as it is: sustaining at a level
    its smoothing no longer moves, the output already that level, no repeat counting. */
inline bool envelopeHolds (const Envelope& e) noexcept
{
    if (e.stage != sustainStage || ! sameFloat (e.output, e.heldLevel) || ! (e.repeatCountdown <= 0.0f))
        return false;

    return e.heldLevel == e.sustainLevel || sameFloat ((float) (e.sustainLevel * 0.01 + e.heldLevel * 0.99), e.heldLevel);
}

/** A sample's stepEnvelopes and stepOscillatorControls would change nothing in o and
    give the frame of the sample before, while the voice keeps its glides, pitch
    ratio and a finite LFO: both envelopes hold (or the amplitude one has finished),
    the followers sit on their fixed points, the smoothers and limit factors are
    settled, and no LFO amount reaches the frame (a zero amount times the LFO adds a
    zero; where that zero decides the sign of a zero index, both signs read the
    same table entry). */
inline bool controlsHold (const Oscillator& o) noexcept
{
    if (! o.smoothersSettled || o.limitStale || o.vibratoAmt != 0.0f || o.wahS != 0.0f || o.panLfoS != 0.0f)
        return false;

    if (o.amp.finished)
    {
        if (! sameFloat (o.amp.output, 0.0f) || ! sameFloat (o.mod.output, 0.0f))
            return false;
    }
    else if (! envelopeHolds (o.amp) || ! envelopeHolds (o.mod))
    {
        return false;
    }

    return sameFloat (o.amp.output * 0.007f + o.ampS * 0.993f, o.ampS) && sameFloat (o.mod.output * 0.005f + o.modS * 0.995f, o.modS);
}

/** What one oscillator's operators need for one sample, worked out ahead of them.
    The amounts are worked out in single precision and kept widened (exactly) and
    scaled by powers of two (exactly) for OperatorState::step, so the operators'
    loop does not convert or scale them every sample. */
struct OperatorFrame
{
    double carrierIncrement, modulatorIncrement; // phase steps in table entries
    double carrierFeedbackEntries, modFeedbackEntries; // feedback amounts times tableLength
    double indexHalfEntries; // index times 2 * tableLength: it multiplies halved table values
    double pan; // 0 left .. 1 right

    static constexpr double halfEntries = 2.0 * tableLength;
};

/** The control part of one oscillator's sample, after its envelopes: limit,
    parameter smoothers, vibrato, frequencies, feedback amounts, index and pan. */
QM7_ALWAYS_INLINE void stepOscillatorControls (Oscillator& o, OperatorFrame& f, float carrierGlide, float modulatorGlide,
                                               bool glidesMoving, float pitchRatio, float lfo, double perHertz,
                                               double modFeedbackCoefficient, float panDirection) noexcept
{
    // the limit factors follow the glided frequencies and the raw index only
    if (glidesMoving || o.limitStale)
        updateLimit (o, carrierGlide, modulatorGlide);

    // Once a step leaves every smoother where it was, further steps would too:
    // skip them until a setter changes a parameter.
    if (! o.smoothersSettled)
    {
        bool moved = false;
        const auto follow = [&moved] (float target, float& smoothed, double coefficient)
        {
            const float next = smoothTowards (target, smoothed, coefficient);
            moved = moved || next != smoothed;
            smoothed = next;
        };

        follow (o.volume, o.volumeS, 0.003);
        follow (o.pan, o.panS, 0.003);
        follow (o.carrierFeedbackEnvAmt, o.carrierFeedbackEnvAmtS, 0.003);
        follow (o.modIndexEnvAmt, o.modIndexEnvAmtS, 0.003);
        follow (o.modFeedbackEnvAmt, o.modFeedbackEnvAmtS, 0.003);
        follow (o.modIndex, o.modIndexS, 0.003);
        follow (o.tremoloAmt, o.tremoloS, 0.001);
        follow (o.modIndexWahAmt, o.wahS, 0.001);
        follow (o.panLfo, o.panLfoS, 0.001);
        follow (o.carrierFeedback, o.carrierFeedbackS, 0.005);
        follow (o.modFeedback, o.modFeedbackS, modFeedbackCoefficient);
        o.smoothersSettled = ! moved;
    }

    // exp2 of a zero vibrato is exactly 1: skip the call
    const double vibratoOctaves = (double) (o.vibratoAmt * lfo);
    const float vibrato = vibratoOctaves == 0.0 ? 1.0f : (float) std::exp2 (vibratoOctaves);

    const float t = o.modFreqFixTrig;
    const float modulatorFrequency = (1.0f - t) * o.modFreqFixVal + modulatorGlide * pitchRatio * vibrato * t;
    const float carrierFrequency = carrierGlide * pitchRatio * vibrato;
    f.carrierIncrement = carrierFrequency * perHertz;
    f.modulatorIncrement = modulatorFrequency * perHertz;

    // single-precision amounts, stored widened
    const float carrierFeedback = o.carrierFeedbackLimit * ((1.0f - o.carrierFeedbackEnvAmtS) + o.ampS * o.carrierFeedbackEnvAmtS) * o.carrierFeedbackS;
    const float modFeedback = o.modFeedbackLimit * ((1.0f - o.modFeedbackEnvAmtS) + o.modS * o.modFeedbackEnvAmtS) * o.modFeedbackS;
    f.carrierFeedbackEntries = carrierFeedback * tableLength;
    f.modFeedbackEntries = modFeedback * tableLength;
    const float index = o.indexLimit * (o.wahS * lfo + ((1.0f - o.modIndexEnvAmtS) + o.modS * o.modIndexEnvAmtS) * o.modIndexS);
    f.indexHalfEntries = std::min (std::max (index, 0.0f), 8.0f) * OperatorFrame::halfEntries;

    const float pan = 0.5f * (o.panS + panDirection * o.panLfoS * lfo + 1.0f);
    f.pan = std::min (std::max (pan, 0.0f), 1.0f);
}

/** The memories are averages of table values, so within -1..1, and the phases
    within 0..2048: with a frame's amounts and the cross input bounded like this,
    every read position stays below 2^39 (about 5.5e11), where readNearTableAt
    works: each amount adds at most about 2.1e9, the cross input about 2.1e11. */
inline bool nearReads (const OperatorFrame& f, double crossBound) noexcept
{
    constexpr double bound = 1.0e6;
    constexpr double crossLimit = 1.0e8;
    return std::fabs (f.modFeedbackEntries) <= bound * tableLength && std::fabs (f.carrierFeedbackEntries) <= bound * tableLength
        && std::fabs (f.indexHalfEntries) <= bound * OperatorFrame::halfEntries && std::fabs (crossBound) <= crossLimit;
}

/** Both phase steps of a frame run forward by less than a period, so from a
    wrapped phase (0 to 2048) every step lands below two periods. */
inline bool forwardPhases (const OperatorFrame& f) noexcept
{
    return f.carrierIncrement >= 0.0 && f.carrierIncrement < tableLength && f.modulatorIncrement >= 0.0
        && f.modulatorIncrement < tableLength;
}

/** wrapTablePosition (b) for a b from 0 up to below two periods. */
QM7_ALWAYS_INLINE double wrapForwardStep (double b) noexcept
{
    return b >= tableLength ? b - tableLength : b;
}

/** The two operators of one oscillator for one sample, on local copies of their
    state; crossInput is added to the modulator's read position (in periods).
    Returns the carrier's table value. */
struct OperatorState
{
    double carrierPhase, modulatorPhase, carrierMemory, modulatorMemory;

    explicit OperatorState (const Oscillator& o) noexcept
        : carrierPhase (o.carrierPhase), modulatorPhase (o.modulatorPhase),
          carrierMemory (o.carrierMemory), modulatorMemory (o.modulatorMemory) {}

    void storeTo (Oscillator& o) const noexcept
    {
        o.carrierPhase = carrierPhase;
        o.modulatorPhase = modulatorPhase;
        o.carrierMemory = carrierMemory;
        o.modulatorMemory = modulatorMemory;
    }

    /** farReads false: the caller has made sure that every read position stays
        below 2^39, where readNearTableAt works (nearReads), and that the phases run forward (forwardPhases).
        crossInEntries is the cross input times tableLength; crossed false: there
        is none. halfSine holds the table's values halved. */
    template <bool farReads = true, bool crossed = true>
    QM7_ALWAYS_INLINE double step (const OperatorFrame& f, double crossInEntries, const double* halfSine) noexcept
    {
        // Each operator reads at (feedback * memory + input) * 2048 + phase, reads w
        // and keeps (memory + w) * 0.5. Scaled by powers of two, the chain from one
        // memory to the next is shorter by a multiply on each side of the read:
        //   (fb * m + x) * 2048 + p  as  (fb * 2048) * m + x * 2048 + p
        //   (m + w) * 0.5            as  m * 0.5 + w * 0.5 (halved entries; m * 0.5 is
        //                            worked out beside the read)
        // Scaling by a power of two commutes with rounding while values stay normal
        // doubles, so the read positions are the same; only a product that falls
        // below the normal range (a memory decaying to 0) can round differently, by
        // far less than the position's own rounding, and it then adds to a phase or
        // reads entry 0 either way. The memories are exactly the same (entries are
        // multiples of 1/256), but for the sign of a zero memory, which reads alike.
        // Without a cross input the + 0 of the unscaled form is left out: it only
        // turns a -0 position into +0, and both read entry 0. The table holds
        // multiples of 1/256 only, so its values come out of the quantiser unchanged:
        // q(w) = w and q(y) = y, and index * w is exact.
        const double modFeedback = f.modFeedbackEntries * modulatorMemory;
        const double wHalf = readTableAt<double, ! farReads> (halfSine, crossed ? modFeedback + crossInEntries + modulatorPhase
                                                                               : modFeedback + modulatorPhase);
        modulatorMemory = modulatorMemory * 0.5 + wHalf;

        const double yHalf = readTableAt<double, ! farReads> (halfSine, f.carrierFeedbackEntries * carrierMemory
                                                                          + f.indexHalfEntries * wHalf + carrierPhase);
        carrierMemory = carrierMemory * 0.5 + yHalf;

        if (farReads)
        {
            carrierPhase = wrapTablePosition (carrierPhase + f.carrierIncrement);
            modulatorPhase = wrapTablePosition (modulatorPhase + f.modulatorIncrement);
        }
        else
        {
            carrierPhase = wrapForwardStep (carrierPhase + f.carrierIncrement);
            modulatorPhase = wrapForwardStep (modulatorPhase + f.modulatorIncrement);
        }

        return yHalf + yHalf;
    }
};
} // namespace qm7

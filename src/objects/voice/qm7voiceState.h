#pragma once

#include "objects/voice/qm7voiceEnvelopes.h"
#include "objects/voice/qm7voiceTableReads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

/** The time-varying parts of "qm7voice~" as plain value types, so that render can
    copy the whole voice state into a local, run the block on it and store it back.
    Everything here runs on the audio thread only. */
namespace qm7
{
/** The voice's LFO: table reading, sample-and-hold with noise, smoothing, fade-in. */
struct Lfo
{
    // Its followers in double precision over float values (D double, or a lane of
    // doubles in the wide forms): rounded to float, the next value.

    /** The fade-in's smoother toward the fade-in level. */
    template <typename D>
    static QM7_ALWAYS_INLINE D followIntro (D introLevel, D smoothedIntro) noexcept
    {
        return introLevel * 0.005 + smoothedIntro * 0.995;
    }

    /** The table value toward a renewal's table entry. */
    template <typename D>
    static QM7_ALWAYS_INLINE D followTable (D entry, D tableValue) noexcept
    {
        return entry * 0.01 + tableValue * 0.99;
    }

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
        const float next = (float) followIntro<double> (introLevel, smoothedIntro);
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
            smoothedIntro = (float) followIntro<double> (introLevel, smoothedIntro);

        if (everySample || counter >= period)
        {
            // the mask keeps even a phase from a nonsensical sample rate inside the table
            tableValue = (float) followTable<double> (table[(int) (phase * (float) tableLength) & tableMask], tableValue);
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
/** A parameter smoother's step in double precision (D double, or a lane of doubles). */
template <typename D>
QM7_ALWAYS_INLINE D smoothStep (D target, D current, double coefficient) noexcept
{
    return target * coefficient + current * (1.0 - coefficient);
}

inline float smoothTowards (float target, float current, double coefficient) noexcept
{
    return (float) smoothStep<double> (target, current, coefficient);
}

/** The parameter smoothers' coefficients (stepOscillatorControls, and the lanes). */
namespace smoothing
{
constexpr double settings = 0.003;        // volume, pan, the envelope amounts, the index
constexpr double lfoAmounts = 0.001;      // tremolo, wah, pan LFO
constexpr double carrierFeedback = 0.005;
constexpr double modFeedback1 = 0.005;    // oscillator 1's modulator feedback
constexpr double modFeedback2 = 0.01;     // oscillator 2's
} // namespace smoothing

/** The followers of the envelopes' outputs, in single precision (F float, or a lane of floats). */
template <typename F>
QM7_ALWAYS_INLINE F followAmplitude (F output, F smoothed) noexcept
{
    return output * 0.007f + smoothed * 0.993f;
}

template <typename F>
QM7_ALWAYS_INLINE F followModulation (F output, F smoothed) noexcept
{
    return output * 0.005f + smoothed * 0.995f;
}

/** The oscillator mix toward its target, in double precision: rounded to float, the next mix. */
template <typename D>
QM7_ALWAYS_INLINE D followMix (D goal, D mix) noexcept
{
    return goal * 0.01 + mix * 0.99;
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

    o.ampS = followAmplitude (o.amp.output, o.ampS);
    o.modS = followModulation (o.mod.output, o.modS);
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

    return e.heldLevel == e.sustainLevel || sameFloat ((float) followSustain<double> (e.sustainLevel, e.heldLevel), e.heldLevel);
}

/** A sample's stepEnvelopes would change nothing in o: both envelopes hold (or the
    amplitude one has finished with both outputs at 0), and the followers sit on
    their fixed points. */
inline bool envelopesHold (const Oscillator& o) noexcept
{
    if (o.amp.finished)
    {
        if (! sameFloat (o.amp.output, 0.0f) || ! sameFloat (o.mod.output, 0.0f))
            return false;
    }
    else if (! envelopeHolds (o.amp) || ! envelopeHolds (o.mod))
    {
        return false;
    }

    return sameFloat (followAmplitude (o.amp.output, o.ampS), o.ampS) && sameFloat (followModulation (o.mod.output, o.modS), o.modS);
}

/** A sample's stepEnvelopes and stepOscillatorControls would change nothing in o and
    give the frame of the sample before, while the voice keeps its glides, pitch
    ratio and a finite LFO: both envelopes hold (envelopesHold), the smoothers and
    limit factors are settled, and no LFO amount reaches the frame (a zero amount
    times the LFO adds a zero; where that zero decides the sign of a zero index, both
    signs read the same table entry). */
inline bool controlsHold (const Oscillator& o) noexcept
{
    if (! o.smoothersSettled || o.limitStale || o.vibratoAmt != 0.0f || o.wahS != 0.0f || o.panLfoS != 0.0f)
        return false;

    return envelopesHold (o);
}

/** The voice-level part of holding, where no note start or glide waits: the pitch
    envelope holds and the LFO stays finite (from a finite state it does, so a zero
    amount keeps it out of every frame). */
inline bool voiceHolds (const PitchEnvelope& pitch, const Lfo& lfo) noexcept
{
    return pitchHolds (pitch) && std::isfinite (lfo.smoothedValue) && std::isfinite (lfo.rawValue)
        && std::isfinite (lfo.tableValue) && std::isfinite (lfo.smoothedIntro) && std::isfinite (lfo.introLevel);
}

/** The mix step would leave the mix as it is: it sits on its fixed point. */
inline bool mixHolds (double goal, float mix) noexcept
{
    return sameFloat ((float) followMix<double> (goal, mix), mix);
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

        follow (o.volume, o.volumeS, smoothing::settings);
        follow (o.pan, o.panS, smoothing::settings);
        follow (o.carrierFeedbackEnvAmt, o.carrierFeedbackEnvAmtS, smoothing::settings);
        follow (o.modIndexEnvAmt, o.modIndexEnvAmtS, smoothing::settings);
        follow (o.modFeedbackEnvAmt, o.modFeedbackEnvAmtS, smoothing::settings);
        follow (o.modIndex, o.modIndexS, smoothing::settings);
        follow (o.tremoloAmt, o.tremoloS, smoothing::lfoAmounts);
        follow (o.modIndexWahAmt, o.wahS, smoothing::lfoAmounts);
        follow (o.panLfo, o.panLfoS, smoothing::lfoAmounts);
        follow (o.carrierFeedback, o.carrierFeedbackS, smoothing::carrierFeedback);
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
    every read position stays below 2^30 (about 1.07e9), where readNearTableAt
    works: each amount and the cross input add at most about 2.05e8. */
inline bool nearReads (const OperatorFrame& f, double crossBound) noexcept
{
    constexpr double bound = 1.0e5;
    constexpr double crossLimit = 1.0e5;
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
        below 2^30, where readNearTableAt works (nearReads), and that the phases run forward (forwardPhases).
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

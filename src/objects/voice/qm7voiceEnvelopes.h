#pragma once

#include "objects/voice/qm7voiceTableReads.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/** The voice's envelopes (amplitude, modulation, pitch) and its frequency glides,
    as plain value types stepped one sample at a time. Audio thread only. */
namespace qm7
{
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

// The envelopes' formulas, each written once: D is double in the voice's own loop and
// eight doubles to a register in its lanes, which give the same bits with the same
// expression (contraction is off there).

/** Convex curves of the amplitude envelopes: 0 at 0, 1 at 1. */
template <typename D>
QM7_ALWAYS_INLINE D attackCurve (D x) noexcept
{
    return 1.0 - (x - 1.0) / (0.537929 * x - 1.0);
}

template <typename D>
QM7_ALWAYS_INLINE D decayCurve (D u) noexcept
{
    return 1.0 - (u - 1.0) / (0.5217 * u - 1.0);
}

/** An amplitude envelope's attack output at position x: height * attackCurve (x) * (1 - start) + start. */
template <typename D>
QM7_ALWAYS_INLINE D attackOutput (D x, D height, D start) noexcept
{
    return height * attackCurve (x) * (1.0 - start) + start;
}

/** An amplitude envelope's decay output at its position, toward the held level. */
template <typename D>
QM7_ALWAYS_INLINE D decayOutput (D position, D height, D level) noexcept
{
    return height * (1.0 - level) * decayCurve (1.0 - position) + level;
}

/** An amplitude envelope's release output: the held level times the position's power. */
inline float releaseOutput (float heldLevel, float releasePosition) noexcept
{
    return heldLevel * std::pow (releasePosition, 5.11784f);
}

/** The held level's step toward the sustain level (both envelopes), in double
    precision: rounded to float, the next held level. */
template <typename D>
QM7_ALWAYS_INLINE D followSustain (D sustainLevel, D heldLevel) noexcept
{
    return sustainLevel * 0.01 + heldLevel * 0.99;
}

inline void stepRepeatCountdown (Envelope& e) noexcept
{
    if (e.repeatCountdown > 0.0f)
        e.repeatCountdown -= e.repeatRate;
}

/** A modulation envelope's segments, linear (F float, or a lane of floats). */
template <typename F>
QM7_ALWAYS_INLINE F linearAttackOutput (F position, F height, F start) noexcept
{
    return (1.0f - start) * position * height + start;
}

template <typename F>
QM7_ALWAYS_INLINE F linearDecayOutput (F position, F height, F level) noexcept
{
    return height * (1.0f - level) * (1.0f - position) + level;
}

/** A repetition's start: the attack again from 0, at a lower cycle, from level. */
QM7_ALWAYS_INLINE void restartCycle (Envelope& e, float level) noexcept
{
    e.stage = attackStage;
    e.attackPosition = 0.0f;
    e.decayPosition = 0.0f;
    e.cycleHeight = e.repeatCountdown * e.repeatCountdown * e.repeatCountdown;
    e.attackStart = level;
}

/** One sample of an envelope. amplitude: an amplitude envelope that is not finished
    (convex curves; it finishes once released and its smoothed output, last sample's,
    is near 0; outputOnRepeat says whether a repetition's first sample outputs the
    held level, as oscillator 2's does, or keeps the last output). Else a modulation
    envelope (linear segments; it never finishes). */
template <bool amplitude>
QM7_ALWAYS_INLINE void stepEnvelope (Envelope& e, float smoothedOutput, float fastReleaseRate, bool outputOnRepeat) noexcept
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

            if (amplitude && smoothedOutput <= 0.00001f)
                e.finished = true;
        }
        else if (amplitude)
        {
            e.output = releaseOutput (e.heldLevel, e.releasePosition);
            e.releasePosition -= e.fastRelease ? fastReleaseRate : e.releaseRate;
        }
        else
        {
            e.output = e.heldLevel * e.releasePosition;
            e.releasePosition -= e.releaseRate;
        }

        stepRepeatCountdown (e);
        return;
    }

    e.heldLevel = (float) followSustain<double> (e.sustainLevel, e.heldLevel);
    const float level = e.heldLevel;

    if (e.stage == attackStage)
    {
        if (e.attackPosition >= 1.0f)
        {
            if (! amplitude || level != 1.0f)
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
            e.output = amplitude ? (float) attackOutput<double> (e.attackPosition, e.cycleHeight, e.attackStart)
                                 : linearAttackOutput (e.attackPosition, e.cycleHeight, e.attackStart);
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
            if (! amplitude)
                e.output = level;

            if (e.repeatCountdown > 0.0f)
            {
                restartCycle (e, level);

                if (amplitude && outputOnRepeat)
                    e.output = level;
            }
            else
            {
                e.stage = sustainStage;

                if (amplitude)
                    e.output = level;
            }
        }
        else
        {
            e.output = amplitude ? (float) decayOutput<double> (e.decayPosition, e.cycleHeight, level)
                                 : linearDecayOutput (e.decayPosition, e.cycleHeight, level);
            e.decayPosition += e.decayRate;
        }
    }

    stepRepeatCountdown (e);
}

/** One sample of an amplitude envelope that is not finished. smoothedOutput is
    last sample's smoothed output. */
QM7_ALWAYS_INLINE void stepAmplitudeEnvelope (Envelope& e, float smoothedOutput, float fastReleaseRate, bool outputOnRepeat) noexcept
{
    stepEnvelope<true> (e, smoothedOutput, fastReleaseRate, outputOnRepeat);
}

/** One sample of a modulation envelope. */
QM7_ALWAYS_INLINE void stepModulationEnvelope (Envelope& e) noexcept
{
    stepEnvelope<false> (e, 0.0f, 0.0f, false);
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
} // namespace qm7

#pragma once

#include "engine/SimpleObject.h"

#include <string>

/** "qm7env": an attack-decay-sustain-release envelope with shaped curves, a repeat
    mode that re-runs attack and decay (each time quieter) while a repeat time runs
    down, one time scale for every stage, a start delayed by a sample offset, a
    one-pole smoother on the output and a bang when a release has finished.

    Numbers may arrive on any thread and are stored at once; render and the end
    bang it sends run on the audio thread. */
class Kestro_qm7env final : public SimpleObject
{
public:
    Kestro_qm7env (int argc, const std::string* argv);

    void render (int n) override;
    /** A bang on inlet 0 resets; other inlets ignore bangs. */
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    /** Stores the rate (0 means 44100) and recomputes every stage rate. */
    void setSampleRate (float rate) override;

private:
    enum Stage { attackStage = 0, decayStage = 1, sustainStage = 2, releaseStage = 3 };

    void trigger() noexcept;
    void release() noexcept;
    void resetEnvelope() noexcept;

    void updateAttackRate() noexcept;
    void updateDecayRate() noexcept;
    void updateReleaseRate() noexcept;
    void updateRepeatRate() noexcept;
    void updateAllRates() noexcept;

    int stage = attackStage;
    bool idle = true;
    float value = 0.0f;
    float smoothed = 0.0f;

    float attackTime = 0.0f, decayTime = 0.0f, releaseTime = 0.0f;
    float sustain = 0.0f;
    float repeat = 0.0f;

    float attackRate = 1.0f, attackPhase = 0.0f;
    float decayRate = 1.0f, decayPhase = 0.0f;
    float workingLevel = 0.0f;
    float releaseRate = 1.0f, releasePhase = 0.0f;
    // 0 until a time or the sample rate says otherwise: a repeat setting of 0 means no repetition.
    float repeatRate = 0.0f, repeatCountdown = 0.0f;
    float cycleAmplitude = 1.0f, attackStart = 0.0f;
    // The factor of scale input 0, so times apply as entered until a scale arrives.
    float timeScale = 1.0f;

    bool offsetPending = false;
    int offsetCount = 0;
    int gateState = 0;

    float smoothingA = 1.0f, smoothingB = 0.0f;
    float attackCurve = 0.0f, decayCurve = 0.0f, releaseCurve = 1.0f;
    bool allowInfinite = false;
};

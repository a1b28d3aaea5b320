#pragma once

#include "engine/SimpleObject.h"

#include <cstdint>

/** The envelope generators. Messages change the state at once on the thread that
    delivers them; render runs on the audio thread and sends the "finished" bang
    from inside the block. None recomputes its rates when the sample rate changes:
    a time keeps the rate in force when it arrived. */

/** "aenv~": exponential ADSR whose output is the fourth power of its level, with a
    sample countdown before the attack and a power-of-two time scale. */
class AnalogueEnvelope final : public SimpleObject
{
public:
    AnalogueEnvelope (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}

    enum Stage : int32_t { attack, decay, release };

    /** The one-pole coefficient for a time in seconds (scaled, at least 0.4 ms). */
    double coefficientFor (float seconds) const noexcept;

    double getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getLevel() const noexcept { return level; }
    bool isIdle() const noexcept { return idle; }

private:
    void recomputeCoefficients() noexcept;

    Stage stage = attack;
    float level = 0.0f;
    bool idle = true;
    bool startPending = false;
    int32_t countdown = 0;
    bool noteOff = false;
    float attackTime = 0.0f, decayTime = 0.0f, sustain = 0.0f, releaseTime = 0.0f;
    float timeScale = 1.0f;
    double attackCoefficient = 0.0, attackComplement = 1.0;
    double decayCoefficient = 0.0, decayComplement = 1.0;
    double releaseCoefficient = 0.0, releaseComplement = 1.0;
};

/** "env~": linear ADSR from 0 to 1. */
class LinearEnvelope final : public SimpleObject
{
public:
    LinearEnvelope (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int inlet, const float* value) override;

    enum Stage : int32_t { attack, decay, sustain, release };

private:
    float incrementFor (float seconds) const noexcept;

    Stage stage = attack;
    float level = 0.0f;
    bool idle = true;
    float attackRamp = 0.0f, decayProgress = 0.0f, releaseProgress = 0.0f;
    float stageLevel = 0.0f;
    float attackTime = 0.0f, decayTime = 0.0f, sustainLevel = 0.0f, releaseTime = 0.0f;
    float attackIncrement = 0.0f, decayIncrement = 0.0f, releaseIncrement = 0.0f;
};

/** "penv~": linear envelope between four free levels, three of them given as
    powers of two (pitch ratios). Idle, it holds its release level. */
class PitchEnvelope final : public SimpleObject
{
public:
    PitchEnvelope (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}

    enum Stage : int32_t { attack, decay, sustain, release };

private:
    float incrementFor (float seconds) const noexcept;

    Stage stage = attack;
    float level = 0.0f;
    bool idle = true;
    float startLevel = 1.0f, attackLevel = 1.0f, sustainLevel = 1.0f, releaseLevel = 1.0f;
    float attackTime = 0.0f, decayTime = 0.0f, releaseTime = 0.0f;
    float attackIncrement, decayIncrement, releaseIncrement;
    float attackProgress = 0.0f, decayProgress = 0.0f, releaseProgress = 0.0f;
    float stageLevel = 1.0f;
};

#pragma once

#include "engine/SimpleObject.h"
#include "objects/signal/Noise.h"

#include <string>

/** "lfo": a low-frequency oscillator for modulation with seven waves, a
    sample-and-hold stage that can mix in uniform noise, a one-pole smoother and a
    fade-in after a reset. Numbers are stored at once on the sender's thread;
    render reads them on the audio thread. */
class Kestro_lfo final : public SimpleObject
{
public:
    Kestro_lfo (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    /** Recomputes the phase and intro increments; the hold period stays. */
    void setSampleRate (float rate) override;

    /** Restarts the noise generator at a fixed seed (tests). */
    void seed (uint64_t value) noexcept { random.seed (value); }

private:
    void updateRate (float value) noexcept;
    void updateIntro (float value) noexcept;

    float rate = 1.0f;
    float phase = 0.0f;
    float increment = 0.0f;
    float waveform = 0.0f;
    float introTime = 0.0f;
    float introGain = 0.0f;
    float introIncrement = 0.0f;
    float holdCounter = 0.0f;
    float holdPeriod = 0.0f;
    float heldValue = 0.0f;
    float smoothedValue = 0.0f;
    float smoothing = 0.0f, oneMinusSmoothing = 1.0f;
    float noiseMix = 0.0f, oneMinusNoiseMix = 1.0f;
    MinimalStandardRandom random;
    double lower = 0.0, upper = 1.0;

    const float* sineTable;
    const float* triangleTable;
    const float* majorTable;
    const float* minorTable;
};

#pragma once

#include "engine/SimpleObject.h"

#include <string>

/** "wbzvoice": a monophonic analogue-style sound source. One band-limited
    oscillator gives a saw and a variable-width pulse, a sine sub-oscillator
    follows it at a settable interval, and two saw/pulse mixes feed two resonant
    high-pass filters and five band-pass resonators. Outlet 1 feeds an amplifier
    stage, outlet 2 a filter stage, and outlet 0 reports the frequency once per
    block.

    Numbers may arrive on any thread and are stored at once; render (and the
    frequency it sends) runs on the audio thread. The sub-oscillator's sine table
    is built once per process and shared. */
class wbzvoice final : public SimpleObject
{
public:
    static constexpr int kNumResonators = 5;
    static constexpr int kNumHighPasses = 2;

    wbzvoice (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    /** Takes a new rate and recomputes the resonators; a rate that is not
        positive is ignored, so the voice keeps running at the one it had. */
    void setSampleRate (float rate) override;

    /** The centre of resonator r (0..4) as a fraction of 44100 Hz. */
    double resonatorCentre (int r) const noexcept { return resonators[r].centre; }

private:
    struct Resonator
    {
        float level = 1.0f, levelSmoothed = 0.0f;
        double centre = 0.5, quality = 0.7;
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
        double z1 = 0.0, z2 = 0.0;
        float gainOut1 = 0.0f, gainOut2 = 0.0f;
        float sampleRate = 44100.0f;

        void updateCoefficients() noexcept;
    };

    struct HighPass
    {
        float amplitude = 0.0f, cutoffTarget = 1.0f, cutoffSmoothed = 0.0f, resonance = 0.0f;
        double s1 = 0.0, s2 = 0.0;
    };

    void restartGlide() noexcept;
    void setResonatorValue (int r, int which, float x) noexcept;

    float pitchBend = 0.0f, pitchBendSmoothed = 0.0f;
    float targetFrequency = 0.0f, currentFrequency = 0.0f, glideStep = 0.0f;
    int glideCount = 0, glideLength = 0;
    float portamento = 0.0f;
    float octave = 1.0f;
    float sawGain1 = 0.0f, pulseGain1 = 0.0f, sawGain2 = 0.0f, pulseGain2 = 0.0f;
    float sentFrequency = 0.0f;
    double phase = 0.0;
    int numberOfKeys = 0;
    double reciprocalRate = 1.0 / 44100.0;

    double subFactor = 65536.0 / 44100.0;
    double subPhase = 0.0;
    float subLevel = 0.0f, subLevelSmoothed = 0.0f;
    float subRatio = 0.0f;

    HighPass highPasses[kNumHighPasses];
    Resonator resonators[kNumResonators];

    // Per-block work: the high-pass sum and mix 2, sized for the largest block.
    float highPassSum[kMaxBlockSize] {};
    float mix2[kMaxBlockSize] {};
};

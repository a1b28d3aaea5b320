#pragma once

#include "engine/SimpleObject.h"

/** "formantfilter": five band-pass resonators on one input, summed into two
    outlets ("vca" and "vcf") with a level per resonator and outlet. Each
    resonator has its own centre, Q and a smoothed on/off gain; one whose two
    levels are both 0 is skipped and keeps its state.

    Inlets 1..25 come in fives per resonator: centre (0..1, cubed onto 0..0.5
    of the sample rate), resonance, on/off, "vca" level, "vcf" level.
    floatvalue may run on the message thread while render runs on the audio
    thread; a new centre or Q writes a resonator's gains with plain stores. */
class formantfilter final : public SimpleObject
{
public:
    formantfilter (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void bang (int) override {}

    static constexpr int numResonators = 5;

    /** One resonator: a transposed direct form II band-pass in double precision. */
    struct Resonator
    {
        float on = 1.0f;
        double fc = 0.5, q = 0.7;
        double a0 = 1.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
        double z1 = 0.0, z2 = 0.0;
        double gain = 0.0; // follows `on` by 1 % per sample
        float vca = 0.0f, vcf = 0.0f;
    };

    const Resonator& getResonator (int k) const noexcept { return resonators[k]; }

private:
    static void computeGains (Resonator& r) noexcept;

    Resonator resonators[numResonators];
};

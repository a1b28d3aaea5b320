#pragma once

#include "engine/SimpleObject.h"

/*  Second-order-and-up filters: "biquad~" (seven bilinear-transform designs),
    "cheb~" (a fixed sixth-order Chebyshev low-pass) and "obsvf~" (a resonant
    state-variable filter with a gliding cutoff and a low-pass/high-pass blend).

    All three have fixed ports: with nothing connected to inlet 0, render writes
    nothing and the output keeps its previous block. floatvalue may run on the
    message thread while render runs on the audio thread; stored numbers are
    plain stores, so one sample may mix old and new gains.
*/

/** "biquad~": low-pass, high-pass, band-pass, notch, peaking, low shelf or high
    shelf, run as a transposed direct form II in double precision. The gains
    are computed when a number arrives (on any inlet), never in render. */
class Biquad final : public SimpleObject
{
public:
    enum Type { lowPass, highPass, bandPass, notch, peak, lowShelf, highShelf };

    Biquad (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}

    /** The gains in the order a0, a1, a2, b1, b2; for tests. */
    double gain (int k) const noexcept;
    double getQ() const noexcept { return q; }
    double getCutoff() const noexcept { return cutoff; }

private:
    void computeGains() noexcept;

    int type = lowPass;
    double q = 0.7, cutoff = 0.5, peakGain = 0.0;
    double a0 = 1.0, a1 = 0.0, a2 = 0.0, b1 = 0.0, b2 = 0.0;
    double z1 = 0.0, z2 = 0.0;
};

/** "cheb~": a sixth-order Chebyshev type I low-pass (0.5 dB ripple, corner at
    a tenth of the sample rate, unity gain at 0 Hz) run as one direct form I
    recursion in single precision. It has no parameters. */
class Cheb final : public SimpleObject
{
public:
    Cheb (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}

    /** The recursion's gains: feed-forward a0..a6 and feedback b1..b6 (b[0] unused),
        in the sign convention y = sum a·x + sum b·y. Shared by every instance. */
    struct Gains
    {
        float a[7];
        float b[7];
    };

    static const Gains& gains();

private:
    float x[7] {}; // x[k]: the input k samples ago (x[0] unused)
    float y[7] {};
};

/** "obsvf~": a trapezoidal state-variable filter run twice per sample, with a
    cutoff that glides 1 % per sample towards its target, resonance scaled down
    at low cutoff, and an output that blends low-pass into high-pass (state
    0..1) or gives the band-pass (state above 1). */
class OBFilter final : public SimpleObject
{
public:
    OBFilter (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;

    float getCutoffTarget() const noexcept { return cutoffTarget; }
    float getSmoothedCutoff() const noexcept { return smoothedCutoff; }
    float getResonance() const noexcept { return resonance; }
    float getState() const noexcept { return state; }

private:
    static constexpr float lowestQ = 0.45f, qSpan = 21.55f;
    static constexpr float lowestFrequency = 40.0f, frequencySpan = 21960.0f;

    float cutoffTarget = 1.0f, smoothedCutoff = 0.0f, resonance = 0.0f;
    float state = 0.0f, stateComplement = 1.0f;
    double xp = 0.0, s1 = 0.0, s2 = 0.0;
};

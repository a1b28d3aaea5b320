#pragma once

#include "engine/SimpleObject.h"
#include "objects/signal/TwoPoleHistory.h"

/*  Resonant ladder-style low-passes. All four have fixed ports (input, cutoff,
    resonance[, mode]); with nothing connected to inlet 0 render writes nothing.
    A cutoff number is cubed before it is stored, so equal steps of a control
    give musically even steps; a cutoff signal is used as it arrives.

    floatvalue may run on the message thread while render runs on the audio
    thread; every stored number is one float store.
*/

/** What the four ladders share: their ports, a cutoff and a resonance stored
    as numbers, and no use for texts or bangs. floatvalue here is that of
    "moog~" and "moog2~": inlet 1 stores the cube of the number, inlet 2 the
    resonance (a number below 0 stores 0.01). */
class MoogLadder : public SimpleObject
{
public:
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}
    void bang (int) override {}

    float getCutoff() const noexcept { return cutoff; }
    float getResonance() const noexcept { return resonance; }

protected:
    /** Ports input, cutoff, resonance (and mode when withMode), one output. */
    MoogLadder (const char* name, bool withMode, float initialCutoff, float initialResonance, int argc,
                const std::string* argv);

    float cutoff, resonance;
};

/** "moog~": a resonant two-pole low-pass whose cookbook coefficients follow the
    cutoff and resonance (signals or stored numbers) sample by sample. */
class MoogFilter final : public MoogLadder
{
public:
    MoogFilter (int argc, const std::string* argv);

    void render (int n) noexcept override;

    /** The corner frequency in Hz for a cutoff of c (0..1). */
    static float frequencyFor (float c) noexcept;

private:
    TwoPoleHistory history;
};

/** "moog2~": a four-stage trapezoidal ladder with soft-limited stages, an
    asymmetric feedback shaper and a smoothed gain that makes up for the level
    lost to resonance. The cutoff may be a signal; the resonance is a number. */
class MoogFilter2 final : public MoogLadder
{
public:
    MoogFilter2 (int argc, const std::string* argv);

    void render (int n) noexcept override;

    float getCompensation() const noexcept { return compensation; }

private:
    float compensation = 1.0f;
    float u1 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
};

/** "moog3~": a four-stage saturating ladder tuned by a cubic of the cutoff and
    scaled by a gain table, with a low-pass to high-pass blend (mode 0..1) or a
    band output (mode 2). Cutoff, resonance and mode are numbers read once per block. */
class MoogFilter3 final : public MoogLadder
{
public:
    MoogFilter3 (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;

    float getMode() const noexcept { return mode; }

    /** The tuning p and the output gain G for a stored cutoff and resonance. */
    static void tune (float cutoff, float resonance, float& p, float& gain) noexcept;

private:
    float mode = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f, last = 0.0f;
};

/** "moog4~": a four-stage ladder with a rational resonance correction and a
    cubic clipper on its last stage. The cutoff may be a signal (clamped to 0..1). */
class MoogFilter4 final : public MoogLadder
{
public:
    MoogFilter4 (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;

private:
    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f;
    float ox = 0.0f, oy1 = 0.0f, oy2 = 0.0f, oy3 = 0.0f;
};

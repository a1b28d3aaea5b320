#pragma once

#include "engine/SimpleObject.h"
#include "objects/signal/SimpleOscillator.h"

#include <string>

/** "pblep~": a sawtooth whose jump is smoothed by the two-sample polynomial
    band-limited step. Frequency and phase offset come from signals when connected,
    else from the last numbers; a number or bang on inlet 2 restarts the phase. */
class polyBLEPSaw final : public SimpleObject
{
public:
    polyBLEPSaw (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void reset() override;
    void setSampleRate (float rate) override;

private:
    double phase = 0.0;     // cycles, running downward
    double increment = 0.0; // cycles per sample
    double frequency = 0.0;
    double offset = 0.0;    // cycles
};

//==============================================================================
/** "mblep~": unfinished; for now it plays the plain rising phase ramp 0..1. */
class minBLEPSaw final : public SimpleObject
{
public:
    minBLEPSaw (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void reset() override;
    void setSampleRate (float rate) override;

private:
    float phase = 0.0f;
    float increment = 0.0f;
    float frequency = 0.0f;
};

//==============================================================================
/** "blpulse~": a pulse of variable width, the difference of two polyBLEP
    sawtooths half a width apart. The phase is in cycles (0 to 1). Frequency and
    width come from inlet 0's and inlet 1's blocks, or from the stored numbers while
    number sources are wired there; with nothing wired both read 0 (silence). */
class BandlimitedPulseWidth final : public KestroOscillatorBaseType
{
public:
    BandlimitedPulseWidth (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int inlet, const float* value) override;

private:
    float width = 0.5f;
};

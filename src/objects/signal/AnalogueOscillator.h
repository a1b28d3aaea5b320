#pragma once

#include "engine/SimpleObject.h"

#include <string>

/** The steep low-pass (sixth-order Chebyshev, unity gain at DC) that both
    oversampled oscillators run their sub-steps through before averaging. */
struct DecimationFilter
{
    float x[6] {}; // previous inputs, newest first
    float y[6] {}; // previous outputs, newest first

    double process (double v) noexcept;
};

//==============================================================================
/** "analogue~": a falling sawtooth made by two chained, self-fed sine lookups,
    run six times per output sample and decimated. Frequency arrives as numbers. */
class AnalogueOscillator final : public SimpleObject
{
public:
    AnalogueOscillator (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}
    /** Recomputes the increment per hertz so the pitch survives a rate change. */
    void setSampleRate (float rate) override;

private:
    const float* table;
    double frequency = 0.0;
    double incrementPerHz;
    double phase = 0.0;
    double firstState = 0.0;
    double secondState = 0.0;
    DecimationFilter filter;
};

//==============================================================================
/** "fbfm~": a self-fed modulator sine phase-modulating a self-fed carrier sine,
    run four times per output sample and decimated. */
class FBFM final : public SimpleObject
{
public:
    FBFM (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}
    /** Recomputes the increment per hertz so the pitch survives a rate change. */
    void setSampleRate (float rate) override;

private:
    const float* table;
    double carrierFrequency = 440.0;
    double modulatorFrequency = 880.0;
    double carrierFeedback = 0.0;
    double modulatorFeedback = 0.1;
    double modulationIndex = 0.3;
    double incrementPerHz;
    double carrierPhase = 0.0;
    double modulatorPhase = 0.0;
    double carrierState = 0.0;
    double modulatorState = 0.0;
    DecimationFilter filter;
};

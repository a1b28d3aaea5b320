#pragma once

#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"

#include <cstdint>

/** "line~": glides linearly from its value to a target over a time in ms, then
    holds the target. Messages restart the ramp at once on the delivering thread. */
class SimpleLine final : public SimpleObject
{
public:
    SimpleLine (int argc, const std::string* argv);

    void render (int n) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
    void setSampleRate (float rate) override;

    int32_t getRampLength() const noexcept { return rampLength; }

private:
    void restart() noexcept;
    void updateRampLength() noexcept;

    int32_t counter = 0;
    int32_t rampLength = 1;
    float value = 0.0f;
    float increment = 0.0f;
    float rampTime = 0.0f; // seconds
    float target = 0.0f;
};

/** "metro": bangs its outlet once per period while running, counting the samples
    of the blocks it is given.

    No signal connection pulls it (its only outlet is a number outlet), so it keeps
    time on the controller's block clock: as a block hook it runs at the start of
    every block on the audio thread, after the event queue is drained and before the
    sink is pulled. Its bangs go out on the audio thread. */
class SimpleMetro final : public SimpleObject, public SimpleBlockHook
{
public:
    SimpleMetro (int argc, const std::string* argv);
    ~SimpleMetro() override;

    void activate() override;
    void render (int n) override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;
    void blockStarted (int numSamples) noexcept override { render (numSamples); }

    float getIncrement() const noexcept { return increment; }
    bool isRunning() const noexcept { return running; }

private:
    void setPeriod (float milliseconds) noexcept;

    float phase = 0.0f;
    float increment = 0.0f; // periods per sample
    bool running = false;
    float period = 0.0f; // seconds
};

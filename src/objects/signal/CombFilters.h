#pragma once

#include "engine/SimpleObject.h"
#include "engine/ZeroedFloats.h"

#include <cstdint>
#include <memory>

/*  Delay-line filters and a sample counter: "fbcomb~", "ffcomb~", "allpass"
    and "samplecountdown~".

    Each delay line is a circular buffer of 65,536 floats allocated (and
    zeroed) in activate, never in render; render writes nothing until it exists.
    floatvalue may run on the message thread while render runs on the audio
    thread; a new delay moves the read position with plain stores.
*/

/** Samples in every delay buffer; delays are at most one less. */
constexpr int kCombBufferSize = 65536;

/** "fbcomb~": a feedback comb filter with a one-pole low-pass in its loop. */
class FBCombFilter final : public SimpleObject
{
public:
    FBCombFilter (int argc, const std::string* argv);

    void activate() override;
    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}

    /** Samples between the write and the read position. */
    int64_t getDelay() const noexcept;
    float getFeedback() const noexcept { return feedback; }

private:
    ZeroedFloats buffer;
    int64_t readPosition = 0, writePosition = 0;
    float coefficient = 0.5f, inputGain = 0.5f, loopGain = 0.5f;
    float lp = 0.0f, feedback = 0.2f;
};

/** "ffcomb~": output = input + the input D samples ago. */
class FFCombFilter final : public SimpleObject
{
public:
    FFCombFilter (int argc, const std::string* argv);

    void activate() override;
    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int, const char*) override {}

    /** Samples between the write and the read position. */
    int64_t getDelay() const noexcept;
    int64_t getReadPosition() const noexcept { return readPosition; }
    int64_t getWritePosition() const noexcept { return writePosition; }

private:
    ZeroedFloats buffer;
    int64_t readPosition = 0, writePosition = 0;
};

/** "allpass": a Schroeder allpass section with a one-pole low-pass and a bias
    (dead zone) in its loop. Outputs 0 until feedback and filter numbers arrive. */
class allpass final : public SimpleObject
{
public:
    allpass (int argc, const std::string* argv);

    void activate() override;
    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;

    int getLength() const noexcept { return length; }
    float getReadPosition() const noexcept { return readPosition; }
    float getWritePosition() const noexcept { return writePosition; }

    /** The loop's bias step: a positive value is pulled towards 0 by bias,
        never past it. */
    static float applyBias (float v, float bias) noexcept;

private:
    static constexpr float lowestFilter = 0.001f, highestFilter = 0.999f;
    static constexpr float lowestFeedback = 0.0f, highestFeedback = 0.9999f;

    ZeroedFloats buffer;
    float readPosition = 0.0f, writePosition = 1.0f;
    int length = 1;
    float lp = 0.0f, filterGain = 0.0f, filterComplement = 0.0f;
    float feedback = 0.0f, bias = 0.0f;
};

/** "samplecountdown~": counts rendered samples down from a number and bangs
    once when the count runs out. Only counts while something renders it. */
class SampleCountdown final : public SimpleObject
{
public:
    SampleCountdown (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void floatvalue (int inlet, const float* value) override;
    void stringvalue (int inlet, const char* text) override;

private:
    float count = 0.0f;
    bool running = true;
};

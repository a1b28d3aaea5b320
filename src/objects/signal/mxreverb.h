#pragma once

#include "engine/SimpleObject.h"
#include "engine/ZeroedFloats.h"

#include <cstdint>
#include <memory>
#include <string>

/** One delay line of the matrix reverb: a ring of one second plus two samples. */
class Mx_SimpleDelay
{
public:
    /** Sizes and clears the ring; keeps the memory when the size is unchanged.
        Message thread, never during a render. */
    void setSampleRate (float rate);
    /** Writes one sample and returns the sample the given time ago. Audio thread. */
    float processFrame (float input, float seconds, int interpolate) noexcept;

    ZeroedFloats buffer; // length floats; fresh zero pages until written
    bool written = false; // something was written since the ring was last zeroed
    int32_t length = 0;
    int32_t writeIndex = 0;
    float sampleRate = 44100.0f;
    int32_t maxDelaySamples = 0;
    float maxDelaySeconds = 1.0f;
};

/** One channel's network: eight lines fed back through the order-8 Hadamard matrix. */
class MatrixReverb8x8
{
public:
    void setSampleRate (float rate);
    /** Runs the network over a block; output may be the same array as input. Audio thread. */
    void processBlock (const float* input, float size, const float* feedbackGain, const float* modulation,
                       float damping, float offset, int interpolate, float* output, int numSamples) noexcept;

    Mx_SimpleDelay lines[8];
    float lowpassState = 0.0f, lowpassCoefficient = 0.0f, lowpassFrequency = -1.0f, lowpassRadiansPerHz = 0.0f;
    float highpassState = 0.0f, highpassCoefficient = 0.0f, highpassFrequency = -1.0f, highpassRadiansPerHz = 0.0f;
    float outputs[8] = {};
    float feedback[8] = {};
    float sizeScale = 1.0f;
};

/** The reverb engine: a pre-delay and a network per channel and a shared sine LFO. */
class MatrixReverb
{
public:
    struct PreDelay
    {
        ZeroedFloats buffer; // length floats; fresh zero pages until written
        bool written = false; // something was written since the ring was last zeroed
        int32_t length = 0;
        int32_t writeIndex = 0;
        float sampleRate = 44100.0f;
        int32_t currentDelay = 0;
        int32_t maxDelay = 0;

        void setSampleRate (float rate);
        /** Writes n samples and puts the delayed ones into out. Audio thread. */
        void process (const float* in, float* out, int n, float seconds) noexcept;
    };

    MatrixReverb();

    /** Rebuilds every line for the rate. Message thread, never during a render. */
    void setSampleRate (float rate);

    MatrixReverb8x8 left, right;
    double lfoPhase = 0.0;
    double lfoStepFactor = 1.0 / 44100.0;
    PreDelay leftPreDelay, rightPreDelay;
    static constexpr int blockCapacity = 16384;
    // Scratch that each render fills before it reads: made once, never cleared.
    ZeroedFloats feedbackGainWork, modulationWork;
};

/** "mxreverb": a stereo feedback-delay-network reverb. Inlets store their numbers;
    they take effect at the next block. */
class KestroMxReverb final : public SimpleObject
{
public:
    KestroMxReverb (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int) override {}
    void floatvalue (int inlet, const float* value) override;
    void setSampleRate (float rate) override;

    const MatrixReverb& getEngine() const noexcept { return *engine; }

    /** The 2048-entry sine table every reverb reads. */
    static const float* sineTable();

private:
    float predelay = 0.0f, size = 0.1f, decay = 0.3f, modFrequency = 0.5f, modDepth = 0.0f, damping = 0.0f,
          interpolation = 0.0f, mix = 0.0f;
    float smoothedMix = 0.0f, smoothedDamping = 0.0f, smoothedDecay = 0.0f, smoothedDepth = 0.0f;
    std::unique_ptr<MatrixReverb> engine;
};

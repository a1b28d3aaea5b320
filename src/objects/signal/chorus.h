#pragma once

#include "engine/SimpleObject.h"
#include "engine/ZeroedFloats.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

/** Supplies aligned allocation for engines created on the heap. */
class AlignedNew
{
public:
    static void* operator new (std::size_t bytes) { return ::operator new (bytes, std::align_val_t (32)); }
    static void operator delete (void* p) noexcept { ::operator delete (p, std::align_val_t (32)); }
};

/** Stereo chorus engine: a 65,536-frame delay line written through a two-pole
    high-pass, four taps moving as triangle waves in 16.16 fixed point and read
    with four-point Hermite interpolation, a boosted dry path and click-free mix
    ramps. Buffers hold interleaved frames (left, right); counts are steps of
    two frames. Setters may be called on any thread; Process on the audio thread. */
class Chorus
{
public:
    Chorus();
    virtual ~Chorus();

    /** Processes steps × 2 frames with the ramp handling; returns the active flag. */
    virtual int64_t Process (float* in, float* out, long steps) noexcept;
    /** Processes in sections the work buffers can hold. */
    virtual void ProcessSection (float* in, float* out, long steps) noexcept;
    /** Empties the delay line. */
    virtual void Resume() noexcept;
    /** Starts a gain ramp toward the mix in percent. */
    virtual void SetMix (long mixPercent) noexcept;
    virtual void SetSampleRate (float rate) noexcept;
    virtual void SetDepth (float depth) noexcept = 0;
    virtual void SetRate (float rate) noexcept;
    virtual void ClearModMixDelta() noexcept {}
    virtual void ProcessBlock (float* in, float* out, long steps) noexcept = 0;
    virtual void SetDelay() noexcept = 0;
    virtual void SetCutoffs() noexcept;

    /** Applies a mode's filter set and recentres the taps. */
    void SetMode (int newMode) noexcept;

    /** Two-pole resonator followed by a second difference: a high-pass. */
    struct HighPass
    {
        float y1 = 0.0f, y2 = 0.0f, a = 0.0f, b = 0.0f, g = 1.0f;

        float process (float x) noexcept
        {
            const float y = (float) ((double) g * x - (double) y2 * b + (double) a * y1);
            const float h = g * x - (b - 1.0f) * y2 + (a - 2.0f) * y1 + 1e-16f;
            y2 = y1;
            y1 = y;
            return h;
        }
    };

    struct LowPass
    {
        float s = 0.0f, k = 0.0f;
    };

    static constexpr int lineFrames = 65536;
    static constexpr int sectionSteps = 128;

    ZeroedFloats delayLine; // right then left per frame; fresh zero pages until written
    uint16_t writeIndex = 1;
    float dryGain = 1.0f, dryGainStep = 0.0f;
    int32_t mode = 0;
    HighPass rightOutputHighPass, leftOutputHighPass, leftInputHighPass, rightInputHighPass;
    LowPass leftDryLowPass, rightDryLowPass;
    float smootherState[4] = {}, smootherCoefficient[4] = {};
    float boostGain = 0.0f, boostGainStep = 0.0f;
    float rateFactor = 0.0f;
    float wetGain = 0.0f, wetGainStep = 0.0f;
    float depthFactor = 1.0f;
    int32_t mix = 0;
    float sampleRate = 44100.0f;
    int64_t active = 0;
    int32_t rampCountdown = 0;
    int32_t rampLength = 32;
    float rampFactor = 1.0f / 32.0f;
    float crossFeedGain = 0.5f;
    float boostScale = 1.0f;
    float inputHighPassFrequency = 180.0f, inputHighPassQ = 0.5f;
    float outputHighPassFrequency = 280.0f, outputHighPassQ = 0.5f;
    float dryLowPassFrequency = 3000.0f;
    float baseDelay = 9.5f;
    uint64_t basePosition = 0;
    uint64_t upperTurningPoint = 0;
    uint64_t tapPosition[4] = {};
    int64_t tapSpeed[4] = {};
    float wetWork[sectionSteps * 2 * 4] = {};
    float dryWork[sectionSteps * 2 * 2] = {};

    Chorus (const Chorus&) = delete;
    Chorus& operator= (const Chorus&) = delete;
};

/** Chorus with integer tap positions: turning points and speeds from depth and rate. */
class ChorusIntIndex : public Chorus, public AlignedNew
{
public:
    void SetDepth (float depth) noexcept override;
    void SetRate (float rate) noexcept override;
    void SetDelay() noexcept override;

protected:
    /** Keeps each pair's direction of travel. */
    void recomputeSpeeds() noexcept;
};

/** The reference block processor. */
class ChorusIntReference final : public ChorusIntIndex
{
public:
    ~ChorusIntReference() override;
    int64_t Process (float* in, float* out, long steps) noexcept override;
    void ProcessBlock (float* in, float* out, long steps) noexcept override;
};

//==============================================================================
/** "vexchorus": feeds a ChorusIntReference with its two inlets. Numbers act on the
    engine at once; render runs on the audio thread. */
class KestroVexChorus final : public SimpleObject
{
public:
    KestroVexChorus (int argc, const std::string* argv);

    void render (int n) override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void setSampleRate (float rate) override;

    const ChorusIntReference& getEngine() const noexcept { return engine; }

private:
    float number = 0.0f;
    int32_t mode = 0;
    float rate = 0.0f;
    float depth = 0.0f;
    ChorusIntReference engine;

    // Interleaved work blocks, one frame longer than a pull for the carried frame.
    std::vector<float> interleavedIn, interleavedOut;
    // An odd block leaves one frame over; from then on the object runs one frame
    // behind and carries a frame of input or output between blocks.
    float pendingIn[2] = {}, pendingOut[2] = {}, lastOut[2] = {};
    bool hasPendingIn = false, hasPendingOut = false;
};

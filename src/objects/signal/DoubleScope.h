#pragma once

#include "engine/SimpleObject.h"
#include "engine/ZeroedFloats.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

/** "2xscope": the object side of the two-signal scope. It takes two signals and a
    trigger source and keeps the capture settings that its view reads; captured
    pairs wait in a ring that its view (src/views) drains and draws.

    Numbers that arrive on the audio thread (the buffer time follows "tune", the
    radius follows "oscbalance") are kept in atomics rather than written into the
    attributes, which may allocate. Outlet 0 carries silence: it exists so the
    renderer pulls the scope every block. */
class Kestro_doublescope final : public SimpleObject
{
public:
    Kestro_doublescope (int argc, const std::string* argv);
    ~Kestro_doublescope() override;

    /** While the controller says no view is shown, stops pulling the traced signals
        and the trigger (inlets 0, 10 and 6) and captures nothing. */
    void render (int n) noexcept override;
    bool maySwitchOffInlet (int inlet) const noexcept override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void setSampleRate (float rate) override;

    /** One captured pair of samples with its sweep index and ramp-in factor. */
    struct SampleInfo
    {
        float value1 = 0.0f;
        float value2 = 0.0f;
        int32_t index = 0;
        float ramp = 0.0f;
    };

    /** The captured pairs wait in a lock-free ring (one writer, one reader) until the view drains them. */
    static constexpr int captureCapacity = 2048;
    /** Audio thread: false (and nothing written) when the ring is full. */
    bool push (const SampleInfo& record) noexcept;
    /** Message thread (the view's timer): false when the ring is empty. */
    bool pop (SampleInfo& record) noexcept;

    static constexpr int maxSweepLength = 262143;

    int getSweepLength() const noexcept { return sweepLength.load(); }
    float getBufferTimeMs() const noexcept { return bufferTimeMs.load(); }
    float getRadius() const noexcept { return radius.load(); }
    float getScale() const noexcept { return scale.load(); }
    float getRetriggerValue() const noexcept { return retriggerValue.load(); }
    int getDisplayType() const noexcept { return displayType.load(); }
    /** The sampler's recording, maxSweepLength + 1 floats (tests check its pages). */
    const float* getRecording() const noexcept { return recording.get(); }
    /** Ramp-in factor at a position of the ramp (positions past its end are 1). */
    float rampAt (int i) const noexcept;
    int getRampLength() const noexcept { return rampLength; }
    /** True once after a bang on the ramp-in inlet; the view restarts its fade-in. */
    bool takeRampRestart() noexcept { return rampRestart.exchange (false); }

private:
    void updateSweepLength() noexcept;

    std::atomic<float> bufferTimeMs { 0.0f };
    std::atomic<int> sweepLength { 8 };
    std::atomic<float> radius { 0.0f };
    std::atomic<float> scale { 1.0f };
    std::atomic<float> retriggerValue { 0.0f };
    std::atomic<float> refreshMs { 16.67f };
    std::atomic<int> displayType { 0 };
    std::atomic<bool> rampRestart { false };
    void computeRamp (int length);

    static constexpr int rampTableSize = 262144;
    std::atomic<int> rampPosition { 0 };

    /** The ramp-in curve for one length: factors 0 .. length - 1, then 1. */
    struct Ramp
    {
        int length = 1;
        std::vector<float> factors;
    };

    /** The ramp of a length, made once per process and kept for its life, so a
        render still reading the ramp that a new length replaced never sees it freed.
        Message thread (takes a lock). */
    static const Ramp& rampOf (int length);

    std::atomic<const Ramp*> rampCurve { nullptr };
    int rampLength = 1;

    void renderSampler (const float* in, int n) noexcept;
    /** Scope mode's n samples with every record dropped, as a full ring drops
        them: the trigger, the sweep position and the ramp move on. */
    void advanceSweepUncaptured (const float* trig, float threshold, int length, int& ramp, int n) noexcept;
    /** Message thread: makes the recording's pages present and writable without
        writing to them, so that the sampler's first writes do not fault on the
        audio thread. */
    void prefaultRecording() noexcept;

    // Sampler mode: one recorded buffer, audio thread only. Zeroed by calloc, so its
    // pages cost nothing until the sampler is chosen; they are made present then.
    ZeroedFloats recording;
    int samplerIndex = 0;
    std::atomic<bool> restartTransport { false };

    // The ring the view drains: records written by render, read by the view.
    std::atomic<int> readPosition { 0 }, writePosition { 0 };
    std::array<SampleInfo, captureCapacity + 1> records {};

    // Audio thread: the traced signals are switched off while nothing shows them.
    bool signalsOff = false;

    // Scope-mode capture, audio thread only.
    bool triggered = false;
    float previousTrigger = 0.0f;
    int64_t writeIndex = 0;
};

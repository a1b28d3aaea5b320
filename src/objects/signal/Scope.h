#pragma once

#include "engine/SimpleObject.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** What "scope" feeds while it has a view: the trace that turns captured
    samples into points. The view implements it; the object names no view. */
class ScopeTrace
{
public:
    virtual ~ScopeTrace() = default;
    /** Audio thread: turns one captured sample into points. */
    virtual void sample (float value, int index, float ramp) noexcept = 0;
    /** Audio thread: whether a point or a trail moved since the last call. */
    virtual bool takePointsChanged() noexcept = 0;
    /** Any thread: asks for a repaint soon. */
    virtual void requestRefresh() = 0;
};

/** "scope": captures sweeps of its first signal, started by the trigger source
    rising through the threshold, and hands every captured sample to its view.
    In sampler mode (display type 1) it records one buffer and plays it back.

    Fields that inlet messages (any thread) change and render reads are atomics;
    the view link is published only once the view is fully built. */
class Kestro_scope : public SimpleObject
{
public:
    Kestro_scope (int argc, const std::string* argv);

    void render (int n) noexcept override;
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;
    void setSampleRate (float rate) override;

    static constexpr int maxSweepLength = 76800;
    static constexpr int captureSize = 76802;
    static constexpr int rampTableSize = 76800;

    float getSweepLength() const noexcept { return sweepLength.load(); }
    int getRepaintInterval() const noexcept { return repaintInterval.load(); }
    int getRampLength() const noexcept { return rampLength; }
    float rampAt (int i) const noexcept { return rampTable[(size_t) i]; }
    float captured (int i) const noexcept { return capture[(size_t) i].load (std::memory_order_relaxed); }
    float getRampPosition() const noexcept { return rampPosition.load(); }
    float getThreshold() const noexcept { return threshold.load(); }

    /** Attaches the trace render feeds; published whole, so call once the trace is built. Message thread. */
    void setTrace (ScopeTrace* trace) noexcept { viewLink.store (trace, std::memory_order_release); }

private:
    void computeRamp (int length) noexcept;
    void setSweepAttribute();

    std::vector<std::atomic<float>> capture;
    std::vector<float> rampTable;
    std::atomic<ScopeTrace*> viewLink { nullptr };
    std::atomic<float> bufferTime { 0.03f };
    std::atomic<float> sweepLength { 1.0f };
    std::atomic<int64_t> writeIndex { 0 };
    std::atomic<float> threshold { 0.0f };
    bool triggered = false;
    bool captureChanged = false; // audio thread: a captured sample differs from the last sweep's
    int repaintCounter = 0;
    std::atomic<int> repaintInterval { 735 };
    std::atomic<float> refreshTime { 16.68f };
    std::atomic<int> displayType { 0 };
    float previousTrigger = 0.0f;
    std::atomic<float> rampPosition { 0.0f };
    std::atomic<float> rampIncrement { 0.0f };
    std::atomic<float> scale { 1.0f };
    int rampLength = 0;
};

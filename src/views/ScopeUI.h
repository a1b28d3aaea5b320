#pragma once

#include "engine/SimpleObject.h"
#include "views/KestroUIViewBase.h"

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

/** The view of "scope": a line (type 0), a circular trace with trails (1),
    a circle straight from the capture buffer (2) or a smoothed outline (3).

    Points are written by sample on the audio thread and read by drawRect; each
    point is one 64-bit atomic holding both coordinates, so no point is torn.
    Indices beyond the 4,000 points are skipped. */
class Kestro_scopeUI final : public KestroUIViewBase,
                             public ScopeTrace
{
public:
    explicit Kestro_scopeUI (Kestro_scope* object);

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int) override;
    void mouseUp (CPoint p) override { lastPoint = p; }
    void mouseDragged (CPoint p) override { lastPoint = p; }
    bool scrollWheel (CPoint) override { return false; }

    void sample (float value, int index, float ramp) noexcept override;
    bool takePointsChanged() noexcept override;
    void requestRefresh() override { KestroUIViewBase::requestRefresh(); }

    static constexpr int numPoints = 4000;
    static constexpr int generations = 4;

    CPoint point (int i) const noexcept { return unpack (points[(size_t) i].load (std::memory_order_relaxed)); }
    CPoint history (int generation, int i) const noexcept
    {
        return unpack (past[(size_t) generation][(size_t) i].load (std::memory_order_relaxed));
    }
    int getPointCount() const noexcept { return pointCount.load(); }
    float getSamplesPerPixel() const noexcept { return samplesPerPixel.load(); }

    Kestro_scope* scope;

private:
    static uint64_t pack (double x, double y) noexcept;
    static CPoint unpack (uint64_t v) noexcept;
    void derive() noexcept;
    void shiftHistory (int i) noexcept;
    void setPoint (int i, double x, double y) noexcept;

    std::array<std::atomic<uint64_t>, numPoints> points;
    std::array<std::array<std::atomic<uint64_t>, numPoints>, generations> past;

    std::atomic<int> bufferSize { 1 };
    std::atomic<float> width { 0.0f }, height { 0.0f }, halfHeight { 0.0f };
    std::atomic<float> pixelsPerSample { 1.0f }, samplesPerPixel { 1.0f };
    std::atomic<int> pointCount { 1 };
    std::atomic<int> scopeType { 0 };
    std::atomic<float> phaseIncrement { 1.0f };
    std::atomic<float> filter { 0.5f };
    std::atomic<float> radius { 1.0f }, radiusMinimum { 0.0f }, radiusRange { 1.0f };
    float glowSize = 5.0f, glowOpacity = 0.4f;
    float centreSize = 5.0f, backGlowOpacity = 0.2f, backGlowSize = 5.0f, backGlowFilter = 0.1f;

    // audio thread only
    bool pointsChanged = false;
    int countdown = -1;
    float bucketMax = 0.0f, bucketMin = 0.0f;
    int pointIndex = 0;
    float phase = 0.0f;
};

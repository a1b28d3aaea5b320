#pragma once

#include "objects/signal/Scope.h"
#include "views/ScopeViewBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

/** The view of "scope": a line (type 0), a circular trace with trails (1),
    a circle straight from the capture buffer (2) or a smoothed outline (3).

    Points are written by sample on the audio thread and read by drawRect; each
    point is one 64-bit atomic holding both coordinates, so no point is torn.
    Indices beyond the 4,000 points are skipped. */
class Kestro_scopeUI final : public ScopeViewBase,
                             public ScopeTrace
{
public:
    explicit Kestro_scopeUI (Kestro_scope* object);

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;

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
    PeakBucket bucket;
    int pointIndex = 0;
    float phase = 0.0f;
};

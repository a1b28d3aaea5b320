#pragma once

#include "objects/signal/DoubleScope.h"
#include "views/ScopeViewBase.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

/** The view of "2xscope": two circular traces with fading trails. The object's
    render pushes one SampleInfo per captured pair into the object's lock-free ring;
    a 16 ms timer drains it on the message thread, computes the points and,
    when they moved, asks for a repaint of the area the last shown frame and the
    new one cover (the rest of its bounds would be painted with the same pixels).
    Its host lets mouse clicks through. */
class Kestro_doublescopeUI final : public ScopeViewBase
{
public:
    using SampleInfo = Kestro_doublescope::SampleInfo;

    struct Timer final : juce::Timer
    {
        explicit Timer (Kestro_doublescopeUI& v) : view (v) {}
        void timerCallback() override { view.tick(); }
        Kestro_doublescopeUI& view;
    };

    Kestro_doublescopeUI (SimpleObject* object, Kestro_doublescope* scope);
    ~Kestro_doublescopeUI() override;

    void refreshAttributes() override;
    void drawRect (CRect) override;

    /** The model's capture ring, as the audio thread and the timer use it. */
    bool push (const SampleInfo& record) noexcept { return scope->push (record); }
    bool pop (SampleInfo& record) noexcept { return scope->pop (record); }
    /** Drains the ring into points and requests a repaint when a point of a
        trace or its trails moved. Message thread. */
    void tick();
    /** While gate answers false the view rests: tick lets the records go and asks
        for no repaint, so the last frame stays. A resting view on a window stops its
        16 ms timer and ticks on the window's vertical blank instead, which fires
        anyway, until the gate opens. Empty, the view always animates. Message thread. */
    void setAnimationGate (std::function<bool()> gate);

    /** Whether the view rests on the window's vertical blank, its timer stopped. Message thread. */
    bool isResting() const noexcept { return resting; }

    static constexpr int capacity = Kestro_doublescope::captureCapacity;
    static constexpr int numPoints = 4000;
    static constexpr int generations = 4;

    /** The samples one sweep shows ("buffersize"). Message thread. */
    int getBufferSize() const noexcept { return bufferSize.load(); }
    /** Point i of trace 0 or 1 as the last tick left it. Message thread. */
    CPoint getPoint (int trace, int i) const noexcept { return points[(size_t) trace][(size_t) i]; }
    /** The scale the object's radius gives trace 0 or 1. Message thread. */
    float getRadiusScale (int trace) const noexcept { return radiusScale[(size_t) trace]; }
    /** The host area, in host pixels, that drawRect can touch with the current
        points and drawing attributes: every stroke's bounds widened by half its
        width and a pixel of anti-aliasing. Empty when nothing is drawn. Message thread. */
    juce::Rectangle<int> getCover() const;

    /** Stops the 16 ms timer, for code that drains the ring by calling tick itself. */
    void stopAnimationTimer() { timer->stopTimer(); }

private:
    // Message thread only: written by refreshAttributes and tick (the timer), read by
    // tick and drawRect. The atomics stay atomics as they always were; no other
    // thread reads them. The audio thread reaches only the model's ring.
    Kestro_doublescope* scope;

    std::atomic<int> bufferSize { 1 };
    std::array<std::array<CPoint, numPoints>, 2> points;
    std::array<std::array<std::array<CPoint, numPoints>, generations>, 2> history;
    float width = 0.0f, height = 0.0f;
    std::atomic<float> pixelsPerSample { 1.3f };
    float samplesPerPixel = 0.7f;
    int pointCount = 1;
    PeakBucket bucket;
    int pointIndex = 0;
    std::atomic<int> scopeType { 0 };
    float halfHeight = 0.0f, centreY = 0.0f, centreX = 0.0f;
    float phase = 0.0f, phaseIncrement = 1.0f;
    float filter = 0.5f;
    float lastRamp = 0.0f;
    float radius = 1.0f;
    std::array<float, 2> radiusScale { 1.0f, 1.0f };
    float glowSize = 5.0f, glowOpacity = 0.4f;
    float radiusMinimum = 0.0f, radiusMaximum = 1.0f;
    CColor trace2Colour = kWhiteCColor;
    std::array<std::array<CColor, 4>, 2> trailColours {};
    float yOffset = 0.0f;
    float scaleFactor = 1.0f;
    std::unique_ptr<Timer> timer;

    /** Where the rings of the points stored now are centred, and the size they
        scale with. */
    struct Geometry
    {
        float centreX = 0.0f, centreY = 0.0f, halfHeight = 0.0f, height = 0.0f;

        bool operator== (const Geometry& o) const noexcept
        {
            return centreX == o.centreX && centreY == o.centreY && halfHeight == o.halfHeight && height == o.height;
        }
        bool operator!= (const Geometry& o) const noexcept { return ! (*this == o); }
    };
    Geometry geometry (bool aroundCentre) const noexcept;
    /** Moves and scales every point and trail of the frame from one geometry into another. */
    void refitFrame (const Geometry& from, const Geometry& to) noexcept;

    void derive();
    /** Takes the object's radius into the two traces' scales. */
    void followRadius();
    void setPoint (int trace, int i, CPoint p);
    /** Asks the host to repaint what the shown frame and the new one cover. */
    void requestFrame();
    /** The line widths drawRect strokes with: the trail's generations 0 to 3,
        then the trace itself. */
    std::array<double, 5> getStrokeWidths() const;
    void movePoint (CPoint& point, CPoint to) noexcept;
    /** Hands the ticks to the window's vertical blank, when the host is on one. */
    void rest();
    void wake();

    // Set when a drained record moved a drawn point; tick clears it with its repaint request.
    bool frameChanged = false;
    // Where frames painted since the last repaint request may show strokes. drawRect
    // widens it with what it paints (attribute changes repaint the whole host without
    // a tick), tick repaints it together with the new frame's cover and starts it anew.
    // Unknown at first: the whole host.
    juce::Rectangle<int> shownCover;
    bool shownCoverKnown = false;
    std::function<bool()> animationGate;
    // Ticks while resting; made the first time the view rests on a window.
    std::unique_ptr<juce::VBlankAttachment> restingPulse;
    bool resting = false;
};

/** The view of a "2xscope" object, made on the first call. Message thread. */
Kestro_doublescopeUI* getScopeView (Kestro_doublescope& scope);

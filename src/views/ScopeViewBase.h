#pragma once

#include "views/KestroUIViewBase.h"

#include <cmath>

/** What the "scope" and "2xscope" views share: how a captured sweep spreads over
    the width, the peak buckets of a dense sweep, the circle the round traces
    run on, and the mouse (a press restarts the capture through inlet 1; nothing
    drags or scrolls). */
class ScopeViewBase : public KestroUIViewBase
{
public:
    /** capture: the object that takes the restart bang (the scope object). */
    ScopeViewBase (SimpleObject* object, SimpleObject* capture) : KestroUIViewBase (object), capturing (capture) {}

    void mouseDown (CPoint p, int) override;
    void mouseUp (CPoint p) override { lastPoint = p; }
    void mouseDragged (CPoint p) override { lastPoint = p; }
    bool scrollWheel (CPoint) override { return false; }

    static constexpr double twoPi = 6.283185307179586;
    static constexpr double halfPi = 1.5707963267948966;

    /** How a sweep of samples lies on the width: one point per sample for a line
        (type 0) or a sparse sweep, else two points (a peak pair) per pixel. */
    struct Sweep
    {
        float pixelsPerSample = 1.0f, samplesPerPixel = 1.0f;
        int pointCount = 1;
        float phaseIncrement = 1.0f;
    };

    static Sweep sweepFor (int samples, float width, int scopeType) noexcept;

    /** The point at angle and radius around (centreX, centreY), y counted
        downwards in a view of the given height. */
    static CPoint onCircle (double angle, double radius, double centreX, double centreY, double height) noexcept
    {
        return onCircle (Direction::of (angle), radius, centreX, centreY, height);
    }

    /** An angle's cosine and sine, for points of several radii at one angle. */
    struct Direction
    {
        double cosine = 1.0, sine = 0.0;
        static Direction of (double angle) noexcept { return { std::cos (angle), std::sin (angle) }; }
    };

    static CPoint onCircle (Direction d, double radius, double centreX, double centreY, double height) noexcept
    {
        return { d.cosine * radius + centreX, height - (d.sine * radius + centreY) };
    }

    /** The peaks of a dense sweep: samplesPerPixel samples make one bucket; a later
        sample beyond the bucket's peak sets it to the sample times its ramp. */
    struct PeakBucket
    {
        /** Adds a sample; true when it completes the bucket. */
        bool add (float value, float ramp, float samplesPerPixel) noexcept;

        int countdown = -1;
        float highest = 0.0f, lowest = 0.0f;
    };

private:
    SimpleObject* capturing;
};

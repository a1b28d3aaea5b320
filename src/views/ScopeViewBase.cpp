/*
 * Restarts the capture on a press, works out how many points a sweep needs across the width, and
 * gathers dense samples into buckets of highest and lowest.
 */
#include "views/ScopeViewBase.h"

#include "engine/SimpleObject.h"

void ScopeViewBase::mouseDown (CPoint p, int)
{
    downPoint = p;
    capturing->bang (1);
}

ScopeViewBase::Sweep ScopeViewBase::sweepFor (int samples, float width, int scopeType) noexcept
{
    Sweep s;
    s.pixelsPerSample = width / (float) samples;
    s.samplesPerPixel = 1.0f / s.pixelsPerSample;

    // With type 1, 1000 samples on 100 pixels make 10 samples per pixel, so the sweep gets 200
    // points.
    if (scopeType == 0 || s.samplesPerPixel < 2.0f)
    {
        s.pointCount = samples;
        s.phaseIncrement = 1.0f / (float) samples;
    }
    else
    {
        s.phaseIncrement = 1.0f / width;
        s.pointCount = (int) (2.0f * width);
    }

    return s;
}

bool ScopeViewBase::PeakBucket::add (float v, float ramp, float samplesPerPixel) noexcept
{
    if (countdown <= 0)
    {
        countdown = (int) samplesPerPixel;
        highest = lowest = v;
    }
    else
    {
        if (v > highest)
            highest = v * ramp;

        if (v < lowest)
            lowest = v * ramp;
    }

    return countdown-- <= 1;
}

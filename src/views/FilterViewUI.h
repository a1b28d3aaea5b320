#pragma once

#include "objects/control/FilterView.h"
#include "views/KestroUIViewBase.h"

/** The view of "filterview": a flat line, a curved rise to a resonant peak at
    the cutoff and a curved fall, for a low-pass (0), high-pass (1) or band-pass
    (2) shape. No response is computed; the corner points follow the inputs. */
class FilterViewUI final : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;

    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint, int) override {}
    void mouseUp (CPoint) override {}
    void mouseDragged (CPoint) override {}

    int displayType = 0;
    float controlPointX = 0.0f, controlPointY = 0.0f;
    float peakStart = 0.0f, peakWidth = 0.5f, slopeWidth = 0.5f, slopeMin = 0.1f;
    float xPadding = 0.0f, yPadding = 0.0f;
    float resonanceScale = 1.0f, cutoffScale = 1.0f;
};

#pragma once

#include "objects/control/ModifierControl.h"
#include "views/KestroUIViewBase.h"

/** The view of "modifierui": a value circle that grows from the centre with
    the value, over a background circle and inside a frame circle, other colours
    and optional arrowheads while hovered, vertical drag to change the value. */
class ModifierControlUI final : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;

    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint, int) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;
    void mouseEntered() override;
    void mouseExited() override;
    void mouseMoved (CPoint) override;
    bool scrollWheel (CPoint) override { return false; }

    /** The value circle's square for normalised value n. */
    CRect valueSquare (float n) const;

    float insetBack = 1.0f, insetFore = 3.0f, insetFrame = 1.0f;
    float sensitivity = 113.0f;
    float hovered = 0.0f;
    float drawArrows = 0.0f, arrowSeparation = 10.0f, arrowLength = 4.0f;
    CColor arrowColour, hoverFrameColour, hoverForeColour, hoverBackColour;
    CPoint arrows[6];
    CRect backSquare, frameSquare;

private:
    void repaint();
};

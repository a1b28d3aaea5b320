#pragma once

#include "views/KestroUIViewBase.h"

/** The view of "knobui": a rotary control sweeping 270 degrees clockwise from
    225 degrees (lower left) through the top to -45 (lower right). Draws a body,
    a corona arc showing the value, optional tick lines, end markers and a top
    tick, a handle (line, dot or triangle), an optional film-strip image, or a
    textured look of gradients. A vertical drag or the wheel sends the value to
    the object; a drag is a host gesture of the bound parameter.

    Angles are degrees counter-clockwise from the x axis, y up. The centre is
    (h/2, h/2) with h the view height, so knobs are square. Message thread. */
class KnobUI : public KestroUIViewBase
{
public:
    /** The direction of the start of the range and the sweep, both in degrees;
        the knob object creates it with 225 and 270. */
    KnobUI (SimpleObject* object, float startAngle, float sweepAngle);
    ~KnobUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;
    bool scrollWheel (CPoint deltas) override;

    /** The value direction for a normalised value. */
    double directionOf (double normalised) const noexcept { return startAngle - sweepAngle * normalised; }
    /** The point at radius r in direction degrees, around the centre (h/2, h/2). */
    CPoint pointAt (double radius, double degrees) const noexcept;

    //==============================================================================
    float startAngle = 225.0f;
    float sweepAngle = 270.0f;

    float inset = 1.0f;
    float valueInset = 2.0f;
    float handleSize = 1.0f;
    float handleInset = 2.0f;
    int valueDrawMode = 0;
    CColor coronaColour;
    CColor coronaFrameColour;
    int drawCorona = 1;
    int drawCoronaBack = 0;
    float coronaInset = 0.0f;
    float coronaWidth = 2.0f;
    bool horizontal = false;
    float imageFrames = 0.0f;
    int imageFrameInset = 0;
    bool imageFramesFlip = false;
    bool texture = false;
    CColor textureBack;
    CGradient bodyGradient, ringGradient, topGradient;
    CColor ringTopColour, ringBottomColour;
    float ringInset = 3.0f;
    CColor topTopColour, topBottomColour;
    float topInset = 5.0f;
    CColor handleHighlight, handleShadow;
    int lineStyle = 0;
    float frameInset = 0.0f;
    float frameGap = 3.0f;
    float rangeIndicators = 0.0f;
    float indicatorInset = 0.0f;
    float middleIndicator = 0.0f;
    float lineIndicators = 0.0f;
    float lineIndicatorLength = 5.0f;
    float lineIndicatorInset = 5.0f;
    CColor lineIndicatorColour;
    float sensitivity = 180.0f;
    CPoint centre;

    /** The value direction and handle end of the last paint. */
    double valueDirection = 225.0;
    CPoint handlePoint;

private:
    void drawStandard (KestroGraphicsInterface& g, double v);
    void drawTextured (KestroGraphicsInterface& g, double v);
    void sendValue (double normalised);
};

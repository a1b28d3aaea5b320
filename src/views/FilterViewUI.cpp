/*
 * Draws a stylised filter curve from the cutoff, resonance and level attributes, which are read
 * afresh at each paint, while the shape settings come from the last refreshAttributes. drawRect
 * scales the inputs, paints the face, then derives the base line, the peak height and the widths
 * on both sides of the cutoff for the chosen type. Those become the corner points of one stroked
 * path.
 */
#include "views/FilterViewUI.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void FilterViewUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    displayType = (int) getFloatAttribute ("display");
    controlPointX = getFloatAttribute ("control-point-x");
    controlPointY = getFloatAttribute ("control-point-y");
    peakStart = getFloatAttribute ("peak_start");
    peakWidth = getFloatAttribute ("peak_width");
    slopeWidth = getFloatAttribute ("slope_width");
    slopeMin = getFloatAttribute ("slope_min");
    xPadding = getFloatAttribute ("x_padding");
    yPadding = getFloatAttribute ("y_padding");
    resonanceScale = getFloatAttribute ("scale");
    cutoffScale = getFloatAttribute ("cutoff_scale");
}

void FilterViewUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    const float c = std::pow (std::clamp (getFloatAttribute ("cutoff"), 0.0f, 1.0f), cutoffScale);
    float r = std::pow (getFloatAttribute ("resonance"), resonanceScale);
    // The argument order matters: std::max returns its first argument when the comparison with NaN
    // fails, so a NaN from pow, as for a negative resonance with a fractional exponent, becomes 0.
    r = std::max (0.0f, r);

    if ((double) r > 0.99)
        r = 0.99f;

    const float lvl = getFloatAttribute ("level");
    const CRect rect = g->getRect();

    if (drawBackground != 0)
    {
        g->setFillColor (backColour);
        g->drawRect (rect, kDrawFilled);
    }

    if (bitmap != nullptr)
        g->drawBitmap (bitmap.get(), rect, {}, 1.0f);

    if (drawFrame != 0)
    {
        g->setLineWidth (frameWidth);
        g->setFrameColor (frameColour);
        const double k = frameWidth / 2; // whole-number division
        g->drawRect ({ rect.x + k, rect.y + k, rect.width - 2 * k, rect.height - 2 * k }, kDrawStroked);
    }

    if (lvl == 0.0f || displayType < 0 || displayType > 2)
        return;

    const float w = (float) rect.width, h = (float) rect.height;
    // A padding above 1 is pixels, otherwise a fraction of the size.
    const float ex = xPadding > 1.0f ? xPadding : xPadding * w;
    const float ey = yPadding > 1.0f ? yPadding : yPadding * h;
    const float w2 = w - 2.0f * ex, h2 = h - 2.0f * ey;
    const float X = c * w2;
    const float rp = std::max (0.0f, r - peakStart);

    float yB = 0.0f, pw = 0.0f, sw = 0.0f, yP = 0.0f, yS = 0.0f, yE = 0.0f;

    if (displayType == 0)
    {
        // With h2 = 100, w2 = 200, r = 0.8, peakStart = 0.5 and both width factors 0.5, rp is 0.3:
        // the peak stands at 65 over a line at 50, the rise is 70 wide and the fall 20. slopeMin
        // is a least width in view units here.
        yB = h2 / 2.0f;
        const float rise = (1.0f - rp) * w2;
        pw = rise * peakWidth;
        const float fall = (1.0f - r) * w2;
        sw = std::max (slopeMin, fall * slopeWidth);
        yP = yB + rp * yB;
        yS = yB;
        yE = 0.0f;
    }
    else if (displayType == 1)
    {
        yB = lvl * h2 / 2.0f + yPadding;
        // slopeMin acts as a fraction here: as rp nears 1, the rise shrinks towards slopeMin * w2
        // and not towards zero.
        const float rise = (1.0f - rp * (1.0f - slopeMin)) * w2;
        pw = rise * peakWidth;
        const float fall = (1.0f - r * (1.0f - slopeMin)) * w2;
        sw = fall * slopeWidth;
        yP = yB + rp * yB;
        yS = 0.0f;
        yE = yB;
    }
    else
    {
        yB = lvl * h2 + yPadding;
        const float both = (1.0f - (1.0f - slopeMin) * r) * w2;
        pw = both * peakWidth;
        sw = both * slopeWidth;
        yP = yB;
        // Both ends sink as resonance grows: yB = 100, r = 0.8 and no padding put them at 20.
        yS = yB * (1.0f - r) + yPadding;
        yE = yS;
    }

    const CPoint q0 { 0.0, yS }, q1 { X - pw, yS }, k { X, yP }, q2 { X + sw, yE }, q3 { w2, yE };
    // std::clamp requires an upper bound no lower than the lower one; the inner std::max ensures
    // that when large paddings make X negative.
    const float cx = std::clamp (X - pw + pw * controlPointX, 0.0f, std::max (0.0f, X));
    // Despite its name, controlPointY moves this control point sideways: 0 puts it at the end of
    // the fall, 1 at the peak.
    const float dx = X + sw - sw * controlPointY;

    g->beginGraphicsPath();
    g->setFrameColor (foreColour);
    // The path has no start point of its own: its first line starts at the pen.
    g->moveTo (q0);
    g->addLine (q1);
    g->moveTo (q1);
    g->addBezierCurve ({ cx, yS }, { cx, yP }, k);
    g->moveTo (k);
    g->addBezierCurve ({ dx, yP }, { dx, yE }, q2);
    g->addLine (q3);
    g->drawGraphicsPath (kDrawStroked);
}

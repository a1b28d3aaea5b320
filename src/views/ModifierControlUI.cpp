/*
 * Shows a value as a circle whose size follows it, and turns vertical drags into new values for
 * the model. refreshAttributes precomputes the fixed geometry, so drawRect only has to work out
 * the value circle. The mouse methods share the hovered flag, which selects the colours and
 * arrowheads. A press stores the normalised start value and opens an edit with the host, drags
 * compute from that start, and the release closes the edit.
 */
#include "views/ModifierControlUI.h"

#include "engine/KFParameter.h"
#include "views/DragSensitivity.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void ModifierControlUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    insetBack = getFloatAttribute ("inset_back");
    insetFore = getFloatAttribute ("inset_fore");
    insetFrame = getFloatAttribute ("inset_frame");
    sensitivity = usableDragSensitivity (getFloatAttribute ("mouse_sensitivity"), 113.0f);
    drawArrows = getFloatAttribute ("draw_dir_ind_hov");
    arrowSeparation = getFloatAttribute ("dir_ind_sep");
    arrowLength = getFloatAttribute ("dir_ind_length");
    arrowColour = MakeCColorFromHex (model->getAttribute ("dir_ind_colour"));
    hoverFrameColour = MakeCColorFromHex (model->getAttribute ("hover_frame_col"));
    hoverForeColour = MakeCColorFromHex (model->getAttribute ("hover_fore_col"));
    hoverBackColour = MakeCColorFromHex (model->getAttribute ("hover_back_col"));

    auto* g = graphics();
    // Without a surface the layout falls back to the view's own size, placed at the origin.
    const CRect r = g != nullptr ? g->getRect() : CRect { 0.0, 0.0, size.x, size.y };
    const float w = (float) r.width, h = (float) r.height;

    // Sides scale with the height alone, so the circles stay round in a wide view: 60 by 40 with
    // an inset of 0.5 gives a side of 20 at (20, 10).
    const float sb = insetBack * h;
    backSquare = { (w - sb) / 2.0f, (h - sb) / 2.0f, sb, sb };
    const float sf = insetFrame * h;
    frameSquare = { (w - sf) / 2.0f, (h - sf) / 2.0f, sf, sf };

    const float a = h / 2.0f, b = w / 2.0f;
    const float sep = arrowSeparation, len = arrowLength;
    // Tips lie at equal distances from the middle: height 40 and separation 0.5 give 30 and 10.
    // Points 0 to 2 form one arrowhead, 3 to 5 its mirror image.
    const float yU = a + sep * a, yL = a - sep * a;
    arrows[0] = { b - len, yU - len };
    arrows[1] = { b, yU };
    arrows[2] = { b + len, yU - len };
    arrows[3] = { b - len, yL + len };
    arrows[4] = { b, yL };
    arrows[5] = { b + len, yL + len };
}

CRect ModifierControlUI::valueSquare (float n) const
{
    auto* g = graphics();
    const CRect r = g != nullptr ? g->getRect() : CRect { 0.0, 0.0, size.x, size.y };
    const float w = (float) r.width, h = (float) r.height;
    const float s = insetFore * h;
    // Shifting by half the lost size keeps the circle centred: a full side of 20 at n = 0.5 gives
    // a side of 10 moved by 5.
    const float d = s * (1.0f - n) / 2.0f;
    return { (w - s) / 2.0f + d, (h - s) / 2.0f + d, s * n, s * n };
}

void ModifierControlUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    const float n = getValueNormalised ("number", parameter);
    const bool hover = hovered != 0.0f;

    if (drawBackground != 0)
    {
        g->setFillColor (hover ? hoverBackColour : backColour);
        g->drawEllipse (backSquare, kDrawFilled);
    }

    g->setFillColor (hover ? hoverForeColour : foreColour);
    g->drawEllipse (valueSquare (n), kDrawFilled);

    if (drawFrame != 0)
    {
        g->setLineWidth (frameWidth);
        g->setFrameColor (hover ? hoverFrameColour : frameColour);
        g->drawEllipse (frameSquare, kDrawStroked);
    }

    if (hover && drawArrows != 0.0f)
    {
        g->setLineStyle ((CLineStyle) 1);
        g->setFrameColor (arrowColour);

        // Two strokes per arrowhead, meeting at the middle point; stepping by 3 avoids a line
        // joining the two heads.
        for (int k = 0; k < 6; k += 3)
        {
            g->drawLine (arrows[k], arrows[k + 1]);
            g->drawLine (arrows[k + 1], arrows[k + 2]);
        }
    }
}

void ModifierControlUI::repaint()
{
    requestRefresh();
}

void ModifierControlUI::mouseDown (CPoint, int)
{
    // Kept normalised because mouseDragged adds a normalised offset before scaling to the model's
    // range.
    startValue = getValueNormalised ("number", nullptr);
    hovered = 1.0f;

    if (auto* h = juceHost())
        h->beginEdit (parameter);

    repaint();
}

void ModifierControlUI::mouseDragged (CPoint p)
{
    lastPoint = p;
    // Always measured from the press, so rounding does not build up over a drag. With start 0.5,
    // sensitivity 113 and 56.5 units of upward travel, n is 1.0; for a range of -10 to 10 that
    // sends 10.
    const float n = startValue - (float) (downPoint.y - p.y) / sensitivity;
    hovered = 1.0f;
    // A named local, so it lives until the method returns and spans both the model change and
    // valueChanged.
    const auto held = holdHostAnnouncement (parameter);

    if (model != nullptr)
    {
        const float lo = model->getFloatAttribute ("min"), hi = model->getFloatAttribute ("max");
        const float v = n * (hi - lo) + lo;

        if (std::isfinite (v))
            model->floatvalue (0, &v);
    }

    if (auto* h = juceHost())
        h->valueChanged (parameter);
}

void ModifierControlUI::mouseUp (CPoint p)
{
    auto* g = graphics();
    const CRect r = g != nullptr ? g->getRect() : CRect { 0.0, 0.0, size.x, size.y };
    // Each axis counts one edge only: with height 40 from 0, y = 0 is outside and y = 40 is
    // inside.
    const bool inside = p.x >= r.x && p.x < r.x + r.width && p.y > r.y && p.y <= r.y + r.height;

    if (inside)
    {
        hovered = 1.0f;
    }
    else
    {
        // Drags keep hovered set even beyond the view, so a release out there has to clear it and
        // send the same 0 as mouseExited.
        hovered = 0.0f;

        if (model != nullptr)
            model->sendFloat (1, 0.0f);
    }

    lastPoint = p;

    if (auto* h = juceHost())
        h->endEdit (parameter);

    repaint();
}

void ModifierControlUI::mouseEntered()
{
    if (model != nullptr)
        model->sendFloat (1, 1.0f);

    hovered = 1.0f;
    repaint();
}

void ModifierControlUI::mouseExited()
{
    if (model != nullptr)
        model->sendFloat (1, 0.0f);

    hovered = 0.0f;
    repaint();
}

void ModifierControlUI::mouseMoved (CPoint)
{
    hovered = 1.0f;
    repaint();
}

/*
 * Maps a normalised value onto an angle, paints a rotary knob for it in a standard or a textured
 * look, and turns drags and the wheel back into values. A refresh copies the attributes into the
 * fields, rebuilds the gradients and sets the centre; it must run before the standard look is
 * drawn, as pointAt measures from that centre. On the way back, a press records startValue, drags
 * work from it, and sendValue scales the result to the object's range. Press, drag and release
 * also drive the host's edit gesture.
 */
#include "views/KnobUI.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "views/DragSensitivity.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double degreesPerRadian = 180.0 / 3.14159265358979323846;

CRect insetBy (CRect r, double k) noexcept
{
    return { r.x + k, r.y + k, r.width - 2.0 * k, r.height - 2.0 * k };
}

CGradient gradientOf (CColor first, CColor second)
{
    CGradient g;
    g.addColor (first, 0.0f, 0.0f);
    g.addColor (second, 1.0f, 0.0f);
    return g;
}
} // namespace

KnobUI::KnobUI (SimpleObject* object, float start, float sweep)
    : KestroUIViewBase (object), startAngle (start), sweepAngle (sweep)
{
    resetOnDoubleClick = true;
}

KnobUI::~KnobUI() = default;

void KnobUI::init()
{
    KestroUIViewBase::init();
}

// With the centre at (50, 50), radius 40 and 225 degrees give about (21.7, 21.7), down and to the
// left, as y grows upwards.
CPoint KnobUI::pointAt (double radius, double degrees) const noexcept
{
    const double a = degrees / degreesPerRadian;
    return { centre.x + radius * std::cos (a), centre.y + radius * std::sin (a) };
}

void KnobUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    if (model == nullptr)
        return;

    auto colour = [this] (const char* key) { return MakeCColorFromHex (model->getAttribute (key)); };

    inset = getFloatAttribute ("inset");
    valueInset = getFloatAttribute ("value_inset");
    handleSize = getFloatAttribute ("handle_size");
    handleInset = getFloatAttribute ("handle_inset");
    valueDrawMode = (int) getFloatAttribute ("value_draw_mode");
    coronaColour = colour ("colour_corona");
    coronaFrameColour = colour ("colour_corona_frame");
    drawCorona = (int) getFloatAttribute ("draw_corona");
    drawCoronaBack = (int) getFloatAttribute ("draw_corona_back");
    coronaInset = getFloatAttribute ("corona_inset");
    coronaWidth = getFloatAttribute ("corona_width");
    horizontal = getFloatAttribute ("horizontal") != 0.0f;
    imageFrames = std::trunc (getFloatAttribute ("image_frames"));
    imageFrameInset = (int) getFloatAttribute ("image_frame_inset");
    imageFramesFlip = getFloatAttribute ("image_frames_flip") != 0.0f;
    texture = getFloatAttribute ("d_tex") != 0.0f;
    textureBack = colour ("d_tex_back");
    ringTopColour = colour ("d_tex_r_top_col");
    ringBottomColour = colour ("d_tex_r_bot_col");
    ringInset = getFloatAttribute ("d_tex_r_inset");
    topTopColour = colour ("d_tex_t_top_col");
    topBottomColour = colour ("d_tex_t_bot_col");
    topInset = getFloatAttribute ("d_tex_t_inset");
    handleHighlight = colour ("d_tex_v_high");
    handleShadow = colour ("d_tex_v_shad");
    lineStyle = (int) getFloatAttribute ("line_style");
    frameInset = getFloatAttribute ("frame_inset");
    frameGap = getFloatAttribute ("frame_gap");
    rangeIndicators = getFloatAttribute ("draw_range_indicators");
    indicatorInset = getFloatAttribute ("indicator_inset");
    middleIndicator = getFloatAttribute ("draw_middle_indicator");
    lineIndicators = getFloatAttribute ("draw_lines_indic");
    lineIndicatorLength = getFloatAttribute ("draw_lines_indic_length");
    lineIndicatorInset = getFloatAttribute ("draw_lines_indic_inset");
    lineIndicatorColour = colour ("draw_lines_indic_colour");
    // Divisor of the drag distance in mouseDragged: the vertical travel that covers the full
    // normalised range.
    sensitivity = usableDragSensitivity (getFloatAttribute ("sensitivity"), 180.0f);

    bodyGradient = gradientOf (textureBack, backColour);
    ringGradient = gradientOf (ringTopColour, ringBottomColour);
    topGradient = gradientOf (topTopColour, topBottomColour);

    // Both coordinates use the height, so a view wider than it is high keeps its knob at the left
    // end.
    centre = { size.y / 2.0, size.y / 2.0 };
}

//==============================================================================
void KnobUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    g->setLineStyle (lineStyle != 0 ? 1 : 0);
    const double v = getValueNormalised ("number", parameter);

    if (texture)
        drawTextured (*g, v);
    else
        drawStandard (*g, v);
}

void KnobUI::drawStandard (KestroGraphicsInterface& g, double v)
{
    const CRect view = g.getRect();
    const double h = size.y;
    CRect r = insetBy (view, inset);

    g.setFillColor (backColour);
    g.setFrameColor (frameColour);
    g.setLineWidth (frameWidth);

    if (drawBackground == 1)
    {
        g.drawEllipse (r, kDrawFilled);
    }
    else if (drawBackground == 2)
    {
        if (getFloatAttribute ("number") == 0.0f)
        {
            g.setFillColor (frameColour);
            g.drawEllipse (r, kDrawFilled);
            g.setFillColor (backColour);
        }
    }
    else if (drawBackground >= 3)
    {
        // From 3 up, the style number is itself the corner radius: 8 gives corners of 8.
        g.drawRoundRect (r, drawBackground, kDrawFilled);
    }

    valueDirection = directionOf (v);
    handlePoint = pointAt (h / 2.0 - valueInset, valueDirection);

    r = insetBy (r, frameInset);

    if (drawFrame == 1)
        g.drawEllipse (r, kDrawStroked);
    else if (drawFrame == 2)
        g.drawArc (r, (float) (valueDirection + frameGap), (float) (valueDirection - frameGap), kDrawStroked, false);

    if (lineIndicators > 0.0f)
    {
        g.setFrameColor (lineIndicatorColour);
        // A single tick sits at the start of the range (n - 1 would divide by zero).
        const double spacing = lineIndicators > 1.0f ? 1.0 / (lineIndicators - 1.0) : 0.0;

        for (int i = 0; (float) i < lineIndicators; ++i)
        {
            // Ticks share the value's sweep: 11 of them are 0.1 apart, which is 27 degrees over a
            // sweep of 270, and the first and last fall on the ends of the range.
            const double direction = directionOf (i * spacing);
            g.drawLine (pointAt (h / 2.0 - lineIndicatorInset, direction),
                        pointAt (h / 2.0 - (lineIndicatorInset + lineIndicatorLength), direction));
        }
    }

    if (drawCorona > 0)
    {
        g.setLineWidth (coronaWidth);
        const CRect rc = insetBy (view, coronaInset);

        if (drawCoronaBack == 1)
        {
            g.setFrameColor (coronaFrameColour);
            g.drawArc (rc, startAngle, startAngle - sweepAngle, kDrawStroked, false);
        }

        g.setFrameColor (coronaColour);
        // Position of the value 0 in the range, where the arc is anchored. With angles 225 and
        // 270, a range of -1 to 1 gives 0.5, which is 90 degrees, straight up; a minimum of 0
        // gives the start angle. An empty range would divide by zero, so it counts as 0.
        const double z = range != 0.0f ? (0.0 - minimum) / range : 0.0;
        const double zeroDirection = directionOf (z);

        // Modes other than 1 swap the ends below the middle, so with zero at the top the first
        // angle stays the larger one: 0.25 runs from 157.5 to 90, and 0.75 from 90 to 22.5.
        if (drawCorona == 1 || v >= 0.5)
            g.drawArc (rc, (float) zeroDirection, (float) valueDirection, kDrawStroked, false);
        else
            g.drawArc (rc, (float) valueDirection, (float) zeroDirection, kDrawStroked, false);
    }

    if (bitmap != nullptr)
    {
        const double iw = bitmap->size.x, ih = bitmap->size.y;
        CRect source;

        if (horizontal)
        {
            // Two pictures side by side: the left one for exactly 0, the right one for any other
            // value.
            source = v == 0.0 ? CRect { 0.0, 0.0, iw / 2.0, ih } : CRect { iw / 2.0, 0.0, iw / 2.0, ih };
        }
        else
        {
            // A strip without a frame count is drawn as one frame.
            const double frames = imageFrames >= 1.0f ? imageFrames : 1.0;
            const double fh = ih / frames;
            // Truncation keeps the last frame for the full value: of 64 frames, v = 0.5 gives 31.5
            // and so frame 31.
            const double k = std::trunc (v * (frames - 1.0));
            // Unflipped, frame 0 sits at the high end of y: with ih = 640 and fh = 10, frame 31
            // starts at 320, flipped at 310.
            source = imageFramesFlip ? CRect { 0.0, k * fh, iw, fh } : CRect { 0.0, ih - fh - k * fh, iw, fh };
        }

        g.drawBitmap (bitmap.get(), insetBy (view, imageFrameInset), source, 1.0f);
    }

    g.setFrameColor (foreColour);
    g.setFillColor (foreColour);

    if (rangeIndicators > 0.0f)
    {
        const double d = rangeIndicators;
        const CPoint p0 = pointAt (h / 2.0 - indicatorInset, startAngle);
        const CPoint p1 = pointAt (h / 2.0 - indicatorInset, startAngle - sweepAngle);
        g.drawEllipse ({ p0.x - d / 2.0, p0.y - d / 2.0, d, d }, kDrawStroked);
        g.drawEllipse ({ p1.x - d / 2.0, p1.y - d / 2.0, d, d }, kDrawFilled);
    }

    if (middleIndicator > 0.0f)
        g.drawLine ({ h / 2.0, h - indicatorInset }, { h / 2.0, h - indicatorInset - middleIndicator });

    // One attribute with three meanings: line width in mode 0, dot diameter in mode 1, and in mode
    // 3 half the angle, in radians, that the triangle's base spans around the centre. Other modes
    // draw no handle.
    g.setLineWidth (handleSize);

    if (valueDrawMode == 0)
    {
        g.drawLine (handlePoint, pointAt (handleInset, valueDirection));
    }
    else if (valueDrawMode == 1)
    {
        const double d = handleSize;
        g.drawEllipse ({ handlePoint.x - d / 2.0, handlePoint.y - d / 2.0, d, d }, kDrawFilled);
    }
    else if (valueDrawMode == 3)
    {
        const double spread = handleSize * degreesPerRadian;
        const CPoint corners[] = { handlePoint, pointAt (handleInset, valueDirection + spread),
                                   pointAt (handleInset, valueDirection - spread) };
        g.drawPolygon (corners, 3, kDrawFilled);
    }

    // Comes last, because it dims what is already painted.
    drawMidiLearn();
}

void KnobUI::drawTextured (KestroGraphicsInterface& g, double v)
{
    const CRect view = g.getRect();
    const double h = view.height;
    const CPoint c { h / 2.0, h / 2.0 };
    const CRect r = insetBy (view, inset);

    g.setFillColor (backColour);
    g.setFrameColor (frameColour);
    g.setLineWidth (frameWidth);

    g.beginGraphicsPath();
    g.addEllipse (r);
    g.closeSubpath();
    // Without a background the outline is stroked, whatever drawFrame says.
    const CDrawStyle bodyStyle = drawBackground == 0 ? kDrawStroked : (drawFrame != 0 ? kDrawFilledAndStroked : kDrawFilled);
    g.drawGradientInGraphicsPath (bodyGradient, false, 90, bodyStyle);

    g.beginGraphicsPath();
    g.addEllipse (insetBy (view, ringInset));
    g.closeSubpath();
    g.drawGradientInGraphicsPath (ringGradient, false, 90, kDrawFilled);

    g.beginGraphicsPath();
    g.addEllipse (insetBy (view, topInset));
    g.closeSubpath();
    g.drawGradientInGraphicsPath (topGradient, false, 90, kDrawFilled);

    valueDirection = directionOf (v);
    const double a = valueDirection / degreesPerRadian;
    handlePoint = { c.x + (h / 2.0 - valueInset) * std::cos (a), c.y + (h / 2.0 - valueInset) * std::sin (a) };

    g.setLineStyle (1);
    g.setLineWidth (handleSize);
    // Three strokes make a raised line: shadow one unit below, highlight one unit above, and the
    // foreground over both.
    g.setFrameColor (handleShadow);
    g.drawLine ({ handlePoint.x, handlePoint.y - 1.0 }, { c.x, c.y - 1.0 });
    g.setFrameColor (handleHighlight);
    g.drawLine ({ handlePoint.x, handlePoint.y + 1.0 }, { c.x, c.y + 1.0 });
    g.setFrameColor (foreColour);
    g.drawLine (handlePoint, c);

    refreshAttributes();
    drawMidiLearn();
}

//==============================================================================
void KnobUI::mouseDown (CPoint, int)
{
    // Drags are measured from this value. The edit opened below is closed by mouseUp, and the two
    // must stay paired.
    startValue = getValueNormalised ("number", nullptr);

    if (auto* h = juceHost())
        h->beginEdit (parameter);
}

void KnobUI::mouseDragged (CPoint p)
{
    lastPoint = p;
    // Lives to the end of the function, so it covers both sendValue and valueChanged and the host
    // hears the change once. Taken after sendValue, it would come too late.
    const auto held = holdHostAnnouncement (parameter);
    // Works from the whole distance since the press, so small moves do not add up rounding errors.
    // Moving up raises the value: from 0.5, 45 units with a sensitivity of 180 give 0.75.
    sendValue (startValue - (downPoint.y - p.y) / sensitivity);

    if (auto* h = juceHost())
        h->valueChanged (parameter);
}

void KnobUI::mouseUp (CPoint p)
{
    pressed = false;
    lastPoint = p;

    if (auto* h = juceHost())
        h->endEdit (parameter);
}

bool KnobUI::scrollWheel (CPoint deltas)
{
    const double current = getValueNormalised ("number", nullptr);
    const double step = getFloatAttribute ("integer") != 0.0f ? deltas.y : deltas.y * 0.01;
    // A positive delta lowers the value: without the integer attribute, 5 takes off 0.05. No hold
    // is taken, since no valueChanged follows.
    sendValue (current - step);
    return true;
}

void KnobUI::sendValue (double normalised)
{
    const double low = getFloatAttribute ("min"), high = getFloatAttribute ("max");
    // Undoes the normalising: 0.75 in a range of 20 to 220 gives 170, and a drag past the end, at
    // 1.25, gives 270.
    const float value = (float) (normalised * (high - low) + low);

    // Not clamped here: the object keeps its value within its range. An end of the
    // range that is not a finite number gives nothing to send.
    if (model != nullptr && std::isfinite (value))
        model->floatvalue (0, &value);
}

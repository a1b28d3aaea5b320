/*
 * Draws a fader from cached attributes and turns drags and wheel movements into values for the
 * object. refreshAttributes copies the settings and prepares the gradients, chevron points and
 * bitmap squeeze. drawRect combines these with the current normalised value and paints from back
 * to front: background, tick lines, bitmap, frame, handle, chevrons. The mouse methods work in
 * normalised values, and sendNormalised maps the result onto min and max before passing it to the
 * model. A drag is bracketed by beginEdit on the press and endEdit on the release.
 */
#include "views/SliderUI.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "views/DragSensitivity.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <cmath>

namespace
{
// Takes k off all four sides: a 100 by 20 rectangle inset by 3 becomes 94 by 14, with its origin
// moved by 3 both ways.
CRect insetBy (CRect r, double k) noexcept
{
    return { r.x + k, r.y + k, r.width - 2.0 * k, r.height - 2.0 * k };
}

void fillRoundedPath (KestroGraphicsInterface& g, CRect r, int radius, CColor colour)
{
    g.setFillColor (colour);
    g.beginGraphicsPath();
    g.addRoundRect (r, radius);
    g.closeSubpath();
    g.drawGraphicsPath (kDrawFilled);
}

void fillGradientPath (KestroGraphicsInterface& g, CRect r, int radius, const CGradient& gradient, int angle)
{
    g.beginGraphicsPath();
    g.addRoundRect (r, radius);
    g.closeSubpath();
    g.drawGradientInGraphicsPath (gradient, false, angle, kDrawFilled);
}
} // namespace

SliderUI::SliderUI (SimpleObject* object) : KestroUIViewBase (object)
{
    resetOnDoubleClick = true;
}

SliderUI::~SliderUI()
{
    handleGradient.colours.clear();
    shadowGradient.colours.clear();
}

void SliderUI::init()
{
    KestroUIViewBase::init();
}

void SliderUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    // The colours below are read directly from the model, so the cached settings keep their
    // earlier values when there is none.
    if (model == nullptr)
        return;

    auto colour = [this] (const char* key) { return MakeCColorFromHex (model->getAttribute (key)); };
    auto number = [this] (const char* key) { return getFloatAttribute (key); };

    handleSize = number ("handle_size");
    handleDraw = (int) number ("handle_draw");
    drawValue = (int) number ("draw_value");
    handleColour = colour ("handle_colour");
    handleColour2 = colour ("handle_colour_2");
    handleHighlightDraw = (int) number ("handle_hl_draw");
    handleHighlightSize = number ("handle_hl_size");
    handleHighlightColour = colour ("handle_hl_colour");
    imageFrames = (int) number ("image_frames");
    imageFramesFlip = number ("image_frames_flip") != 0.0f;
    handleInset = number ("handle_inset");
    handleHighlightInset = number ("handle_hl_inset");
    handleRadius = number ("handle_radius");
    backRadius = number ("back_radius");
    drawChannel = (int) number ("draw_channel");
    channelStyle = (int) number ("channel_style");
    channelWidth = number ("channel_width");
    channelYInset = number ("channel_y_inset");
    drawLines = (int) number ("draw_lines");
    // At least one line, so that a zero or negative setting still gives the tick loop a usable
    // count.
    numLines = std::max (1, (int) number ("num_lines"));
    linesStyle = (int) number ("lines_style");
    linesThickness = number ("lines_thickness");
    linesXPadding = number ("lines_x_padding");
    linesYPadding = number ("lines_y_padding");
    linesColour = colour ("lines_colour");
    lineLength = number ("line_length");
    lineSplit = number ("line_split");
    shadowSize = number ("shadow_size");
    shadowColour1 = colour ("shadow_colour1");
    shadowColour2 = colour ("shadow_colour2");
    handleTopshineSize = number ("handle_topshine_size");
    handleTopshineColour = colour ("handle_topshine_colour");
    handleHighlightShadowSize = number ("handle_hl_shadow_size");
    handleHighlightShadowColour = colour ("handle_hl_shadow_colour");
    handleHighlightTopshineSize = number ("handle_hl_topshine_size");
    handleHighlightTopshineColour = colour ("handle_hl_topshine_colour");
    valuePadding = number ("value_padding");
    valuePaddingY = number ("value_padding_y");
    handleFrameSize = number ("handle_frame_size");
    handleFrameColour = colour ("handle_frame_colour");
    horizontal = number ("horizontal") != 0.0f;
    // mouseDragged divides by this value, which is why it goes through the helper instead of being
    // taken raw.
    sensitivity = usableDragSensitivity (number ("sensitivity"), 180.0f);
    dirIndicatorSeparation = number ("dir_ind_sep");
    dirIndicatorLength = number ("dir_ind_length");
    inset = number ("inset");

    // The gradients are members that outlive a refresh, so the old stops are cleared before the
    // new ones are added.
    handleGradient.colours.clear();
    handleGradient.addColor (handleColour2, 0.0f, 0.0f);
    handleGradient.addColor (handleColour, 1.0f, 0.0f);
    shadowGradient.colours.clear();
    shadowGradient.addColor (shadowColour1, 0.0f, 0.0f);
    shadowGradient.addColor (shadowColour2, 1.0f, 0.0f);

    auto* g = graphics();
    // Without graphics, the view's own size stands in, so the geometry below can still be worked
    // out.
    const CRect r = g != nullptr ? g->getRect() : CRect { 0.0, 0.0, size.x, size.y };
    const double halfH = (r.height - 2.0 * inset) / 2.0;
    const double halfW = (r.width - 2.0 * inset) / 2.0;
    const double sep = dirIndicatorSeparation * halfH;
    const double l = dirIndicatorLength;

    // The tips sit sep above and below the middle, with arms reaching back towards it. For a 20 by
    // 100 view with no inset, a separation of 0.8 and a length of 4, the upper tip is at (10, 90)
    // with arms at y 86, and the lower tip is at (10, 10) with arms at y 14.
    up1 = { halfW - l, halfH + sep - l };
    up2 = { halfW, halfH + sep };
    up3 = { halfW + l, halfH + sep - l };
    down1 = { halfW - l, halfH - sep + l };
    down2 = { halfW, halfH - sep };
    down3 = { halfW + l, halfH - sep + l };

    imageYSqueeze = number ("image_y_squeeze") * (float) (r.height - 2.0 * inset);
}

//==============================================================================
void SliderUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr)
        return;

    auto& g = *gp;
    const double v = getValueNormalised ("number", parameter);
    const CRect view = g.getRect();
    const CRect r0 = insetBy (view, inset);
    const bool horizontalTrack = r0.width > r0.height;

    CRect highlightArea = r0;
    double handleLength;

    if (horizontalTrack)
    {
        handleLength = handleSize * r0.width;
        const double hi = handleInset * handleLength;
        // The handle travels over the track less its own length, so it stays inside at both ends:
        // on a 200 wide track with a size of 0.05 it is 10 long, and at 0.5 it starts 95 from the
        // left. The inset is applied afterwards and shrinks the drawn shape on all four sides
        // without changing the travel.
        handle = { r0.x + (r0.width - handleLength) * v + hi, r0.y + hi, handleLength - 2.0 * hi, r0.height - 2.0 * hi };
    }
    else
    {
        handleLength = handleSize * r0.height;
        const double hi = handleInset * r0.width;
        // On a vertical track the handle inset narrows the sides and leaves the length alone.
        handle = { r0.x + hi, r0.y + (r0.height - handleLength) * v, r0.width - 2.0 * hi, handleLength };
        const double hhi = handleHighlightInset * r0.width;
        highlightArea = { r0.x + hhi, r0.y, r0.width - 2.0 * hhi, r0.height };
    }

    const int backR = (int) backRadius;

    if (drawBackground != 0)
    {
        if (drawChannel == 0)
        {
            g.setFillColor (backColour);
            g.drawRoundRect (r0, backR, kDrawFilled);

            if (drawValue != 0)
            {
                CRect bar = r0;

                // The horizontal bar reaches the far edge of the uninset handle, 105 in the
                // example of 200 wide and 10 long at 0.5. The vertical bar is the plain fraction
                // of the height.
                if (horizontalTrack)
                    bar.width = (r0.width - handleLength) * v + handleLength;
                else
                    bar.height = r0.height * v;

                g.setFillColor (foreColour);
                g.drawRoundRect (insetBy (bar, valuePadding), backR, kDrawFilled);
            }
        }
        else if (channelStyle == 0)
        {
            // channelWidth is a fraction of the track's thickness and the channel is centred on
            // it: 0.25 of a 40 high track gives a channel 10 thick, from 15 to 25. channelYInset
            // is a distance taken off both ends, whichever way the track runs.
            const CRect channel = horizontalTrack
                ? CRect { channelYInset, r0.y + r0.height / 2.0 - channelWidth * r0.height / 2.0,
                          r0.width - 2.0 * channelYInset, channelWidth * r0.height }
                : CRect { r0.width / 2.0 - channelWidth * r0.width / 2.0, channelYInset,
                          channelWidth * r0.width, r0.height - 2.0 * channelYInset };

            g.setFillColor (backColour);
            g.drawRoundRect (channel, backR, kDrawFilled);
            g.setFillColor (foreColour);

            if (horizontalTrack)
            {
                CRect bar = channel;
                bool draw = true;

                if (drawValue == 1)
                {
                    bar.width = channel.width * v;
                }
                else if (drawValue == 2)
                {
                    // The bar grows from the middle. On a channel 200 wide, 0.75 draws 50 to the
                    // right of centre, 0.25 draws 50 to its left, and 0.5 gives a width of zero.
                    // The vertical channel has no such mode and fills from the bottom for any
                    // non-zero drawValue.
                    if (v >= 0.5)
                    {
                        bar.x = channel.x + channel.width / 2.0;
                        bar.width = (v - 0.5) * channel.width;
                    }
                    else
                    {
                        bar.x = channel.x + channel.width * v;
                        bar.width = (0.5 - v) * channel.width;
                    }
                }
                else
                {
                    draw = false;
                }

                if (draw)
                    g.drawRoundRect (bar, backR, kDrawFilled);
            }
            else if (drawValue != 0)
            {
                CRect bar = channel;
                bar.height = channel.height * v;
                g.drawRoundRect (bar, backR, kDrawFilled);
            }
        }
    }

    if (drawLines != 0)
    {
        g.setFrameColor (linesColour);
        g.setLineStyle (linesStyle);
        g.setLineWidth (linesThickness);

        // The first and last lines sit on the padding: a height of 100, a padding of 10 and 5
        // lines give a step of 20, with lines at 10, 30, 50, 70 and 90. A single line takes a step
        // of zero, which avoids dividing by zero.
        const float step = numLines > 1 ? (float) (r0.height - 2.0 * linesYPadding) / (float) (numLines - 1) : 0.0f;
        float y = linesYPadding;

        for (int i = 0; i < numLines; ++i)
        {
            // A split line is two pieces, one from each side, with lineLength giving the length of
            // a piece as a fraction of the width. Unsplit lines ignore lineLength.
            if (lineSplit != 0.0f)
            {
                const double len = lineLength * r0.width;
                g.moveTo ({ linesXPadding, y });
                g.lineTo ({ linesXPadding + len, y });
                g.moveTo ({ r0.width - linesXPadding - len, y });
                g.lineTo ({ r0.width - linesXPadding, y });
            }
            else
            {
                g.moveTo ({ linesXPadding, y });
                g.lineTo ({ r0.width - linesXPadding, y });
            }

            y += step;
        }
    }

    if (bitmap != nullptr)
    {
        // A strip without a frame count is drawn as one frame.
        const int n = imageFrames >= 1 ? imageFrames : 1;
        const double ih = bitmap->size.y, iw = bitmap->size.x;
        const double fh = ih / n;
        // Truncation means the last frame appears only at the full value. With 64 frames in a
        // strip 640 high, 0.5 gives frame 31, whose source starts at 310 when flipped and at 320
        // otherwise.
        const double k = std::trunc ((float) v * (float) (n - 1));
        const double ySource = imageFramesFlip ? k * fh : (ih - fh) - k * fh;
        const CRect destination { r0.x, r0.y + imageYSqueeze, r0.width, r0.height - 2.0 * imageYSqueeze };
        g.drawBitmap (bitmap.get(), destination, { 0.0, ySource, iw, fh }, 1.0f);
    }

    if (drawFrame != 0)
    {
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
        // A stroke is centred on its outline, so moving in by half the width keeps the frame
        // within the view. It follows the whole view, not the inset area.
        g.drawRect (insetBy (view, frameWidth / 2), kDrawStroked);
    }

    if (handleDraw != 0)
    {
        const int radius = (int) handleRadius;

        if (handleDraw == 3)
        {
            // The glow exists for horizontal tracks alone; a vertical one draws no handle body in
            // this mode, though the highlight below still applies.
            if (horizontalTrack)
            {
                CGradient glow;
                glow.addColor (handleColour, 0.0f, 0.0f);
                glow.addColor (handleColour2, 1.0f, 0.0f);
                const CRect rect { (r0.width - valuePaddingY) * v + valuePadding, r0.y, handleSize * r0.width, r0.height };
                g.beginGraphicsPath();
                g.addRect (rect);
                g.closeSubpath();
                g.drawGradientInGraphicsPath (glow, false, 0, kDrawFilled);
                g.beginGraphicsPath();
                // The mirrored half ends one unit inside the first, so the two gradients overlap
                // at the middle and leave no seam.
                g.addRect ({ rect.x - (rect.width - 1.0), rect.y, rect.width, rect.height });
                g.closeSubpath();
                g.drawGradientInGraphicsPath (glow, false, 180, kDrawFilled);
            }
        }
        else if (handleDraw == 2)
        {
            g.setFillColor (handleColour);
            g.setFrameColor (handleFrameColour);
            g.setLineWidth (handleFrameSize);
            g.drawEllipse (handle, kDrawFilledAndStroked);
        }
        else if (handleDraw == 1)
        {
            const double sh = shadowSize * r0.height;
            // The shadow hangs from the handle's middle, so what shows is the part reaching beyond
            // its lower edge: a handle 20 high with a shadow of 30 leaves 20 visible below.
            fillGradientPath (g, { handle.x, handle.y + handle.height / 2.0 - sh, handle.width, sh }, 0, shadowGradient, 270);
            fillRoundedPath (g, { handle.x, handle.y + handle.height / 2.0, handle.width, handle.height / 2.0 }, radius,
                             handleTopshineColour);
            // Shortening the handle from the top uncovers a band of the topshine colour painted
            // just before. The change stays in the member, so the highlight centres on the
            // shortened handle, but the next paint computes the rectangle afresh and the loss does
            // not add up.
            handle.height -= handleTopshineSize;
            fillGradientPath (g, handle, radius, handleGradient, 270);
        }

        if (handleHighlightDraw != 0)
        {
            const double hlH = handleHighlightSize * highlightArea.height;
            const CRect hl { highlightArea.x, handle.y + handle.height / 2.0 - hlH / 2.0, highlightArea.width, hlH };
            // Three layers in a fixed order: a shadow shifted down, the whole bar in the topshine
            // colour, then the highlight colour from the bottom up. A topshine size of 0.8 leaves
            // the upper fifth as shine, and 1 covers it completely.
            fillRoundedPath (g, { hl.x, hl.y - handleHighlightShadowSize, hl.width, hl.height }, radius,
                             handleHighlightShadowColour);
            fillRoundedPath (g, hl, radius, handleHighlightTopshineColour);
            fillRoundedPath (g, { hl.x, hl.y, hl.width, handleHighlightTopshineSize * hlH }, radius, handleHighlightColour);
        }
    }

    if (hover)
    {
        g.setLineWidth (frameWidth);
        // The tick lines may have left another line style set.
        g.setLineStyle (1);
        g.setFrameColor (foreColour);
        // Without a parameter neither limit counts as reached, so both chevrons are shown.
        const bool atMaximum = parameter != nullptr && parameter->getValue() == parameter->getMaximum();
        const bool atMinimum = parameter != nullptr && parameter->getValue() == parameter->getMinimum();

        if (! atMaximum)
        {
            g.drawLine (up1, up2);
            g.drawLine (up2, up3);
        }

        if (! atMinimum)
        {
            g.drawLine (down1, down2);
            g.drawLine (down2, down3);
        }
    }

    drawMidiLearn();
}

//==============================================================================
void SliderUI::mouseDown (CPoint, int)
{
    // The value at the press is the base for the whole drag; mouseDragged does not read the
    // current value again.
    startValue = getValueNormalised ("number", nullptr);

    if (auto* h = juceHost())
        h->beginEdit (parameter);
}

void SliderUI::mouseDragged (CPoint p)
{
    lastPoint = p;
    // With y upwards, moving up makes d negative and raises the value: 90 units up at a
    // sensitivity of 180 adds 0.5. Measuring from the press point means that returning there
    // restores the starting value, and movement past an end has to be undone before the value
    // leaves that end.
    const double d = horizontal ? downPoint.x - p.x : downPoint.y - p.y;
    sendNormalised (startValue - d / sensitivity);
}

void SliderUI::mouseUp (CPoint)
{
    // Closes the edit that mouseDown began, so the two calls must stay paired.
    if (auto* h = juceHost())
        h->endEdit (parameter);
}

bool SliderUI::scrollWheel (CPoint deltas)
{
    double step = deltas.y * 0.005;

    if (getFloatAttribute ("integer") != 0.0f)
    {
        // One whole number per wheel event: a film-strip selector moves one frame.
        const double span = getFloatAttribute ("max") - getFloatAttribute ("min");
        // A range from 0 to 4 gives steps of 0.25 in normalised terms, which is one whole number.
        // An empty range or a purely sideways movement gives zero, which also avoids dividing by
        // zero.
        step = (deltas.y == 0.0 || span == 0.0) ? 0.0 : (deltas.y > 0.0 ? 1.0 : -1.0) / span;
    }

    // The step is subtracted, so a positive deltas.y lowers the value when max is above min.
    sendNormalised (getValueNormalised ("number", nullptr) - step);
    return true;
}

void SliderUI::mouseMoved (CPoint)
{
    if (learnMode)
        return;

    hover = true;

    if (auto* h = juceHost())
        h->triggerAsyncUpdate();
}

void SliderUI::mouseExited()
{
    // Cleared in learn mode as well, so the chevrons do not linger once that mode ends; just the
    // update request is held back.
    hover = false;

    if (! learnMode)
        if (auto* h = juceHost())
            h->triggerAsyncUpdate();
}

void SliderUI::sendNormalised (double normalised)
{
    // A position of 0.5 between 20 and 220 sends 120. Positions below 0 or above 1 extend past the
    // range in the same proportion.
    const double low = getFloatAttribute ("min"), high = getFloatAttribute ("max");
    const float value = (float) (low + (high - low) * normalised);

    // Not clamped here: the object truncates and clamps. An end of the range that is
    // not a finite number gives nothing to send.
    if (model != nullptr && std::isfinite (value))
        model->floatvalue (0, &value);
}

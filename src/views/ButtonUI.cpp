#include "views/ButtonUI.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <cmath>

namespace
{
CRect insetBy (CRect r, double k) noexcept
{
    return { r.x + k, r.y + k, r.width - 2.0 * k, r.height - 2.0 * k };
}
} // namespace

void ButtonUI::Timer::timerCallback()
{
    if (view != nullptr && view->host != nullptr)
        view->host->repaint();

    stopTimer();
}

ButtonUI::ButtonUI (SimpleObject* object) : KestroUIViewBase (object), timer (std::make_unique<Timer> (*this))
{
}

ButtonUI::~ButtonUI()
{
    timer.reset();
    backGradient.colours.clear();
    foreGradient.colours.clear();
}

void ButtonUI::init()
{
    KestroUIViewBase::init();
}

void ButtonUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    if (model == nullptr)
        return;

    auto colour = [this] (const char* key) { return MakeCColorFromHex (model->getAttribute (key)); };
    auto number = [this] (const char* key) { return getFloatAttribute (key); };

    mouseDownActs = number ("mouse_down") != 0.0f;
    horizontal = (int) number ("horizontal");
    roundRect = number ("round_rect");
    gradientRadial = number ("gradient_radial") != 0.0f;
    gradientAngle = (int) number ("gradient_angle");
    backGradient.colours.clear();
    gradient = number ("gradient") != 0.0f;
    gradientColour = colour ("gradient_color");
    backGradient.addColor (gradientColour, 0.0f, 0.0f);
    backGradient.addColor (backColour, 1.0f, 0.0f);
    foreGradient.colours.clear();
    foreGradientOn = number ("fore_gradient") != 0.0f;
    foreGradientColour = colour ("fore_gradient_color");
    foreGradient.addColor (foreGradientColour, 0.0f, 0.0f);
    foreGradient.addColor (foreColour, 1.0f, 0.0f);
    topHighlight = number ("top_highlight") != 0.0f;
    topHighlightSize = (int) number ("top_highlight_size");
    topHighlightColour = colour ("top_hl_color");
    topHighlightActiveColour = colour ("top_hl_active_color");
    trigger = number ("trigger");
    imageReact = number ("image_react");
    imageFrames = (int) number ("image_frames");
    imageFramesInvert = number ("image_frames_invert") != 0.0f;
    imageFramesAnimate = number ("image_frames_animate") != 0.0f;
    imageValueOffset = number ("image_value_offset");

    // A strip without a frame count is one frame, not a division by zero.
    if (bitmap != nullptr && bitmap->size.y > 0.0)
        frameHeight = (float) (bitmap->size.y / std::max (1, imageFrames));
    else
        frameHeight = (float) size.y;
}

//==============================================================================
void ButtonUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr)
        return;

    auto& g = *gp;
    float v = getValue ("value", parameter);

    if (trigger == 1.0f)
        v = pressedValue;

    const CRect view = g.getRect();
    const CRect rf = insetBy (view, frameWidth / 2.0);
    CRect rb = insetBy (view, frameWidth);
    const int radius = (int) roundRect;

    g.setFrameColor (frameColour);

    if (topHighlight)
    {
        g.setFillColor (v != 0.0f ? topHighlightActiveColour : topHighlightColour);
        g.drawRoundRect (rb, radius, kDrawFilled);
        rb.height -= topHighlightSize;
    }

    if (drawFrame != 0)
        g.drawRoundRect (rf, radius, kDrawStroked);

    auto gradientBody = [&] (const CGradient& gr)
    {
        g.beginGraphicsPath();
        g.addRoundRect (rb, radius);
        g.closeSubpath();
        g.drawGradientInGraphicsPath (gr, gradientRadial, gradientAngle, kDrawFilled);
    };

    if (v == 0.0f)
    {
        if (gradient)
        {
            gradientBody (backGradient);
        }
        else if (drawBackground != 0)
        {
            g.setFillColor (backColour);
            g.drawRoundRect (rb, radius, kDrawFilled);
        }
    }
    else if (foreGradientOn)
    {
        gradientBody (foreGradient);
    }
    else if (foreColour.alpha != 0)
    {
        g.setFillColor (foreColour);
        g.drawRoundRect (rb, radius, kDrawFilled);
    }

    if (bitmap != nullptr)
    {
        const int s = (int) std::trunc (v);
        const int selector = imageReact == 1.0f ? (int) std::trunc (hover) : s;
        const int last = (int) std::trunc ((float) imageFrames - imageValueOffset - 1.0f);
        int base;

        if (! imageFramesAnimate)
        {
            base = selector * last;
        }
        else
        {
            if (selector == 1 && animationFrame < last)
            {
                ++animationFrame;
                timer->startTimer (Timer::interval);
            }
            else if (selector != 1 && animationFrame > 0)
            {
                --animationFrame;
                timer->startTimer (Timer::interval);
            }

            base = animationFrame;
        }

        int index = (int) std::trunc ((float) s * imageValueOffset + (float) base);

        if (imageFramesInvert)
            index = imageFrames - 1 - index;

        const double iw = bitmap->size.x, ih = bitmap->size.y;
        CRect source { 0.0, 0.0, iw, ih };

        if (horizontal == 0)
            source = { 0.0, index * (double) frameHeight, iw, frameHeight };
        else if (horizontal == 1)
            source = { v != 0.0f ? iw / 2.0 : 0.0, 0.0, iw / 2.0, ih };

        g.drawBitmap (bitmap.get(), view, source, 1.0f);
    }

    drawMidiLearn();
}

//==============================================================================
void ButtonUI::action()
{
    if (model == nullptr)
        return;

    if (trigger == 0.0f)
    {
        const float next = getFloatAttribute ("value") == 0.0f ? 1.0f : 0.0f;
        model->floatvalue (0, &next);
    }
    else if (trigger == 1.0f)
    {
        model->bang (0);
    }

    if (auto* h = juceHost())
        h->valueChanged (parameter);
}

void ButtonUI::mouseDown (CPoint, int)
{
    if (auto* h = juceHost())
        h->beginEdit (parameter);

    if (mouseDownActs)
        action();

    pressedValue = 1.0f;
    requestRefresh();
}

void ButtonUI::mouseUp (CPoint)
{
    if (! mouseDownActs)
        action();

    pressedValue = 0.0f;
    requestRefresh();
    finishGesture();
}

void ButtonUI::finishGesture()
{
    if (auto* h = juceHost())
        h->endEdit (parameter);
}

void ButtonUI::mouseEntered()
{
    if (imageReact == 0.0f)
        return;

    hover = 1.0f;
    requestRefresh();
}

void ButtonUI::mouseMoved (CPoint)
{
    mouseEntered();
}

void ButtonUI::mouseExited()
{
    if (imageReact == 0.0f)
        return;

    hover = 0.0f;
    requestRefresh();
}

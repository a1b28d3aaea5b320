/*
 * Turns mouse gestures into changes of the object's value and paints the result. A press opens a
 * host edit and a release closes it, with action() running in between at whichever end the
 * "mouse_down" setting picks. The handlers leave pressedValue and hover behind for drawRect, which
 * combines them with the value to choose colours and film frame. drawRect also advances the
 * animation, and the timer asks for the paint that takes the next step.
 */
#include "views/ButtonUI.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <cmath>

void ButtonUI::Timer::timerCallback()
{
    if (view != nullptr && view->host != nullptr)
        view->host->repaint();

    // Stopping here makes each start good for one repaint; drawRect starts the timer again with
    // each step it takes.
    stopTimer();
}

ButtonUI::ButtonUI (SimpleObject* object) : ButtonViewBase (object), timer (std::make_unique<Timer> (*this))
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

    auto number = [this] (const char* key) { return getFloatAttribute (key); };

    readPressSetting();
    horizontal = (int) number ("horizontal");
    roundRect = number ("round_rect");
    readFace();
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

    // With "trigger" 1 the stored value is not shown: the button is lit only between press and
    // release.
    if (trigger == 1.0f)
        v = pressedValue;

    const CRect view = g.getRect();
    const CRect rf = insetBy (view, frameWidth / 2.0);
    CRect rb = insetBy (view, frameWidth);
    const int radius = (int) roundRect;

    g.setFrameColor (frameColour);

    // This shortens rb, so a body painted below leaves topHighlightSize of the highlight
    // uncovered; the frame and the bitmap keep their own rectangles.
    if (topHighlight)
        drawTopHighlight (g, rb, radius, v != 0.0f);

    if (drawFrame != 0)
        g.drawRoundRect (rf, radius, kDrawStroked);


    if (v == 0.0f)
    {
        if (gradient)
        {
            fillGradientBody (g, rb, radius, backGradient);
        }
        else if (drawBackground != 0)
        {
            g.setFillColor (backColour);
            g.drawRoundRect (rb, radius, kDrawFilled);
        }
    }
    else if (foreGradientOn)
    {
        fillGradientBody (g, rb, radius, foreGradient);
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
        // The offset is the distance between the first off frame and the first on frame. With 4
        // frames, an offset of 2 and "image_react" 1, last is 4 - 2 - 1 = 1, so off gives frame 0,
        // off with hover 1, on 2 and on with hover 3. Inverting turns these into 3, 2, 1 and 0.
        const int last = (int) std::trunc ((float) imageFrames - imageValueOffset - 1.0f);
        int base;

        if (! imageFramesAnimate)
        {
            base = selector * last;
        }
        else
        {
            // Moves one frame per paint towards the target: with last at 3, switching on shows 1,
            // 2 and 3 in turn, and switching off walks back to 0.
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

        // 0 cuts a frame from a vertical strip, 1 takes the left half for off and the right half
        // for on; other values draw the whole image.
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

    const auto held = holdHostAnnouncement (parameter);

    if (trigger == 0.0f)
    {
        // A nonzero value counts as on, so 0.3 becomes 0, not 1.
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
    // Must come before finishGesture(), so that the change falls inside the edit opened by
    // mouseDown.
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

/*
 * Paints a circle whose fill follows the object's "val", over an optional background and under an
 * optional image and frame. A click does no more than bang the object; the circle lights up when a
 * paint finds "val" at 1, and that same paint starts the timer handed to the constructor.
 */
#include "views/BangUI.h"

#include "engine/SimpleObject.h"
#include "views/juceTimer.h"

#include <cmath>

namespace
{
CRect insetBy (CRect r, double k) noexcept
{
    return { r.x + k, r.y + k, r.width - 2.0 * k, r.height - 2.0 * k };
}
} // namespace

BangUI::BangUI (SimpleObject* object, std::unique_ptr<juceTimer> timer)
    : KestroUIViewBase (object), flashTimer (std::move (timer))
{
}

BangUI::~BangUI()
{
    // The timer may be null, here and in drawRect. It is destroyed in the destructor body, so it
    // is gone before the base part of the view is.
    if (flashTimer != nullptr)
        flashTimer->stopTimer();

    flashTimer.reset();
}

void BangUI::init()
{
    KestroUIViewBase::init();
}

void BangUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
}

void BangUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr || model == nullptr)
        return;

    auto& g = *gp;
    // The fraction is dropped before the test: 1.7 flashes, 0.9 and 2.0 do not.
    const int flash = (int) std::trunc (getFloatAttribute ("val"));
    const CRect view = g.getRect();
    const CRect circle { view.x + 2.0, view.y + 2.0, view.width - 4.0, view.height - 4.0 };

    if (drawBackground != 0)
    {
        g.setFillColor (backColour);
        g.drawRect (view, kDrawFilled);
    }

    if (flash == 1)
    {
        if (flashTimer != nullptr)
            flashTimer->startTimer (flashTimer->interval);

        g.setFillColor (MakeCColorFromHex (model->getAttribute ("activeColour")));
        g.drawEllipse (circle, kDrawFilled);
    }
    else if (foreColour.alpha != 0)
    {
        g.setFillColor (foreColour);
        g.drawEllipse (circle, kDrawFilled);
    }

    if (bitmap != nullptr)
        g.drawBitmap (bitmap.get(), { 0.0, 0.0, view.width, view.height }, {}, 1.0f);

    if (drawFrame != 0)
    {
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
        g.drawRect (insetBy (view, frameWidth / 2), kDrawStroked);
    }

    drawMidiLearn();
}

void BangUI::mouseDown (CPoint, int)
{
    if (model != nullptr)
        model->bang (0);
}

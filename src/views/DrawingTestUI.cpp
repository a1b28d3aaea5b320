/*
 * Paints two views straight onto a drawing surface. The first shows a fixed gallery of shapes,
 * text and bitmaps plus one movable box; its mouse handlers only change the box and the hover and
 * drag state, then request a refresh so that the next drawRect shows them. The second binds a
 * parameter when its attributes refresh, and its drawRect both draws the value bar and passes the
 * shown number on to that parameter.
 */
#include "views/DrawingTestUI.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObjectController.h"
#include "views/DirectSurface.h"

namespace
{
// Splits 0xRRGGBB by shifts, each cast keeping the low byte: 0xbdb76b gives 189, 183, 107.
CColor opaque (uint32_t rgb) noexcept
{
    return { (uint8_t) (rgb >> 16), (uint8_t) (rgb >> 8), (uint8_t) rgb, 255 };
}
} // namespace

//==============================================================================
KestroUITest::KestroUITest (SimpleObject* object) : KestroGraphics (object)
{
    KestroGraphicsJUCEInterface::createFor (*this);
}

KestroUITest::~KestroUITest() = default;

void KestroUITest::refreshAttributes()
{
    setSize ({ getFloatAttribute ("size_width"), getFloatAttribute ("size_height") });
}

void KestroUITest::drawRect (CRect r)
{
    auto* g = directSurface (this, drawing);

    if (g == nullptr)
        return;

    g->setFillColor (kBlackCColor);
    g->setFrameColor (kWhiteCColor);
    g->drawRect (r, kDrawFilledAndStroked);

    g->setLineWidth (3);
    g->setFrameColor (kMagentaCColor);
    g->moveTo ({ 5.0, 5.0 });
    g->lineTo ({ 10.0, 25.0 });

    // The fifth point repeats the first, which closes the outline.
    g->setFillColor (kCyanCColor);
    g->drawPolygon (outline, 5, kDrawFilled);

    g->setFillColor (opaque (0xbdb76b));
    g->drawRoundRect ({ 60.0, 30.0, 30.0, 30.0 }, 5, kDrawFilledAndStroked);

    g->setFrameColor (opaque (0xff4ba9));
    g->setLineWidth (1);
    g->drawArc ({ 40.0, 40.0, 40.0, 40.0 }, 80.0f, 170.0f, kDrawStroked, false);

    g->setFrameColor (opaque (0xff4ba9));
    g->setLineWidth (1);
    g->drawArc ({ 40.0, 82.0, 30.0, 30.0 }, 0.0f, 300.0f, kDrawFilledAndStroked, false);

    g->setFillColor (opaque (0xcfa831));
    g->drawEllipse ({ 2.0, 35.0, 30.0, 40.0 }, kDrawFilled);

    g->setFont (&gSystemFont, 12, -1);
    g->setFontColor (kOrangeCColor);
    g->drawString ("sample text", CPoint { 20.0, 20.0 }, false);

    g->setFont (&gSystemFont, 15, -1);
    g->setFontColor (kLightGreyCColor);
    g->drawString ("BIG", CPoint { 100.0, 10.0 }, false);

    g->setFont (&oriya, 13, -1);
    g->setFontColor (opaque (0xf08080));
    g->drawString ("Oriya", CPoint { 10.0, 150.0 }, false);

    g->loadBitmap (&first);
    g->drawBitmap (&first, { 55.0, 30.0, 25.0, 25.0 }, {}, 1.0f);

    g->setFillColor (kWhiteCColor);
    g->loadBitmap (&second);
    g->drawRect ({ 80.0, 50.0, 30.0, 30.0 }, kDrawFilled);
    // The cast drops a half pixel: a height of 25 gives h = 12, so the source covers rows 12 to
    // 23.
    const double w = first.size.x, h = (double) (int) (first.size.y / 2.0);
    g->drawBitmap (&second, { 80.0, 50.0, 30.0, 30.0 }, { 0.0, h, w, h }, 1.0f);

    g->setLineWidth (1);
    g->setFillColor (hover ? kMagentaCColor : kGreenCColor);
    g->setFrameColor (kRedCColor);
    g->drawRect (box, kDrawFilledAndStroked);

    // The line runs to the centre of the arc's rectangle (30 + 15, 120 + 15), so closing the path
    // makes a pie slice.
    g->beginGraphicsPath();
    g->addArc ({ 30.0, 120.0, 30.0, 30.0 }, 0.0, 300.0, false);
    g->addLine ({ 45.0, 135.0 });
    g->closeSubpath();
    g->drawGraphicsPath (kDrawFilledAndStroked);
}

bool KestroUITest::insideBox (CPoint p) const noexcept
{
    // The left and bottom edges count as inside, the right and top ones do not: the initial box
    // takes x from 5 to below 15 and y from above 5 up to 19.
    return box.x <= p.x && p.x < box.x + box.width && box.y < p.y && p.y <= box.y + box.height;
}

void KestroUITest::onMouseDown (CPoint p, int)
{
    if (insideBox (p))
    {
        dragging = true;
        lastDragPoint = p;
    }
}

void KestroUITest::onMouseDragged (CPoint p)
{
    releasePoint = p;

    // A press outside the box leaves dragging false, so such a drag only records releasePoint.
    if (dragging)
    {
        box.x += (double) ((float) p.x - (float) lastDragPoint.x);
        box.y += (double) ((float) p.y - (float) lastDragPoint.y);
        // Each event adds just the step since the last one; without this update earlier steps
        // would be added again. Drags at x = 8, 10, 13 move the box by 2, then 3.
        lastDragPoint = p;
        requestRefresh();
    }
}

void KestroUITest::onMouseUp (CPoint p)
{
    dragging = false;
    releasePoint = p;
}

void KestroUITest::onMouseMoved (CPoint p)
{
    if (insideBox (p))
    {
        hover = true;
        requestRefresh();
    }
    else if (hover)
    {
        // Outside the box, only the move that leaves it repaints.
        hover = false;
        requestRefresh();
    }
}

void TestUISliderUI::refreshAttributes()
{
    PlainBoxView::refreshAttributes();

    if (model == nullptr)
        return;

    const auto name = model->getAttribute ("parameter");

    if (boundParameter == nullptr || boundParameter->getName() != name)
    {
        // Cleared before the lookup, so an unknown name or an absent controller leaves nothing
        // bound. The pointer is borrowed from the controller's map.
        boundParameter = nullptr;

        if (model->getController() != nullptr)
        {
            const auto& declared = model->getController()->getDeclaredByName();
            const auto found = declared.find (name);

            if (found != declared.end())
                boundParameter = found->second.get();
        }
    }
}

void TestUISliderUI::drawRect (CRect r)
{
    auto* g = surface();

    if (g == nullptr)
        return;

    drawBox (*g, r);

    g->setFillColor (foreColour);
    const float shown = getFloatAttribute ("number");
    const float low = getFloatAttribute ("min"), high = getFloatAttribute ("max");

    // Comparing first keeps repaints with an unchanged number from setting the parameter again.
    if (boundParameter != nullptr && boundParameter->getValue() != shown)
        boundParameter->setValue (shown);

    // With min 2, max 10 and number 4, the bar takes a quarter of the width.
    CRect bar = r;
    // An empty range would make the width NaN; it shows no bar.
    bar.width = high != low ? bar.width * ((shown - low) / (high - low)) : 0.0;
    g->drawRect (bar, kDrawFilled);
}

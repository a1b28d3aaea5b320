#include "views/ImageMeterTriangle.h"

#include <cmath>

void ImageViewUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    const CRect r = g->getRect();

    if (drawBackground != 0)
    {
        g->setFillColor (backColour);
        g->drawRect (r, kDrawFilled);
    }

    if (bitmap != nullptr)
        g->drawBitmap (bitmap.get(), { 0.0, 0.0, r.width, r.height }, {}, 1.0f);

    if (drawFrame != 0)
    {
        g->setLineWidth (frameWidth);
        g->setFrameColor (frameColour);
        const double k = frameWidth / 2;
        g->drawRect ({ r.x + k, r.y + k, r.width - 2 * k, r.height - 2 * k }, kDrawStroked);
    }
}

void ImageViewUI::mouseDown (CPoint, int)
{
    if (model != nullptr)
        model->bang (0);
}

void TriangleObjectUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    angle = getFloatAttribute ("angle");
    const double W = size.x, H = size.y;

    if (angle == 0.0f)
    {
        vertices[0] = { 0.0, 0.0 };
        vertices[1] = { W / 2.0, H };
        vertices[2] = { W, 0.0 };
    }
    else if (angle == 1.0f)
    {
        vertices[0] = { 0.0, H };
        vertices[1] = { W, H / 2.0 };
        vertices[2] = { 0.0, 0.0 };
    }
    else if (angle == 2.0f)
    {
        vertices[0] = { 0.0, H };
        vertices[1] = { W / 2.0, 0.0 };
        vertices[2] = { W, H };
    }
    else if (angle == 3.0f)
    {
        vertices[0] = { W, H };
        vertices[1] = { 0.0, H / 2.0 };
        vertices[2] = { W, 0.0 };
    }
}

void TriangleObjectUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    g->setFillColor (getFloatAttribute ("number") == 0.0f ? backColour : foreColour);
    g->drawPolygon (vertices, 3, kDrawFilled);
}

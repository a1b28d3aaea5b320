/*
 * Draws two small views through the drawing interface. One paints its plain face and passes a
 * click to its model; the other works out three corners whenever attributes are refreshed, so that
 * painting only has to choose a colour and fill them.
 */
#include "views/ImageMeterTriangle.h"

#include <cmath>

void ImageViewUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    drawPlainFace (*g, g->getRect());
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

    // With y upwards, 0, 1, 2 and 3 point up, right, down and left; other values keep the previous
    // corners.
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

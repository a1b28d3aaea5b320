#include "views/ImageMeterTriangle.h"

#include <cmath>

ImageView::ImageView (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    typeName = "imageui";
    description = "gui image display";
    categories = "UI";
    addInlet ("input (eg. attribute changing)", CONTYPE_FLOAT);
    addOutlet ("output bang", CONTYPE_FLOAT);
}

void ImageView::bang (int)
{
    sendBang (0);
}

void ImageView::floatvalue (int, const float*)
{
    bang (0);
}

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

//==============================================================================
SimpleMeter::SimpleMeter (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    typeName = "meter";
    description = "level meter for indicating amplitude in peak or rms power";
    categories = "";
    addInlet ("signal inlet", CONTYPE_SIGNAL);
    addInlet ("meter type (0=peak, 1=rms", CONTYPE_FLOAT);
    addInlet ("cooldown (0-1)", CONTYPE_FLOAT);
    addInlet ("rms window size", CONTYPE_FLOAT);
    addOutlet ("signal out", CONTYPE_SIGNAL);
    addOutlet ("data out", CONTYPE_FLOAT);
}

void SimpleMeter::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;
    float* out = outlets[0]->buffer;

    // Unconnected, or fed from a message outlet, which carries no block.
    if (inlets[0]->source == nullptr || in == nullptr || out == nullptr)
        return;
    float l = level;
    const float c = cooldown;

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        const float a = std::fabs (x);
        l = a > l ? a : l * c;
        out[i] = x;
    }

    level = l;
    sendFloat (1, level);
}

void SimpleMeter::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
        meterType = *value;
    else if (inlet == 2)
        cooldown = *value;
}

//==============================================================================
TriangleObject::TriangleObject (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    typeName = "triangle";
    description = "draw a triangle";
    categories = "";
    addInlet ("inlet", CONTYPE_FLOAT);
    value = getFloatAttribute ("number");
}

void TriangleObject::floatvalue (int, const float* x)
{
    value = *x;
    number.post (value);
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

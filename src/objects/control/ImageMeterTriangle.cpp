/*
 * Implements three small display objects: an image that answers input with a bang, a level meter
 * and a triangle. The meter works per audio block in render, using the cooldown that floatvalue
 * stores, whereas the other two react only to messages.
 */
#include "objects/control/ImageMeterTriangle.h"

#include <cmath>

ImageView::ImageView (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("imageui");
    setDescription ("gui image display");
    setCategories ("UI");
    addInlet ("input (eg. attribute changing)", CONTYPE_FLOAT);
    addOutlet ("output bang", CONTYPE_FLOAT);
}

void ImageView::bang (int)
{
    sendBang (0);
}

// The number itself is ignored; its arrival alone triggers the bang.
void ImageView::floatvalue (int, const float*)
{
    bang (0);
}

//==============================================================================
SimpleMeter::SimpleMeter (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("meter");
    setDescription ("level meter for indicating amplitude in peak or rms power");
    setCategories ("");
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
        // Rises at once and falls by a factor: with level 0.8 and cooldown 0.5, the samples 0.2
        // and -0.9 give 0.4 and then 0.9.
        l = a > l ? a : l * c;
        out[i] = x;
    }

    // The loop works on a local copy, so the member changes once per block and the next block
    // continues from it.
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
    setTypeName ("triangle");
    setDescription ("draw a triangle");
    setCategories ("");
    addInlet ("inlet", CONTYPE_FLOAT);
    value = getFloatAttribute ("number");
}

void TriangleObject::floatvalue (int, const float* x)
{
    value = *x;
    number.post (value);
}

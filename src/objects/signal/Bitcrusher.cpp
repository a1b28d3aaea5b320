/*
 * Quantises a signal to even steps: floatvalue turns a bit count into a number of levels, and
 * render scales by it, drops the fraction and scales back.
 */
#include "objects/signal/Bitcrusher.h"

#include "engine/NumericHelpers.h"

#include <cmath>

Kestro_Bitcrusher::Kestro_Bitcrusher (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("bitcrusher");
    setDescription ("crush those bits");
    setCategories ("Effects");
    addInlet ("inlet", CONTYPE_SIGNAL);
    addInlet ("bit resolution (1-32)", CONTYPE_FLOAT);
    addOutlet ("", CONTYPE_SIGNAL);
}

void Kestro_Bitcrusher::floatvalue (int inlet, const float* value)
{
    if (inlet != 1 || value == nullptr)
        return;

    const int b = numeric::truncateClamped<int> (*value, 1.0f, 32.0f, 1);
    bits = (float) b;
    levels = std::ldexp (1.0, b);
}

void Kestro_Bitcrusher::render (int n)
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr || n <= 0)
        return;

    float* out = outlets[0]->buffer;
    const double l = levels;
    const float lf = (float) l;

    // With 2 bits there are 4 levels: 0.7 becomes 2.8, then 2, then 0.5, and -0.7 becomes -0.5.
    for (int i = 0; i < n; ++i)
        out[i] = (float) (std::trunc ((double) (in[i] * lf)) / l);
}

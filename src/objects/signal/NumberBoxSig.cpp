/*
 * Copies an input signal to the outlet, or holds the last number received as a constant signal,
 * and reports what it carries to an attached view. Messages and render meet in the atomic value,
 * and render asks for the repaint when that value has changed.
 */
#include "objects/signal/NumberBoxSig.h"

#include <cmath>
#include <cstdio>

Kestro_numberboxsig::Kestro_numberboxsig (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("numberboxsig");
    setDescription ("turn numbers into signal and display");
    setCategories ("Basic, Debug");
    addInlet ("inlet (signal, or float)", CONTYPE_SIGNAL);
    addOutlet ("out (signal)", CONTYPE_SIGNAL);
    initAttribute ("number", "0.0");
    initAttribute ("integer", "0");
    initAttribute ("size_width", "70");
    value.store (getFloatAttribute ("number"));
}

void Kestro_numberboxsig::setSampleRate (float rate)
{
    sampleRate = rate;
    // The rate is scaled by 0.00003, so 44100 Hz gives an interval of about 1.32 samples.
    displayInterval.store (rate / (1000.0f / 0.03f));
}

void Kestro_numberboxsig::floatvalue (int, const float* v)
{
    value.store (*v);
    // The acquire pairs with the release in setDisplay, so a view seen here is fully built.
    if (auto* display = viewLink.load (std::memory_order_acquire))
        display->showValue (*v);
}

void Kestro_numberboxsig::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;
    float* out = outlets[0]->buffer;

    if (in != nullptr)
    {
        value.store (in[0], std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            out[i] = in[i];
    }
    else
    {
        const float v = value.load (std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            out[i] = v;
    }

    renderedSamples += n;

    if ((float) renderedSamples >= displayInterval.load (std::memory_order_relaxed))
        if (auto* display = viewLink.load (std::memory_order_acquire))
        {
            const float v = value.load (std::memory_order_relaxed);
            display->showValue (v);

            // A steady signal shows a steady number: only a new one is worth a repaint.
            if (! (v == shownValue))
            {
                // shownValue starts as NaN, which equals nothing, so the first report asks for a
                // repaint even when the number is 0.
                shownValue = v;
                display->requestRefresh();
            }
        }
}

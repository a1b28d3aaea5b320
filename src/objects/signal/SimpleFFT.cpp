/*
 * Measures the strength of the block's first harmonics and passes the input through. Attributes
 * and inlet messages land in atomics that render loads once per block. Render sums cosine and sine
 * products per harmonic, turns them into magnitudes with a decaying peak hold, and asks the view
 * for a repaint when a stored magnitude changed.
 */
#include "objects/signal/SimpleFFT.h"

#include <algorithm>
#include <cmath>

simpleFFT::simpleFFT (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("simpleFFT");
    setDescription ("simple fft implementation");
    setCategories ("");
    addInlet ("inlet", CONTYPE_SIGNAL);
    addInlet ("blocksize (1-6)", CONTYPE_FLOAT);
    addInlet ("partials (0-1)", CONTYPE_FLOAT);
    addInlet ("minimum value", CONTYPE_FLOAT);
    addOutlet ("bypass signal", CONTYPE_SIGNAL);
    initAttribute ("decay", "0.1");
    initAttribute ("power", "1");

    // Written explicitly because a default-constructed std::atomic holds no defined value before
    // C++20.
    for (auto& m : magnitudes)
        m.store (0.0f, std::memory_order_relaxed);

    readSettings();
}

void simpleFFT::readSettings()
{
    decay.store (getFloatAttribute ("decay"));
    power.store (getFloatAttribute ("power"));
}

void simpleFFT::activate()
{
    SimpleObject::activate();
    readSettings();
}

void simpleFFT::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    readSettings();
}

void simpleFFT::floatvalue (int inlet, const float* value)
{
    const float v = *value;

    if (inlet == 2)
    {
        // The input is a fraction of 100 partials: 0.5 gives 50, 0.004 truncates to 0 and is
        // raised to 1, and 2 is capped at 100.
        int p = std::min ((int) (100.0f * v), maxPartials);
        if (p == 0)
            p = 1;
        partials.store (p);
        setAttribute ("partials", std::to_string (p));
    }
    else if (inlet == 3)
    {
        minimum.store (v);
    }
    // Inlet 1 ("blocksize") is accepted without effect: the analysis always
    // spans the audio block.
}

void simpleFFT::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;
    if (in == nullptr)
        return;

    float* out = outlets[0]->buffer;
    const float d = decay.load (std::memory_order_relaxed);
    const float pw = power.load (std::memory_order_relaxed);
    const float minimumValue = minimum.load (std::memory_order_relaxed);
    const int half = n / 2;
    const int p = std::min (partials.load (std::memory_order_relaxed), maxPartials);
    const bool analyse = p > 0 && half > 0;

    if (analyse)
    {
        std::fill_n (cosineSums.begin(), p, 0.0f);
        std::fill_n (sineSums.begin(), p, 0.0f);
        // For an even block length this is 2 pi / n, so harmonic j + 1 makes j + 1 full cycles per
        // block.
        const float w = 3.14159265358979f / (float) half;

        for (int t = 0; t < n; ++t)
        {
            const float x = in[t];
            const float k = (float) (t - half);

            for (int j = 0; j < p; ++j)
            {
                const float angle = (float) (j + 1) * w * k;
                cosineSums[(size_t) j] += std::cos (angle) * x;
                sineSums[(size_t) j] += std::sin (angle) * x;
            }
        }
    }

    if (out != in)
        for (int t = 0; t < n; ++t)
            out[t] = in[t];

    bool changed = false;

    if (analyse)
    {
        for (int j = 0; j < p; ++j)
        {
            // Dividing by half makes the result independent of block length: a sine of amplitude 1
            // with a whole number of cycles in the block, fewer than half, measures 1 before the
            // minimum is subtracted.
            float m = std::sqrt (cosineSums[(size_t) j] * cosineSums[(size_t) j] + sineSums[(size_t) j] * sineSums[(size_t) j])
                          / (float) half
                      - minimumValue;
            if (m < 0.0f)
                m = 0.0f;

            // With decay 0.1 a stored 0.8 falls to 0.72, so a new 0.5 is ignored while 0.9
            // replaces it. The comparison uses m before the power is applied.
            const float decayed = magnitude (j) * (1.0f - d);
            const float shown = m > decayed ? std::pow (m, pw) : decayed;
            if (magnitudes[(size_t) j].exchange (shown, std::memory_order_relaxed) != shown)
                changed = true;
        }
    }

    // Silence decays to zero and then asks for no more frames.
    if (getView() != nullptr && changed)
        getView()->requestRefresh();
}

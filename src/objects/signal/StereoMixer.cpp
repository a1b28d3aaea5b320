/*
 * Weights the second pair by the mix value and the first by one minus it, adds them per side and
 * scales both sides by the volume. floatvalue stores targets; render walks smoothed copies towards
 * them and keeps those for the next block. Once all three have settled, a shorter loop runs with
 * constant weights.
 */
#include "objects/signal/StereoMixer.h"

#include <cmath>

StereoMixerTilde::StereoMixerTilde (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("stereomixer~");
    setDescription ("utility for mixing stereo signals to reduce overhead");

    addInlet ("left inlet 1", CONTYPE_SIGNAL);
    addInlet ("right inlet 1", CONTYPE_SIGNAL);
    addInlet ("left inlet 2", CONTYPE_SIGNAL);
    addInlet ("right inlet 2", CONTYPE_SIGNAL);
    // Never read: it only makes the renderer pull whatever is wired to it.
    addInlet ("dummy input for upstream processing", CONTYPE_SIGNAL);
    addInlet ("mix value (0 to 1)", CONTYPE_FLOAT);
    addInlet ("volume (0 to 1)", CONTYPE_FLOAT);
    addOutlet ("left mixed output", CONTYPE_SIGNAL);
    addOutlet ("right mixed output", CONTYPE_SIGNAL);

    mixTarget = getFloatAttribute ("number");
    mixComplement = 1.0f - mixTarget;
}

void StereoMixerTilde::floatvalue (int inlet, const float* value)
{
    if (inlet == 5)
    {
        // Both are stored so that the targets add up to 1: a mix of 0.25 gives pair 1 the weight
        // 0.75.
        mixTarget = *value;
        mixComplement = 1.0f - *value;
    }
    else if (inlet == 6)
    {
        volumeTarget = *value;
    }
}

void StereoMixerTilde::render (int n) noexcept
{
    const auto input = [this] (int k) noexcept -> const float*
    {
        // An input without a buffer reads the shared empty one, so the loops need no null test.
        const float* b = inlets[(size_t) k]->buffer;
        return b != nullptr ? b : SimpleObject::kEmptyBuffer;
    };

    const float* l1 = input (0);
    const float* r1 = input (1);
    const float* l2 = input (2);
    const float* r2 = input (3);
    float* left = outlets[0]->buffer;
    float* right = outlets[1]->buffer;

    const double a = mixTarget;
    const double b = mixComplement;
    const double v = volumeTarget;
    float sa = smoothedMix;
    float sb = smoothedComplement;
    float sv = smoothedVolume;

    // Smoothers on their fixed points stay there: the block is then a plain weighted
    // sum, without the three per-sample recurrences (the same products as below).
    const auto holds = [] (float smoothed, double target, double keep, double take) noexcept
    {
        // Must round just as the loop below does. Rounding to float can stall a smoother short of
        // its target, so the test is for no further movement, not for arrival. The sign test tells
        // -0 from +0, which == does not.
        const float next = (float) ((double) smoothed * keep + target * take);
        return next == smoothed && std::signbit (next) == std::signbit (smoothed);
    };

    // These factors have to match those in the loop below.
    if (holds (sv, v, 0.997, 0.003) && holds (sa, a, 0.999, 0.001) && holds (sb, b, 0.999, 0.001))
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = (sb * l1[i] + sa * l2[i]) * sv;
            right[i] = (sb * r1[i] + sa * r2[i]) * sv;
        }

        return;
    }

    for (int i = 0; i < n; ++i)
    {
        sv = (float) ((double) sv * 0.997 + v * 0.003);
        sa = (float) ((double) sa * 0.999 + a * 0.001);
        sb = (float) ((double) sb * 0.999 + b * 0.001);
        left[i] = (sb * l1[i] + sa * l2[i]) * sv;
        right[i] = (sb * r1[i] + sa * r2[i]) * sv;
    }

    smoothedMix = sa;
    smoothedComplement = sb;
    smoothedVolume = sv;
}

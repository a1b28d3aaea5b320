#include "objects/signal/Limiters.h"

#include <cmath>

namespace
{
constexpr const char* kCategory = "Signal, Distortion, Limiter";

void setUpShaper (SimpleObject& o, const char* text)
{
    o.setDescription (text);
    o.setCategories (kCategory);
    o.setupInlet (CONTYPE_SIGNAL, 0, "");
    o.setupOutlet (CONTYPE_SIGNAL, 0, "");
}

/** Runs a memoryless curve over the block; an inlet without a block leaves the outlet as it was. */
template <typename Curve>
void shapeBlock (SimpleObject& o, int n, Curve curve) noexcept
{
    const float* in = o.getInlets()[0]->buffer;

    if (in == nullptr || n <= 0)
        return;

    float* out = o.getOutlets()[0]->buffer;

    for (int i = 0; i < n; ++i)
        out[i] = curve (in[i]);
}

float signOf (float v) noexcept
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}
} // namespace

//==============================================================================
SimpleShaperTilde::SimpleShaperTilde (const char* name, const char* text, int argc, const std::string* argv)
    : SimpleObject (name, 1, 1, argc, argv)
{
    setUpShaper (*this, text);
}

//==============================================================================
OSoftClip::OSoftClip (int argc, const std::string* argv)
    : SimpleShaperTilde ("softclip~", "simple soft clipper", argc, argv)
{
}

void OSoftClip::render (int n)
{
    shapeBlock (*this, n, [] (float x) noexcept
    {
        // Written as comparisons so that NaN passes through.
        const float c = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
        return ((std::fabs (c) - c * c) * 0.25f + 1.0f) * c;
    });
}

//==============================================================================
OSoftClipWS::OSoftClipWS (int argc, const std::string* argv)
    : SimpleShaperTilde ("softclip2~", "soft clipper from waveshaper poly 2 lin", argc, argv)
{
}

void OSoftClipWS::render (int n)
{
    shapeBlock (*this, n, [] (float x) noexcept
    {
        const float excess = x - (std::fabs (x + 1.0f) - std::fabs (x - 1.0f)) * 0.5f;
        return x - 2.0f * excess * std::fabs (excess);
    });
}

//==============================================================================
SigmoidLimiter::SigmoidLimiter (int argc, const std::string* argv)
    : SimpleShaperTilde ("sigmoid~", "sigmoid waveshape", argc, argv)
{
}

void SigmoidLimiter::render (int n)
{
    shapeBlock (*this, n, [] (float x) noexcept
    {
        if (x < -1.4171f)
            return -0.9428f;

        if (x > 1.4171f)
            return 0.9428f;

        return x - x * x * x / 6.0f;
    });
}

//==============================================================================
TanhLimiter::TanhLimiter (int argc, const std::string* argv)
    : SimpleShaperTilde ("tanh~", "tanh waveshape", argc, argv)
{
}

void TanhLimiter::render (int n)
{
    shapeBlock (*this, n, [] (float x) noexcept { return std::tanh (x); });
}

//==============================================================================
dspLimiter::dspLimiter (int argc, const std::string* argv)
    : SimpleShaperTilde ("dsplim~", "rational soft clipper", argc, argv)
{
}

void dspLimiter::render (int n)
{
    shapeBlock (*this, n, [] (float x) noexcept
    {
        const float x2 = x * x;
        return (x2 * 12.0f + 144.0f) * x / (x2 * (x2 + 60.0f) + 144.0f);
    });
}

//==============================================================================
pblepLimiter::pblepLimiter (int argc, const std::string* argv)
    : SimpleShaperTilde ("pbleplim~", "polyBLEP clipper", argc, argv)
{
}

void pblepLimiter::render (int n)
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr || n <= 0)
        return;

    float* out = outlets[0]->buffer;
    float p = previousInput;
    float h = held;
    float kp = previousClipped;

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        const bool clipped = std::fabs (x) >= 1.0f;
        const float a = clipped ? signOf (x) : x;
        const float k = clipped ? 1.0f : 0.0f;
        float y;

        if (k != kp)
        {
            // The level crossed is the one the clipped sample sits on: the current
            // sample when clipping starts, the previous one when it ends. Taking it
            // from the previous sample alone gets the level wrong when the signal
            // jumps from one side straight into the other clip, and overshoots.
            const float s = clipped ? a : signOf (p);
            const float t = (s - p) / (x - p);
            const float g = -s * std::fabs (x - p);
            const float before = 1.0f - t;
            y = h + g * before * before * before / 6.0f;
            h = a + g * t * t * t / 6.0f;
        }
        else
        {
            y = h;
            h = a;
        }

        // The corner residuals only pull toward zero on smooth input; a large jump
        // can still push them past the clip level, which a limiter must not pass.
        out[i] = y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
        p = x;
        kp = k;
    }

    previousInput = p;
    held = h;
    previousClipped = kp;
}

//==============================================================================
namespace
{
// Sixth-order Chebyshev I low-pass, cut-off at a quarter of the rate it runs at, unity at DC.
constexpr float kB[7] = { 0.0143444901f, 0.0860669687f, 0.215167403f, 0.286889911f,
                          0.215167403f,  0.0860669687f, 0.0143444901f };
constexpr float kA[6] = { 1.07605195f, -1.66284704f, 1.19106305f, -0.740308702f, 0.275215805f, -0.0572225116f };
} // namespace

float BLOSoftClip::Lowpass::step (float v) noexcept
{
    float acc = kB[0] * v;

    for (int k = 0; k < 6; ++k)
        acc += kB[k + 1] * x[k];

    for (int k = 0; k < 6; ++k)
        acc += kA[k] * y[k];

    for (int k = 5; k > 0; --k)
    {
        x[k] = x[k - 1];
        y[k] = y[k - 1];
    }

    x[0] = v;
    y[0] = acc;
    return acc;
}

BLOSoftClip::BLOSoftClip (int argc, const std::string* argv)
    : SimpleShaperTilde ("blsoftclip~", "bandlimited oversampled soft clipper", argc, argv)
{
}

void BLOSoftClip::render (int n)
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr || n <= 0)
        return;

    float* out = outlets[0]->buffer;
    Lowpass u = up;
    Lowpass d = down;

    const auto shape = [] (float v) noexcept { return (float) std::tanh (1.1 * (double) v); };

    for (int i = 0; i < n; ++i)
    {
        // Zero stuffing: the inserted sample is left uncompensated, halving the level.
        const float u1 = u.step (in[i]);
        const float u2 = u.step (0.0f);
        d.step (shape (u1));
        out[i] = d.step (shape (u2));
    }

    up = u;
    down = d;
}

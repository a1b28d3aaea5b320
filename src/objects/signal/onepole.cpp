/*
 * Implements small recursive filters: low-pass, high-pass and band-pass, with one to four poles.
 * In each, floatvalue turns a number into gains, and render copies gains and state into locals,
 * runs the block and stores the state for the next one. Signal blocks are read from inlet 0;
 * coefficients arrive as numbers. The OnePoleSection filters fall back to a stored number when no
 * block feeds them, while the band-pass and the four-pole filter leave their outlet and state
 * untouched.
 */
#include "objects/signal/onepole.h"

#include "engine/NumericHelpers.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** The ports of the filters whose coefficient has an inlet of its own: input
    and coefficient (both signal-typed), one signal output. */
void setupInputAndCoefficient (SimpleObject& o, const char* description)
{
    // The three classes that call this give their base constructor 2 inlets and 1 outlet, matching
    // the indices used here.
    o.setDescription (description);
    o.setCategories ("Filter");
    o.setupInlet (CONTYPE_SIGNAL, 0, "input");
    o.setupInlet (CONTYPE_SIGNAL, 1, "coefficient");
    o.setupOutlet (CONTYPE_SIGNAL, 0, "");
}

/** Inlet i's block, or nullptr when nothing that renders feeds it. */
inline const float* blockOf (const SimpleObject& o, int i) noexcept
{
    return o.getInlets()[(size_t) i]->buffer;
}
} // namespace

//==============================================================================
void OnePoleSection::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    // A number at the input acts as a constant signal whenever no block is connected. The
    // coefficient goes to the derived class, which maps it to gains in its own way.
    if (inlet == 0)
        storedInput = *value;
    else if (inlet == 1)
        setCoefficient (*value);
}

//==============================================================================
OnePole::OnePole (int argc, const std::string* argv) : OnePoleSection (argc, argv)
{
    setTypeName ("onepole~");
    setDescription ("one-pole low pass filter");
    setCategories ("Filter");
    addInlet ("input", CONTYPE_SIGNAL);
    addInlet ("coefficient (0-1)", CONTYPE_SIGNAL);
    addOutlet ("output", CONTYPE_SIGNAL);

    // Text that is missing or not a number parses as 0, which makes a0 1 and b1 0: the input
    // passes unchanged.
    setCoefficient ((float) std::atof (getAttribute ("arg1").c_str()));
}

void OnePole::setCoefficient (float value) noexcept
{
    coefficient = numeric::clampToRange (value, 0.0f, 1.0f);
    // The gains sum to 1, so a steady input comes out at its own level. At 0.9 each sample moves
    // the output a tenth of the way; at 1 the input no longer enters and the output holds.
    a0 = 1.0f - coefficient;
    b1 = coefficient;
}

void OnePole::render (int n) noexcept
{
    const float* in = blockOf (*this, 0);
    float* out = outlets[0]->buffer;
    const float x0 = storedInput, g = a0, fb = b1;
    float y = y1;

    for (int i = 0; i < n; ++i)
    {
        y = g * (in != nullptr ? in[i] : x0) + fb * y;
        out[i] = y;
    }

    y1 = y;
}

//==============================================================================
OnePoleHP::OnePoleHP (int argc, const std::string* argv) : OnePoleSection ("onepolehp~", 2, 1, argc, argv)
{
    setupInputAndCoefficient (*this, "one-pole high pass filter");
}

void OnePoleHP::setCoefficient (float value) noexcept
{
    coefficient = numeric::clampToRange (value, -1.0f, 1.0f);
    // Gives unity gain at half the sample rate for coefficients above -1: 0.9 yields 0.95, and an
    // input alternating between 1 and -1 settles at that same size.
    a0 = (1.0f + coefficient) * 0.5f;
    b1 = coefficient;
}

void OnePoleHP::render (int n) noexcept
{
    const float* in = blockOf (*this, 0);
    float* out = outlets[0]->buffer;
    const float x0 = storedInput, g = a0, fb = b1;
    float y = y1, xp = x1;

    for (int i = 0; i < n; ++i)
    {
        const float x = in != nullptr ? in[i] : x0;
        // The difference cancels any constant input. xp must still hold the previous sample here,
        // so it is replaced afterwards.
        y = g * (x - xp) + fb * y;
        xp = x;
        out[i] = y;
    }

    y1 = y;
    x1 = xp;
}

//==============================================================================
Bandpass::Bandpass (int argc, const std::string* argv) : SimpleObject ("bandpass~", 3, 1, argc, argv)
{
    setDescription ("bandpass filter");
    setCategories ("Filter");
    setupInlet (CONTYPE_SIGNAL, 0, "input");
    setupInlet (CONTYPE_SIGNAL, 1, "coefficient");
    setupInlet (CONTYPE_FLOAT, 2, "bandwidth");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

float Bandpass::gain (int k) const noexcept
{
    // Index order is a0, a1, a2, b1, b2; anything outside 0 to 4 reads as 0.
    const float gains[] = { a0, a1, a2, b1, b2 };
    return k >= 0 && k < 5 ? gains[k] : 0.0f;
}

void Bandpass::floatvalue (int inlet, const float* value)
{
    if (value != nullptr)
    {
        if (inlet == 1)
            centre = numeric::clampToRange (*value, 0.0f, 0.5f);
        else if (inlet == 2)
            // A bandwidth of 0 puts both poles on the unit circle: a loop that
            // rings for ever. The smallest one keeps a very narrow band instead.
            bandwidth = numeric::clampToRange (*value, 0.0001f, 0.5f);
    }

    // Also runs for a null value or another inlet. The gains depend on centre and bandwidth alone,
    // so that just reproduces them.
    computeGains();
}

void Bandpass::computeGains() noexcept
{
    // The pole radius: bandwidth 0.01 gives 0.97. Across the clamped range it runs from 0.9997
    // down to -0.5, so its magnitude stays below 1.
    const float r = 1.0f - 3.0f * bandwidth;
    const float cw = (float) std::cos (numeric::twoPi * (double) centre);
    const float denominator = 2.0f - 2.0f * cw;

    // At a centre of 0 (or the initial 1, before any centre arrived) the
    // normalisation divides by zero; the band-pass then passes nothing.
    if (! (denominator > 0.0f))
    {
        a0 = a1 = a2 = b1 = b2 = 0.0f;
        return;
    }

    // k sets the gain at the centre to 1. With centre 0.25 and r 0.97, cw is about 0, k about
    // 0.970, a0 about 0.030 and a2 about -0.030; both numerator and denominator come to about
    // 0.059 at that frequency.
    const float k = (1.0f - 2.0f * r * cw + r * r) / denominator;
    a0 = 1.0f - k;
    a1 = 2.0f * (k - r) * cw;
    a2 = r * r - k;
    b1 = 2.0f * r * cw;
    b2 = -(r * r);
}

void Bandpass::render (int n) noexcept
{
    const float* in = blockOf (*this, 0);

    if (in == nullptr)
        return;

    float* out = outlets[0]->buffer;
    const float g0 = a0, g1 = a1, g2 = a2, f1 = b1, f2 = b2;
    TwoPoleHistory h = history;

    for (int i = 0; i < n; ++i)
        out[i] = h.step (in[i], g0, g1, g2, f1, f2);

    history = h;
}

//==============================================================================
OnePole4S::OnePole4S (int argc, const std::string* argv) : SimpleObject ("onepole4s~", 2, 1, argc, argv)
{
    setupInputAndCoefficient (*this, "4x cascaded single pole lowpass filter");
}

void OnePole4S::floatvalue (int inlet, const float* value)
{
    if (inlet != 1 || value == nullptr)
        return;

    // |c| >= 1 puts the quadruple pole on or outside the unit circle and the
    // output grows without bound; 0.999 is as close as double precision stays stable.
    const double c = numeric::clampToRange (*value, -0.999f, 0.999f);
    // Four equal poles multiplied out: the b gains are the terms of (1 - c/z) to the fourth with
    // their signs turned for adding. For c = 0.5 they are 2, -1.5, 0.5 and -0.0625 with a0 0.0625,
    // which gives a steady input unity gain.
    a0 = std::pow (1.0 - c, 4.0);
    b1 = 4.0 * c;
    b2 = -6.0 * c * c;
    b3 = 4.0 * c * c * c;
    b4 = -std::pow (c, 4.0);
}

void OnePole4S::render (int n) noexcept
{
    const float* in = blockOf (*this, 0);

    if (in == nullptr)
        return;

    float* out = outlets[0]->buffer;
    // Kept in double because near c = 0.999 the b gains sum to 1 less about 1e-12, a gap that
    // float cannot represent.
    const double g = a0, f1 = b1, f2 = b2, f3 = b3, f4 = b4;
    double ya = y1, yb = y2, yc = y3, yd = y4;

    for (int i = 0; i < n; ++i)
    {
        const double y = g * (double) in[i] + f1 * ya + f2 * yb + f3 * yc + f4 * yd;
        // Shifted from the oldest up, so each value is moved before it is overwritten.
        yd = yc;
        yc = yb;
        yb = ya;
        ya = y;
        out[i] = (float) y;
    }

    y1 = ya;
    y2 = yb;
    y3 = yc;
    y4 = yd;
}

//==============================================================================
OnePoleHPOS::OnePoleHPOS (int argc, const std::string* argv) : OnePoleSection ("onepolehpos~", 2, 1, argc, argv)
{
    setupInputAndCoefficient (*this, "one-pole interpolated high-pass filter");
}

void OnePoleHPOS::setCoefficient (float value) noexcept
{
    coefficient = numeric::clampToRange (value, 0.0f, 1.0f);
    // The coefficient runs opposite to OnePole's: 0.1 here smooths as 0.9 does there.
    a0 = coefficient;
    b1 = 1.0f - coefficient;
}

void OnePoleHPOS::render (int n) noexcept
{
    const float* in = blockOf (*this, 0);
    float* out = outlets[0]->buffer;
    const float x0 = storedInput, g = a0, fb = b1;
    float low = lp, xp = x1;

    for (int i = 0; i < n; ++i)
    {
        const float x = in != nullptr ? in[i] : x0;
        // Low-passes the mean of the current and previous input; the output is what remains after
        // subtracting it. A steady input is therefore removed once low catches up, while one
        // alternating at half the sample rate averages to 0 and passes in full. With coefficient 1
        // the output is half the difference of the two samples.
        low = (float) ((double) fb * low + (double) g * (((double) x + xp) * 0.5));
        xp = x;
        out[i] = x - low;
    }

    lp = low;
    x1 = xp;
}

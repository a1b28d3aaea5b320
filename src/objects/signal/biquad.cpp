/*
 * Runs three signal filters on one pattern: render copies the history into locals, runs the
 * recursion over the block and stores the history back. They differ in when the coefficients are
 * made. Biquad recomputes five gains on each floatvalue call, Cheb takes one shared set designed
 * on first request, and OBFilter derives its own per sample because its cutoff glides. Without an
 * input buffer, render returns with the history unchanged.
 */
#include "objects/signal/biquad.h"

#include "engine/NumericHelpers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>

namespace
{
// The designs put a pole pair on the unit circle at a cutoff of exactly half
// the sample rate (tan(pi/2)) and at Q <= 0; gains are computed inside these.
constexpr double lowestCutoff = 0.001, highestCutoff = 0.499, lowestQ = 0.001;
} // namespace

//==============================================================================
Biquad::Biquad (int argc, const std::string* argv) : SimpleObject ("biquad~", 5, 1, argc, argv)
{
    setDescription ("biquadratic filter");
    setCategories ("Signal, Filter");
    setupInlet (CONTYPE_SIGNAL, 0, "input");
    setupInlet (CONTYPE_FLOAT, 1, "type (lp, hp, bp, n, pk, ls, hs)");
    setupInlet (CONTYPE_FLOAT, 2, "resonance");
    setupInlet (CONTYPE_FLOAT, 3, "cutoff");
    setupInlet (CONTYPE_FLOAT, 4, "peak gain");
    setupOutlet (CONTYPE_SIGNAL, 0, "");

    initAttribute ("arg1", "0");
    initAttribute ("arg2", "0.7");
    initAttribute ("arg3", "0.5");
    initAttribute ("arg4", "0");

    // Stored as written: the filter passes its input until the first number
    // arrives, and computeGains keeps Q and the cutoff inside the stable range.
    const double typeNumber = std::atof (getAttribute ("arg1").c_str());
    // The range test comes before the cast, as converting an out-of-range double to int is
    // undefined. The cast drops the fraction, so -0.5 is low-pass (0), and 7.5 becomes 7, which
    // computeGains rejects like -1.
    type = typeNumber > -2.0 && typeNumber < 8.0 ? (int) typeNumber : -1;
    q = std::atof (getAttribute ("arg2").c_str());
    cutoff = std::atof (getAttribute ("arg3").c_str());
    peakGain = std::atof (getAttribute ("arg4").c_str());
}

double Biquad::gain (int k) const noexcept
{
    const double gains[] = { a0, a1, a2, b1, b2 };
    return k >= 0 && k < 5 ? gains[k] : 0.0;
}

void Biquad::floatvalue (int inlet, const float* value)
{
    // A call ends in computeGains even with a null value or another inlet, so the constructor's
    // numbers take effect with the first one.
    if (value != nullptr)
    {
        const float v = *value;

        switch (inlet)
        {
            case 1: type = v > -2.0f && v < 8.0f ? (int) v : -1; break;
            case 2: q = v < lowestQ ? lowestQ : (double) v; break;
            // A fraction of the sample rate: 1000 Hz at 44100 Hz is about 0.0227. A stored 0.5 is
            // computed as 0.499.
            case 3: cutoff = std::min (0.5, std::max (lowestCutoff, (double) v)); break;
            case 4: peakGain = v; break;
            default: break;
        }
    }

    computeGains();
}

void Biquad::computeGains() noexcept
{
    if (type < lowPass || type > highShelf)
        return;

    const double fc = numeric::clampToRange (cutoff, lowestCutoff, highestCutoff);
    const double qq = numeric::clampToRange (q, lowestQ, 1.0e30);
    // The size of the gain as a factor: 20 dB and -20 dB both give 10. The sign chooses a branch
    // below, where a cut swaps the numerator and denominator of the boost and so is its exact
    // inverse.
    const double v = std::pow (10.0, std::fabs (peakGain) / 20.0);

    // An overflowing gain leaves here, before any coefficient has changed.
    if (! std::isfinite (v))
        return;

    // Warps the cutoff for the bilinear transform, so that the digital corner falls on it: 0.25
    // gives k = 1.
    const double k = std::tan (numeric::pi * fc);
    const double kk = k * k;
    const double r2 = 1.4142135623730951;
    const double rv = std::sqrt (2.0 * v);
    double norm = 0.0;

    switch (type)
    {
        case lowPass:
        case highPass:
        case bandPass:
        case notch:
            // These four share their poles and differ in the numerator. Low-pass at k = 1 and Q =
            // 0.7071: norm = 0.2929, b1 = 0, b2 = 0.1716, and (a0 + a1 + a2) / (1 + b1 + b2) = 1
            // at 0 Hz.
            norm = 1.0 / (1.0 + k / qq + kk);
            b1 = 2.0 * (kk - 1.0) * norm;
            b2 = (1.0 - k / qq + kk) * norm;

            if (type == lowPass)
            {
                a0 = kk * norm;
                a1 = 2.0 * a0;
                a2 = a0;
            }
            else if (type == highPass)
            {
                a0 = norm;
                a1 = -2.0 * norm;
                a2 = norm;
            }
            else if (type == bandPass)
            {
                a0 = k / qq * norm;
                a1 = 0.0;
                a2 = -a0;
            }
            else
            {
                a0 = (1.0 + kk) * norm;
                a1 = 2.0 * (kk - 1.0) * norm;
                a2 = a0;
            }
            break;

        case peak:
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + k / qq + kk);
                a0 = (1.0 + v * k / qq + kk) * norm;
                a2 = (1.0 - v * k / qq + kk) * norm;
                b2 = (1.0 - k / qq + kk) * norm;
            }
            else
            {
                norm = 1.0 / (1.0 + v * k / qq + kk);
                a0 = (1.0 + k / qq + kk) * norm;
                a2 = (1.0 - k / qq + kk) * norm;
                b2 = (1.0 - v * k / qq + kk) * norm;
            }
            a1 = b1 = 2.0 * (kk - 1.0) * norm;
            break;

        case lowShelf:
            // A boost has gain v at 0 Hz and 1 at half the sample rate. The shelves do not use Q.
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + r2 * k + kk);
                a0 = (1.0 + rv * k + v * kk) * norm;
                a1 = 2.0 * (v * kk - 1.0) * norm;
                a2 = (1.0 - rv * k + v * kk) * norm;
                b1 = 2.0 * (kk - 1.0) * norm;
                b2 = (1.0 - r2 * k + kk) * norm;
            }
            else
            {
                norm = 1.0 / (1.0 + rv * k + v * kk);
                a0 = (1.0 + r2 * k + kk) * norm;
                a1 = 2.0 * (kk - 1.0) * norm;
                a2 = (1.0 - r2 * k + kk) * norm;
                b1 = 2.0 * (v * kk - 1.0) * norm;
                b2 = (1.0 - rv * k + v * kk) * norm;
            }
            break;

        case highShelf:
        default:
            // Mirror of the low shelf: 1 at 0 Hz and v, or 1 / v for a cut, at half the sample
            // rate.
            if (peakGain >= 0.0)
            {
                norm = 1.0 / (1.0 + r2 * k + kk);
                a0 = (v + rv * k + kk) * norm;
                a1 = 2.0 * (kk - v) * norm;
                a2 = (v - rv * k + kk) * norm;
                b1 = 2.0 * (kk - 1.0) * norm;
                b2 = (1.0 - r2 * k + kk) * norm;
            }
            else
            {
                norm = 1.0 / (v + rv * k + kk);
                a0 = (1.0 + r2 * k + kk) * norm;
                a1 = 2.0 * (kk - 1.0) * norm;
                a2 = (1.0 - r2 * k + kk) * norm;
                b1 = 2.0 * (kk - v) * norm;
                b2 = (v - rv * k + kk) * norm;
            }
            break;
    }
}

void Biquad::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr)
        return;

    float* out = outlets[0]->buffer;
    const double g0 = a0, g1 = a1, g2 = a2, f1 = b1, f2 = b2;
    double s1 = z1, s2 = z2;

    for (int i = 0; i < n; ++i)
    {
        const double x = in[i];
        // s1 and s2 hold sums prepared for the coming outputs, so y must be known first and s1
        // must take the old s2. The feedback gains are subtracted here, unlike in Cheb.
        const double y = g0 * x + s1;
        s1 = g1 * x + s2 - f1 * y;
        s2 = g2 * x - f2 * y;
        out[i] = (float) y;
    }

    z1 = s1;
    z2 = s2;
}

//==============================================================================
namespace
{
/** Multiplies the polynomial p (in z^-1, `length` terms) by (1 + c1 z^-1 + c2 z^-2). */
void multiplyBySection (double* p, int length, double c1, double c2) noexcept
{
    // Runs from the top down because each term needs the old values of the two below it. p must
    // have room for length + 2 terms: {1} times (2, 1) becomes {1, 2, 1}.
    for (int i = length + 1; i >= 0; --i)
    {
        double sum = i < length ? p[i] : 0.0;
        sum += i >= 1 && i - 1 < length ? c1 * p[i - 1] : 0.0;
        sum += i >= 2 && i - 2 < length ? c2 * p[i - 2] : 0.0;
        p[i] = sum;
    }
}

/** Chebyshev type I low-pass of order 6, 0.5 dB ripple, corner 0.1 of the
    sample rate: three analogue pole pairs through the bilinear transform,
    each section scaled to unity gain at 0 Hz, multiplied out. */
Cheb::Gains designChebyshev()
{
    constexpr int order = 6;
    const double rippleDb = 0.5, corner = 0.1;
    const double epsilon = std::sqrt (std::pow (10.0, rippleDb / 10.0) - 1.0);
    const double mu = std::asinh (1.0 / epsilon) / order;
    const double k = std::tan (numeric::pi * corner); // s = (1 - z^-1) / (k (1 + z^-1))

    double num[order + 1] = { 1.0 };
    double den[order + 1] = { 1.0 };

    for (int i = 0; i < order / 2; ++i)
    {
        // The angles are 15, 45 and 75 degrees, giving one pole of each conjugate pair; the
        // negative real part keeps the filter stable.
        const double theta = numeric::pi * (2.0 * i + 1.0) / (2.0 * order);
        const std::complex<double> pole (-std::sinh (mu) * std::sin (theta), std::cosh (mu) * std::cos (theta));
        const double damping = -2.0 * pole.real(); // s^2 + damping s + w2
        // std::norm is the squared magnitude, which is what w2 needs.
        const double w2 = std::norm (pole);

        const double d0 = 1.0 + damping * k + w2 * k * k;
        const double d1 = (2.0 * w2 * k * k - 2.0) / d0;
        const double d2 = (1.0 - damping * k + w2 * k * k) / d0;
        // Makes each section 1 at 0 Hz. For an even order that is a low point of the ripple, so
        // the pass band rises up to 0.5 dB above 1.
        const double gain = w2 * k * k / d0; // numerator gain · (1 + z^-1)^2

        multiplyBySection (den, 2 * i + 1, d1, d2);
        multiplyBySection (num, 2 * i + 1, 2.0, 1.0);

        for (int j = 0; j <= 2 * i + 2; ++j)
            num[j] *= gain;
    }

    Cheb::Gains g {};

    for (int j = 0; j <= order; ++j)
    {
        g.a[j] = (float) num[j];
        // Negated so that render can add the feedback; the leading 1 of den stands for the output
        // itself and is not stored.
        g.b[j] = j == 0 ? 0.0f : (float) -den[j];
    }

    return g;
}
} // namespace

const Cheb::Gains& Cheb::gains()
{
    static const Gains shared = designChebyshev();
    return shared;
}

Cheb::Cheb (int argc, const std::string* argv) : SimpleObject ("cheb~", 1, 1, argc, argv)
{
    setDescription ("chebyshev filter");
    setCategories ("Filter");
    setupInlet (CONTYPE_SIGNAL, 0, "input");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
    gains(); // built here, never first in render
}

void Cheb::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr)
        return;

    float* out = outlets[0]->buffer;
    const Gains& g = gains();
    float xs[7], ys[7];

    for (int k = 1; k < 7; ++k)
    {
        xs[k] = x[k];
        ys[k] = y[k];
    }

    for (int i = 0; i < n; ++i)
    {
        const float in0 = in[i];
        float acc = g.a[0] * in0;

        for (int k = 1; k < 7; ++k)
            acc += g.a[k] * xs[k] + g.b[k] * ys[k];

        // Shifts the oldest first, so that each value moves on before its place is overwritten.
        for (int k = 6; k > 1; --k)
        {
            xs[k] = xs[k - 1];
            ys[k] = ys[k - 1];
        }

        xs[1] = in0;
        ys[1] = acc;
        out[i] = acc;
    }

    for (int k = 1; k < 7; ++k)
    {
        x[k] = xs[k];
        y[k] = ys[k];
    }
}

//==============================================================================
OBFilter::OBFilter (int argc, const std::string* argv) : SimpleObject ("obsvf~", 4, 1, argc, argv)
{
    setDescription ("12db/oct State Variable");
    setCategories ("Filter, Signal, Distortion, Limiter");
    setupInlet (CONTYPE_SIGNAL, 0, "input");
    setupInlet (CONTYPE_FLOAT, 1, "cutoff");
    setupInlet (CONTYPE_FLOAT, 2, "resonance");
    setupInlet (CONTYPE_FLOAT, 3, "state");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

void OBFilter::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    if (inlet == 1)
    {
        // Squared for finer control at the low end: 0.5 becomes 0.25, which render turns into 40 +
        // 21960 * 0.25 = 5530 Hz.
        const float c = numeric::clampToRange (v, 0.0f, 1.0f);
        cutoffTarget = c * c;
    }
    else if (inlet == 2)
    {
        resonance = numeric::clampToRange ((float) std::pow ((double) v, 3.0), 0.0f, 1.0f);
    }
    else if (inlet == 3)
    {
        // No upper limit, as a value above 1 selects the band-pass. 0.25 mixes a quarter high-pass
        // with three quarters low-pass.
        state = v > 0.0f ? v : 0.0f;
        stateComplement = 1.0f - state;
    }
}

void OBFilter::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;

    if (in == nullptr)
        return;

    float* out = outlets[0]->buffer;
    const bool bandOut = state > 1.0f;
    // Each sample takes two filter passes, so the filter runs at twice the sample rate.
    const float twoRate = 2.0f * sampleRate;
    double cs = smoothedCutoff, prev = xp, i1 = s1, i2 = s2;

    for (int i = 0; i < n; ++i)
    {
        const double x = in[i];
        // The smoothed value starts at 0, so a new filter sweeps up from 40 Hz.
        const float smooth = (float) ((double) cutoffTarget * 0.01 + cs * 0.99);
        cs = smooth;

        const float f = lowestFrequency + frequencySpan * smooth;
        const double g = std::tan (numeric::pi * (double) f / (double) twoRate);
        // r is 1 / Q. Full resonance gives Q = 0.45 + 21.55 = 22 at the top cutoff, but only about
        // 0.45 + 21.55 * 0.2 = 4.76 as the smoothed value nears 0.
        const double r = 1.0 / (lowestQ + qSpan * ((std::cbrt (smooth) * 0.8f + 0.2f) * resonance));
        // Solves the feedback loop in closed form, since the high-pass output depends on band-pass
        // and low-pass outputs of the same instant.
        const double u = 1.0 / (1.0 + g * (r + g));

        // First pass on the mean of the previous and current input: 2x oversampling.
        const double hp1 = ((prev + x) * 0.5 - (r + g) * i1 - i2) * u;
        const double bp1 = g * hp1 + i1;
        i1 += 2.0 * g * hp1;
        i2 += 2.0 * g * bp1;

        // Only this pass reaches the output; the first just advances the integrators. bp and lp
        // must be taken before i1 and i2 move on.
        const double hp = (x - (r + g) * i1 - i2) * u;
        const double bp = g * hp + i1;
        i1 += 2.0 * g * hp;
        const double lp = g * bp + i2;
        i2 += 2.0 * g * bp;

        out[i] = (float) (bandOut ? bp : (double) state * hp + (double) stateComplement * lp);
        prev = x;
    }

    smoothedCutoff = (float) cs;
    xp = prev;
    s1 = i1;
    s2 = i2;
}

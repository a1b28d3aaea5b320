/*
 * Fills output blocks sample by sample from a phase counted in cycles. Numbers set the frequency,
 * and render works on local copies of the state and stores them at the end, so the next block
 * carries on where this one stopped. The sawtooth and the pulse subtract a polynomial correction
 * around the wrap of a phase to soften the jump, while the middle oscillator puts out its bare
 * phase. In the sawtooth and the pulse a connected signal replaces the stored number, and its last
 * sample stays behind as that number.
 */
#include "objects/signal/BandlimitedOscillators.h"

#include "engine/NumericHelpers.h"

#include <cmath>
#include <cstdlib>

namespace
{
inline float limitHz (float v) noexcept
{
    if (v > 20000.0f)
        v = 20000.0f;

    if (v < 0.0f)
        v = 0.0f;

    return v;
}

inline float limitToUnit (float v) noexcept
{
    return v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); // not a number reads as 0
}

/** The two-sample polyBLEP residual at phase t (cycles) for a step of d per sample:
    -1..0 just after the wrap, 0..1 just before it, 0 elsewhere. */
inline double polyBlep (double t, double d) noexcept
{
    // A zero or negative d fails both tests for t in 0..1, so neither division sees a zero. At 441
    // Hz and 44100 samples per second d is 0.01, and t = 0.005 gives x = 0.5 and 1 - 0.25 - 1 =
    // -0.25.
    if (d > t)
    {
        const double x = t / d;
        return 2.0 * x - x * x - 1.0;
    }

    // With d = 0.01, t = 0.995 gives x = -0.5 and a residual of 0.25, which pulls the ramp's 0.99
    // down to 0.74.
    if (t > 1.0 - d)
    {
        const double x = (t - 1.0) / d;
        return x * x + 2.0 * x + 1.0;
    }

    return 0.0;
}

float firstArgument (SimpleObject& o)
{
    // Text without a leading number makes atof return 0, so the oscillator then starts at 0 Hz.
    return (float) std::atof (o.getAttribute ("arg1").c_str());
}
} // namespace

//==============================================================================
polyBLEPSaw::polyBLEPSaw (int argc, const std::string* argv)
    : SimpleObject ("pblep~", 3, 1, argc, argv)
{
    setDescription ("polyBLEP pseudo-bandlimited sawtooth oscillator");
    setCategories ("Oscillator");
    setupInlet (CONTYPE_SIGNAL, 0, "frequency (hz)");
    setupInlet (CONTYPE_SIGNAL, 1, "phase");
    setupInlet (CONTYPE_FLOAT, 2, "reset");
    setupOutlet (CONTYPE_SIGNAL, 0, "");

    reset();
    frequency = limitHz (firstArgument (*this));
    increment = (1.0 / (double) sampleRate) * frequency;
}

void polyBLEPSaw::reset()
{
    phase = 0.0;
}

void polyBLEPSaw::bang (int inlet)
{
    if (inlet == 2)
        phase = 0.0;
}

void polyBLEPSaw::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    // Render may have left a signal sample in frequency that never went through limitHz, so it is
    // limited before the new step is derived.
    frequency = limitHz ((float) frequency);
    increment = (1.0 / (double) sampleRate) * frequency;
}

void polyBLEPSaw::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 0)
    {
        frequency = limitHz (*value);
        increment = (1.0 / (double) sampleRate) * frequency;
    }
    else if (inlet == 1)
    {
        offset = limitToUnit (*value);
    }
    else if (inlet == 2)
    {
        // The value does not matter here: a number restarts the phase just as a bang does.
        bang (2);
    }
}

void polyBLEPSaw::render (int n)
{
    const float* frequencyIn = inlets[0]->buffer;
    const float* offsetIn = inlets[1]->buffer;
    float* out = outlets[0]->buffer;
    const double invRate = 1.0 / (double) sampleRate;
    double a = phase, d = increment, f = frequency, c = offset;

    for (int i = 0; i < n; ++i)
    {
        if (frequencyIn != nullptr)
            f = frequencyIn[i];

        if (offsetIn != nullptr)
            c = offsetIn[i];

        d = invRate * f;

        auto t = (float) (a - c);

        // Adding 1 to a tiny negative difference can round to exactly 1 in single precision; the
        // range test below catches that too.
        if (t < 0.0f)
            t += 1.0f;

        if (! (t >= 0.0f && t < 1.0f)) // offsets from a signal may lie outside 0..1
            t = numeric::wrapCycle (t);

        const auto td = (double) t;
        // The phase runs downward, so the ramp falls from 1 to -1. The residual makes both sides
        // of the jump meet at 0: t = 0 gives -1 + 1, and t just below 1 gives about 1 - 1.
        out[i] = (float) (2.0 * td - 1.0 - polyBlep (td, d));

        a -= d;

        if (! (a >= 0.0 && a < 1.0))
            a = numeric::wrapCycle (a);
    }

    phase = a;
    increment = d;
    frequency = f;
    offset = c;
}

//==============================================================================
minBLEPSaw::minBLEPSaw (int argc, const std::string* argv)
    : SimpleObject ("mblep~", 2, 1, argc, argv)
{
    setDescription ("UNFINISHED minBLEP sawtooth oscillator - minimum-phase windowed sinc step");
    setCategories ("Oscillator");
    setupInlet (CONTYPE_FLOAT, 0, "frequency (hz)");
    setupInlet (CONTYPE_FLOAT, 1, "phase");
    setupOutlet (CONTYPE_SIGNAL, 0, "");

    reset();
    frequency = limitHz (firstArgument (*this));
    increment = (float) ((1.0 / (double) sampleRate) * (double) frequency);
}

void minBLEPSaw::reset()
{
    phase = 0.0f;
}

void minBLEPSaw::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    frequency = limitHz (frequency);
    increment = (float) ((1.0 / (double) sampleRate) * (double) frequency);
}

void minBLEPSaw::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 0)
    {
        frequency = limitHz (*value);
        increment = (float) ((1.0 / (double) sampleRate) * (double) frequency);
    }
    else if (inlet == 1)
    {
        phase = limitToUnit (*value);
    }
}

void minBLEPSaw::render (int n)
{
    float* out = outlets[0]->buffer;
    const float step = increment;
    float p = phase;

    for (int i = 0; i < n; ++i)
    {
        // The phase goes out before it advances, so a phase set through inlet 1 is the next
        // block's first sample.
        out[i] = p;
        p = step + p;

        if (! (p >= 0.0f && p < 1.0f))
            p = numeric::wrapCycle (p);
    }

    phase = p;
}

//==============================================================================
namespace
{
/** The polyBLEP residual with the precisions of the pulse: the first test in
    single precision, the second and the arithmetic in double. */
inline double pulseBlep (float t, float d) noexcept
{
    if (d > t)
    {
        const double x = (double) t / (double) d;
        return 2.0 * x - x * x - 1.0;
    }

    if ((double) t > 1.0 - (double) d)
    {
        const double x = ((double) t - 1.0) / (double) d;
        return x * x + 2.0 * x + 1.0;
    }

    return 0.0;
}
} // namespace

BandlimitedPulseWidth::BandlimitedPulseWidth (int argc, const std::string* argv)
    : KestroOscillatorBaseType (argc, argv)
{
    setTypeName ("blpulse~");
    setDescription ("bandlimited pulse width generator");
    setCategories ("Oscillator");
}

// Stores the frequency alone, because render derives the step from it again for each sample.
void BandlimitedPulseWidth::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 0)
        frequency = limitHz (*value);
    else if (inlet == 1)
        width = limitToUnit (*value);
}

// Away from the jumps the two ramps cancel and leave two levels: 2w where p >= w, and 2w - 2 below
// that. A width of 0.25 thus gives 0.5 for three quarters of the cycle and -1.5 for the rest, a
// mean of 0. A width of 0 makes both sawtooths equal, hence silence.
void BandlimitedPulseWidth::render (int n)
{
    const float* frequencyIn = inlets[0]->buffer;
    const float* widthIn = inlets[1]->buffer;
    float* out = outlets[0]->buffer;
    const double invRate = 1.0 / (double) sampleRate;
    float p = phase, f = frequency, w = width, d = increment;

    for (int i = 0; i < n; ++i)
    {
        if (frequencyIn != nullptr)
            f = frequencyIn[i];

        d = (float) (invRate * (double) f);

        if (widthIn != nullptr)
            w = widthIn[i];

        const double h = pulseBlep (p, d);
        float q = p - w;

        if (q < 0.0f)
            q += 1.0f;

        if (! (q >= 0.0f && q <= 1.0f)) // widths from a signal may lie outside 0..1
            q = numeric::wrapCycle (q);

        const double m = pulseBlep (q, d);
        // At p = 0 with w = 0.25 and a small step, h is -1, q is 0.75 and m is 0, so the output is
        // -0.5, halfway between the two levels.
        out[i] = (float) ((m - (2.0 * (double) q - 1.0)) + ((2.0 * (double) p - 1.0) - h));

        // The wrap is strict: a phase of exactly 1 stays for one sample.
        p = d + p;

        // An infinite or not-a-number step would otherwise stay in the running phase for good, so
        // the phase restarts at 0. In the next branch ceil brings 1.25 back to 0.25.
        if (! std::isfinite (p))
            p = 0.0f;
        else if (p > 1.0f)
            p -= std::ceil (p) - 1.0f;
        else if (p < 0.0f)
            p = numeric::wrapCycle (p);
    }

    phase = p;
    frequency = f;
    width = w;
    increment = d;
}

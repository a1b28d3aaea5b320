/*
 * Turns a few stored numbers into a slow control signal, block by block. floatvalue limits most
 * incoming numbers and keeps them in the form render needs, such as cycles per sample or a hold
 * length in samples. render reads the wave at the current phase, mixes in noise, holds, smooths
 * and scales by the intro gain, then saves its running state for the next block. The phase and
 * intro increments start at 0 and depend on sampleRate, so the output stays silent until
 * setSampleRate or a number on inlet 3 has set the intro increment.
 */
#include "objects/signal/Lfo.h"

#include "engine/NumericHelpers.h"
#include "engine/StaticStorage.h"
#include "objects/signal/SharedTables.h"

#include <cmath>
#include <vector>

namespace
{
constexpr int kTableSize = shared_tables::size;

/** The step tables (major and minor scales), 65536 entries each, built on the
    first construction and shared by every "lfo"; sine and triangle are the
    shared oscillator tables. Never destroyed (StaticStorage.h). */
struct LfoTables
{
    const float* major;
    const float* minor;
};

// Written as decimals: 5/12 and 7/12 are meant to be one unit above the nearest
// floats of the fractions.
constexpr float majorSteps[8] = { 0.0f, 0.16666667f, 0.33333334f, 0.4166667f, 0.5833334f, 0.75f, 0.9166667f, 1.0f };
// Differs from major at entries 2 and 5 only: 3/12 and 8/12 in place of 4/12 and 9/12.
constexpr float minorSteps[8] = { 0.0f, 0.16666667f, 0.25f, 0.4166667f, 0.5833334f, 0.6666667f, 0.9166667f, 1.0f };

LfoTables lfoTables()
{
    return { staticTable<float, kTableSize> ([] (float* t)
             {
                 // Integer division gives eight equal steps. A phase of 0.3 reads entry 19660, and
                 // 19660 / 8192 is 2, so major yields 0.33333334 and minor 0.25.
                 for (int k = 0; k < kTableSize; ++k)
                     t[k] = majorSteps[k / 8192];
             }),
             staticTable<float, kTableSize> ([] (float* t)
             {
                 for (int k = 0; k < kTableSize; ++k)
                     t[k] = minorSteps[k / 8192];
             }) };
}
} // namespace

//==============================================================================
Kestro_lfo::Kestro_lfo (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("lfo");
    setDescription ("low frequency oscillator with noise as s+h");
    setCategories ("Oscillator, DSP");

    addInlet ("waveform (0=sin, 1=tri, 2=upsaw, 3=dwnsaw, 4=square, 5=major, 6=minor)", CONTYPE_FLOAT);
    addInlet ("rate (0-40hz)", CONTYPE_FLOAT);
    addInlet ("phase (float=0-1, bang=reset)", CONTYPE_FLOAT);
    addInlet ("intro/delay (float=time(ms) bang=reset)", CONTYPE_FLOAT);
    addInlet ("smoothing (0-1)", CONTYPE_FLOAT);
    addInlet ("sample-hold (0-1)", CONTYPE_FLOAT);
    addInlet ("noise mix (0-1 0=lfo-wave 1=full noise)", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_SIGNAL);

    const auto tables = lfoTables();
    sineTable = shared_tables::sine();
    triangleTable = shared_tables::triangle();
    majorTable = tables.major;
    minorTable = tables.minor;
}

void Kestro_lfo::updateRate (float value) noexcept
{
    rate = value > 40.0f ? 40.0f : (value >= 0.0f ? value : 0.0f);
    // The small offset keeps a rate of 0 crawling (one cycle in 1000 s).
    increment = (float) ((1.0 / (double) sampleRate) * ((double) rate + 0.001));
}

void Kestro_lfo::updateIntro (float value) noexcept
{
    introTime = value > 2000.0f ? 2000.0f : value;

    // The negated test also catches NaN. An increment of 1 brings the gain to full after a single
    // sample.
    if (! ((double) introTime > 0.02))
    {
        introTime = 0.0f;
        introIncrement = 1.0f;
        return;
    }

    // Gain added per sample: 500 ms at 48000 Hz gives 1 / 24000.
    const auto step = (float) (1.0 / ((double) sampleRate * (double) introTime * 0.001));
    introIncrement = step > 1.0f ? 1.0f : step;
}

void Kestro_lfo::setSampleRate (float newRate)
{
    // Must come first, because both updates below divide by sampleRate.
    SimpleObject::setSampleRate (newRate);
    updateRate (rate);
    updateIntro (introTime);
}

void Kestro_lfo::bang (int inlet)
{
    if (inlet == 2)
    {
        phase = 0.0f;
    }
    else if (inlet == 3)
    {
        introGain = 0.0f;
        holdCounter = 0.0f;
    }
}

void Kestro_lfo::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    switch (inlet)
    {
        case 0:
            // Fractions drop toward zero, so 2.9 selects wave 2 and -0.5 still selects the sine.
            waveform = std::trunc (v);
            break;
        case 1:
            updateRate (v);
            break;
        case 2:
            phase = v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f); // not a number reads as 0
            break;
        case 3:
            updateIntro (v);
            break;
        case 4:
        {
            // Capped below 1 because a smoothing of 1 would give new values no weight and freeze
            // the output.
            float s = (double) v > 0.999 ? 0.999f : v;
            s = s <= 0.0f ? 0.0f : s;
            smoothing = s;
            oneMinusSmoothing = 1.0f - s;
            break;
        }
        case 5:
        {
            if (v == 0.0f)
            {
                holdPeriod = 1.0f;
            }
            else
            {
                // The number is in seconds: 0.1 at 48000 Hz holds each value for 4800 samples.
                // Negative numbers end up at 1, a new value every sample.
                const float period = v * sampleRate;
                holdPeriod = period > 1.0f ? period : 1.0f;
            }
            break;
        }
        case 6:
            noiseMix = v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v);
            oneMinusNoiseMix = 1.0f - noiseMix;
            break;
        default:
            break;
    }
}

void Kestro_lfo::render (int n)
{
    const float shape = waveform;

    // Unknown waves (and a value that is not a number) write nothing and stand still.
    if (! (shape >= 0.0f && shape <= 6.0f))
        return;

    const int wave = (int) shape;
    // Waves 2 to 4 also land on minorTable, but their cases compute from the phase and do not read
    // it.
    const float* table = wave == 0 ? sineTable : wave == 1 ? triangleTable : wave == 5 ? majorTable : minorTable;
    float* out = outlets[0]->buffer;

    const float step = increment, period = holdPeriod, introStep = introIncrement;
    const float s = smoothing, oneMinusS = oneMinusSmoothing;
    const float m = noiseMix, oneMinusM = oneMinusNoiseMix;
    const double lo = lower, span = upper - lower;
    float p = phase, counter = holdCounter, held = heldValue, smoothed = smoothedValue, gain = introGain;
    auto gen = random;

    for (int i = 0; i < n; ++i)
    {
        if (counter >= period)
        {
            const double u = gen.uniform() * span + lo;
            const auto noise = (float) ((u - 0.5) * 2.0);
            // The mask sends a phase of exactly 1, which inlet 2 can store, from 65536 back to
            // entry 0.
            const int k = (int) (p * 65536.0f) & (kTableSize - 1);

            switch (wave)
            {
                case 2:
                    held = (float) ((double) (noise * m) + (double) oneMinusM * (2.0 * (double) p - 1.0));
                    break;
                case 3:
                    held = (float) ((double) (noise * m) + (double) oneMinusM * ((1.0 - (double) p) * 2.0 - 1.0));
                    break;
                case 4:
                    // The square runs from 0 to 1, whereas the two saws run from -1 to 1.
                    held = (p < 0.5f ? 0.0f : 1.0f) * oneMinusM + noise * m;
                    break;
                default:
                    held = table[k] * oneMinusM + noise * m;
                    break;
            }

            counter = 0.0f;
        }

        // Counting the drawing sample too keeps draws exactly one period apart: a period of 4
        // draws on every fourth sample.
        counter += 1.0f;
        smoothed = held * oneMinusS + smoothed * s;
        // The gain is applied before it grows, so the first sample after an intro reset is silent.
        out[i] = smoothed * gain;

        p += step;

        if (! (p < 1.0f))
            p = numeric::wrapCycle (p);

        if (gain < 1.0f)
        {
            gain += introStep;

            if (gain > 1.0f)
                gain = 1.0f;
        }
    }

    phase = p;
    holdCounter = counter;
    heldValue = held;
    smoothedValue = smoothed;
    introGain = gain;
    random = gen;
}

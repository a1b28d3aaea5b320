/*
 * Two sine-table oscillators that run several steps per output sample, six in one and four in the
 * other, to reduce aliasing from their feedback. Each step looks up the table at a phase bent by
 * earlier output, passes the result through a low-pass filter and adds it to a sum, whose mean
 * becomes the sample. Messages set frequencies, phases and feedback amounts between blocks. render
 * works on local copies of phases, feedback and filter state and stores them back at the end, so
 * the next block continues the wave.
 */
#include "objects/signal/AnalogueOscillator.h"

#include "engine/NumericHelpers.h"
#include "objects/signal/SharedTables.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr int kTableSize = shared_tables::size;
// The phase unit: one cycle is 65536 steps, so a quarter cycle is 16384.
constexpr double kTableLength = 65536.0;

/** The position wrapped into one table length; huge phases reduce exactly and one
    that is not a number restarts the cycle. */
inline double wrapPhase (double x) noexcept
{
    return numeric::wrapInto (x, kTableLength);
}

inline double lookup (const float* table, double position) noexcept
{
    // Wrapped before the conversion to int, which could not hold a huge phase: 65636 reads entry
    // 100. The fraction is dropped without interpolation, and the mask needs a table size that is
    // a power of two.
    return (double) table[(int) wrapPhase (position) & (kTableSize - 1)];
}

inline double clampFrequency (float v) noexcept
{
    // Limits to 0 through 20000 Hz: -5 gives 0 and 30000 gives 20000.
    return v > 20000.0f ? 20000.0 : (v < 0.0f ? 0.0 : (double) v);
}

inline double incrementPerHzAt (float rate) noexcept
{
    // Table steps per sample for 1 Hz: about 1.365 at 48000, so 440 Hz advances about 600.7 steps.
    // The division is done in float and widened afterwards.
    return (double) (65536.0f / rate);
}
} // namespace

//==============================================================================
double DecimationFilter::process (double v) noexcept
{
    // Scales for unity gain on a steady signal: the input weights 1, 6, 15, 20, 15, 6, 1 add up to
    // 64, the feedback weights to about 0.991049, and 64 / (7150.098426 * 0.008950926) is about 1.
    const double x0 = v / 7150.098426;
    // x[k] and y[k] hold the scaled input and the output from k + 1 calls ago, so x[5] is the
    // oldest input, six calls back.
    const double y0 = (x0 + x[5]) + (double) (6.0f * (x[0] + x[4])) + (double) (15.0f * (x[1] + x[3]))
                      + (double) (20.0f * x[2])
                      + 4.6858546714 * y[0] - 9.8817884318 * y[1] + 11.887751103 * y[2]
                      - 8.5707349271 * y[3] + 3.5093156588 * y[4] - 0.6393490004 * y[5];

    // Runs from the oldest entry down; counting up would copy the newest entry into every slot.
    for (int k = 5; k > 0; --k)
    {
        x[k] = x[k - 1];
        y[k] = y[k - 1];
    }

    x[0] = (float) x0;
    y[0] = (float) y0;
    // Returned in double precision, while the history fed back later is rounded to float.
    return y0;
}

//==============================================================================
AnalogueOscillator::AnalogueOscillator (int argc, const std::string* argv)
    : SimpleObject ("analogue~", 2, 1, argc, argv),
      table (shared_tables::sine()),
      incrementPerHz (incrementPerHzAt (sampleRate))
{
    setDescription ("high quality sawtooth oscillator");
    setCategories ("Oscillator");
    setupInlet (CONTYPE_SIGNAL, 0, "frequency");
    setupInlet (CONTYPE_FLOAT, 1, "phase");
    setupOutlet (CONTYPE_SIGNAL, 0, "");

    frequency = (double) (float) std::atof (getAttribute ("arg1").c_str());
}

void AnalogueOscillator::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    // Comes after the base call because it reads the sampleRate member, not the argument.
    incrementPerHz = incrementPerHzAt (sampleRate);
}

void AnalogueOscillator::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 0)
    {
        incrementPerHz = incrementPerHzAt (sampleRate);
        frequency = clampFrequency (*value);
    }
    else if (inlet == 1)
    {
        // The inlet counts in cycles: 0.25 sets 16384, and 1.25 wraps to the same place.
        phase = wrapPhase ((double) *value * kTableLength);
    }
}

void AnalogueOscillator::render (int n)
{
    float* out = outlets[0]->buffer;
    const float* sine = table;
    // A sixth of the advance per sample, as the inner loop steps six times: 440 Hz at 48000 moves
    // about 100.1 per step.
    const double step = frequency * (1.0 / 6.0) * incrementPerHz;
    double o = phase, m = firstState, t = secondState;
    auto f = filter;

    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;

        for (int k = 0; k < 6; ++k)
        {
            // m follows this lookup's own output, moving halfway to each new result. From m = 0, a
            // result of 0.5 makes it 0.25, which shifts the next lookup by 65536 * 0.34 * 0.25,
            // about 5571 steps.
            const double first = lookup (sine, o + kTableLength * 0.34 * m);
            m = (m + first) * 0.5;
            // Bent by its own average t and by the first lookup of the same step, so the first has
            // to be computed before it.
            const double second = lookup (sine, o + kTableLength * (0.2 * t + 0.2 * first));
            t = (t + second) * 0.5;
            o = wrapPhase (o + step);
            // The filter must see every step in order, since its history is counted in steps and
            // not in output samples.
            sum += f.process (second);
        }

        out[i] = (float) (sum * (1.0 / 6.0));
    }

    phase = o;
    firstState = m;
    secondState = t;
    filter = f;
}

//==============================================================================
FBFM::FBFM (int argc, const std::string* argv)
    : SimpleObject ("fbfm~", 6, 1, argc, argv),
      table (shared_tables::sine()),
      incrementPerHz (incrementPerHzAt (sampleRate))
{
    setDescription ("feedback frequency modulation operator");
    setCategories ("Oscillator");
    setupInlet (CONTYPE_FLOAT, 0, "carrier frequency");
    setupInlet (CONTYPE_FLOAT, 1, "modulator frequency");
    setupInlet (CONTYPE_FLOAT, 2, "carrier feedback");
    setupInlet (CONTYPE_FLOAT, 3, "modulator feedback");
    setupInlet (CONTYPE_FLOAT, 4, "modulation index");
    setupInlet (CONTYPE_FLOAT, 5, "modulation phase");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
}

void FBFM::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    incrementPerHz = incrementPerHzAt (sampleRate);
}

void FBFM::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    switch (inlet)
    {
        case 0:
            incrementPerHz = incrementPerHzAt (sampleRate);
            carrierFrequency = clampFrequency (v);
            break;
        case 1:
            incrementPerHz = incrementPerHzAt (sampleRate);
            modulatorFrequency = clampFrequency (v);
            break;
        // The feedback amounts and the index are stored without limits; lookup wraps whatever
        // phase they lead to.
        case 2: carrierFeedback = v; break;
        case 3: modulatorFeedback = v; break;
        case 4: modulationIndex = v; break;
        // Sets the modulator's phase alone; the carrier runs on undisturbed.
        case 5: modulatorPhase = wrapPhase ((double) v * kTableLength); break;
        default: break;
    }
}

void FBFM::render (int n)
{
    float* out = outlets[0]->buffer;
    const float* sine = table;
    // A quarter of the advance per sample, for the four steps of the inner loop.
    const double modulatorStep = modulatorFrequency * 0.25 * incrementPerHz;
    const double carrierStep = carrierFrequency * 0.25 * incrementPerHz;
    const double carrierAmount = carrierFeedback, modulatorAmount = modulatorFeedback, depth = modulationIndex;
    double w = modulatorPhase, c = carrierPhase, e = modulatorState, a = carrierState;
    auto f = filter;

    for (int i = 0; i < n; ++i)
    {
        double sum = 0.0;

        for (int k = 0; k < 4; ++k)
        {
            const double q = lookup (sine, w + kTableLength * modulatorAmount * e);
            e = (e + q) * 0.5;
            // Uses the modulator output of this same step. The index counts in cycles: 0.5 with q
            // at 1 shifts the carrier by 32768 steps, half a cycle.
            const double s = lookup (sine, c + kTableLength * (carrierAmount * a + depth * q));
            a = (a + s) * 0.5;
            c = wrapPhase (c + carrierStep);
            w = wrapPhase (w + modulatorStep);
            sum += f.process (s);
        }

        out[i] = (float) (sum * 0.25);
    }

    // Without these stores each block would start again from the old phases and break the wave at
    // the block boundary.
    modulatorPhase = w;
    carrierPhase = c;
    modulatorState = e;
    carrierState = a;
    filter = f;
}

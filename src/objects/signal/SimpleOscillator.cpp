/*
 * Generates periodic signals from phase accumulators: a step derived from frequency and sample
 * rate is added per sample, and the phase is folded back into one cycle. Two phase units are in
 * use: the sine and triangle oscillators count in entries of a 65536-entry table, while those
 * built on UnitPhaseOscillator count in cycles from 0 to 1. Messages and sample-rate changes
 * recompute the step; render continues from the stored phase and saves it after the block.
 * Constructors request the tables so that render finds them built.
 */
#include "objects/signal/SimpleOscillator.h"

#include "engine/StaticStorage.h"
#include "objects/signal/SharedTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace oscillator_tables
{
namespace
{

// Fills one cycle of cos (theta) + cos (2 theta) / 2, scaled so that its peak of 1.5 at entry 0
// becomes 1. Entry 32768 then holds -0.5 / 1.5, about -0.333; BandlimitedSaw rests on these two
// levels between edges.
void fillSawEdge (float* t)
{
    float largest = 0.0f;

    for (int k = 0; k < size; ++k)
    {
        const float fraction = (float) k * (1.0f / 65536.0f);
        const float theta = (float) ((double) fraction * numeric::twoPi);
        const float e = (float) (std::cos (2.0 * (double) theta) * 0.5 + (double) std::cos (theta));
        t[k] = e;
        largest = std::max (largest, std::abs (e));
    }

    const float normalise = 1.0f / largest;

    for (int k = 0; k < size; ++k)
        t[k] *= normalise;
}
} // namespace

// Built once, on first use from a constructor; never destroyed (StaticStorage.h).
const float* sawEdge()
{
    return staticTable<float, size> ([] (float* t) { fillSawEdge (t); });
}
} // namespace oscillator_tables

//==============================================================================
KestroOscillatorBaseType::KestroOscillatorBaseType (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    addInlet ("frequency (hz)", CONTYPE_SIGNAL);
    addInlet ("phase", CONTYPE_SIGNAL);
    addOutlet ("signal", CONTYPE_SIGNAL);

    KestroOscillatorBaseType::reset();
    frequency = oscillator_phase::limitFrequency (getFloatAttribute ("arg1"));
    // Table entries to advance per sample for each hertz. At a rate of 44100 this is about 1.486,
    // so 440 Hz steps about 653.9 entries per sample.
    scale = 65536.0f / sampleRate;
    increment = scale * frequency;
}

void KestroOscillatorBaseType::floatvalue (int inlet, const float* value)
{
    if (inlet == 0)
    {
        frequency = oscillator_phase::limitFrequency (*value);
        increment = frequency * scale;
    }
    else if (inlet == 1)
    {
        // 65535, not 65536: a phase of 1 lands on the last entry.
        phase = oscillator_phase::limitUnit (*value) * 65535.0f;
    }
}

void KestroOscillatorBaseType::reset()
{
    phase = 0.0f;
}

void KestroOscillatorBaseType::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    // Computed after the base call because it reads the sampleRate member. The increment is
    // rebuilt too, otherwise the pitch would move with the rate.
    scale = 65536.0f / sampleRate;
    frequency = oscillator_phase::limitFrequency (frequency);
    increment = scale * frequency;
}

//==============================================================================
SimpleOscillator::SimpleOscillator (int argc, const std::string* argv)
    : KestroOscillatorBaseType (argc, argv)
{
    shared_tables::sine(); // built here, not on the audio thread
    setTypeName ("osc~");
    setDescription ("basic sinewave table oscillator");
    setCategories ("Oscillator");
    phase = 0.0f;
}

void SimpleOscillator::render (int n) noexcept
{
    renderInto (*state, inlets[0]->buffer, outlets[0]->buffer, n);
}

// Runs one oscillator on the state it is given. A null hz selects the stored frequency; otherwise
// hz must hold n values.
void SimpleOscillator::renderInto (PhaseState& s, const float* hz, float* out, int n) noexcept
{
    if (n <= 0)
        return;

    const float* sine = shared_tables::sine();
    const float k = s.scale;
    float p = s.phase;

    if (hz != nullptr)
    {
        // A signal drives the frequency sample by sample, unlimited; the wrap
        // copes with any value.
        float inc = s.increment;

        for (int i = 0; i < n; ++i)
        {
            inc = hz[i] * k;
            p = numeric::wrapInto (p, 65536.0f);
            out[i] = sine[(int) p];
            // Added after the read, so a frequency value takes effect on the following sample. The
            // phase may leave the table here, which is why the wrap has to come before the next
            // index.
            p = inc + p;
        }

        // The last value is kept as the frequency, so if a later block has no signal the
        // oscillator holds that pitch.
        s.frequency = hz[n - 1];
        s.increment = inc;
    }
    else
    {
        const float inc = s.frequency * k;

        for (int i = 0; i < n; ++i)
        {
            p = numeric::wrapInto (p, 65536.0f);
            out[i] = sine[(int) p];
            p = inc + p;
        }

        s.increment = inc;
    }

    s.phase = p;
}

// Renders the oscillators in batches: 150 entries run as 64, 64 and 22. The object of each entry
// must be a SimpleOscillator, as the cast is unchecked.
void SimpleOscillator::renderTogether (const SignalPorts* entries, int count, int n) noexcept
{
    // The slots of up to 64 entries at a time, fetched from the objects: room for
    // several full registers of each kind.
    constexpr int most = 64;
    void* states[most];

    for (int first = 0; first < count; first += most)
    {
        const int size = std::min (most, count - first);

        for (int k = 0; k < size; ++k)
            states[k] = static_cast<SimpleOscillator*> (entries[first + k].object)->state.get();

        renderOnSlots (entries + first, states, size, n);
    }
}

//==============================================================================
UnitPhaseOscillator::UnitPhaseOscillator (const std::string& name, int inletCount, int outletCount,
                                          int argc, const std::string* argv)
    : SimpleObject (name, inletCount, outletCount, argc, argv)
{
    UnitPhaseOscillator::reset();
    setFrequency (getFloatAttribute ("arg1"));
}

// Sets the step in cycles per sample: 440 Hz at 44100 gives about 0.00998. The constructor, inlet
// 0 and sample-rate changes go through here, which keeps frequency and increment consistent.
void UnitPhaseOscillator::setFrequency (float hz) noexcept
{
    frequency = oscillator_phase::limitFrequency (hz);
    increment = (float) ((double) frequency * (1.0 / (double) sampleRate));
}

void UnitPhaseOscillator::floatvalue (int inlet, const float* value)
{
    if (inlet == 0)
        setFrequency (*value);
    else if (inlet == 1)
        phase = oscillator_phase::limitUnit (*value);
}

void UnitPhaseOscillator::reset()
{
    phase = 0.0f;
}

void UnitPhaseOscillator::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    setFrequency (frequency);
}

//==============================================================================
SimpleSaw::SimpleSaw (int argc, const std::string* argv)
    : UnitPhaseOscillator ("phasor~", 2, 2, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "frequency (hz)");
    setupInlet (CONTYPE_FLOAT, 1, "phase (0-1)");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
    setupOutlet (CONTYPE_FLOAT, 1, "retrigger");
    setDescription ("raw sawtooth oscillator non-bandlimited");
    setCategories ("Oscillator");
}

void SimpleSaw::render (int n) noexcept
{
    float* out = outlets[0]->buffer;
    // Read once per block: a frequency change made by a receiver inside the bang is heard from the
    // next block, unlike a phase change.
    const float inc = increment;
    const bool retriggers = outlets[1]->targetObject != nullptr;
    float p = phase;

    for (int i = 0; i < n; ++i)
    {
        // Written as a negation so that NaN also enters the branch.
        if (! (p >= 0.0f && p < 1.0f))
        {
            // Leaving the cycle at the top counts as a retrigger: 0.995 + 0.01 folds to 0.005 and
            // sends a bang. A phase below 0 is folded without one.
            const bool wrapped = p >= 1.0f;
            p = numeric::wrapCycle (p);

            // The receiver may set our phase from inside the bang; what it
            // leaves there counts. One bang per sample at most, so a receiver
            // that keeps setting the phase to 1 cannot hold the audio thread.
            if (wrapped && retriggers)
            {
                phase = p;
                sendBang (1);
                p = numeric::wrapCycle (phase);
            }
        }

        out[i] = p;
        p = inc + p;
    }

    phase = p;
}

//==============================================================================
SimpleTriangle::SimpleTriangle (int argc, const std::string* argv)
    : SimpleObject ("triangle~", 2, 1, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "frequency (hz)");
    setupInlet (CONTYPE_FLOAT, 1, "phase");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
    setDescription ("basic triangle wavetable oscillator (non-bandlimited)");
    setCategories ("Oscillator");

    phaseSetting = 0.0f;
    SimpleTriangle::reset();
    table = shared_tables::triangle();
    frequency = oscillator_phase::limitFrequency (getFloatAttribute ("arg1"));
    increment = (float) ((65536.0 / (double) sampleRate) * (double) frequency);
}

void SimpleTriangle::floatvalue (int inlet, const float* value)
{
    if (inlet == 0)
    {
        frequency = oscillator_phase::limitFrequency (*value);
        increment = (float) ((65536.0 / (double) sampleRate) * (double) frequency);
    }
    else if (inlet == 1)
    {
        phaseSetting = oscillator_phase::limitUnit (*value);
        phase = phaseSetting * 65535.0f;
    }
}

// Returns to the phase last set through inlet 1 rather than to 0, and clears the smoothing memory
// so that old output does not leak into the new start.
void SimpleTriangle::reset()
{
    phase = phaseSetting * 65535.0f;
    previous = 0.0f;
}

void SimpleTriangle::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    frequency = oscillator_phase::limitFrequency (frequency);
    increment = (float) ((65536.0 / (double) sampleRate) * (double) frequency);
}

void SimpleTriangle::render (int n) noexcept
{
    float* out = outlets[0]->buffer;
    const float* tri = table;
    const float inc = increment;
    float p = phase;
    float y = previous;

    for (int i = 0; i < n; ++i)
    {
        p = numeric::wrapInto (p, 65536.0f);
        // Averages the table value with the previous output, which rounds the corners: from rest,
        // a steady input of 1 would give 0.5, 0.75, 0.875. The member previous carries this memory
        // across blocks.
        y = (tri[(int) p] + y) * 0.5f;
        p = p + inc;
        out[i] = y;
    }

    phase = p;
    previous = y;
}

//==============================================================================
BandlimitedSaw::BandlimitedSaw (int argc, const std::string* argv)
    : UnitPhaseOscillator ("saw~", 2, 1, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "frequency (hz)");
    setupInlet (CONTYPE_FLOAT, 1, "phase");
    setupOutlet (CONTYPE_SIGNAL, 0, "");
    setDescription ("bandlimited sawtooth oscillator");
    setCategories ("Oscillator");

    edge = oscillator_tables::sawEdge();
}

// Plays the edge table in two halves per cycle and rests on a constant level between them: about
// -0.333 after the falling edge, 1 after the rising one. Because w is two phase steps, an edge
// lasts about two samples for increments up to 0.25. With inc at 0 both edge tests fail, so the
// divisions by w are not reached.
void BandlimitedSaw::render (int n) noexcept
{
    float* out = outlets[0]->buffer;
    const float* e = edge;
    const float inc = increment;
    const float w = 2.0f * inc;
    const double wd = (double) w;
    float p = phase;

    // A phase number of exactly 1 is read as it is (it wraps after the sample).
    if (! (p >= 0.0f && p <= 1.0f))
        p = numeric::wrapCycle (p);

    for (int i = 0; i < n; ++i)
    {
        if (p < 0.5f)
        {
            // Falling edge at the start of the cycle: first half of the table.
            out[i] = p < w ? e[(int) (p / w * 32768.0f)] : e[32768];
        }
        else
        {
            // Rising edge at mid-cycle: second half. Rounding of the quotient
            // may reach the end of the table; stay on its last entry.
            const double pd = (double) p;

            if (pd < 0.5 + wd)
            {
                // With w = 0.02, a phase of 0.51 is halfway along the edge and reads entry 0.5 *
                // 32768 + 32768 = 49152.
                const int k = (int) ((pd - 0.5) / wd * 32768.0 + 32768.0);
                out[i] = e[k < 65535 ? k : 65535];
            }
            else
            {
                out[i] = e[0];
            }
        }

        // Wrapped after the step, so the phase saved for the next block is already folded.
        p = numeric::wrapCycle (p + inc);
    }

    phase = p;
}

/*
 * Renders a sine-table oscillator whose read position is bent by its own averaged output and a
 * phase signal. Numbers set phase, table and bit depth between blocks; the running phase, counted
 * in table entries, and the feedback average carry over from one block to the next.
 */
#include "objects/signal/operator.h"

#include "engine/NumericHelpers.h"
#include "objects/signal/SharedTables.h"

#include <cmath>

//==============================================================================
Operator::Operator (int argc, const std::string* argv)
    : SimpleObject (argc, argv), tables (shared_tables::fmSine())
{
    setTypeName ("operator~");
    setDescription ("operator for building FM algorithms");
    setCategories ("Oscillator, FM");

    addInlet ("frequency", CONTYPE_SIGNAL);
    addInlet ("feedback", CONTYPE_SIGNAL);
    addInlet ("phase", CONTYPE_SIGNAL);
    addInlet ("reset phase (0-1)", CONTYPE_FLOAT);
    addInlet ("downsample (0-7)", CONTYPE_FLOAT);
    addInlet ("bitrate (1-32)", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_SIGNAL);

    shared_tables::setFmStepsPerHertz (increments, sampleRate);
}

void Operator::setSampleRate (float rate)
{
    // The base call comes first because the increments are computed from the sampleRate member,
    // not from rate.
    SimpleObject::setSampleRate (rate);

    shared_tables::setFmStepsPerHertz (increments, sampleRate);
}

void Operator::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    if (inlet == 3)
    {
        // Converts cycles to entries: 0.25 in a 1024-entry table would give 256.
        phase = (double) (v * (float) shared_tables::fmTableSize (activeTable.load (std::memory_order_relaxed)));
    }
    else if (inlet == 4)
    {
        // Truncation toward zero takes (-1, 8) to 0..7; anything else is ignored.
        if (v > -1.0f && v < 8.0f)
            activeTable.store ((int) v, std::memory_order_relaxed);
    }
    else if (inlet == 5)
    {
        // A NaN keeps the previous depth.
        if (std::isnan (v))
            return;

        bitDepth.store (numeric::truncateClamped<int> (v, 1.0f, 32.0f, 1), std::memory_order_relaxed);
    }
}

void Operator::render (int n)
{
    const int k = activeTable.load (std::memory_order_relaxed);
    const float* table = tables[k];
    const int size = shared_tables::fmTableSize (k);
    const double length = (double) size;
    const double increment = increments[k];
    // Eight bits give 256 steps per unit of amplitude; a double holds even 2^32 exactly.
    const double levels = std::ldexp (1.0, bitDepth.load (std::memory_order_relaxed));
    const double step = 1.0 / levels;

    const auto readOf = [] (SimpleInlet* in) { return in->buffer != nullptr ? in->buffer : SimpleInlet::emptyBuffer(); };
    const float* frequency = readOf (inlets[0]);
    const float* feedback = readOf (inlets[1]);
    const float* offset = readOf (inlets[2]);
    float* out = outlets[0]->buffer;

    double x = phase, d = feedbackState;

    for (int i = 0; i < n; ++i)
    {
        // Feedback and offset are in cycles, hence the scaling by length; they move only this
        // read, not the stored phase.
        const double q = numeric::wrapInto (((double) feedback[i] * d + (double) offset[i]) * length + x, length);
        int at = (int) q;

        if (at >= size)
            at -= size;

        const double h = (double) table[at];
        // Averages the unquantised sample, so bit depth never alters the feedback: from 0, two
        // samples of 1 give 0.5, then 0.75.
        d = (d + h) * 0.5;
        x = numeric::wrapInto (x + (double) frequency[i] * increment, length);
        // Truncates toward zero: at 8 bits, 0.3 becomes 76/256 = 0.296875.
        out[i] = (float) (std::trunc (levels * h) * step);
    }

    phase = x;
    feedbackState = d;
}

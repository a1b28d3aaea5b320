#include "objects/signal/operator.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;

/** The eight sine tables (65536 down to 512 entries), built on the first
    construction and shared. Entry i is sin(2 pi i / (N - 1)), so both ends are 0. */
const std::vector<float>* sineTables()
{
    static const std::vector<std::vector<float>> tables = []
    {
        std::vector<std::vector<float>> all ((size_t) Operator::kNumTables);

        for (int k = 0; k < Operator::kNumTables; ++k)
        {
            const int size = Operator::tableSize (k);
            auto& t = all[(size_t) k];
            t.resize ((size_t) size);

            for (int i = 0; i < size; ++i)
                t[(size_t) i] = (float) std::sin (kTwoPi * i / (double) (size - 1));
        }

        return all;
    }();

    return tables.data();
}

/** The non-negative remainder of x by the table size; fmod is exact, so huge
    positions reduce correctly, and one that is not a number reads from 0. */
inline double wrapPhase (double x, double size) noexcept
{
    if (x >= 0.0 && x < size)
        return x;

    if (! std::isfinite (x))
        return 0.0;

    double r = std::fmod (x, size);

    if (r < 0.0)
        r += size;

    return r < size ? r : 0.0;
}
} // namespace

//==============================================================================
Operator::Operator (int argc, const std::string* argv)
    : SimpleObject (argc, argv), tables (sineTables())
{
    typeName = "operator~";
    description = "operator for building FM algorithms";
    categories = "Oscillator, FM";

    addInlet ("frequency", CONTYPE_SIGNAL);
    addInlet ("feedback", CONTYPE_SIGNAL);
    addInlet ("phase", CONTYPE_SIGNAL);
    addInlet ("reset phase (0-1)", CONTYPE_FLOAT);
    addInlet ("downsample (0-7)", CONTYPE_FLOAT);
    addInlet ("bitrate (1-32)", CONTYPE_FLOAT);
    addOutlet ("output", CONTYPE_SIGNAL);

    for (int k = 0; k < kNumTables; ++k)
        increments[k] = (double) ((float) tableSize (k) / sampleRate);
}

void Operator::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);

    for (int k = 0; k < kNumTables; ++k)
        increments[k] = (double) ((float) tableSize (k) / sampleRate);
}

void Operator::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    const float v = *value;

    if (inlet == 3)
    {
        phase = (double) (v * (float) tableSize (activeTable.load (std::memory_order_relaxed)));
    }
    else if (inlet == 4)
    {
        // Truncation toward zero takes (-1, 8) to 0..7; anything else is ignored.
        if (v > -1.0f && v < 8.0f)
            activeTable.store ((int) v, std::memory_order_relaxed);
    }
    else if (inlet == 5)
    {
        if (std::isnan (v))
            return;

        bitDepth.store (v >= 32.0f ? 32 : (v < 1.0f ? 1 : (int) v), std::memory_order_relaxed);
    }
}

void Operator::render (int n)
{
    const int k = activeTable.load (std::memory_order_relaxed);
    const float* table = tables[k].data();
    const int size = tableSize (k);
    const double length = (double) size;
    const double increment = increments[k];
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
        const double q = wrapPhase (((double) feedback[i] * d + (double) offset[i]) * length + x, length);
        int at = (int) q;

        if (at >= size)
            at -= size;

        const double h = (double) table[at];
        d = (d + h) * 0.5;
        x = wrapPhase (x + (double) frequency[i] * increment, length);
        out[i] = (float) (std::trunc (levels * h) * step);
    }

    phase = x;
    feedbackState = d;
}

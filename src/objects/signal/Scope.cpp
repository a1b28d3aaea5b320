/*
 * Captures a signal into a buffer and reports samples to an attached view. In type 0 a rising
 * crossing of the threshold starts a sweep that fills the buffer once and then waits for the next
 * crossing; in type 1 the same threshold field is a state that plays or rewrites the buffer once
 * and falls back to 0. Messages write atomics that render loads at the start of a block; it stores
 * position and ramp back at the end, and both types share these two.
 */
#include "objects/signal/Scope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Kestro_scope::Kestro_scope (int argc, const std::string* argv)
    : SimpleObject (argc, argv), capture ((size_t) captureSize), rampTable ((size_t) rampTableSize, 1.0f)
{
    setTypeName ("scope");
    setDescription ("displays signals in time domain");
    setCategories ("Utility");

    addInlet ("audio inlet (signal)", CONTYPE_SIGNAL);
    addInlet ("buffer size (ms)", CONTYPE_FLOAT);
    addInlet ("buffer samples (alt to buff size)(max samples 65536)", CONTYPE_FLOAT);
    addInlet ("retrigger value (if display type is 1, 0=stop, 1=play, 2=write)", CONTYPE_FLOAT);
    addInlet ("refresh rate (ms - default=16.67ms (60fps))", CONTYPE_FLOAT);
    addInlet ("display type (0=scope, 1=sampler)", CONTYPE_FLOAT);
    addInlet ("trigger source", CONTYPE_SIGNAL);
    addInlet ("rampin", CONTYPE_FLOAT);
    addInlet ("radius", CONTYPE_FLOAT);
    addInlet ("scale", CONTYPE_FLOAT);
    addOutlet ("audio out bypass (signal - unaffected)", CONTYPE_SIGNAL);
    addOutlet ("mousedown clicked", CONTYPE_FLOAT);

    initAttribute ("buffersize", "1");
    initAttribute ("retriggervalue", "0");
    initAttribute ("filter", "0.5");
    initAttribute ("ramp-in-time", "300");

    for (auto& c : capture)
        c.store (0.0f, std::memory_order_relaxed);

    // 300 ms, the same as the ramp-in-time attribute: 13230 entries at 44100 Hz.
    computeRamp ((int) (sampleRate / 3.3333333333333335));
}

void Kestro_scope::computeRamp (int length) noexcept
{
    // The table holds 76,800 entries; a longer ramp is cut to the table.
    length = std::clamp (length, 1, rampTableSize);
    rampLength = length;
    const float increment = 1.0f / (float) length;
    rampIncrement.store (increment);
    float x = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const double xd = x;
        // The curve rises from 0, reaches about 1.15 half way (1 + 0.25 * 0.588) and settles at 1.
        rampTable[(size_t) i] = (float) (1.0 - (xd - 1.0) * (xd - 1.0) * std::cos (1.4 * 3.141592653589793 * xd));
        x += increment;
    }
}

void Kestro_scope::setSweepAttribute()
{
    // Written in samples, although inlet 1 takes the length in ms.
    setAttribute ("buffersize", std::to_string (sweepLength.load()));
}

void Kestro_scope::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate == 0.0f ? 44100.0f : rate);
    if (rate == 0.0f)
        sampleRate = 44100.0f;

    // Kept within the capture buffer, as the inlets keep it.
    sweepLength.store (std::min ((float) maxSweepLength, sampleRate / (1000.0f / bufferTime.load())));
    repaintInterval.store ((int) (sampleRate / (1000.0f / refreshTime.load())));

    float rampMs = getFloatAttribute ("ramp-in-time");
    if (rampMs < 0.1f)
        rampMs = 0.1f;

    computeRamp ((int) (sampleRate * rampMs / 1000.0f));
    // The ramp restarts because its old position belongs to a table of another length.
    rampPosition.store (0.0f);
}

void Kestro_scope::bang (int inlet)
{
    if (inlet == 1)
        sendBang (1);
    else if (inlet == 7)
        rampPosition.store (0.0f);
}

void Kestro_scope::floatvalue (int inlet, const float* value)
{
    const float v = *value;

    switch (inlet)
    {
        case 1:
            bufferTime.store (v);
            // At 44100 Hz, 10 ms give 441 samples, while 0.1 ms would give 4.41 and is raised to
            // 8.
            sweepLength.store (std::clamp (sampleRate * v / 1000.0f, 8.0f, (float) maxSweepLength));
            setSweepAttribute();
            break;
        case 2:
            // bufferTime keeps its value, so the next setSampleRate derives the sweep from
            // milliseconds again.
            sweepLength.store (std::clamp (v, 8.0f, (float) maxSweepLength));
            setSweepAttribute();
            break;
        case 3:
            // In type 0 this is the trigger level; in type 1 it is the state 0, 1 or 2, and the
            // buffer is then run from its start.
            threshold.store (v);
            setAttribute ("retriggervalue", std::to_string (v));
            if (displayType.load() == 1)
                writeIndex.store (0);
            break;
        case 4:
            refreshTime.store (v);
            // A time of 0 divides to infinity and gives interval 0, which makes render check for a
            // repaint at every sample.
            repaintInterval.store ((int) (sampleRate / (1000.0f / v)));
            break;
        case 5: displayType.store ((int) v); break;
        case 7: rampPosition.store (0.0f); break;
        case 8: setAttribute ("radius", std::to_string (v)); break;
        case 9: scale.store (v); break;
        default: break;
    }
}

void Kestro_scope::render (int n) noexcept
{
    const float* in = inlets[0]->buffer;
    const int type = displayType.load (std::memory_order_relaxed);

    if (in == nullptr || (type != 0 && type != 1))
        return;

    float* out = outlets[0]->buffer;
    const float* trig = inlets[6]->buffer;
    auto* ui = viewLink.load (std::memory_order_acquire);
    const float length = sweepLength.load (std::memory_order_relaxed);
    int64_t w = writeIndex.load (std::memory_order_relaxed);
    float ramp = rampPosition.load (std::memory_order_relaxed);

    if (type == 0)
    {
        const float thr = threshold.load (std::memory_order_relaxed);
        const float gain = scale.load (std::memory_order_relaxed);
        const int interval = repaintInterval.load (std::memory_order_relaxed);

        for (int i = 0; i < n; ++i)
        {
            out[i] = 0.0f;
            const float t = trig != nullptr ? trig[i] : 0.0f;

            if (! triggered)
            {
                // A start needs the previous trigger sample at or below the threshold and this one
                // at or above it. With no trigger signal t stays 0, so at threshold 0 the sweeps
                // follow one another: the 1 set at a sweep's end blocks one sample, then 0 against
                // 0 starts again.
                const bool start = thr >= previousTrigger && t >= thr;
                previousTrigger = t;
                triggered = start;
            }

            if (triggered)
            {
                // Both ends are included, so capture needs at least maxSweepLength + 1 entries.
                const int64_t at = std::clamp<int64_t> (w, 0, maxSweepLength);
                const float a = in[i] * gain;
                // exchange hands back the old sample, which shows whether this sweep differs from
                // the last without a second copy.
                if (capture[(size_t) at].exchange (a, std::memory_order_relaxed) != a)
                    captureChanged = true;

                if (ui != nullptr)
                {
                    // ramp counts table entries here; in type 1 it is a fraction that climbs
                    // towards 1.
                    const int r = std::clamp ((int) ramp, 0, rampTableSize - 1);
                    ui->sample (a, (int) at, rampTable[(size_t) r]);
                    if ((float) rampLength > ramp)
                        ramp += 1.0f;
                }

                // Tested after the write and before the step, so a length of 441 captures indices
                // 0 to 441, one more than a pass of type 1.
                if ((float) w >= length)
                {
                    triggered = false;
                    previousTrigger = 1.0f;
                    w = 0;
                }
                else
                {
                    ++w;
                }
            }

            // A scope whose sweeps repeat what it shows asks for no frame.
            if (repaintCounter >= interval)
            {
                repaintCounter = 0;
                // takePointsChanged stands first because || would skip the call whenever
                // captureChanged was already true.
                if (ui != nullptr && (ui->takePointsChanged() || captureChanged))
                    ui->requestRefresh();
                captureChanged = false;
            }

            ++repaintCounter;
        }
    }
    else
    {
        float state = threshold.load (std::memory_order_relaxed);
        const float increment = rampIncrement.load (std::memory_order_relaxed);

        for (int i = 0; i < n; ++i)
        {
            out[i] = 0.0f;
            const int64_t at = std::clamp<int64_t> (w, 0, maxSweepLength);

            if (state == 1.0f)
            {
                out[i] = capture[(size_t) at].load (std::memory_order_relaxed);
                if ((float) ++w >= length)
                {
                    w = 0;
                    // Back to 0 ends the pass; the store after the loop keeps it, so the next
                    // block does not play again.
                    state = 0.0f;
                }
            }
            else if (state == 2.0f)
            {
                capture[(size_t) at].store (in[i], std::memory_order_relaxed);
                if (ui != nullptr)
                    ui->sample (in[i], (int) at, ramp);

                if ((float) ++w >= length)
                {
                    w = 0;
                    state = 0.0f;
                    if (ui != nullptr)
                        ui->requestRefresh();
                }
            }

            if (ramp < 1.0f)
                ramp += increment;
        }

        threshold.store (state, std::memory_order_relaxed);
    }

    writeIndex.store (w, std::memory_order_relaxed);
    rampPosition.store (ramp, std::memory_order_relaxed);
}

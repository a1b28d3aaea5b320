/*
 * Turns messages into timed change: a linear glide written as a signal, and a phase counter that
 * sends bangs. The glide's messages recompute increment and counter at once, and render steps
 * through them until the counter reaches the ramp length. The timer adds a share of a period per
 * sample and bangs when the phase reaches 1; activate hooks it into the controller's block clock,
 * which drives its render.
 */
#include "objects/signal/Ramps.h"

#include "engine/NumericHelpers.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr float kLargestIncrement = 16777216.0f;
} // namespace

//==============================================================================
SimpleLine::SimpleLine (int argc, const std::string* argv) : SimpleObject ("line~", 2, 1, argc, argv)
{
    setDescription ("linear interpolator");
    setCategories ("Signal");
    setupInlet (CONTYPE_FLOAT, 0, "target value");
    setupInlet (CONTYPE_FLOAT, 1, "interpolation time (ms)");
    setupOutlet (CONTYPE_SIGNAL, 0, "output");

    counter = 0;
    value = 0.0f;
    target = 0.0f;
    const float ms = (float) std::atof (getAttribute ("arg1").c_str());
    floatvalue (1, &ms);
}

void SimpleLine::updateRampLength() noexcept
{
    // The ramp includes one extra sample: 100 ms at 44100 Hz is 4411 steps.
    rampLength = numeric::truncateWithinFloatRange (rampTime * sampleRate + 1.0f);
}

void SimpleLine::restart() noexcept
{
    // With one step there is nothing to glide over: the value jumps, and counter 1 sends render
    // straight to its holding branch.
    if (rampLength == 1)
    {
        value = target;
        increment = 0.0f;
        counter = 1;
        return;
    }

    // The glide starts from the present value, so a new target in mid-ramp takes the full length
    // again. From 0 to 1 in 4411 steps the increment is about 0.000227. A length below 1 leaves
    // the increment unused, as render then goes straight to the target.
    increment = (float) ((1.0 / (double) rampLength) * (double) (target - value));
    counter = 0;
}

void SimpleLine::floatvalue (int inlet, const float* v)
{
    if (v == nullptr)
        return;

    if (inlet == 0)
    {
        target = *v;
    }
    else if (inlet == 1)
    {
        rampTime = (float) ((double) *v * 0.001);
        updateRampLength();
    }
    else
    {
        return;
    }

    restart();
}

void SimpleLine::stringvalue (int inlet, const char* text)
{
    if (text == nullptr)
        return;

    const float v = (float) std::atof (text);
    floatvalue (inlet, &v);
}

void SimpleLine::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);
    updateRampLength(); // a ramp in progress keeps its increment and counter
}

void SimpleLine::render (int n)
{
    if (n <= 0)
        return;

    float* out = outlets[0]->buffer;
    int32_t c = counter;
    float v = value;
    const int32_t length = rampLength;
    const float inc = increment, goal = target;

    for (int i = 0; i < n; ++i)
    {
        if (c < length)
        {
            v += inc;
            ++c;
        }
        else
        {
            v = goal; // exact at the end, whatever the steps accumulated
        }

        out[i] = v;
    }

    counter = c;
    value = v;
}

//==============================================================================
SimpleMetro::SimpleMetro (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("metro");
    setDescription ("timer that outputs bang, must be connected to a signal");
    setCategories ("Time");
    addInlet ("start/stop (bool - 0/1 or bang switch)", CONTYPE_FLOAT);
    addInlet ("time (ms)", CONTYPE_FLOAT);
    addOutlet ("trigger", CONTYPE_FLOAT);

    period = (float) ((double) (float) std::atof (getAttribute ("arg1").c_str()) * 0.001);

    if (period > 0.0f)
    {
        // 500 ms at 44100 Hz gives 1 / 22050, about 0.000045 periods per sample. A refused rate
        // leaves 0, with which the phase does not grow and no bang is sent.
        const float inc = 1.0f / (period * sampleRate);
        increment = inc < kLargestIncrement ? inc : 0.0f;
    }
    else
    {
        period = 0.0f;
    }
}

void SimpleMetro::setPeriod (float milliseconds) noexcept
{
    period = (float) ((double) milliseconds * 0.001);

    if (period > 0.0f)
    {
        // From 2^24 periods per sample on, phase - 1 no longer changes the phase
        // and the bang loop would never end: such a rate is refused like a
        // non-positive period.
        const float inc = 1.0f / (period * sampleRate);

        if (inc < kLargestIncrement)
            increment = inc;
    }
    else
    {
        // increment is left alone here, so a running timer goes on at its previous rate.
        period = 0.0f;
    }
}

void SimpleMetro::bang (int inlet)
{
    if (inlet != 0)
        return;

    running = ! running;
    phase = 0.0f;
}

void SimpleMetro::floatvalue (int inlet, const float* value)
{
    if (value == nullptr)
        return;

    if (inlet == 0)
    {
        running = *value != 0.0f; // NaN counts as non-zero
        phase = 0.0f;
    }
    else if (inlet == 1)
    {
        setPeriod (*value);
    }
}

void SimpleMetro::stringvalue (int inlet, const char* text)
{
    if (inlet == 0)
    {
        bang (0);
        return;
    }

    if (inlet == 1 && text != nullptr)
        setPeriod ((float) std::atof (text));
}

SimpleMetro::~SimpleMetro()
{
    // Undoes activate; otherwise the controller would be left with a hook to an object that is
    // gone.
    if (getController() != nullptr)
        getController()->removeBlockHook (this);
}

void SimpleMetro::activate()
{
    if (getController() != nullptr)
        getController()->addBlockHook (this);
}

void SimpleMetro::render (int n)
{
    if (! running || n <= 0)
        return;

    // Read once per block: a period set by a receiver during a bang applies from the next block.
    const float inc = increment;

    for (int i = 0; i < n; ++i)
    {
        // The phase is read again after each bang: a receiver may restart the timer.
        while (phase >= 1.0f)
        {
            // Subtracting 1 keeps the overshoot, so fractions of a sample do not add up to drift.
            // With an increment of 0.25 the bangs fall on samples 4, 8 and 12, counted from 0;
            // with 2.5 two bangs go out on sample 1 and 0.5 remains.
            phase -= 1.0f;
            sendBang (0);
        }

        phase += inc;
    }
}

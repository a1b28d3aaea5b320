#include "objects/signal/DoubleScope.h"

#include <algorithm>
#include <cstring>

Kestro_doublescope::Kestro_doublescope (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    typeName = "2xscope";
    description = "displays signals in time domain but with two input signals";
    categories = "Utility";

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
    addInlet ("audio inlet (second signal)", CONTYPE_SIGNAL);
    addInlet ("rms (ms)", CONTYPE_FLOAT);
    addOutlet ("audio out bypass (signal - unaffected)", CONTYPE_SIGNAL);
    addOutlet ("mousedown clicked", CONTYPE_FLOAT);

    initAttribute ("buffersize", "1");
    initAttribute ("retriggervalue", "0");
    initAttribute ("filter", "0.5");
    initAttribute ("ramp-in-time", "300");
    // View attributes, written here so a saved object carries them.
    initAttribute ("radius_minimum", "0.16");
    initAttribute ("radius_maximum", "1.203");
    initAttribute ("y_offset", "0");
    initAttribute ("back_image_opacity", "0.5");
    initAttribute ("back_image2", "");
    initAttribute ("opacity", "1.0");
    initAttribute ("glow_opacity", "0.4");
    initAttribute ("glow_size", "5.0");
    initAttribute ("back_glow_opacity", "0.2");
    initAttribute ("back_glow_size", "5");
    initAttribute ("back_glow_filter", "0.1");
    initAttribute ("centre_size", "5");
    initAttribute ("centre_colour", "000000");
    initAttribute ("centre_colour2", "00000000");
    initAttribute ("scope_type", "0");

    radius.store (getFloatAttribute ("radius"));
    retriggerValue.store (getFloatAttribute ("retriggervalue"));
    sweepLength.store (std::clamp ((int) getFloatAttribute ("buffersize"), 8, maxSweepLength));
}

void Kestro_doublescope::updateSweepLength() noexcept
{
    const double length = (double) sampleRate * (double) bufferTimeMs.load() / 1000.0;
    sweepLength.store (length >= (double) maxSweepLength ? maxSweepLength : std::max (8, (int) length));
}

void Kestro_doublescope::setSampleRate (float rate)
{
    SimpleObject::setSampleRate (rate);

    if (bufferTimeMs.load() > 0.0f)
        updateSweepLength();
}

void Kestro_doublescope::bang (int inlet)
{
    if (inlet == 1)
        sendBang (1);
    else if (inlet == 7)
        rampRestart.store (true);
}

void Kestro_doublescope::floatvalue (int inlet, const float* value)
{
    const float v = *value;

    switch (inlet)
    {
        case 1: bufferTimeMs.store (v); updateSweepLength(); break;
        case 3: retriggerValue.store (v); break;
        case 4: refreshMs.store (v); break;
        case 5: displayType.store ((int) v); break;
        case 7: rampPosition = 0; break;
        case 8: radius.store (v); break;
        case 9: scale.store (v); break;
        default: break; // 2 and 11 are accepted without effect
    }
}

void Kestro_doublescope::render (int n) noexcept
{
    if (rampRestart.load (std::memory_order_relaxed))
        rampPosition = 0;
    else
        rampPosition += n;

    std::memset (outlets[0]->buffer, 0, sizeof (float) * (size_t) n);
}

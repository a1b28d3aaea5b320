/*
 * Three control objects that turn incoming numbers or blocks into messages on their outlets.
 * Number comparison and the stored-number example act directly inside floatvalue. The snapshot
 * instead counts samples in render and sends from there, so it registers with the controller in
 * activate and leaves again in its destructor.
 */
#include "objects/signal/SimpleSelect.h"

#include "engine/SimpleObjectController.h"

SimpleSelect::SimpleSelect (int argc, const std::string* argv)
    : SimpleObject ("select", 2, 2, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "input number");
    setupInlet (CONTYPE_FLOAT, 1, "compare number");
    setupOutlet (CONTYPE_FLOAT, 0, "match (bang)");
    setupOutlet (CONTYPE_FLOAT, 1, "not matched (float)");
    setDescription ("test for matching numbers");
    setCategories ("Data, Control");
    compare = getFloatAttribute ("arg1");
}

void SimpleSelect::floatvalue (int inlet, const float* value)
{
    if (inlet == 0)
    {
        // Exact float comparison: -0 matches 0, NaN never matches.
        if (*value == compare)
            sendBang (0);
        else
            sendFloat (1, *value);
    }
    else if (inlet == 1)
    {
        // Sends nothing by itself; the new value counts from the next number on inlet 0.
        compare = *value;
    }
}

//==============================================================================
SimpleSnapshot::SimpleSnapshot (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("snapshot~");
    setDescription ("convert signal to number with optional update period (default 1 block)");
    setCategories ("Utility");

    addInlet ("signal input", CONTYPE_SIGNAL);
    addInlet ("sample period (ms)", CONTYPE_FLOAT);
    addOutlet ("float output", CONTYPE_FLOAT);
}

SimpleSnapshot::~SimpleSnapshot()
{
    // Undoes activate, so the controller does not go on pulling a destroyed object.
    if (getController() != nullptr)
        getController()->removeExtraSink (this);
}

void SimpleSnapshot::activate()
{
    if (getController() != nullptr)
        getController()->addExtraSink (this);
}

// Called whenever the rate or the milliseconds change, since the result depends on both. At 44100
// Hz and 10 ms: 1000 / 10 = 100, and 44100 / 100 = 441 samples.
void SimpleSnapshot::updatePeriod() noexcept
{
    // 0 ms gives 1000 / 0 = infinity and so a period of 0: every block sends.
    periodSamples = sampleRate / (1000.0f / periodMs);
}

void SimpleSnapshot::floatvalue (int inlet, const float* value)
{
    if (inlet != 1)
        return;

    periodMs = *value;
    updatePeriod();
}

void SimpleSnapshot::setSampleRate (float rate)
{
    sampleRate = rate;
    updatePeriod();
}

void SimpleSnapshot::render (int n) noexcept
{
    counter += n;

    // Whole blocks are counted; the surplus past the period is dropped.
    if ((float) counter >= periodSamples)
    {
        // Reset even when the inlet has no block, so a period can pass without a number being
        // sent.
        counter = 0;

        if (const float* in = inlets[0]->buffer)
            sendFloat (0, in[0]);
    }
}

//==============================================================================
templateObject::templateObject (int argc, const std::string* argv)
    : SimpleObject (argc, argv)
{
    setTypeName ("templateobject");
    setDescription ("example object");

    addInlet ("inlet", CONTYPE_FLOAT);
    addOutlet ("", CONTYPE_FLOAT);
    value = getFloatAttribute ("number");
}

void templateObject::floatvalue (int, const float* v)
{
    // Stored before the bang, which sends the member and not its argument.
    value = *v;
    bang (0);
}

void templateObject::bang (int)
{
    sendFloat (0, value);
}

/*
 * Forwards, gates or selects messages between ports, within the call that delivers them. The split
 * and join objects size their ports from arg1 when they are made and then relay what arrives
 * without remembering it. The spigot and switch objects keep the latest numbers in members, and
 * their floatvalue updates those members before calling bang, which does the sending. A bang from
 * outside therefore repeats the last state instead of needing a new number.
 */
#include "objects/control/SimpleRouting.h"

#include "engine/MessageDelivery.h"
#include "objects/control/SimpleArithmetic.h"
#include "objects/control/SimpleBasic.h"

namespace
{
/** Two ports, or the truncated first argument when that asks for more, up to
    4,096 as for "split~" and "join~": more could never be wired and would only
    exhaust memory. A larger request is logged once, when the object is made. */
int portCountFromArgument (SimpleObject& object, const char* name)
{
    constexpr int most = 4096;
    const float wanted = object.getFloatAttribute ("arg1");

    // Written as a negation so that NaN, which fails every comparison, also gives two ports, as do
    // zero and negative numbers.
    if (! (wanted > 2.0f))
        return 2;

    // Tested before the conversion to int, so huge and infinite requests end here; exactly 4096
    // passes on without a log line.
    if (wanted > (float) most)
    {
        object.print ("%s: %s ports asked for, made %d", name, object.getAttribute ("arg1").c_str(), most);
        return most;
    }

    // The value is now above 2 and at most 4096: 2.9 gives 2 ports and 5.7 gives 5.
    return numeric::truncateToInt32 (wanted);
}
} // namespace

//==============================================================================
SimpleSplit::SimpleSplit (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("split");
    setDescription ("copy input to two or more outputs - arg1 = number of outlets");
    setCategories ("Utility");
    addInlet ("", CONTYPE_FLOAT);

    const int count = portCountFromArgument (*this, "split");

    for (int k = 0; k < count; ++k)
        addOutlet ("", CONTYPE_FLOAT);
}

void SimpleSplit::bang (int)
{
    for (int k = 0; k < numOutlets; ++k)
        sendBang (k);
}

void SimpleSplit::floatvalue (int, const float* value)
{
    // The list is read once for all hops: ports change only while a load keeps
    // every delivery out (construction, adoption, teardown), never under a send.
    SimpleOutlet* const* const ports = outlets.data();
    const int count = numOutlets;

    // Every outlet is handed the same pointer, so the caller's float must stay valid until the
    // last outlet's chain has run.
    for (int k = 0; k < count; ++k)
        deliverFloat (*ports[k], value);
}

void SimpleSplit::stringvalue (int, const char* text)
{
    for (int k = 0; k < numOutlets; ++k)
        sendString (k, text);
}

//==============================================================================
SimpleJoin::SimpleJoin (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("join");
    setDescription ("join two inputs to output through one outlet. (arg1 - number of inlets to join)");
    setCategories ("Utility");

    const int count = portCountFromArgument (*this, "join");

    // The inlets are interchangeable: the handlers ignore the inlet number, so the output does not
    // tell where a message came in.
    for (int k = 0; k < count; ++k)
        addInlet ("", CONTYPE_FLOAT);

    addOutlet ("", CONTYPE_FLOAT);
}

void SimpleJoin::bang (int)
{
    sendBang (0);
}

void SimpleJoin::floatvalue (int, const float* value)
{
    // The outlet is indexed directly here, so an empty list has to be ruled out first.
    if (numOutlets > 0)
        deliverFloat (*outlets[0], value);
}

void SimpleJoin::stringvalue (int, const char* text)
{
    sendString (0, text);
}

//==============================================================================
SimpleSpigot::SimpleSpigot (int argc, const std::string* argv) : SimpleObject ("spigot", 2, 1, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "number");
    setupInlet (CONTYPE_FLOAT, 1, "valve (on/off)");
    setupOutlet (CONTYPE_FLOAT, 0, "");
    setDescription ("interruptible message connection");
    setCategories ("Utility");
}

void SimpleSpigot::bang (int)
{
    // A closed valve blocks output but not storage: 5 received while closed is kept, opening the
    // valve sends nothing, and the next bang sends 5.
    if (valve != 0.0f)
        sendFloatPointer (*this, 0, &stored);
}

void SimpleSpigot::floatvalue (int inlet, const float* value)
{
    if (inlet == 1)
    {
        // NaN opens the valve: it is not zero.
        valve = *value != 0.0f ? 1.0f : 0.0f;
    }
    else if (inlet == 0)
    {
        // Stored before the bang, which reads the member and not the argument.
        stored = *value;
        bang (0);
    }
}

//==============================================================================
SimpleSwitch::SimpleSwitch (int argc, const std::string* argv) : SimpleObject ("switch", 3, 1, argc, argv)
{
    setupInlet (CONTYPE_FLOAT, 0, "switch");
    setupInlet (CONTYPE_FLOAT, 1, "input 1");
    setupInlet (CONTYPE_FLOAT, 2, "input 2");
    setupOutlet (CONTYPE_FLOAT, 0, "");
    setDescription ("switch between input streams");
    setCategories ("Utility, Mapping");
    input1 = getFloatAttribute ("arg1");
    input2 = getFloatAttribute ("arg2");
}

void SimpleSwitch::activate()
{
    // One variable name is enough to read both again, which replaces numbers received on inlets 1
    // and 2. With plain arguments those numbers survive.
    if (argumentNamesVariable (*this, "arg1") || argumentNamesVariable (*this, "arg2"))
    {
        input1 = getFloatAttribute ("arg1");
        input2 = getFloatAttribute ("arg2");
    }
}

void SimpleSwitch::bang (int)
{
    // floatvalue stores nothing but 0 or 1 in the selector, so the exact comparison is enough.
    sendFloatPointer (*this, 0, selector == 1.0f ? &input2 : &input1);
}

void SimpleSwitch::floatvalue (int inlet, const float* value)
{
    if (inlet == 0)
        selector = *value != 0.0f ? 1.0f : 0.0f;
    else if (inlet == 1)
        input1 = *value;
    else if (inlet == 2)
        input2 = *value;

    // Any inlet triggers the selected input: with selector 1 and input2 at 7, a 3 on inlet 1 is
    // stored and 7 is sent again.
    bang (0);
}

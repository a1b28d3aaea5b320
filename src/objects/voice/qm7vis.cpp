/*
 * Takes numbers on a row of float inlets and hands each to the PostedNumber created for that
 * inlet, which is bound to this object and to the key from the port table; it has no outlets and
 * does no signal work.
 */
#include "objects/voice/qm7vis.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Port
{
    // Label shown for the inlet; it may differ from the key.
    const char* name;
    const char* key;
};

// Inlet 7 keeps its established name; the attribute it writes is "ampdecay".
constexpr Port ports[qm7vis::numInlets] = {
    { "inlet1 - frequency (1-10)", "frequency" }, { "mod index (0-10)", "mod_index" }, { "lfo amount", "lfo_amount" },
    { "lfo rate", "lfo_rate" },                   { "detune", "detune" },              { "distortion", "distortion" },
    { "ampattack", "ampattack" },                 { "anpdecay", "ampdecay" },          { "ampsustain", "ampsustain" },
    { "modattack", "modattack" },                 { "moddecay", "moddecay" },          { "modsustain", "modsustain" },
    { "timbre env amt", "timbreenv" },            { "ampenvrpt", "ampenvrpt" }
};
} // namespace

qm7vis::qm7vis (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("qm7vis");
    setDescription ("qm7vis");
    setCategories ("");

    for (int i = 0; i < numInlets; ++i)
    {
        addInlet (ports[i].name, CONTYPE_FLOAT);
        numbers[i] = std::make_unique<PostedNumber> (*this, ports[i].key);
    }
}

void qm7vis::floatvalue (int inlet, const float* value)
{
    // An inlet number outside the table is ignored, which keeps the array access in bounds.
    if (inlet >= 0 && inlet < numInlets)
        numbers[inlet]->post (*value);
}

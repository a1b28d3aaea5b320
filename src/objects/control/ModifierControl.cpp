#include "objects/control/ModifierControl.h"

#include "engine/KFParameter.h"

#include <algorithm>
#include <cmath>

ModifierControl::ModifierControl (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("modifierui");
    setDescription ("modifier ui control for using beside a main control for a modifier like velocity amount, aftertouch, or any other");
    setCategories ("UI");
    addInlet ("set value", CONTYPE_FLOAT);
    addOutlet ("output value", CONTYPE_FLOAT);
    addOutlet ("mouse hover status (1/0)", CONTYPE_FLOAT);
    initAttribute ("number", "0.0");
    initAttribute ("integer", "0");
    initAttribute ("min", "0");
    initAttribute ("max", "1");
    value = getFloatAttribute ("number");
}

void ModifierControl::bang (int)
{
    sendFloat (0, value);
}

void ModifierControl::floatvalue (int, const float* in)
{
    float x = *in;

    if (getFloatAttribute ("integer") != 0.0f)
        x = std::trunc (x);

    if (x == value)
        return;

    // "max" wins when "min" lies above it.
    value = std::min (getFloatAttribute ("max"), std::max (getFloatAttribute ("min"), x));

    // A parameter that is feeding this control is not set back: the value came from it.
    if (getListener() != nullptr && ! getListener()->isFeedingOnThisThread())
    {
        getListener()->setValue (value, { this, 0 });
        value = getListener()->getValue();
    }

    number.post (value); // writes "number" and repaints, on the message thread

    if (getParameter() != nullptr && ! getParameter()->isFeedingOnThisThread() && getParameter()->getValue() != value)
        getParameter()->setValueNotifyingHost (value, { this, 0 });

    bang (0);
}

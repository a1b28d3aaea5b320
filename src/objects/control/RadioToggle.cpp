/*
 * Two controls that store a number and send it on through bang. The radio object passes numbers on
 * as they come, while the button cuts and clamps them and posts the result to its "number"
 * attribute.
 */
#include "objects/control/RadioToggle.h"

#include <cstdlib>
#include <string>

RadioButtons::RadioButtons (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("radiobuttons");
    setDescription ("mutually exclusive buttons separated");
    setCategories ("");
    addInlet ("inlet", CONTYPE_FLOAT);
    addOutlet ("selected item number", CONTYPE_FLOAT);
    value = getFloatAttribute ("number");
}

void RadioButtons::bang (int)
{
    sendFloat (0, value);
}

void RadioButtons::floatvalue (int inlet, const float* x)
{
    // Stored before bang, which sends the member and not its argument.
    value = *x;
    bang (inlet);
}

void RadioButtons::stringvalue (int inlet, const char* text)
{
    // atof gives 0 for null, empty or non-numeric text, and reads leading digits: "3x" becomes 3.
    const float x = (float) std::atof (text != nullptr ? text : "");
    floatvalue (inlet, &x);
}

//==============================================================================
ToggleButton::ToggleButton (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("simplebutton");
    setDescription ("simple button");
    setCategories ("UI");
    addInlet ("input number", CONTYPE_FLOAT);
    addOutlet ("output number", CONTYPE_FLOAT);

    initAttribute ("min", "0");
    initAttribute ("max", "1");
    initAttribute ("number", "0.0");
    value = getFloatAttribute ("number");
    initAttribute ("size_width", "20");
    initAttribute ("size_height", "20");
    initAttribute ("colour_frame", "4c1130");
    initAttribute ("colour_back", "a2c4c9");
    initAttribute ("colour_fore", "32a7ff");
}

void ToggleButton::bang (int)
{
    sendFloat (0, value);
}

void ToggleButton::floatvalue (int inlet, const float* x)
{
    if (inlet != 0)
        return;

    // Cut toward zero before clamping: with the default range, 0.9 gives 0 and 2.7 becomes 2, then
    // 1. A fractional limit is therefore sent as it is, and "max" wins when "min" lies above it.
    float v = (float) (int) *x;
    const float low = getFloatAttribute ("min"), high = getFloatAttribute ("max");

    if (v < low)
        v = low;

    if (v > high)
        v = high;

    value = v;
    number.post (v);
    bang (0);
}

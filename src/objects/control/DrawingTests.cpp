/*
 * Sets up two objects for trying out the drawing layer, both taking their default size and colours
 * from writeTestDefaults. The first ignores all input, while the slider's floatvalue clamps a
 * number, stores it, posts it to the attribute and then calls bang, which sends the stored value.
 */
#include "objects/control/DrawingTests.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObjectController.h"

namespace
{
void writeTestDefaults (SimpleObject& o)
{
    o.initAttribute ("size_width", "100");
    o.initAttribute ("size_height", "30");
    o.initAttribute ("colour_frame", "c9bbb2");
    o.initAttribute ("colour_back", "aaa67c");
    o.initAttribute ("colour_fore", "fe8d8a");
}
} // namespace

SimpleInterfaceTest::SimpleInterfaceTest (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("interfacetest");
    setDescription ("gui object for testing drawing");
    setCategories ("UI, Text");
    initAttribute ("number", "0.0");
    writeTestDefaults (*this);
}

//==============================================================================
TestUISlider::TestUISlider (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("testuislider");
    setDescription ("uitest slider");
    setCategories ("UI");
    addInlet ("input number", CONTYPE_FLOAT);
    addOutlet ("output number", CONTYPE_FLOAT);

    initAttribute ("min", "0");
    initAttribute ("max", "1");
    initAttribute ("number", "0.0");
    value = getFloatAttribute ("number");
    writeTestDefaults (*this);
    initAttribute ("parameter", "");
}

void TestUISlider::bang (int)
{
    sendFloat (0, value);
}

void TestUISlider::floatvalue (int inlet, const float* x)
{
    if (inlet != 0)
        return;

    float v = *x;
    const float low = getFloatAttribute ("min"), high = getFloatAttribute ("max");

    // The upper bound is tested last and so wins when the bounds are crossed: with min 5 and max
    // 1, an input of 3 becomes 5 and then 1.
    if (v < low)
        v = low;

    if (v > high)
        v = high;

    value = v;
    number.post (v);
    bang (0);
}

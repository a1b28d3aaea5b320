#include "objects/control/SimpleMath.h"

#include <cmath>

namespace
{
/** One number inlet and one number outlet, both without a description. */
void setUpFunctionPorts (SimpleObject& o, const char* helpText)
{
    o.setupInlet (CONTYPE_FLOAT, 0, "");
    o.setupOutlet (CONTYPE_FLOAT, 0, "");
    o.description = helpText;
    o.categories = "Math";
}

/** Only inlet 0 replaces the stored input; any other inlet re-uses it. */
inline void storeInput (float& x, int inlet, const float* value) noexcept
{
    if (inlet == 0 && value != nullptr)
        x = *value;
}
} // namespace

//==============================================================================
SimpleSin::SimpleSin (int argc, const std::string* argv) : SimpleObject ("sin", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "sine of an angle of x radians (1 radian = 180/PI degrees)");
}

void SimpleSin::floatvalue (int inlet, const float* value)
{
    storeInput (x, inlet, value);
    sendFloat (0, std::sin (x));
}

SimpleCos::SimpleCos (int argc, const std::string* argv) : SimpleObject ("cos", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "cosine of an angle of x radians (180/PI degrees)");
}

void SimpleCos::floatvalue (int inlet, const float* value)
{
    storeInput (x, inlet, value);
    sendFloat (0, std::cos (x));
}

SimpleTan::SimpleTan (int argc, const std::string* argv) : SimpleObject ("tan", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "tangent of an angle of x radians (180/PI degrees)");
}

void SimpleTan::floatvalue (int inlet, const float* value)
{
    storeInput (x, inlet, value);
    sendFloat (0, std::tan (x));
}

SimpleATan::SimpleATan (int argc, const std::string* argv) : SimpleObject ("atan", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "principal value of the arc tangent of x, expressed in radians (180/PI degrees)");
}

void SimpleATan::floatvalue (int inlet, const float* value)
{
    storeInput (x, inlet, value);
    sendFloat (0, std::atan (x));
}

SimpleSqrt::SimpleSqrt (int argc, const std::string* argv) : SimpleObject ("sqrt", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "square root");
}

void SimpleSqrt::floatvalue (int inlet, const float* value)
{
    storeInput (x, inlet, value);
    sendFloat (0, x > 0.0f ? std::sqrt (x) : 0.0f); // NaN fails the test too and gives 0
}

SimpleExp::SimpleExp (int argc, const std::string* argv) : SimpleObject ("exp", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "the base-e exponential function of x, which is e raised to the power x: ex");
}

void SimpleExp::floatvalue (int inlet, const float* value)
{
    storeInput (x, inlet, value);

    // Above this e^x no longer fits a float.
    if ((double) x > maxExponent)
        x = (float) maxExponent;

    sendFloat (0, std::exp (x));
}

SimpleAbs::SimpleAbs (int argc, const std::string* argv) : SimpleObject ("abs", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "the absolute value of x: |x|");
}

void SimpleAbs::floatvalue (int inlet, const float* value)
{
    storeInput (x, inlet, value);
    sendFloat (0, std::fabs (x));
}

SimpleWrap::SimpleWrap (int argc, const std::string* argv) : SimpleObject ("wrap", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "outputs only fractional part of number 0-1");
}

void SimpleWrap::floatvalue (int inlet, const float* value)
{
    storeInput (x, inlet, value);
    sendFloat (0, x - std::floor (x));
}

//==============================================================================
SimpleMidiToFreq::SimpleMidiToFreq (int argc, const std::string* argv) : SimpleObject ("mtof", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "midi note to frequency device ((2^((x-69)/12) * 440.0)");
}

void SimpleMidiToFreq::bang (int)
{
    sendFloat (0, y);
}

void SimpleMidiToFreq::floatvalue (int inlet, const float* value)
{
    if (inlet == 0 && value != nullptr)
    {
        float note = *value;

        // NaN fails both tests and passes unchanged.
        if (note < 1.0f)
            note = 1.0f;
        else if (note > 127.0f)
            note = 127.0f;

        y = (float) (440.0 * std::exp2 (((double) note - 69.0) / 12.0));
    }

    sendFloat (0, y);
}

SimpleFreqToMidi::SimpleFreqToMidi (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    typeName = "ftom";
    addInlet ("input number", CONTYPE_FLOAT);
    addOutlet ("output number", CONTYPE_FLOAT);
    description = "frequency to midi";
    categories = "Math";
}

void SimpleFreqToMidi::bang (int)
{
    sendFloat (0, y);
}

void SimpleFreqToMidi::floatvalue (int inlet, const float* value)
{
    if (inlet == 0 && value != nullptr)
        y = 12.0f * std::log2 (*value / 440.0f) + 69.0f;

    sendFloat (0, y);
}

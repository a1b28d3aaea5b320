/*
 * Turns a single number into the result of a math function, with the trigonometric, root,
 * exponential, absolute and fraction objects sharing one base class. The base floatvalue stores
 * the input through storeInput, calls the virtual compute and sends what it returns, so a derived
 * class mainly supplies a name, a help text and a formula. The exponential also overrides
 * floatvalue to limit the input before handing it to the base. The two pitch conversions stand
 * outside that scheme and cache the result instead of the input, so a bang can send it again
 * without computing.
 */
#include "objects/control/SimpleMath.h"

#include <cmath>

namespace
{
/** One number inlet and one number outlet, both without a description. */
void setUpFunctionPorts (SimpleObject& o, const char* helpText)
{
    // Takes any SimpleObject, since "mtof" calls this too without being a SimpleMathFunction.
    o.setupInlet (CONTYPE_FLOAT, 0, "");
    o.setupOutlet (CONTYPE_FLOAT, 0, "");
    o.setDescription (helpText);
    o.setCategories ("Math");
}

/** Only inlet 0 replaces the stored input; any other inlet re-uses it. */
inline void storeInput (float& x, int inlet, const float* value) noexcept
{
    if (inlet == 0 && value != nullptr)
        x = *value;
}
} // namespace

//==============================================================================
SimpleMathFunction::SimpleMathFunction (const char* name, const char* help, int argc, const std::string* argv)
    : SimpleObject (name, 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, help);
}

void SimpleMathFunction::floatvalue (int inlet, const float* value)
{
    // The result is sent whether or not the input was replaced. Before the first number x is 0, so
    // a null pointer makes "cos" send 1.
    storeInput (x, inlet, value);
    sendFloat (0, compute (x));
}

SimpleSin::SimpleSin (int argc, const std::string* argv)
    : SimpleMathFunction ("sin", "sine of an angle of x radians (1 radian = 180/PI degrees)", argc, argv)
{
}

float SimpleSin::compute (float input) const noexcept
{
    return std::sin (input);
}

SimpleCos::SimpleCos (int argc, const std::string* argv)
    : SimpleMathFunction ("cos", "cosine of an angle of x radians (180/PI degrees)", argc, argv)
{
}

float SimpleCos::compute (float input) const noexcept
{
    return std::cos (input);
}

SimpleTan::SimpleTan (int argc, const std::string* argv)
    : SimpleMathFunction ("tan", "tangent of an angle of x radians (180/PI degrees)", argc, argv)
{
}

float SimpleTan::compute (float input) const noexcept
{
    return std::tan (input);
}

SimpleATan::SimpleATan (int argc, const std::string* argv)
    : SimpleMathFunction ("atan", "principal value of the arc tangent of x, expressed in radians (180/PI degrees)", argc, argv)
{
}

float SimpleATan::compute (float input) const noexcept
{
    return std::atan (input);
}

SimpleSqrt::SimpleSqrt (int argc, const std::string* argv)
    : SimpleMathFunction ("sqrt", "square root", argc, argv)
{
}

float SimpleSqrt::compute (float input) const noexcept
{
    return input > 0.0f ? std::sqrt (input) : 0.0f; // NaN fails the test too and gives 0
}

SimpleExp::SimpleExp (int argc, const std::string* argv)
    : SimpleMathFunction ("exp", "the base-e exponential function of x, which is e raised to the power x: ex", argc, argv)
{
}

void SimpleExp::floatvalue (int inlet, const float* value)
{
    // Above this e^x no longer fits a float.
    float limited = value != nullptr ? *value : 0.0f;
    // The limited copy is what gets stored, so 100 is kept as about 87.3365 and later sends re-use
    // that. NaN fails the test and is passed on.
    if ((double) limited > maxExponent)
        limited = (float) maxExponent;

    // Null has to stay null: passing the address of the substitute 0 would overwrite the stored x
    // on inlet 0 instead of re-using it.
    SimpleMathFunction::floatvalue (inlet, value != nullptr ? &limited : nullptr);
}

float SimpleExp::compute (float input) const noexcept
{
    return std::exp (input);
}

SimpleAbs::SimpleAbs (int argc, const std::string* argv)
    : SimpleMathFunction ("abs", "the absolute value of x: |x|", argc, argv)
{
}

float SimpleAbs::compute (float input) const noexcept
{
    return std::fabs (input);
}

SimpleWrap::SimpleWrap (int argc, const std::string* argv)
    : SimpleMathFunction ("wrap", "outputs only fractional part of number 0-1", argc, argv)
{
}

float SimpleWrap::compute (float input) const noexcept
{
    // floor rounds down rather than towards zero, so 2.75 gives 0.75 and -0.25 gives -0.25 + 1 =
    // 0.75. A tiny negative input such as -1e-9 rounds to exactly 1 in float.
    return input - std::floor (input);
}

//==============================================================================
SimpleMidiToFreq::SimpleMidiToFreq (int argc, const std::string* argv) : SimpleObject ("mtof", 1, 1, argc, argv)
{
    setUpFunctionPorts (*this, "midi note to frequency device ((2^((x-69)/12) * 440.0)");
}

void SimpleMidiToFreq::bang (int)
{
    // Sends 0 until a first number has set y.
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

        // Twelve notes double the frequency: 57 gives 220, 69 gives 440 and 81 gives 880. An input
        // of 0 has been raised to 1 by now and gives about 8.66 Hz.
        y = (float) (440.0 * std::exp2 (((double) note - 69.0) / 12.0));
    }

    sendFloat (0, y);
}

SimpleFreqToMidi::SimpleFreqToMidi (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    setTypeName ("ftom");
    addInlet ("input number", CONTYPE_FLOAT);
    addOutlet ("output number", CONTYPE_FLOAT);
    setDescription ("frequency to midi");
    setCategories ("Math");
}

void SimpleFreqToMidi::bang (int)
{
    sendFloat (0, y);
}

void SimpleFreqToMidi::floatvalue (int inlet, const float* value)
{
    // Inverts the "mtof" formula, in float: 880 gives 12 * 1 + 69 = 81. A negative frequency has
    // no real logarithm and gives NaN, which stays in y for later bangs. Null or another inlet
    // sends the previous result.
    if (inlet == 0 && value != nullptr)
        y = 12.0f * std::log2 (*value / 440.0f) + 69.0f;

    sendFloat (0, y);
}

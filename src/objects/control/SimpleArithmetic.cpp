/*
 * The two-operand math objects of the patch language. The shared base stores the left and right
 * operands, fills them from the object's arguments and sends what the subclass's compute returns;
 * a subclass adds its name, its argument layout and the formula. Arithmetic and comparison objects
 * send on a number at either inlet, while the logical and shift objects wait for the left one.
 * Since compute is const and sees just the two operands, a result depends on nothing but the last
 * number stored on each side.
 */
#include "objects/control/SimpleArithmetic.h"

#include "engine/MessageDelivery.h"
#include "engine/SimpleObjectController.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr const char* kComparisonResult = "result - boolean 0 or 1 (float)";

float truth (bool b) noexcept { return b ? 1.0f : 0.0f; }

/** The divisor of "mod" and "div": |int(r)|, with 0 counted as 1. Wide, because
    the magnitude of the most negative 32-bit integer does not fit in 32 bits. */
int64_t positiveDivisor (float r) noexcept
{
    // A divisor of -3.7 is cut to -3 and gives 3; 0.9 is cut to 0 and gives 1, so callers can
    // divide without a test of their own.
    const int64_t d = std::llabs ((int64_t) numeric::truncateToInt32 (r));
    return d == 0 ? 1 : d;
}
} // namespace

// Tells whether an argument's text is the name of a variable the controller knows, which means its
// number may differ once the patch is activated. A missing controller or an empty text counts as
// no.
bool argumentNamesVariable (SimpleObject& object, const char* key)
{
    if (object.getController() == nullptr)
        return false;

    const auto text = object.getAttributes().getAttribute (key);
    return ! text.empty() && object.getController()->findVariable (text).has_value();
}

//==============================================================================
SimpleOperator::SimpleOperator (const char* name, HotInlets hot, Arguments args, const char* help, int argc,
                                const std::string* argv, SimpleOperatorPorts texts)
    : SimpleObject (name, 2, 1, argc, argv), hotInlets (hot), arguments (args)
{
    setupInlet (CONTYPE_FLOAT, 0, texts.left);
    setupInlet (CONTYPE_FLOAT, 1, texts.right);
    setupOutlet (CONTYPE_FLOAT, 0, texts.result);
    setDescription (help);
    setCategories ("Math");
    // Sets the starting operands without sending: compute belongs to the subclass, which is not
    // yet constructed here.
    readArguments();
}

void SimpleOperator::readArguments()
{
    const float first = getFloatAttribute ("arg1");

    switch (arguments)
    {
        // The left operand is left as it was; the argument is the fixed right side, as the 5 in "+
        // 5".
        case Arguments::rightFromFirst:
            right = first;
            break;

        // With an argument of 1, "-" gives x - 1 for a number x on the left, and 1 - x for one on
        // the right while the left still holds 1.
        case Arguments::bothFromFirst:
            left = right = first;
            break;

        // Used by "pow": the first argument is the exponent and the second the base, so arguments
        // 2 and 10 give 10 squared, 100.
        case Arguments::rightFromFirstLeftFromSecond:
            right = first;
            left = getFloatAttribute ("arg2");
            break;
    }
}

void SimpleOperator::activate()
{
    // Other arguments read the same as at construction; re-reading them would
    // undo numbers that arrived meanwhile.
    if (argumentNamesVariable (*this, "arg1") || argumentNamesVariable (*this, "arg2"))
        readArguments();
}

void SimpleOperator::sendResult()
{
    // The one outlet, made in the constructor, takes the result straight away:
    // no outlet number to bound, as sendFloat would.
    const float result = compute (left, right);

    // Guards the dereference of the first outlet; with none, the result is dropped.
    if (numOutlets > 0)
        deliverFloat (**outlets.data(), &result);
}

void SimpleOperator::bang (int inlet)
{
    // Repeats the result from the stored operands. Objects with two hot inlets do not answer a
    // bang, and neither does the right inlet.
    if (hotInlets == HotInlets::leftOnly && inlet == 0)
        sendResult();
}

void SimpleOperator::floatvalue (int inlet, const float* value)
{
    // The operand is stored before sending, so the result already includes it. For a left-only
    // object a number on the right just waits: "&&" given 1 on the right sends nothing until the
    // left number comes.
    if (inlet == 0)
        left = *value;
    else if (inlet == 1)
        right = *value;

    // A number on the left sends in either kind, as a bang there does.
    if (hotInlets == HotInlets::both || inlet == 0)
        sendResult();
}

//==============================================================================
SimpleAdd::SimpleAdd (int argc, const std::string* argv)
    : SimpleOperator ("+", HotInlets::both, Arguments::rightFromFirst, "addition", argc, argv)
{
}

float SimpleAdd::compute (float l, float r) const noexcept { return l + r; }

SimpleSubtract::SimpleSubtract (int argc, const std::string* argv)
    : SimpleOperator ("-", HotInlets::both, Arguments::bothFromFirst,
                      "subtraction - arg1 inits both inlets (eg. 1-x and x-1)", argc, argv)
{
}

float SimpleSubtract::compute (float l, float r) const noexcept { return l - r; }

SimpleMultiply::SimpleMultiply (int argc, const std::string* argv)
    : SimpleOperator ("*", HotInlets::both, Arguments::rightFromFirst, "multiplication", argc, argv)
{
}

float SimpleMultiply::compute (float l, float r) const noexcept { return l * r; }

SimpleDivide::SimpleDivide (int argc, const std::string* argv)
    : SimpleOperator ("/", HotInlets::both, Arguments::bothFromFirst,
                      "division - arg1 inits both inlets (eg. 1/x and x/1)", argc, argv)
{
}

float SimpleDivide::compute (float l, float r) const noexcept
{
    // Either zero gives 0; a NaN divisor still divides.
    return r == 0.0f ? 0.0f : l / r;
}

SimplePower::SimplePower (int argc, const std::string* argv)
    : SimpleOperator ("pow", HotInlets::both, Arguments::rightFromFirstLeftFromSecond,
                      "to the power of", argc, argv, { "base (float)", "exponent (float)", "" })
{
}

float SimplePower::compute (float base, float exponent) const noexcept
{
    // std::pow would return an infinity here, which would spread through the objects downstream.
    if (base == 0.0f && exponent < 0.0f)
        return 0.0f;

    // A negative base has a real power only for whole exponents. The test needs no
    // integer conversion, so exponents beyond the 32-bit range are judged correctly.
    if (base < 0.0f && std::trunc (exponent) != exponent)
        return 0.0f;

    // Zero to the power of zero arrives here and gives 1; -2 to the power of 3 gives -8, while -8
    // to the power of 0.5 was already answered with 0.
    return std::pow (base, exponent);
}

SimpleMax::SimpleMax (int argc, const std::string* argv)
    : SimpleOperator ("max", HotInlets::both, Arguments::rightFromFirst, "outputs maximum value", argc, argv)
{
}

// A comparison with NaN is false, so the right operand is returned: a NaN on the left is dropped,
// one on the right is passed on.
float SimpleMax::compute (float l, float r) const noexcept { return l > r ? l : r; }

SimpleIsEqual::SimpleIsEqual (int argc, const std::string* argv)
    : SimpleOperator ("==", HotInlets::both, Arguments::rightFromFirst,
                      "logical is equal to", argc, argv, { "", "", kComparisonResult })
{
}

// Exact comparison with no tolerance, so values that differ in the last bit count as unequal. NaN
// equals nothing, itself included.
float SimpleIsEqual::compute (float l, float r) const noexcept { return truth (l == r); }

SimpleNotEqual::SimpleNotEqual (int argc, const std::string* argv)
    : SimpleOperator ("!=", HotInlets::both, Arguments::rightFromFirst,
                      "logical is not equal to", argc, argv, { "", "", kComparisonResult })
{
}

// The exact opposite of "==", so a NaN on either side gives 1.
float SimpleNotEqual::compute (float l, float r) const noexcept { return truth (! (l == r)); }

SimpleMoreThan::SimpleMoreThan (int argc, const std::string* argv)
    : SimpleOperator (">", HotInlets::both, Arguments::rightFromFirst,
                      "logical is more than", argc, argv, { "", "", kComparisonResult })
{
}

// A NaN on either side gives 0, here and in the three other ordering comparisons.
float SimpleMoreThan::compute (float l, float r) const noexcept { return truth (l > r); }

SimpleLessThan::SimpleLessThan (int argc, const std::string* argv)
    : SimpleOperator ("<", HotInlets::both, Arguments::rightFromFirst,
                      "logical is less than", argc, argv, { "", "", kComparisonResult })
{
}

float SimpleLessThan::compute (float l, float r) const noexcept { return truth (l < r); }

SimpleMoreThanEqualTo::SimpleMoreThanEqualTo (int argc, const std::string* argv)
    : SimpleOperator (">=", HotInlets::both, Arguments::rightFromFirst,
                      "logical is more than or equal to", argc, argv, { "", "", kComparisonResult })
{
}

// Not simply the reverse of "<": with a NaN operand both give 0.
float SimpleMoreThanEqualTo::compute (float l, float r) const noexcept { return truth (l >= r); }

SimpleLessThanEqualTo::SimpleLessThanEqualTo (int argc, const std::string* argv)
    : SimpleOperator ("<=", HotInlets::both, Arguments::rightFromFirst,
                      "logical is less than or equal to", argc, argv, { "", "", kComparisonResult })
{
}

float SimpleLessThanEqualTo::compute (float l, float r) const noexcept { return truth (l <= r); }

SimpleBitwiseAnd::SimpleBitwiseAnd (int argc, const std::string* argv)
    : SimpleOperator ("&", HotInlets::both, Arguments::rightFromFirst, "bitwise AND", argc, argv)
{
}

float SimpleBitwiseAnd::compute (float l, float r) const noexcept
{
    // Fractions are cut before the bits are combined: 6.9 and 3.2 become 6 and 3 and give 2. Going
    // back to float, a result needing more than 24 significant bits is rounded.
    return (float) (numeric::truncateToInt32 (l) & numeric::truncateToInt32 (r));
}

SimpleBitwiseOr::SimpleBitwiseOr (int argc, const std::string* argv)
    : SimpleOperator ("|", HotInlets::both, Arguments::rightFromFirst, "bitwise OR", argc, argv)
{
}

float SimpleBitwiseOr::compute (float l, float r) const noexcept
{
    // 4.5 and 1 become 4 and 1 and give 5; large results round as for "&".
    return (float) (numeric::truncateToInt32 (l) | numeric::truncateToInt32 (r));
}

SimpleModulo::SimpleModulo (int argc, const std::string* argv)
    : SimpleOperator ("%", HotInlets::both, Arguments::rightFromFirst,
                      "modulo operation - in1 % in2 (works with integer only)", argc, argv)
{
}

float SimpleModulo::compute (float l, float r) const noexcept
{
    int32_t d = numeric::truncateToInt32 (r);

    // Covers fractions too: 0.5 is cut to 0 and then counted as 1, which gives a remainder of 0
    // instead of a division by zero.
    if (d == 0)
        d = 1;

    // The remainder by -1 is always 0, and computing it for INT_MIN traps.
    if (d == -1)
        return 0.0f;

    // The remainder takes the sign of the left operand: -7 % 3 gives -1 and 7 % -3 gives 1. "mod"
    // differs here.
    return (float) (numeric::truncateToInt32 (l) % d);
}

SimpleMod::SimpleMod (int argc, const std::string* argv)
    : SimpleOperator ("mod", HotInlets::both, Arguments::rightFromFirst, "mod operation", argc, argv)
{
}

float SimpleMod::compute (float l, float r) const noexcept
{
    const int64_t d = positiveDivisor (r);
    const int64_t rest = (int64_t) numeric::truncateToInt32 (l) % d;
    // Moves a negative remainder into 0 to d - 1: for -7 and 3 the rest is -1, so 2 is sent.
    // Together with "div" this restores the dividend for a positive divisor: -3 * 3 + 2 = -7.
    return (float) (rest < 0 ? rest + d : rest);
}

SimpleDiv::SimpleDiv (int argc, const std::string* argv)
    : SimpleOperator ("div", HotInlets::both, Arguments::rightFromFirst, "div operation", argc, argv)
{
}

float SimpleDiv::compute (float l, float r) const noexcept
{
    // Floor division; 64-bit so that the most negative dividend cannot overflow.
    const int64_t d = positiveDivisor (r);
    const int64_t n = numeric::truncateToInt32 (l);
    // C++ division cuts toward zero, so negative dividends are first lowered by d - 1 to round
    // down: -7 by 3 becomes -9 / 3 = -3, and -6 by 3 becomes -8 / 3, cut to -2.
    return (float) (n < 0 ? (n - (d - 1)) / d : n / d);
}

SimpleLog::SimpleLog (int argc, const std::string* argv)
    : SimpleOperator ("log", HotInlets::both, Arguments::rightFromFirst,
                      "natural logarithm. base-e logarithm is the inverse of the natural exponential function (exp)",
                      argc, argv)
{
}

float SimpleLog::compute (float l, float base) const noexcept
{
    // The logarithm has no finite real value here, so a fixed, very low number stands for it and
    // keeps infinities and NaN out of the patch.
    if (l <= 0.0f)
        return -1000.0f;

    // A base of zero or below selects the natural logarithm.
    if (base <= 0.0f)
        return std::log (l);

    // Change of base: 8 with base 2 gives 3, within float rounding.
    return std::log (l) / std::log (base);
}

//==============================================================================
SimpleLogicalAnd::SimpleLogicalAnd (int argc, const std::string* argv)
    : SimpleOperator ("&&", HotInlets::leftOnly, Arguments::rightFromFirst, "logical AND gate", argc, argv)
{
}

float SimpleLogicalAnd::compute (float l, float r) const noexcept
{
    // Operands count as true by their whole part: 0.5 is false, while -1 and 2 are true.
    return truth (numeric::truncateToInt32 (l) != 0 && numeric::truncateToInt32 (r) != 0);
}

SimpleLogicalOr::SimpleLogicalOr (int argc, const std::string* argv)
    : SimpleOperator ("||", HotInlets::leftOnly, Arguments::rightFromFirst, "logcial OR gate", argc, argv)
{
}

float SimpleLogicalOr::compute (float l, float r) const noexcept
{
    // As with "&&", fractions below 1 in magnitude are false, so 0.9 and 0.9 give 0.
    return truth (numeric::truncateToInt32 (l) != 0 || numeric::truncateToInt32 (r) != 0);
}

SimpleBitwiseShiftLeft::SimpleBitwiseShiftLeft (int argc, const std::string* argv)
    : SimpleOperator ("<<", HotInlets::leftOnly, Arguments::rightFromFirst, "bitwise shift left", argc, argv)
{
}

float SimpleBitwiseShiftLeft::compute (float l, float r) const noexcept
{
    // Shifted as unsigned: shifting a negative signed value left is undefined.
    const uint32_t bits = (uint32_t) numeric::truncateToInt32 (l);
    // Shifting a 32-bit value by 32 or more is undefined, so just the low five bits count: 33
    // shifts by 1 and -1 by 31.
    const uint32_t count = (uint32_t) numeric::truncateToInt32 (r) & 31u;
    // Bits pushed out at the top are lost and the rest is read as signed: 1 shifted by 31 gives
    // -2147483648.
    return (float) (int32_t) (bits << count);
}

SimpleBitwiseShiftRight::SimpleBitwiseShiftRight (int argc, const std::string* argv)
    : SimpleOperator (">>", HotInlets::leftOnly, Arguments::rightFromFirst, "bitwise shift right", argc, argv)
{
}

float SimpleBitwiseShiftRight::compute (float l, float r) const noexcept
{
    // Sign-filling shift written out, so it does not rest on the compiler's choice.
    const int32_t value = numeric::truncateToInt32 (l);
    // The same five-bit mask as in "<<", so 32 leaves the value unshifted.
    const int count = (int) ((uint32_t) numeric::truncateToInt32 (r) & 31u);
    // Inverting a negative value makes it non-negative, so the shift brings in zeros that the
    // second inversion turns into ones. For -7 by 1: 6, then 3, then -4, which is -3.5 rounded
    // down.
    return (float) (value >= 0 ? value >> count : ~(~value >> count));
}

#pragma once

#include "engine/SimpleObject.h"
#include "engine/NumericHelpers.h"

#include <cstdint>
#include <string>

/** True when the creation argument under key names a patch variable. Objects
    are built before they know their controller, so such an argument reads as
    the variable's value only from activate() on. */
bool argumentNamesVariable (SimpleObject& object, const char* key);

//==============================================================================
/** Descriptions of an operator's two inlets and its outlet. */
struct SimpleOperatorPorts
{
    const char* left = "";
    const char* right = "";
    const char* result = "";
};

/** The two-operand message objects: each keeps a left and a right operand and
    sends one number computed from them from its single outlet.

    Either both inlets are hot (a number on either stores and sends), or only the
    left one is (a number on the right only stores; a bang on the left sends).
    Runs on whichever thread delivers the message; no allocation. */
class SimpleOperator : public SimpleObject
{
public:
    void render (int) override {}
    void bang (int inlet) override;
    void floatvalue (int inlet, const float* value) override;

    /** Reads the creation arguments again when one names a patch variable. */
    void activate() override;

protected:
    enum class HotInlets { both, leftOnly };

    /** Which operands the creation arguments fill (an operand not named starts at 0). */
    enum class Arguments { rightFromFirst, bothFromFirst, rightFromFirstLeftFromSecond };

    SimpleOperator (const char* name, HotInlets hot, Arguments arguments, const char* help, int argc,
                    const std::string* argv, SimpleOperatorPorts texts = {});

    /** The result for the current operands. */
    virtual float compute (float l, float r) const noexcept = 0;

    float left = 0.0f;
    float right = 0.0f;

private:
    void sendResult();
    void readArguments();

    HotInlets hotInlets;
    Arguments arguments;
};

//==============================================================================
// Both inlets hot.

class SimpleAdd final : public SimpleOperator
{
public:
    SimpleAdd (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleSubtract final : public SimpleOperator
{
public:
    SimpleSubtract (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleMultiply final : public SimpleOperator
{
public:
    SimpleMultiply (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleDivide final : public SimpleOperator
{
public:
    SimpleDivide (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimplePower final : public SimpleOperator
{
public:
    SimplePower (int argc, const std::string* argv);
    float compute (float base, float exponent) const noexcept override;
};

class SimpleMax final : public SimpleOperator
{
public:
    SimpleMax (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleIsEqual final : public SimpleOperator
{
public:
    SimpleIsEqual (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleNotEqual final : public SimpleOperator
{
public:
    SimpleNotEqual (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleMoreThan final : public SimpleOperator
{
public:
    SimpleMoreThan (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleLessThan final : public SimpleOperator
{
public:
    SimpleLessThan (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleMoreThanEqualTo final : public SimpleOperator
{
public:
    SimpleMoreThanEqualTo (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleLessThanEqualTo final : public SimpleOperator
{
public:
    SimpleLessThanEqualTo (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleBitwiseAnd final : public SimpleOperator
{
public:
    SimpleBitwiseAnd (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleBitwiseOr final : public SimpleOperator
{
public:
    SimpleBitwiseOr (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleModulo final : public SimpleOperator
{
public:
    SimpleModulo (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleMod final : public SimpleOperator
{
public:
    SimpleMod (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleDiv final : public SimpleOperator
{
public:
    SimpleDiv (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleLog final : public SimpleOperator
{
public:
    SimpleLog (int argc, const std::string* argv);
    float compute (float l, float base) const noexcept override;
};

//==============================================================================
// Left inlet hot, right inlet cold.

class SimpleLogicalAnd final : public SimpleOperator
{
public:
    SimpleLogicalAnd (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleLogicalOr final : public SimpleOperator
{
public:
    SimpleLogicalOr (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleBitwiseShiftLeft final : public SimpleOperator
{
public:
    SimpleBitwiseShiftLeft (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

class SimpleBitwiseShiftRight final : public SimpleOperator
{
public:
    SimpleBitwiseShiftRight (int argc, const std::string* argv);
    float compute (float l, float r) const noexcept override;
};

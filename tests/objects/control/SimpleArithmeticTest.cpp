/*
 * Sends numbers, bangs and text to the two-operand arithmetic objects and checks what leaves
 * outlet 0. In the table each row loads its own patch, feeds its inputs in order and compares the
 * last number sent. The remaining tests settle which inlets trigger an output, how text is read as
 * an operand, and how floats turn into the 32-bit integers that the bit, shift and remainder
 * objects work on. Operands persist between messages, so the order of inputs within a row or test
 * matters.
 */
#include "PatchHarness.h"
#include "objects/control/SimpleArithmetic.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Input
{
    int inlet;
    float value;
};

struct OperatorCase
{
    // The text may carry starting operands, the right one first. "pow 0 2" starts with exponent 0
    // and base 2, so 3 on inlet 1 gives 2 to the power of 3, which is 8.
    const char* object;
    std::vector<Input> inputs;
    float expected; // the last number sent
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OperatorCase. A row prints as "+ 3" with 2->0 4->1, value before inlet.
void PrintTo (const OperatorCase& c, std::ostream* os)
{
    *os << '"' << c.object << "\" with";

    for (const auto& in : c.inputs)
        *os << ' ' << in.value << "->" << in.inlet;
}

// NaN compares unequal even to itself, so an expected NaN needs its own check; infinities pass
// through the ordinary comparison.
void expectSameFloat (float expected, float actual)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual)) << actual;
    else
        EXPECT_FLOAT_EQ (expected, actual);
}

class Operators : public ::testing::TestWithParam<OperatorCase> {};
} // namespace

TEST_P (Operators, ComputeFromStoredOperands)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.object);
    ASSERT_TRUE (p.ok()) << p.error();

    for (const auto& in : c.inputs)
    {
        p->sendFloat (in.inlet, in.value);

        // The left-hot gates answer only on the left inlet.
        if (in.inlet == 0)
        {
            ASSERT_GT (p->count (0), 0);
        }
    }

    expectSameFloat (c.expected, p->lastFloat (0));
}

// For -7 and 3, % keeps the dividend's sign and gives -1, while mod gives 2 and div rounds down to
// -3, so that -3 * 3 + 2 = -7. A divisor of -3 acts like 3 in both. Shift counts use their low
// five bits: 33 acts as 1, so 1 << 33 is 2. 1e10 does not fit an int32 and becomes -2147483648,
// whose remainder by 3 is -2. A zero divisor yields 0 for /, % and mod, but div returns the
// dividend.
INSTANTIATE_TEST_SUITE_P (Table, Operators, ::testing::Values (
    OperatorCase { "+ 3", { { 0, 2.f } }, 5.f },
    OperatorCase { "+ 3", { { 0, 2.f }, { 1, 4.f } }, 6.f },
    OperatorCase { "- 1", { { 1, .25f } }, .75f },
    OperatorCase { "- 1", { { 0, .25f } }, -.75f },
    OperatorCase { "* 2", { { 0, 3.f } }, 6.f },
    OperatorCase { "/ 127", { { 0, 63.5f } }, .5f },
    OperatorCase { "/", { { 0, 5.f } }, 0.f },
    OperatorCase { "/ 2", { { 1, -0.f }, { 0, 5.f } }, 0.f },
    OperatorCase { "/ 2", { { 1, kNaN }, { 0, 5.f } }, kNaN },
    OperatorCase { "pow 0 2", { { 1, 3.f } }, 8.f },
    OperatorCase { "pow .5", { { 0, -8.f } }, 0.f },
    OperatorCase { "pow -1", { { 0, 0.f } }, 0.f },
    OperatorCase { "pow 3", { { 0, -2.f } }, -8.f },
    OperatorCase { "pow 1e10", { { 0, -2.f } }, kInf },
    OperatorCase { "max 5", { { 0, 2.f } }, 5.f },
    OperatorCase { "max 5", { { 0, kNaN } }, 5.f },
    OperatorCase { "== 1", { { 0, 1.f } }, 1.f },
    OperatorCase { "== 1", { { 0, kNaN } }, 0.f },
    OperatorCase { "!= 1", { { 0, 1.f } }, 0.f },
    OperatorCase { "!=", { { 1, kNaN }, { 0, kNaN } }, 1.f },
    OperatorCase { "> 1", { { 0, 2.f } }, 1.f },
    OperatorCase { "> 1", { { 0, 1.f } }, 0.f },
    OperatorCase { "< 1", { { 0, 0.f } }, 1.f },
    OperatorCase { "< 1", { { 0, kNaN } }, 0.f },
    OperatorCase { ">= 1", { { 0, 1.f } }, 1.f },
    OperatorCase { ">= 1", { { 0, kNaN } }, 0.f },
    OperatorCase { "<= 1", { { 0, 2.f } }, 0.f },
    OperatorCase { "<= 1", { { 0, 1.f } }, 1.f },
    OperatorCase { "& 6", { { 0, 3.9f } }, 2.f },
    OperatorCase { "& -1", { { 0, -5.f } }, -5.f },
    OperatorCase { "& -1", { { 0, kNaN } }, -2147483648.f },
    OperatorCase { "| 4", { { 0, 1.f } }, 5.f },
    OperatorCase { "&& 1", { { 0, .5f } }, 0.f },
    OperatorCase { "&& 1", { { 0, 2.f } }, 1.f },
    OperatorCase { "|| 0", { { 0, 0.f } }, 0.f },
    OperatorCase { "|| 0", { { 0, -1.f } }, 1.f },
    OperatorCase { "<< 33", { { 0, 1.f } }, 2.f },
    OperatorCase { "<< 1", { { 0, -3.f } }, -6.f },
    OperatorCase { "<< 31", { { 0, 1.f } }, -2147483648.f },
    OperatorCase { "<< 1", { { 0, -2147483648.f } }, 0.f },
    OperatorCase { ">> 1", { { 0, -8.f } }, -4.f },
    OperatorCase { ">> 33", { { 0, -8.f } }, -4.f },
    OperatorCase { ">> 31", { { 0, -1.f } }, -1.f },
    OperatorCase { "% 3", { { 0, -7.f } }, -1.f },
    OperatorCase { "% 0", { { 0, 5.f } }, 0.f },
    OperatorCase { "% -1", { { 0, -2147483648.f } }, 0.f },
    OperatorCase { "% 3", { { 0, 1e10f } }, -2.f },
    OperatorCase { "mod 3", { { 0, -7.f } }, 2.f },
    OperatorCase { "mod -3", { { 0, -7.f } }, 2.f },
    OperatorCase { "mod 0", { { 0, 5.f } }, 0.f },
    OperatorCase { "mod -2147483648", { { 0, -1.f } }, 2147483647.f },
    OperatorCase { "div 3", { { 0, -7.f } }, -3.f },
    OperatorCase { "div -3", { { 0, -7.f } }, -3.f },
    OperatorCase { "div 3", { { 0, 7.f } }, 2.f },
    OperatorCase { "div 0", { { 0, -5.f } }, -5.f },
    OperatorCase { "div 2", { { 0, -2147483648.f } }, -1073741824.f },
    OperatorCase { "log 2", { { 0, 8.f } }, 3.f },
    OperatorCase { "log 2", { { 0, 0.f } }, -1000.f },
    OperatorCase { "log 2", { { 0, -1.f } }, -1000.f },
    OperatorCase { "log 0", { { 0, std::exp (1.f) } }, 1.f },
    OperatorCase { "log 1", { { 0, 2.f } }, kInf },
    OperatorCase { "log", { { 0, kNaN } }, kNaN }),
    test::PrintedName());

TEST (Operators, IntegerConversion)
{
    struct Case { float in; int32_t out; };

    // Fractions are cut towards zero. NaN, infinity and values outside the range all become
    // INT32_MIN, where a plain C++ cast would be undefined. 2147483648 is the first float above
    // the range, while -2147483648 still fits and converts exactly.
    for (const auto& c : { Case { 2.9f, 2 }, Case { -2.9f, -2 }, Case { -2147483648.f, INT32_MIN },
                           Case { 2147483648.f, INT32_MIN }, Case { -1e10f, INT32_MIN }, Case { kNaN, INT32_MIN },
                           Case { kInf, INT32_MIN } })
    {
        SCOPED_TRACE (c.in);
        EXPECT_EQ (numeric::truncateToInt32 (c.in), c.out);
    }
}

TEST (Operators, BothInletsHot)
{
    auto p = test::patchWithObject ("+ 1");
    ASSERT_TRUE (p.ok()) << p.error();

    // A number on either inlet sends a result, but bangs on this object send nothing.
    p->sendBang (0);
    p->sendBang (1);
    EXPECT_EQ (p->count (0), 0);

    p->sendFloat (1, 2.f);
    p->sendFloat (5, 100.f); // no such inlet: sends from the operands as they are
    ASSERT_EQ (p->count (0), 2);
    // The left operand is still 0 and the right one is now 2, so the sum is 2. The 100 was not
    // stored.
    EXPECT_FLOAT_EQ (p->sent (0)[1].number, 2.f);
}

TEST (Operators, LeftInletHotOnly)
{
    for (const char* object : { "&& 1", "|| 1", "<< 1", ">> 1" })
    {
        SCOPED_TRACE (object);
        auto p = test::patchWithObject (object);
        ASSERT_TRUE (p.ok()) << p.error();

        // A number or bang on the right, or a number to a missing inlet, must stay silent here;
        // the left bang then sends exactly once.
        p->sendFloat (1, 0.f);
        p->sendFloat (5, 3.f);
        p->sendBang (1);
        EXPECT_EQ (p->count (0), 0);

        p->sendBang (0);
        EXPECT_EQ (p->count (0), 1);
    }

    // The stored right operand is used by the following bang.
    auto p = test::patchWithObject ("&& 0");
    // 1 && 0 sends 0. The 1 on the right is then stored silently, so the last output remains 0
    // until the bang computes 1 && 1.
    p->sendFloat (0, 1.f);
    p->sendFloat (1, 1.f);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 0.f);
    p->sendBang (0);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 1.f);
}

TEST (Operators, TextActsAsItsNumber)
{
    auto p = test::patchWithObject ("* 4");
    ASSERT_TRUE (p.ok()) << p.error();

    // 2.5 replaces the preset 4, but the left operand is still 0, so the product is 0. The 2 on
    // the left then gives 5.
    p->sendString (1, "2.5");
    EXPECT_FLOAT_EQ (p->lastFloat (0), 0.f);
    p->sendString (0, "2");
    EXPECT_FLOAT_EQ (p->lastFloat (0), 5.f);
    p->sendString (1, "@arg1 10"); // changes the attribute only
    EXPECT_EQ (p->count (0), 2);
    // Text that is no number counts as 0. The next product, 1 * 2.5, shows that the right operand
    // is neither 0 nor the 10 written to the attribute.
    p->sendString (0, "abc");
    EXPECT_FLOAT_EQ (p->lastFloat (0), 0.f);
    p->sendFloat (0, 1.f);
    EXPECT_FLOAT_EQ (p->lastFloat (0), 2.5f);
}

TEST (Operators, PortsAndTexts)
{
    auto power = test::patchWithObject ("pow");
    ASSERT_TRUE (power.ok()) << power.error();
    EXPECT_EQ (power->target()->getInlets()[0]->description, "base (float)");
    EXPECT_EQ (power->target()->getInlets()[1]->description, "exponent (float)");
    EXPECT_EQ (power->target()->getCategories(), "Math");

    auto less = test::patchWithObject ("<");
    EXPECT_EQ (less->target()->getOutlets()[0]->description, "result - boolean 0 or 1 (float)");
    EXPECT_EQ (less->target()->getDescription(), "logical is less than");
}

TEST (Operators, ArgumentNamingAVariableReadsItsValue)
{
    // The first line declares a variable and the last one wires the sum to the print object;
    // neither counts as an object, hence two. The argument resolves to 10, so an input of 1 prints
    // 11.
    auto c = test::loadPatch ({ "& offset 10", "+ arg1=\"offset\", name=\"+\",", "+ name=\"print\",", "> 0 0 1 0" });
    ASSERT_EQ (c->getObjects().size(), 2u);
    ASSERT_NE (c->getObjects()[0], nullptr);

    // Starts after loading, so that the text holds what the print object writes and no loading
    // output.
    test::CaptureStdout cap;
    const float one = 1.f;
    c->getObjects()[0]->floatvalue (0, &one);
    EXPECT_NE (cap.text().find ("print: 11.000000"), std::string::npos) << cap.text();
}

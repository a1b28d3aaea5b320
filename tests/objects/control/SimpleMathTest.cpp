/*
 * Sends control messages to the math objects and checks what leaves outlet 0. A table runs one
 * number through a fresh one-object patch per row; the plain tests after it cover what such a
 * table can't show, such as the sign of zero, the input an object keeps, and its answer to a bang
 * or to text. No patch is shared between tests, so their order doesn't matter.
 */
#include "objects/control/SimpleMath.h"
#include "support/CaseNames.h"
#include "support/PatchHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct FunctionCase
{
    const char* object;
    float in, out;
};

// gtest prints a parameter through this operator when a row fails; without it the struct would
// show as raw bytes.
std::ostream& operator<< (std::ostream& os, const FunctionCase& c)
{
    return os << c.object << " " << c.in;
}

// gtest registers the table under Table/MathFunction, so the plain TESTs below can reuse the suite
// name without using this fixture.
class MathFunction : public ::testing::TestWithParam<FunctionCase> {};

TEST_P (MathFunction, SendsResultOfInput)
{
    const auto& c = GetParam();
    auto p = test::patchWithObject (c.object);
    ASSERT_TRUE (p.ok()) << p.error();

    p->sendFloat (0, c.in);
    ASSERT_EQ (p->count (0), 1);
    EXPECT_FLOAT_EQ (p->lastFloat (0), c.out);
}

// wrap keeps x - floor(x), so -0.25 + 1 gives 0.75. mtof is held between notes 1 and 127: note 0
// gives the same 8.661957 as note 1, and 200 the same as 127. ftom runs the other way, 69 + 12 *
// log2(880 / 440) = 81. sqrt answers 0 for negative input and for NaN.
INSTANTIATE_TEST_SUITE_P (Table, MathFunction, ::testing::Values (
    FunctionCase { "sin", 1.5f, std::sin (1.5f) },
    FunctionCase { "cos", 0.0f, 1.0f },
    FunctionCase { "tan", 0.5f, std::tan (0.5f) },
    FunctionCase { "atan", 1.0f, 0.78539816f },
    FunctionCase { "sqrt", -4.0f, 0.0f },
    FunctionCase { "sqrt", 0.0f, 0.0f },
    FunctionCase { "sqrt", 9.0f, 3.0f },
    FunctionCase { "sqrt", std::numeric_limits<float>::quiet_NaN(), 0.0f },
    FunctionCase { "exp", 1.0f, 2.7182817f },
    FunctionCase { "exp", 100.0f, std::exp (87.3365f) },
    FunctionCase { "exp", -200.0f, 0.0f },
    FunctionCase { "abs", -3.0f, 3.0f },
    FunctionCase { "wrap", -0.25f, 0.75f },
    FunctionCase { "wrap", 2.5f, 0.5f },
    FunctionCase { "wrap", -3.0f, 0.0f },
    FunctionCase { "mtof", 69.0f, 440.0f },
    FunctionCase { "mtof", 60.0f, 261.62558f },
    FunctionCase { "mtof", 0.0f, 8.661957f },
    FunctionCase { "mtof", 1.0f, 8.661957f },
    FunctionCase { "mtof", 127.0f, 12543.853516f },
    FunctionCase { "mtof", 200.0f, 12543.853516f },
    FunctionCase { "ftom", 440.0f, 69.0f },
    FunctionCase { "ftom", 880.0f, 81.0f },
    FunctionCase { "ftom", 1000.0f, 83.213097f },
    FunctionCase { "ftom", 261.62558f, 60.0f }),
    test::PrintedName());

TEST (MathFunction, EdgeValuesKeepTheirIeeeForm)
{
    auto abs = test::patchWithObject ("abs");
    abs->sendFloat (0, -0.0f);
    EXPECT_EQ (abs->lastFloat (0), 0.0f);
    // -0.0 == 0.0 holds, so only the sign bit can show that the minus was removed.
    EXPECT_FALSE (std::signbit (abs->lastFloat (0)));

    auto mtof = test::patchWithObject ("mtof");
    mtof->sendFloat (0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isnan (mtof->lastFloat (0)));

    auto ftom = test::patchWithObject ("ftom");
    ftom->sendFloat (0, 0.0f);
    // log2(0) is minus infinity and the log of a negative number is NaN; ftom passes both on
    // instead of limiting them.
    EXPECT_EQ (ftom->lastFloat (0), -std::numeric_limits<float>::infinity());
    ftom->sendFloat (0, -5.0f);
    EXPECT_TRUE (std::isnan (ftom->lastFloat (0)));
}

TEST (MathFunction, ExpLimitsItsStoredInput)
{
    auto p = test::patchWithObject ("exp");
    p->sendFloat (0, 100.0f);

    auto* e = dynamic_cast<SimpleExp*> (p->target());
    ASSERT_NE (e, nullptr);
    // The object keeps the limited value, not the 100 it was sent. e^87.3365 is about 8.5e37,
    // still below the largest float of about 3.4e38, so the result stays finite.
    EXPECT_EQ (e->getInput(), 87.336502f);
    EXPECT_NEAR (p->lastFloat (0), 8.5067e37f, 0.0001e37f);
}

TEST (MathFunction, BangSendsNothingFromFunctionsAndStoredResultFromConversions)
{
    for (const char* name : { "sin", "cos", "tan", "atan", "sqrt", "exp", "abs", "wrap" })
    {
        SCOPED_TRACE (name);
        auto p = test::patchWithObject (name);
        ASSERT_TRUE (p.ok()) << p.error();
        p->sendFloat (0, 0.5f);
        p->sendBang (0);
        EXPECT_EQ (p->count (0), 1);
    }

    struct Conversion { const char* name; float in, out; };

    for (const auto& c : { Conversion { "mtof", 69.0f, 440.0f }, Conversion { "ftom", 880.0f, 81.0f } })
    {
        SCOPED_TRACE (c.name);
        auto p = test::patchWithObject (c.name);
        p->sendBang (0);
        ASSERT_EQ (p->count (0), 1);
        EXPECT_EQ (p->lastFloat (0), 0.0f); // nothing computed yet

        p->sendFloat (0, c.in);
        p->sendBang (0);
        ASSERT_EQ (p->count (0), 3);
        // Index 2 is the second bang's message: the first bang sent 0, the number sent its result,
        // and this bang repeats that result.
        EXPECT_FLOAT_EQ (p->sent (0)[2].number, c.out);
    }
}

TEST (MathFunction, TextActsAsItsNumber)
{
    auto p = test::patchWithObject ("sin");
    p->sendString (0, "1.5");
    ASSERT_EQ (p->count (0), 1);
    EXPECT_FLOAT_EQ (p->lastFloat (0), std::sin (1.5f));
}

TEST (MathFunction, PortsAndTexts)
{
    auto p = test::patchWithObject ("ftom");
    auto* o = p->target();
    ASSERT_EQ (o->getNumInlets(), 1);
    ASSERT_EQ (o->getNumOutlets(), 1);
    EXPECT_EQ (o->getInlets()[0]->description, "input number");
    EXPECT_EQ (o->getOutlets()[0]->description, "output number");
    EXPECT_EQ (o->getCategories(), "Math");
    EXPECT_EQ (o->getTypeName(), "ftom");

    auto m = test::patchWithObject ("mtof");
    EXPECT_EQ (m->target()->getTypeName(), "mtof");
    EXPECT_EQ (m->target()->getInlets()[0]->type, CONTYPE_FLOAT);
    EXPECT_EQ (m->target()->getDescription(), "midi note to frequency device ((2^((x-69)/12) * 440.0)");
}
} // namespace

/*
 * Renders operator~ and checks its samples for step size, periodicity, phase and control handling.
 * A shared helper builds a fresh patch for each call, so no phase or setting carries over and two
 * renders can be compared sample by sample. Settings go in as numbers before the first sample,
 * while frequency and phase offset are constant signals.
 */
#include "OscillatorMeasure.h"
#include "PatchHarness.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace
{
std::vector<float> operatorOutput (const std::vector<std::pair<int, float>>& numbers, float hz = 441.0f, float phaseSignal = 0.0f)
{
    auto p = test::patchWithObject ("operator~");
    // EXPECT is used because the ASSERT macros return void, which a function returning a vector
    // cannot do.
    EXPECT_TRUE (p.ok()) << p.error();
    p->setSignal (0, { hz });
    p->setSignal (2, { phaseSignal });

    // Sent in list order, so a later number for the same inlet overrides an earlier one.
    for (const auto& [inlet, value] : numbers)
        p->sendFloat (inlet, value);

    return test::renderSamples (p, 4410);
}

TEST (Operator, OutputIsQuantisedInStepsOf1Over256)
{
    const auto x = operatorOutput ({});
    float highest = 0.0f;

    for (float v : x)
    {
        // Scaling by a power of two is exact in float, so equality holds without a tolerance.
        ASSERT_EQ (v * 256.0f, std::trunc (v * 256.0f)) << v;
        highest = std::max (highest, std::abs (v));
    }

    // Truncation toward zero: only table entries that round to 1 reach 1.
    EXPECT_GE (highest, 255.0f / 256.0f);
    EXPECT_LE (highest, 1.0f);

    // 441 Hz at 44100 Hz repeats every 100 samples.
    for (size_t i = 100; i < x.size(); ++i)
        ASSERT_NEAR (x[i], x[i - 100], 1.0f / 256.0f + 1.0e-6f) << i;
}

TEST (Operator, OneBitGivesHalfSteps)
{
    std::set<float> levels;

    for (float v : operatorOutput ({ { 5, 1.0f } }))
        levels.insert (v);

    // -0.5, 0 and 0.5, and +-1 only at the few entries that round to exactly 1.
    EXPECT_TRUE (levels.count (-0.5f) && levels.count (0.0f) && levels.count (0.5f));

    for (float v : levels)
        EXPECT_TRUE (v == 0.0f || std::abs (v) == 0.5f || std::abs (v) == 1.0f) << v;
}

// The cycle is 100 samples long, so an offset of 0.5 compares sample i with the point 50 samples
// on. Truncation can move either side, hence the tolerance of one step.
TEST (Operator, ConstantPhaseOfHalfACycleInverts)
{
    const auto plain = operatorOutput ({});
    const auto inverted = operatorOutput ({}, 441.0f, 0.5f);

    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR (plain[i], -inverted[i], 1.0f / 256.0f + 1.0e-6f) << i;
}

TEST (Operator, ResetPhaseIsAQuarterCycleOnEveryTable)
{
    for (const float table : { 0.0f, 1.0f, 7.0f })
    {
        SCOPED_TRACE (table);
        // Without a frequency the phase holds, so the output is the peak.
        const auto x = operatorOutput ({ { 4, table }, { 3, 0.25f } }, 0.0f);
        EXPECT_GE (x.front(), 255.0f / 256.0f);
        // Equal ends across 4410 samples show that the phase did not drift.
        EXPECT_EQ (x.back(), x.front());
    }
}

TEST (Operator, WithoutFrequencySignalItHoldsAConstant)
{
    auto p = test::patchWithObject ("operator~");
    ASSERT_TRUE (p.ok()) << p.error();

    for (float v : test::renderSamples (p, 1024))
        ASSERT_EQ (v, 0.0f);
}

//==============================================================================
struct SettingCase
{
    int inlet;
    float value, equivalent;
};

class OperatorSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P (OperatorSetting, ValueActsAsItsEquivalent)
{
    const auto& c = GetParam();
    // The 12 sent first exposes a value on inlet 5 that is dropped instead of clamped: if 40 were
    // ignored, 12 would stay in force and differ from 32.
    EXPECT_EQ (operatorOutput ({ { 5, 12.0f }, { c.inlet, c.value } }),
               operatorOutput ({ { 5, 12.0f }, { c.inlet, c.equivalent } }));
}

INSTANTIATE_TEST_SUITE_P (Table, OperatorSetting, ::testing::Values (
    SettingCase { 5, 40.0f, 32.0f },
    SettingCase { 5, 0.0f, 1.0f },
    SettingCase { 5, 3.9f, 3.0f },
    SettingCase { 4, 2.7f, 2.0f },
    SettingCase { 4, -0.5f, 0.0f },
    SettingCase { 4, 8.0f, 0.0f },   // out of range: ignored
    SettingCase { 4, -3.0f, 0.0f }),  // out of range: ignored
    [] (const auto& row) { return test::caseName ("inlet", row.param.inlet, row.param.value); });

// Had they been taken as numbers, "1" would give half steps and "7" another table, so the output
// would differ from the default one.
TEST (Operator, TextsAndBangsAreIgnored)
{
    auto p = test::patchWithObject ("operator~");
    ASSERT_TRUE (p.ok()) << p.error();
    p->setSignal (0, { 441.0f });
    p->sendString (5, "1");
    p->sendBang (3);
    p->sendString (4, "7");
    EXPECT_EQ (test::renderSamples (p, 4410), operatorOutput ({}));
}
} // namespace

// The names parameterised tests get from their cases: only what GoogleTest takes
// in a name, and the signs and numbers that tell cases apart still told apart.
#include "support/CaseNames.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
TEST (CaseNames, TextBecomesANameGoogleTestTakes)
{
    struct Case
    {
        const char* text;
        const char* name;
    };
    // In "2->0 -3" the first '-' follows a digit and only joins, '>' becomes "gt", and the second
    // '-' follows a space, so it is a sign: 2_gt_0_minus_3.
    const Case cases[] {
        { "WideIsHorizontal", "WideIsHorizontal" },
        { "four driven lanes, 64 samples", "four_driven_lanes_64_samples" },
        { "+~ 0.25", "plus_tilde_0p25" },
        { "-~ 0.25", "minus_tilde_0p25" },
        { "*~ 2", "times_tilde_2" },
        { "\"pblep~ 440\" at 440 Hz", "pblep_tilde_440_at_440_Hz" },
        { "lumetra-fm-icon.png", "lumetra_fm_icon_png" },
        { "examples/hello.patch", "examples_hello_patch" },
        { "/~ 2", "over_tilde_2" },
        { "2->0 -3", "2_gt_0_minus_3" },
        { "1.", "1" },
        { ".5", "5" },
        { "  trailing and leading  ", "trailing_and_leading" },
        { "", "empty" },
        { " ,;() ", "empty" },
        { "Snow \xe2\x98\x83 \xe6\x97\xa5\xe6\x9c\xac", "Snow_U2603_U65E5_U672C" },
        { "stray \xff byte", "stray_UFF_byte" },
        { "cut \xe6\x97", "cut_UE6_U97" }, // a sequence the text ends inside
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto name = test::testName (c.text);
        EXPECT_EQ (name, c.name);
        // Checked apart from the expected name, so a wrong table entry cannot let a forbidden
        // character through.
        for (const char ch : name)
            EXPECT_TRUE ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_') << ch;
    }
}

TEST (CaseNames, PartsOfEveryKindJoinInOrder)
{
    // An enum is named by its number, so right gives "1" below.
    enum Inlet { left, right };
    const std::vector<std::pair<int, float>> numbers { { 1, 0.5f }, { 2, -3.0f } };

    EXPECT_EQ (test::caseName ("select 1", "compare", std::numeric_limits<float>::quiet_NaN(), "in", 2.0f),
               "select_1_compare_nan_in_2");
    // Six significant digits are enough to print 44100 without an exponent.
    EXPECT_EQ (test::caseName ("rate", 44100.0f, "table", 7), "rate_44100_table_7");
    // The floats print as "-inf", "3e+38", "1e-05" and "0.123457". The '-' in "1e-05" follows a
    // digit and an 'e', so it stays a sign instead of joining words.
    EXPECT_EQ (test::caseName (-std::numeric_limits<float>::infinity(), 3.0e38f, 1.0e-5, 0.1234567f),
               "minus_inf_3e_plus_38_1e_minus_05_0p123457");
    // The list is flattened pair by pair, to "1 0.5" and "2 -3", before signs and points are
    // replaced.
    EXPECT_EQ (test::caseName ("osc~", numbers), "osc_tilde_1_0p5_2_minus_3");
    EXPECT_EQ (test::caseName (std::string ("inlet"), right, true), "inlet_1_true");
    // A null text pointer becomes "none" instead of being read.
    EXPECT_EQ (test::caseName (static_cast<const char*> (nullptr), juce::String ("0.75")), "none_0p75");
    // Both parts leave nothing but spaces, which fall back to "empty".
    EXPECT_EQ (test::caseName ("", std::vector<int>()), "empty");
}

// The generators as INSTANTIATE_TEST_SUITE_P calls them.
TEST (CaseNames, GeneratorsNameFromFieldsOrFromThePrintedCase)
{
    struct Case
    {
        const char* object;
        float in;
        int unused;
    };
    // Neither the index 3 nor the field left out of NamedBy reaches the name.
    const ::testing::TestParamInfo<Case> info ({ "clip 0 1", -0.5f, 0 }, 3);
    EXPECT_EQ ((test::NamedBy<&Case::object, &Case::in>() (info)), "clip_0_1_minus_0p5");

    // GoogleTest prints a string in quotes; they turn into separators and vanish at both ends.
    const ::testing::TestParamInfo<std::string> text ("Acid Step", 0);
    EXPECT_EQ (test::PrintedName() (text), "Acid_Step");
    const ::testing::TestParamInfo<float> rate (22050.0f, 1);
    EXPECT_EQ (test::PrintedName() (rate), "22050");
}
} // namespace

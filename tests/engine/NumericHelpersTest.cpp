/*
 * Checks small numeric helpers for clamping, truncating, wrapping, flooring and text-to-double
 * conversion. Table rows pair an input with its expected result, while floor and parsing are held
 * against std::floor and std::strtod. Where the sign of a zero or a NaN result matters, comparison
 * goes through raw bits instead of ==. Each table loop traces its input, so a failing row can be
 * told from the others.
 */
#include "engine/NumericHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr float nanF = std::numeric_limits<float>::quiet_NaN();
constexpr float infF = std::numeric_limits<float>::infinity();
constexpr double nanD = std::numeric_limits<double>::quiet_NaN();
constexpr double infD = std::numeric_limits<double>::infinity();

// Compares representations, which == cannot do: -0.0 and 0.0 differ here although they are equal
// as numbers, and a NaN matches a NaN with the same bits although NaN == NaN is false.
bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}
} // namespace

TEST (NumericHelpers, ClampGivesTheLowerBoundForNaNAndCrossedBounds)
{
    struct Case { float v, lo, hi, out; };

    // The NaN row has -1 as its lower bound, so a helper that answered NaN with 0 would fail. With
    // the bounds crossed at 1 and 0, the value 0.5 is under the lower bound and gives 1, while 2
    // is not under it but exceeds the upper bound and gives 0.
    for (const auto& c : { Case { 0.5f, 0.0f, 1.0f, 0.5f }, Case { -2.0f, 0.0f, 1.0f, 0.0f }, Case { 7.0f, 0.0f, 1.0f, 1.0f },
                           Case { nanF, -1.0f, 1.0f, -1.0f }, Case { infF, 0.0f, 1.0f, 1.0f }, Case { -infF, 0.0f, 1.0f, 0.0f },
                           Case { 0.5f, 1.0f, 0.0f, 1.0f }, Case { 2.0f, 1.0f, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.v);
        // This equality takes -0 and +0 as the same, hence the separate sign check after the loop.
        EXPECT_EQ (numeric::clampToRange (c.v, c.lo, c.hi), c.out);
    }

    // A value at the lower bound comes back as the bound, so -0 against 0 gives +0.
    EXPECT_FALSE (std::signbit (numeric::clampToRange (-0.0f, 0.0f, 1.0f)));
}

TEST (NumericHelpers, TruncationsSaturateAndGiveTheirNaNAnswer)
{
    // Truncation goes toward zero: a floor would give -3 here.
    EXPECT_EQ (numeric::truncateSaturating (-2.9), -2);
    EXPECT_EQ (numeric::truncateSaturating (3e9), INT32_MAX);
    EXPECT_EQ (numeric::truncateSaturating (-3e9), INT32_MIN);
    // Half above INT32_MAX, yet its whole part still fits, so dropping the fraction and saturating
    // must agree.
    EXPECT_EQ (numeric::truncateSaturating (2147483647.5), INT32_MAX);
    EXPECT_EQ (numeric::truncateSaturating (nanD), 0);
    // The optional second argument replaces 0 as the answer for NaN.
    EXPECT_EQ (numeric::truncateSaturating (nanD, -1), -1);

    EXPECT_EQ (numeric::truncateToInt32 (-7.9f), -7);
    // A different convention from truncateSaturating: 2^31 is one past the largest int32_t and
    // gives INT32_MIN, not INT32_MAX, and NaN gives the same value.
    EXPECT_EQ (numeric::truncateToInt32 (2147483648.0f), INT32_MIN);
    EXPECT_EQ (numeric::truncateToInt32 (nanF), INT32_MIN);

    // Floats just under 2^31 are 128 apart, so 2147483648 - 128 = 2147483520 is the largest float
    // that an int32_t can hold.
    EXPECT_EQ (numeric::truncateWithinFloatRange (infF), 2147483520);
    EXPECT_EQ (numeric::truncateWithinFloatRange (-infF), -2147483520);
    EXPECT_EQ (numeric::truncateWithinFloatRange (nanF), 0);

    EXPECT_EQ ((numeric::truncateClamped<int64_t> (1e300, -9.2e18, 9.2e18, 0)), INT64_C (9200000000000000000));
    // 0.7 is under the lower bound 1, so the answer is 1 and not its truncated 0; 31.9 is inside
    // the range and only loses its fraction.
    EXPECT_EQ ((numeric::truncateClamped<int> (0.7f, 1.0f, 32.0f, 1)), 1);
    EXPECT_EQ ((numeric::truncateClamped<int> (31.9f, 1.0f, 32.0f, 1)), 31);
}

TEST (NumericHelpers, WrapIntoReducesFromEitherSideExactly)
{
    struct Case { double x, size, out; };

    // Results lie from 0 up to but not including size: -21.25 + 3 * 8 = 2.75. Adding 8 to -1e-300
    // rounds to 8 itself, which is outside that range, so 0 is expected. The row near 1e17 has a
    // quotient of about 4.9e13, too large for a 32-bit integer.
    for (const auto& c : { Case { 5.5, 8.0, 5.5 }, Case { 8.0, 8.0, 0.0 }, Case { -0.5, 8.0, 7.5 }, Case { 21.25, 8.0, 5.25 },
                           Case { -21.25, 8.0, 2.75 }, Case { 1e17 + 3.0, 2048.0, std::fmod (1e17 + 3.0, 2048.0) },
                           Case { -1e-300, 8.0, 0.0 }, Case { nanD, 8.0, 0.0 }, Case { infD, 8.0, 0.0 }, Case { -infD, 8.0, 0.0 } })
    {
        SCOPED_TRACE (c.x);
        const double r = numeric::wrapInto (c.x, c.size);
        EXPECT_TRUE (sameBits (r, c.out)) << r;
    }

    // The float form: -65537 + 2 * 65536 = 65535, exact in a float.
    EXPECT_EQ (numeric::wrapInto (-65537.0f, 65536.0f), 65535.0f);
}

TEST (NumericHelpers, WrapCycleKeepsAPhaseInsideOneCycle)
{
    struct Case { float p, out; };

    // In float, 1 + -1e-30 rounds to 1, which is already the next cycle, so the tiny negative
    // phase must come out as 0.
    for (const auto& c : { Case { 0.25f, 0.25f }, Case { 1.0f, 0.0f }, Case { 3.75f, 0.75f }, Case { -0.25f, 0.75f },
                           Case { -1e-30f, 0.0f }, Case { nanF, 0.0f }, Case { infF, 0.0f }, Case { -infF, 0.0f } })
    {
        SCOPED_TRACE (c.p);
        EXPECT_EQ (numeric::wrapCycle (c.p), c.out);
    }
}

TEST (NumericHelpers, FloorExactMatchesTheLibraryFloorBitForBit)
{
    // From 2^52 = 4503599627370496 upward a double has no fraction bits, so the values on either
    // side of it test the switch from rounding to passing through. The largest ones do not fit a
    // 64-bit integer, and -0.0 must keep its sign.
    std::vector<double> values { 0.0, -0.0, 0.5, -0.5, 1.0, -1.0, -1e-300, 1e-300, 2.5, -2.5, 4503599627370495.5, -4503599627370495.5,
                                 4503599627370496.0, -4503599627370497.0, 1e300, -1e300, nanD, infD, -infD };

    // A step of 0.125 is exact in binary, so the loop lands on each whole number from -3 to 3
    // without drift.
    for (double v = -3.0; v <= 3.0; v += 0.125)
        values.push_back (v);

    for (double v : values)
    {
        SCOPED_TRACE (v);
        EXPECT_TRUE (sameBits (numeric::floorExact (v), std::floor (v)));
        const float f = (float) v;
        // Widening float to double is exact and keeps the sign of zero, so the same bit comparison
        // serves both widths.
        EXPECT_TRUE (sameBits ((double) numeric::floorExact (f), (double) std::floor (f)));
    }
}

TEST (NumericHelpers, ParseDoubleMatchesStrtodBitForBitOnATable)
{
    // Plain decimals (the fast reading), the edges of its limits, and the forms it
    // hands to strtod: each must come out exactly as strtod reads it.
    const char* const texts[] = {
        "0", "-0", "0.0", "-0.0", "1", "-1", "12", "440", "0.5", "-0.25", ".5", "-.5", "5.", "-5.", "007", "0.000",
        "0.1", "0.2", "0.3", "0.7", "1.1", "2.675", "0.015625", "123.456", "99999.99999", "3.14159265358979",
        "0.1234567890123456789", "1234567890123456789", "12345678901234567890", "9007199254740992", "9007199254740993",
        "900719925474099.3", "0.0000000000000000000001", "0.00000000000000000000001", "1.0000000000000000000000",
        "0.30000000000000004", "-953387952780.6487", "4294967296", "2147483647.5", "-2147483648", "1e5", "1E-3", "5.e3", "2.5e", "2.5e+",
        "0x10", "0X1p3", "-0x8", "inf", "-infinity", "nan", " 7", "\t-3.5", "+4", "+.5", "-", ".", "", "-.", "--5",
        "abc", "12abc", "1.5.3", "3,5", "7 8", "42\"", "1.25 0 3", "0.5\",", "1..2", "-0x", "0e", "00.00e1"
    };

    for (const char* text : texts)
    {
        SCOPED_TRACE (text);
        // Only the value is compared, not where reading stopped. Bits matter for text such as
        // "-0", which gives -0, against "-", which holds no number and gives +0.
        EXPECT_TRUE (sameBits (numeric::parseDouble (text), std::strtod (text, nullptr)));
    }
}

TEST (NumericHelpers, ParseDoubleMatchesStrtodOnARandomSweep)
{
    // A fixed seed makes a failing text come up again on the next run.
    std::mt19937_64 random (20261217);
    // Gives 0 to n - 1; n must be above zero because it is the divisor.
    const auto below = [&] (int n) { return (int) (random() % (uint64_t) n); };
    const char* const endings[] = { "", " ", "\"", ",", "e", "e7", "E-2", "x", ".", "a", "\t1" };
    char text[96];

    for (int k = 0; k < 200000; ++k)
    {
        std::string s;

        switch (below (3))
        {
            case 0:
            {
                // Digit strings of every length around the limits of the fast reading.
                if (below (3) == 0)
                    s += '-';

                // Up to 21 whole digits and 25 fraction digits. Both counts can be 0, which leaves
                // an empty text, a lone "-" or a lone ".".
                const int whole = below (22), fraction = below (4) == 0 ? 0 : below (26);

                for (int d = 0; d < whole; ++d)
                    s += (char) ('0' + (d == 0 && below (2) == 0 ? 0 : below (10)));

                // A text without fraction digits still gets a point one time in four, as in "5.".
                if (fraction > 0 || below (4) == 0)
                    s += '.';

                for (int d = 0; d < fraction; ++d)
                    s += (char) ('0' + below (10));

                break;
            }
            case 1:
            {
                // Values as a program writes them: shortest-exact and fixed forms.
                const double v = std::ldexp ((double) (random() >> 11), below (80) - 70) * (below (2) == 0 ? 1 : -1);

                // Seventeen significant digits are enough to identify any double. The fixed form
                // can round a small value down to text like "-0.000", which has to keep its sign.
                if (below (2) == 0)
                    std::snprintf (text, sizeof text, "%.17g", v);
                else
                    std::snprintf (text, sizeof text, "%.*f", below (12), v);

                s = text;
                break;
            }
            default:
            {
                // Short numbers with few digits, the patch text's own.
                std::snprintf (text, sizeof text, "%d.%0*d", below (2000) - 1000, 1 + below (6), below (1000000));
                s = text;
                break;
            }
        }

        // Some endings continue the number, as "e7" does after plain digits, while others, such as
        // a bare "e" or a comma, must stop the reading without changing the value.
        s += endings[below ((int) (sizeof endings / sizeof endings[0]))];
        const double fast = numeric::parseDouble (s.c_str());
        const double slow = std::strtod (s.c_str(), nullptr);

        // One mismatch ends the sweep, since a broken helper could otherwise report thousands of
        // them.
        if (! sameBits (fast, slow))
        {
            ADD_FAILURE() << "\"" << s << "\": " << fast << " against strtod's " << slow;
            break;
        }
    }
}

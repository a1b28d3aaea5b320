/*
 * Pins down the basic drawing types: parsing of hex colours, the colours held by a gradient, the
 * state of a bitmap after it receives an image, and the default font. Most of the detail is in the
 * colour table, which fixes what malformed text turns into.
 */
#include "views/KestroDrawingTypes.h"
#include "views/juceBitmap.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

namespace
{
struct HexCase
{
    const char* text;
    CColor expected;
};

void PrintTo (const HexCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class HexColour : public ::testing::TestWithParam<HexCase> {};

TEST_P (HexColour, Parses)
{
    const auto& c = GetParam();
    const auto got = MakeCColorFromHex (c.text);
    // The components are cast to int so that the failure message shows numbers and not characters.
    EXPECT_EQ (got, c.expected) << '"' << c.text << "\" gave " << (int) got.red << ' ' << (int) got.green << ' '
                                << (int) got.blue << ' ' << (int) got.alpha;
}

// Digits are read in pairs, so "33" becomes 3 * 16 + 3 = 51. "#ff0000" splits into "#f", "f0" and
// "00": the pair with the sign gives 0, "f0" gives 240 as green, and the single digit left over
// does not touch the alpha.
INSTANTIATE_TEST_SUITE_P (Table, HexColour, ::testing::Values (
    HexCase { "eeeeee", { 238, 238, 238, 255 } },
    HexCase { "44444433", { 68, 68, 68, 51 } },
    HexCase { "FF8c00", { 255, 140, 0, 255 } },         // either case
    HexCase { "", { 0, 0, 0, 255 } },                   // too short: opaque black
    HexCase { "fff", { 0, 0, 0, 255 } },
    HexCase { "fffff", { 0, 0, 0, 255 } },
    HexCase { "ff00000", { 255, 0, 0, 255 } },          // a seventh digit alone sets no alpha
    HexCase { "#ff0000", { 0, 240, 0, 255 } },          // the sign is not skipped
    HexCase { "ff0000zz", { 255, 0, 0, 0 } },           // non-digits give 0: transparent red
    HexCase { "00ff0080ffff", { 0, 255, 0, 128 } }),    // past the eighth: ignored
    test::PrintedName());

TEST (CGradient, KeepsEveryColourAdded)
{
    CGradient g;
    g.addColor (kRedCColor, 0.0f, 0.0f);
    g.addColor (kGreenCColor, 0.5f, 9.0f);
    g.addColor (kBlueCColor, 1.0f, 1.0f);
    ASSERT_EQ (g.colours.size(), 3u);
    EXPECT_EQ (g.colours[2], kBlueCColor);
}

TEST (juceBitmap, InvalidImageClearsTheSizeButKeepsTheData)
{
    static const char bytes[] = "png?";
    juceBitmap b;
    // A valid 7 x 3 image comes first, so that the size of zero below is a change and not the
    // initial state.
    b.setImage (juce::Image (juce::Image::ARGB, 7, 3, true), nullptr, 0, "x");
    EXPECT_EQ (*b.getSize(), (CPoint { 7.0, 3.0 }));
    EXPECT_FALSE (b.loaded); // no data given

    b.setImage (juce::Image(), bytes, 4, "name_png");
    EXPECT_EQ (*b.getSize(), (CPoint { 0.0, 0.0 }));
    EXPECT_TRUE (b.loaded);
    // Compares addresses: the bitmap refers to the caller's bytes and holds no copy, so those
    // bytes must outlive it.
    EXPECT_EQ (b.resourceData, bytes);
    EXPECT_EQ (b.resourceSize, 4);
    EXPECT_EQ (b.resourceName, "name_png");
}

TEST (gSystemFont, IsLucidaGrande12)
{
    EXPECT_EQ (gSystemFont.name, "Lucida Grande");
    EXPECT_EQ (gSystemFont.size, 12);
    EXPECT_EQ (gSystemFont.style, 0);
}
} // namespace

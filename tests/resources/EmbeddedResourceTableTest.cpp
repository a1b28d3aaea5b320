// The 209 embedded resources: their tables, names and lookups, and that every
// entry is of its kind (image of its size, icon, font, preset).

#include "guikit/EmbeddedResources.h"

#include "BinaryData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/CaseNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <set>
#include <string>

namespace
{
// The upper limit of the loops over the table in this file. The first test holds it against the
// table's real length; the others index up to it without a check of their own.
constexpr int entries = 209;

// Makes a std::string, so that comparisons and sets work on the characters and not on the
// pointers. The index must lie between 0 and entries - 1.
std::string fileName (int i) { return BinaryData::originalFilenames[i]; }
bool endsWith (const std::string& s, const std::string& end)
{
    // The length is compared first because the sizes are unsigned: for a name shorter than the
    // ending the subtraction would wrap round, and compare would throw std::out_of_range.
    return s.size() >= end.size() && s.compare (s.size() - end.size(), end.size(), end) == 0;
}

/** The lookup's hash: h = 31 h + c over the name's bytes, each taken as a signed byte. */
uint32_t nameHash (const char* name)
{
    uint32_t h = 0;
    // Unsigned arithmetic wraps at 32 bits by definition, so long names are fine: "ab" gives 31 *
    // 97 + 98 = 3105. The cast to signed char fixes the sign on platforms where plain char is
    // unsigned; a byte of 0xE9 adds -23 everywhere.
    for (; *name != 0; ++name)
        h = 31u * h + (uint32_t) (int32_t) (signed char) *name;
    return h;
}

TEST (ResourceTable, HoldsTheEntriesOfEachKindInTableOrder)
{
    // Comes first and aborts on failure, since the lookups below go up to index 208.
    ASSERT_EQ (BinaryData::namedResourceListSize, entries);

    struct Range
    {
        // Both ends belong to the range.
        int first, last;
        const char* extension;
    };
    // Entry 116 and entries 156 to 163 are left out, as fonts and one SVG are mixed there.
    // Together the kinds make 114 XML, 42 PNG, 45 SVG and 8 font entries, 209 in all.
    for (const auto& r : { Range { 0, 113, ".xml" }, Range { 114, 115, ".png" }, Range { 117, 155, ".png" },
                           Range { 164, 207, ".svg" }, Range { 208, 208, ".png" } })
        for (int i = r.first; i <= r.last; ++i)
            EXPECT_TRUE (endsWith (fileName (i), r.extension)) << i << " " << fileName (i);

    struct Entry
    {
        int index;
        const char* file;
    };
    // Pins single names, many of them at the edges of the ranges, so that an inserted or removed
    // resource shows up as a shift even where its neighbours have the same extension.
    for (const auto& e : { Entry { 114, "lumetra-fm-icon.png" }, Entry { 115, "Background.png" },
                           Entry { 116, "BarlowSemiCondensed-Regular.ttf" }, Entry { 117, "BrowserButtonDark-72x72.png" },
                           Entry { 143, "SettingsButtonDark-72x72.png" }, Entry { 153, "UndoButtonLight-72x72.png" },
                           Entry { 154, "KV-logo-orange-dot.png" }, Entry { 155, "KV-logo-white-orange-dot.png" },
                           Entry { 156, "kvlogoblack.svg" }, Entry { 157, "Oswald-Bold.ttf" }, Entry { 160, "Sintony-Bold.otf" },
                           Entry { 163, "Sintony-Regular.ttf" }, Entry { 164, "account.svg" }, Entry { 171, "close-no-circle.svg" },
                           Entry { 207, "wave.svg" }, Entry { 208, "KV-grey.png" } })
        EXPECT_EQ (fileName (e.index), e.file) << e.index;
}

TEST (ResourceTable, NamesAndTheirHashesAreDistinct)
{
    // Sets drop duplicates, so a size below 209 means that a name, a file or a hash occurs twice.
    std::set<std::string> names, files;
    std::set<uint32_t> hashes;

    for (int i = 0; i < entries; ++i)
    {
        names.insert (BinaryData::namedResourceList[i]);
        files.insert (fileName (i));
        hashes.insert (nameHash (BinaryData::namedResourceList[i]));
    }

    EXPECT_EQ ((int) names.size(), entries);
    EXPECT_EQ ((int) files.size(), entries);
    EXPECT_EQ ((int) hashes.size(), entries);
}

TEST (ResourceTable, EveryEntryResolvesByResourceNameAndByFileName)
{
    for (int i = 0; i < entries; ++i)
    {
        SCOPED_TRACE (fileName (i));
        // Started at -1, so that a positive size can only come from the lookup itself.
        int byName = -1, byFile = -1;
        const char* resourceName = nullptr;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], byName);
        ASSERT_NE (data, nullptr);
        EXPECT_GT (byName, 0);
        // Compares pointers: both ways of asking must lead to the same stored bytes, not just to
        // equal ones. The optional third argument hands back the resource name of the entry found.
        EXPECT_EQ (findEmbeddedResource (fileName (i).c_str(), byFile, &resourceName), data);
        EXPECT_EQ (byFile, byName);
        EXPECT_STREQ (resourceName, BinaryData::namedResourceList[i]);
    }
}

TEST (ResourceTable, LookupsTakeOnlyTheirOwnKindOfName)
{
    int n = -1;
    // getNamedResource takes the identifier form of a name, findEmbeddedResource the original file
    // name. The next check shows that the file name finds nothing here.
    EXPECT_NE (BinaryData::getNamedResource ("Background_png", n), nullptr);
    EXPECT_EQ (n, BinaryData::Background_pngSize);

    // Reset so that the 0 below proves that a failed lookup writes the size and does not leave the
    // old one.
    n = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("Background.png", n), nullptr);
    EXPECT_EQ (n, 0);

    const char* resourceName = nullptr;
    const char* data = findEmbeddedResource ("SettingsButtonDark-72x72.png", n, &resourceName);
    // Entry 143 is the one pinned to this file name in the table order test.
    EXPECT_EQ (data, BinaryData::getNamedResource (BinaryData::namedResourceList[143], n));
    // The identifier is not the file name with every special character replaced: the hyphen is
    // dropped, while the dot becomes an underscore.
    EXPECT_STREQ (resourceName, "SettingsButtonDark72x72_png");

    // A name the patch might carry with a typing error finds nothing.
    n = -1;
    EXPECT_EQ (findEmbeddedResource ("SettingsButtonDark-72x27.png", n), nullptr);
    EXPECT_EQ (n, 0);
}

//==============================================================================
struct ImageCase
{
    const char* file;
    // The frames are stacked downwards, so the image is width by frameHeight * frames; a picture
    // that does not move has one frame.
    int width, frameHeight, frames;
};

// Has to stay in the namespace of ImageCase for GoogleTest to find it; failures then name the
// file.
void PrintTo (const ImageCase& c, std::ostream* os) { *os << c.file; }

/** Every PNG: its frame size (from its name, or from the view the patch gives it)
    and the frames its control plays. */
const ImageCase images[] = {
    { "lumetra-fm-icon.png", 512, 512, 1 },
    { "Background.png", 2700, 1800, 1 },
    { "BrowserButtonDark-72x72.png", 72, 72, 5 },
    { "BrowserButtonLight-72x72.png", 72, 72, 5 },
    { "DarkModeFrame-Full.png", 2700, 1800, 1 },
    { "DarkModeFrame-Simple.png", 2700, 1800, 1 },
    { "FixSwitchOPR1-108x36.png", 108, 36, 2 },
    { "FixSwitchOPR2-108x36.png", 108, 36, 2 },
    { "FreezeButtonDark-48x48.png", 48, 48, 5 },
    { "FreezeButtonLight-48x48.png", 48, 48, 5 },
    { "LFOModDirectionSwitch-48x36.png", 48, 36, 2 },
    { "LFOShape-72x72.png", 72, 72, 5 },
    { "LightModeFrame-Full.png", 2700, 1800, 1 },
    { "LightModeFrame-Simple.png", 2700, 1800, 1 },
    { "LimitSwitchOPR1-108x36.png", 108, 36, 2 },
    { "LimitSwitchOPR2-108x36.png", 108, 36, 2 },
    { "MonoPolySwitchDark-106x46.png", 106, 46, 2 },
    { "MonoPolySwitchLight-106x46.png", 106, 46, 2 },
    { "OPR1Glow.png", 800, 1800, 1 },
    { "OPR2Glow.png", 800, 1800, 1 },
    { "PlusCrossButton-48x48.png", 48, 48, 2 },
    { "RatioOPR1-120x72.png", 120, 72, 9 },
    { "RatioOPR2-120x72.png", 120, 72, 9 },
    { "RedoButtonDark-72x72.png", 72, 72, 5 },
    { "RedoButtonLight-72x72.png", 72, 72, 5 },
    { "Reflection.png", 2700, 1800, 1 },
    { "SaveButtonDark-72x72.png", 72, 72, 5 },
    { "SaveButtonLight-72x72.png", 72, 72, 5 },
    { "SettingsButtonDark-72x72.png", 72, 72, 5 },
    { "SettingsButtonLight-72x72.png", 72, 72, 5 },
    { "Spark1-48x48.png", 48, 48, 5 },
    { "Spark2-48x48.png", 48, 48, 5 },
    { "SparkButtonDark-72x72.png", 72, 72, 5 },
    { "SparkLFO-48x48.png", 48, 48, 5 },
    { "SparkMacroDark-76x46.png", 76, 46, 5 },
    { "SparkMacroLight-76x46.png", 76, 46, 5 },
    { "SyncLFOButton-48x48.png", 48, 48, 10 },
    { "UndoButtonDark-72x72.png", 72, 72, 5 },
    { "UndoButtonLight-72x72.png", 72, 72, 5 },
    { "KV-logo-orange-dot.png", 400, 152, 1 },
    { "KV-logo-white-orange-dot.png", 400, 152, 1 },
    { "KV-grey.png", 400, 152, 1 },
};

// Stateless; one test runs for each row of the images table.
class EmbeddedImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P (EmbeddedImage, DecodesToWholeFramesOfItsSize)
{
    const auto& c = GetParam();
    int n = 0;
    const char* data = findEmbeddedResource (c.file, n);
    // Stops here for a missing entry, because the decoder needs real data.
    ASSERT_NE (data, nullptr);

    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) n);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), c.width);
    // The sync button, for example, must have 48 * 10 = 480 rows. A cut or extra frame changes the
    // height and fails here.
    EXPECT_EQ (image.getHeight(), c.frameHeight * c.frames);

    // A size in the name is the frame's size.
    static const std::regex sized (".*-([0-9]+)x([0-9]+)\\.png");
    std::cmatch m;
    // The whole name has to match, so names without a size, such as Background.png, skip this
    // check. "MonoPolySwitchDark-106x46.png" yields 106 and 46, the size of one frame and not of
    // the 92 rows of the strip.
    if (std::regex_match (c.file, m, sized))
    {
        EXPECT_EQ (std::stoi (m[1]), c.width);
        EXPECT_EQ (std::stoi (m[2]), c.frameHeight);
    }
}

INSTANTIATE_TEST_SUITE_P (All, EmbeddedImage, ::testing::ValuesIn (images),
    test::PrintedName());

TEST (EmbeddedImages, TheTableCoversEveryEmbeddedPng)
{
    // The parameterised test sees listed files only. Comparing the two sets also catches the
    // opposite case, a PNG that was embedded but has no row in the table.
    std::set<std::string> listed, embedded;
    for (const auto& c : images)
        listed.insert (c.file);
    for (int i = 0; i < entries; ++i)
        if (endsWith (fileName (i), ".png"))
            embedded.insert (fileName (i));

    EXPECT_EQ (embedded.size(), 42u);
    EXPECT_EQ (listed, embedded);
}

//==============================================================================
TEST (EmbeddedIcons, EverySvgParsesToADrawableWithBounds)
{
    // Counts the icons actually checked, so the test cannot pass by skipping every entry.
    int count = 0;
    for (int i = 0; i < entries; ++i)
    {
        if (! endsWith (fileName (i), ".svg"))
            continue;

        SCOPED_TRACE (fileName (i));
        ++count;
        int n = 0;
        const char* data = findEmbeddedResource (fileName (i).c_str(), n);
        auto drawable = juce::Drawable::createFromImageData (data, (size_t) n);
        // createFromImageData gives null for data it cannot parse, and the next line would
        // dereference it.
        ASSERT_NE (drawable, nullptr);
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty());

        // Single-coloured black, so that the browser can recolour it: after black
        // is replaced, nothing draws in black any more.
        juce::Image before (juce::Image::ARGB, 48, 48, true), after (juce::Image::ARGB, 48, 48, true);
        {
            juce::Graphics g (before);
            // Scales the icon to fit the 48 by 48 square with its proportions kept, so icons of
            // any size are compared on the same grid.
            drawable->drawWithin (g, before.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        // Changes the drawable in place, so the black version has to be drawn before this line.
        drawable->replaceColour (juce::Colours::black, juce::Colours::red);
        {
            juce::Graphics g (after);
            drawable->drawWithin (g, after.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
        }
        // Only fully opaque pixels are compared. Edge pixels are blended with the transparent
        // ground and need not come out as exact red.
        int inked = 0, recoloured = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                if (before.getPixelAt (x, y).getAlpha() == 255)
                {
                    ++inked;
                    recoloured += after.getPixelAt (x, y) == juce::Colours::red ? 1 : 0;
                }
        // An icon that drew nothing would satisfy the next check with 0 equal to 0.
        EXPECT_GT (inked, 0);
        EXPECT_EQ (recoloured, inked);
    }
    // The 44 entries from 164 to 207, and kvlogoblack.svg at 156.
    EXPECT_EQ (count, 45);
}

TEST (EmbeddedFonts, EveryFontMakesATypefaceWithAnOutlinedA)
{
    int count = 0;
    for (int i = 0; i < entries; ++i)
    {
        if (! endsWith (fileName (i), ".ttf") && ! endsWith (fileName (i), ".otf"))
            continue;

        SCOPED_TRACE (fileName (i));
        ++count;
        int n = 0;
        const char* data = findEmbeddedResource (fileName (i).c_str(), n);
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) n);
        ASSERT_NE (typeface, nullptr);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions ("A", glyphs, offsets);
        // One character must give one glyph; this also makes sure that glyphs[0] below exists.
        ASSERT_EQ (glyphs.size(), 1);
        juce::Path outline;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], outline));
        // A glyph without contours, like that of a space, has empty bounds, so this shows that the
        // letter really has a shape.
        EXPECT_FALSE (outline.getBounds().isEmpty());
    }
    // Entry 116 and the seven entries from 157 to 163.
    EXPECT_EQ (count, 8);
}
} // namespace

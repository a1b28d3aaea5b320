// The kit's embedded fonts draw what they lack from system fonts: a snowman
// from DejaVu, Japanese from Noto CJK (both installed by scripts/install-deps.sh),
// and their own Latin text exactly as before.
#include "guikit/FallbackTypeface.h"
#include "guikit/GlobalLookAndFeel.h"

#include "support/CaseNames.h"

#include <gtest/gtest.h>

using kelvane::gui::FallbackTypeface;
using kelvane::gui::GlobalLookAndFeel;

namespace
{
/** White pixels of the text drawn in white on black, column by column: how many
    columns of the image carry ink. */
int inkedColumns (const juce::Font& font, const juce::String& text)
{
    juce::Image image (juce::Image::RGB, 600, 80, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 10, 55);
    }

    int columns = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
            {
                ++columns;
                break;
            }
    return columns;
}

struct FontCase
{
    const char* family;
    bool bold;
};

class EmbeddedFont : public ::testing::TestWithParam<FontCase>
{
protected:
    juce::Font font() const { return GlobalLookAndFeel::getKitFont (GetParam().family, 40.0f, GetParam().bold); }
};

TEST_P (EmbeddedFont, DrawsCharactersItLacksFromASystemFont)
{
    auto* typeface = dynamic_cast<FallbackTypeface*> (font().getTypefacePtr().get());
    ASSERT_NE (typeface, nullptr);

    struct Text
    {
        const char* utf8;
        const char* what;
    };
    for (const auto t : { Text { "\xe2\x98\x83", "a snowman" }, Text { "\xe6\x97\xa5", "Japanese (nichi)" },
                          Text { "\xe6\x9c\xac", "Japanese (hon)" } })
    {
        SCOPED_TRACE (t.what);
        const auto text = juce::String::fromUTF8 (t.utf8);
        const auto character = text[0];

        // Another typeface draws it, one the system names for it.
        auto drawer = typeface->typefaceFor (character);
        ASSERT_NE (drawer, nullptr);
        EXPECT_NE (drawer.get(), typeface);
        const auto offered = FallbackTypeface::systemFontsFor (character, GetParam().bold);
        ASSERT_FALSE (offered.isEmpty());
        bool named = false;
        for (const auto& systemFont : offered)
            named = named || systemFont.family == drawer->getName();
        EXPECT_TRUE (named) << drawer->getName();

        // It takes room and leaves ink, between Latin letters too.
        EXPECT_GT (font().getStringWidthFloat (text), 10.0f);
        EXPECT_GT (inkedColumns (font(), text), 10);
        EXPECT_GT (inkedColumns (font(), "a" + text + "b"), inkedColumns (font(), "ab") + 10);

        juce::Path outline;
        EXPECT_TRUE (typeface->getOutlineForGlyph ((int) character, outline));
        EXPECT_FALSE (outline.isEmpty());
    }
}

TEST_P (EmbeddedFont, LaysOutItsOwnTextAsTheEmbeddedFontDoes)
{
    auto* typeface = dynamic_cast<FallbackTypeface*> (font().getTypefacePtr().get());
    ASSERT_NE (typeface, nullptr);

    // The embedded font alone, as it was loaded before the system fonts joined it.
    const auto embedded = typeface->typefaceFor ('A');
    ASSERT_NE (embedded, nullptr);
    EXPECT_NE (embedded.get(), typeface);

    for (const juce::String text : { "AVATAR Wave", "Init", "" })
    {
        SCOPED_TRACE (text);
        juce::Array<int> glyphs, expectedGlyphs;
        juce::Array<float> offsets, expectedOffsets;
        typeface->getGlyphPositions (text, glyphs, offsets);
        embedded->getGlyphPositions (text, expectedGlyphs, expectedOffsets);
        EXPECT_EQ (glyphs, expectedGlyphs);
        EXPECT_EQ (offsets, expectedOffsets); // kerning pairs included
        EXPECT_FLOAT_EQ (typeface->getStringWidth (text), embedded->getStringWidth (text));
    }
    EXPECT_FLOAT_EQ (typeface->getAscent(), embedded->getAscent());
    EXPECT_FLOAT_EQ (typeface->getDescent(), embedded->getDescent());
}

TEST_P (EmbeddedFont, MixedTextPlacesEachRunAfterTheLast)
{
    auto* typeface = dynamic_cast<FallbackTypeface*> (font().getTypefacePtr().get());
    ASSERT_NE (typeface, nullptr);

    const auto text = juce::String::fromUTF8 ("Snow \xe2\x98\x83 \xe6\x97\xa5\xe6\x9c\xac Pad");
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions (text, glyphs, offsets);

    ASSERT_EQ (glyphs.size(), text.length());
    ASSERT_EQ (offsets.size(), text.length() + 1);
    EXPECT_EQ (offsets[0], 0.0f);
    for (int i = 0; i < text.length(); ++i)
    {
        EXPECT_EQ (glyphs[i], (int) text[i]) << "glyph numbers are the characters";
        EXPECT_GT (offsets[i + 1], offsets[i]) << "character " << i << " takes room";
    }
    EXPECT_FLOAT_EQ (offsets.getLast(), typeface->getStringWidth (text));
}

TEST_P (EmbeddedFont, ACharacterNoFontHasStaysUndrawn)
{
    auto* typeface = dynamic_cast<FallbackTypeface*> (font().getTypefacePtr().get());
    ASSERT_NE (typeface, nullptr);

    // A private-use character of the last plane: no font here defines it.
    const juce::juce_wchar none = 0x10fffd;
    EXPECT_EQ (typeface->typefaceFor (none), nullptr);
    EXPECT_TRUE (FallbackTypeface::systemFontsFor (none, false).isEmpty());

    // Drawn as the embedded font alone draws it (nothing, or its box for a missing glyph).
    const auto embedded = typeface->typefaceFor ('a');
    ASSERT_NE (embedded, nullptr);
    const auto text = "a" + juce::String::charToString (none) + "b";
    EXPECT_EQ (inkedColumns (font(), text), inkedColumns (juce::Font (embedded).withHeight (40.0f), text));
    EXPECT_FLOAT_EQ (typeface->getStringWidth (text), embedded->getStringWidth (text));
}

INSTANTIATE_TEST_SUITE_P (Kit, EmbeddedFont,
                          ::testing::Values (FontCase { "Sintony", false }, FontCase { "Sintony", true }, FontCase { "Oswald", false },
                                             FontCase { "Oswald", true }),
                          [] (const auto& row) { return test::caseName (row.param.family, row.param.bold ? "bold" : "regular"); });
} // namespace

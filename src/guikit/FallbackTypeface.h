#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <utility>

namespace kelvane::gui
{

/** A typeface that draws with an embedded one and takes each character that
    one lacks (a snowman, Japanese) from a system font that has it: the
    system's font configuration names the family, JUCE's font list gives the
    typeface. A character that no font has is left out, as the embedded
    typeface alone would leave it.

    Glyph numbers are the characters themselves, as in JUCE's FreeType
    typefaces, so every glyph asked for by number goes to the typeface that laid
    it out. Runs of the embedded typeface's characters are laid out by it whole,
    keeping its kerning. The choice per character is made once and kept, under
    a lock, as text may be laid out off the message thread. */
class FallbackTypeface final : public juce::Typeface
{
public:
    /** The typeface of the font file in memory (which must outlive it), with
        system fonts for what the file lacks; bold asks for bold ones. Null when
        JUCE cannot read the file. */
    static juce::Typeface::Ptr fromMemory (const void* data, size_t size, bool bold);

    /** The system typeface (one JUCE made from the system's font list) with
        other system fonts for what it lacks; bold asks for bold ones. The
        typeface itself when the system's font configuration does not list its
        file, or when it already falls back. */
    static juce::Typeface::Ptr withSystemFallback (juce::Typeface::Ptr typeface, bool bold);

    ~FallbackTypeface() override;

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override;
    bool isHinted() const override;

    /** The typeface that draws the character: the embedded one, a system one,
        or null when no font has it. */
    juce::Typeface::Ptr typefaceFor (juce::juce_wchar character);

    /** A font file of the system, as its font configuration lists it. */
    struct SystemFont
    {
        juce::String family, style;
        juce::File file;
        /** The face's number within the file (collections hold several). */
        int index = 0;

        bool operator== (const SystemFont& other) const
        {
            return family == other.family && style == other.style && file == other.file && index == other.index;
        }
    };

    /** The fonts the system offers for the character, best first; empty when
        there is no font configuration. */
    static juce::Array<SystemFont> systemFontsFor (juce::juce_wchar character, bool bold);

    /** The file of a family's face, as JUCE picks it: the style, else
        "Regular", else the first face; an empty file when the font
        configuration lists none. */
    static SystemFont fileOf (const juce::String& family, const juce::String& style);

private:
    class Coverage;

    /** The font's typeface: from JUCE's font list by family and style, or (for
        the files that list leaves out, such as font collections) read from its
        file, when its face is the file's first. Null when neither works. */
    static juce::Typeface::Ptr typefaceOf (const SystemFont& font);

    FallbackTypeface (juce::Typeface::Ptr primary, std::unique_ptr<Coverage> coverage, bool bold);

    /** Cuts the text into runs of characters drawn by one typeface. */
    template <typename Visit>
    void forEachRun (const juce::String& text, Visit&& visit);

    juce::Typeface::Ptr primary;
    // Which characters the file maps: JUCE's typeface answers for every
    // character with the file's empty "missing" glyph.
    std::unique_ptr<Coverage> coverage;
    bool bold = false;
    juce::CriticalSection lock;
    std::map<juce::juce_wchar, juce::Typeface::Ptr> chosen;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackTypeface)
};

} // namespace kelvane::gui

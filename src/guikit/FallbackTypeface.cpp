/*
 * Draws text with one primary typeface and, for characters its file does not map, with system
 * fonts. Layout and drawing meet in typefaceFor: forEachRun asks it about each character to cut
 * text into runs, and the glyph calls ask it again by glyph number, so both get the same
 * remembered answer. For a new character it asks Coverage, which reads the font's character map
 * through FreeType; if that says no, systemFontsFor lists Fontconfig's candidates and typefaceOf
 * turns one into a JUCE typeface. Outside Linux and BSD, Coverage counts every character as
 * covered, so the primary draws them all.
 */
#include "guikit/FallbackTypeface.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fontconfig/fontconfig.h>
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace kelvane::gui
{

/** The characters a font file in memory maps to a glyph of its own. */
class FallbackTypeface::Coverage
{
public:
    // FreeType reads the bytes in place instead of copying them, so the face is usable only as
    // long as data stays where it is.
    Coverage (const void* data, size_t size)
    {
#if JUCE_LINUX || JUCE_BSD
        if (FT_Init_FreeType (&library) != 0)
        {
            // Null keeps the destructor from closing a library that never opened; face is still
            // null too, so covers answers true.
            library = nullptr;
            return;
        }
        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
            face = nullptr;
#else
        juce::ignoreUnused (data, size);
#endif
    }

    /** The face of a font file of the system. */
    Coverage (const juce::File& file, int index)
    {
#if JUCE_LINUX || JUCE_BSD
        if (FT_Init_FreeType (&library) != 0)
        {
            library = nullptr;
            return;
        }
        // The index picks one face of a collection, so that coverage is read from the face that
        // draws and not from its neighbour.
        if (FT_New_Face (library, file.getFullPathName().toRawUTF8(), (FT_Long) index, &face) != 0)
            face = nullptr;
#else
        juce::ignoreUnused (file, index);
#endif
    }

    ~Coverage()
    {
#if JUCE_LINUX || JUCE_BSD
        // The face goes before its library: FT_Done_FreeType releases the faces still open in it,
        // and closing one afterwards would touch freed memory.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
#endif
    }

    /** Without a readable face every character counts as covered: the embedded
        typeface then draws all of them, as it would alone, and no system font is asked. */
    bool covers (juce::juce_wchar character) const
    {
#if JUCE_LINUX || JUCE_BSD
        // FreeType returns glyph 0, the "missing" glyph, for a character the face's map does not
        // hold.
        return face == nullptr || FT_Get_Char_Index (face, (FT_ULong) character) != 0;
#else
        juce::ignoreUnused (character);
        return true;
#endif
    }

private:
#if JUCE_LINUX || JUCE_BSD
    FT_Library library = nullptr;
    FT_Face face = nullptr;
#endif

    // A copy would hold the same FreeType handles and release them a second time.
    JUCE_DECLARE_NON_COPYABLE (Coverage)
};

juce::Typeface::Ptr FallbackTypeface::fromMemory (const void* data, size_t size, bool isBold)
{
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, size);
    if (typeface == nullptr)
        return nullptr;

    return new FallbackTypeface (typeface, std::make_unique<Coverage> (data, size), isBold);
}

juce::Typeface::Ptr FallbackTypeface::withSystemFallback (juce::Typeface::Ptr typeface, bool isBold)
{
    // A null passes straight through, so a caller can hand over JUCE's answer without checking it
    // first.
    if (typeface == nullptr || dynamic_cast<FallbackTypeface*> (typeface.get()) != nullptr)
        return typeface;

    // Without the file behind it nothing tells which characters it lacks: it
    // then draws alone, as it would without this.
    const auto file = fileOf (typeface->getName(), typeface->getStyle());
    if (file.file == juce::File())
        return typeface;

    return new FallbackTypeface (typeface, std::make_unique<Coverage> (file.file, file.index), isBold);
}

FallbackTypeface::SystemFont FallbackTypeface::fileOf (const juce::String& family, const juce::String& style)
{
    SystemFont chosen;

#if JUCE_LINUX || JUCE_BSD
    auto* pattern = FcPatternCreate();
    auto* objects = FcObjectSetBuild (FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* fonts = nullptr;

    // FcFontList returns just the faces that match the pattern, so an unknown family gives an
    // empty set, where a Fontconfig match would offer a substitute family.
    if (pattern != nullptr && objects != nullptr
        && FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (family.toRawUTF8())))
        fonts = FcFontList (nullptr, pattern, objects);

    if (fonts != nullptr)
    {
        // JUCE's own choice among a family's faces: the style asked for, else
        // "Regular", else the first it lists.
        int rank = 3;
        for (int i = 0; i < fonts->nfont; ++i)
        {
            FcChar8* value = nullptr;
            const auto faceStyle = FcPatternGetString (fonts->fonts[i], FC_STYLE, 0, &value) == FcResultMatch
                                       ? juce::String::fromUTF8 (reinterpret_cast<const char*> (value))
                                       : juce::String();
            // A lower rank is better, and only a strictly lower one replaces the choice, so the
            // first of equal faces stays. Asked for "Bold" with "Light", "Regular" and "Bold"
            // listed in that order, the ranks 2, 1 and 0 each replace the one before, and "Bold"
            // remains.
            const int faceRank = faceStyle.equalsIgnoreCase (style) ? 0 : (faceStyle.equalsIgnoreCase ("Regular") ? 1 : 2);
            FcChar8* path = nullptr;
            int index = 0;
            if (faceRank >= rank || FcPatternGetString (fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch)
                continue;
            FcPatternGetInteger (fonts->fonts[i], FC_INDEX, 0, &index);

            chosen = { family, faceStyle, juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (path))), index };
            rank = faceRank;
        }
        // The strings read above belong to the set's patterns; chosen holds its own copies, so the
        // set can be freed here.
        FcFontSetDestroy (fonts);
    }

    if (objects != nullptr)
        FcObjectSetDestroy (objects);
    if (pattern != nullptr)
        FcPatternDestroy (pattern);
#else
    juce::ignoreUnused (family, style);
#endif

    return chosen;
}

// The base class reads the name and style before primary takes over the pointer: bases are
// initialised before members, so the move cannot empty it too early.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryTypeface, std::unique_ptr<Coverage> covered, bool isBold)
    : juce::Typeface (primaryTypeface->getName(), primaryTypeface->getStyle()),
      primary (std::move (primaryTypeface)),
      coverage (std::move (covered)),
      bold (isBold)
{
}

FallbackTypeface::~FallbackTypeface() = default;

// Line metrics come from the primary alone, so the reported ascent and descent stay the same
// whichever fonts fill in for single characters.
float FallbackTypeface::getAscent() const { return primary->getAscent(); }
float FallbackTypeface::getDescent() const { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const { return primary->isHinted(); }

juce::Array<FallbackTypeface::SystemFont> FallbackTypeface::systemFontsFor (juce::juce_wchar character, bool wantBold)
{
    juce::Array<SystemFont> fonts;

#if JUCE_LINUX || JUCE_BSD
    auto* pattern = FcPatternCreate();
    auto* wanted = FcCharSetCreate();
    // Either allocation may have failed alone, so the one that succeeded still has to be released.
    if (pattern == nullptr || wanted == nullptr)
    {
        if (pattern != nullptr)
            FcPatternDestroy (pattern);
        if (wanted != nullptr)
            FcCharSetDestroy (wanted);
        return fonts;
    }

    FcCharSetAddChar (wanted, (FcChar32) character);
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcPatternAddInteger (pattern, FC_WEIGHT, wantBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger (pattern, FC_SLANT, FC_SLANT_ROMAN);
    // FcFontSort expects a pattern that has been through the configuration's rules and then the
    // defaults, in this order.
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    const auto text = [] (FcPattern* font, const char* key)
    {
        FcChar8* value = nullptr;
        return FcPatternGetString (font, key, 0, &value) == FcResultMatch
                   ? juce::String::fromUTF8 (reinterpret_cast<const char*> (value))
                   : juce::String();
    };

    // Sorted by closeness to the pattern; only those that really hold the character count.
    FcResult result = FcResultNoMatch;
    // FcTrue trims fonts that add no characters to those sorted before them. The first font to
    // hold the wanted character survives this, so the list gets shorter without losing the best
    // candidate.
    if (auto* sorted = FcFontSort (nullptr, pattern, FcTrue, nullptr, &result))
    {
        for (int i = 0; i < sorted->nfont; ++i)
        {
            auto* font = sorted->fonts[i];
            FcCharSet* covered = nullptr;
            int index = 0;
            if (FcPatternGetCharSet (font, FC_CHARSET, 0, &covered) != FcResultMatch
                || ! FcCharSetHasChar (covered, (FcChar32) character))
                continue;
            FcPatternGetInteger (font, FC_INDEX, 0, &index);

            const SystemFont found { text (font, FC_FAMILY), text (font, FC_STYLE), juce::File (text (font, FC_FILE)), index };
            if (found.family.isNotEmpty())
                fonts.addIfNotAlreadyThere (found);
        }
        FcFontSetDestroy (sorted);
    }

    FcCharSetDestroy (wanted);
    FcPatternDestroy (pattern);
#else
    juce::ignoreUnused (character, wantBold);
#endif

    return fonts;
}

juce::Typeface::Ptr FallbackTypeface::typefaceOf (const SystemFont& font)
{
    // JUCE makes a typeface for any name, drawing nothing for an unknown one: only
    // a family and style its own font list holds count.
    if (juce::Font::findAllTypefaceStyles (font.family).contains (font.style))
        return juce::Font (font.family, font.style, 10.0f).getTypefacePtr();

    // JUCE's loader takes bytes without a face number and would open the file's first face, so a
    // font further into a collection is turned down here instead of being drawn with the wrong
    // face.
    if (font.index != 0 || ! font.file.existsAsFile())
        return nullptr;

    // Read once for the whole run, shared by every typeface that falls back to it.
    static juce::CriticalSection filesLock;
    static std::map<juce::String, juce::Typeface::Ptr> fromFiles;
    // Held while the file is read, so that two threads needing the same font do not both load it.
    const juce::ScopedLock hold (filesLock);

    const auto path = font.file.getFullPathName();
    if (const auto known = fromFiles.find (path); known != fromFiles.end())
        return known->second;

    juce::MemoryBlock data;
    juce::Typeface::Ptr typeface;
    if (font.file.loadFileAsData (data) && data.getSize() > 0)
        typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    // A failed load is stored as null as well, so an unreadable file is not tried again at the
    // next character.
    fromFiles[path] = typeface;
    return typeface;
}

juce::Typeface::Ptr FallbackTypeface::typefaceFor (juce::juce_wchar character)
{
    // The lock is held through the whole search, so a new character is looked up once even when
    // several threads lay it out together.
    const juce::ScopedLock hold (lock);

    if (const auto known = chosen.find (character); known != chosen.end())
        return known->second;

    juce::Typeface::Ptr found;
    if (coverage->covers (character))
    {
        found = primary;
    }
    else
    {
        for (const auto& font : systemFontsFor (character, bold))
        {
            found = typefaceOf (font);
            // A font found by name is resolved through JUCE's default look-and-feel, which may
            // hand back this very typeface. Keeping it would make the width and glyph calls call
            // themselves without end, so the next candidate is tried.
            if (found != nullptr && found.get() != this)
                break;
            found = nullptr;
        }
    }

    // Null is remembered too: a character that no font has costs one search, not one per layout.
    chosen[character] = found;
    return found;
}

// Calls visit once per run, in text order. With a primary that lacks the snowman, "A☃B" gives
// three calls: "A" with the primary, the snowman with its system font and "B" with the primary
// again.
template <typename Visit>
void FallbackTypeface::forEachRun (const juce::String& text, Visit&& visit)
{
    juce::Typeface::Ptr runTypeface;
    juce::String run;

    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto character = t.getAndAdvance();
        // What no font has stays with the embedded typeface, which draws nothing for it.
        auto typeface = typefaceFor (character);
        if (typeface == nullptr)
            typeface = primary;

        // The run is empty only before the first character, when runTypeface is still null; the
        // check also keeps that null from being dereferenced.
        if (typeface != runTypeface && run.isNotEmpty())
        {
            visit (*runTypeface, run);
            run.clear();
        }

        runTypeface = typeface;
        run += juce::String::charToString (character);
    }

    // The loop hands over a run when the typeface changes, so the last one is still waiting here.
    // Empty text makes no call.
    if (run.isNotEmpty())
        visit (*runTypeface, run);
}

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    float width = 0.0f;
    forEachRun (text, [&width] (juce::Typeface& typeface, const juce::String& run) { width += typeface.getStringWidth (run); });
    return width;
}

// Joins the runs' positions into one list that holds one offset more than there are glyphs, the
// last being the total width. Runs with offsets 0, 0.5, 1.1 and 0, 0.9 give 0, 0.5, 1.1, 2.0 for
// three glyphs.
void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    xOffsets.add (0.0f);
    float x = 0.0f;

    forEachRun (text, [&] (juce::Typeface& typeface, const juce::String& run)
    {
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        typeface.getGlyphPositions (run, runGlyphs, runOffsets);

        glyphs.addArray (runGlyphs);
        // Starts at 1 because a run's own leading 0 is the point where the previous run ended,
        // which is already in the list.
        for (int i = 1; i < runOffsets.size(); ++i)
            xOffsets.add (x + runOffsets[i]);

        if (! runOffsets.isEmpty())
            x += runOffsets.getLast();
    });
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    auto typeface = typefaceFor ((juce::juce_wchar) glyphNumber);
    // Null goes to the primary, as in forEachRun, so drawing agrees with layout for characters
    // that no font has.
    return (typeface != nullptr ? *typeface : *primary).getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                        float fontHeight)
{
    auto typeface = typefaceFor ((juce::juce_wchar) glyphNumber);
    // The transform and height are passed on as they are: a fallback glyph is not rescaled to
    // match the primary's proportions.
    return (typeface != nullptr ? *typeface : *primary).getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}

} // namespace kelvane::gui

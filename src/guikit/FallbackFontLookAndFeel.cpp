#include "guikit/FallbackFontLookAndFeel.h"

#include "guikit/FallbackTypeface.h"

namespace kelvane::gui
{

FallbackFontLookAndFeel::FallbackFontLookAndFeel() = default;
FallbackFontLookAndFeel::~FallbackFontLookAndFeel() = default;

juce::Typeface::Ptr FallbackFontLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto bold = font.isBold() || font.getTypefaceStyle().containsIgnoreCase ("Bold");
    const auto key = font.getTypefaceName() + "\n" + font.getTypefaceStyle() + (bold ? "\nbold" : "");

    const juce::ScopedLock hold (lock);
    if (const auto known = made.find (key); known != made.end())
        return known->second;

    // JUCE makes a new typeface for every call; one per name and style is kept,
    // so that each font file's character map is read once.
    auto typeface = FallbackTypeface::withSystemFallback (juce::LookAndFeel_V4::getTypefaceForFont (font), bold);
    made[key] = typeface;
    return typeface;
}

DefaultFallbackFonts::DefaultFallbackFonts()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    // Fonts JUCE already resolved under the previous default stay in its cache otherwise.
    juce::Typeface::clearTypefaceCache();
}

DefaultFallbackFonts::~DefaultFallbackFonts()
{
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
}

} // namespace kelvane::gui

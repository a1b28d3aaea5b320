#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace kelvane::gui
{

/** JUCE's own look-and-feel, colours and drawing unchanged, whose system fonts
    take each character they lack (Japanese, say) from another system font, as
    the kit's embedded fonts do (FallbackTypeface). As JUCE's default
    look-and-feel it reaches every text JUCE lays out with a font found by name:
    its file choosers and message boxes. Characters the font has draw as the
    font alone draws them. Fonts are resolved on any thread that lays out text;
    the typefaces made are kept, under a lock. */
class FallbackFontLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    FallbackFontLookAndFeel();
    ~FallbackFontLookAndFeel() override;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

private:
    juce::CriticalSection lock;
    std::map<juce::String, juce::Typeface::Ptr> made;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FallbackFontLookAndFeel)
};

/** While one lives, JUCE's default look-and-feel is its FallbackFontLookAndFeel.
    Hold it through juce::SharedResourcePointer, so that every editor of the
    process shares the one and the last to go puts JUCE's own back. Message
    thread. */
class DefaultFallbackFonts final
{
public:
    DefaultFallbackFonts();
    ~DefaultFallbackFonts();

    FallbackFontLookAndFeel lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DefaultFallbackFonts)
};

} // namespace kelvane::gui

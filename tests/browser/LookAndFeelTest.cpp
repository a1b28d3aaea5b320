// The browser look-and-feel's fonts, metrics and colour ids.
#include "browser/LookAndFeel.h"
#include "browser/Lumetra_PatchBrowserLookAndFeel.h"

#include <gtest/gtest.h>

using kelvane::gui::GlobalLookAndFeel;
using kelvane::zbr::LookAndFeel;

namespace
{
// The ids the browser look-and-feel sets, in the order it sets them.
const int browserColourIds[] {
    juce::ListBox::textColourId,
    juce::ListBox::outlineColourId,
    juce::ListBox::backgroundColourId,
    juce::Label::textColourId,
    juce::TextButton::textColourOnId,
    juce::TextButton::textColourOffId,
    juce::TextButton::buttonColourId,
    juce::ScrollBar::thumbColourId,
    juce::ScrollBar::backgroundColourId,
    juce::ResizableWindow::backgroundColourId,
    juce::TextEditor::backgroundColourId,
    juce::TextEditor::textColourId,
    juce::PopupMenu::backgroundColourId,
    juce::PopupMenu::highlightedBackgroundColourId,
    juce::PopupMenu::textColourId,
    juce::PopupMenu::highlightedTextColourId,
    juce::PopupMenu::headerTextColourId,
    juce::Slider::textBoxOutlineColourId,
    juce::ProgressBar::backgroundColourId,
    juce::ProgressBar::foregroundColourId,
    juce::CaretComponent::caretColourId,
    juce::DirectoryContentsDisplayComponent::highlightColourId,
    juce::DirectoryContentsDisplayComponent::textColourId,
    juce::DirectoryContentsDisplayComponent::highlightedTextColourId,
    juce::DrawableButton::backgroundOnColourId,
    juce::DrawableButton::backgroundColourId,
};

// The ids that carry the accent colour.
const int accentIds[] { juce::ListBox::outlineColourId, juce::ScrollBar::thumbColourId,
                        juce::ProgressBar::foregroundColourId, juce::CaretComponent::caretColourId };

// Results follow the order of browserColourIds, so two of them can be compared index by index. The
// colours are kept as plain ARGB integers, which a failed expectation prints readably.
std::vector<juce::uint32> coloursOf (LookAndFeel& lf)
{
    std::vector<juce::uint32> colours;
    for (auto id : browserColourIds)
        colours.push_back (lf.findColour (id).getARGB());
    return colours;
}

// One row of the scale table: step counts tenths above a font scale of 1.0, and the other fields
// are the heights expected at that scale.
struct ScaleCase
{
    int step;
    int rowHeight;
    float regular, oswald;
};

TEST (BrowserLookAndFeel, FontsAndRowHeightFollowTheFontScale)
{
    // Regular height is 30 times the scale and Oswald 40 times. The row height is 36 times the
    // scale, rounded to the nearest integer: step 1 gives 39.6 and so 40, step 4 gives 50.4 and so
    // 50.
    const ScaleCase cases[] {
        { 0, 36, 30.0f, 40.0f }, { 1, 40, 33.0f, 44.0f }, { 2, 43, 36.0f, 48.0f },
        { 3, 47, 39.0f, 52.0f }, { 4, 50, 42.0f, 56.0f }, { 5, 54, 45.0f, 60.0f },
    };

    const auto sintony = GlobalLookAndFeel::getEmbeddedTypeface ("Sintony", false);
    const auto sintonyBold = GlobalLookAndFeel::getEmbeddedTypeface ("Sintony", true);
    const auto oswald = GlobalLookAndFeel::getEmbeddedTypeface ("Oswald", false);
    // The loop below compares typeface pointers, and two null pointers would compare equal, so a
    // face that failed to load has to stop the test here.
    ASSERT_NE (sintony, nullptr);
    ASSERT_NE (sintonyBold, nullptr);
    ASSERT_NE (oswald, nullptr);

    LookAndFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        // The scale is written straight into the one shared object and nothing is called to
        // announce it, so the getters must work from the current value each time rather than from
        // fonts made at construction.
        lf.fontScale = 1.0f + 0.1f * (float) c.step;

        EXPECT_EQ (lf.getListRowHeight(), c.rowHeight);
        // The scale is built from 0.1f, which has no exact binary form, so the heights are
        // compared with a small tolerance instead of for equality.
        EXPECT_NEAR (lf.getRegularFont().getHeight(), c.regular, 1.0e-4f);
        EXPECT_NEAR (lf.getBoldFont().getHeight(), c.regular, 1.0e-4f);
        EXPECT_NEAR (lf.getOswaldFont().getHeight(), c.oswald, 1.0e-4f);

        // The embedded faces, whatever the default look-and-feel is.
        EXPECT_EQ (lf.getRegularFont().getTypefacePtr(), sintony);
        EXPECT_EQ (lf.getBoldFont().getTypefacePtr(), sintonyBold);
        EXPECT_EQ (lf.getOswaldFont().getTypefacePtr(), oswald);
        EXPECT_EQ (lf.getPopupMenuFont().getTypefacePtr(), sintony);
    }
}

struct SizedFontCase
{
    int componentHeight, askedHeight;
    float scale, expected;
};

TEST (BrowserLookAndFeel, ButtonAndComponentFontsAreCappedByTheComponent)
{
    // The expected height is 0.8 times the asked height times the scale, limited by the component.
    // Row four gives 0.8 x 25 x 1.5 = 30, well under 100; row two would give 16 but the button is
    // only 10 high.
    const SizedFontCase cases[] {
        { 30, 20, 1.0f, 16.0f }, // 0.8 x 20
        { 10, 20, 1.0f, 10.0f }, // the button's own height
        { 100, 25, 1.0f, 20.0f },
        { 100, 25, 1.5f, 30.0f },
    };

    const auto oswald = GlobalLookAndFeel::getEmbeddedTypeface ("Oswald", false);
    LookAndFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.componentHeight) + " " + juce::String (c.askedHeight) + " " + juce::String (c.scale));
        lf.fontScale = c.scale;
        juce::TextButton button;
        button.setSize (80, c.componentHeight);

        const auto buttonFont = lf.getTextButtonFont (button, c.askedHeight);
        EXPECT_FLOAT_EQ (buttonFont.getHeight(), c.expected);
        EXPECT_EQ (buttonFont.getTypefacePtr(), oswald);
        // The component font must come to the same height as the button font for the same
        // component and asked height.
        EXPECT_FLOAT_EQ (lf.getComponentFont (button, c.askedHeight).getHeight(), c.expected);
    }
}

TEST (BrowserLookAndFeel, LabelsIgnoreTheirOwnFont)
{
    LookAndFeel lf;
    juce::Label label;
    // Size, style and label height all differ from the expected 30-pixel upright face, so a font
    // taken from the label in any of these respects would show.
    label.setFont (juce::Font (12.0f, juce::Font::italic));
    label.setSize (200, 20);

    const auto font = lf.getLabelFont (label);
    EXPECT_FLOAT_EQ (font.getHeight(), 30.0f);
    EXPECT_FALSE (font.isItalic());
    EXPECT_EQ (font.getTypefacePtr(), GlobalLookAndFeel::getEmbeddedTypeface ("Sintony", false));
}

TEST (BrowserLookAndFeel, ColourIdsCopyThePalette)
{
    LookAndFeel lf;

    // The brightened greys, and the ids the browser leaves to the kit.
    EXPECT_EQ (lf.findColour (juce::TextEditor::backgroundColourId).getARGB(), 0xff676767u);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff858585u);
    EXPECT_EQ (lf.findColour (juce::DirectoryContentsDisplayComponent::highlightColourId).getARGB(), 0xff858585u);
    // The alpha byte is zero, so the list paints no background of its own and whatever lies behind
    // it shows through.
    EXPECT_EQ (lf.findColour (juce::ListBox::backgroundColourId).getARGB(), 0x00ffffffu);
    EXPECT_EQ (lf.findColour (juce::ComboBox::backgroundColourId).getARGB(), 0xff1f201fu);
    for (auto id : accentIds)
        EXPECT_EQ (lf.findColour (id).getARGB(), 0xfffe5000u) << juce::String::toHexString (id);

    // Running it again changes nothing: every id is set from the getters, not from itself.
    const auto once = coloursOf (lf);
    // The constructor has already filled the ids, as the checks above read them without calling
    // initColours first.
    lf.initColours();
    EXPECT_EQ (coloursOf (lf), once);
}

TEST (BrowserLookAndFeel, ProductAccentReachesTheColourIdsThroughInitColours)
{
    Lumetra_PatchBrowserLookAndFeel lf;
    LookAndFeel base;

    // The product accent must be in the ids as soon as construction ends. A virtual call made
    // while the base class is being constructed would not reach an override in the derived class,
    // so a change to the constructors can break this.
    EXPECT_EQ (lf.getMainAccentColour(), juce::Colours::white);
    for (auto id : accentIds)
        EXPECT_EQ (lf.findColour (id), juce::Colours::white) << juce::String::toHexString (id);

    // Apart from the accent the product's ids are the base's.
    auto product = coloursOf (lf), plain = coloursOf (base);
    for (size_t i = 0; i < std::size (browserColourIds); ++i)
    {
        // The four accent ids are all in browserColourIds and are left out here, which leaves 22
        // ids to compare with the base.
        if (std::find (std::begin (accentIds), std::end (accentIds), browserColourIds[i]) == std::end (accentIds))
        {
            EXPECT_EQ (product[i], plain[i]) << juce::String::toHexString (browserColourIds[i]);
        }
    }

    // A new accent shows in drawings at once, in the ids only after initColours.
    const juce::Colour teal (0xff19f1b5);
    lf.accentColour = teal;
    EXPECT_EQ (lf.getMainAccentColour(), teal);
    // findColour reads the stored table, which still holds the white written earlier. Code that
    // changes accentColour has to run initColours afterwards, or widgets drawn through these ids
    // keep the old colour.
    EXPECT_EQ (lf.findColour (juce::ScrollBar::thumbColourId), juce::Colours::white);
    lf.initColours();
    for (auto id : accentIds)
        EXPECT_EQ (lf.findColour (id), teal) << juce::String::toHexString (id);
}
} // namespace

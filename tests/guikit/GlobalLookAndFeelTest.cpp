/*
 * Checks the colours, fonts and drawing of the kit's look-and-feel. The first tests ask it for
 * values directly; the later ones draw into an off-screen image, either a whole alert or one
 * widget through its draw method, and then sample pixels. Fixed sample points follow from the
 * sizes set just before, so changing a size or a margin means working them out again. Each test
 * declares its look-and-feel ahead of the components that use it, so that it is destroyed after
 * them.
 */
#include "GuikitTestSupport.h"

#include "guikit/AlertComponentBase.h"
#include "guikit/GlobalLookAndFeel.h"
#include "guikit/GlobalStyleSheet.h"
#include "guikit/Lumetra_AlertManager.h"

#include <gtest/gtest.h>

using kelvane::gui::GlobalLookAndFeel;
using kelvane::gui::GlobalStyleSheet;

namespace
{
struct ColourCase
{
    int id;
    juce::uint32 argb;
};

TEST (GlobalLookAndFeel, ColourTable)
{
    // Brighter by a: 255 - (255 - c) / (1 + a), truncated.
    const ColourCase cases[] {
        { 0x1000b00, 0xff1f201f }, { 0x1000d00, 0xff1f201f }, { 0x1002800, 0xff1f201f },
        { 0x1000700, 0xff252625 }, { 0x1000900, 0xff525352 }, { 0x1000600, 0xffffffff },
        { 0x1000800, 0xffffffff }, { 0x1000601, 0xffffffff }, { 0x1000103, 0xffffffff },
        { 0x1000102, 0xffffffff }, { 0x1000100, 0xff252625 }, { 0x1000400, 0xfffe5000 },
        { 0x1001900, 0xff1f201f }, { 0x1001a00, 0xfffe5000 },
    };

    GlobalLookAndFeel lf;
    // The comparison is exact, so truncation matters: by the formula above, a channel of 31 with a
    // = 0.3 comes to 82.69 and is kept as 82 (0x52), where rounding would give 83.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb);
    }

    EXPECT_EQ (lf.getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground).getARGB(),
               0xff2b2929u);
    // The border colour is read from a field of its own, apart from the colour scheme, and has to
    // equal the scheme's widgetBackground checked above.
    EXPECT_EQ (lf.windowBorderColour.getARGB(), 0xff2b2929u);
    EXPECT_EQ (GlobalStyleSheet::Orange.getARGB(), 0xfffe5000u);
    EXPECT_EQ (GlobalStyleSheet::MediumGrey.getARGB(), 0xff2b2b2bu);
}

TEST (GlobalLookAndFeel, EmbeddedFontsResolveByFamily)
{
    GlobalLookAndFeel lf;
    for (auto family : { "Oswald", "Sintony" })
    {
        SCOPED_TRACE (family);
        auto plain = lf.getTypefaceForFont (juce::Font (family, 20.0f, juce::Font::plain));
        auto bold = lf.getTypefaceForFont (juce::Font (family, 20.0f, juce::Font::bold));
        ASSERT_NE (plain, nullptr);
        ASSERT_NE (bold, nullptr);
        EXPECT_NE (plain.get(), bold.get());
        // Compares pointers, so both routes must lead to one shared typeface object; loading an
        // equal font a second time would fail.
        EXPECT_EQ (plain.get(), GlobalLookAndFeel::getEmbeddedTypeface (family, false).get());
    }

    EXPECT_NE (GlobalLookAndFeel::getEmbeddedTypeface ("Oswald", false, true), nullptr);
    // A family that is not embedded gives null rather than a substitute font.
    EXPECT_EQ (GlobalLookAndFeel::getEmbeddedTypeface ("Helvetica", false), nullptr);
    EXPECT_EQ (GlobalLookAndFeel::getEmbeddedTypeface ("Oswald", false)->getName(), "Oswald");
}

TEST (GlobalLookAndFeel, WidgetFontsByFamilyAndHeight)
{
    GlobalLookAndFeel lf;
    juce::TextButton button;
    juce::Label label;
    label.setSize (100, 30);
    juce::ComboBox box;
    box.setSize (100, 24);

    const auto oswald = GlobalLookAndFeel::getEmbeddedTypeface ("Oswald", false);
    const auto sintony = GlobalLookAndFeel::getEmbeddedTypeface ("Sintony", false);

    // A button 40 high gets a font of 20. The label is 30 high but its font is 12, while the combo
    // box font takes the box's full 24.
    auto buttonFont = lf.getTextButtonFont (button, 40);
    EXPECT_EQ (buttonFont.getTypefacePtr(), oswald);
    EXPECT_FLOAT_EQ (buttonFont.getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (lf.getLabelFont (label).getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), 24.0f);
    auto menuFont = lf.getPopupMenuFont();
    EXPECT_EQ (menuFont.getTypefacePtr(), sintony);
    // Compared with JUCE's own default height instead of a fixed number, so it holds whatever that
    // default is.
    EXPECT_FLOAT_EQ (menuFont.getHeight(), juce::Font().getHeight());
}

TEST (GlobalLookAndFeel, AlertPanelPixels)
{
    GlobalLookAndFeel lf;
    kelvane::gui::AlertComponentBase alert ("Title", "A message");
    // The alert has a lookAndFeel field of its own beside the one every JUCE component keeps; this
    // test sets both, while the product alert test sets only the field.
    alert.lookAndFeel = &lf;
    alert.setLookAndFeel (&lf);
    alert.setSize (400, 200);

    const auto image = test::paintComponent (alert);
    test::saveSnapshot (image, "alert-400x200");

    // The point near the bottom lies clear of logo and title and shows the plain background.
    // Columns 0 and 399 are the first and last of the 400, where the orange border must be solid,
    // as the match is exact.
    EXPECT_EQ (image.getPixelAt (200, 190), GlobalStyleSheet::DarkGrey);
    EXPECT_EQ (image.getPixelAt (0, 100), GlobalStyleSheet::Orange);
    EXPECT_EQ (image.getPixelAt (399, 100), GlobalStyleSheet::Orange);

    // The logo's white and orange appear only in its 100 x 40 box at (15, 15);
    // title and message are white too, so look left of them and above the message.
    const juce::Rectangle<int> logoBox (15, 15, 100, 40);
    int logoPixels = 0;
    // Starting at 2 skips the border, and stopping at column 97 keeps out of the title's area,
    // which begins at 100. The logo's box runs on to column 114, so its last 17 columns are not
    // examined.
    for (int y = 2; y < 58; ++y)
        for (int x = 2; x < 98; ++x)
        {
            if (image.getPixelAt (x, y) == GlobalStyleSheet::DarkGrey)
                continue;
            EXPECT_TRUE (logoBox.contains (x, y)) << x << ", " << y;
            ++logoPixels;
        }
    // Without this count a logo that was not drawn at all would pass, since the loop only checks
    // pixels that differ from the background.
    EXPECT_GT (logoPixels, 200);

    // The title is drawn in white in its area (100, 10, 200, 30).
    int white = 0;
    for (int y = 10; y < 40; ++y)
        for (int x = 100; x < 300; ++x)
            white += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
    EXPECT_GT (white, 20);
    alert.setLookAndFeel (nullptr);
}

TEST (GlobalLookAndFeel, ProductAlertDrawsTheLogoAtHalfSize)
{
    Lumetra_AlertManager::LookAndFeel lf;
    kelvane::gui::AlertComponentBase alert ("", "");
    alert.lookAndFeel = &lf;
    alert.setSize (400, 200);

    const auto image = test::paintComponent (alert);
    // Half of 100 x 40 at the same corner. The title and message are empty, so the logo is the
    // only content and nearly the whole panel can be searched, not just the corner.
    const juce::Rectangle<int> logoBox (15, 15, 50, 20);
    int logoPixels = 0;
    for (int y = 2; y < 198; ++y)
        for (int x = 2; x < 398; ++x)
            if (image.getPixelAt (x, y) != GlobalStyleSheet::DarkGrey)
            {
                EXPECT_TRUE (logoBox.contains (x, y)) << x << ", " << y;
                ++logoPixels;
            }
    // The box has a quarter of the full-size one's area (1000 pixels against 4000), and this
    // minimum is likewise a quarter of 200.
    EXPECT_GT (logoPixels, 50);
}

TEST (GlobalLookAndFeel, ButtonHasATwoPixelOrangeRing)
{
    GlobalLookAndFeel lf;
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.setSize (100, 30);

    juce::Image image (juce::Image::ARGB, 100, 30, true);
    {
        juce::Graphics g (image);
        // Red is passed as the button's background colour but expected nowhere below, so the test
        // also shows that the drawing does not take its fill from this argument. The two flags
        // stand for a button neither hovered over nor pressed.
        lf.drawButtonBackground (g, button, juce::Colours::red, false, false);
    }

    const auto inner = GlobalStyleSheet::DarkGrey.darker (0.4f);
    // Columns 0 and 1 are the ring. Column 2, where ring and inside meet, is left out, and column
    // 3 must already have the inner colour. On the far sides the ring takes columns 98 and 99 and
    // rows 28 and 29, so row 27 is inside.
    for (int x : { 0, 1 })
        EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (x, 15), GlobalStyleSheet::Orange)) << x;
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (50, 1), GlobalStyleSheet::Orange));
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (98, 15), GlobalStyleSheet::Orange));
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (3, 15), inner));
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (50, 15), inner));
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (50, 27), inner));
    button.setLookAndFeel (nullptr);
}

TEST (GlobalLookAndFeel, ProgressBarIsFilledToItsValue)
{
    GlobalLookAndFeel lf;
    // The bar keeps a reference to this variable, so it must outlive the bar. The drawing below
    // gets its value as an argument instead.
    double progress = 0.5;
    juce::ProgressBar bar (progress);
    bar.setLookAndFeel (&lf);
    bar.setSize (200, 20);

    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (image);
        lf.drawProgressBar (g, bar, 200, 20, 0.5, {});
    }
    test::saveSnapshot (image, "progress-200x20");

    // At 0.5 the fill of a 200-pixel bar ends near x = 100, so x = 50 lies in the filled half and
    // x = 150 in the empty one.
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (50, 10), GlobalStyleSheet::Orange));
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (150, 10), GlobalStyleSheet::DarkGrey));
    // The 1-pixel outline (antialiased across two rows) tints the empty part's edge.
    EXPECT_GT (image.getPixelAt (150, 1).getRed(), GlobalStyleSheet::DarkGrey.getRed() + 60);
    bar.setLookAndFeel (nullptr);
}

TEST (GlobalLookAndFeel, NegativeProgressDrawsAnEmptyBar)
{
    GlobalLookAndFeel lf;
    // JUCE takes a value outside 0 to 1 as progress of unknown length, for which its stock bar
    // shows a moving pattern; here nothing orange may appear at x = 50.
    double progress = -1.0;
    juce::ProgressBar bar (progress);
    bar.setSize (200, 20);

    juce::Image image (juce::Image::ARGB, 200, 20, true);
    {
        juce::Graphics g (image);
        lf.drawProgressBar (g, bar, 200, 20, -1.0, {});
    }
    // The wide tolerance makes this negative check stricter: even a colour only roughly orange
    // fails it.
    EXPECT_FALSE (test::nearlySameColour (image.getPixelAt (50, 10), GlobalStyleSheet::Orange, 60));
}

TEST (GlobalLookAndFeel, TickedPopupItemShowsAnOrangeDot)
{
    GlobalLookAndFeel lf;
    juce::Image image (juce::Image::ARGB, 200, 25, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // The flags mean, in order: no separator, active, not highlighted, ticked, no submenu.
        lf.drawPopupMenuItem (g, { 0, 0, 200, 25 }, false, true, false, true, false, "Item", {}, nullptr, nullptr);
    }
    // r = (1, 1, 198, 23), k = 9, s = 23: the dot fills (10, 10, 5, 5).
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (12, 12), GlobalStyleSheet::Orange, 40));
    // Left of the dot, which starts at x = 10. An item that is not highlighted must leave the
    // black fill there untouched.
    EXPECT_EQ (image.getPixelAt (5, 12), juce::Colours::black);
}
} // namespace

namespace
{
TEST (GlobalLookAndFeel, TextboxAlertWithButtonsPixels)
{
    GlobalLookAndFeel lf;
    kelvane::gui::AlertWithTextbox alert ("Save preset", "Give the preset a name", {}, { "Save", "Cancel" });
    alert.lookAndFeel = &lf;
    alert.setLookAndFeel (&lf);
    alert.setSize (400, 200);
    alert.textEditor.setText ("Pad 1");

    const auto image = test::paintComponent (alert);
    test::saveSnapshot (image, "alert-textbox-400x200");

    // The field's frame (orange, under JUCE's thin outline) at its left edge,
    // its dark inside, and the first button's orange ring at its left edge.
    const auto& field = alert.textEditor;
    // Bounds are relative to the parent, so using them as image coordinates holds only while the
    // field and the buttons are direct children of the alert. Reading them from the components
    // lets the sample points follow the layout.
    const auto cy = field.getBounds().getCentreY();
    // Only a lower limit on red is checked, because the outline on top alters the orange of the
    // frame; three pixels further in, the inner colour must show.
    EXPECT_GT (image.getPixelAt (field.getX(), cy).getRed(), 120);
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (field.getX() + 3, cy), GlobalStyleSheet::DarkGrey.darker (0.4f)));
    // Buttons keep the order of the names given to the constructor, so index 0 is "Save". One
    // pixel in from its left edge is the second column of the two-pixel ring.
    const auto& save = *alert.buttons[0];
    EXPECT_TRUE (test::nearlySameColour (image.getPixelAt (save.getX() + 1, save.getBounds().getCentreY()),
                                         GlobalStyleSheet::Orange, 40));
    alert.setLookAndFeel (nullptr);
}
} // namespace

/*
 * Gives JUCE's widgets the colours of GlobalStyleSheet and the embedded fonts. Text reaches those
 * fonts by two routes: the drawing code here calls getKitFont, which builds a font on a typeface
 * from getEmbeddedTypeface, while fonts that JUCE resolves by name arrive at getTypefaceForFont,
 * which looks in the same place before asking JUCE. The alert methods work out where title and
 * message go and pass this to drawAlertComponentBase, which here ends in drawAlertPanel.
 */
#include "guikit/GlobalLookAndFeel.h"

#include "guikit/EmbeddedResources.h"
#include "guikit/FallbackTypeface.h"
#include "guikit/GlobalStyleSheet.h"
#include "guikit/PopupMenuDrawing.h"

namespace kelvane::gui
{

namespace
{
// The embedded fonts cover Latin text only: what they lack comes from a system font.
juce::Typeface::Ptr loadEmbeddedTypeface (const char* fileName, bool bold = false)
{
    int size = 0;
    const auto* data = findEmbeddedResource (fileName, size);
    if (data == nullptr)
        return nullptr;

    // The typeface goes on reading these bytes after the call, which works because embedded data
    // lives for the whole run.
    return FallbackTypeface::fromMemory (data, (size_t) size, bold);
}

// The default title and message areas are given as shares of the alert's bounds.
juce::Rectangle<int> areaOrDefault (juce::Rectangle<int> area, juce::Rectangle<int> b, float x, float y, float w,
                                    float h)
{
    // An area less than one pixel wide or high counts as not given, so an empty rectangle asks for
    // the default.
    if (area.getWidth() >= 1 && area.getHeight() >= 1)
        return area;

    // With bounds at x 10 and 400 wide, the shares x 0.25 and w 0.5 give a left edge of 110 and a
    // width of 200.
    return { juce::roundToInt ((float) b.getX() + (float) b.getWidth() * x),
             juce::roundToInt ((float) b.getY() + (float) b.getHeight() * y),
             juce::roundToInt ((float) b.getWidth() * w), juce::roundToInt ((float) b.getHeight() * h) };
}
} // namespace

GlobalLookAndFeel::GlobalLookAndFeel()
{
    using S = GlobalStyleSheet;
    // These are the look-and-feel's colours: one set on a component itself for the same id still
    // wins when the component looks it up.
    setColour (juce::ComboBox::backgroundColourId, S::DarkGrey);
    setColour (juce::ComboBox::buttonColourId, S::DarkGrey);
    setColour (juce::ListBox::backgroundColourId, S::DarkGrey);
    setColour (juce::PopupMenu::backgroundColourId, S::DarkGrey.brighter (0.03f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, S::DarkGrey.brighter (0.3f));
    setColour (juce::PopupMenu::textColourId, S::White);
    setColour (juce::PopupMenu::highlightedTextColourId, S::White);
    setColour (juce::PopupMenu::headerTextColourId, S::White);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::TextButton::buttonColourId, S::DarkGrey.brighter (0.03f));
    setColour (juce::ScrollBar::thumbColourId, S::Orange);
    setColour (juce::ProgressBar::backgroundColourId, S::DarkGrey);
    setColour (juce::ProgressBar::foregroundColourId, S::Orange);

    // Only the scheme entry changes: colours already taken from it stay as they are.
    getCurrentColourScheme().setUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground,
                                          juce::Colour (0xff2b2929));
}

GlobalLookAndFeel::~GlobalLookAndFeel() = default;

// The first call loads all five files whatever the family, since both arrays are set up before the
// name is compared; C++ runs this set-up once even when threads race for it. A file that cannot be
// loaded leaves null in its slot, so callers must expect null for the known families too.
juce::Typeface::Ptr GlobalLookAndFeel::getEmbeddedTypeface (const juce::String& family, bool bold, bool semiBold)
{
    // Loaded once; the typefaces live for the whole run.
    static const juce::Typeface::Ptr oswald[] { loadEmbeddedTypeface ("Oswald-Regular.ttf"),
                                                loadEmbeddedTypeface ("Oswald-SemiBold.ttf", true),
                                                loadEmbeddedTypeface ("Oswald-Bold.ttf", true) };
    // Sintony has two weights here, so semi-bold and bold share the bold file.
    static const juce::Typeface::Ptr sintony[] { loadEmbeddedTypeface ("Sintony-Regular.ttf"),
                                                 loadEmbeddedTypeface ("Sintony-Bold.ttf", true) };

    // The comparison is exact and case-sensitive. Bold is tested before semi-bold, so asking for
    // both gives the bold file.
    if (family == "Oswald")
        return oswald[bold ? 2 : (semiBold ? 1 : 0)];
    if (family == "Sintony")
        return sintony[bold || semiBold ? 1 : 0];
    return nullptr;
}

juce::Font GlobalLookAndFeel::getKitFont (const juce::String& family, float height, bool bold)
{
    // A font made from the typeface itself: a font found by family name would
    // go through the default look-and-feel, which need not be this one.
    if (auto typeface = getEmbeddedTypeface (family, bold))
        return juce::Font (typeface).withHeight (height);
    // Reached when the family is not embedded or its file failed to load. Here the weight has to
    // be asked for by a style flag, whereas an embedded typeface already carries its own.
    return { family, height, bold ? juce::Font::bold : juce::Font::plain };
}

juce::Typeface::Ptr GlobalLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto style = font.getTypefaceStyle();
    // "SemiBold" also contains "Bold", so it is excluded from the bold test below; otherwise it
    // would count as both and get the bold file.
    const auto semiBold = style.containsIgnoreCase ("SemiBold");
    const auto bold = font.isBold() || (style.containsIgnoreCase ("Bold") && ! semiBold);

    if (auto embedded = getEmbeddedTypeface (font.getTypefaceName(), bold, semiBold))
        return embedded;

    // Other families, and embedded ones that failed to load, are resolved as JUCE would do it.
    return juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void GlobalLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) button.getWidth(), h = (float) button.getHeight();
    // Two per cent of the width, but at least 4: a button 100 wide gets 4 and one 400 wide gets 8.
    const auto border = juce::jmax (4.0f, w * 0.02f);

    g.setColour (GlobalStyleSheet::Orange);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, border / 2.0f);

    auto inner = GlobalStyleSheet::DarkGrey.darker (0.4f);
    // A pressed button is normally under the mouse as well, so the pressed state is tested first.
    if (shouldDrawButtonAsDown)
        inner = GlobalStyleSheet::DarkGrey.withBrightness (0.1f);
    else if (shouldDrawButtonAsHighlighted)
        inner = GlobalStyleSheet::DarkGrey.withBrightness (0.2f);

    g.setColour (inner);
    // The fill is inset by half the border on each side. At 400 wide, border is 8, so the fill is
    // 392 wide and a rim of 4 shows around it.
    g.fillRoundedRectangle (border / 2.0f, border / 2.0f, w - border, h - border, border);
}

juce::Font GlobalLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return getKitFont ("Oswald", (float) buttonHeight * 0.5f);
}

void GlobalLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                         double progress, const juce::String& textToShow)
{
    // A square bar is left to JUCE's own drawing.
    if (width == height)
    {
        juce::LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    const auto W = (float) bar.getWidth(), H = (float) bar.getHeight();
    // Serves as both the inset and the line thickness. For a height of 20 it is 1, and the
    // outline, stroked half to each side of its path, covers 0.5 to 1.5 pixels from the edge.
    const auto m = (float) height * 0.05f;
    const auto corner = H * 0.5f;
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, corner);

    g.setColour (foreground);
    g.drawRoundedRectangle (m, m, juce::jmax (0.0f, W - 2.0f * m), juce::jmax (0.0f, H - 2.0f * m), corner, m);

    // Lives to the end of the method, so the clip below also holds for the text and is undone on
    // return.
    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    clip.addRoundedRectangle (0.0f, 0.0f, W, H, corner);
    // Keeps the fill inside the bar's rounded shape, whatever its own width. With W 200 and m 1, a
    // progress of 0.5 fills 98 pixels and 1.0 fills 198; below 0.01 the width would be negative,
    // so it is held at 0.
    g.reduceClipRegion (clip);
    // A negative (indeterminate) progress leaves the bar empty.
    g.fillRoundedRectangle (m, m, juce::jmax (0.0f, (float) progress * W - 2.0f * m), juce::jmax (0.0f, H - 2.0f * m),
                            corner);

    // Drawn after the fill so that the text stays readable on top of it.
    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (getKitFont ("Sintony", (float) height * 0.6f));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

void GlobalLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto w = (float) width, h = (float) height;
    g.setColour (GlobalStyleSheet::Orange);
    // The rim is measured from the width alone, which makes it equally thick on all four sides.
    // For a width of 400 it is 2 pixels, leaving an inner fill 396 wide with corners of 4.
    g.fillRoundedRectangle (0.0f, 0.0f, (float) editor.getWidth(), (float) editor.getHeight(), w * 0.005f);
    g.setColour (GlobalStyleSheet::DarkGrey.darker (0.4f));
    g.fillRoundedRectangle (w * 0.005f, w * 0.005f, w - w * 0.01f, h - w * 0.01f, w * 0.01f);
}

void GlobalLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        PopupMenuDrawing::drawSeparator (g, area);
        return;
    }

    // A colour given for this item takes the place of the menu's text colour.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse
                                                       : findColour (juce::PopupMenu::textColourId);
    auto r = area.reduced (1);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour (textColour);
    }

    if (! isActive)
        g.setOpacity (0.3f);

    const auto fullFont = getPopupMenuFont();
    auto font = fullFont;
    // Keeps the text inside low rows. An area 28 high leaves r 26 high, which caps the font at 20;
    // a smaller menu font is left as it is.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);
    g.setFont (font);

    // For a wide row with r 26 high, k is 10 and s is 26, so the icon or tick gets a 6 by 6 square
    // in the middle of the leading 26 pixels.
    const auto k = juce::roundToInt ((float) r.getHeight() / 2.5f);
    const auto s = juce::jmin (r.getWidth(), r.getHeight());
    const juce::Rectangle<float> iconArea ((float) (r.getX() + k), (float) (r.getY() + k),
                                           (float) juce::jmax (0, s - 2 * k),
                                           (float) juce::jmax (0, r.getHeight() - 2 * k));

    // An icon takes the place of the tick, so a ticked item with an icon shows the icon alone.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          1.0f);
    }
    else if (isTicked)
    {
        // The arrow after the dot follows its colour.
        g.setColour (getPopupMenuTickColour());
        g.fillEllipse (iconArea);
    }

    // The leading square is left free even without an icon or tick, so that the texts of rows of
    // equal height line up.
    auto textArea = juce::Rectangle<int> (r.getX() + s, r.getY(), r.getWidth() - s, r.getHeight());

    if (hasSubMenu)
    {
        const auto arrowH = getPopupMenuArrowSize (fullFont, font);
        // The strip taken from the text is cut to whole pixels and to the width that is left. With
        // arrowH 10 it is 10 wide, while the triangle itself is 10 high and 6 wide, which leaves a
        // gap behind its tip.
        const auto arrowW = juce::jmin (textArea.getWidth(), (int) arrowH);
        const auto x0 = (float) (textArea.getRight() - arrowW);
        const auto c = (float) r.getCentreY();
        juce::Path arrow;
        arrow.addTriangle (x0, c - arrowH / 2.0f, x0, c + arrowH / 2.0f, x0 + 0.6f * arrowH, c);
        g.fillPath (arrow);
        // Taken off before the text is drawn, so a long text is fitted beside the arrow and not
        // under it.
        textArea.removeFromRight (arrowW);
    }

    textArea.removeFromRight (juce::jmin (3, textArea.getWidth()));

    g.setColour (textColour);
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);

    PopupMenuDrawing::drawShortcut (g, font, shortcutKeyText, textArea);
}

juce::Colour GlobalLookAndFeel::getPopupMenuTickColour()
{
    return GlobalStyleSheet::Orange;
}

float GlobalLookAndFeel::getPopupMenuArrowSize (const juce::Font&, const juce::Font& drawnFont)
{
    // Follows the font as drawn, after the cap for the row height, so the arrow shrinks along with
    // the text.
    return 0.6f * drawnFont.getAscent();
}

juce::Font GlobalLookAndFeel::getPopupMenuFont()
{
    // Takes the height of JUCE's default font; drawPopupMenuItem lowers it for rows that are too
    // small.
    return getKitFont ("Sintony", juce::Font().getHeight());
}

juce::Font GlobalLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return getKitFont ("Oswald", (float) box.getHeight());
}

juce::Font GlobalLookAndFeel::getLabelFont (juce::Label& label)
{
    return getKitFont ("Oswald", (float) label.getHeight() * 0.4f);
}

void GlobalLookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                                   juce::ResizableWindow&)
{
    // Only the frame is filled, so whatever is painted inside the border stays untouched. A 300 by
    // 200 window with a border of 4 leaves out the inner 292 by 192; with no border nothing is
    // filled.
    juce::RectangleList<int> frame (juce::Rectangle<int> (w, h));
    frame.subtract (border.subtractedFrom (juce::Rectangle<int> (w, h)));
    g.setColour (windowBorderColour);
    g.fillRectList (frame);
}

void GlobalLookAndFeel::drawAlertComponentBase (juce::Graphics& g, juce::Rectangle<int> bounds,
                                                const juce::String& title, const juce::String& message,
                                                juce::Rectangle<int> titleArea, juce::Rectangle<int> messageArea)
{
    // 0.2 makes the logo a fifth of the panel's height.
    drawAlertPanel (g, bounds, title, message, titleArea, messageArea, 0.2f);
}

void GlobalLookAndFeel::drawAlertPanel (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                                        const juce::String& message, juce::Rectangle<int> titleArea,
                                        juce::Rectangle<int> messageArea, float logoFactor)
{
    const auto x = (float) bounds.getX(), y = (float) bounds.getY();
    const auto h = (float) bounds.getHeight();

    g.setColour (GlobalStyleSheet::DarkGrey);
    g.fillRect (bounds);

    int size = 0;
    if (const auto* data = findEmbeddedResource ("KV-logo-white-orange-dot.png", size))
    {
        // The cache can keep the decoded logo between repaints, so the PNG need not be decoded for
        // each one.
        const auto logo = juce::ImageCache::getFromMemory (data, size);
        // Both sizes are divided by below, so an image that could not be decoded is skipped.
        if (logo.getWidth() > 0 && logo.getHeight() > 0)
        {
            // The whole-number aspect ratio (2 for this logo) is what sets the width.
            const auto q = (float) (logo.getWidth() / logo.getHeight());
            // Scaling comes before the shift, so the 15-pixel margins are not scaled. In a panel
            // 200 high with a factor of 0.2 the logo is 40 high and 2 * 40 * 1.25 = 100 wide. The
            // ratio drops its fraction, so the logo has to be at least as wide as it is high.
            g.drawImageTransformed (logo, juce::AffineTransform::scale ((q * h * logoFactor * 1.25f) / (float) logo.getWidth(),
                                                                        (h * logoFactor) / (float) logo.getHeight())
                                              .translated (x + 15.0f, y + 15.0f));
        }
    }

    g.setColour (GlobalStyleSheet::Orange);
    g.drawRect (bounds.toFloat(), 2.0f);
    g.setColour (juce::Colours::white);

    // Settled before any text is drawn, because both fonts below are sized from this area.
    titleArea = areaOrDefault (titleArea, bounds, 0.25f, 0.05f, 0.5f, 0.15f);
    g.setFont (getKitFont ("Oswald", (float) titleArea.getHeight() * 0.8f));
    g.drawFittedText (title, titleArea, juce::Justification::centred, 1);

    messageArea = areaOrDefault (messageArea, bounds, 0.2f, 0.3f, 0.6f, 0.35f);
    // Sized from the title area, not the message area, which ties the two texts together: a panel
    // 200 high has a default title area of 30, giving a title of 24 and a message of 15.
    g.setFont (getKitFont ("Sintony", (float) titleArea.getHeight() * 0.5f));
    // Up to six lines; the 1.0 keeps the letters from being squeezed sideways to fit.
    g.drawFittedText (message, messageArea, juce::Justification::centred, 6, 1.0f);
}

void GlobalLookAndFeel::drawAlertWithTextbox (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& title,
                                              const juce::String& message, juce::Rectangle<int>,
                                              juce::Rectangle<int>)
{
    // The areas passed in are ignored. The empty title area becomes the default in drawAlertPanel,
    // and the message ends at half the height instead of 0.65, leaving the lower half free.
    drawAlertComponentBase (g, bounds, title, message, {},
                            areaOrDefault ({}, bounds, 0.2f, 0.3f, 0.6f, 0.2f));
}

void GlobalLookAndFeel::drawNotificationAlert (juce::Graphics& g, juce::Rectangle<int> bounds,
                                               const juce::String& title, const juce::String& message,
                                               juce::Rectangle<int>, juce::Rectangle<int>)
{
    // The areas passed in are ignored here too. The title area is 0.4 of the height instead of
    // 0.15, which enlarges both texts: a panel 200 high gets a title of 64 and a message of 40.
    // The message moves down to start at 0.55, below the title's end at 0.45.
    drawAlertComponentBase (g, bounds, title, message, areaOrDefault ({}, bounds, 0.25f, 0.05f, 0.5f, 0.4f),
                            areaOrDefault ({}, bounds, 0.2f, 0.55f, 0.6f, 0.35f));
}

} // namespace kelvane::gui

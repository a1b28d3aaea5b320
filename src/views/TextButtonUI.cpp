/*
 * Draws a two-state button with a one- or two-line label and flips its object's value on a click.
 * refreshAttributes loads style and font; each drawRect first lets layoutLabel bring lines and
 * positions up to date, then paints body, image, label and frame in that order. The two vectors
 * run in parallel, one position per line, and must be filled together. A press and its release
 * bracket one edit for the host, with the value change in between.
 */
#include "views/TextButtonUI.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/ViewText.h"

#include <cmath>

TextButtonUI::TextButtonUI (SimpleObject* object) : TextButtonViewBase (object) {}

TextButtonUI::~TextButtonUI()
{
    lines.clear();
    positions.clear();
}

void TextButtonUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    if (model == nullptr)
        return;

    auto colour = [this] (const char* key) { return MakeCColorFromHex (model->getAttribute (key)); };
    auto number = [this] (const char* key) { return getFloatAttribute (key); };

    readTextStyle();
    labelFont = { model->getAttribute ("font_name"), fontSize, -1 };

    // layoutLabel measures text before drawRect sets the font itself, so the font has to be in
    // force from here on.
    if (auto* g = graphics())
        g->setFont (&labelFont, fontSize, -1);

    allCaps = number ("text_allcaps") != 0.0f;
    readFace();
    labelBack = number ("label_back") != 0.0f;
    labelBackColour = colour ("label_back_colour");
    labelBackInset = (int) number ("label_back_inset");
}

void TextButtonUI::layoutLabel (KestroGraphicsInterface& g)
{
    // Characters, not bytes: the text is UTF-8, and only letters that have a
    // capital change.
    auto name = viewTextOf (model->getAttribute ("text"));

    if (allCaps)
        name = name.toUpperCase();

    std::string label = name.toStdString();

    if (label == cachedLabel)
        return;

    // The folder part goes before the extension, because a folder may contain a dot: "v1.2/Lead"
    // becomes "Lead", while cutting at the last dot first would leave "v1". Ordinary labels are
    // cut too, so "Mix 1.5" shows as "Mix 1".
    if (const auto slash = name.lastIndexOfChar ('/'); slash >= 0)
        name = name.substring (slash + 1);

    if (const auto dot = name.lastIndexOfChar ('.'); dot >= 0)
        name = name.substring (0, dot);

    label = name.toStdString();
    cachedLabel = label;
    lines.clear();
    positions.clear();

    const CRect view = g.getRect();

    if (g.getStringSize (label.c_str()).x > view.width - 2.0 * textInsetX)
    {
        // Just the first space breaks the line: "Low Pass Filter" gives "Low" and "Pass Filter".
        // Without a space the first half gets the odd character, so "RESONANCE" becomes "RESON-"
        // and "ANCE".
        if (const auto space = name.indexOfChar (' '); space >= 0)
        {
            lines.push_back (name.substring (0, space).toStdString());
            lines.push_back (name.substring (space + 1).toStdString());
        }
        else
        {
            const int k = (name.length() + 1) / 2;
            lines.push_back ((name.substring (0, k) + "-").toStdString());
            lines.push_back (name.substring (k).toStdString());
        }
    }
    else
    {
        lines.push_back (label);
    }

    const double separation = getFloatAttribute ("text-separation");
    // Every branch above pushes at least one line, even for an empty text, so lines[0] exists.
    const double lh = g.getStringSize (lines[0].c_str()).y;
    // Each of two lines moves by o from the centred place, the first one up, as y grows upward. In
    // a view 40 high with lines of 12 and a separation of 2, the centred y is 14 and o is 7: the
    // lines sit at 21 and 7, with a gap of 2.
    const double o = separation / 2.0 + lh / 2.0;

    for (size_t i = 0; i < lines.size(); ++i)
    {
        const CPoint s = g.getStringSize (lines[i].c_str());
        const double offset = lines.size() == 2 ? (i == 0 ? o : -o) : 0.0;
        const double x = s.x < view.width ? (view.width - s.x) / 2.0 : 0.0;
        const double y = view.height > lh ? (view.height - s.y) / 2.0 : 0.0;
        positions.push_back ({ x, y + offset });
    }
}

void TextButtonUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr || model == nullptr)
        return;

    auto& g = *gp;
    const float v = getValue ("value", parameter);
    layoutLabel (g);

    const CRect view = g.getRect();
    // A stroke spreads to both sides of its path. With a frame of 2 the path runs 1 inside the
    // edge, the stroke covers 0 to 2, and the body in rb begins where it ends.
    const CRect rf = insetBy (view, frameWidth / 2.0);
    CRect rb = insetBy (view, frameWidth);

    if (topHighlight)
        drawTopHighlight (g, rb, roundRect, v != 0.0f);


    if (v == 0.0f)
    {
        if (gradient)
        {
            fillGradientBody (g, rb, roundRect, backGradient);
        }
        else if (drawBackground != 0)
        {
            g.setFillColor (backColour);
            g.drawRoundRect (rb, roundRect, kDrawFilled);
        }

        if (bitmap != nullptr)
            g.drawBitmap (bitmap.get(), view, imageHalf (*bitmap, false), 1.0f);

        g.setFontColor (fontColour);
    }
    else
    {
        if (foreGradientOn)
        {
            fillGradientBody (g, rb, roundRect, foreGradient);
        }
        else
        {
            g.setFillColor (foreColour);
            g.drawRoundRect (rb, roundRect, kDrawFilled);
        }

        if (bitmap != nullptr)
            g.drawBitmap (bitmap.get(), view, imageHalf (*bitmap, true), 1.0f);

        g.setFontColor (fontColourSelected);
    }

    if (labelBack)
    {
        g.setFillColor (labelBackColour);
        // The corner radius shrinks with the inset so that the plate follows the body's corners:
        // radius 3 and inset 2 give 2.
        g.drawRoundRect (insetBy (view, labelBackInset), roundRect - labelBackInset + 1, kDrawFilled);
    }

    g.setFont (&labelFont, fontSize, -1);

    for (size_t i = 0; i < lines.size(); ++i)
        g.drawString (lines[i].c_str(), positions[i], false);

    if (drawFrame != 0)
    {
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
        g.drawRoundRect (rf, roundRect, kDrawStroked);
    }

    drawMidiLearn();
}

void TextButtonUI::action()
{
    if (model == nullptr)
        return;

    // Any non-zero value counts as on, so with a target of 5 the clicks alternate between 5 and 0,
    // and a value of 3 goes to 0 first.
    const float next = getFloatAttribute ("value") != 0.0f ? 0.0f : getFloatAttribute ("target-value");
    // Must stay a named variable: it lives until the method returns and so spans both calls below,
    // whereas a discarded result would be destroyed before the value changes.
    const auto held = holdHostAnnouncement (parameter);
    model->floatvalue (0, &next);

    if (auto* h = juceHost())
        h->valueChanged (parameter);
}

void TextButtonUI::mouseDown (CPoint, int)
{
    // beginEdit comes before the action, and mouseUp calls endEdit after it, so the change falls
    // inside the host's edit whichever event acts.
    if (auto* h = juceHost())
        h->beginEdit (parameter);

    if (mouseDownActs)
        action();
}

void TextButtonUI::mouseUp (CPoint)
{
    // The opposite test to mouseDown's, so a press and its release flip the value once between
    // them. The release point is not looked at.
    if (! mouseDownActs)
        action();

    if (auto* h = juceHost())
        h->endEdit (parameter);
}

/*
 * Draws the preset bar and sorts clicks on it into three zones. refreshAttributes turns attributes
 * into cached state: the shortened name, the font, the text position and the two triangle boxes.
 * drawRect and mouseDown both work from those boxes, so the drawn triangles and the areas that
 * react stay together. The boxes are empty until a refresh has run, which init brings about.
 */
#include "views/KestroPatchBrowserUI.h"

#include "engine/SimpleObject.h"
#include "engine/SimpleObjectController.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/ViewText.h"

#include <cmath>

KestroPatchBrowserUI::KestroPatchBrowserUI (SimpleObject* object) : KestroUIViewBase (object)
{
    if (model == nullptr)
        return;

    // The defaults go in before the reads below, which rely on "round_rect" being there.
    writeDefaults (*model);
    cornerRadius = getFloatAttribute ("round_rect");
    // This is the text as it stands in the attribute; the shortened capitals come with the first
    // refreshAttributes.
    shownText = model->getAttribute ("text");
}

KestroPatchBrowserUI::~KestroPatchBrowserUI()
{
    shownText.clear();
}

void KestroPatchBrowserUI::writeDefaults (SimpleObject& object)
{
    static const char* const defaults[][2] = {
        { "text_x_padding", "8" }, { "text_y_padding", "7" }, { "round_rect", "5" }, { "font_size", "12" },
        { "font_name", "Menlo" }, { "triangle_size", "0.75" }, { "triangle_pad_x", "0" },
        // Kept among the attributes; nothing draws with them.
        { "separator_colour", "cccccc" }, { "separator_size", "1" }, { "save_button_colour", "555555" },
        { "save_string_padx", "8" },
    };

    for (const auto& d : defaults)
        object.initAttribute (d[0], d[1]);
}

void KestroPatchBrowserUI::init()
{
    // The base version ends with a virtual call, so it is this class's refreshAttributes that runs
    // there.
    KestroUIViewBase::init();
}

std::string KestroPatchBrowserUI::reduceName (const std::string& text)
{
    // Characters, not bytes: a name is UTF-8, and only letters that have a
    // capital change.
    auto name = viewTextOf (text);
    const auto slash = name.lastIndexOfChar ('/');

    if (slash >= 0)
    {
        name = name.substring (slash + 1);
        // Only the last extension goes, and only after a folder was cut: "Bank/Pad.v2.kp" gives
        // "PAD.V2", while "Pad 1.5" gives "PAD 1.5".
        const auto dot = name.lastIndexOfChar ('.');

        if (dot >= 0)
            name = name.substring (0, dot);
    }

    return name.toUpperCase().toStdString();
}

void KestroPatchBrowserUI::refreshAttributes()
{
    // Must come first: it reads the colours again, and foreColour is handed to the surface below.
    KestroUIViewBase::refreshAttributes();

    auto* g = graphics();

    if (model == nullptr || g == nullptr)
        return;

    const float fontSize = getFloatAttribute ("font_size");
    textX = getFloatAttribute ("text_x_padding");
    textY = getFloatAttribute ("text_y_padding");

    // Only a new font name applies the font; a changed size alone waits for one.
    const std::string name = model->getAttribute ("font_name");

    if (name != nameFont.name)
    {
        nameFont.name = name;
        nameFont.size = (int) fontSize;
        g->setFont (&nameFont, nameFont.size, -1);
    }

    g->setFontColor (foreColour);
    shownText = reduceName (model->getAttribute ("text"));
    cornerRadius = getFloatAttribute ("round_rect");

    const double t = getFloatAttribute ("triangle_size"), p = getFloatAttribute ("triangle_pad_x");
    const CRect r = g->getRect();
    // Worked for a view 200 by 20 with size 0.75 and no padding: s is 15, y is 2.5, the down box
    // starts at 185 and the up box at 170, directly against it.
    const double s = t * r.height, y = (r.height - s) / 2.0;
    downArrow = { r.width - s - p, y, s, s };
    upArrow = { downArrow.x - s, y, s, s };
}

void KestroPatchBrowserUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr)
        return;

    auto& g = *gp;
    const CRect r = g.getRect();
    const int radius = (int) cornerRadius;

    if (drawBackground != 0)
    {
        g.setFillColor (backColour);
        g.drawRoundRect (r, radius, kDrawFilled);
    }

    if (bitmap != nullptr)
        g.drawBitmap (bitmap.get(), { 0.0, 0.0, r.width, r.height }, {}, 1.0f);

    // The name keeps four triangle sides clear; a longer one is cut and marked "..".
    const double s = downArrow.width;
    // With a width of 200 and s 15, the name gets 140. On a very narrow view this can be negative;
    // the loop below then stops at the empty string and just ".." is drawn.
    const double room = g.getSize().x - 4.0 * s;
    juce::String fitted = viewTextOf (shownText);

    if (g.getStringSize (fitted.toRawUTF8()).x > room)
    {
        // Whole characters go, never a part of one.
        while (fitted.isNotEmpty() && g.getStringSize (fitted.toRawUTF8()).x > room)
            fitted = fitted.dropLastCharacters (1);

        fitted += "..";
    }

    g.drawString (fitted.toRawUTF8(), CPoint { (double) (int) textX, (double) textY }, true);

    g.setFillColor (foreColour);
    const CRect& d = downArrow;
    // y grows upwards, so the corner at 0.3 lies below the two at 0.6 and the triangle points
    // down. The up triangle swaps the two heights.
    const CPoint down[3] = { { d.x + 0.25 * s, d.y + 0.6 * s }, { d.x + 0.5 * s, d.y + 0.3 * s },
                             { d.x + 0.75 * s, d.y + 0.6 * s } };
    g.drawPolygon (down, 3, kDrawFilled);
    const CRect& u = upArrow;
    const CPoint up[3] = { { u.x + 0.25 * s, u.y + 0.3 * s }, { u.x + 0.5 * s, u.y + 0.6 * s },
                           { u.x + 0.75 * s, u.y + 0.3 * s } };
    g.drawPolygon (up, 3, kDrawFilled);

    // The frame comes last so that neither background nor image covers it.
    if (drawFrame != 0)
    {
        g.setFrameColor (frameColour);
        g.drawRoundRect (r, radius, kDrawStroked);
    }
}

bool KestroPatchBrowserUI::inBox (CPoint p, CRect box) noexcept
{
    // Half-open on both axes. The two boxes share an edge, and a point exactly on it belongs to
    // the down box alone, so one click cannot step both ways.
    return p.x >= box.x && p.x < box.x + box.width && p.y > box.y && p.y <= box.y + box.height;
}

void KestroPatchBrowserUI::mouseDown (CPoint, int)
{
    // onMouseDown stores downPoint just before calling this hook, so it is the point of the
    // current press.
    const CPoint p = downPoint;

    // This zone has the view's full height. To its right only the boxes react, so a press above,
    // below or beyond them does nothing.
    if (p.x < upArrow.x)
    {
        if (model != nullptr && model->getController() != nullptr)
            model->getController()->openPatchBrowser();

        if (auto* h = juceHost())
            h->triggerAsyncUpdate();
    }
    else if (inBox (p, upArrow))
    {
        // Calling an empty std::function throws, hence the test.
        if (selectPrevious)
            selectPrevious (false);
    }
    else if (inBox (p, downArrow))
    {
        if (selectNext)
            selectNext (false);
    }
}

void KestroPatchBrowserUI::mouseUp (CPoint)
{
    if (auto* h = juceHost())
        h->triggerAsyncUpdate();
}

/*
 * Shows the current entry of a comma-separated option list and offers two ways to change it. When
 * scrollable is off, a press opens the popup menu. When it is on, a vertical drag moves through
 * the range and a right click opens the popup. The hover flag, set by mouse movement and cleared
 * on exit or release, controls the arrowheads whose points refreshAttributes precomputes. Drawing
 * splits the options afresh, so it needs no cached list.
 */
#include "views/OptionMenuUI.h"

#include "engine/KFParameter.h"
#include "engine/SimpleObject.h"
#include "views/KestroGraphicsJUCEInterface.h"
#include "views/juceOptionMenu.h"

#include <cmath>

OptionMenuUI::OptionMenuUI (SimpleObject* object) : KestroUIViewBase (object) {}

OptionMenuUI::~OptionMenuUI()
{
    shownText.clear();
}

void OptionMenuUI::init()
{
    KestroUIViewBase::init();
}

void OptionMenuUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    if (model == nullptr)
        return;

    fontSize = (int) getFloatAttribute ("font_size");
    fontColour = MakeCColorFromHex (model->getAttribute ("font_colour"));
    textInsetX = (int) getFloatAttribute ("text_inset_x");
    textInsetY = (int) getFloatAttribute ("text_inset_y");
    roundRect = (int) getFloatAttribute ("round_rect");
    scrollable = getFloatAttribute ("scrollable") != 0.0f;
    dirIndSep = getFloatAttribute ("dir_ind_sep");
    dirIndLength = getFloatAttribute ("dir_ind_length");

    if (auto* g = graphics())
    {
        const CPoint s = g->getSize();
        // For a 100 by 20 view with separation 0.5 and length 4, the tips are (50, 15) and (50,
        // 5), with their ends at heights 11 and 9.
        const double halfH = s.y / 2.0, halfW = s.x / 2.0, sep = dirIndSep * halfH, l = dirIndLength;
        upChevron[0] = { halfW - l, halfH + sep - l };
        upChevron[1] = { halfW, halfH + sep };
        upChevron[2] = { halfW + l, halfH + sep - l };
        downChevron[0] = { halfW - l, halfH - sep + l };
        downChevron[1] = { halfW, halfH - sep };
        downChevron[2] = { halfW + l, halfH - sep + l };
    }
}

std::vector<std::string> OptionMenuUI::splitOptions (const std::string& options)
{
    std::vector<std::string> items;

    // Without this exit the loop would return one empty item instead of none.
    if (options.empty())
        return items;

    size_t start = 0;

    for (;;)
    {
        const auto comma = options.find (',', start);
        // At the last item comma is npos and the huge count is cut at the string's end. Empty
        // fields are kept, so "a,,b" gives three items and "a," gives two.
        items.push_back (options.substr (start, comma - start));

        if (comma == std::string::npos)
            break;

        start = comma + 1;
    }

    return items;
}

std::string OptionMenuUI::itemAt (const std::vector<std::string>& items, float index)
{
    if (items.empty())
        return {};

    // Where the object clamps such an index too.
    const float last = (float) (items.size() - 1);
    // NaN is replaced first, because it would pass both range tests below and reach the cast.
    const float i = std::isnan (index) ? 0.0f : std::trunc (index);
    // Clamped while still a float, since converting a negative or oversized float to size_t is
    // undefined. With three items, -1 gives the first, 1.9 the second and 5 the last.
    return items[(size_t) (i < 0.0f ? 0.0f : (i > last ? last : i))];
}

void OptionMenuUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr || model == nullptr)
        return;

    auto& g = *gp;
    const float v = getValue ("number", parameter);
    const CFontDesc menuFont { model->getAttribute ("font_name"), fontSize, -1 };
    g.setFont (&menuFont, fontSize, -1);

    shownText = itemAt (splitOptions (model->getAttribute ("options")), v);

    const CPoint t = g.getStringSize (shownText.c_str());
    const CPoint s = g.getSize();
    // Centred on each axis, or 0 where the text is larger than the view.
    const CPoint at { s.x > t.x ? (s.x - t.x) / 2.0 : 0.0, s.y > t.y ? (s.y - t.y) / 2.0 : 0.0 };
    const CRect r = g.getRect();

    if (drawBackground != 0)
    {
        g.setFillColor (backColour);
        g.drawRoundRect (r, roundRect, kDrawFilled);
    }

    if (bitmap != nullptr)
    {
        // Draws one half of the image, rounded down to whole units: a height of 41 takes 20 units
        // starting at 20.
        const double half = std::trunc (bitmap->size.y / 2.0);
        g.drawBitmap (bitmap.get(), r, { 0.0, half, bitmap->size.x, half }, 1.0f);
    }

    g.setFontColor (fontColour);

    if (! shownText.empty())
        g.drawString (shownText.c_str(), at, true);

    if (drawFrame != 0)
    {
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
        g.drawRoundRect (r, roundRect, kDrawStroked);
    }

    if (scrollable && hover)
    {
        g.setLineWidth (frameWidth);
        g.setLineStyle (1);
        g.setFrameColor (foreColour);
        const float current = parameter != nullptr ? parameter->getValue() : 0.0f;

        // An arrowhead disappears once the parameter reaches that end of its range; without a
        // parameter there is no limit to compare, so both are drawn.
        if (parameter == nullptr || current != parameter->getMaximum())
            g.drawLines (upChevron, 3);

        if (parameter == nullptr || current != parameter->getMinimum())
            g.drawLines (downChevron, 3);
    }
}

void OptionMenuUI::openPopup (bool hostLook, CPoint p)
{
    auto* h = juceHost();
    // A null look is passed unless the caller asks for the host's and a host exists. The model
    // must not be null, which both callers check.
    juceOptionMenu::popup (hostLook && h != nullptr ? &h->getLookAndFeel() : nullptr, model,
                           model->getAttribute ("options"), p, itemHeight);
}

void OptionMenuUI::mouseDown (CPoint p, int)
{
    if (model == nullptr)
        return;

    if (! scrollable)
    {
        openPopup (false, p);
        return;
    }

    // Normalised to match mouseDragged, which adds its offset before scaling to "min" and "max".
    startValue = getValueNormalised ("number", nullptr);

    if (auto* h = juceHost())
        h->beginEdit (parameter);
}

void OptionMenuUI::mouseDragged (CPoint p)
{
    if (! scrollable || model == nullptr)
        return;

    lastPoint = p;
    // 113 units of travel cover the whole range: from 0.25 in a range of 0 to 4, moving 56.5 up
    // gives 0.75 and sends 3. The result is not clamped here; itemAt limits what is displayed.
    const float normalised = startValue + (float) (p.y - downPoint.y) / 113.0f;
    const float low = getFloatAttribute ("min"), high = getFloatAttribute ("max");
    const float value = low + (high - low) * normalised;
    // Held in a local to the end of the method, so it covers both floatvalue and valueChanged.
    const auto held = holdHostAnnouncement (parameter);
    model->floatvalue (0, &value);

    if (auto* h = juceHost())
        h->valueChanged (parameter);
}

void OptionMenuUI::mouseUp (CPoint p)
{
    // Without scrollable the press only opened the popup, so there is no edit to end.
    if (! scrollable)
        return;

    lastPoint = p;
    // Hides the arrowheads after a drag until the mouse moves over the view again.
    hover = false;

    if (auto* h = juceHost())
    {
        h->endEdit (parameter);
        h->triggerAsyncUpdate();
    }
}

void OptionMenuUI::onRightMouseDown (CPoint p, int)
{
    if (scrollable && model != nullptr)
        openPopup (true, p);
}

void OptionMenuUI::mouseMoved (CPoint)
{
    if (learnMode)
        return;

    hover = true;
    requestRefresh();
}

void OptionMenuUI::mouseExited()
{
    // Cleared even in learn mode, so no stale hover remains afterwards; only the redraw is
    // skipped.
    hover = false;

    if (! learnMode)
        requestRefresh();
}

/*
 * Draws a button showing one item of a comma-separated list, and advances the model's value by one
 * per click. refreshAttributes splits the list into items, and drawRect picks one using the
 * current value. A click only sends a number to the model through step; the label changes when the
 * view is next drawn.
 */
#include "views/MultiTextButtonUI.h"

#include "engine/SimpleObject.h"
#include "engine/SimpleUtility.h"
#include "views/KestroGraphicsJUCEInterface.h"

#include <cmath>

MultiTextButtonUI::MultiTextButtonUI (SimpleObject* object) : TextButtonViewBase (object) {}

MultiTextButtonUI::~MultiTextButtonUI()
{
    items.clear();
}

void MultiTextButtonUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    if (model == nullptr)
        return;

    readTextStyle();
    items = split (model->getAttribute ("text"), ",");
}

void MultiTextButtonUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr || model == nullptr)
        return;

    auto& g = *gp;
    const float v = getValue ("value", parameter);

    // A value that is no valid index shows item 0, as the object treats it.
    const double index = std::trunc (v);
    // Checked before the cast, so negative, too large and NaN values give 0. With three items, 1.7
    // picks item 1 and 7 picks item 0.
    const size_t i = (index >= 0.0 && index < (double) items.size()) ? (size_t) index : 0;
    const bool hasLabel = ! items.empty();
    // An empty list also yields index 0, so hasLabel must guard the access.
    currentLabel = hasLabel ? items[i] : std::string();

    labelFont = { model->getAttribute ("font_name"), fontSize, -1 };
    g.setFont (&labelFont, fontSize, -1);

    const CPoint s = g.getStringSize (currentLabel.c_str());
    const CRect view = g.getRect();
    // Centres the label, or starts it at 0 when it does not fit: text 60 wide in a 100-wide view
    // begins at 20.
    const CPoint at { view.width > s.x ? (view.width - s.x) / 2.0 : 0.0, view.height > s.y ? (view.height - s.y) / 2.0 : 0.0 };

    if (drawFrame != 0)
    {
        // Set ahead of the branches because both of them may stroke the outline.
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
    }

    // The look depends on the raw value, not on the index chosen above.
    if (v == 0.0f)
    {
        if (drawBackground != 0)
        {
            g.setFillColor (backColour);
            g.drawRoundRect (view, roundRect, kDrawFilled);
        }

        if (drawFrame != 0)
            g.drawRoundRect (view, roundRect, kDrawStroked);

        if (bitmap != nullptr)
            g.drawBitmap (bitmap.get(), view, imageHalf (*bitmap, false), 1.0f);

        g.setFontColor (fontColour);
    }
    else
    {
        g.setFillColor (foreColour);
        g.drawRoundRect (view, roundRect, drawFrame != 0 ? kDrawFilledAndStroked : kDrawFilled);

        if (bitmap != nullptr)
            g.drawBitmap (bitmap.get(), view, imageHalf (*bitmap, true), 1.0f);

        g.setFontColor (fontColourSelected);
    }

    if (hasLabel)
        g.drawString (currentLabel.c_str(), at, false);
}

void MultiTextButtonUI::step()
{
    if (model == nullptr)
        return;

    // An empty "value" counts as 0, so the first step sends 1. Nothing wraps here: at 2 of three
    // items, 3 is sent.
    const float next = model->getAttribute ("value").empty() ? 1.0f : getFloatAttribute ("value") + 1.0f;
    model->floatvalue (0, &next);
}

void MultiTextButtonUI::mouseDown (CPoint, int)
{
    // mouseDown and mouseUp test this flag in opposite senses, so a press and its release make one
    // step in total.
    if (mouseDownActs)
        step();

    if (auto* h = juceHost())
        h->beginEdit (parameter);
}

void MultiTextButtonUI::mouseUp (CPoint)
{
    if (! mouseDownActs)
        step();

    if (auto* h = juceHost())
        h->endEdit (parameter);
}

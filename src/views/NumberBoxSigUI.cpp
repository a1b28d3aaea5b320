/*
 * Displays a number pushed in from the object and lets drags or the wheel send a new one back. The
 * two directions use separate state: drawing reads the atomic value stored by showValue, while
 * mouse edits start from the model's "number" attribute. A press records the start point and
 * number, each drag computes an absolute value from them, and begin and end calls bracket the edit
 * for the host.
 */
#include "views/NumberBoxSigUI.h"

#include "views/KestroGraphicsJUCEInterface.h"

#include <cmath>
#include <cstdio>

//==============================================================================
Kestro_numberboxsigUI::Kestro_numberboxsigUI (SimpleObject* object) : KestroUIViewBase (object)
{
    // The object is used at once, so it must not be null.
    object->initAttribute ("text_inset_x", "6");
    object->initAttribute ("text_inset_y", "2");
    object->initAttribute ("font_name", "Menlo");
    object->initAttribute ("font_size", "11");
    object->initAttribute ("sensitivity", "0.2");
    object->initAttribute ("scrollable", "0");
    font = { "Arial", 11, 0 };
    // A double click is taken by mouseDown to mark a pending text edit.
    resetOnDoubleClick = false;
}

void Kestro_numberboxsigUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    fontSize = (int) getFloatAttribute ("font_size");
    insetX = (int) getFloatAttribute ("text_inset_x");
    insetY = (int) getFloatAttribute ("text_inset_y");
    font.name = model->getAttribute ("font_name");
    font.size = fontSize;

    if (auto* g = graphics())
    {
        g->setFont (&font, fontSize, -1);
        g->setFontColor (foreColour);
    }

    sensitivity = getFloatAttribute ("sensitivity");
    integer = getFloatAttribute ("integer") != 0.0f;
}

std::string Kestro_numberboxsigUI::valueText() const
{
    const float v = value.load();
    // The cast drops the fraction towards zero, so -2.7 is shown as -2.
    if (integer)
        return std::to_string ((long long) v);

    // Enough for the largest finite float: sign, 39 digits, point, six decimals and terminator
    // take 48 bytes.
    char digits[64];
    std::snprintf (digits, sizeof (digits), "%f", (double) v);
    return digits;
}

void Kestro_numberboxsigUI::drawRect (CRect)
{
    auto* g = graphics();
    if (g == nullptr)
        return;

    const CRect r = g->getRect();
    const double h = r.height;

    if (drawBackground != 0)
    {
        g->setFillColor (backColour);
        g->drawRect (r, kDrawFilled);
    }

    // A triangle pointing right at mid-height: for height 20 its corners are (0, 5), (4, 10) and
    // (0, 15).
    const CPoint marker[] = { { 0.0, h / 4.0 }, { 4.0, h / 2.0 }, { 0.0, 3.0 * h / 4.0 } };
    g->setFillColor (kBlueCColor);
    g->drawPolygon (marker, 3, kDrawFilled);
    g->drawString (valueText().c_str(), CPoint { (double) insetX, (double) insetY }, true);

    if (drawFrame != 0)
    {
        const double inset = (double) (frameWidth / 2);
        g->setLineWidth (frameWidth);
        g->setFrameColor (frameColour);
        g->drawRect ({ r.x + inset, r.y + inset, r.width - 2.0 * inset, r.height - 2.0 * inset }, kDrawStroked);
    }

    if (parameter != nullptr)
    {
        g->setFillColor (kRedCColor);
        // A 3-unit dot ending 1 unit short of the far edges; in a 60-wide view it spans 56 to 59.
        g->drawEllipse ({ r.width - 4.0, r.height - 4.0, 3.0, 3.0 }, kDrawFilled);
    }
}

void Kestro_numberboxsigUI::mouseDown (CPoint p, int clicks)
{
    // While an edit is pending, a further double click falls through and is handled as a plain
    // press.
    if (clicks == 2 && ! editPending)
    {
        editPending = true;
        return;
    }

    downPoint = p;
    startValue = getFloatAttribute ("number");
    if (auto* h = juceHost())
        h->beginEdit (parameter);
}

void Kestro_numberboxsigUI::mouseDragged (CPoint p)
{
    lastPoint = p;
    // Read afresh, so a mode change applies to a drag without waiting for a refresh.
    integer = getFloatAttribute ("integer") != 0.0f;
    // Outside integer mode the half where the press landed sets the step. In a 60-wide view, 50
    // units of travel add 0.5 from x = 10 but 0.005 from x = 40.
    const double step = integer ? sensitivity : (downPoint.x <= getFloatAttribute ("size_width") * 0.5 ? 0.01 : 0.0001);
    const float v = (float) (startValue + step * (lastPoint.y - downPoint.y));

    // A "sensitivity" that is not a finite number gives nothing to send.
    if (std::isfinite (v))
        model->floatvalue (0, &v);
}

void Kestro_numberboxsigUI::mouseUp (CPoint p)
{
    lastPoint = p;
    if (auto* h = juceHost())
        h->endEdit (parameter);
}

bool Kestro_numberboxsigUI::scrollWheel (CPoint deltas)
{
    if (getFloatAttribute ("scrollable") == 0.0f)
        return false;

    // A positive delta lowers the number: from 5, a delta of 2 gives 3 in integer mode and 4.99
    // otherwise.
    double d = deltas.y;
    if (! integer)
        d *= 0.005;
    const float v = (float) (getFloatAttribute ("number") - d);
    model->floatvalue (0, &v);
    return true;
}

void Kestro_numberboxsigUI::textFieldCallback (const char* typed)
{
    model->stringvalue (0, typed);
    // Clearing the flag lets the next double click start a new edit.
    editPending = false;
}

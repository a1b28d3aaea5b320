/*
 * Paints a plain face for one button view and, for the other, a box refilled in the fore colour
 * when on.
 */
#include "views/RadioToggleUI.h"

#include <cstdlib>
#include <string>

void RadioButtonsUI::drawRect (CRect)
{
    if (auto* g = graphics())
        drawPlainFace (*g, g->getRect());
}

void ToggleButtonUI::drawRect (CRect r)
{
    auto* g = surface();

    if (g == nullptr)
        return;

    drawBox (*g, r);

    if (getFloatAttribute ("number") == 1.0f)
    {
        g->setFillColor (foreColour);
        g->drawRect (r, kDrawFilledAndStroked);
    }
}

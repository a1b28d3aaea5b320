#include "views/RadioToggleUI.h"

#include "views/DirectSurface.h"

#include <cstdlib>
#include <string>

namespace
{
/** Background, image and frame as the view base draws them, without its overlays. */
void drawPlainFace (KestroUIViewBase& v)
{
    auto* g = v.graphics();

    if (g == nullptr)
        return;

    const CRect r = g->getRect();

    if (v.drawBackground != 0)
    {
        g->setFillColor (v.backColour);
        g->drawRect (r, kDrawFilled);
    }

    if (v.bitmap != nullptr)
        g->drawBitmap (v.bitmap.get(), { 0.0, 0.0, r.width, r.height }, {}, 1.0f);

    if (v.drawFrame != 0)
    {
        g->setLineWidth (v.frameWidth);
        g->setFrameColor (v.frameColour);
        const double k = v.frameWidth / 2;
        g->drawRect ({ r.x + k, r.y + k, r.width - 2 * k, r.height - 2 * k }, kDrawStroked);
    }
}
} // namespace

void RadioButtonsUI::drawRect (CRect)
{
    drawPlainFace (*this);
}

ToggleButtonUI::ToggleButtonUI (SimpleObject* object) : KestroGraphics (object)
{
    KestroGraphicsJUCEInterface::createFor (*this);
}

void ToggleButtonUI::refreshAttributes()
{
    if (model == nullptr)
        return;

    frameColour = MakeCColorFromHex (model->getAttribute ("colour_frame"));
    backColour = MakeCColorFromHex (model->getAttribute ("colour_back"));
    foreColour = MakeCColorFromHex (model->getAttribute ("colour_fore"));
    setSize ({ getFloatAttribute ("size_width"), getFloatAttribute ("size_height") });
}

void ToggleButtonUI::drawRect (CRect r)
{
    auto* g = directSurface (this, drawing);

    if (g == nullptr)
        return;

    g->setFillColor (backColour);
    g->setFrameColor (frameColour);
    g->drawRect (r, kDrawFilledAndStroked);

    if (getFloatAttribute ("number") == 1.0f)
    {
        g->setFillColor (foreColour);
        g->drawRect (r, kDrawFilledAndStroked);
    }
}

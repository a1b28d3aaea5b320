/*
 * Paints one line of text over an optional background and bitmap, with an optional frame on top.
 * refreshAttributes copies the model's attributes into fields, puts the font on the surface and
 * may widen the view. drawRect sets no font itself, so it depends on that earlier refresh.
 */
#include "views/LabelUI.h"

#include "engine/SimpleObject.h"

LabelUI::LabelUI (SimpleObject* object) : KestroUIViewBase (object) {}

LabelUI::~LabelUI()
{
    text.clear();
}

void LabelUI::init()
{
    KestroUIViewBase::init();
}

void LabelUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    auto* g = graphics();

    if (model == nullptr || g == nullptr)
        return;

    fontSize = (int) getFloatAttribute ("font_size");
    textInsetX = (int) getFloatAttribute ("text_inset_x");
    textInsetY = (int) getFloatAttribute ("text_inset_y");

    // 123 labels share a patch: the font is applied once, when its name changes.
    const std::string name = model->getAttribute ("font_name");

    if (name != labelFont.name)
    {
        labelFont.name = name;
        labelFont.size = fontSize;
        g->setFont (&labelFont, fontSize, -1);
        g->setFontColor (foreColour);
    }

    text = model->getAttribute ("text");

    // Measured after the font branch, because the width depends on the font the surface holds.
    const int textWidth = (int) g->getStringSize (text.c_str()).x;
    const CPoint viewSize = g->getSize();

    // The test leaves the insets out, but the new width adds both: text 100 wide in an 80-wide
    // view with inset 4 gives 108.
    if (textWidth > viewSize.x)
        setSize ({ (double) (textWidth + 2 * textInsetX), viewSize.y });
}

void LabelUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr)
        return;

    auto& g = *gp;
    const CRect r = g.getRect();

    if (drawBackground != 0)
    {
        g.setFillColor (backColour);
        g.drawRect (r, kDrawFilled);
    }

    if (bitmap != nullptr)
        g.drawBitmap (bitmap.get(), { 0.0, 0.0, r.width, r.height }, {}, 1.0f);

    g.drawString (text.c_str(), CPoint { (double) textInsetX, (double) textInsetY }, true);

    if (drawFrame != 0)
    {
        // Pulls the path in by half the line width on each side: width 2 in a 60 by 20 view
        // strokes 58 by 18.
        const double k = frameWidth / 2;
        g.setLineWidth (frameWidth);
        g.setFrameColor (frameColour);
        g.drawRect ({ r.x + k, r.y + k, r.width - 2.0 * k, r.height - 2.0 * k }, kDrawStroked);
    }
}

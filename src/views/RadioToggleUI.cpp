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

RadioButtons::RadioButtons (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    typeName = "radiobuttons";
    description = "mutually exclusive buttons separated";
    categories = "";
    addInlet ("inlet", CONTYPE_FLOAT);
    addOutlet ("selected item number", CONTYPE_FLOAT);
    value = getFloatAttribute ("number");
}

void RadioButtons::bang (int)
{
    sendFloat (0, value);
}

void RadioButtons::floatvalue (int inlet, const float* x)
{
    value = *x;
    bang (inlet);
}

void RadioButtons::stringvalue (int inlet, const char* text)
{
    const float x = (float) std::atof (text != nullptr ? text : "");
    floatvalue (inlet, &x);
}

void RadioButtonsUI::drawRect (CRect)
{
    drawPlainFace (*this);
}

//==============================================================================
ToggleButton::ToggleButton (int argc, const std::string* argv) : SimpleObject (argc, argv)
{
    typeName = "simplebutton";
    description = "simple button";
    categories = "UI";
    addInlet ("input number", CONTYPE_FLOAT);
    addOutlet ("output number", CONTYPE_FLOAT);

    initAttribute ("min", "0");
    initAttribute ("max", "1");
    initAttribute ("number", "0.0");
    value = getFloatAttribute ("number");
    initAttribute ("size_width", "20");
    initAttribute ("size_height", "20");
    initAttribute ("colour_frame", "4c1130");
    initAttribute ("colour_back", "a2c4c9");
    initAttribute ("colour_fore", "32a7ff");
}

void ToggleButton::bang (int)
{
    sendFloat (0, value);
}

void ToggleButton::floatvalue (int inlet, const float* x)
{
    if (inlet != 0)
        return;

    float v = (float) (int) *x;
    const float low = getFloatAttribute ("min"), high = getFloatAttribute ("max");

    if (v < low)
        v = low;

    if (v > high)
        v = high;

    value = v;
    number.post (v);
    bang (0);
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

/*
 * Shows a stepped value as a block, a lever or a frame of an image strip, and sets that value from
 * the mouse. refreshAttributes copies the model's attributes into fields and rebuilds both
 * gradients; drawRect then works from those fields and asks for the value afresh on each draw.
 * slotCount divides the view the same way for drawing and for mouseUp, so a click lands in the
 * slot the eye sees. The lever has geometry of its own, in drawLever. Without graphics or a model,
 * drawing and clicks do nothing.
 */
#include "views/SwitchUI.h"

#include "engine/SimpleObject.h"

#include <algorithm>
#include <cmath>

SwitchUI::SwitchUI (SimpleObject* object) : KestroUIViewBase (object)
{
    resetOnDoubleClick = false;
}

SwitchUI::~SwitchUI()
{
    backGradient.colours.clear();
    shadowGradient.colours.clear();
}

void SwitchUI::init()
{
    KestroUIViewBase::init();
}

void SwitchUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();
    // Set again after the base refresh, so the switch keeps it off whatever that call leaves in
    // the field.
    resetOnDoubleClick = false;

    if (model == nullptr)
        return;

    auto colour = [this] (const char* key) { return MakeCColorFromHex (model->getAttribute (key)); };
    auto number = [this] (const char* key) { return getFloatAttribute (key); };

    drawValue = number ("draw_value");
    positions = number ("positions");
    insetColour = colour ("inset_colour");
    insetSize = number ("inset_size");
    backColour2 = colour ("back_colour2");
    // Cleared first because addColor appends: a second refresh would otherwise pile new stops onto
    // the old ones. The far stop takes backColour as it stands after the base refresh, since
    // nothing here reads it.
    backGradient.colours.clear();
    backGradient.addColor (backColour2, 0.0f, 0.0f);
    backGradient.addColor (backColour, 1.0f, 0.0f);
    backInsetX = number ("back_inset_x");
    backInsetY = number ("back_inset_y");
    handleHeight = number ("handle_height");
    handleWidth = number ("handle_width");
    handleTopSize = number ("handle_top_size");
    handleRootDrift = number ("handle_rootdrift");
    handleRoundness = (int) number ("handle_roundness");
    handleColourDark = colour ("handle_color_dark");
    handleColourLight = colour ("handle_color_light");
    handleShadowSize = number ("handle_shad_size");
    handleShadowColour1 = colour ("handle_shad_c1");
    handleShadowColour2 = colour ("handle_shad_c2");
    shadowGradient.colours.clear();
    shadowGradient.addColor (handleShadowColour1, 0.0f, 0.0f);
    shadowGradient.addColor (handleShadowColour2, 1.0f, 0.0f);
}

void SwitchUI::mouseUp (CPoint p)
{
    auto* g = graphics();

    if (g == nullptr || model == nullptr)
        return;

    const CRect r = g->getRect();
    // The longer side is divided; a square view counts as upright, as in drawRect. With 4
    // positions on a view 100 wide, a slot is 25 and a release at x 60 sends 2.4, unrounded.
    const float slot = (float) std::max (r.width, r.height) / slotCount();
    const float coordinate = r.width > r.height ? (float) p.x : (float) downPoint.y;
    const float value = coordinate / slot;
    model->floatvalue (0, &value);
}

void SwitchUI::drawRect (CRect)
{
    auto* gp = graphics();

    if (gp == nullptr || model == nullptr)
        return;

    auto& g = *gp;
    const CRect r = g.getRect();

    if (drawBackground != 0)
    {
        // The back insets are factors of the view's size, not margins: 0.8 on a width of 100 gives
        // a plate 80 wide, centred with 10 left on each side. insetSize, in contrast, is a plain
        // length taken off every edge.
        const double bw = backInsetX * r.width, bh = backInsetY * r.height;
        const CRect rb { r.x + (r.width - bw) / 2.0, r.y + (r.height - bh) / 2.0, bw, bh };
        g.setFillColor (insetColour);
        g.drawRect (rb, kDrawFilled);
        g.beginGraphicsPath();
        g.addRect ({ rb.x + insetSize, rb.y + insetSize, rb.width - 2.0 * insetSize, rb.height - 2.0 * insetSize });
        g.drawGradientInGraphicsPath (backGradient, false, 90, kDrawFilled);
    }

    const float n = slotCount();

    if (drawValue != 0.0f)
    {
        const float v = getValue ("value", parameter);

        if (drawValue == 2.0f)
        {
            drawLever (g, r, v);
        }
        else
        {
            g.setFillColor (foreColour);

            if (r.width <= r.height)
                g.drawRect ({ r.x, (r.height / n) * v, r.width, r.height / n }, kDrawFilled);
            else
                g.drawRect ({ (r.width / n) * v, r.y, r.width / n, r.height }, kDrawFilled);
        }
    }

    if (bitmap != nullptr)
    {
        // The strip holds one frame per position; the value picks its frame.
        const double frame = bitmap->size.y / n;
        // A fraction must not shift the cut between two frames: in a strip 120 high with 4
        // positions, 2.7 becomes index 2 and the cut starts at 60. The clamp keeps the cut inside
        // the strip.
        const float index = std::clamp (std::trunc (getValue ("value", parameter)), 0.0f, n - 1.0f);
        g.drawBitmap (bitmap.get(), r, { 0.0, frame * index, bitmap->size.x, frame }, 1.0f);
    }

    drawMidiLearn();
}

void SwitchUI::drawLever (KestroGraphicsInterface& g, CRect r, float v)
{
    const float w = (float) r.width, h = (float) r.height;
    const float hw = w * handleWidth;
    const float x = (float) r.x + (w - hw) / 2.0f;
    // A one-position lever has no travel: it rests at the bottom, lever down.
    const float steps = slotCount() - 1.0f;
    // handleHeight is the share of the height kept out of the travel. With height 100, three
    // positions and a share of 0.2, each step moves the cap by 40, so value 2 puts it at 80.
    const float travel = steps > 0.0f ? (h - handleHeight * h) / steps : 0.0f;
    const float yc = travel * v;
    const float t = handleTopSize * h;
    const CRect cap { x, yc, hw, t };
    const float f = steps > 0.0f ? v / steps : 0.0f;
    const float drift = handleRootDrift * h;
    const float m = h / 2.0f;

    // The stem joins the cap to a root near the middle, and the two colours swap halves.
    // Continuing those numbers with a top size of 0.2 and a drift of 0.1, the lowest position has
    // its cap at 0 to 20 and stem at 20 to 45; the highest has its stem at 55 to 80. Near the
    // middle the length can reach zero or less, and the stem is left out.
    if (f < 0.5f)
    {
        g.setFillColor (handleColourDark);
        g.drawRect (cap, kDrawFilled);
        const float stem = m - yc - t - (0.5f - f) * drift;

        if (stem > 0.0f)
        {
            g.setFillColor (handleColourLight);
            g.drawRoundRect ({ x, yc + t, hw, stem }, handleRoundness, kDrawFilled);
        }
    }
    else
    {
        g.setFillColor (handleColourLight);
        g.drawRect (cap, kDrawFilled);
        const float root = m + (f - 0.5f) * drift;
        const float stem = yc - root;

        if (stem > 0.0f)
        {
            g.setFillColor (handleColourDark);
            g.drawRoundRect ({ x, root, hw, stem }, handleRoundness, kDrawFilled);
        }
    }

    // The shadow is a strip directly under the cap, as wide as the cap and drawn last, so it lies
    // over the stem.
    const float sh = handleShadowSize * h;
    g.beginGraphicsPath();
    g.addRect ({ x, yc - sh, hw, sh });
    g.drawGradientInGraphicsPath (shadowGradient, false, 90, kDrawFilled);
}

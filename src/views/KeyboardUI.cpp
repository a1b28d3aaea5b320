/*
 * Turns a range of note numbers into key rectangles, paints them and plays them from the mouse. A
 * refresh reads the attributes and calls layout when the range, the style or the size has changed.
 * The keys vector owns the key objects, while whiteKeys and blackKeys hold plain pointers to them,
 * so the three lists are rebuilt together. Painting copies the held notes into the keys' on flags,
 * and the mouse handlers share mouseNote, the note now sounding from the mouse, or -1.
 */
#include "views/KeyboardUI.h"

#include <cmath>

//==============================================================================
namespace
{
bool isWhite (int pitchClass) noexcept
{
    switch (pitchClass)
    {
        case 0: case 2: case 4: case 5: case 7: case 9: case 11: return true;
        default: return false;
    }
}

// Distance from the left edge of the preceding white key to the black key's own left edge, in
// white key widths. Expects a black pitch class; the default serves 10. With white keys 100 wide,
// class 6 starts 60 along.
double blackOffset (int pitchClass) noexcept
{
    switch (pitchClass)
    {
        case 1: return 0.65;
        case 3: return 0.75;
        case 6: return 0.6;
        case 8: return 0.7;
        default: return 0.8;
    }
}

// Takes s off the width and height in total, half on each side, so neighbours shrunk alike leave a
// gap of s. {0, 0, 100, 50} with s = 2 becomes {1, 1, 98, 48}.
CRect shrunk (CRect r, double s) noexcept
{
    return { r.x + s / 2.0, r.y + s / 2.0, r.width - s, r.height - s };
}
} // namespace

KeyboardUI::KeyboardUI (SimpleObject* object) : KestroUIViewBase (object) {}

KeyboardUI::~KeyboardUI() = default;

void KeyboardUI::init()
{
    KestroUIViewBase::init();
}

void KeyboardUI::refreshAttributes()
{
    KestroUIViewBase::refreshAttributes();

    if (model == nullptr)
        return;

    auto colour = [this] (const char* key) { return MakeCColorFromHex (model->getAttribute (key)); };

    const int newKeys = (int) getFloatAttribute ("keys");
    const int newLowest = (int) getFloatAttribute ("keys_min");
    const int newStyle = (int) getFloatAttribute ("draw_style");
    ebonyWidth = getFloatAttribute ("ebony_width");
    ebonyHeight = getFloatAttribute ("ebony_height");

    if (newKeys != numKeys || newLowest != lowest || sizeChanged || newStyle != drawStyle)
    {
        numKeys = newKeys;
        lowest = newLowest;
        drawStyle = newStyle;
        layout();
    }

    sizeChanged = false;

    spacing = (int) getFloatAttribute ("keys_spacing");
    ebony = colour ("ebony_colour");
    ebonyTop = colour ("ebony_colour_texture_top");
    ebonyBottom = colour ("ebony_colour_texture_bot");
    ebonyOn = colour ("ebony_colour_texture_on");
    ivory = colour ("ivory_colour");
    ivoryOff = colour ("ivory_colour_texture_off");
    ivoryOn = colour ("ivory_colour_texture_on");
    ivoryRadius = (int) getFloatAttribute ("ivory_roundness");
    ebonyRadius = (int) getFloatAttribute ("ebony_roundness");
    topWidth = getFloatAttribute ("ebony_texture_width");
    topDistance = getFloatAttribute ("ebony_texture_distance");

    // The gradient is kept between refreshes, so old stops go first; otherwise the two below would
    // pile up.
    topShadow.colours.clear();
    shadowTop = colour ("top_shad_top");
    shadowBottom = colour ("top_shad_bot");
    topShadow.addColor (shadowTop, 0.0f, 0.0f);
    topShadow.addColor (shadowBottom, 1.0f, 0.0f);
    const double shadowHeight = getFloatAttribute ("top_shad_stop") * size.y;
    shadowRect = { 0.0, size.y - shadowHeight, size.x, shadowHeight };

    ebonySide = colour ("ebony_side_colour");
    sideHeight = getFloatAttribute ("ebony_side_height");
    sideWidth = getFloatAttribute ("ebony_side_width");
    semiHeight = getFloatAttribute ("ebony_semi_height");
    semiWidth = getFloatAttribute ("ebony_semi_width");
}

void KeyboardUI::layout()
{
    // Both ends are included: a numKeys of 24 with lowest 48 runs from 48 to 72, which makes 25
    // key objects.
    highest = lowest + numKeys;
    whiteKeys.clear();
    blackKeys.clear();
    // This destroys the key objects, so a pointer obtained from keyAt must not be kept across a
    // layout.
    keys.clear();

    if (numKeys < 0)
        return;

    for (int n = lowest; n <= highest; ++n)
    {
        auto key = std::make_unique<keyobject>();
        // The remainder takes the sign of n, so 12 is added before the second one: note -1 gives
        // -1, then 11.
        key->pitchClass = ((n % 12) + 12) % 12;
        key->note = n;
        key->white = isWhite (key->pitchClass);
        (key->white ? whiteKeys : blackKeys).push_back (key.get());
        keys.push_back (std::move (key));
    }

    const double W = size.x, H = size.y;
    // A range of black keys only has no white key to measure by: its keys get
    // no width, so the piano style draws none of them and the mouse finds none.
    const double w = whiteKeys.empty() ? 0.0 : W / (double) whiteKeys.size();
    // Left edge of the current white key. It moves on after a black key, or after an E or B, which
    // have no black key to follow. From a C with w = 100: C at 0, C sharp at 65, D at 100, D sharp
    // at 175, E at 200, F at 300.
    double runningX = 0.0;

    for (auto& key : keys)
    {
        key->x = runningX;
        key->y = 0.0;
        key->width = w;
        key->height = H;

        if (key->white)
        {
            if (key->pitchClass == 4 || key->pitchClass == 11)
                runningX += w;
        }
        else
        {
            key->x = runningX + blackOffset (key->pitchClass) * w;
            key->width = ebonyWidth * w;
            key->height = ebonyHeight * H;
            key->y = H - key->height;
            runningX += w;
        }
    }
}

//==============================================================================
void KeyboardUI::drawRect (CRect)
{
    auto* g = graphics();

    if (g == nullptr)
        return;

    const CRect surface = g->getRect();
    const double W = surface.width, H = surface.height;
    const double s = spacing, h = s / 2.0;

    if (drawBackground != 0)
    {
        g->setFillColor (backColour);
        g->drawRect (surface, kDrawFilled);
    }

    for (auto& key : keys)
        key->on = false;

    if (heldNotes != nullptr)
    {
        for (int i = 0; i < Keyboard::heldSlots; ++i)
        {
            const int note = (int) heldNotes[i].load();

            // Slots outside the range are skipped. The size check covers a keyboard not laid out
            // yet, where lowest and highest are both 0 and note 0 would pass.
            if (note >= lowest && note <= highest && (size_t) (note - lowest) < keys.size())
                keys[(size_t) (note - lowest)]->on = true;
        }
    }

    if (drawStyle == 1)
    {
        // Columns follow the index and ignore the piano rectangles: white keys fill the lower
        // half, black ones the upper, both in the ivory colours.
        const double k = keys.empty() ? 0.0 : W / (double) keys.size();

        for (size_t i = 0; i < keys.size(); ++i)
        {
            const auto& key = *keys[i];
            const double y = key.white ? h : H / 2.0 + h;
            g->setFillColor (key.on ? ivoryOn : ivory);
            g->drawRoundRect ({ (double) i * k + h, y, k - s, H / 2.0 - s }, ivoryRadius, kDrawFilled);
        }
    }
    else if (! whiteKeys.empty())
    {
        for (auto* key : whiteKeys)
        {
            CRect r = shrunk ({ key->x, key->y, key->width, key->height }, s);

            if (key->on)
            {
                // Lowering the base and the height by 0.5 each brings the top edge down by 1.
                r.y -= 0.5;
                r.height -= 0.5;
            }

            g->setFillColor (key->on ? ivoryOn : ivory);
            g->drawRoundRect (r, ivoryRadius, kDrawFilled);
        }

        for (auto* key : blackKeys)
        {
            const CRect R = shrunk ({ key->x, key->y, key->width, key->height }, s);
            g->setLineWidth (h);
            g->setFillColor (ebony);
            g->setFrameColor (backColour);
            g->drawRect (R, kDrawFilledAndStroked);

            const double tw = topWidth * R.width;
            const double tx = R.x + (R.width - tw) / 2.0;
            // Equals R.y * (2 - topDistance): 1 puts the top face level with the key, and R.y = 40
            // with 1.1 gives 36.
            double ty = 2.0 * R.y - topDistance * R.y;
            double th = R.height;

            if (! key->on)
            {
                g->setFrameColor (ebonySide);
                g->setLineWidth (sideWidth);
                const double sy = (double) (float) (R.y - sideHeight * R.y);
                g->drawLine ({ tx, sy }, { tx, sy + R.height });
                g->drawLine ({ tx + tw, sy }, { tx + tw, sy + R.height });

                g->beginGraphicsPath();
                // A half circle of diameter tw centred on the key's lower edge, so it forms a
                // rounded front.
                g->addArc ({ tx, R.y - tw / 2.0, tw, tw }, 180.0, 360.0, false);
                g->closeSubpath();
                g->setFrameColor (foreColour);
                CGradient curve;
                curve.addColor (ebonyTop, 0.0f, 0.0f);
                curve.addColor (ebonyOn, 1.0f, 0.0f);
                g->drawGradientInGraphicsPath (curve, false, 270, kDrawFilledAndStroked);

                g->setFillColor (ebonyTop);
                g->setFrameColor (foreColour);
                g->drawRoundRect (shrunk ({ tx, ty, tw, th }, s), ebonyRadius, kDrawFilledAndStroked);
            }
            else
            {
                ty -= 1.0;
                th = R.height - 0.5;

                g->beginGraphicsPath();
                g->addArc ({ tx, R.y - tw / 2.0 - 1.0, tw, tw }, 180.0, 360.0, false);
                g->closeSubpath();
                CGradient curve;
                curve.addColor (ebonyOn, 0.0f, 0.0f);
                curve.addColor (CColor { 0, 0, 0, 0 }, 1.0f, 0.0f);
                g->drawGradientInGraphicsPath (curve, false, 270, kDrawFilled);

                g->setFillColor (ebonyOn);
                g->drawRoundRect (shrunk ({ tx, ty, tw, th }, s), ebonyRadius, kDrawFilledAndStroked);
            }
        }
    }

    g->beginGraphicsPath();
    g->addRoundRect (shadowRect, 0);
    g->closeSubpath();
    g->drawGradientInGraphicsPath (topShadow, false, 270, kDrawFilled);

    if (drawFrame != 0)
    {
        g->setLineWidth (frameWidth);
        g->setFrameColor (frameColour);
        const double k = frameWidth / 2;
        g->drawRect ({ surface.x + k, surface.y + k, surface.width - 2 * k, surface.height - 2 * k }, kDrawStroked);
    }
}

//==============================================================================
const KeyboardUI::keyobject* KeyboardUI::keyAt (CPoint p) const
{
    // The left edge is in and the right edge out, so a point on the border of two white keys
    // belongs to the right one. A key of no width matches nothing.
    auto hit = [&p] (const keyobject* k) { return k->x <= p.x && p.x < k->x + k->width && k->y < p.y && p.y <= k->y + k->height; };

    for (auto* k : blackKeys)
        if (hit (k))
            return k;

    for (auto* k : whiteKeys)
        if (hit (k))
            return k;

    return nullptr;
}

// A release is sent as the same three values as a press, with velocity 0 in place of 64.
void KeyboardUI::play (int note, bool on)
{
    if (model == nullptr)
        return;

    const float n = (float) note, velocity = on ? 64.0f : 0.0f, channel = 0.0f;
    model->floatvalue (0, &n);
    model->floatvalue (1, &velocity);
    model->floatvalue (2, &channel);
}

void KeyboardUI::mouseDown (CPoint p, int)
{
    if (const auto* key = keyAt (p))
    {
        mouseNote = key->note;
        play (mouseNote, true);
    }
}

void KeyboardUI::mouseDragged (CPoint p)
{
    lastPoint = p;
    const auto* key = keyAt (p);

    // Off the keys, the last note keeps sounding until the pointer reaches another key or the
    // button goes up.
    if (key == nullptr || key->note == mouseNote)
        return;

    if (mouseNote != -1)
        play (mouseNote, false);

    mouseNote = key->note;
    play (mouseNote, true);
}

void KeyboardUI::mouseUp (CPoint)
{
    if (mouseNote != -1)
    {
        // Releases the stored note, not the key under the pointer, so letting go outside the keys
        // ends it too.
        play (mouseNote, false);
        mouseNote = -1;
    }
}

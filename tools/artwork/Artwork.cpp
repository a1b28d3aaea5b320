/*
 * Draws the interface's bitmaps in code, each one registered under a file name in the table of
 * drawers(). draw() finds a name there and runs its function, and fileNames() lists the same table
 * in order. Animated controls are strips: strip() is given a frame size, a count and a function
 * that paints one frame from its band and index. stripCaptions() redraws a strip while the shared
 * pointer notedCaptions collects its captions, then sorts them by frame. readText() works on
 * finished pixels and measures how well a text stands out.
 */
#include "Artwork.h"

#include "ArtworkKit.h"

#include <cmath>
#include <functional>
#include <map>

namespace lumetra::artwork
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using Box = juce::Rectangle<float>;

//==============================================================================
// Icons, drawn into a square box.

juce::Path star (juce::Point<float> centre, float radius, float waist = 0.22f)
{
    juce::Path p;
    for (int i = 0; i < 8; ++i)
    {
        const float angle = juce::MathConstants<float>::pi * 0.25f * (float) i;
        // Even points are the four tips, odd ones the notches between them. With the default waist
        // a notch lies at 0.22 * 1.6 = 0.352 of the radius. Point 0 is at the top and the rest
        // follow clockwise, as y grows downwards.
        const float r = (i % 2 == 0) ? radius : radius * waist * 1.6f;
        const juce::Point<float> pt (centre.x + r * std::sin (angle), centre.y - r * std::cos (angle));
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    p.closeSubPath();
    return p;
}

/** A cluster of sparkles: one large star and two small ones that grow with step (0..4). */
juce::Path sparkles (Box b, int step)
{
    const float s = juce::jmin (b.getWidth(), b.getHeight());
    const auto c = b.getCentre();
    juce::Path p = star ({ c.x - s * 0.08f, c.y + s * 0.06f }, s * 0.30f);
    // Runs from 0.08 at step 0 to 0.18 at step 4. The large star stays the same size, so the hover
    // animation comes from the two small ones alone.
    const float grow = 0.08f + 0.025f * (float) step;
    p.addPath (star ({ c.x + s * 0.24f, c.y - s * 0.22f }, s * grow));
    p.addPath (star ({ c.x + s * 0.26f, c.y + s * 0.24f }, s * (grow * 0.7f)));
    return p;
}

// Turns a centre line into the outline of its stroke, with rounded joints and ends. An icon can
// then join strokes and solid shapes in one path, which the caller paints with a single fill in
// one colour.
juce::Path strokeOf (const juce::Path& centreLine, float width)
{
    juce::Path out;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (out, centreLine);
    return out;
}

juce::Path browserIcon (Box b)
{
    // The icons are laid out on a grid of 24 units, and u is the size of one unit. It comes from
    // the width alone, so the box has to be square for the height to fit as well.
    const float u = b.getWidth() / 24.0f;
    juce::Path lines;
    for (int i = 0; i < 3; ++i)
    {
        // The three lines lie at 7, 12 and 17 units, evenly around the middle at 12.
        const float y = b.getY() + u * (7.0f + 5.0f * (float) i);
        lines.startNewSubPath (b.getX() + u * 5.0f, y);
        lines.lineTo (b.getX() + u * 19.0f, y);
    }
    return strokeOf (lines, u * 2.0f);
}

juce::Path saveIcon (Box b)
{
    const float u = b.getWidth() / 24.0f;
    const float x = b.getX(), y = b.getY();
    juce::Path outline;
    outline.startNewSubPath (x + 5 * u, y + 4 * u);
    outline.lineTo (x + 16 * u, y + 4 * u);
    // The step from (16, 4) to (20, 8) cuts off the upper right corner.
    outline.lineTo (x + 20 * u, y + 8 * u);
    outline.lineTo (x + 20 * u, y + 20 * u);
    outline.lineTo (x + 5 * u, y + 20 * u);
    outline.closeSubPath();
    auto p = strokeOf (outline, u * 1.8f);
    // Added after the outline was stroked, so both rectangles are filled solid instead of being
    // drawn as frames.
    p.addRectangle (x + 8 * u, y + 4 * u, 7 * u, 4.5f * u);
    p.addRectangle (x + 8 * u, y + 13 * u, 9 * u, 1.8f * u);
    return p;
}

juce::Path undoIcon (Box b, bool redo)
{
    const float u = b.getWidth() / 24.0f;
    const float x = b.getX(), y = b.getY();
    juce::Path curve;
    curve.startNewSubPath (x + 7 * u, y + 10 * u);
    curve.lineTo (x + 14 * u, y + 10 * u);
    curve.cubicTo (x + 22 * u, y + 10 * u, x + 22 * u, y + 19 * u, x + 14 * u, y + 19 * u);
    curve.lineTo (x + 9 * u, y + 19 * u);
    auto p = strokeOf (curve, u * 2.0f);
    // The head's tip is at 3 units and its base at 9, while the curve starts at 7: the overlap
    // leaves no gap between the two.
    p.addTriangle (x + 3 * u, y + 10 * u, x + 9 * u, y + 5.5f * u, x + 9 * u, y + 14.5f * u);

    // Redo is the undo arrow mirrored about the box's centre line, so the tip moves from 3 units
    // to 21. A change to the arrow above therefore alters both icons.
    if (redo)
        p.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, b.getCentreX(), b.getCentreY()));

    return p;
}

juce::Path gearIcon (Box b)
{
    const auto c = b.getCentre();
    const float u = b.getWidth() / 24.0f;
    juce::Path p;
    for (int i = 0; i < 8; ++i)
    {
        juce::Path tooth;
        // Each tooth is built at the top and then turned about the centre in steps of 45 degrees.
        // It reaches from 5.5 to 9.5 units out, while the ring below covers 5 to 8, so the teeth
        // stay rooted in the ring.
        tooth.addRectangle (c.x - 1.6f * u, c.y - 9.5f * u, 3.2f * u, 4.0f * u);
        tooth.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f * (float) i, c.x, c.y));
        p.addPath (tooth);
    }
    juce::Path ring;
    ring.addEllipse (c.x - 6.5f * u, c.y - 6.5f * u, 13.0f * u, 13.0f * u);
    p.addPath (strokeOf (ring, 3.0f * u));
    return p;
}

juce::Path snowflakeIcon (Box b)
{
    const auto c = b.getCentre();
    const float u = b.getWidth() / 24.0f;
    juce::Path arms;
    for (int i = 0; i < 6; ++i)
    {
        const float a = juce::MathConstants<float>::pi / 3.0f * (float) i;
        const auto tip = c.getPointOnCircumference (8.5f * u, a);
        arms.startNewSubPath (c);
        arms.lineTo (tip);
        // The two twigs leave the arm at 5.5 of its 8.5 units, each turned 0.8 radians, about 46
        // degrees, away from the arm's direction. Each starts a sub-path of its own, so that no
        // line joins one twig's end to the next.
        const auto mid = c.getPointOnCircumference (5.5f * u, a);
        arms.startNewSubPath (mid);
        arms.lineTo (mid.getPointOnCircumference (2.6f * u, a - 0.8f));
        arms.startNewSubPath (mid);
        arms.lineTo (mid.getPointOnCircumference (2.6f * u, a + 0.8f));
    }
    return strokeOf (arms, 1.6f * u);
}

juce::Path plusIcon (Box b, bool cross)
{
    const auto c = b.getCentre();
    const float u = b.getWidth() / 24.0f;
    juce::Path bars;
    bars.startNewSubPath (c.x, c.y - 7 * u);
    bars.lineTo (c.x, c.y + 7 * u);
    bars.startNewSubPath (c.x - 7 * u, c.y);
    bars.lineTo (c.x + 7 * u, c.y);
    auto p = strokeOf (bars, 2.4f * u);
    // The cross is the plus turned by 45 degrees, so both have the same arm length and thickness.
    if (cross)
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, c.x, c.y));
    return p;
}

/** The five hover frames of a round button: a plate that fills in and an icon that
    brightens from frame 0 (rest) to frame 4 (mouse over). */
Image hoverButton (int size, bool dark, const std::function<juce::Path (Box, int)>& icon, Colour accent = {})
{
    // The frame number is handed on to the icon, so it can change its shape as well as its colour.
    // The sparkles use it; the other icons in the table ignore it.
    return strip (size, size, 5, [=] (Graphics& g, Box band, int k)
                  {
                      // Runs from 0 at rest to 1 with the mouse over, in steps of 0.25; the
                      // plate's alpha thus goes from 0.05 to 0.15.
                      const float t = (float) k / 4.0f;
                      const auto plate = band.reduced ((float) size * 0.06f);
                      g.setColour ((dark ? Colour (0xffffffff) : Colour (0xff000000)).withAlpha (0.05f + 0.10f * t));
                      g.fillEllipse (plate);
                      const Colour rest = dark ? lightGrey : Colour (0xff55585a);
                      // A default Colour is fully transparent and stands for "no accent": the icon
                      // then brightens to white on the dark look and darkens to nearBlack on the
                      // light one.
                      const Colour lit = accent.isTransparent() ? (dark ? Colour (0xffffffff) : nearBlack) : accent;
                      g.setColour (rest.interpolatedWith (lit, t));
                      g.fillPath (icon (band.reduced ((float) size * 0.22f), k));
                  });
}

//==============================================================================
// The maker's logo: a "KV" of thick strokes and a dot, shapes only.

Image makerLogo (Colour letters, Colour dot)
{
    constexpr int width = 400, height = 152;
    Image image (Image::ARGB, width, height, true);
    Graphics g (image);

    const float top = 16.0f, bottom = 136.0f, stroke = 26.0f;
    juce::Path shape;

    // K: a stem and two arms meeting at its middle.
    shape.addRectangle (20.0f, top, stroke, bottom - top);
    const float kMid = (top + bottom) * 0.5f;
    juce::Path arm;
    arm.startNewSubPath (20.0f + stroke, kMid);
    arm.lineTo (140.0f, top);
    // The lower arm starts 10 pixels to the right of and above the stem's middle, inside the upper
    // arm's thick stroke, so the two join without a gap.
    arm.startNewSubPath (20.0f + stroke + 10.0f, kMid - 10.0f);
    arm.lineTo (140.0f, bottom);
    // Source and destination are the same path here, so the centre lines are replaced by their
    // outline. The ends are cut square, unlike the rounded ones of strokeOf().
    juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (arm, arm);
    shape.addPath (arm);

    // V: two strokes meeting at the bottom.
    juce::Path v;
    v.startNewSubPath (160.0f, top);
    // The lines meet half a stroke above the letters' bottom, at 136 - 13 = 123, because the
    // mitred joint extends below the point where they meet.
    v.lineTo (215.0f, bottom - stroke * 0.5f);
    v.lineTo (270.0f, top);
    juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (v, v);
    shape.addPath (v);

    g.setColour (letters);
    g.fillPath (shape);

    g.setColour (dot);
    g.fillEllipse (300.0f, bottom - 40.0f, 40.0f, 40.0f);
    return image;
}

Image productIcon()
{
    Image image (Image::ARGB, 512, 512, true);
    Graphics g (image);
    g.setColour (Colour (0xff1a1b1d));
    g.fillRoundedRectangle (16.0f, 16.0f, 480.0f, 480.0f, 96.0f);
    // Two operators, one modulating the other.
    g.setColour (opr1Colour);
    g.drawEllipse (96.0f, 136.0f, 200.0f, 200.0f, 28.0f);
    // Painted second, so this ring lies on top where the two cross: the first spans 96 to 296
    // across, this one 216 to 416.
    g.setColour (opr2Colour);
    g.drawEllipse (216.0f, 176.0f, 200.0f, 200.0f, 28.0f);
    caption (g, "FM", { 16.0f, 372.0f, 480.0f, 100.0f }, Colour (0xffeeeeee), 96.0f);
    return image;
}

//==============================================================================
// Strips for the controls.

// Both looks share the control strips, and no text colour reads at 4.5:1 on both
// the dark and the light panel: the strips' captions sit on a plate of their own.
const Colour plateColour (0xff202124);

Image ratioStrip (Colour colour)
{
    // The order is the frame order, so frame 4 shows "1:1". The number of texts has to match the
    // count of 9 given to strip(), since ratios[k] is read without a check.
    static const char* ratios[] = { "1/5", "1/4", "1/3", "1/2", "1:1", "2:1", "3:1", "4:1", "5:1" };
    return strip (120, 72, 9, [=] (Graphics& g, Box band, int k)
                  {
                      g.setColour (plateColour);
                      g.fillRoundedRectangle (band.reduced (4.0f, 8.0f), 8.0f);
                      caption (g, ratios[k], band.reduced (6.0f, 10.0f), colour, 44.0f);
                  });
}

Image wordSwitch (const char* word, Colour colour)
{
    return strip (108, 36, 2, [=] (Graphics& g, Box band, int k)
                  {
                      const auto body = band.reduced (3.0f);
                      // Frame 0 is off: the caption and a faint frame in the control's colour on
                      // the dark plate. Frame 1 is on and swaps the roles, with a body in that
                      // colour and a dark caption.
                      if (k == 0)
                      {
                          g.setColour (plateColour);
                          g.fillRoundedRectangle (body, 5.0f);
                          g.setColour (colour.withAlpha (0.6f));
                          g.drawRoundedRectangle (body, 5.0f, 1.5f);
                      }
                      else
                      {
                          g.setColour (colour);
                          g.fillRoundedRectangle (body, 5.0f);
                      }
                      caption (g, word, body.reduced (2.0f, 4.0f), k == 0 ? colour : nearBlack, 22.0f);
                  });
}

Image monoPolySwitch (bool dark)
{
    // The unlit caption is dimmer than the lit one, yet still legible on the panel.
    const Colour lit = dark ? Colour (0xffeeeeee) : nearBlack;
    // The starting grey is fitted to two backgrounds per look, the dark pair or the light pair, so
    // each look gets an unlit colour of its own.
    const Colour unlit = dark ? legibleOn (Colour (0xff5a5d60), { Colour (0xff202124), Colour (0xff18191b) })
                              : legibleOn (Colour (0xffa4a6a8), { Colour (0xfff1f0ec), Colour (0xffe6e4df) });
    return strip (106, 46, 2, [=] (Graphics& g, Box band, int k)
                  {
                      const auto body = band.reduced (4.0f, 6.0f);
                      g.setColour (dark ? frameColour : Colour (0xffc4c2bc));
                      g.drawRoundedRectangle (body, 6.0f, 2.0f);
                      auto left = body.withWidth (body.getWidth() * 0.5f), right = body.withTrimmedLeft (body.getWidth() * 0.5f);
                      // A pill behind the lit side, since both captions are legible.
                      g.setColour (dark ? Colour (0xff2e3033) : Colour (0xffdcdad4));
                      // Frame 0 puts the pill under POLY and frame 1 under MONO. The two captions
                      // below test k in the same way, so the three conditions have to change
                      // together.
                      g.fillRoundedRectangle ((k == 1 ? left : right).reduced (4.0f), 4.0f);
                      // The button shows its bottom frame for 0 (monophonic), the top one for 1.
                      caption (g, "MONO", left.reduced (2.0f, 6.0f), k == 1 ? lit : unlit, 20.0f);
                      caption (g, "POLY", right.reduced (2.0f, 6.0f), k == 0 ? lit : unlit, 20.0f);
                  });
}

Image directionSwitch()
{
    return strip (48, 36, 2, [] (Graphics& g, Box band, int k)
                  {
                      // The triangles mirror each other about the centre, from 5 to 18 pixels out,
                      // which leaves a gap of 10 between them. Frame 0 lights the left one and
                      // frame 1 the right one.
                      const auto c = band.getCentre();
                      juce::Path left, right;
                      left.addTriangle (c.x - 18.0f, c.y, c.x - 5.0f, c.y - 8.0f, c.x - 5.0f, c.y + 8.0f);
                      right.addTriangle (c.x + 18.0f, c.y, c.x + 5.0f, c.y - 8.0f, c.x + 5.0f, c.y + 8.0f);
                      const Colour off (0xff5a5d60);
                      g.setColour (k == 0 ? lfoColour : off);
                      g.fillPath (left);
                      g.setColour (k == 1 ? lfoColour : off);
                      g.fillPath (right);
                  });
}

Image lfoShapes()
{
    return strip (72, 72, 5, [] (Graphics& g, Box band, int k)
                  {
                      const auto area = band.reduced (10.0f, 20.0f);
                      juce::Path wave;
                      constexpr int steps = 48;
                      // Both ends are included, 49 points in all, so the phase reaches 1 and the
                      // wave fills the whole width.
                      for (int i = 0; i <= steps; ++i)
                      {
                          const float phase = (float) i / (float) steps;
                          float v = 0.0f; // -1..1, up is positive
                          switch (k)
                          {
                              case 0: v = std::sin (phase * juce::MathConstants<float>::twoPi); break;
                              // The triangle is made of three straight pieces: 0 up to 1 at a
                              // quarter, down through 0 at a half to -1 at three quarters, and
                              // back to 0. The pieces agree where they meet, so there is no jump.
                              case 1: v = phase < 0.25f ? phase * 4.0f : (phase < 0.75f ? 2.0f - phase * 4.0f : phase * 4.0f - 4.0f); break;
                              case 2: v = phase * 2.0f - 1.0f; break;
                              case 3: v = 1.0f - phase * 2.0f; break;
                              // The square wave is low first and high from step 24 on. Its edge is
                              // the line from step 23 to step 24, 52 / 48 or about one pixel wide,
                              // so it looks upright.
                              default: v = phase < 0.5f ? -1.0f : 1.0f; break;
                          }
                          // The area is 32 pixels high, so v moves the point by up to 16 from the
                          // middle. It is subtracted because y grows downwards: v = 1 lands on the
                          // area's top.
                          const juce::Point<float> pt (area.getX() + phase * area.getWidth(), area.getCentreY() - v * area.getHeight() * 0.5f);
                          if (i == 0)
                              wave.startNewSubPath (pt);
                          else
                              wave.lineTo (pt);
                      }
                      g.setColour (lfoColour);
                      g.strokePath (wave, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
                  });
}

Image syncButton()
{
    // Frames 0..4: sync off, rest to mouse over; frames 5..9: sync on, likewise.
    return strip (48, 48, 10, [] (Graphics& g, Box band, int k)
                  {
                      const bool on = k >= 5;
                      // The remainder restarts the hover ramp for the second half: frame 7 is the
                      // middle of the "on" frames, with t = 2 / 4 = 0.5.
                      const float t = (float) (k % 5) / 4.0f;
                      const auto body = band.reduced (4.0f, 12.0f);
                      if (on)
                      {
                          // With sync on, hovering raises the brightness of the whole body from 75
                          // to 100 percent.
                          g.setColour (lfoColour.withMultipliedBrightness (0.75f + 0.25f * t));
                          g.fillRoundedRectangle (body, 4.0f);
                      }
                      else
                      {
                          // Hovering brightens the frame; the caption stays legible throughout.
                          g.setColour (plateColour);
                          g.fillRoundedRectangle (body, 4.0f);
                          g.setColour (lfoColour.withAlpha (0.35f + 0.5f * t));
                          g.drawRoundedRectangle (body, 4.0f, 1.5f);
                      }
                      caption (g, "SYNC", body.reduced (1.0f, 2.0f), on ? nearBlack : lfoColour, 16.0f);
                  });
}

Image browserBackground()
{
    Image image (Image::ARGB, faceWidth, faceHeight, true);
    Graphics g (image);
    g.fillAll (Colour (0xff151618));
    g.setColour (Colour (0xff1d1e21));
    // The lighter panel leaves a margin of 40 pixels on each side, hence 80 less in width and
    // height.
    g.fillRoundedRectangle (40.0f, 40.0f, (float) faceWidth - 80.0f, (float) faceHeight - 80.0f, 24.0f);
    return image;
}

Image reflection()
{
    // A faint sheen across the upper left; everything else stays transparent.
    Image image (Image::ARGB, faceWidth, faceHeight, true);
    Graphics g (image);
    juce::Path sheen;
    // The last two corners coincide, so this is a triangle 900 pixels wide and 700 high in the
    // upper left corner.
    sheen.addQuadrilateral (0.0f, 0.0f, 900.0f, 0.0f, 0.0f, 700.0f, 0.0f, 700.0f);
    // The leading 0d is the alpha: 13 of 255, about 5 percent white. The band below is fainter
    // still, with 8 of 255, about 3 percent.
    g.setColour (Colour (0x0dffffff));
    g.fillPath (sheen);
    juce::Path band;
    // A slanting band from the top edge, between 1000 and 1160, down to the left edge, between 780
    // and 900.
    band.addQuadrilateral (1000.0f, 0.0f, 1160.0f, 0.0f, 0.0f, 900.0f, 0.0f, 780.0f);
    g.setColour (Colour (0x08ffffff));
    g.fillPath (band);
    return image;
}

Image glow (Colour colour)
{
    // Sized as the operator panel's view; flat rings in place of a blur.
    Image image (Image::ARGB, 800, faceHeight, true);
    Graphics g (image);
    for (int i = 0; i < 4; ++i)
    {
        // The alpha rises inwards: 0.10, 0.22, 0.34, 0.46. The insets grow by 3 pixels per ring,
        // which is also the stroke's width, so the rings lie side by side without overlapping.
        g.setColour (colour.withAlpha (0.10f + 0.12f * (float) i));
        g.drawRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, 800.0f, (float) faceHeight).reduced (12.0f + 3.0f * (float) i),
                                22.0f, 3.0f);
    }
    return image;
}

//==============================================================================
using Drawer = std::function<Image()>;

// The single source of names and drawing functions: draw() and fileNames() both read it, so a new
// picture needs just an entry here.
const std::vector<std::pair<std::string, Drawer>>& drawers()
{
    // Yields a drawer and paints nothing itself. The look and the icon are captured by value
    // because the drawer is kept in the static list, long after this call has returned.
    auto five72 = [] (bool dark, std::function<juce::Path (Box, int)> icon) { return [=] { return hoverButton (72, dark, icon); }; };
    auto browser = [] (Box b, int) { return browserIcon (b); };
    auto save = [] (Box b, int) { return saveIcon (b); };
    auto undo = [] (Box b, int) { return undoIcon (b, false); };
    auto redo = [] (Box b, int) { return undoIcon (b, true); };
    auto gear = [] (Box b, int) { return gearIcon (b); };
    auto flake = [] (Box b, int) { return snowflakeIcon (b); };
    auto spark = [] (Box b, int k) { return sparkles (b, k); };

    // Built on the first call and kept from then on, so its lambdas have to hold copies, not
    // references, of the helpers above. In a strip's name the "-WxH" ending has to equal the frame
    // size passed to strip(), since stripCaptions() reads the frame height from the name.
    static const std::vector<std::pair<std::string, Drawer>> list {
        { "lumetra-fm-icon.png", productIcon },
        { "Background.png", browserBackground },
        { "BrowserButtonDark-72x72.png", five72 (true, browser) },
        { "BrowserButtonLight-72x72.png", five72 (false, browser) },
        { "DarkModeFrame-Full.png", [] { return face (true, true); } },
        { "DarkModeFrame-Simple.png", [] { return face (true, false); } },
        { "FixSwitchOPR1-108x36.png", [] { return wordSwitch ("FIX", opr1Colour); } },
        { "FixSwitchOPR2-108x36.png", [] { return wordSwitch ("FIX", opr2Colour); } },
        { "FreezeButtonDark-48x48.png", [=] { return hoverButton (48, true, flake, Colour (0xff7ab9cd)); } },
        { "FreezeButtonLight-48x48.png", [=] { return hoverButton (48, false, flake, Colour (0xff7394b1)); } },
        { "LFOModDirectionSwitch-48x36.png", directionSwitch },
        { "LFOShape-72x72.png", lfoShapes },
        { "LightModeFrame-Full.png", [] { return face (false, true); } },
        { "LightModeFrame-Simple.png", [] { return face (false, false); } },
        { "LimitSwitchOPR1-108x36.png", [] { return wordSwitch ("LIMIT", opr1Colour); } },
        { "LimitSwitchOPR2-108x36.png", [] { return wordSwitch ("LIMIT", opr2Colour); } },
        { "MonoPolySwitchDark-106x46.png", [] { return monoPolySwitch (true); } },
        { "MonoPolySwitchLight-106x46.png", [] { return monoPolySwitch (false); } },
        { "OPR1Glow.png", [] { return glow (opr1Colour); } },
        { "OPR2Glow.png", [] { return glow (opr2Colour); } },
        { "PlusCrossButton-48x48.png",
          [] {
              return strip (48, 48, 2, [] (Graphics& g, Box band, int k)
                            {
                                g.setColour (Colour (0x14ffffff));
                                g.fillEllipse (band.reduced (4.0f));
                                g.setColour (Colour (0xffeeeeee));
                                // Frame 0 shows the plus and frame 1 the cross.
                                g.fillPath (plusIcon (band.reduced (8.0f), k == 1));
                            });
          } },
        { "RatioOPR1-120x72.png", [] { return ratioStrip (opr1Colour); } },
        { "RatioOPR2-120x72.png", [] { return ratioStrip (opr2Colour); } },
        { "RedoButtonDark-72x72.png", five72 (true, redo) },
        { "RedoButtonLight-72x72.png", five72 (false, redo) },
        { "Reflection.png", reflection },
        { "SaveButtonDark-72x72.png", five72 (true, save) },
        { "SaveButtonLight-72x72.png", five72 (false, save) },
        { "SettingsButtonDark-72x72.png", five72 (true, gear) },
        { "SettingsButtonLight-72x72.png", five72 (false, gear) },
        { "Spark1-48x48.png", [=] { return hoverButton (48, true, spark, opr1Colour); } },
        { "Spark2-48x48.png", [=] { return hoverButton (48, true, spark, opr2Colour); } },
        { "SparkButtonDark-72x72.png", five72 (true, spark) },
        { "SparkLFO-48x48.png", [=] { return hoverButton (48, true, spark, lfoColour); } },
        { "SparkMacroDark-76x46.png",
          [=] {
              return strip (76, 46, 5, [=] (Graphics& g, Box band, int k)
                            {
                                const float t = (float) k / 4.0f;
                                g.setColour (lightGrey.interpolatedWith (Colour (0xffffffff), t));
                                // The frame is wider than it is high, so the icon gets a centred
                                // square of 34 pixels. Unlike hoverButton(), this strip draws no
                                // plate.
                                g.fillPath (sparkles (band.withSizeKeepingCentre (34.0f, 34.0f), k));
                            });
          } },
        { "SparkMacroLight-76x46.png",
          [=] {
              return strip (76, 46, 5, [=] (Graphics& g, Box band, int k)
                            {
                                const float t = (float) k / 4.0f;
                                // The same ramp as in the dark version, but it darkens towards
                                // nearBlack, since the light look needs more contrast on hover.
                                g.setColour (Colour (0xff55585a).interpolatedWith (nearBlack, t));
                                g.fillPath (sparkles (band.withSizeKeepingCentre (34.0f, 34.0f), k));
                            });
          } },
        { "SyncLFOButton-48x48.png", syncButton },
        { "UndoButtonDark-72x72.png", five72 (true, undo) },
        { "UndoButtonLight-72x72.png", five72 (false, undo) },
        { "KV-logo-orange-dot.png", [] { return makerLogo (Colour (0xff222222), makerOrange); } },
        { "KV-logo-white-orange-dot.png", [] { return makerLogo (Colour (0xffffffff), makerOrange); } },
        { "KV-grey.png", [] { return makerLogo (Colour (0xff8a8c8e), Colour (0xff8a8c8e)); } },
    };
    return list;
}
} // namespace

// Takes the most frequent colour in the box as the background, and the colour with the highest
// contrast to it as the text. With 70 dark, 20 light and 10 blended edge pixels, dark is the
// background and light the text, as the blends contrast less. The box therefore has to fit the
// caption closely enough to leave out stronger colours, yet hold more background than any other
// single colour.
TextReading readText (const juce::Image& image, juce::Rectangle<int> box)
{
    // Keeps the loops inside the image. A box that lies wholly outside becomes empty, no pixel is
    // counted, and the reading keeps its initial values.
    box = box.getIntersection (image.getBounds());
    std::map<juce::uint32, int> counts;

    for (int y = box.getY(); y < box.getBottom(); ++y)
        for (int x = box.getX(); x < box.getRight(); ++x)
            ++counts[image.getPixelAt (x, y).getARGB()];

    TextReading r;
    int most = 0;
    for (const auto& [argb, n] : counts)
        if (n > most)
        {
            most = n;
            r.background = Colour (argb);
        }

    for (const auto& [argb, n] : counts)
        if (const auto c = contrast (Colour (argb), r.background); c > r.ratio)
        {
            r.ratio = c;
            r.text = Colour (argb);
        }

    return r;
}

// Returns one list per frame, top frame first, with each box measured from its own frame's top
// edge. A frame without captions keeps an empty list; a name that is no strip's gives an empty
// result.
std::vector<std::vector<Caption>> stripCaptions (const std::string& fileName)
{
    // The frame's size is the name's "-WxH" suffix.
    const juce::String name (fileName);
    // "RatioOPR1-120x72.png" gives "120x72", and from that a frame height of 72. "Background.png"
    // has no dash and stays whole as "Background", which holds no "x" and is turned away below.
    const auto size = name.fromLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf (".", false, false);
    const int frameHeight = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    if (! size.containsChar ('x') || frameHeight <= 0)
        return {};

    std::vector<Caption> noted;
    // Set just for the time of the drawing and cleared before the list goes out of scope. The
    // pointer is shared, so calls of this function must not overlap.
    notedCaptions = &noted;
    const auto image = draw (fileName);
    notedCaptions = nullptr;
    // An unknown name gives an invalid image. A height that is no whole number of frames means the
    // name's suffix does not describe this picture, and dividing it up would misplace the
    // captions.
    if (! image.isValid() || image.getHeight() % frameHeight != 0)
        return {};

    std::vector<std::vector<Caption>> frames ((size_t) (image.getHeight() / frameHeight));
    // A copy, because its box is moved before it is stored.
    for (auto c : noted)
    {
        // The box's centre picks the frame, so a box that reaches slightly over an edge still
        // counts for the right one. With frames of 72, a centre at 252 gives 3.5, so frame 3, and
        // the box moves up by 216 to a centre of 36. The limit keeps the index valid for a box
        // beyond either end.
        const int k = juce::jlimit (0, (int) frames.size() - 1, (int) (c.box.getCentreY() / (float) frameHeight));
        c.box = c.box.translated (0.0f, -(float) (k * frameHeight));
        frames[(size_t) k].push_back (c);
    }
    return frames;
}

const std::vector<std::string>& fileNames()
{
    // Collected once, in the table's order; later calls return the same list, so the reference
    // stays valid.
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> out;
        for (const auto& entry : drawers())
            out.push_back (entry.first);
        return out;
    }();
    return names;
}

juce::Image draw (const std::string& fileName)
{
    // The name has to match exactly, case included. Nothing is cached: each call paints the
    // picture anew, and an unknown name gives a null image, which callers can detect with
    // isValid().
    for (const auto& entry : drawers())
        if (entry.first == fileName)
            return entry.second();

    return {};
}
} // namespace lumetra::artwork

#include "Artwork.h"

#include "BinaryData.h"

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

// The patch's colour variables, so that the pictures match the controls over them.
const Colour opr1Colour (0xff19f1b5), opr2Colour (0xffff56da), lfoColour (0xffff915d);
const Colour ampColour (0xff00d4ff), modColour (0xff6797ff), frameColour (0xff343739);
const Colour makerOrange (0xfffe5000), lightGrey (0xffb3bab9), nearBlack (0xff111111);

//==============================================================================
juce::Typeface::Ptr typeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

juce::Font captionFont (float height)
{
    static auto face = typeface (BinaryData::OswaldSemiBold_ttf, BinaryData::OswaldSemiBold_ttfSize);
    return juce::Font (face).withHeight (height);
}

juce::Font boldFont (float height)
{
    static auto face = typeface (BinaryData::OswaldBold_ttf, BinaryData::OswaldBold_ttfSize);
    return juce::Font (face).withHeight (height);
}

/** Where captions are noted while a face is drawn for faceCaptions; null otherwise. */
std::vector<Caption>* notedCaptions = nullptr;

void caption (Graphics& g, const juce::String& text, Box box, Colour colour, float height,
              juce::Justification where = juce::Justification::centred)
{
    g.setColour (colour);
    g.setFont (captionFont (height));
    g.drawText (text, box, where, false);

    if (notedCaptions != nullptr)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (captionFont (height), text, box.getX(), box.getY(), box.getWidth(), box.getHeight(), where, 1, 1.0f);
        notedCaptions->push_back ({ text, glyphs.getBoundingBox (0, -1, true), colour });
    }
}

double luminance (Colour c)
{
    const auto linear = [] (juce::uint8 v)
    {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}


/** The colour itself when it reads at 4.5:1 against every ground given; else the
    nearest shade of it, towards black on light grounds and towards white on dark
    ones, that does. The accents keep their hue. */
Colour legibleOn (Colour colour, std::initializer_list<Colour> grounds)
{
    const bool lightGround = luminance (*grounds.begin()) > 0.18;
    const Colour target = lightGround ? Colour (0xff000000) : Colour (0xffffffff);

    for (int step = 0; step <= 100; ++step)
    {
        const auto shade = colour.interpolatedWith (target, (float) step / 100.0f);
        bool readable = true;

        for (auto ground : grounds)
            readable = readable && contrast (shade, ground) >= 4.5;

        if (readable)
            return shade;
    }

    return target;
}

/** A vertical film strip: frame k is drawn by drawFrame into its own band only. */
Image strip (int width, int height, int frames, const std::function<void (Graphics&, Box, int)>& drawFrame)
{
    Image image (Image::ARGB, width, height * frames, true);
    Graphics g (image);

    for (int k = 0; k < frames; ++k)
    {
        juce::Graphics::ScopedSaveState state (g);
        const juce::Rectangle<int> band (0, k * height, width, height);
        g.reduceClipRegion (band);
        drawFrame (g, band.toFloat(), k);
    }

    return image;
}

//==============================================================================
// Icons, drawn into a square box.

juce::Path star (juce::Point<float> centre, float radius, float waist = 0.22f)
{
    juce::Path p;
    for (int i = 0; i < 8; ++i)
    {
        const float angle = juce::MathConstants<float>::pi * 0.25f * (float) i;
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
    const float grow = 0.08f + 0.025f * (float) step;
    p.addPath (star ({ c.x + s * 0.24f, c.y - s * 0.22f }, s * grow));
    p.addPath (star ({ c.x + s * 0.26f, c.y + s * 0.24f }, s * (grow * 0.7f)));
    return p;
}

juce::Path strokeOf (const juce::Path& centreLine, float width)
{
    juce::Path out;
    juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (out, centreLine);
    return out;
}

juce::Path browserIcon (Box b)
{
    const float u = b.getWidth() / 24.0f;
    juce::Path lines;
    for (int i = 0; i < 3; ++i)
    {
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
    outline.lineTo (x + 20 * u, y + 8 * u);
    outline.lineTo (x + 20 * u, y + 20 * u);
    outline.lineTo (x + 5 * u, y + 20 * u);
    outline.closeSubPath();
    auto p = strokeOf (outline, u * 1.8f);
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
    p.addTriangle (x + 3 * u, y + 10 * u, x + 9 * u, y + 5.5f * u, x + 9 * u, y + 14.5f * u);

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
    if (cross)
        p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::pi * 0.25f, c.x, c.y));
    return p;
}

/** The five hover frames of a round button: a plate that fills in and an icon that
    brightens from frame 0 (rest) to frame 4 (mouse over). */
Image hoverButton (int size, bool dark, const std::function<juce::Path (Box, int)>& icon, Colour accent = {})
{
    return strip (size, size, 5, [=] (Graphics& g, Box band, int k)
                  {
                      const float t = (float) k / 4.0f;
                      const auto plate = band.reduced ((float) size * 0.06f);
                      g.setColour ((dark ? Colour (0xffffffff) : Colour (0xff000000)).withAlpha (0.05f + 0.10f * t));
                      g.fillEllipse (plate);
                      const Colour rest = dark ? lightGrey : Colour (0xff55585a);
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
    arm.startNewSubPath (20.0f + stroke + 10.0f, kMid - 10.0f);
    arm.lineTo (140.0f, bottom);
    juce::PathStrokeType (stroke, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (arm, arm);
    shape.addPath (arm);

    // V: two strokes meeting at the bottom.
    juce::Path v;
    v.startNewSubPath (160.0f, top);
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
                      for (int i = 0; i <= steps; ++i)
                      {
                          const float phase = (float) i / (float) steps;
                          float v = 0.0f; // -1..1, up is positive
                          switch (k)
                          {
                              case 0: v = std::sin (phase * juce::MathConstants<float>::twoPi); break;
                              case 1: v = phase < 0.25f ? phase * 4.0f : (phase < 0.75f ? 2.0f - phase * 4.0f : phase * 4.0f - 4.0f); break;
                              case 2: v = phase * 2.0f - 1.0f; break;
                              case 3: v = 1.0f - phase * 2.0f; break;
                              default: v = phase < 0.5f ? -1.0f : 1.0f; break;
                          }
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
                      const float t = (float) (k % 5) / 4.0f;
                      const auto body = band.reduced (4.0f, 12.0f);
                      if (on)
                      {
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

//==============================================================================
// The face.

/** A view's box in face pixels (y from the top) from its place in the patch, where
    "ui_y" is the distance of its bottom edge from the bottom of its parent, which
    itself lies parentBottom above the face's bottom. */
juce::Rectangle<int> faceBox (int parentX, int parentBottom, int uiX, int uiY, int width, int height)
{
    return { parentX + uiX, faceHeight - parentBottom - uiY - height, width, height };
}

struct FaceColours
{
    Colour ground, panel, line, text, dim;
    /** Under the view that draws white figures in both looks (the tempo). */
    Colour display;

    /** A caption colour that reads on the panels and the ground of this look. */
    Colour legible (Colour accent) const { return legibleOn (accent, { panel, ground }); }
};

FaceColours faceColours (bool dark)
{
    if (dark)
        return { Colour (0xff18191b), Colour (0xff202124), frameColour, lightGrey, Colour (0xff7d8285), Colour (0xff202124) };
    return { Colour (0xffe6e4df), Colour (0xfff1f0ec), Colour (0xffc4c2bc), Colour (0xff3a3c3f), Colour (0xff85878a), Colour (0xff2a2c2f) };
}

struct Label
{
    const char* text;
    int x, y, w, h; // the control's box in its panel, as the patch places it
    enum Where { above, below } where;
    float size;
};

/** The captions of one operator panel; the order follows the patch's tables. */
std::vector<Label> operatorLabels (bool second)
{
    // OPR1 positions, then OPR2 where the panels differ.
    auto at = [second] (int x1, int y1, int x2, int y2) { return second ? std::pair<int, int> (x2, y2) : std::pair<int, int> (x1, y1); };
    std::vector<Label> labels;
    auto add = [&] (const char* text, std::pair<int, int> p, int w, int h, Label::Where where, float size)
    { labels.push_back ({ text, p.first, p.second, w, h, where, size }); };

    add ("RING", at (138, 1380, 67, 1380), 108, 108, Label::above, 28.0f);
    add ("RATIO", at (337, 1398, 267, 1403), 120, 72, Label::above, 28.0f);
    add ("FREQ", at (546, 1380, 474, 1380), 108, 108, Label::above, 28.0f);
    add ("LFO", at (666, 1408, 596, 1410), 48, 48, Label::below, 16.0f);
    add ("AFT", at (672, 1467, 601, 1467), 37, 37, Label::above, 16.0f);
    add ("BRIGHT", at (138, 1080, 67, 1080), 108, 108, Label::above, 28.0f);
    add ("DISTORT", at (342, 1080, 271, 1080), 108, 108, Label::above, 28.0f);
    add ("TIMBRE", at (547, 1080, 475, 1080), 108, 108, Label::above, 28.0f);
    add ("LFO", at (666, 1108, 596, 1110), 48, 48, Label::below, 16.0f);
    add ("AFT", at (672, 1167, 601, 1167), 37, 37, Label::above, 16.0f);
    add ("VEL", at (138, 1017, 67, 1020), 48, 48, Label::below, 16.0f);
    add ("MOD", at (198, 1018, 127, 1020), 48, 48, Label::below, 16.0f);
    add ("VEL", at (342, 1017, 271, 1020), 48, 48, Label::below, 16.0f);
    add ("AMP", at (402, 1017, 331, 1020), 48, 48, Label::below, 16.0f);
    add ("KEY", at (486, 1017, 415, 1020), 48, 48, Label::below, 16.0f);
    add ("VEL", at (546, 1017, 475, 1020), 48, 48, Label::below, 16.0f);
    add ("MOD", at (606, 1017, 535, 1020), 48, 48, Label::below, 16.0f);
    add ("AFT", at (666, 1020, 595, 1020), 48, 48, Label::below, 16.0f);
    add ("PAN", at (210, 732, 139, 732), 108, 108, Label::above, 28.0f);
    add ("VOLUME", at (474, 732, 404, 732), 108, 108, Label::above, 28.0f);
    add ("AFT", at (378, 819, 307, 819), 37, 37, Label::above, 16.0f);
    add ("VEL", at (474, 672, 403, 672), 48, 48, Label::below, 16.0f);
    add ("AFT", at (534, 672, 463, 672), 48, 48, Label::below, 16.0f);
    if (second)
        add ("XMOD", { 172, 1639 }, 54, 54, Label::below, 16.0f);
    return labels;
}

void drawLabel (Graphics& g, const Label& l, int panelX, int panelBottom, Colour colour)
{
    const auto box = faceBox (panelX, panelBottom, l.x, l.y, l.w, l.h).toFloat();
    const float height = l.size + 4.0f;
    const float width = juce::jmax (box.getWidth() + 40.0f, 80.0f);
    const float top = l.where == Label::above ? box.getY() - height - 4.0f : box.getBottom() + 2.0f;
    caption (g, l.text, { box.getCentreX() - width * 0.5f, top, width, height }, colour, l.size);
}

void drawOperatorPanel (Graphics& g, const FaceColours& c, bool second)
{
    const int panelX = second ? 1979 : 0;
    const Colour colour = second ? opr2Colour : opr1Colour;
    const int visibleWidth = second ? faceWidth - panelX : 800;

    g.setColour (c.panel);
    g.fillRoundedRectangle ((float) panelX + 20.0f, 20.0f, (float) visibleWidth - 40.0f, (float) faceHeight - 40.0f, 20.0f);

    // Title beside the randomise button.
    caption (g, second ? "OPR2" : "OPR1", { (float) panelX + (second ? 67.0f : 138.0f), 92.0f, 110.0f, 72.0f }, c.legible (colour), 60.0f,
             juce::Justification::centredLeft);

    // The two envelope boxes, amplitude below modulation.
    const int boxX = second ? 50 : 121;
    for (int i = 0; i < 2; ++i)
    {
        const bool mod = i == 1;
        const auto box = faceBox (panelX, 0, boxX, mod ? 348 : 60, 560, 252).toFloat();
        // The frame runs round the box, clear of the KEY slider at its left edge.
        g.setColour (c.line);
        g.drawRoundedRectangle (box.expanded (6.0f), 12.0f, 2.0f);
        caption (g, mod ? "MOD" : "AMP", { box.getX() + 4.0f, box.getY() + 30.0f, 52.0f, 30.0f }, c.legible (mod ? modColour : ampColour), 24.0f);
        caption (g, "KEY", { box.getX(), box.getBottom() - 40.0f, 156.0f, 22.0f }, c.legible (c.dim), 18.0f);
        caption (g, "RPT", { box.getX() + 396.0f, box.getBottom() - 40.0f, 156.0f, 22.0f }, c.legible (c.dim), 18.0f);
    }

    for (const auto& label : operatorLabels (second))
        drawLabel (g, label, panelX, 0, c.text);
}

void drawFaceImage (Graphics& g, bool dark, bool full)
{
    const auto c = faceColours (dark);
    g.fillAll (c.ground);

    drawOperatorPanel (g, c, false);
    drawOperatorPanel (g, c, true);

    // Top strip: a plate under the preset name.
    const auto strip = faceBox (870, 1692, 0, 0, 1128, 72).toFloat();
    g.setColour (c.panel);
    g.fillRoundedRectangle (strip.withRight (1975.0f).expanded (8.0f), 12.0f);
    g.setColour (c.line);
    g.drawRoundedRectangle (faceBox (870, 1692, 84, 0, 456, 72).toFloat().reduced (2.0f), 8.0f, 2.0f);

    // Product name under the strip.
    g.setColour (c.text);
    g.setFont (boldFont (56.0f));
    g.drawText ("LUMETRA FM", juce::Rectangle<float> (1150.0f, 130.0f, 400.0f, 64.0f), juce::Justification::centred, false);

    // Macro row: a panel box and the six knob captions.
    g.setColour (c.panel);
    g.fillRoundedRectangle (860.0f, 1530.0f, 980.0f, 250.0f, 16.0f);
    static const char* macros[] = { "MIX", "TIMBRE", "EG1", "EG2", "MOD", "FX" };
    for (int i = 0; i < 6; ++i)
    {
        const auto knob = faceBox (0, 0, 877 + 162 * i, 85, 136, 136).toFloat();
        caption (g, macros[i], { knob.getCentreX() - 60.0f, knob.getY() - 34.0f, 120.0f, 30.0f }, c.text, 26.0f);
    }

    if (! full)
        return;

    // Additional controls: LFO panel, reverb panel, and the Glide, Pitch Env and Tune row.
    const auto lfoPanel = faceBox (0, 0, 861, 1366, 984, 120).toFloat();
    const auto reverbPanel = faceBox (0, 0, 854, 578, 984, 120).toFloat();
    for (auto panel : { lfoPanel, reverbPanel })
    {
        g.setColour (c.panel);
        g.fillRoundedRectangle (panel, 12.0f);
        g.setColour (c.line);
        g.drawRoundedRectangle (panel.reduced (1.0f), 12.0f, 2.0f);
    }
    caption (g, "LFO", { lfoPanel.getX() + 6.0f, lfoPanel.getY() + 30.0f, 72.0f, 48.0f }, c.legible (lfoColour), 36.0f);

    // The tempo box shows white figures in both looks: a dark plate under it.
    g.setColour (c.display);
    g.fillRoundedRectangle (faceBox (861, 1366, 453, 0, 72, 36).toFloat(), 6.0f);
    caption (g, "REVERB", { reverbPanel.getX() + 4.0f, reverbPanel.getY() + 36.0f, 84.0f, 40.0f }, c.text, 24.0f);

    const Label lfoLabels[] = { { "RATE", 83, 32, 72, 72, Label::below, 18.0f },   { "WAVE", 183, 31, 80, 72, Label::below, 18.0f },
                                { "NOISE", 295, 32, 72, 72, Label::below, 18.0f }, { "SYNC", 391, 44, 48, 48, Label::below, 18.0f },
                                { "TEMPO", 453, 0, 72, 36, Label::above, 18.0f },  { "S&H", 609, 32, 72, 72, Label::below, 18.0f },
                                { "SMOOTH", 715, 32, 72, 72, Label::below, 18.0f }, { "INTRO", 822, 32, 72, 72, Label::below, 18.0f } };
    for (const auto& l : lfoLabels)
        drawLabel (g, l, 861, 1366, c.text);

    const Label reverbLabels[] = { { "SIZE", 90, 33, 72, 72, Label::below, 18.0f },  { "DENSITY", 196, 33, 72, 72, Label::below, 18.0f },
                                   { "FILTER", 306, 33, 72, 72, Label::below, 18.0f }, { "DEPTH", 616, 33, 72, 72, Label::below, 18.0f },
                                   { "RATE", 727, 33, 72, 72, Label::below, 18.0f },  { "MIX", 835, 33, 72, 72, Label::below, 18.0f } };
    for (const auto& l : reverbLabels)
        drawLabel (g, l, 854, 578, c.text);
    caption (g, "CHORUS", { reverbPanel.getX() + 616.0f, reverbPanel.getY() + 4.0f, 183.0f, 22.0f }, c.legible (c.dim), 16.0f);

    const Label rowLabels[] = { { "GLIDE", 936, 444, 240, 34, Label::above, 24.0f },
                                { "PITCH ENV", 1206, 425, 288, 62, Label::above, 24.0f },
                                { "TUNE", 1524, 444, 240, 34, Label::above, 24.0f } };
    for (const auto& l : rowLabels)
        drawLabel (g, l, 0, 0, c.text);
}

Image face (bool dark, bool full)
{
    Image image (Image::ARGB, faceWidth, faceHeight, true);
    Graphics g (image);
    drawFaceImage (g, dark, full);
    return image;
}

} // namespace

std::vector<Caption> faceCaptions (bool dark, bool full)
{
    std::vector<Caption> noted;
    Image image (Image::ARGB, faceWidth, faceHeight, true);
    Graphics g (image);
    notedCaptions = &noted;
    drawFaceImage (g, dark, full);
    notedCaptions = nullptr;
    return noted;
}

namespace
{
Image browserBackground()
{
    Image image (Image::ARGB, faceWidth, faceHeight, true);
    Graphics g (image);
    g.fillAll (Colour (0xff151618));
    g.setColour (Colour (0xff1d1e21));
    g.fillRoundedRectangle (40.0f, 40.0f, (float) faceWidth - 80.0f, (float) faceHeight - 80.0f, 24.0f);
    return image;
}

Image reflection()
{
    // A faint sheen across the upper left; everything else stays transparent.
    Image image (Image::ARGB, faceWidth, faceHeight, true);
    Graphics g (image);
    juce::Path sheen;
    sheen.addQuadrilateral (0.0f, 0.0f, 900.0f, 0.0f, 0.0f, 700.0f, 0.0f, 700.0f);
    g.setColour (Colour (0x0dffffff));
    g.fillPath (sheen);
    juce::Path band;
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
        g.setColour (colour.withAlpha (0.10f + 0.12f * (float) i));
        g.drawRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, 800.0f, (float) faceHeight).reduced (12.0f + 3.0f * (float) i),
                                22.0f, 3.0f);
    }
    return image;
}

//==============================================================================
using Drawer = std::function<Image()>;

const std::vector<std::pair<std::string, Drawer>>& drawers()
{
    auto five72 = [] (bool dark, std::function<juce::Path (Box, int)> icon) { return [=] { return hoverButton (72, dark, icon); }; };
    auto browser = [] (Box b, int) { return browserIcon (b); };
    auto save = [] (Box b, int) { return saveIcon (b); };
    auto undo = [] (Box b, int) { return undoIcon (b, false); };
    auto redo = [] (Box b, int) { return undoIcon (b, true); };
    auto gear = [] (Box b, int) { return gearIcon (b); };
    auto flake = [] (Box b, int) { return snowflakeIcon (b); };
    auto spark = [] (Box b, int k) { return sparkles (b, k); };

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
                                g.fillPath (sparkles (band.withSizeKeepingCentre (34.0f, 34.0f), k));
                            });
          } },
        { "SparkMacroLight-76x46.png",
          [=] {
              return strip (76, 46, 5, [=] (Graphics& g, Box band, int k)
                            {
                                const float t = (float) k / 4.0f;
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

double contrast (Colour a, Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

TextReading readText (const juce::Image& image, juce::Rectangle<int> box)
{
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

std::vector<std::vector<Caption>> stripCaptions (const std::string& fileName)
{
    // The frame's size is the name's "-WxH" suffix.
    const juce::String name (fileName);
    const auto size = name.fromLastOccurrenceOf ("-", false, false).upToFirstOccurrenceOf (".", false, false);
    const int frameHeight = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
    if (! size.containsChar ('x') || frameHeight <= 0)
        return {};

    std::vector<Caption> noted;
    notedCaptions = &noted;
    const auto image = draw (fileName);
    notedCaptions = nullptr;
    if (! image.isValid() || image.getHeight() % frameHeight != 0)
        return {};

    std::vector<std::vector<Caption>> frames ((size_t) (image.getHeight() / frameHeight));
    for (auto c : noted)
    {
        const int k = juce::jlimit (0, (int) frames.size() - 1, (int) (c.box.getCentreY() / (float) frameHeight));
        c.box = c.box.translated (0.0f, -(float) (k * frameHeight));
        frames[(size_t) k].push_back (c);
    }
    return frames;
}

std::vector<juce::Colour> controlGrounds (bool dark)
{
    const auto c = faceColours (dark);
    return { c.panel, c.ground };
}

const std::vector<std::string>& fileNames()
{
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
    for (const auto& entry : drawers())
        if (entry.first == fileName)
            return entry.second();

    return {};
}
} // namespace lumetra::artwork

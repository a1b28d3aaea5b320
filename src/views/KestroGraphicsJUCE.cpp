/*
 * Paints shapes, images and text with JUCE, turning view coordinates (y up) into JUCE's (y down)
 * through the two toJuce conversions. Shapes are either built and painted in one call, or gathered
 * in one current path that beginGraphicsPath empties and drawGraphicsPath or
 * drawGradientInGraphicsPath paints. Colours, line width and pen come from the state held by the
 * base class. Painting needs a non-null graphics, but the pen, path and font can change without
 * one. Bitmaps and the text font are resolved when first needed.
 */
#include "views/KestroGraphicsJUCE.h"

#include "guikit/EmbeddedResources.h"
#include "guikit/FallbackTypeface.h"
#include "views/EmbeddedImageStore.h"
#include "views/ViewText.h"
#include "views/juceBitmap.h"

#include <cmath>

namespace
{
bool fills (CDrawStyle style) noexcept { return style == kDrawFilled || style == kDrawFilledAndStroked; }
bool strokes (CDrawStyle style) noexcept { return style == kDrawStroked || style == kDrawFilledAndStroked; }

// True even for a path holding only a start point, which Path::isEmpty would report as empty.
// addLine relies on this difference to keep a start already made.
bool hasElements (const juce::Path& p)
{
    juce::Path::Iterator it (p);
    return it.next();
}

/** The one typeface of the process: made from the first embedded font any
    surface finds, whatever later surfaces name. What that font lacks (a
    snowman, Japanese) comes from a system font, as in the browser; its own
    characters draw exactly as the font alone draws them. Magic statics make
    the creation thread-safe and once only. */
juce::Typeface::Ptr sharedTypeface (const void* data, size_t numBytes)
{
    static const juce::Typeface::Ptr typeface = kelvane::gui::FallbackTypeface::fromMemory (data, numBytes, false);
    return typeface;
}
} // namespace

KestroGraphicsJUCE::KestroGraphicsJUCE()
{
    // Overlapping subpaths wound the same way fill as one area instead of cutting holes in each
    // other.
    path.setUsingNonZeroWinding (true);
}

KestroGraphicsJUCE::~KestroGraphicsJUCE() = default;

//==============================================================================
juce::Colour KestroGraphicsJUCE::toColour (CColor c) noexcept
{
    // Packs the channels as JUCE's ARGB order: opaque (255, 140, 0) becomes 0xffff8c00.
    return juce::Colour ((juce::uint32) c.alpha << 24 | (juce::uint32) c.red << 16 | (juce::uint32) c.green << 8 | (juce::uint32) c.blue);
}

juce::Point<float> KestroGraphicsJUCE::toJuce (CPoint p) const noexcept
{
    // Mirrors y around the surface height: with height 100, y 30 becomes 70.
    return { (float) p.x, (float) (height - p.y) };
}

juce::Rectangle<float> KestroGraphicsJUCE::toJuce (CRect r) const noexcept
{
    // JUCE wants the top edge, so the rectangle's own height is subtracted too: with height 100, a
    // rectangle at y 10 that is 20 high starts at 70.
    return { (float) r.x, (float) (height - r.y - r.height), (float) r.width, (float) r.height };
}

void KestroGraphicsJUCE::paintPath (const juce::Path& p, CDrawStyle style)
{
    if (graphics == nullptr)
        return;

    if (fills (style) && ! p.isEmpty())
    {
        graphics->setColour (toColour (fillColor));
        graphics->fillPath (p);
    }

    // Stroking comes after filling, so the inner half of the line stays visible on top of the
    // fill.
    if (strokes (style))
    {
        graphics->setColour (toColour (frameColor));
        graphics->strokePath (p, juce::PathStrokeType ((float) lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
    }
}

//==============================================================================
void KestroGraphicsJUCE::redraw()
{
    if (owner != nullptr)
        owner->repaint();
}

void KestroGraphicsJUCE::hide (bool shouldBeVisible)
{
    // The flag goes to setVisible unchanged: true shows the owner, false hides it.
    if (owner != nullptr)
        owner->setVisible (shouldBeVisible);
}

void KestroGraphicsJUCE::setSize (CPoint size)
{
    if (owner == nullptr || ((double) owner->getWidth() == size.x && (double) owner->getHeight() == size.y))
        return;

    owner->setBounds (owner->getX(), owner->getY(), (int) size.x, (int) size.y);
    // toJuce mirrors around height, so it must follow the owner's new size or later shapes would
    // land at the wrong y.
    width = (float) size.x;
    height = (float) size.y;
}

CPoint KestroGraphicsJUCE::getSize()
{
    return owner != nullptr ? CPoint { (double) owner->getWidth(), (double) owner->getHeight() } : CPoint {};
}

CRect KestroGraphicsJUCE::getRect()
{
    // The origin is always zero because drawing is relative to the owner; without an owner the
    // rectangle is empty.
    const auto size = getSize();
    return { 0.0, 0.0, size.x, size.y };
}

void KestroGraphicsJUCE::setOrigin (CPoint origin)
{
    if (owner != nullptr)
        owner->setBounds ((int) origin.x, (int) (height - origin.y), owner->getWidth(), owner->getHeight());
}

//==============================================================================
void KestroGraphicsJUCE::lineTo (CPoint p)
{
    if (graphics != nullptr)
    {
        // A separate local path keeps single lines out of the current path that the caller may be
        // building.
        juce::Path line;
        line.startNewSubPath (toJuce (pen));
        line.lineTo (toJuce (p));
        graphics->setColour (toColour (frameColor));
        graphics->strokePath (line, juce::PathStrokeType ((float) lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The pen moves even when nothing could be painted, so successive lineTo calls stay connected
    // end to end.
    moveTo (p);
}

void KestroGraphicsJUCE::drawLines (const CPoint* points, int count)
{
    drawPolygon (points, count, kDrawStroked);
}

void KestroGraphicsJUCE::drawPolygon (const CPoint* points, int count, CDrawStyle style)
{
    if (graphics == nullptr || points == nullptr || count < 2)
        return;

    juce::Path p;
    p.startNewSubPath (toJuce (points[0]));

    for (int i = 1; i < count; ++i)
        p.lineTo (toJuce (points[i]));

    // drawLines comes through here as well, so its last point is also joined to its first.
    p.closeSubPath();
    paintPath (p, style);
}

void KestroGraphicsJUCE::drawRect (CRect r, CDrawStyle style)
{
    if (graphics == nullptr)
        return;

    const auto area = toJuce (r);

    if (fills (style))
    {
        graphics->setColour (toColour (fillColor));
        graphics->fillRect (area);
    }

    if (strokes (style))
    {
        graphics->setColour (toColour (frameColor));
        // JUCE keeps this line inside the rectangle, whereas a stroked path straddles its edge: a
        // width of 4 reaches 2 pixels outwards there and none here.
        graphics->drawRect (area, (float) lineWidth);
    }
}

void KestroGraphicsJUCE::drawRoundRect (CRect r, int radius, CDrawStyle style)
{
    if (graphics == nullptr)
        return;

    const auto area = toJuce (r);

    if (fills (style))
    {
        graphics->setColour (toColour (fillColor));
        graphics->fillRoundedRectangle (area, (float) radius);
    }

    if (strokes (style))
    {
        graphics->setColour (toColour (frameColor));
        graphics->drawRoundedRectangle (area, (float) radius, (float) lineWidth);
    }
}

void KestroGraphicsJUCE::drawArc (CRect r, float startAngle, float endAngle, CDrawStyle style, bool)
{
    if (graphics == nullptr)
        return;

    // Counter-clockwise from three o'clock becomes JUCE's clockwise from twelve.
    const auto area = toJuce (r);
    juce::Path arc;
    // Start angle 0 gives 450, a full turn plus 90, which is three o'clock in JUCE; 90 gives 360,
    // twelve o'clock. The arc is left open, so a fill closes it along the chord and not through
    // the centre.
    arc.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() / 2.0f, area.getHeight() / 2.0f, 0.0f,
                       (450.0f - startAngle) * degreeFactor, (450.0f - endAngle) * degreeFactor, true);
    paintPath (arc, style);
}

void KestroGraphicsJUCE::drawEllipse (CRect r, CDrawStyle style)
{
    if (graphics == nullptr)
        return;

    const auto area = toJuce (r);

    if (fills (style))
    {
        graphics->setColour (toColour (fillColor));
        graphics->fillEllipse (area);
    }

    if (strokes (style))
    {
        graphics->setColour (toColour (frameColor));
        graphics->drawEllipse (area, (float) lineWidth);
    }
}

//==============================================================================
void KestroGraphicsJUCE::loadBitmap (CBitmap* bitmap)
{
    // The base version must run first: it creates the platform bitmap that the cast below looks
    // for, and does nothing when there already is one.
    KestroGraphicsInterface::loadBitmap (bitmap);

    auto* platform = bitmap != nullptr ? dynamic_cast<juceBitmap*> (bitmap->platform.get()) : nullptr;

    if (platform == nullptr || platform->loaded)
        return;

    int numBytes = 0;
    const char* resourceName = nullptr;
    const char* data = findEmbeddedResource (bitmap->name.c_str(), numBytes, &resourceName);

    // Leaving here keeps loaded false, so drawBitmap looks the name up again on its next call.
    if (data == nullptr)
        return;

    // Decoding waits for the first draw: a look that is never shown is never decoded.
    if (const auto pixels = EmbeddedImageStore::pngSize (data, numBytes); ! pixels.isOrigin())
        platform->setResource ({ (double) pixels.x, (double) pixels.y }, data, numBytes, resourceName);
    else
        platform->setImage (EmbeddedImageStore::get (bitmap->name), data, numBytes, resourceName);

    bitmap->size = platform->size;
}

void KestroGraphicsJUCE::drawBitmap (CBitmap* bitmap, CRect destination, CRect source, float alpha)
{
    if (graphics == nullptr || bitmap == nullptr || bitmap->name.empty())
        return;

    auto* platform = dynamic_cast<juceBitmap*> (bitmap->platform.get());

    // Lets callers draw a bitmap they never loaded themselves; the pointer is fetched again
    // because loadBitmap may just have created the object.
    if (platform == nullptr || ! platform->loaded)
    {
        loadBitmap (bitmap);
        platform = dynamic_cast<juceBitmap*> (bitmap->platform.get());
    }

    // The first draw of a loaded bitmap fetches its pixels here. The scaled data is cleared with
    // it, as it must not outlive the image it was made from.
    if (platform != nullptr && platform->loaded && ! platform->image.isValid())
    {
        platform->image = EmbeddedImageStore::get (bitmap->name);
        platform->scaled.clear();
    }

    // Without a platform bitmap this stays an invalid image, so the isValid check further down
    // also guards the later use of platform.
    const juce::Image image = platform != nullptr ? platform->image : juce::Image();

    // A zero source size means the whole image.
    const bool wholeImage = source.width == 0.0 || source.height == 0.0;
    const double sourceWidth = wholeImage ? image.getWidth() : source.width;
    // This height also sets the row where reading starts: from a 64-pixel-high image, source y 0
    // with height 16 reads from row 48, the bottom strip.
    const double sourceHeight = wholeImage ? image.getHeight() : source.height;
    // Replaces any size given earlier with that of the actual image; it becomes (0, 0) when the
    // image is invalid.
    bitmap->size = { (double) image.getWidth(), (double) image.getHeight() };

    graphics->setOpacity (juce::jlimit (0.0f, 1.0f, alpha));

    if (! image.isValid())
        return;

    // Both rectangles are measured from their bottom-left corners.
    platform->scaled.drawImage (*graphics, image,
                                { (int) destination.x, (int) (height - destination.height - destination.y),
                                  (int) destination.width, (int) destination.height },
                                { (int) source.x, (int) (image.getHeight() - sourceHeight - source.y),
                                  (int) sourceWidth, (int) sourceHeight });
}

//==============================================================================
void KestroGraphicsJUCE::drawGradientInGraphicsPath (const CGradient& gradient, bool radial, int angle, CDrawStyle style)
{
    if (graphics == nullptr)
        return;

    // A gradient needs two colours; every caller adds two, and fewer would read past the list.
    if (fills (style) && gradient.colours.size() >= 2)
    {
        const auto bounds = path.getBounds();
        const float x0 = bounds.getX(), y0 = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
        const auto c0 = toColour (gradient.colours[0]);
        const auto c1 = toColour (gradient.colours[1]);
        juce::ColourGradient fill;

        if (radial)
        {
            fill = juce::ColourGradient (c0, w / 2.0f, h / 2.0f, c1, w, h, true);
        }
        else
        {
            auto a = (float) angle;
            while (a > 360.0f)
                a -= 360.0f;

            // Shifted by a quarter and a half turn, these angles let one sine helper place both
            // ends of the gradient on the path's bounds.
            float c = a + 270.0f, d = a + 180.0f;
            while (c > 360.0f)
                c -= 360.0f;
            while (d > 360.0f)
                d -= 360.0f;

            auto sine = [this] (float degrees) { return std::sin (degrees * degreeFactor); };
            // Each sine from -1 to 1 is mapped to 0 to 1 across the bounds. Angle 0 runs from the
            // middle of the left edge to the middle of the right edge; angle 90 runs from the
            // bottom middle to the top middle, as y0 is the top in JUCE.
            fill = juce::ColourGradient (c0, x0 + w * (sine (c) + 1.0f) / 2.0f, y0 + h * (sine (a) + 1.0f) / 2.0f,
                                         c1, x0 + w * (sine (c - 180.0f) + 1.0f) / 2.0f, y0 + h * (sine (d) + 1.0f) / 2.0f,
                                         false);
        }

        if (! path.isEmpty())
        {
            graphics->setGradientFill (fill);
            graphics->fillPath (path);
        }
    }

    if (strokes (style))
    {
        graphics->setColour (toColour (frameColor));
        // Corners are mitred here, while paintPath rounds them, so the same path can look
        // different at its joints depending on which call strokes it.
        graphics->strokePath (path, juce::PathStrokeType ((float) lineWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

void KestroGraphicsJUCE::drawGraphicsPath (CDrawStyle style)
{
    if (! path.isEmpty())
        paintPath (path, style);
}

void KestroGraphicsJUCE::beginGraphicsPath()
{
    // Painting does not empty the path, so without this call new shapes would be added to the
    // previous ones. The pen is left alone.
    path.clear();
}

void KestroGraphicsJUCE::addArc (CRect r, double startAngle, double endAngle, bool)
{
    // Clockwise from three o'clock, unlike drawArc.
    const auto area = toJuce (r);
    // Angle 0 becomes 90, JUCE's three o'clock, and 90 becomes 180, six o'clock. The final true
    // starts a new subpath, so no line joins the arc to what was added before.
    path.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() / 2.0f, area.getHeight() / 2.0f, 0.0f,
                        (float) (startAngle + 90.0) * degreeFactor, (float) (endAngle + 90.0) * degreeFactor, true);
}

void KestroGraphicsJUCE::addEllipse (CRect r)
{
    path.addEllipse (toJuce (r));
}

void KestroGraphicsJUCE::addRect (CRect r)
{
    path.addRectangle (toJuce (r));
}

void KestroGraphicsJUCE::addRoundRect (CRect r, int radius)
{
    path.addRoundedRectangle (toJuce (r), (float) radius);
}

void KestroGraphicsJUCE::addLine (CPoint to)
{
    // Only the first line of an empty path starts at the pen; later ones continue from the end of
    // the path, and the pen itself does not move.
    if (! hasElements (path))
        path.startNewSubPath (toJuce (pen));

    path.lineTo (toJuce (to));
}

void KestroGraphicsJUCE::addBezierCurve (CPoint control1, CPoint control2, CPoint end)
{
    // The pen plays no part here, unlike in addLine: the curve continues from the current end of
    // the path.
    path.cubicTo (toJuce (control1), toJuce (control2), toJuce (end));
}

void KestroGraphicsJUCE::closeSubpath()
{
    path.closeSubPath();
}

//==============================================================================
void KestroGraphicsJUCE::setFont (const CFontDesc* description, double size, int)
{
    // The size argument replaces the one in the description and loses its fraction, so 12.8 is
    // stored as 12. A null description keeps the current font.
    if (description == nullptr)
        return;

    // Copy before releasing the old copy: the caller may pass our own current font.
    auto copy = std::make_unique<CFontDesc> (CFontDesc { description->name, (int) size, description->style });
    fontCopy = std::move (copy);
    // currentFont now points into this object's own copy, so the caller's description need not
    // outlive the call.
    currentFont = fontCopy.get();
}

void KestroGraphicsJUCE::initialiseFont()
{
    // The lookup waits for the first text operation and is repeated by later ones until a font has
    // been found.
    if (fontInitialised || currentFont == nullptr)
        return;

    int numBytes = 0;
    const char* data = findEmbeddedResource (currentFont->name.c_str(), numBytes);

    if (data == nullptr)
        return; // JUCE's default font until a later text operation finds one

    font = juce::Font (sharedTypeface (data, (size_t) numBytes)).withPointHeight ((float) currentFont->size);
    fontInitialised = true;
}

CPoint KestroGraphicsJUCE::getStringSize (const char* text)
{
    // Measuring needs the real font as much as drawing does, so either call may be the one that
    // triggers the lookup. No graphics is needed here.
    initialiseFont();
    return { (double) font.getStringWidthFloat (viewTextOf (text)), (double) font.getHeight() };
}

void KestroGraphicsJUCE::drawString (const char* text, CPoint p, bool)
{
    if (graphics == nullptr)
        return;

    graphics->setColour (toColour (fontColor));
    // Has to come before setFont, or the first text would be drawn with the default font.
    initialiseFont();
    graphics->setFont (font);

    // The box's bottom-left corner is p; text flips around the owner's height.
    const float fontHeight = font.getHeight();
    const int ownerHeight = owner != nullptr ? owner->getHeight() : (int) height;
    const int ownerWidth = owner != nullptr ? owner->getWidth() : (int) width;
    // With an owner 100 high, a font height of 14 and p.y 10, the box starts at 76 and ends at 90,
    // 10 above the bottom. The final false cuts overlong text without an ellipsis.
    graphics->drawText (viewTextOf (text), (int) p.x, (int) ((float) ownerHeight - fontHeight - (float) p.y),
                        ownerWidth, (int) fontHeight, juce::Justification (33), false);
}

/*
 * Keeps the drawing state that implementations paint with: the setters only store values, which
 * later shape and text calls read. Lines go through a stored pen, and bitmaps receive an empty
 * platform image here for an implementation to fill.
 */
#include "views/KestroGraphicsInterface.h"

#include "views/juceBitmap.h"

void KestroGraphicsInterface::moveTo (CPoint p)
{
    pen = p;
}

void KestroGraphicsInterface::drawLine (CPoint from, CPoint to)
{
    // The pen has to be set first, because lineTo draws from it.
    moveTo (from);
    lineTo (to);
}

void KestroGraphicsInterface::loadBitmap (CBitmap* bitmap)
{
    if (bitmap == nullptr || bitmap->platform != nullptr)
        return;

    bitmap->path = resourcePrefix + bitmap->name;
    bitmap->platform = std::make_unique<juceBitmap>();
    bitmap->size = *bitmap->platform->getSize();
}

void KestroGraphicsInterface::setLineStyle (CLineStyle style) { lineStyle = style; }
void KestroGraphicsInterface::setLineWidth (double width) { lineWidth = width; }
void KestroGraphicsInterface::setDrawMode (CDrawMode mode) { drawMode = mode; }

void KestroGraphicsInterface::setClipRect (CRect r)
{
    // The offset is added now, so a later setOffset leaves a stored clip where it was: x 10 with
    // offset 5 stays 15.
    clip = { r.x + offset.x, r.y + offset.y, r.width, r.height };
}

void KestroGraphicsInterface::resetClipRect() { clip = rectangle; }
void KestroGraphicsInterface::setFillColor (CColor colour) { fillColor = colour; }
void KestroGraphicsInterface::setFrameColor (CColor colour) { frameColor = colour; }
void KestroGraphicsInterface::setFontColor (CColor colour) { fontColor = colour; }

void KestroGraphicsInterface::setFont (const CFontDesc* font, double, int)
{
    if (font != nullptr)
        currentFont = font;
}

void KestroGraphicsInterface::setGlobalAlpha (float alpha) { globalAlpha = alpha; }
void KestroGraphicsInterface::setOffset (CPoint newOffset) { offset = newOffset; }

void KestroGraphicsInterface::init()
{
    setFrameColor (kWhiteCColor);
    setLineStyle (0);
    setLineWidth (1.0);
    setFillColor (kBlackCColor);
    setFontColor (kWhiteCColor);
    setFont (&gSystemFont, 0.0, -1);
    setDrawMode (0);
    setClipRect (rectangle);
}

#pragma once

#include "views/KestroDrawingTypes.h"

#include <string>

/** The drawing API that every view draws through: colours, a line width and a
    font, shapes, one current path, images and text, in view coordinates
    (origin bottom-left, y up, angles in degrees). The JUCE implementation is
    KestroGraphicsJUCE.

    The drawing state persists between calls and paints: there is no save and
    restore, so views set what they need before each shape. Owners call init()
    right after construction. Message thread only.

    Never deleted through this base: its destructor is protected. */
class KestroGraphicsInterface
{
public:
    KestroGraphicsInterface() = default;

    KestroGraphicsInterface (const KestroGraphicsInterface&) = delete;
    KestroGraphicsInterface& operator= (const KestroGraphicsInterface&) = delete;

    virtual void redraw() = 0;
    virtual void hide (bool) = 0;
    virtual void setSize (CPoint size) = 0;
    virtual CPoint getSize() = 0;
    virtual CRect getRect() = 0;
    virtual void setTooltip (const char* text) = 0;
    virtual void setOrigin (CPoint origin) = 0;
    /** Stores the pen. */
    virtual void moveTo (CPoint p);
    virtual void lineTo (CPoint p) = 0;
    /** moveTo (from), then lineTo (to), through the virtual operations. */
    virtual void drawLine (CPoint from, CPoint to);
    virtual void drawLines (const CPoint* points, int count) = 0;
    virtual void drawPolygon (const CPoint* points, int count, CDrawStyle style) = 0;
    virtual void drawRect (CRect r, CDrawStyle style) = 0;
    virtual void drawRoundRect (CRect r, int radius, CDrawStyle style) = 0;
    virtual void drawArc (CRect r, float startAngle, float endAngle, CDrawStyle style, bool) = 0;
    virtual void drawEllipse (CRect r, CDrawStyle style) = 0;
    virtual void drawPoint (CPoint p, CColor colour) = 0;
    virtual void drawBitmap (CBitmap* bitmap, CRect destination, CRect source, float alpha) = 0;
    /** Gives a bitmap without one an empty platform bitmap, its path and size (0, 0). */
    virtual void loadBitmap (CBitmap* bitmap);
    virtual void clearRect (CRect r) = 0;
    virtual void drawGradientInGraphicsPath (const CGradient& gradient, bool radial, int angle, CDrawStyle style) = 0;
    virtual void drawGraphicsPath (CDrawStyle style) = 0;
    virtual void beginGraphicsPath() = 0;
    virtual void addArc (CRect r, double startAngle, double endAngle, bool) = 0;
    virtual void addEllipse (CRect r) = 0;
    virtual void addRect (CRect r) = 0;
    virtual void addRoundRect (CRect r, int radius) = 0;
    virtual void addLine (CPoint to) = 0;
    virtual void addBezierCurve (CPoint control1, CPoint control2, CPoint end) = 0;
    virtual void closeSubpath() = 0;
    virtual void setLineStyle (CLineStyle style);
    virtual void setLineWidth (double width);
    virtual void setDrawMode (CDrawMode mode);
    /** Stores r moved by the offset as the clip. */
    virtual void setClipRect (CRect r);
    /** Copies the interface's own rectangle into the clip. */
    virtual void resetClipRect();
    virtual void setFillColor (CColor colour);
    virtual void setFrameColor (CColor colour);
    virtual void setFontColor (CColor colour);
    /** A non-null description becomes the current font; size and style are ignored here. */
    virtual void setFont (const CFontDesc* font, double size, int style);
    virtual CPoint getStringSize (const char* text) = 0;
    virtual void drawString (const char* text, CRect r, CHoriTxtAlign align, bool) = 0;
    virtual void drawString (const char* text, CPoint p, bool) = 0;
    virtual void setGlobalAlpha (float alpha);
    virtual void setOffset (CPoint offset);
    virtual void beginDraw() {}
    virtual void endDraw() {}
    virtual void addBlur (bool) {}
    virtual void startBlur() {}
    /** Resets the drawing state through the virtual setters: frame colour
        white, line style 0, width 1, fill black, font colour white, the system
        font, draw mode 0, clip = the interface's rectangle. */
    virtual void init();

    //==============================================================================
    /** The interface's own rectangle; nothing sets it. */
    CRect rectangle;
    const CFontDesc* currentFont = nullptr;
    CColor frameColor { 0, 0, 0, 255 };
    CColor fillColor { 255, 255, 255, 255 };
    CColor fontColor { 0, 0, 0, 255 };
    double lineWidth = 1.0;
    CPoint offset;
    CPoint pen;
    CRect clip;
    CLineStyle lineStyle = 1;
    CDrawMode drawMode = 1;
    float globalAlpha = 1.0f;
    /** Joined to image names to form bitmap paths; empty in this system. */
    std::string resourcePrefix;

protected:
    ~KestroGraphicsInterface() = default;
};

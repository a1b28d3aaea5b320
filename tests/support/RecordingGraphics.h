#pragma once

#include "views/KestroGraphicsInterface.h"

#include <functional>
#include <string>
#include <vector>

namespace test
{
/** One call made to a RecordingGraphics: the operation's name, its numeric
    arguments flattened in order (a point as x, y; a rectangle as x, y, width,
    height; a colour as red, green, blue, alpha; bools as 0 or 1) and its text. */
struct GraphicsCall
{
    std::string name;
    std::vector<double> numbers;
    std::string text;
};

/** A drawing interface that draws nothing and records every call with its
    arguments, for tests of what a view draws. Operations with a base behaviour
    keep it (setters store, loadBitmap gives an empty platform bitmap), lineTo
    moves the pen as the JUCE surface does, and drawLine goes through the base,
    so it records moveTo then lineTo. getSize returns size; getStringSize returns
    stringSize. Does not call init; tests that want its state call it. */
class RecordingGraphics final : public KestroGraphicsInterface
{
public:
    RecordingGraphics() = default;
    ~RecordingGraphics() = default;

    /** The names of the recorded calls, in order. */
    std::vector<std::string> names() const;
    /** The recorded calls with that name, in order. */
    std::vector<GraphicsCall> callsNamed (const std::string& name) const;
    void clear() { calls.clear(); }

    void redraw() override;
    void hide (bool shouldBeVisible) override;
    void setSize (CPoint s) override;
    CPoint getSize() override;
    CRect getRect() override;
    void setTooltip (const char* text) override;
    void setOrigin (CPoint origin) override;
    void moveTo (CPoint p) override;
    void lineTo (CPoint p) override;
    void drawLines (const CPoint* points, int count) override;
    void drawPolygon (const CPoint* points, int count, CDrawStyle style) override;
    void drawRect (CRect r, CDrawStyle style) override;
    void drawRoundRect (CRect r, int radius, CDrawStyle style) override;
    void drawArc (CRect r, float startAngle, float endAngle, CDrawStyle style, bool flag) override;
    void drawEllipse (CRect r, CDrawStyle style) override;
    void drawPoint (CPoint p, CColor colour) override;
    void drawBitmap (CBitmap* bitmap, CRect destination, CRect source, float alpha) override;
    void loadBitmap (CBitmap* bitmap) override;
    void clearRect (CRect r) override;
    void drawGradientInGraphicsPath (const CGradient& gradient, bool radial, int angle, CDrawStyle style) override;
    void drawGraphicsPath (CDrawStyle style) override;
    void beginGraphicsPath() override;
    void addArc (CRect r, double startAngle, double endAngle, bool flag) override;
    void addEllipse (CRect r) override;
    void addRect (CRect r) override;
    void addRoundRect (CRect r, int radius) override;
    void addLine (CPoint to) override;
    void addBezierCurve (CPoint control1, CPoint control2, CPoint end) override;
    void closeSubpath() override;
    void setLineStyle (CLineStyle style) override;
    void setLineWidth (double width) override;
    void setDrawMode (CDrawMode mode) override;
    void setClipRect (CRect r) override;
    void resetClipRect() override;
    void setFillColor (CColor colour) override;
    void setFrameColor (CColor colour) override;
    void setFontColor (CColor colour) override;
    void setFont (const CFontDesc* font, double fontSize, int style) override;
    CPoint getStringSize (const char* text) override;
    void drawString (const char* text, CRect r, CHoriTxtAlign align, bool flag) override;
    void drawString (const char* text, CPoint p, bool flag) override;
    void setGlobalAlpha (float alpha) override;
    void setOffset (CPoint newOffset) override;
    void beginDraw() override;
    void endDraw() override;
    void addBlur (bool on) override;
    void startBlur() override;

    std::vector<GraphicsCall> calls;
    CPoint size { 20.0, 20.0 };
    CPoint stringSize { 10.0, 12.0 };
    /** When set, getStringSize returns what it measures for the text instead of stringSize. */
    std::function<CPoint (const char*)> measure;

private:
    void record (const char* name, std::vector<double> numbers = {}, const char* text = nullptr);
};
} // namespace test

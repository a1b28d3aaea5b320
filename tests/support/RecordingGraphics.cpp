/*
 * Logs each drawing call as one entry of name, numbers and text, appended to calls in the order
 * the view made them. The values overloads and join flatten the arguments into one vector, which
 * record stores with the name. Overrides of stored state, such as colours, fonts and clipping, log
 * first and then run the base method, while shapes, paths and strings are only logged. Tests read
 * the log through names and callsNamed, or straight from calls.
 */
#include "RecordingGraphics.h"

namespace test
{
namespace
{
// The argument's type picks the overload. Lengths are fixed at two numbers for a point and four
// for a rectangle or colour, so a test can index into an entry.
std::vector<double> values (CPoint p) { return { p.x, p.y }; }
std::vector<double> values (CRect r) { return { r.x, r.y, r.width, r.height }; }
std::vector<double> values (CColor c) { return { (double) c.red, (double) c.green, (double) c.blue, (double) c.alpha }; }

// Takes a by value so that it can be extended and returned: {1, 2} joined with {3} gives {1, 2,
// 3}.
std::vector<double> join (std::vector<double> a, const std::vector<double>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// Puts the count before the coordinates: the points (1, 2) and (3, 4) give {2, 1, 2, 3, 4}.
std::vector<double> pointList (const CPoint* points, int count)
{
    // The braces make one element that holds the count; parentheses would make count zeros
    // instead.
    std::vector<double> v { (double) count };

    // Null points with a count of 3 still record {3}, so the log shows what was passed without
    // reading through the pointer.
    for (int i = 0; points != nullptr && i < count; ++i)
        v = join (v, values (points[i]));

    return v;
}
} // namespace

// A null text is stored as an empty string, since a std::string must not be built from null. The
// two therefore look the same in the log.
void RecordingGraphics::record (const char* name, std::vector<double> numbers, const char* text)
{
    calls.push_back ({ name, std::move (numbers), text != nullptr ? text : "" });
}

std::vector<std::string> RecordingGraphics::names() const
{
    std::vector<std::string> result;

    for (const auto& c : calls)
        result.push_back (c.name);

    return result;
}

// Returns copies, so the result stays valid after clear or further drawing. It is empty when
// nothing matches, so check its size before indexing.
std::vector<GraphicsCall> RecordingGraphics::callsNamed (const std::string& name) const
{
    std::vector<GraphicsCall> result;

    for (const auto& c : calls)
        if (c.name == name)
            result.push_back (c);

    return result;
}

void RecordingGraphics::redraw() { record ("redraw"); }
void RecordingGraphics::hide (bool v) { record ("hide", { v ? 1.0 : 0.0 }); }
// Keeps the new size for getSize and getRect, which answer from this member.
void RecordingGraphics::setSize (CPoint s) { record ("setSize", values (s)); size = s; }
// Queries are logged too, so a view that asks for its size adds an entry to the sequence a test
// compares.
CPoint RecordingGraphics::getSize() { record ("getSize"); return size; }
CRect RecordingGraphics::getRect() { record ("getRect"); return { 0.0, 0.0, size.x, size.y }; }
void RecordingGraphics::setTooltip (const char* text) { record ("setTooltip", {}, text); }
void RecordingGraphics::setOrigin (CPoint origin) { record ("setOrigin", values (origin)); }

void RecordingGraphics::moveTo (CPoint p)
{
    record ("moveTo", values (p));
    KestroGraphicsInterface::moveTo (p);
}

void RecordingGraphics::lineTo (CPoint p)
{
    record ("lineTo", values (p));
    // This override does not call the base lineTo, so the pen has to be moved here; otherwise it
    // would keep its earlier position.
    pen = p;
}

void RecordingGraphics::drawLines (const CPoint* points, int count) { record ("drawLines", pointList (points, count)); }

// The style follows the points, so its index depends on the count: with three points the count is
// at 0, the coordinates at 1 to 6 and the style at 7.
void RecordingGraphics::drawPolygon (const CPoint* points, int count, CDrawStyle style)
{
    record ("drawPolygon", join (pointList (points, count), { (double) style }));
}

void RecordingGraphics::drawRect (CRect r, CDrawStyle style) { record ("drawRect", join (values (r), { (double) style })); }

void RecordingGraphics::drawRoundRect (CRect r, int radius, CDrawStyle style)
{
    record ("drawRoundRect", join (values (r), { (double) radius, (double) style }));
}

void RecordingGraphics::drawArc (CRect r, float startAngle, float endAngle, CDrawStyle style, bool flag)
{
    record ("drawArc", join (values (r), { (double) startAngle, (double) endAngle, (double) style, flag ? 1.0 : 0.0 }));
}

void RecordingGraphics::drawEllipse (CRect r, CDrawStyle style) { record ("drawEllipse", join (values (r), { (double) style })); }
void RecordingGraphics::drawPoint (CPoint p, CColor colour) { record ("drawPoint", join (values (p), values (colour))); }

// The destination is at 0 to 3, the source at 4 to 7 and alpha at 8. A null bitmap leaves the text
// empty.
void RecordingGraphics::drawBitmap (CBitmap* bitmap, CRect destination, CRect source, float alpha)
{
    record ("drawBitmap", join (join (values (destination), values (source)), { (double) alpha }),
            bitmap != nullptr ? bitmap->name.c_str() : nullptr);
}

void RecordingGraphics::loadBitmap (CBitmap* bitmap)
{
    record ("loadBitmap", {}, bitmap != nullptr ? bitmap->name.c_str() : nullptr);
    KestroGraphicsInterface::loadBitmap (bitmap);
}

void RecordingGraphics::clearRect (CRect r) { record ("clearRect", values (r)); }

// Three fixed numbers come first, then four for each colour, so colour i starts at 3 + 4 * i and
// two colours make eleven numbers.
void RecordingGraphics::drawGradientInGraphicsPath (const CGradient& gradient, bool radial, int angle, CDrawStyle style)
{
    std::vector<double> v { radial ? 1.0 : 0.0, (double) angle, (double) style };

    for (const auto& c : gradient.colours)
        v = join (v, values (c));

    record ("drawGradientInGraphicsPath", v);
}

void RecordingGraphics::drawGraphicsPath (CDrawStyle style) { record ("drawGraphicsPath", { (double) style }); }
void RecordingGraphics::beginGraphicsPath() { record ("beginGraphicsPath"); }

void RecordingGraphics::addArc (CRect r, double startAngle, double endAngle, bool flag)
{
    record ("addArc", join (values (r), { startAngle, endAngle, flag ? 1.0 : 0.0 }));
}

void RecordingGraphics::addEllipse (CRect r) { record ("addEllipse", values (r)); }
void RecordingGraphics::addRect (CRect r) { record ("addRect", values (r)); }
void RecordingGraphics::addRoundRect (CRect r, int radius) { record ("addRoundRect", join (values (r), { (double) radius })); }
void RecordingGraphics::addLine (CPoint to) { record ("addLine", values (to)); }

void RecordingGraphics::addBezierCurve (CPoint control1, CPoint control2, CPoint end)
{
    record ("addBezierCurve", join (join (values (control1), values (control2)), values (end)));
}

void RecordingGraphics::closeSubpath() { record ("closeSubpath"); }

// Logged before the base method runs, as in the setters below, so any recorded call the base made
// in turn would come after this entry.
void RecordingGraphics::setLineStyle (CLineStyle style)
{
    record ("setLineStyle", { (double) style });
    KestroGraphicsInterface::setLineStyle (style);
}

void RecordingGraphics::setLineWidth (double width)
{
    record ("setLineWidth", { width });
    KestroGraphicsInterface::setLineWidth (width);
}

void RecordingGraphics::setDrawMode (CDrawMode mode)
{
    record ("setDrawMode", { (double) mode });
    KestroGraphicsInterface::setDrawMode (mode);
}

void RecordingGraphics::setClipRect (CRect r)
{
    record ("setClipRect", values (r));
    KestroGraphicsInterface::setClipRect (r);
}

void RecordingGraphics::resetClipRect()
{
    record ("resetClipRect");
    KestroGraphicsInterface::resetClipRect();
}

void RecordingGraphics::setFillColor (CColor colour)
{
    record ("setFillColor", values (colour));
    KestroGraphicsInterface::setFillColor (colour);
}

void RecordingGraphics::setFrameColor (CColor colour)
{
    record ("setFrameColor", values (colour));
    KestroGraphicsInterface::setFrameColor (colour);
}

void RecordingGraphics::setFontColor (CColor colour)
{
    record ("setFontColor", values (colour));
    KestroGraphicsInterface::setFontColor (colour);
}

// The null check guards only the name for the log; the base gets the pointer as it came.
void RecordingGraphics::setFont (const CFontDesc* font, double fontSize, int style)
{
    record ("setFont", { fontSize, (double) style }, font != nullptr ? font->name.c_str() : nullptr);
    KestroGraphicsInterface::setFont (font, fontSize, style);
}

CPoint RecordingGraphics::getStringSize (const char* text)
{
    record ("getStringSize", {}, text);
    // The test is needed because calling an empty std::function throws. The text is passed on
    // unchanged, so measure must handle null if the view can send it.
    return measure ? measure (text) : stringSize;
}

// Both overloads log the same name; six numbers mean a rectangle and three a point.
void RecordingGraphics::drawString (const char* text, CRect r, CHoriTxtAlign align, bool flag)
{
    record ("drawString", join (values (r), { (double) align, flag ? 1.0 : 0.0 }), text);
}

void RecordingGraphics::drawString (const char* text, CPoint p, bool flag)
{
    record ("drawString", join (values (p), { flag ? 1.0 : 0.0 }), text);
}

void RecordingGraphics::setGlobalAlpha (float alpha)
{
    record ("setGlobalAlpha", { (double) alpha });
    KestroGraphicsInterface::setGlobalAlpha (alpha);
}

void RecordingGraphics::setOffset (CPoint newOffset)
{
    record ("setOffset", values (newOffset));
    KestroGraphicsInterface::setOffset (newOffset);
}

void RecordingGraphics::beginDraw() { record ("beginDraw"); }
void RecordingGraphics::endDraw() { record ("endDraw"); }
void RecordingGraphics::addBlur (bool on) { record ("addBlur", { on ? 1.0 : 0.0 }); }
void RecordingGraphics::startBlur() { record ("startBlur"); }
} // namespace test

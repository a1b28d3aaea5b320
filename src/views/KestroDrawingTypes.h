#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The value types every view and the drawing interface speak in. Geometry is in
// view coordinates: the host component's pixels, origin at the view's
// bottom-left corner, y upwards. Nothing here knows JUCE.

/** A point, or a size (x = width, y = height). */
struct CPoint
{
    double x = 0.0;
    double y = 0.0;

    bool operator== (const CPoint& other) const noexcept { return x == other.x && y == other.y; }
    bool operator!= (const CPoint& other) const noexcept { return ! operator== (other); }
};

/** A rectangle; (x, y) is its bottom-left corner. */
struct CRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    bool operator== (const CRect& o) const noexcept { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!= (const CRect& o) const noexcept { return ! operator== (o); }
};

/** A colour, not premultiplied; alpha 255 is opaque. */
struct CColor
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    bool operator== (const CColor& o) const noexcept { return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha; }
    bool operator!= (const CColor& o) const noexcept { return ! operator== (o); }
};

/** How a shape is painted: see the constants below; any other value draws nothing. */
using CDrawStyle = int;
constexpr CDrawStyle kDrawStroked = 0;          // frame colour, line width
constexpr CDrawStyle kDrawFilled = 1;           // fill colour
constexpr CDrawStyle kDrawFilledAndStroked = 2; // fill, then stroke

/** Remembered by the drawing interface; callers pass 0 or 1. */
using CLineStyle = int;
/** Remembered by the drawing interface; callers pass 0. */
using CDrawMode = int;
/** Horizontal alignment of the rectangle form of drawString. */
using CHoriTxtAlign = int;

/** A font named by the file under which it is embedded
    (for example "BarlowSemiCondensed-Regular.ttf"), a point size and a style. */
struct CFontDesc
{
    std::string name;
    int size = 0;
    int style = 0;
};

/** A decoded platform image; the JUCE one is juceBitmap. */
class platformBitmap
{
public:
    virtual ~platformBitmap() = default;
    /** The image's width and height in pixels. */
    virtual CPoint* getSize() = 0;
};

/** A view's reference to an embedded image, by file name. The drawing
    interface's loadBitmap fills its platform bitmap and size. */
class CBitmap
{
public:
    CBitmap() = default;
    CBitmap (std::string imageName, CPoint imageSize) : name (std::move (imageName)), size (imageSize) {}

    CBitmap (const CBitmap&) = delete;
    CBitmap& operator= (const CBitmap&) = delete;

    std::string name;
    /** The drawing interface's resource prefix followed by the name. */
    std::string path;
    /** Width and height of the loaded image; (0, 0) until loaded. */
    CPoint size;
    /** Declared last, so it is destroyed before the texts. */
    std::unique_ptr<platformBitmap> platform;
};

/** An ordered list of colours; drawing uses the first two. */
struct CGradient
{
    /** Appends the colour. The two numbers are not used. */
    void addColor (CColor colour, float, float) { colours.push_back (colour); }

    std::vector<CColor> colours;
};

/** Parses an attribute colour: six hexadecimal digits (red, green, blue) or
    eight (then alpha), no prefix, either case. Shorter texts give opaque black;
    each pair converts as strtoul does, stopping at the first non-digit. */
CColor MakeCColorFromHex (const std::string& text);

/** The default font description ("Lucida Grande", 12, style 0). */
extern const CFontDesc gSystemFont;

constexpr CColor kTransparentCColor { 255, 255, 255, 0 };
constexpr CColor kBlackCColor { 0, 0, 0, 255 };
constexpr CColor kWhiteCColor { 255, 255, 255, 255 };
constexpr CColor kGreyCColor { 127, 127, 127, 255 };
constexpr CColor kDarkGreyCColor { 75, 75, 75, 255 };
constexpr CColor kLightGreyCColor { 190, 190, 190, 255 };
constexpr CColor kRedCColor { 255, 0, 0, 255 };
constexpr CColor kGreenCColor { 0, 255, 0, 255 };
constexpr CColor kBlueCColor { 0, 0, 255, 255 };
constexpr CColor kYellowCColor { 255, 255, 0, 255 };
constexpr CColor kMagentaCColor { 255, 0, 255, 255 };
constexpr CColor kCyanCColor { 0, 255, 255, 255 };
constexpr CColor kOrangeCColor { 255, 140, 0, 255 };

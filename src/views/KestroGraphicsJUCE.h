#pragma once

#include "views/KestroGraphicsInterface.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The drawing interface on JUCE: one per view, embedded in the view's host
    component (its owner), drawing into the graphics context of the owner's
    paint in progress. Converts bottom-left coordinates to JUCE's top-left ones
    around the surface height, CColor to juce::Colour and draw styles to fills
    and strokes; finds images and fonts by their embedded file names.

    Every drawing operation does nothing while no paint is in progress (the host
    sets graphics for the length of each paint only). Message thread only. */
class KestroGraphicsJUCE : public KestroGraphicsInterface
{
public:
    KestroGraphicsJUCE();
    virtual ~KestroGraphicsJUCE();

    void redraw() override;
    void hide (bool shouldBeVisible) override;
    void setSize (CPoint size) override;
    CPoint getSize() override;
    CRect getRect() override;
    void setTooltip (const char*) override {}
    void setOrigin (CPoint origin) override;
    void lineTo (CPoint p) override;
    void drawLines (const CPoint* points, int count) override;
    void drawPolygon (const CPoint* points, int count, CDrawStyle style) override;
    void drawRect (CRect r, CDrawStyle style) override;
    void drawRoundRect (CRect r, int radius, CDrawStyle style) override;
    void drawArc (CRect r, float startAngle, float endAngle, CDrawStyle style, bool) override;
    void drawEllipse (CRect r, CDrawStyle style) override;
    void drawPoint (CPoint, CColor) override {}
    void drawBitmap (CBitmap* bitmap, CRect destination, CRect source, float alpha) override;
    void loadBitmap (CBitmap* bitmap) override;
    void clearRect (CRect) override {}
    void drawGradientInGraphicsPath (const CGradient& gradient, bool radial, int angle, CDrawStyle style) override;
    void drawGraphicsPath (CDrawStyle style) override;
    void beginGraphicsPath() override;
    void addArc (CRect r, double startAngle, double endAngle, bool) override;
    void addEllipse (CRect r) override;
    void addRect (CRect r) override;
    void addRoundRect (CRect r, int radius) override;
    void addLine (CPoint to) override;
    void addBezierCurve (CPoint control1, CPoint control2, CPoint end) override;
    void closeSubpath() override;
    /** Keeps a private copy (name, truncated size, the description's style). The
        JUCE font itself changes only in the one-time font initialisation. */
    void setFont (const CFontDesc* font, double size, int style) override;
    CPoint getStringSize (const char* text) override;
    void drawString (const char*, CRect, CHoriTxtAlign, bool) override {}
    /** Draws UTF-8 text (bytes that are not UTF-8: one byte a character) whose
        box has its bottom-left corner at p, across the owner's width. */
    void drawString (const char* text, CPoint p, bool) override;

    //==============================================================================
    static juce::Colour toColour (CColor c) noexcept;
    juce::Point<float> toJuce (CPoint p) const noexcept;
    juce::Rectangle<float> toJuce (CRect r) const noexcept;

    /** True once an embedded font has been found; the JUCE font is fixed from then on. */
    bool isFontInitialised() const noexcept { return fontInitialised; }
    const juce::Font& getJuceFont() const noexcept { return font; }

    //==============================================================================
    /** The host component; set by the view's construction. */
    juce::Component* owner = nullptr;
    /** The graphics context of the owner's paint in progress, null outside a paint. */
    juce::Graphics* graphics = nullptr;
    juce::Path path;
    juce::Font font;
    bool fontInitialised = false;
    /** The flip height H of every conversion except text, and the width. */
    float width = 20.0f;
    float height = 20.0f;
    float degreeFactor = juce::MathConstants<float>::pi / 180.0f;

private:
    /** Fills (styles 1, 2; only a path with a line or curve) with the fill
        colour, then strokes (styles 0, 2) with the frame colour. */
    void paintPath (const juce::Path& p, CDrawStyle style);
    void initialiseFont();

    std::unique_ptr<CFontDesc> fontCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KestroGraphicsJUCE)
};

#pragma once

#include "views/KestroUIViewBase.h"

/** The view of "sliderui": a linear fader drawn as a background or a narrow
    channel with a value bar, tick lines, a film-strip frame, a frame, a handle
    (shaded bar, ellipse or glow), and direction chevrons while hovered. The
    track is horizontal when the inset view is wider than high (a square is
    vertical); the drag axis is "horizontal" alone. A drag of "sensitivity"
    units spans the range; the wheel steps the value. Values go to the object,
    which clamps them. View coordinates: origin bottom-left, y up. Message
    thread. */
class SliderUI final : public KestroUIViewBase
{
public:
    explicit SliderUI (SimpleObject* object);
    ~SliderUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;
    void mouseEntered() override {}
    void mouseExited() override;
    void mouseMoved (CPoint p) override;
    bool scrollWheel (CPoint deltas) override;

    //==============================================================================
    float handleSize = 0.05f;
    int handleDraw = 0;
    int drawValue = 1;
    CColor handleColour = kWhiteCColor;
    CColor handleColour2 = kWhiteCColor;
    CGradient handleGradient;
    int handleHighlightDraw = 0;
    float handleHighlightSize = 0.3f;
    CColor handleHighlightColour = kWhiteCColor;
    int imageFrames = 0;
    bool imageFramesFlip = false;
    float handleInset = 0.0f;
    float handleHighlightInset = 0.0f;
    float handleRadius = 0.0f;
    float backRadius = 0.0f;
    int drawChannel = 0;
    int channelStyle = 0;
    float channelWidth = 0.0f;
    float channelYInset = 0.0f;
    int drawLines = 0;
    int numLines = 5;
    int linesStyle = 1;
    float linesThickness = 1.0f;
    float linesXPadding = 0.0f;
    float linesYPadding = 0.0f;
    CColor linesColour = kWhiteCColor;
    float lineLength = 1.0f;
    float lineSplit = 0.0f;
    float shadowSize = 0.0f;
    CColor shadowColour1 = kWhiteCColor;
    CColor shadowColour2 = kWhiteCColor;
    CGradient shadowGradient;
    float handleTopshineSize = 0.0f;
    CColor handleTopshineColour = kWhiteCColor;
    float handleHighlightShadowSize = 1.0f;
    CColor handleHighlightShadowColour = kWhiteCColor;
    float handleHighlightTopshineSize = 1.0f;
    CColor handleHighlightTopshineColour = kWhiteCColor;
    float valuePadding = 0.0f;
    float valuePaddingY = 0.0f;
    float handleFrameSize = 0.0f;
    CColor handleFrameColour = kWhiteCColor;
    bool horizontal = false;
    float sensitivity = 180.0f;
    bool hover = false;
    float dirIndicatorSeparation = 0.8f;
    float dirIndicatorLength = 4.0f;
    CPoint up1, up2, up3, down1, down2, down3;
    /** "image_y_squeeze" times the inset height. */
    float imageYSqueeze = 0.0f;
    float inset = 0.0f;

    /** The handle rectangle of the last paint (after the shine band is taken off). */
    CRect handle;

private:
    void sendNormalised (double normalised);
};

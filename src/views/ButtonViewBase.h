#pragma once

#include "views/KestroUIViewBase.h"

/** Base of the button family's views ("buttonui", "textbuttonui",
    "multitextbuttonui"): whether a press or a release acts, and the face the
    button and the text button share, the gradients over the back and fore
    colours and the top highlight. Message thread. */
class ButtonViewBase : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;

    bool mouseDownActs = false;
    CGradient backGradient;
    bool gradient = false;
    CColor gradientColour = kWhiteCColor;
    bool gradientRadial = true;
    int gradientAngle = 0;
    CGradient foreGradient;
    bool foreGradientOn = false;
    CColor foreGradientColour = kWhiteCColor;
    bool topHighlight = false;
    int topHighlightSize = 0;
    CColor topHighlightColour = kWhiteCColor;
    CColor topHighlightActiveColour = kWhiteCColor;

protected:
    /** Reads "mouse_down": true when the press acts, false when the release does. */
    void readPressSetting();
    /** Reads the gradients and the top highlight; call after the back and fore colours are read. */
    void readFace();
    /** Fills the top highlight over body, in its active colour while on, and takes its height off body. */
    void drawTopHighlight (KestroGraphicsInterface& g, CRect& body, int radius, bool on) const;
    /** Fills body, its corners rounded by radius, with a gradient. */
    void fillGradientBody (KestroGraphicsInterface& g, CRect body, int radius, const CGradient& gr) const;

    static CRect insetBy (CRect r, double k) noexcept
    {
        return { r.x + k, r.y + k, r.width - 2.0 * k, r.height - 2.0 * k };
    }

    /** The upper (on) or lower (off) half of a two-state image. */
    static CRect imageHalf (const CBitmap& b, bool upper);
};

/** Base of the buttons that show text ("textbuttonui", "multitextbuttonui"): the
    label's font, colours, insets and corner radius. Message thread. */
class TextButtonViewBase : public ButtonViewBase
{
public:
    using ButtonViewBase::ButtonViewBase;

    int textInsetX = 4;
    int textInsetY = 2;
    int fontSize = 11;
    CColor fontColour = kWhiteCColor;
    CColor fontColourSelected = kWhiteCColor;
    int roundRect = 3;

protected:
    /** Reads "mouse_down" and the label's font size, colours, insets and corner radius. */
    void readTextStyle();
};

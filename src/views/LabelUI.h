#pragma once

#include "views/KestroUIViewBase.h"

#include <string>

/** The view of "label": one line of text at an offset from the bottom-left
    corner. Widens its view (never narrows it) when the text does not fit. The
    font reaches the surface only when "font_name" changes. Takes no mouse
    input. Message thread. */
class LabelUI final : public KestroUIViewBase
{
public:
    explicit LabelUI (SimpleObject* object);
    ~LabelUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint, int) override {}
    void mouseUp (CPoint) override {}
    void mouseDragged (CPoint) override {}

    //==============================================================================
    int textInsetX = 4;
    int textInsetY = 2;
    CFontDesc labelFont { "Arial", 11, 0 };
    int fontSize = 11;
    // The text shown is the base's text.
};

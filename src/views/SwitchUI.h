#pragma once

#include "views/KestroUIViewBase.h"

/** The view of "switchui": a switch of "positions" slots drawn as a block in
    the slot of the current position or as a lever pivoting about the middle.
    A release picks the position under the press point (the release point on a
    switch wider than high). Message thread. */
class SwitchUI final : public KestroUIViewBase
{
public:
    explicit SwitchUI (SimpleObject* object);
    ~SwitchUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint, int) override {}
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint) override {}

    /** "positions", never below 1: one slot is the smallest switch there is. */
    float slotCount() const noexcept { return positions < 1.0f ? 1.0f : positions; }

    //==============================================================================
    float drawValue = 1.0f;
    float positions = 2.0f;
    CColor insetColour = kBlackCColor;
    float insetSize = 1.0f;
    CColor backColour2 = kWhiteCColor;
    CGradient backGradient;
    float backInsetX = 1.0f;
    float backInsetY = 1.0f;
    float handleHeight = 0.6f;
    float handleWidth = 0.8f;
    float handleTopSize = 0.2f;
    float handleRootDrift = 0.1f;
    int handleRoundness = 0;
    CColor handleColourDark = kWhiteCColor;
    CColor handleColourLight = kBlackCColor;
    float handleShadowSize = 0.2f;
    CColor handleShadowColour1 = kWhiteCColor;
    CColor handleShadowColour2 = kBlackCColor;
    CGradient shadowGradient;

private:
    void drawLever (KestroGraphicsInterface& g, CRect r, float v);

};

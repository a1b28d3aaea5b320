#pragma once

#include "engine/SimpleObject.h"
#include "views/KestroUIViewBase.h"
#include "objects/control/PostedNumber.h"

/** "modifierui": a small round control beside a main one, for the amount of a
    modifier (velocity, aftertouch, ...). Holds one number in "min".."max",
    whole when "integer" is set, mirrors it into its bindings and sends it on
    outlet 0; outlet 1 reports hovering (1/0). */
class ModifierControl final : public SimpleObject
{
public:
    ModifierControl (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override;
    /** Any thread: the value, the bindings and the output are immediate; the
        "number" write and the repaint are posted to the message thread. */
    void floatvalue (int inlet, const float* value) override;

    float value = 0.0f;

private:
    PostedNumber number { *this, "number" };
};

/** The view of "modifierui": a value circle that grows from the centre with
    the value, over a background circle and inside a frame circle, other colours
    and optional arrowheads while hovered, vertical drag to change the value. */
class ModifierControlUI final : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;

    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint, int) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;
    void mouseEntered() override;
    void mouseExited() override;
    void mouseMoved (CPoint) override;
    bool scrollWheel (CPoint) override { return false; }

    /** The value circle's square for normalised value n. */
    CRect valueSquare (float n) const;

    float insetBack = 1.0f, insetFore = 3.0f, insetFrame = 1.0f;
    float sensitivity = 113.0f;
    float hovered = 0.0f;
    float drawArrows = 0.0f, arrowSeparation = 10.0f, arrowLength = 4.0f;
    CColor arrowColour, hoverFrameColour, hoverForeColour, hoverBackColour;
    CPoint arrows[6];
    CRect backSquare, frameSquare;

private:
    void repaint();
};

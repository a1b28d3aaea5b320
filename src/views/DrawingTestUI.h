#pragma once

#include "engine/SimpleObject.h"
#include "views/KestroGraphics.h"
#include "views/KestroGraphicsInterface.h"
#include "objects/control/PostedNumber.h"

class KFParameter;

/** "interfacetest": a view that paints a fixed gallery of what the drawing
    interface draws, with a small box that the mouse drags and lights. */
class SimpleInterfaceTest final : public SimpleObject
{
public:
    SimpleInterfaceTest (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override {}
    void floatvalue (int, const float*) override {}
    void stringvalue (int, const char*) override {}
};

/** The gallery view of "interfacetest". Message thread. */
class KestroUITest final : public KestroGraphics
{
public:
    explicit KestroUITest (SimpleObject* object);
    ~KestroUITest() override;

    void refreshAttributes() override;
    void drawRect (CRect r) override;
    void onMouseDown (CPoint p, int numClicks) override;
    void onMouseDragged (CPoint p) override;
    void onMouseUp (CPoint p) override;
    void onMouseMoved (CPoint p) override;

    bool insideBox (CPoint p) const noexcept;

    CRect box { 5.0, 5.0, 10.0, 14.0 };
    bool dragging = false;
    CPoint lastDragPoint, releasePoint;
    CPoint outline[5] { { 30.0, 5.0 }, { 40.0, 2.0 }, { 45.0, 20.0 }, { 37.0, 25.0 }, { 30.0, 5.0 } };
    bool hover = false;

    /** When set, drawing goes here instead of to the host's surface (tests). */
    KestroGraphicsInterface* drawing = nullptr;

private:
    CFontDesc oriya { "Oriya MN", 11, 0 };
    CBitmap first { "TestImage_A.png", {} };
    CBitmap second { "thisdoesntexist.png", {} };
};

/** "testuislider": a number clamped to "min".."max", shown as a horizontal bar;
    the view pushes the shown number into the framework parameter that its
    "parameter" attribute names. */
class TestUISlider final : public SimpleObject
{
public:
    TestUISlider (int argc, const std::string* argv);

    void render (int) override {}
    void bang (int) override;
    /** Any thread: sends at once; the attribute write and repaint are posted
        to the message thread. */
    void floatvalue (int inlet, const float* value) override;

    float value = 0.0f;

private:
    PostedNumber number { *this, "number" };
};

/** The view of "testuislider". Message thread. */
class TestUISliderUI final : public KestroGraphics
{
public:
    explicit TestUISliderUI (SimpleObject* object);

    void refreshAttributes() override;
    void drawRect (CRect r) override;

    CColor foreColour, backColour, frameColour;
    KFParameter* boundParameter = nullptr;
    /** When set, drawing goes here instead of to the host's surface (tests). */
    KestroGraphicsInterface* drawing = nullptr;
};

#pragma once

#include "objects/control/DrawingTests.h"
#include "views/KestroGraphics.h"
#include "views/KestroGraphicsInterface.h"
#include "views/PlainBoxView.h"

class KFParameter;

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

/** The view of "testuislider". Message thread. */
class TestUISliderUI final : public PlainBoxView
{
public:
    using PlainBoxView::PlainBoxView;

    /** Also binds the parameter that "parameter" names. */
    void refreshAttributes() override;
    void drawRect (CRect r) override;

    KFParameter* boundParameter = nullptr;
};

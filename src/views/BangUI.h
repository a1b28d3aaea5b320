#pragma once

#include "views/KestroUIViewBase.h"

#include <memory>

class juceTimer;

/** The view of "bangui": a circle that flashes "activeColour" while its
    object's "val" is 1; the paint that shows the flash (re)starts the flash
    timer, which clears "val" and repaints. A click bangs the object. Message
    thread. */
class BangUI final : public KestroUIViewBase
{
public:
    BangUI (SimpleObject* object, std::unique_ptr<juceTimer> flashTimer);
    ~BangUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint) override {}
    void mouseDragged (CPoint) override {}

    std::unique_ptr<juceTimer> flashTimer;
};

#pragma once

#include "views/KestroGraphicsInterface.h"
#include "views/KestroUIViewBase.h"

#include <memory>
#include <string>

struct KestroData;

/** The view of "graph": the values of a named array of the patch as steps or
    as a polyline, which the mouse draws into. Reads every attribute it uses
    itself and takes the host's mouse events directly. Message thread; it
    writes the array without a lock while signal objects may read it. */
class GraphUI final : public KestroGraphics
{
public:
    explicit GraphUI (SimpleObject* graph);
    ~GraphUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void onMouseDown (CPoint p, int numClicks) override;
    void onMouseUp (CPoint) override {}
    void onMouseDragged (CPoint p) override;
    void onMouseEntered() override {}
    void onMouseExited() override {}
    void onMouseMoved (CPoint) override {}
    bool onScrollWheel (CPoint) override { return false; }

    /** Looks the array up by name in the controller's named data; adds nothing there. */
    void findArray (const std::string& name);

    KestroGraphicsInterface* graphics() const;

    CColor foreColour, backColour, frameColour;
    int frameWidth = 1;
    bool mouseable = true;
    std::string imageName;
    std::unique_ptr<CBitmap> image;
    KestroData* array = nullptr;
    std::string arrayName;
    int drawMode = 0;
    float minimum = -1.0f, maximum = 1.0f, range = 2.0f;
    bool integer = false;
    float width = 20.0f, height = 20.0f;

    /** When set, drawing goes here instead of to the host's surface (tests). */
    KestroGraphicsInterface* drawing = nullptr;

    /** Where a value sits between range_min (0) and range_max (1), for drawing; always
        a number within -1 to 2. A range without a span draws a step: 0.5 for values
        on it, 0 below, 1 above. */
    double positionInRange (float value) const noexcept;

private:
    void edit (CPoint p);
};

/** The view of "drawline": one straight line along the longer side, or a fan
    of curves converging on a point of the right edge, each coloured by a
    number the object received (0 frame, 1 fore, 2 back colour). */
class DrawLineUI final : public KestroUIViewBase
{
public:
    explicit DrawLineUI (SimpleObject* object);
    ~DrawLineUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;

    int type = 0;
    int numberOfLines = 1;
    int lineWidth = 0;
    float convergePoint = 0.0f;

private:
    void colourBy (KestroGraphicsInterface& g, const char* key);
};

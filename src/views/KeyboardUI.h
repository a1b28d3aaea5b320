#pragma once

#include "objects/control/Keyboard.h"
#include "views/KestroUIViewBase.h"

#include <atomic>
#include <memory>
#include <vector>

/** The view of "keyboardui": lays out a row of keys in the piano pattern,
    draws them flat (every key a column of its own) or as a piano, lights the
    held notes, and plays notes from the mouse with glissando. Message thread. */
class KeyboardUI final : public KestroUIViewBase
{
public:
    struct keyobject
    {
        double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
        bool white = true;
        int pitchClass = 0;
        int note = 0;
        bool on = false;
    };

    explicit KeyboardUI (SimpleObject* object);
    ~KeyboardUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;

    /** The key under a point of the layout (black keys first), or null. */
    const keyobject* keyAt (CPoint p) const;

    std::vector<std::unique_ptr<keyobject>> keys;
    std::vector<keyobject*> whiteKeys, blackKeys;

    int numKeys = 0, lowest = 0, highest = 0, drawStyle = 1;
    int spacing = 1, ivoryRadius = 2, ebonyRadius = 2;
    float ebonyWidth = 0.6f, ebonyHeight = 0.6f, topWidth = 0.0f, topDistance = 0.0f;
    CColor ebony, ebonyTop, ebonyBottom, ebonyOn, ivory, ivoryOff, ivoryOn, ebonySide;
    float sideHeight = 0.0f, sideWidth = 0.0f, semiHeight = 0.0f, semiWidth = 0.0f;
    CGradient topShadow;
    CColor shadowTop, shadowBottom;
    CRect shadowRect;
    const std::atomic<float>* heldNotes = nullptr;
    int mouseNote = -1;

private:
    void layout();
    void play (int note, bool on);
};

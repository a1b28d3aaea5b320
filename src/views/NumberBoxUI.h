#pragma once

#include "views/CTextFieldInterface.h"
#include "views/KestroUIViewBase.h"

/** The view of "numberbox" and "number": prints "number" and changes it by
    vertical drags (coarse on the left half, fine on the right) or the wheel
    ("scrollable" set). A bound box shows a red dot. A double click only marks
    a text entry as pending: no editor is opened, and textFieldCallback, which
    hands a typed text to the object, has no caller yet. Message thread. */
class NumberBoxUI final : public KestroUIViewBase,
                          public CTextFieldInterface
{
public:
    explicit NumberBoxUI (SimpleObject* object);
    ~NumberBoxUI() override = default;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;
    bool scrollWheel (CPoint deltas) override;
    /** Sends the text to the object's inlet 0 and clears the pending entry. */
    void textFieldCallback (const char* text) override;

    /** The text drawn for a value: its integer part (truncated towards zero)
        in integer mode, else six decimals. */
    static std::string formatValue (float value, bool integer);

    //==============================================================================
    int textInsetX = 4;
    int textInsetY = 2;
    CFontDesc numberFont { "Arial", 11, 0 };
    int fontSize = 11;
    /** Set by a double click; while set, double clicks act as single clicks. */
    bool textEntryPending = false;
    float sensitivity = 0.2f;
    bool integer = false;
    bool textCentre = false;
};

#pragma once

#include "views/CTextFieldInterface.h"
#include "views/KestroUIViewBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

/** The view of "numberbox" and "number": prints "number" and changes it by
    vertical drags (coarse on the left half, fine on the right) or the wheel
    ("scrollable" set). A bound box shows a red dot. A double click opens an
    in-place editor over the box (when the view has a host): Return hands the
    typed text to textFieldCallback, Escape or a lost focus cancels. Message
    thread. */
class NumberBoxUI final : public KestroUIViewBase,
                          public CTextFieldInterface
{
public:
    explicit NumberBoxUI (SimpleObject* object);
    ~NumberBoxUI() override;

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
    /** The in-place editor; kept hidden after use (it may not delete itself
        from its own callbacks) and replaced at the next double click. */
    std::unique_ptr<juce::TextEditor> editor;

private:
    void openEditor();
    void closeEditor (bool commit);
};

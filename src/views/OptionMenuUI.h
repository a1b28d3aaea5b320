#pragma once

#include "views/KestroUIViewBase.h"

#include <string>
#include <vector>

/** The view of "optionmenu": the selected item of the comma-separated
    "options", centred; a click opens the pop-up of the items. With
    "scrollable" set it is a vertical fader over the index (113 units of drag
    cover the range), the right button opens the pop-up in the host's look and
    the hover shows direction chevrons. Message thread. */
class OptionMenuUI final : public KestroUIViewBase
{
public:
    explicit OptionMenuUI (SimpleObject* object);
    ~OptionMenuUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void onRightMouseDown (CPoint p, int button) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint p) override;
    void mouseEntered() override {}
    void mouseExited() override;
    void mouseMoved (CPoint p) override;

    /** The items of "options" split at every comma (an empty one included). */
    static std::vector<std::string> splitOptions (const std::string& options);
    /** The item an index shows: the nearest one in the list, for an index
        outside it too; empty for an empty list. */
    static std::string itemAt (const std::vector<std::string>& items, float index);

    //==============================================================================
    int textInsetX = 4;
    int textInsetY = 2;
    int fontSize = 11;
    CColor fontColour = kWhiteCColor;
    std::string shownText;
    int roundRect = 3;
    bool scrollable = false;
    bool hover = false;
    float dirIndSep = 0.8f;
    float dirIndLength = 4.0f;
    CPoint upChevron[3];
    CPoint downChevron[3];
    /** The pop-up's item height; the editor may set it. */
    int itemHeight = 28;

private:
    void openPopup (bool hostLook, CPoint p);
};

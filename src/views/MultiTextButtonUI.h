#pragma once

#include "views/ButtonViewBase.h"

#include <string>
#include <vector>

/** The view of "multitextbuttonui": each click steps its object to the next
    of the comma-separated items of "text"; shows the current item centred.
    Message thread. */
class MultiTextButtonUI final : public TextButtonViewBase
{
public:
    explicit MultiTextButtonUI (SimpleObject* object);
    ~MultiTextButtonUI() override;

    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint) override {}

    //==============================================================================
    std::string currentLabel;
    std::vector<std::string> items;
    CFontDesc labelFont;

private:
    void step();
};

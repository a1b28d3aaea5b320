#pragma once

#include "views/ButtonViewBase.h"

#include <string>
#include <vector>

/** The view of "textbuttonui": switches its object between 0 and
    "target-value" on press or on release and shows a label of one or two
    lines: a path shows as its base name; a label wider than the view less the
    side margins wraps at its first space, or is hyphenated in the middle.
    Message thread. */
class TextButtonUI final : public TextButtonViewBase
{
public:
    explicit TextButtonUI (SimpleObject* object);
    ~TextButtonUI() override;

    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint) override {}

    /** Lays the label out again when its text differs from the cache. */
    void layoutLabel (KestroGraphicsInterface& g);

    //==============================================================================
    CFontDesc labelFont { "Menlo", 11, -1 };
    std::string cachedLabel;
    std::vector<std::string> lines;
    std::vector<CPoint> positions;
    bool allCaps = true;
    bool labelBack = false;
    CColor labelBackColour = kWhiteCColor;
    int labelBackInset = 0;

private:
    void action();
};

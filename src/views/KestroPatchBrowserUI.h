#pragma once

#include "views/KestroUIViewBase.h"

#include <functional>
#include <string>

/** The view of "patchbrowser": the current preset's name in capitals, cut
    with ".." when too long, and two triangles at the right end. A click left
    of the triangles opens or closes the preset browser through the controller;
    the triangles step to the previous and next preset through selectPrevious
    and selectNext, which the preset browser fills (nothing happens while they
    are empty). Message thread. */
class KestroPatchBrowserUI final : public KestroUIViewBase
{
public:
    explicit KestroPatchBrowserUI (SimpleObject* object);
    ~KestroPatchBrowserUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int button) override;
    void mouseUp (CPoint p) override;
    void mouseEntered() override {}
    void mouseExited() override {}
    void mouseMoved (CPoint) override {}

    /** The name shown for a "text": a path becomes its file's base name
        (folders and extension cut; a text without "/" keeps its dots), in
        capitals. */
    static std::string reduceName (const std::string& text);

    /** The attribute defaults the "patchbrowser" object writes with its view. */
    static void writeDefaults (SimpleObject& object);

    //==============================================================================
    std::string shownText;
    float textX = 8.0f;
    float textY = 7.0f;
    float cornerRadius = 0.0f;
    CFontDesc nameFont { "Arial", 11, 0 };
    CRect downArrow;
    CRect upArrow;

    /** Step the preset browser's list (the argument: whether to skip loading, always false here). */
    std::function<void (bool)> selectPrevious;
    std::function<void (bool)> selectNext;

private:
    static bool inBox (CPoint p, CRect box) noexcept;
};

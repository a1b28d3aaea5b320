#pragma once

#include "views/KestroUIViewBase.h"

/** The view of a "container" on the instrument's face: a panel with an optional
    rounded two-colour gradient background, an optional image and an optional
    rounded frame, sized by the container's "window_width" and "window_height",
    shown or hidden by its "hide" attribute at every paint.

    The corner radius ("round_rect") and the second background colour
    ("colour_back2") are read once, when the view is made. Message thread. */
class ContainerUI final : public KestroUIViewBase
{
public:
    explicit ContainerUI (SimpleObject* container);
    ~ContainerUI() override = default;

    void init() override;
    void drawRect (CRect) override;
    /** Size from "window_width" and "window_height" (values up to 1 become 20 and are written back). */
    void resetSize() override;

    int32_t cornerRadius = 0;
    CColor colourBack2 = kBlackCColor;
};

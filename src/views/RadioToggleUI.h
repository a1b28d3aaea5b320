#pragma once

#include "objects/control/RadioToggle.h"
#include "views/KestroUIViewBase.h"

/** The view of "radiobuttons": background, image and frame; no mouse. */
class RadioButtonsUI final : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;

    void drawRect (CRect) override;
};

/** The view of "simplebutton". Message thread. */
class ToggleButtonUI final : public KestroGraphics
{
public:
    explicit ToggleButtonUI (SimpleObject* object);

    void refreshAttributes() override;
    void drawRect (CRect r) override;

    CColor foreColour, backColour, frameColour;
    /** When set, drawing goes here instead of to the host's surface (tests). */
    KestroGraphicsInterface* drawing = nullptr;
};

#pragma once

#include "objects/control/RadioToggle.h"
#include "views/KestroUIViewBase.h"
#include "views/PlainBoxView.h"

/** The view of "radiobuttons": background, image and frame; no mouse. */
class RadioButtonsUI final : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;

    void drawRect (CRect) override;
};

/** The view of "simplebutton". Message thread. */
class ToggleButtonUI final : public PlainBoxView
{
public:
    using PlainBoxView::PlainBoxView;

    /** The box, filled in the fore colour while the number is exactly 1. */
    void drawRect (CRect r) override;
};

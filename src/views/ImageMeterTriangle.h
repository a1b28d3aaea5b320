#pragma once

#include "objects/control/ImageMeterTriangle.h"
#include "views/KestroUIViewBase.h"

/** The view of "imageui": background, image and frame; a click bangs. */
class ImageViewUI final : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;

    void drawRect (CRect) override;
    void mouseDown (CPoint, int) override;
};

class TriangleObjectUI final : public KestroUIViewBase
{
public:
    using KestroUIViewBase::KestroUIViewBase;

    void refreshAttributes() override;
    void drawRect (CRect) override;

    float angle = 0.0f;
    CPoint vertices[3];
};

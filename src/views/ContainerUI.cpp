/*
 * Paints a panel from the bottom up: gradient, image, frame. The constructor reads the corner
 * radius, frame width and second colour, then sizes the view. drawRect applies the "hide"
 * attribute to the host first, even when there is no surface to draw on.
 */
#include "views/ContainerUI.h"

#include "engine/SimpleObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

ContainerUI::ContainerUI (SimpleObject* container) : KestroUIViewBase (container)
{
    if (model != nullptr)
    {
        // atof gives 0 for empty or non-numeric text, which leaves the corners square; "2.7"
        // becomes 2.
        cornerRadius = (int32_t) std::trunc (std::atof (model->getAttribute ("round_rect").c_str()));
        frameWidth = (int) std::trunc (std::atof (model->getAttribute ("frame_width").c_str()));
        colourBack2 = MakeCColorFromHex (model->getAttribute ("colour_back2"));
    }

    // The base constructor sized the view before this class existed.
    ContainerUI::resetSize();
}

void ContainerUI::init()
{
    KestroUIViewBase::init();
}

void ContainerUI::drawRect (CRect)
{
    if (model != nullptr && host != nullptr)
        host->setVisible (getFloatAttribute ("hide") == 0.0f);

    auto* g = graphics();

    if (g == nullptr)
        return;

    const CRect r = g->getRect();

    if (drawBackground != 0)
    {
        CGradient gradient;
        gradient.addColor (backColour, 0.0f, 0.0f);
        gradient.addColor (colourBack2, 1.0f, 1.0f);

        g->beginGraphicsPath();
        g->addRoundRect (r, cornerRadius);
        g->closeSubpath();
        g->drawGradientInGraphicsPath (gradient, false, 270, kDrawFilled);
    }

    if (bitmap != nullptr)
        g->drawBitmap (bitmap.get(), r, {}, 1.0f);

    if (drawFrame != 0)
    {
        g->setLineWidth (frameWidth);
        g->setFrameColor (frameColour);
        // The stroke is centred on its path: with a width of 4 the path lies 2 inside the edge, so
        // the frame covers 0 to 4 and stays within the view.
        const double half = frameWidth / 2.0;
        g->drawRoundRect ({ r.x + half, r.y + half, r.width - frameWidth, r.height - frameWidth }, cornerRadius, kDrawStroked);
    }
}

void ContainerUI::resetSize()
{
    if (model == nullptr)
        return;

    double w = getFloatAttribute ("window_width");
    double h = getFloatAttribute ("window_height");

    // Catches zero and negative sizes too. The attribute is written back so that the object and
    // the view agree on the size.
    if (w <= 1.0)
    {
        model->setAttribute ("window_width", "20");
        w = 20.0;
    }

    if (h <= 1.0)
    {
        model->setAttribute ("window_height", "20");
        h = 20.0;
    }

    size = { w, h };
    setSize (size);
}

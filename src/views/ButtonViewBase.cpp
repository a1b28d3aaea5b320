/*
 * Reads the button attributes into fields and supplies the drawing steps that use them. readFace
 * and readTextStyle are separate halves: the second also reads the press setting, the first does
 * not, so a view that needs only the face calls readPressSetting itself.
 */
#include "views/ButtonViewBase.h"

#include "engine/SimpleObject.h"

#include <cmath>

void ButtonViewBase::readPressSetting()
{
    mouseDownActs = getFloatAttribute ("mouse_down") != 0.0f;
}

void ButtonViewBase::readFace()
{
    // Needs a non-null model, since the colours are read through it directly.
    auto colour = [this] (const char* key) { return MakeCColorFromHex (model->getAttribute (key)); };
    auto number = [this] (const char* key) { return getFloatAttribute (key); };

    gradientRadial = number ("gradient_radial") != 0.0f;
    gradientAngle = (int) number ("gradient_angle");
    // Emptied first, or each refresh would add two more stops to those of the last one.
    backGradient.colours.clear();
    gradient = number ("gradient") != 0.0f;
    gradientColour = colour ("gradient_color");
    backGradient.addColor (gradientColour, 0.0f, 0.0f);
    backGradient.addColor (backColour, 1.0f, 0.0f);
    foreGradient.colours.clear();
    foreGradientOn = number ("fore_gradient") != 0.0f;
    foreGradientColour = colour ("fore_gradient_color");
    foreGradient.addColor (foreGradientColour, 0.0f, 0.0f);
    foreGradient.addColor (foreColour, 1.0f, 0.0f);
    topHighlight = number ("top_highlight") != 0.0f;
    topHighlightSize = (int) number ("top_highlight_size");
    topHighlightColour = colour ("top_hl_color");
    topHighlightActiveColour = colour ("top_hl_active_color");
}

void ButtonViewBase::drawTopHighlight (KestroGraphicsInterface& g, CRect& body, int radius, bool on) const
{
    g.setFillColor (on ? topHighlightActiveColour : topHighlightColour);
    // Fills the whole body, not just a strip: what the caller paints next over the shortened body
    // decides how much stays visible.
    g.drawRoundRect (body, radius, kDrawFilled);
    body.height -= topHighlightSize;
}

void ButtonViewBase::fillGradientBody (KestroGraphicsInterface& g, CRect body, int radius, const CGradient& gr) const
{
    g.beginGraphicsPath();
    g.addRoundRect (body, radius);
    g.closeSubpath();
    g.drawGradientInGraphicsPath (gr, gradientRadial, gradientAngle, kDrawFilled);
}

CRect ButtonViewBase::imageHalf (const CBitmap& b, bool upper)
{
    // Truncated so that both halves are equally high and start on whole pixels: a height of 51
    // gives rows 0 to 24 and 25 to 49, and the last row is unused.
    const double half = std::trunc (b.size.y / 2.0);
    return { 0.0, upper ? 0.0 : half, b.size.x, half };
}

void TextButtonViewBase::readTextStyle()
{
    auto colour = [this] (const char* key) { return MakeCColorFromHex (model->getAttribute (key)); };
    auto number = [this] (const char* key) { return getFloatAttribute (key); };

    readPressSetting();
    fontSize = (int) number ("font_size");
    fontColour = colour ("font_colour");
    fontColourSelected = colour ("font_colour_selected");
    textInsetX = (int) number ("text_inset_x");
    textInsetY = (int) number ("text_inset_y");
    roundRect = (int) number ("round_rect");
}

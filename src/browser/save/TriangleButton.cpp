/*
 * Turns a rectangle into a triangle path and hands it to JUCE's shape button, which does the
 * drawing.
 */
#include "browser/save/TriangleButton.h"

namespace kelvane::zbr
{

TriangleButton::TriangleButton()
    : juce::ShapeButton ("Triangle", juce::Colours::white, juce::Colours::white, juce::Colours::white)
{
    setPointsDown (false);
}

TriangleButton::~TriangleButton() = default;

void TriangleButton::setPointsDown (bool shouldPointDown)
{
    pointsDown = shouldPointDown;

    const auto x = triangleArea.getX(), y = triangleArea.getY();
    const auto w = triangleArea.getWidth(), h = triangleArea.getHeight();
    juce::Path path;

    if (pointsDown)
    {
        path.startNewSubPath (x, y);
        path.lineTo (x + 0.5f * w, y + h);
        path.lineTo (x + w, y);
    }
    else
    {
        // The default area gives corners (10, 45), (32.5, 25) and (55, 45).
        path.startNewSubPath (x, y + h);
        path.lineTo (x + 0.5f * w, y);
        path.lineTo (x + w, y + h);
    }

    path.closeSubPath();
    // The first true resizes the button to the triangle on every call, replacing any size set
    // earlier.
    setShape (path, true, true, false);
}

} // namespace kelvane::zbr

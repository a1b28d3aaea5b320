#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvane::zbr
{

/** A white triangle that points up or down and keeps its colour under the
    mouse and while pressed. Message thread. */
class TriangleButton : public juce::ShapeButton
{
public:
    TriangleButton();
    ~TriangleButton() override;

    /** Turns the apex down (true) or up and rebuilds the shape. */
    void setPointsDown (bool shouldPointDown);

    bool pointsDown = false;
    juce::Rectangle<float> triangleArea { 10.0f, 25.0f, 45.0f, 20.0f };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriangleButton)
};

} // namespace kelvane::zbr

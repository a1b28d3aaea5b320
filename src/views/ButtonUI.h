#pragma once

#include "views/ButtonViewBase.h"

#include <juce_events/juce_events.h>

#include <memory>

/** The view of "buttonui": toggles its object (or bangs it, "trigger" 1) on
    press or on release and keeps the bound host parameter informed. Draws a
    top highlight, a frame, a body of colours or gradients and one frame of a
    film strip, optionally following the hover state and stepping through the
    frames one paint at a time (the animation's nested one-shot timer repaints).
    Message thread. */
class ButtonUI final : public ButtonViewBase
{
public:
    explicit ButtonUI (SimpleObject* object);
    ~ButtonUI() override;

    void init() override;
    void refreshAttributes() override;
    void drawRect (CRect) override;
    void mouseDown (CPoint p, int numClicks) override;
    void mouseUp (CPoint p) override;
    void mouseDragged (CPoint) override {}
    void mouseEntered() override;
    void mouseExited() override;
    void mouseMoved (CPoint p) override;

    /** Repaints the view's host once, 16 ms after each animation step. */
    class Timer final : public juce::Timer
    {
    public:
        explicit Timer (ButtonUI& owner) : view (&owner) {}
        ~Timer() override { stopTimer(); }
        void timerCallback() override;

        ButtonUI* view;
        /** 1/60 s in whole milliseconds. */
        static constexpr int interval = 16;
    };

    //==============================================================================
    float roundRect = 0.0f;
    int horizontal = 0;
    float trigger = 0.0f;
    float pressedValue = 0.0f;
    float hover = 0.0f;
    float imageReact = 0.0f;
    int imageFrames = 2;
    float frameHeight = 0.0f;
    bool imageFramesInvert = false;
    bool imageFramesAnimate = false;
    int animationFrame = 0;
    float imageValueOffset = 0.0f;
    std::unique_ptr<Timer> timer;

private:
    void action();
    void finishGesture();
};

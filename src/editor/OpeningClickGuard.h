#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

/** Keeps the gesture that opened the editor's window off the face. A host opens
    the window with a double-click, and the window can appear under the pointer
    while that gesture is still going on: its rest must not reach the control
    under it (the visualiser's click randomises the whole sound).

    A transparent child laid over all of the editor, above its other children.
    It takes, and ignores, every mouse event of
    - a press that arrives within the desktop's double-click time after the
      window first shows (or, if the editor never learns that it shows, after
      the first pointer event it is asked about), with that press's drags and
      release;
    - a release whose press no component of the editor received (the press went
      to another window).
    Everything else passes through to what lies beneath. Message thread. */
class OpeningClickGuard final : public juce::Component,
                                private juce::ComponentMovementWatcher
{
public:
    /** Milliseconds on a steady clock. */
    using Clock = std::function<double()>;

    /** Watches the presses that the components of editor receive; the guard is
        then to be added to editor as its child. */
    explicit OpeningClickGuard (juce::Component& editor);
    ~OpeningClickGuard() override;

    /** Replaces the clock (tests); a window that already shows counts as shown
        from now on the new clock. */
    void setClock (Clock newClock);

    /** Whether a press arriving now belongs to the gesture that opened the window. */
    bool isOpeningGesture();

    bool hitTest (int x, int y) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void mouseMagnify (const juce::MouseEvent&, float) override {}

private:
    /** Notes whether a press of the current gesture reached the editor's own
        components (the guard's own presses do not count). */
    struct PressWatcher final : juce::MouseListener
    {
        explicit PressWatcher (OpeningClickGuard& g) : guard (g) {}
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        OpeningClickGuard& guard;
        bool pressHeld = false;
    };

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { noteShowing(); }
    void componentVisibilityChanged() override { noteShowing(); }
    void noteShowing();

    juce::Component& editor;
    PressWatcher presses { *this };
    Clock clock;
    std::optional<double> shownAt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OpeningClickGuard)
};

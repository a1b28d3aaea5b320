#include "editor/OpeningClickGuard.h"

OpeningClickGuard::OpeningClickGuard (juce::Component& editorToGuard)
    : juce::ComponentMovementWatcher (this),
      editor (editorToGuard),
      clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (false);
    // A press it takes moves the keyboard focus nowhere.
    setMouseClickGrabsKeyboardFocus (false);
    setAccessible (false);
    setAlwaysOnTop (true);
    editor.addMouseListener (&presses, true);
}

OpeningClickGuard::~OpeningClickGuard()
{
    editor.removeMouseListener (&presses);
}

void OpeningClickGuard::setClock (Clock newClock)
{
    clock = std::move (newClock);

    if (shownAt.has_value())
        shownAt = clock();
}

void OpeningClickGuard::noteShowing()
{
    if (! shownAt.has_value() && isShowing())
        shownAt = clock();
}

bool OpeningClickGuard::isOpeningGesture()
{
    const auto now = clock();

    // A window whose showing went unnoticed starts with the first pointer event.
    if (! shownAt.has_value())
        shownAt = now;

    return now - *shownAt < (double) juce::MouseEvent::getDoubleClickTimeout();
}

bool OpeningClickGuard::hitTest (int, int)
{
    // JUCE asks before it delivers a press (the button not yet down) and when the
    // pointer enters from another window (a button held there still down).
    if (juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
    {
        presses.pressHeld = false;
        return isOpeningGesture();
    }

    return ! presses.pressHeld;
}

void OpeningClickGuard::PressWatcher::mouseDown (const juce::MouseEvent& e)
{
    if (e.eventComponent != &guard)
        pressHeld = true;
}

void OpeningClickGuard::PressWatcher::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != &guard)
        pressHeld = false;
}

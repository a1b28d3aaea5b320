#pragma once

// Waiting on a program that takes real input on the test's X display: polling
// with a time bound, and catching up with the input made so far. Kept free of
// Xlib's headers (their None and Bool macros clash with gtest and JUCE).

#include <chrono>
#include <functional>
#include <optional>

#include <sys/types.h>

struct _XDisplay;

namespace test
{
/** Asks again every 50 ms until the condition holds or the bound runs out; a
    sanitized build waits waitScale (support/Sanitizers.h) times the bound. */
bool pollUntil (const std::function<bool()>& condition, std::chrono::milliseconds bound);

/** Lets a test wait until a program has handled the input made on the X display so
    far. The test's keyboard focus request goes off the program's window and the
    window is asked to take the focus back (WM_TAKE_FOCUS): JUCE does that in turn
    with the pointer and key events queued before the request, so the focus is back
    only once they are handled.
    The request is sent again every 200 ms until the focus is back: JUCE handles the
    events it finds when its X connection's socket has data, and events that came in
    with the reply to some other call of its wait in its queue until more arrive.
    Each request is such an arrival. (This is how a program left alone after a click
    could handle the click minutes later, together with the next one.)
    Made before the program starts and kept while it runs: JUCE looks the request's
    atoms up once, at its start, and only takes them if they exist; they are made
    here, and a display with no client left would forget them. */
class InputSync final
{
public:
    /** How long one catch-up may take before a test gives up on it. */
    static constexpr std::chrono::seconds catchUpBound { 60 };

    InputSync();
    ~InputSync();

    bool isOpen() const { return display != nullptr; }

    /** True once the program owning the mapped window has handled every input made
        before the call; the window then has the keyboard focus. False if that did
        not happen within the bound: the input may still be on its way. */
    bool caughtUp (long window, std::chrono::milliseconds bound);

    /** Sends the window's program a message it ignores, so it handles what waits in
        its queue, without touching the focus (a pop-up menu closes when its program
        loses the focus). */
    void wake (long window);

    /** Makes the input until its effect shows, for as long as the bound. Each time the
        program is first let catch up with it: input it handled without effect (a face
        that does not take input yet) is made again once its effect has had 10 s to
        show, input still on its way is not, as a toggle made twice would undo itself. */
    bool inputUntil (long window, const std::function<void()>& input, const std::function<bool()>& effect,
                     std::chrono::milliseconds bound = std::chrono::seconds (120));

    /** A mapped top-level window of the process (its _NET_WM_PID), if it has one. */
    std::optional<long> mappedWindowOf (pid_t owner);

    InputSync (const InputSync&) = delete;
    InputSync& operator= (const InputSync&) = delete;

private:
    _XDisplay* display = nullptr;
    unsigned long protocols = 0, takeFocus = 0, ignored = 0, processId = 0;
};
} // namespace test

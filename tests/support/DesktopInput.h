#pragma once

// Helpers for tests that run against a private JACK server (support/ChildProcesses.h)
// and drive the X display with real pointer and key input (the XTest extension). Link X11::Xtst;
// include after the JUCE headers (Xlib defines names such as None and Bool).

#include "support/ChildProcesses.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace juce
{
// JUCE's hidden window for messages to its own process (defined in its Linux
// windowing code); JUCE reads every event sent to it and drops it.
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace test
{
/** Real pointer and key input on the X display, through the XTest extension. Each
    call returns once the server has the input, so a request made afterwards on
    another connection (test::InputSync) comes after it. */
class FakeInput final
{
public:
    FakeInput() : display (XOpenDisplay (nullptr))
    {
        if (display == nullptr)
            ADD_FAILURE() << "the X display \"" << (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "")
                          << "\" refused the connection";
    }
    ~FakeInput()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool ready() const { return display != nullptr; }

    int screenHeight() const { return DisplayHeight (display, DefaultScreen (display)); }

    void move (int x, int y)
    {
        XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
        XSync (display, False);
    }

    void button (bool down)
    {
        XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
        XSync (display, False);
    }

    void key (KeySym symbol)
    {
        const auto code = XKeysymToKeycode (display, symbol);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, 30);
        XSync (display, False);
    }

    /** Makes JUCE in this process read the X events that wait for it. JUCE reads
        its connection only when the socket has data, but any round trip it makes
        (asking where the pointer is, from a timer) moves events that came before
        the reply off the socket into Xlib's own queue, where they stay until the
        next event arrives. A slow build with a still face may send none for
        minutes, so a press sits unread: this sends that next event, to JUCE's
        message window. Call it while waiting for JUCE to see an input event. */
    void wake()
    {
        if (juce::juce_messageWindowHandle == 0)
            return;

        if (wakeAtom == 0)
            wakeAtom = XInternAtom (display, "LUMETRA_TEST_WAKE", False);

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = juce::juce_messageWindowHandle;
        event.xclient.message_type = wakeAtom;
        event.xclient.format = 32;
        XSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &event);
        XFlush (display);
    }

private:
    Display* display;
    Atom wakeAtom = 0;
};

} // namespace test
